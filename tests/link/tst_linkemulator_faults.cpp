// The link engine against the Keyvaro emulator over a pseudo-terminal and over UDP: the handshakes,
// the numbering, what each kind of failure the emulator injects costs (resend at once, after the
// pause, a new session, reading again), refusals and the user's question, and the goodbye.
#include "common/testenv.h"
#include "link/catalogue/consolemsgs.h"
#include "link/comm.h"
#include "link/msgtypes.h"
#include "link/support/emulatorlink.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <map>

using namespace linktest;

Q_DECLARE_METATYPE(LinkKind)
Q_DECLARE_METATYPE(kyemu::Fault)

namespace {

using Notices = QList<QPair<int, qint64>>;

// A plain request every emulated unit answers, whatever its setup.
constexpr std::uint32_t kRequest = MT_GET_LOGGING;
constexpr std::uint16_t kEmuRequest = kyemu::MT_GET_LOGGING;
static_assert(kRequest == kEmuRequest);

const QString kConsoleCommand = QStringLiteral("SHOW LINK");
const QString kConsoleAnswer = QStringLiteral("LINK OK");

void AddLinkRows()
{
    QTest::addColumn<LinkKind>("kind");
    QTest::newRow("serial") << LinkKind::Serial;
    QTest::newRow("udp") << LinkKind::Udp;
}

void SendRequest(CLinkBench& bench, const CMessage& request)
{
    bench.engine.QueueRequest(request);
    bench.engine.WakeWorker();
}

std::uint16_t SessionOf(const kyemu::Emulator& emu)
{
    const Records opens = emu.RequestsOfType(kyemu::MT_UDP_OPEN_SESSION);
    return opens.empty() ? kyemu::ADDRESS_NONE : opens.back().replyAddress;
}

} // namespace

class TestLinkEmulatorFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void handshakeReachesReady_data();
    void handshakeReachesReady();
    void refusedSessionLeavesLinkIdle();
    void numberingWrapsAfter4094_data();
    void numberingWrapsAfter4094();
    void failureIsResent_data();
    void failureIsResent();
    void persistentFailureLosesLink_data();
    void persistentFailureLosesLink();
    void udpBadFrameOpensNewSessionAtOnce_data();
    void udpBadFrameOpensNewSessionAtOnce();
    void unknownSessionIsOpenedAgain();
    void deadUnitIsConnectedAgainOnRevival_data();
    void deadUnitIsConnectedAgainOnRevival();
    void lostControlIsCountedAndHandedOn_data();
    void lostControlIsCountedAndHandedOn();
    void staleRepliesArePassedOver_data();
    void staleRepliesArePassedOver();
    void consoleTimeoutReadsAgain_data();
    void consoleTimeoutReadsAgain();
    void refusalIsResentFourTimesThenAsked_data();
    void refusalIsResentFourTimesThenAsked();
    void refusedControlIsNotResent_data();
    void refusedControlIsNotResent();
    void closeSaysGoodbyeOnUdpOnly_data();
    void closeSaysGoodbyeOnUdpOnly();
};

void TestLinkEmulatorFaults::handshakeReachesReady_data()
{
    AddLinkRows();
}

void TestLinkEmulatorFaults::handshakeReachesReady()
{
    QFETCH(LinkKind, kind);
    kyemu::Emulator emu(kyemu::Preset::Small);
    QString error;
    QVERIFY2(StartEmulator(emu, kind, &error), qPrintable(error));
    CLinkBench bench;
    QVERIFY(OpenOnEmulator(bench, emu, kind, 150));
    QVERIFY(WaitForReady(bench));
    // Then an idle poll, which on UDP travels in the session with number 0.
    QVERIFY(emu.Log().WaitUntil(
        [&](const Records& log) { return log.size() >= (kind == LinkKind::Udp ? 4 : 2); }, 2000));
    const Records log = emu.Requests();

    if (kind == LinkKind::Serial) {
        // A bare connect poll, answered with the status; the serial link has no numbers yet.
        QVERIFY(!log[0].framed);
        QVERIFY(IsPoll(log[0]));
        QVERIFY(log[0].replied);
        QCOMPARE(log[0].replyType, kyemu::MT_STATUS);
        QVERIFY(!log[1].framed);
        QVERIFY(IsPoll(log[1]));
        QVERIFY(emu.State().serialConnected);
    } else {
        // The partner's address and the session, outside any session; then the connect poll in it.
        QCOMPARE(log[0].type, kyemu::MT_GET_PARTNER_ADDRESS);
        QCOMPARE(log[0].address, kyemu::ADDRESS_NONE);
        QCOMPARE(log[1].type, kyemu::MT_UDP_OPEN_SESSION);
        QCOMPARE(log[1].address, kyemu::ADDRESS_NONE);
        const std::uint16_t session = log[1].replyAddress;
        QVERIFY(session != kyemu::ADDRESS_NONE && session != kyemu::ADDRESS_HANDED_OVER);
        QVERIFY(IsPoll(log[2]));
        QCOMPARE(log[2].address, session);
        QCOMPARE(log[0].sequence, std::uint16_t(1));
        QCOMPARE(log[1].sequence, std::uint16_t(2));
        QCOMPARE(log[2].sequence, std::uint16_t(3));
        QVERIFY(IsPoll(log[3]));
        QCOMPARE(log[3].sequence, std::uint16_t(0));
        QCOMPARE(log[3].address, session);
        QCOMPARE(bench.engine.UdpCodecAddress(), session);
        QCOMPARE(bench.engine.LastSessionAnswer(), UdpSessionAnswer::Accepted);
        bool connected = false;
        emu.Inspect([&](const kyemu::DeviceState& s) {
            const auto it = s.sessions.find(session);
            connected = it != s.sessions.end() && it->second.connected;
        });
        QVERIFY(connected);
    }
    for (const auto& r : log)
        QVERIFY(!r.refused);
    QVERIFY(bench.sink.Notices().isEmpty());
    const CommCounters counters = bench.engine.GetCommCounters();
    QCOMPARE(counters[COUNTER_TIMEOUTS] + counters[COUNTER_FRAMING] + counters[COUNTER_CHECKSUM] +
                 counters[COUNTER_MISC] + counters[COUNTER_NAKS],
             0u);
}

