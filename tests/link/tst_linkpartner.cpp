// The partner unit on UDP: following a handover, trying the partner when a session cannot be
// opened, and memory exchanges addressed to the partner.
#include "common/testenv.h"
#include "link/msgtypes.h"
#include "link/support/linkbench.h"

#include <QTest>

using namespace linktest;

namespace {

constexpr std::uint16_t kSession = 0x0042;
constexpr std::uint16_t kPartnerSession = 0x0077;

// Two units on one port at two loopback addresses.
struct PeerPair
{
    CFakePeer active;
    CFakePeer partner;

    bool Start()
    {
        if (!active.StartUdp(QStringLiteral("127.0.0.1")))
            return false;
        if (!partner.StartUdp(QStringLiteral("127.0.0.2"), active.Port()))
            return false;
        active.SetPartnerAddress(partner.Address());
        partner.SetPartnerAddress(active.Address());
        partner.SetSessionAddress(kPartnerSession);
        return true;
    }
};

QList<LinkEvent::Kind> Kinds(const QList<LinkEvent>& events, LinkEvent::Kind kind)
{
    QList<LinkEvent::Kind> out;
    for (const auto& e : events) {
        if (e.kind == kind)
            out.append(e.kind);
    }
    return out;
}

QString SwitchedTo(const CRecordingLinkSink& sink)
{
    QString last;
    for (const auto& e : sink.Events()) {
        if (e.kind == LinkEvent::Kind::SwitchedToPartner)
            last = e.text;
    }
    return last;
}

CMessage MemoryRead(int unit)
{
    CMessage m(MT_READ_MEMORY);
    const unsigned char data[] = {0, static_cast<unsigned char>(unit), 0x00, 0x01, 0x00, 0x00, 0xFF};
    m.SetData(data);
    return m;
}

bool ReachReady(CLinkBench& bench)
{
    return QTest::qWaitFor([&bench] { return bench.engine.GetSessionState() == SESSION_READY; }, 3000);
}

} // namespace

class TestLinkPartner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void handoverTurnsToPartner();
    void sessionOpenTimeoutTriesPartnerOnce();
    void memoryExchangeGoesToPartnerAndBack();
    void failedPartnerExchangeIsDroppedQuietly();
};

void TestLinkPartner::handoverTurnsToPartner()
{
    PeerPair peers;
    QVERIFY(peers.Start());
    CLinkBench bench;
    QVERIFY(bench.OpenUdp(peers.active));
    QVERIFY(ReachReady(bench));
    QCOMPARE(bench.engine.GetPartnerAddress(), peers.partner.Address());
    bench.sink.Clear();

    // The active unit answers with the handover word: it is now the standby.
    peers.active.SetScript([](const PeerRequest& r) -> std::optional<PeerAction> {
        if (r.frame.type != MT_GET_FIRMWARE_VERSION)
            return std::nullopt;
        kyemu::Frame reply = r.frame;
        reply.data.clear();
        reply.address = 0xFFFE;
        return PeerAction::Reply(reply);
    });
    bench.engine.QueueRequest(CMessage(MT_GET_FIRMWARE_VERSION));
    bench.engine.WakeWorker();
    QTRY_COMPARE_WITH_TIMEOUT(bench.sink.CountOf(UWM_TRANSFER_OF_CONTROL), 1, 3000);
    QVERIFY(ReachReady(bench));

    // The partner opened the session and is talked to under its own session address.
    QVERIFY(peers.partner.CountOfType(MT_UDP_OPEN_SESSION) >= 1);
    const auto partnerLog = peers.partner.Requests();
    QCOMPARE(partnerLog.back().frame.address, kPartnerSession);
    QCOMPARE(bench.engine.UdpCodecAddress(), kPartnerSession);
    // Its partner is now the unit that handed over; the switch went to the settings.
    QCOMPARE(bench.engine.GetPartnerAddress(), peers.active.Address());
    QCOMPARE(SwitchedTo(bench.sink), QStringLiteral("127.0.0.2"));
    QVERIFY(!bench.engine.IsSwitchedOver());
    const QList<QPair<int, qint64>> expected{{UWM_COMM_FAILURE, COMMFAIL_TRANSFER},
                                             {UWM_TRANSFER_OF_CONTROL, 0}};
    QCOMPARE(bench.sink.Notices(), expected);

    // Further requests go to the new active unit only.
    const int before = peers.active.CountOfType(MT_GET_FIRMWARE_VERSION);
    bench.engine.QueueRequest(CMessage(MT_GET_COM_PORT_RANGE));
    bench.engine.WakeWorker();
    QVERIFY(peers.partner.WaitForType(MT_GET_COM_PORT_RANGE, 1, 1000));
    QCOMPARE(peers.active.CountOfType(MT_GET_COM_PORT_RANGE), 0);
    QCOMPARE(peers.active.CountOfType(MT_GET_FIRMWARE_VERSION), before);
}

