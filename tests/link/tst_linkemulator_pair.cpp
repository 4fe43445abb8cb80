// The link engine against an emulated active/standby pair over UDP: a handover and the death of
// the active unit turn the link to the partner with the notifications the main frame expects.
#include "common/testenv.h"
#include "kyemu/emulatorpair.h"
#include "link/msgtypes.h"
#include "link/support/emulatorlink.h"

#include <QTest>

using namespace linktest;

namespace {

using Notices = QList<QPair<int, qint64>>;

constexpr std::uint32_t kRequest = MT_GET_LOGGING;
constexpr std::uint16_t kEmuRequest = kyemu::MT_GET_LOGGING;

QString LastText(const CRecordingLinkSink& sink, LinkEvent::Kind kind)
{
    QString last;
    for (const auto& e : sink.Events()) {
        if (e.kind == kind)
            last = e.text;
    }
    return last;
}

int CountKind(const CRecordingLinkSink& sink, LinkEvent::Kind kind)
{
    int n = 0;
    for (const auto& e : sink.Events())
        n += e.kind == kind ? 1 : 0;
    return n;
}

// Opens the bench on unit 0 and waits until the link is ready and knows unit 1 as the partner.
bool OpenOnFirstUnit(CLinkBench& bench, kyemu::EmulatorPair& pair)
{
    if (!OpenOnEmulator(bench, pair.Unit(0), LinkKind::Udp, 100) || !WaitForReady(bench))
        return false;
    return QTest::qWaitFor([&] { return bench.engine.GetPartnerAddress() == pair.Unit(1).UdpAddressValue(); },
                           1000);
}

// After a switch: the link is in a session of unit `to`, the other unit is its partner, and requests
// go to `to` only.
void VerifySwitched(CLinkBench& bench, kyemu::EmulatorPair& pair, int to)
{
    kyemu::Emulator& now = pair.Unit(to);
    kyemu::Emulator& before = pair.Unit(1 - to);
    const Records opens = now.RequestsOfType(kyemu::MT_UDP_OPEN_SESSION);
    QCOMPARE(opens.size(), std::size_t(1));
    QCOMPARE(opens.front().address, kyemu::ADDRESS_NONE);
    const std::uint16_t session = opens.front().replyAddress;
    QCOMPARE(bench.engine.UdpCodecAddress(), session);
    QCOMPARE(bench.engine.GetPartnerAddress(), before.UdpAddressValue());
    QCOMPARE(LastText(bench.sink, LinkEvent::Kind::SwitchedToPartner), now.UdpAddress());
    QCOMPARE(CountKind(bench.sink, LinkEvent::Kind::SwitchedToPartner), 1);
    QVERIFY(!bench.engine.IsSwitchedOver());

    const int heard = before.Log().Count();
    const int dispatched = CountDispatched(bench.engine, kRequest);
    bench.engine.QueueRequest(CMessage(kRequest));
    bench.engine.WakeWorker();
    QVERIFY(now.WaitForRequest(kEmuRequest, 2000));
    const Records answered = now.RequestsOfType(kEmuRequest);
    QCOMPARE(answered.back().address, session);
    QVERIFY(answered.back().replied && !answered.back().refused);
    LINK_TRY_COMPARE(CountDispatched(bench.engine, kRequest), dispatched + 1, 2000);
    QCOMPARE(before.Log().Count(), heard);
}

} // namespace

class TestLinkEmulatorPair : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void handoverTurnsToPartner_data();
    void handoverTurnsToPartner();
    void deathOfActiveTurnsToPartner_data();
    void deathOfActiveTurnsToPartner();
    void openingTurnsToActiveUnit_data();
    void openingTurnsToActiveUnit();
};

void TestLinkEmulatorPair::handoverTurnsToPartner_data()
{
    QTest::addColumn<bool>("atRequest");
    // Between exchanges, the next idle poll meets the handover; or the unit hands over in the middle
    // of answering a request.
    QTest::newRow("between exchanges") << false;
    QTest::newRow("at a request") << true;
}

void TestLinkEmulatorPair::handoverTurnsToPartner()
{
    QFETCH(bool, atRequest);
    kyemu::EmulatorPair pair(kyemu::Preset::Small);
    QString error;
    QVERIFY2(pair.Start(&error), qPrintable(error));
    CLinkBench bench;
    QVERIFY(OpenOnFirstUnit(bench, pair));
    QCOMPARE(LastText(bench.sink, LinkEvent::Kind::PartnerAddress), pair.Unit(1).UdpAddress());
    QCOMPARE(pair.ActiveIndex(), 0);
    bench.sink.Clear();
    pair.Unit(0).ClearRequests();

    if (atRequest) {
        pair.Unit(0).ArmFault(kEmuRequest, kyemu::Fault::Handover);
        bench.engine.QueueRequest(CMessage(kRequest));
        bench.engine.WakeWorker();
    } else {
        pair.Handover();
    }
    LINK_TRY_COMPARE(bench.sink.CountOf(UWM_TRANSFER_OF_CONTROL), 1, 3000);
    QVERIFY(WaitForReady(bench));
    QCOMPARE(pair.ActiveIndex(), 1);

    // Unit 0 answered once with the handover word and heard nothing more.
    const Records old = pair.Unit(0).Requests();
    QVERIFY(!old.empty());
    QCOMPARE(std::count_if(old.begin(), old.end(),
                           [](const auto& r) { return r.replyAddress == kyemu::ADDRESS_HANDED_OVER; }),
             std::ptrdiff_t(1));
    QCOMPARE(old.back().replyAddress, kyemu::ADDRESS_HANDED_OVER);
    QCOMPARE(old.back().type, atRequest ? kEmuRequest : kyemu::MT_LINK_CONTROL_UDP);
    const Notices expected{{UWM_COMM_FAILURE, COMMFAIL_TRANSFER}, {UWM_TRANSFER_OF_CONTROL, 0}};
    QCOMPARE(bench.sink.Notices(), expected);
    VerifySwitched(bench, pair, 1);
}