void TestLinkEmulatorFaults::refusedSessionLeavesLinkIdle()
{
    kyemu::Emulator emu(kyemu::Preset::Small);
    QString error;
    QVERIFY2(emu.StartUdp(&error), qPrintable(error));
    emu.ArmFault(kyemu::MT_UDP_OPEN_SESSION, kyemu::Fault::RefuseSession);
    CLinkBench bench;
    QVERIFY(OpenOnEmulator(bench, emu, LinkKind::Udp, 100));
    LINK_TRY_COMPARE(bench.engine.LastSessionAnswer(), UdpSessionAnswer::Refused, 2000);
    QCOMPARE(bench.engine.GetSessionState(), int(SESSION_IDLE));
    // An idle link sends nothing more, not even polls.
    const int before = emu.Log().Count();
    QTest::qWait(200);
    QCOMPARE(emu.Log().Count(), before);
    QCOMPARE(emu.Log().CountOfType(kyemu::MT_UDP_OPEN_SESSION), 1);
    QCOMPARE(bench.engine.UdpCodecAddress(), kyemu::ADDRESS_NONE);
    QVERIFY(bench.sink.Notices().isEmpty());
}

void TestLinkEmulatorFaults::numberingWrapsAfter4094_data()
{
    AddLinkRows();
}

void TestLinkEmulatorFaults::numberingWrapsAfter4094()
{
    QFETCH(LinkKind, kind);
    kyemu::Emulator emu(kyemu::Preset::Small);
    QString error;
    QVERIFY2(StartEmulator(emu, kind, &error), qPrintable(error));
    CLinkBench bench;
    QVERIFY(OpenOnEmulator(bench, emu, kind, 300));
    QVERIFY(WaitForReady(bench));

    constexpr int kRequests = 4100;
    bench.engine.QueueRequests(kRequest, kRequests);
    bench.engine.WakeWorker();
    // Waited for on the engine's side: the emulator's own wait scans its whole log on every request.
    QVERIFY2(WaitForCount([&bench] { return CountDispatched(bench.engine, kRequest); }, kRequests),
             qPrintable(QStringLiteral("%1 of %2 handed on")
                            .arg(CountDispatched(bench.engine, kRequest))
                            .arg(kRequests)));
    QCOMPARE(CountDispatched(bench.engine, kRequest), kRequests);

    // Serial: the requests from 1; UDP: the partner question, the session and the connect poll come
    // first. Numbers run to 4094, then start again at 2.
    const Records numbered = Numbered(emu.Requests());
    const std::size_t first = kind == LinkKind::Udp ? 3 : 0;
    QCOMPARE(numbered.size(), first + kRequests);
    for (std::size_t i = 0; i < numbered.size(); ++i) {
        const int expected = i < 4094 ? int(i) + 1 : int((i - 4094) % 4093) + 2;
        if (numbered[i].sequence != expected)
            QFAIL(qPrintable(QStringLiteral("message %1 (type %2) carries %3, expected %4")
                                 .arg(i)
                                 .arg(numbered[i].type)
                                 .arg(numbered[i].sequence)
                                 .arg(expected)));
    }
    QCOMPARE(numbered[4093].sequence, std::uint16_t(4094));
    QCOMPARE(numbered[4094].sequence, std::uint16_t(2));
    // Each reply matched its request at the first attempt: nothing was read again or resent.
    QCOMPARE(bench.engine.GetCommCounters()[COUNTER_TIMEOUTS], 0u);
    QCOMPARE(emu.Log().CountOfType(kEmuRequest), kRequests);
    QVERIFY(bench.sink.Notices().isEmpty());
}

