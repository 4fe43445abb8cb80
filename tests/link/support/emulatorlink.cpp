/*
 * Connects the link bench to an emulated unit and sifts the unit's request log. CReadyLink::Open
 * runs the helpers in their needed order: start the service, open the bench on the address it then
 * has, wait for the session. The log filters copy the matching records in their order and build on
 * IsPoll, which knows the poll of both links.
 */
#include "link/support/emulatorlink.h"

#include <QTest>

namespace linktest {

bool OpenOnEmulator(CLinkBench& bench, const kyemu::Emulator& emu, LinkKind kind, int readMs)
{
    if (kind == LinkKind::Serial)
        return bench.OpenSerial(emu.SerialPath(), readMs);
    return bench.OpenUdp(emu.UdpAddress(), emu.UdpPort(), readMs);
}

bool StartEmulator(kyemu::Emulator& emu, LinkKind kind, QString* error)
{
    return kind == LinkKind::Serial ? emu.StartSerial(error) : emu.StartUdp(error);
}

bool WaitForReady(CLinkBench& bench, int timeoutMs)
{
    return QTest::qWaitFor([&bench] { return bench.engine.GetSessionState() == SESSION_READY; }, timeoutMs);
}

bool IsPoll(const kyemu::RequestRecord& record)
{
    const QByteArray poll(1, static_cast<char>(kyemu::LINK_CONNECT));
    // A bare request has no type to compare, so its payload alone decides.
    if (!record.framed)
        return record.payload == poll;
    return record.type == kyemu::MT_LINK_CONTROL_UDP && record.payload == poll;
}

bool IsGoodbye(const kyemu::RequestRecord& record)
{
    return record.framed && record.type == kyemu::MT_LINK_CONTROL_UDP &&
           record.payload == QByteArray(1, static_cast<char>(kyemu::LINK_DISCONNECT));
}

Records Numbered(const Records& log)
{
    Records out;
    for (const auto& r : log) {
        // A framed poll numbered 0 is dropped, while one numbered 7 stays, as do all other framed
        // requests. Bare ones go whatever they hold.
        if (r.framed && !(IsPoll(r) && r.sequence == 0))
            out.push_back(r);
    }
    return out;
}

Records OfType(const Records& log, std::uint16_t type)
{
    Records out;
    for (const auto& r : log) {
        // Bare requests are left out before their type is looked at.
        if (r.framed && r.type == type)
            out.push_back(r);
    }
    return out;
}

Records WithoutPolls(const Records& log)
{
    Records out;
    for (const auto& r : log) {
        if (!IsPoll(r))
            out.push_back(r);
    }
    return out;
}

qint64 MsBetween(const kyemu::RequestRecord& first, const kyemu::RequestRecord& second)
{
    // Negative when the records are passed in the reverse of their time order.
    return second.timeMs - first.timeMs;
}

// The emulator is declared before the bench, so the bench is destroyed first, while the unit it is
// opened on still exists.
CReadyLink::CReadyLink(LinkKind kind, const LinkTiming& timing, kyemu::Preset preset)
    : kind(kind), emu(preset), bench(timing)
{}

bool CReadyLink::Open(int readMs, QString* error)
{
    QString why;
    if (!StartEmulator(emu, kind, &why)) {
        *error = QStringLiteral("the emulator did not start: %1").arg(why);
        return false;
    }
    if (!OpenOnEmulator(bench, emu, kind, readMs)) {
        *error = QStringLiteral("the bench did not open on the emulator");
        return false;
    }
    if (!WaitForReady(bench)) {
        *error =
            QStringLiteral("the session did not become ready (state %1)").arg(bench.engine.GetSessionState());
        return false;
    }
    // Cleared only after the session is ready, so that a scenario's checks do not count notices
    // from the opening.
    bench.sink.Clear();
    return true;
}

QList<CDualMessage> DispatchedOfType(const CTestDeviceComm& engine, std::uint32_t type)
{
    QList<CDualMessage> out;
    for (const auto& pair : engine.Dispatched()) {
        // The request's type decides; the reply of the pair is not looked at.
        if (pair.GetRequest().GetType() == type)
            out.append(pair);
    }
    return out;
}

int CountDispatched(const CTestDeviceComm& engine, std::uint32_t type)
{
    int n = 0;
    for (const auto& pair : engine.Dispatched())
        n += pair.GetRequest().GetType() == type ? 1 : 0;
    return n;
}

} // namespace linktest