void TestLinkEmulatorPair::deathOfActiveTurnsToPartner_data()
{
    QTest::addColumn<bool>("duringRequest");
    QTest::newRow("while idle") << false;
    QTest::newRow("during a request") << true;
}

void TestLinkEmulatorPair::deathOfActiveTurnsToPartner()
{
    QFETCH(bool, duringRequest);
    kyemu::EmulatorPair pair(kyemu::Preset::Small);
    QString error;
    QVERIFY2(pair.Start(&error), qPrintable(error));
    // With a request, idle polls wait a full second, so that the request is what meets the death.
    LinkTiming timing = FastTiming();
    if (duringRequest)
        timing.pollTimeoutMs = 1000;
    CLinkBench bench(timing);
    QVERIFY(OpenOnFirstUnit(bench, pair));
    bench.sink.Clear();
    pair.Unit(0).ClearRequests();
    const std::uint32_t timeoutsBefore = bench.engine.GetCommCounters()[COUNTER_TIMEOUTS];

    pair.Kill(0, true);
    if (duringRequest) {
        bench.engine.QueueRequest(CMessage(kRequest));
        bench.engine.WakeWorker();
    }
    LINK_TRY_COMPARE(bench.sink.CountOf(UWM_TRANSFER_OF_CONTROL), 1, 4000);
    QVERIFY(WaitForReady(bench));
    QCOMPARE(pair.ActiveIndex(), 1);

    // The message and its four resends went unanswered; then the link turned to the partner.
    const Records log = pair.Unit(0).Requests();
    const auto firstDead = std::find_if(log.begin(), log.end(), [](const auto& r) { return r.unitDead; });
    const Records dead(firstDead, log.end());
    QCOMPARE(dead.size(), std::size_t(5));
    for (const auto& r : dead) {
        QVERIFY(r.unitDead);
        QCOMPARE(r.sequence, dead.front().sequence);
        if (duringRequest)
            QCOMPARE(r.type, kEmuRequest);
        else
            QVERIFY(IsPoll(r));
    }
    QCOMPARE(bench.engine.GetCommCounters()[COUNTER_TIMEOUTS] - timeoutsBefore, 5u);
    const Notices expected{{UWM_COMM_FAILURE, COMMFAIL_UDP_LOST}, {UWM_TRANSFER_OF_CONTROL, 0}};
    QCOMPARE(bench.sink.Notices(), expected);
    // The lost request is given up with the link, not carried to the partner.
    QCOMPARE(CountDispatched(bench.engine, kRequest), 0);
    QCOMPARE(pair.Unit(1).Log().CountOfType(kEmuRequest), 0);
    VerifySwitched(bench, pair, 1);
}

void TestLinkEmulatorPair::openingTurnsToActiveUnit_data()
{
    QTest::addColumn<bool>("configuredDead");
    // The configured unit is dead (its partner took over), or it is the standby.
    QTest::newRow("configured unit dead") << true;
    QTest::newRow("configured unit standby") << false;
}

void TestLinkEmulatorPair::openingTurnsToActiveUnit()
{
    QFETCH(bool, configuredDead);
    kyemu::EmulatorPair pair(kyemu::Preset::Small);
    QString error;
    QVERIFY2(pair.Start(&error), qPrintable(error));
    // The link is configured towards unit 0.
    if (configuredDead)
        pair.Kill(0, true);
    else
        pair.Handover();
    QCOMPARE(pair.ActiveIndex(), 1);
    CLinkBench bench;
    // A dead unit cannot tell its partner: the settings do.
    if (configuredDead)
        bench.host.settings.standbyIP = pair.Unit(1).UdpAddress();
    QVERIFY(OpenOnEmulator(bench, pair.Unit(0), LinkKind::Udp, 100));
    LINK_TRY_COMPARE(bench.sink.CountOf(UWM_TRANSFER_OF_CONTROL), 1, 3000);
    QVERIFY(WaitForReady(bench));

    const Records first = pair.Unit(0).Requests();
    QCOMPARE(first.size(), std::size_t(2));
    QCOMPARE(first[0].type, kyemu::MT_GET_PARTNER_ADDRESS);
    QCOMPARE(first[1].type, kyemu::MT_UDP_OPEN_SESSION);
    const Records opens = pair.Unit(1).RequestsOfType(kyemu::MT_UDP_OPEN_SESSION);
    QCOMPARE(opens.size(), std::size_t(1));
    Notices expected;
    if (configuredDead) {
        // The partner question timed out quietly; the session request went unanswered and then,
        // with the same number, to the partner.
        QVERIFY(first[0].unitDead && first[1].unitDead);
        QCOMPARE(opens.front().sequence, first[1].sequence);
    } else {
        // The standby told its partner, and answered the session request with the handover word.
        QVERIFY(first[0].replied && !first[0].unitDead);
        QCOMPARE(LastText(bench.sink, LinkEvent::Kind::PartnerAddress), pair.Unit(1).UdpAddress());
        QCOMPARE(first[1].replyAddress, kyemu::ADDRESS_HANDED_OVER);
        expected.append({UWM_COMM_FAILURE, COMMFAIL_TRANSFER});
    }
    expected.append({UWM_TRANSFER_OF_CONTROL, 0});
    QCOMPARE(bench.sink.Notices(), expected);
    VerifySwitched(bench, pair, 1);
}

VM_TEST_MAIN(TestLinkEmulatorPair)
#include "tst_linkemulator_pair.moc"