void TestLinkEmulatorFaults::failureIsResent_data()
{
    QTest::addColumn<LinkKind>("kind");
    QTest::addColumn<kyemu::Fault>("fault");
    QTest::addColumn<int>("counter");
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<int>("minGapMs");
    QTest::addColumn<int>("maxGapMs");
    // The read time-out is 100 ms. A time-out is resent as soon as it is noticed; any other serial
    // failure after the pause (shortened here to 250 ms, except in one row).
    QTest::newRow("serial drop") << LinkKind::Serial << kyemu::Fault::Drop << int(COUNTER_TIMEOUTS) << 250
                                 << 90 << 200;
    QTest::newRow("serial bad-checksum")
        << LinkKind::Serial << kyemu::Fault::BadChecksum << int(COUNTER_CHECKSUM) << 250 << 240 << 400;
    QTest::newRow("serial framing") << LinkKind::Serial << kyemu::Fault::Framing << int(COUNTER_FRAMING)
                                    << 250 << 240 << 400;
    QTest::newRow("serial bad-checksum, real pause")
        << LinkKind::Serial << kyemu::Fault::BadChecksum << int(COUNTER_CHECKSUM)
        << LinkTiming{}.serialErrorPauseMs << 490 << 700;
    QTest::newRow("udp drop") << LinkKind::Udp << kyemu::Fault::Drop << int(COUNTER_TIMEOUTS) << 250 << 90
                              << 200;
}

void TestLinkEmulatorFaults::failureIsResent()
{
    QFETCH(LinkKind, kind);
    QFETCH(kyemu::Fault, fault);
    QFETCH(int, counter);
    QFETCH(int, pauseMs);
    QFETCH(int, minGapMs);
    QFETCH(int, maxGapMs);

    LinkTiming timing = FastTiming();
    timing.serialErrorPauseMs = pauseMs;
    CReadyLink link(kind, timing);
    kyemu::Emulator& emu = link.emu;
    CLinkBench& bench = link.bench;
    QString error;
    QVERIFY2(link.Open(100, &error), qPrintable(error));

    emu.ArmFault(kEmuRequest, fault);
    SendRequest(bench, CMessage(kRequest));
    QVERIFY(emu.WaitForRequests(kEmuRequest, 2, 3000));
    LINK_TRY_COMPARE(CountDispatched(bench.engine, kRequest), 1, 2000);

    const Records sent = emu.RequestsOfType(kEmuRequest);
    QCOMPARE(sent.size(), std::size_t(2));
    QCOMPARE(sent[0].fault, fault);
    QCOMPARE(sent[1].fault, kyemu::Fault::None);
    QCOMPARE(sent[1].sequence, sent[0].sequence);
    const qint64 gap = MsBetween(sent[0], sent[1]);
    QVERIFY2(gap >= minGapMs && gap < maxGapMs, qPrintable(QString::number(gap)));

    // The resend's answer was taken, and the link never counted as lost.
    QVERIFY(!DispatchedOfType(bench.engine, kRequest).front().GetReply().GetFlagA());
    const CommCounters counters = bench.engine.GetCommCounters();
    QCOMPARE(counters[std::size_t(counter)], 1u);
    QCOMPARE(counters[COUNTER_TIMEOUTS] + counters[COUNTER_FRAMING] + counters[COUNTER_CHECKSUM], 1u);
    QVERIFY(bench.sink.Notices().isEmpty());
    QCOMPARE(bench.engine.GetSessionState(), int(SESSION_READY));
}

void TestLinkEmulatorFaults::persistentFailureLosesLink_data()
{
    QTest::addColumn<LinkKind>("kind");
    QTest::addColumn<kyemu::Fault>("fault");
    QTest::addColumn<int>("failure");
    QTest::newRow("serial drop") << LinkKind::Serial << kyemu::Fault::Drop << int(COMMFAIL_SERIAL_LOST);
    QTest::newRow("serial bad-checksum")
        << LinkKind::Serial << kyemu::Fault::BadChecksum << int(COMMFAIL_SERIAL_LOST);
    QTest::newRow("udp drop") << LinkKind::Udp << kyemu::Fault::Drop << int(COMMFAIL_UDP_LOST);
}