void TestLinkPartner::sessionOpenTimeoutTriesPartnerOnce()
{
    PeerPair peers;
    QVERIFY(peers.Start());
    // The configured unit is silent; the standby address is known from the settings.
    peers.active.SetScript([](const PeerRequest&) { return std::optional<PeerAction>(PeerAction::Drop()); });
    CLinkBench bench;
    bench.host.settings.standbyIP = QStringLiteral("127.0.0.2");
    QVERIFY(bench.OpenUdp(peers.active));
    QVERIFY(ReachReady(bench));

    // The partner question timed out (dropped quietly), the session request went to the silent unit
    // once and then to the partner.
    QCOMPARE(peers.active.CountOfType(MT_GET_PARTNER_ADDRESS), 1);
    QCOMPARE(peers.active.CountOfType(MT_UDP_OPEN_SESSION), 1);
    QCOMPARE(peers.partner.CountOfType(MT_UDP_OPEN_SESSION), 1);
    const auto open = peers.partner.Requests().front();
    QCOMPARE(open.frame.type, MT_UDP_OPEN_SESSION);
    QCOMPARE(open.frame.sequence, peers.active.Requests().back().frame.sequence);
    QCOMPARE(SwitchedTo(bench.sink), QStringLiteral("127.0.0.2"));
    QTRY_COMPARE(bench.sink.CountOf(UWM_TRANSFER_OF_CONTROL), 1);
    QCOMPARE(bench.sink.CountOf(UWM_COMM_FAILURE), 0);
}

void TestLinkPartner::memoryExchangeGoesToPartnerAndBack()
{
    PeerPair peers;
    QVERIFY(peers.Start());
    CLinkBench bench;
    QVERIFY(bench.OpenUdp(peers.active));
    QVERIFY(ReachReady(bench));
    peers.active.ClearRequests();

    bench.engine.QueueRequest(MemoryRead(1));
    bench.engine.QueueRequest(CMessage(MT_GET_FIRMWARE_VERSION));
    bench.engine.WakeWorker();
    QVERIFY(peers.active.WaitForRequests(2, 1000));

    // The partner got the read, outside any session and with the unit selector cleared.
    QCOMPARE(peers.partner.CountOfType(MT_READ_MEMORY), 1);
    const PeerRequest read = peers.partner.Requests().front();
    QCOMPARE(read.frame.address, 0xFFFF);
    QCOMPARE(read.frame.data.at(1), '\0');
    QCOMPARE(peers.active.CountOfType(MT_READ_MEMORY), 0);
    // Then the link is back with the active unit and its session; the partner's reply was stored.
    const auto log = peers.active.Requests();
    QCOMPARE(log[0].frame.type, MT_GET_FIRMWARE_VERSION);
    QCOMPARE(log[0].frame.address, kSession);
    // The first poll after a memory exchange is numbered and goes at once.
    QCOMPARE(log[1].frame.type, MT_LINK_CONTROL_UDP);
    QCOMPARE(log[1].frame.sequence, log[0].frame.sequence + 1);
    QVERIFY(log[1].at - log[0].at < std::chrono::milliseconds(FastTiming().pollTimeoutMs));
    QCOMPARE(bench.engine.UdpCodecAddress(), kSession);
    QCOMPARE(bench.engine.GetPartnerAddress(), peers.partner.Address());
    QTRY_VERIFY([&] {
        for (const auto& pair : bench.engine.Dispatched())
            if (pair.GetRequest().GetType() == MT_READ_MEMORY)
                return true;
        return false;
    }());
    QVERIFY(Kinds(bench.sink.Events(), LinkEvent::Kind::SwitchedToPartner).isEmpty());
}

void TestLinkPartner::failedPartnerExchangeIsDroppedQuietly()
{
    PeerPair peers;
    QVERIFY(peers.Start());
    peers.partner.SetScript([](const PeerRequest&) { return std::optional<PeerAction>(PeerAction::Drop()); });
    CLinkBench bench;
    QVERIFY(bench.OpenUdp(peers.active));
    QVERIFY(ReachReady(bench));
    bench.sink.Clear();

    bench.engine.QueueRequest(MemoryRead(1));
    bench.engine.QueueRequest(CMessage(MT_GET_FIRMWARE_VERSION));
    bench.engine.WakeWorker();
    QVERIFY(peers.active.WaitForType(MT_GET_FIRMWARE_VERSION, 1, 1000));
    // Asked once, never again, and the link to the active unit stays up.
    QCOMPARE(peers.partner.CountOfType(MT_READ_MEMORY), 1);
    QCOMPARE(bench.engine.GetSessionState(), int(SESSION_READY));
    QCOMPARE(bench.engine.UdpCodecAddress(), kSession);
    QTest::qWait(50);
    QCOMPARE(bench.sink.CountOf(UWM_COMM_FAILURE), 0);
    QCOMPARE(bench.engine.GetCommCounters()[COUNTER_TIMEOUTS], 1u);
}

VM_TEST_MAIN(TestLinkPartner)
#include "tst_linkpartner.moc"