void TestLinkEmulatorFaults::persistentFailureLosesLink()
{
    QFETCH(LinkKind, kind);
    QFETCH(kyemu::Fault, fault);
    QFETCH(int, failure);

    LinkTiming timing = FastTiming();
    timing.serialErrorPauseMs = 60;
    CReadyLink link(kind, timing);
    kyemu::Emulator& emu = link.emu;
    CLinkBench& bench = link.bench;
    QString error;
    QVERIFY2(link.Open(60, &error), qPrintable(error));
    emu.ClearRequests();

    emu.ArmFault(kEmuRequest, fault, kyemu::FAULT_FOREVER);
    SendRequest(bench, CMessage(kRequest));
    LINK_TRY_COMPARE(bench.sink.CountOf(UWM_COMM_FAILURE), 1, 3000);
    QVERIFY(WaitForReady(bench));

    // The message and its four resends; then the link connects afresh and the message is given up.
    const Records log = emu.Requests();
    QCOMPARE(OfType(log, kEmuRequest).size(), std::size_t(5));
    const Records others = WithoutPolls(log);
    if (kind == LinkKind::Serial) {
        QCOMPARE(others.size(), std::size_t(5));
        const auto lastSend = std::find_if(log.rbegin(), log.rend(),
                                           [](const auto& r) { return r.framed && r.type == kEmuRequest; });
        QVERIFY(lastSend != log.rbegin());
        QVERIFY(IsPoll(*std::prev(lastSend)));
        QVERIFY(!std::prev(lastSend)->framed);
    } else {
        // No partner is known: a new session with the same unit.
        QCOMPARE(others.size(), std::size_t(6));
        QCOMPARE(others[5].type, kyemu::MT_UDP_OPEN_SESSION);
        QCOMPARE(bench.engine.UdpCodecAddress(), others[5].replyAddress);
    }
    const Notices expected{{UWM_COMM_FAILURE, failure}};
    QCOMPARE(bench.sink.Notices(), expected);
    QVERIFY(DispatchedOfType(bench.engine, kRequest).isEmpty());
    QTest::qWait(100);
    QCOMPARE(emu.Log().CountOfType(kEmuRequest), 5);
}

void TestLinkEmulatorFaults::udpBadFrameOpensNewSessionAtOnce_data()
{
    QTest::addColumn<kyemu::Fault>("fault");
    QTest::addColumn<int>("counter");
    QTest::newRow("framing") << kyemu::Fault::Framing << int(COUNTER_FRAMING);
    QTest::newRow("bad-checksum") << kyemu::Fault::BadChecksum << int(COUNTER_CHECKSUM);
}

void TestLinkEmulatorFaults::udpBadFrameOpensNewSessionAtOnce()
{
    QFETCH(kyemu::Fault, fault);
    QFETCH(int, counter);
    // Idle polls only once a second, so that "at once" cannot be a poll's time-out.
    LinkTiming timing = FastTiming();
    timing.pollTimeoutMs = 1000;
    CReadyLink link(LinkKind::Udp, timing);
    kyemu::Emulator& emu = link.emu;
    CLinkBench& bench = link.bench;
    QString error;
    QVERIFY2(link.Open(100, &error), qPrintable(error));
    const std::uint16_t oldSession = SessionOf(emu);
    emu.ClearRequests();

    emu.ArmFault(kEmuRequest, fault);
    SendRequest(bench, CMessage(kRequest));
    LINK_TRY_COMPARE(bench.sink.CountOf(UWM_COMM_FAILURE), 1, 2000);
    QVERIFY(WaitForReady(bench));

    // Not resent: the unit next hears a new session being opened, at once.
    const Records log = emu.Requests();
    QVERIFY(log.size() >= 3);
    QCOMPARE(log[0].type, kEmuRequest);
    QCOMPARE(log[0].fault, fault);
    QCOMPARE(log[1].type, kyemu::MT_UDP_OPEN_SESSION);
    QCOMPARE(log[1].address, kyemu::ADDRESS_NONE);
    QVERIFY2(MsBetween(log[0], log[1]) < 150, qPrintable(QString::number(MsBetween(log[0], log[1]))));
    QVERIFY(IsPoll(log[2]));
    const std::uint16_t newSession = log[1].replyAddress;
    QVERIFY(newSession != oldSession);
    QCOMPARE(log[2].address, newSession);
    QCOMPARE(bench.engine.UdpCodecAddress(), newSession);
    QCOMPARE(OfType(log, kEmuRequest).size(), std::size_t(1));

    const Notices expected{{UWM_COMM_FAILURE, COMMFAIL_UDP_LOST}};
    QCOMPARE(bench.sink.Notices(), expected);
    QCOMPARE(bench.engine.GetCommCounters()[std::size_t(counter)], 1u);
    QVERIFY(DispatchedOfType(bench.engine, kRequest).isEmpty());
}

void TestLinkEmulatorFaults::unknownSessionIsOpenedAgain()
{
    CReadyLink link(LinkKind::Udp);
    kyemu::Emulator& emu = link.emu;
    CLinkBench& bench = link.bench;
    QString error;
    QVERIFY2(link.Open(100, &error), qPrintable(error));
    emu.ClearRequests();

    // The unit forgets the session and refuses the request as from a stranger.
    emu.ArmFault(kEmuRequest, kyemu::Fault::UnknownSession);
    SendRequest(bench, CMessage(kRequest));
    LINK_TRY_COMPARE(bench.sink.CountOf(UWM_COMM_FAILURE), 1, 2000);
    QVERIFY(WaitForReady(bench));

    // Not resent; the partner question goes first, then a new session.
    const Records log = WithoutPolls(emu.Requests());
    QVERIFY(log.size() >= 3);
    QCOMPARE(log[0].type, kEmuRequest);
    QVERIFY(log[0].refused);
    QCOMPARE(log[0].replyAddress, kyemu::ADDRESS_NONE);
    QCOMPARE(log[1].type, kyemu::MT_GET_PARTNER_ADDRESS);
    QCOMPARE(log[2].type, kyemu::MT_UDP_OPEN_SESSION);
    QCOMPARE(bench.engine.UdpCodecAddress(), log[2].replyAddress);
    QCOMPARE(OfType(emu.Requests(), kEmuRequest).size(), std::size_t(1));

    const Notices expected{{UWM_COMM_FAILURE, COMMFAIL_UNKNOWN_SESSION}};
    QCOMPARE(bench.sink.Notices(), expected);
    QCOMPARE(bench.sink.CountOf(UWM_COMM_ACTIVITY, COMM_ACTIVITY_READ | COMM_ACTIVITY_ERROR), 1);
    QVERIFY(bench.sink.Questions().isEmpty());
    // The refusal is stored (the dispatcher passes over it), not asked about.
    const auto stored = DispatchedOfType(bench.engine, kRequest);
    QCOMPARE(stored.size(), 1);
    QVERIFY(stored.front().GetReply().GetFlagA());
}

void TestLinkEmulatorFaults::deadUnitIsConnectedAgainOnRevival_data()
{
    AddLinkRows();
}

void TestLinkEmulatorFaults::deadUnitIsConnectedAgainOnRevival()
{
    QFETCH(LinkKind, kind);
    const int readMs = 60;
    CReadyLink link(kind);
    kyemu::Emulator& emu = link.emu;
    CLinkBench& bench = link.bench;
    QString error;
    QVERIFY2(link.Open(readMs, &error), qPrintable(error));
    const std::uint16_t oldSession = SessionOf(emu);

    // Let the link lose the unit and try to reach it a few times.
    emu.Kill();
    LINK_TRY_VERIFY(bench.sink.CountOf(UWM_COMM_FAILURE) >= 3, 3000);
    emu.Revive();
    QVERIFY(WaitForReady(bench));

    Records dead;
    const Records log = emu.Requests();
    std::copy_if(log.begin(), log.end(), std::back_inserter(dead), [](const auto& r) { return r.unitDead; });
    QVERIFY(dead.size() > 5);
    // First the idle poll that met the death and its four resends.
    for (std::size_t i = 0; i < 5; ++i) {
        QVERIFY(IsPoll(dead[i]));
        QCOMPARE(dead[i].sequence, dead[0].sequence);
    }
    const int failure = kind == LinkKind::Serial ? COMMFAIL_SERIAL_LOST : COMMFAIL_UDP_LOST;
    int failures = 1;
    if (kind == LinkKind::Serial) {
        // Then the connect poll, each on its own after a quiet period, each failure told.
        for (std::size_t i = 5; i < dead.size(); ++i) {
            QVERIFY(IsPoll(dead[i]) && !dead[i].framed);
            if (i > 5) {
                const qint64 gap = MsBetween(dead[i - 1], dead[i]);
                QVERIFY2(gap >= readMs + FastTiming().pollTimeoutMs - 10, qPrintable(QString::number(gap)));
            }
            ++failures;
        }
    } else {
        // Then session openings, each sent twice (once more before giving up: no partner to turn
        // to); each opening given up is told.
        std::map<std::uint16_t, int> sends;
        for (std::size_t i = 5; i < dead.size(); ++i) {
            QCOMPARE(dead[i].type, kyemu::MT_UDP_OPEN_SESSION);
            ++sends[dead[i].sequence];
        }
        for (const auto& [sequence, count] : sends) {
            QVERIFY(count <= 2);
            failures += count == 2 ? 1 : 0;
        }
        QVERIFY(SessionOf(emu) != oldSession);
        QCOMPARE(bench.engine.UdpCodecAddress(), SessionOf(emu));
    }
    QTest::qWait(50);
    QCOMPARE(bench.sink.CountOf(UWM_COMM_FAILURE), failures);
    QCOMPARE(bench.sink.CountOf(UWM_COMM_FAILURE, failure), failures);
    QCOMPARE(bench.sink.Notices().size(), failures);

    // Requests flow again.
    SendRequest(bench, CMessage(kRequest));
    LINK_TRY_COMPARE(CountDispatched(bench.engine, kRequest), 1, 2000);
}

void TestLinkEmulatorFaults::lostControlIsCountedAndHandedOn_data()
{
    AddLinkRows();
}

void TestLinkEmulatorFaults::lostControlIsCountedAndHandedOn()
{
    QFETCH(LinkKind, kind);
    CReadyLink link(kind);
    kyemu::Emulator& emu = link.emu;
    CLinkBench& bench = link.bench;
    QString error;
    QVERIFY2(link.Open(100, &error), qPrintable(error));

    emu.ArmFault(kEmuRequest, kyemu::Fault::LostControl);
    SendRequest(bench, CMessage(kRequest));
    LINK_TRY_COMPARE(CountDispatched(bench.engine, kRequest), 1, 2000);
    // The flag is the dispatcher's to act on: the link neither resends nor asks.
    const CDualMessage pair = DispatchedOfType(bench.engine, kRequest).front();
    QVERIFY(pair.GetReply().GetFlagB());
    QVERIFY(!pair.GetReply().GetFlagA());
    QCOMPARE(emu.Log().CountOfType(kEmuRequest), 1);
    QCOMPARE(bench.engine.GetCommCounters()[COUNTER_CTRL], 1u);
    QVERIFY(bench.sink.Notices().isEmpty());
}

void TestLinkEmulatorFaults::staleRepliesArePassedOver_data()
{
    QTest::addColumn<LinkKind>("kind");
    QTest::addColumn<kyemu::Fault>("fault");
    QTest::addColumn<int>("lateMs");
    // A second copy of the first request's reply, or its late answer, reaches the link while it
    // reads for the second request. The read time-out is 200 ms: an answer 300 ms late crosses the
    // resend, and comes before the second answer, which is held back 150 ms.
    QTest::newRow("serial duplicate") << LinkKind::Serial << kyemu::Fault::Duplicate << 0;
    QTest::newRow("udp duplicate") << LinkKind::Udp << kyemu::Fault::Duplicate << 0;
    QTest::newRow("serial late") << LinkKind::Serial << kyemu::Fault::Delay << 300;
    QTest::newRow("udp late") << LinkKind::Udp << kyemu::Fault::Delay << 300;
}

void TestLinkEmulatorFaults::staleRepliesArePassedOver()
{
    QFETCH(LinkKind, kind);
    QFETCH(kyemu::Fault, fault);
    QFETCH(int, lateMs);
    CReadyLink link(kind);
    kyemu::Emulator& emu = link.emu;
    CLinkBench& bench = link.bench;
    QString error;
    QVERIFY2(link.Open(200, &error), qPrintable(error));

    emu.ArmFault(kEmuRequest, fault, 1, lateMs);
    if (lateMs > 0)
        emu.ArmFault(kyemu::MT_GET_COM_PORT_RANGE, kyemu::Fault::Delay, 1, lateMs / 2);
    bench.engine.QueueRequest(CMessage(kRequest));
    bench.engine.QueueRequest(CMessage(MT_GET_COM_PORT_RANGE));
    bench.engine.WakeWorker();
    LINK_TRY_COMPARE(CountDispatched(bench.engine, MT_GET_COM_PORT_RANGE), 1, 3000);

    // Each request is handed on once, with its own answer; only the late answer cost a resend.
    const auto first = DispatchedOfType(bench.engine, kRequest);
    const auto second = DispatchedOfType(bench.engine, MT_GET_COM_PORT_RANGE);
    QCOMPARE(first.size(), 1);
    QCOMPARE(first.front().GetReply().GetType(), kRequest);
    QCOMPARE(first.front().GetReply().GetSequence(), first.front().GetRequest().GetSequence());
    QCOMPARE(second.front().GetReply().GetType(), MT_GET_COM_PORT_RANGE);
    QCOMPARE(second.front().GetReply().GetSequence(), second.front().GetRequest().GetSequence());
    QCOMPARE(second.front().GetReply().GetDataLength(), 2u);
    QCOMPARE(emu.Log().CountOfType(kEmuRequest), lateMs > 0 ? 2 : 1);
    QCOMPARE(emu.Log().CountOfType(kyemu::MT_GET_COM_PORT_RANGE), 1);
    QCOMPARE(bench.engine.GetCommCounters()[COUNTER_TIMEOUTS], lateMs > 0 ? 1u : 0u);
    QVERIFY(bench.sink.Notices().isEmpty());
    QCOMPARE(bench.engine.GetSessionState(), int(SESSION_READY));
}

void TestLinkEmulatorFaults::consoleTimeoutReadsAgain_data()
{
    QTest::addColumn<LinkKind>("kind");
    QTest::addColumn<int>("delayMs"); // 0: never answered
    QTest::addColumn<int>("timeouts");
    QTest::addColumn<int>("failure"); // 0: none
    // The read time-out is 100 ms: an answer 550 ms late comes in the sixth read, one 850 ms late
    // in the ninth and last.
    QTest::newRow("serial, late") << LinkKind::Serial << 550 << 5 << 0;
    QTest::newRow("serial, last read") << LinkKind::Serial << 850 << 8 << 0;
    QTest::newRow("serial, never") << LinkKind::Serial << 0 << 9 << int(COMMFAIL_SERIAL_LOST);
    QTest::newRow("udp, last read") << LinkKind::Udp << 850 << 8 << 0;
    QTest::newRow("udp, never") << LinkKind::Udp << 0 << 9 << int(COMMFAIL_UDP_LOST);
}

void TestLinkEmulatorFaults::consoleTimeoutReadsAgain()
{
    QFETCH(LinkKind, kind);
    QFETCH(int, delayMs);
    QFETCH(int, timeouts);
    QFETCH(int, failure);

    CReadyLink link(kind);
    kyemu::Emulator& emu = link.emu;
    CLinkBench& bench = link.bench;
    emu.Update([](kyemu::DeviceState& s) { s.consoleAnswers[kConsoleCommand] = kConsoleAnswer; });
    QString error;
    QVERIFY2(link.Open(100, &error), qPrintable(error));
    const std::uint32_t before = bench.engine.GetCommCounters()[COUNTER_TIMEOUTS];

    if (delayMs > 0)
        emu.ArmFault(kyemu::MT_COMMAND_LINE, kyemu::Fault::Delay, 1, delayMs);
    else
        emu.ArmFault(kyemu::MT_COMMAND_LINE, kyemu::Fault::Drop, kyemu::FAULT_FOREVER);
    CMessage command;
    QVERIFY(BuildCommandLine(command, kConsoleCommand));
    SendRequest(bench, command);

    if (failure == 0) {
        LINK_TRY_COMPARE(CountDispatched(bench.engine, MT_COMMAND_LINE), 1, 3000);
        QString answer;
        QVERIFY(
            ReadCommandLineReply(DispatchedOfType(bench.engine, MT_COMMAND_LINE).front().GetReply(), answer));
        QCOMPARE(answer, kConsoleAnswer);
        QVERIFY(bench.sink.Notices().isEmpty());
    } else {
        LINK_TRY_COMPARE(bench.sink.CountOf(UWM_COMM_FAILURE), 1, 3000);
        const Notices expected{{UWM_COMM_FAILURE, failure}};
        QCOMPARE(bench.sink.Notices(), expected);
        QVERIFY(WaitForReady(bench));
        QVERIFY(DispatchedOfType(bench.engine, MT_COMMAND_LINE).isEmpty());
    }
    // Sent once and read again rather than resent: a console command may take its time.
    QCOMPARE(emu.Log().CountOfType(kyemu::MT_COMMAND_LINE), 1);
    QCOMPARE(emu.State().consoleCommands, QStringList{kConsoleCommand});
    QCOMPARE(bench.engine.GetCommCounters()[COUNTER_TIMEOUTS] - before, std::uint32_t(timeouts));
}

void TestLinkEmulatorFaults::refusalIsResentFourTimesThenAsked_data()
{
    QTest::addColumn<LinkKind>("kind");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("sends");
    // Five refusals are armed: the message and its four resends meet them. Accepting takes the
    // last refusal; trying again after the pause gets the real answer.
    QTest::newRow("serial, accept") << LinkKind::Serial << 0 << 5;
    QTest::newRow("serial, retry") << LinkKind::Serial << 1 << 6;
    QTest::newRow("udp, accept") << LinkKind::Udp << 0 << 5;
    QTest::newRow("udp, retry") << LinkKind::Udp << 1 << 6;
}

void TestLinkEmulatorFaults::refusalIsResentFourTimesThenAsked()
{
    QFETCH(LinkKind, kind);
    QFETCH(int, answer);
    QFETCH(int, sends);

    CReadyLink link(kind);
    kyemu::Emulator& emu = link.emu;
    CLinkBench& bench = link.bench;
    bench.questionAnswer = answer;
    QString error;
    QVERIFY2(link.Open(100, &error), qPrintable(error));

    emu.ArmFault(kEmuRequest, kyemu::Fault::Nak, 5);
    SendRequest(bench, CMessage(kRequest));
    LINK_TRY_COMPARE(CountDispatched(bench.engine, kRequest), 1, 3000);

    const Records sent = emu.RequestsOfType(kEmuRequest);
    QCOMPARE(int(sent.size()), sends);
    for (int i = 0; i < sends; ++i) {
        QCOMPARE(sent[std::size_t(i)].sequence, sent[0].sequence);
        QCOMPARE(sent[std::size_t(i)].refused, i < 5);
    }
    if (answer == 1) {
        const qint64 gap = MsBetween(sent[4], sent[5]);
        QVERIFY2(gap >= FastTiming().refusalRetryPauseMs - 10, qPrintable(QString::number(gap)));
    }

    // The question once, after the fourth resend, about the refused pair.
    QCOMPARE(bench.sink.Questions().size(), 1);
    const CDualMessage& asked = bench.sink.Questions().front()->GetPair();
    QCOMPARE(asked.GetRequest().GetType(), kRequest);
    QCOMPARE(asked.GetRequest().GetSequence(), std::uint32_t(sent[0].sequence));
    QVERIFY(asked.GetReply().GetFlagA());
    const Notices expected{{UWM_COMM_FAILURE, COMMFAIL_REFUSED}};
    QCOMPARE(bench.sink.Notices(), expected);
    QCOMPARE(bench.sink.CountOf(UWM_COMM_ACTIVITY, COMM_ACTIVITY_READ | COMM_ACTIVITY_ERROR), 5);
    QCOMPARE(bench.engine.GetCommCounters()[COUNTER_NAKS], 5u);

    const CDualMessage stored = DispatchedOfType(bench.engine, kRequest).front();
    QCOMPARE(stored.GetReply().GetFlagA(), answer == 0);
    QCOMPARE(bench.engine.GetSessionState(), int(SESSION_READY));
}

void TestLinkEmulatorFaults::refusedControlIsNotResent_data()
{
    AddLinkRows();
}

void TestLinkEmulatorFaults::refusedControlIsNotResent()
{
    QFETCH(LinkKind, kind);
    CReadyLink link(kind);
    kyemu::Emulator& emu = link.emu;
    CLinkBench& bench = link.bench;
    emu.Update([](kyemu::DeviceState& s) { s.controlRefusals = 1; });
    QString error;
    QVERIFY2(link.Open(100, &error), qPrintable(error));

    QVERIFY(bench.engine.StartSendAll(std::make_unique<CCountingSource>(MT_SET_LOGGING, 1)));
    LINK_TRY_COMPARE(bench.sink.CountOf(UWM_SEND_COMPLETE), 1, 3000);
    // The refusal is the unit's answer: asked once, no question, and nothing of the send went out.
    QCOMPARE(emu.Log().CountOfType(kyemu::MT_REQUEST_CONTROL), 1);
    QVERIFY(emu.RequestsOfType(kyemu::MT_REQUEST_CONTROL).front().refused);
    QCOMPARE(emu.Log().CountOfType(kyemu::MT_SET_LOGGING), 0);
    QVERIFY(bench.sink.Questions().isEmpty());
    const Notices expected{{UWM_SEND_FAILED, SENDFAIL_DENIED_CONTROL}, {UWM_SEND_COMPLETE, 0}};
    QCOMPARE(bench.sink.Notices(), expected);
    QCOMPARE(bench.engine.GetSessionState(), int(SESSION_READY));
    QVERIFY(!emu.State().ControlHeld());
}

void TestLinkEmulatorFaults::closeSaysGoodbyeOnUdpOnly_data()
{
    AddLinkRows();
}

void TestLinkEmulatorFaults::closeSaysGoodbyeOnUdpOnly()
{
    QFETCH(LinkKind, kind);
    kyemu::Emulator emu(kyemu::Preset::Small);
    QString error;
    QVERIFY2(StartEmulator(emu, kind, &error), qPrintable(error));
    // A long wait for the goodbye's answer: Close is quick only when it recognises the echo.
    LinkTiming timing = FastTiming();
    timing.goodbyeWaitMs = 3000;
    CLinkBench bench(timing);

    if (kind == LinkKind::Serial) {
        QVERIFY(OpenOnEmulator(bench, emu, kind, 100));
        QVERIFY(WaitForReady(bench));
        bench.engine.Close();
        QTest::qWait(100);
        // Nothing but polls went out: no disconnect byte on serial.
        for (const auto& r : emu.Requests())
            QVERIFY(IsPoll(r) && !r.framed);
        QVERIFY(emu.State().serialConnected);
        QVERIFY(bench.sink.Notices().isEmpty());
        return;
    }

    QSet<int> sequences;
    for (int round = 0; round < 8; ++round) {
        QVERIFY(OpenOnEmulator(bench, emu, kind, 100));
        QVERIFY(WaitForReady(bench));
        const std::uint16_t session = SessionOf(emu);
        QElapsedTimer timer;
        timer.start();
        bench.engine.Close();
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(!bench.engine.IsOpen());
        QCOMPARE(bench.engine.GetSessionState(), int(SESSION_IDLE));

        const Records log = emu.Requests();
        const kyemu::RequestRecord& bye = log.back();
        QVERIFY(IsGoodbye(bye));
        QVERIFY2(bye.sequence >= 1 && bye.sequence <= 32, qPrintable(QString::number(bye.sequence)));
        QCOMPARE(bye.address, session);
        QVERIFY(bye.replied);
        QCOMPARE(std::count_if(log.begin(), log.end(), IsGoodbye), std::ptrdiff_t(round + 1));
        sequences.insert(bye.sequence);
        // The unit let the session go.
        bool kept = true;
        emu.Inspect([&](const kyemu::DeviceState& s) { kept = s.sessions.contains(session); });
        QVERIFY(!kept);
    }
    // Drawn afresh each time (eight equal draws out of 32 would be a fixed number).
    QVERIFY(sequences.size() > 1);
    QVERIFY(bench.sink.Notices().isEmpty());
}

VM_TEST_MAIN(TestLinkEmulatorFaults)
#include "tst_linkemulator_faults.moc"
