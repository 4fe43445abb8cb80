// How the link engine meets failures: resends per kind of failure on serial and UDP, lost links
// during a send, refusals and the user's question, closing while the question is open, and the
// Keyvaro refusing sessions.
#include "common/testenv.h"
#include "link/comm.h"
#include "link/msgtypes.h"
#include "link/support/linkbench.h"

#include <QElapsedTimer>
#include <QTest>
#include <atomic>

using namespace linktest;

Q_DECLARE_METATYPE(kyemu::FrameDamage)

namespace {

constexpr std::uint16_t kSession = 0x0042;

qint64 MsBetween(const PeerRequest& a, const PeerRequest& b)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(b.at - a.at).count();
}

std::vector<PeerRequest> OfType(const std::vector<PeerRequest>& log, std::uint16_t type)
{
    std::vector<PeerRequest> out;
    for (const auto& r : log) {
        if (!r.raw && r.frame.type == type)
            out.push_back(r);
    }
    return out;
}

bool IsConnectPoll(const PeerRequest& r)
{
    return r.IsRawPoll() || (r.frame.type == MT_LINK_CONTROL_UDP && r.frame.data == QByteArray(1, '\x9E'));
}

// Answers every request of a type with a damaged frame, nothing or a refusal, the first n times.
CFakePeer::Script FailType(const CFakePeer& peer, std::uint16_t type, PeerAction::Kind kind,
                           kyemu::FrameDamage damage, int times,
                           std::shared_ptr<int> seen = std::make_shared<int>(0))
{
    return [&peer, type, kind, damage, times, seen](const PeerRequest& r) -> std::optional<PeerAction> {
        if (r.raw || r.frame.type != type || (*seen)++ >= times)
            return std::nullopt;
        if (kind == PeerAction::Kind::Drop)
            return PeerAction::Drop();
        return PeerAction::Reply(peer.Answer(r).frame, damage);
    };
}

bool Dispatched(const CLinkBench& bench, std::uint32_t type)
{
    for (const auto& pair : bench.engine.Dispatched()) {
        if (pair.GetRequest().GetType() == type)
            return true;
    }
    return false;
}

bool ReachReady(CLinkBench& bench)
{
    return QTest::qWaitFor([&bench] { return bench.engine.GetSessionState() == SESSION_READY; }, 3000);
}

} // namespace

class TestLinkFailures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void serialFailureIsResent_data();
    void serialFailureIsResent();
    void serialRetriesExhaustedDuringSendFailTheSend();
    void serialConsoleTimeoutReadsAgainEightTimes();
    void refusalIsResentFourTimesThenAsked_data();
    void refusalIsResentFourTimesThenAsked();
    void refusedControlIsAnAnswer();
    void closeAbortsPendingQuestion_data();
    void closeAbortsPendingQuestion();
    void closeWaitsBoundedForGoodbye();
    void udpBadFrameLosesSessionAtOnce_data();
    void udpBadFrameLosesSessionAtOnce();
    void udpTimeoutsAreRetriedThenLoseSession();
    void udpScatteredLostPollsKeepSession();
    void unknownSessionIsReopenedWithBackoff();
    void reservedSessionAddressesAreNotTaken_data();
    void reservedSessionAddressesAreNotTaken();
};

void TestLinkFailures::serialFailureIsResent_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<kyemu::FrameDamage>("damage");
    QTest::addColumn<int>("counter");
    QTest::addColumn<int>("minGapMs");
    QTest::addColumn<int>("maxGapMs");
    // A time-out costs the read time-out (150 ms) and is resent at once; anything else is resent
    // after the 500 ms pause.
    QTest::newRow("time-out") << int(PeerAction::Kind::Drop) << kyemu::FrameDamage::None
                              << int(COUNTER_TIMEOUTS) << 130 << 400;
    QTest::newRow("checksum") << int(PeerAction::Kind::Reply) << kyemu::FrameDamage::Checksum
                              << int(COUNTER_CHECKSUM) << 480 << 800;
    QTest::newRow("framing") << int(PeerAction::Kind::Reply) << kyemu::FrameDamage::Truncated
                             << int(COUNTER_FRAMING) << 480 << 800;
}

void TestLinkFailures::serialFailureIsResent()
{
    QFETCH(int, kind);
    QFETCH(kyemu::FrameDamage, damage);
    QFETCH(int, counter);
    QFETCH(int, minGapMs);
    QFETCH(int, maxGapMs);

    CFakePeer peer;
    QVERIFY(peer.StartSerial());
    peer.SetScript(FailType(peer, MT_GET_FIRMWARE_VERSION, PeerAction::Kind(kind), damage, 1));
    LinkTiming timing = FastTiming();
    timing.serialErrorPauseMs = LinkTiming{}.serialErrorPauseMs;
    CLinkBench bench(timing);
    QVERIFY(bench.OpenSerial(peer, 150));
    QVERIFY(ReachReady(bench));

    bench.engine.QueueRequest(CMessage(MT_GET_FIRMWARE_VERSION));
    bench.engine.WakeWorker();
    QVERIFY(peer.WaitForType(MT_GET_FIRMWARE_VERSION, 2, 2000));
    const auto sent = OfType(peer.Requests(), MT_GET_FIRMWARE_VERSION);
    const qint64 gap = MsBetween(sent[0], sent[1]);
    QVERIFY2(gap >= minGapMs && gap < maxGapMs, qPrintable(QString::number(gap)));
    QCOMPARE(sent[0].frame.sequence, sent[1].frame.sequence);

    // The resend got its answer: stored, and the link never counted as lost.
    QTRY_VERIFY(Dispatched(bench, MT_GET_FIRMWARE_VERSION));
    QCOMPARE(bench.engine.GetCommCounters()[std::size_t(counter)], 1u);
    QCOMPARE(bench.sink.CountOf(UWM_COMM_FAILURE), 0);
    QCOMPARE(bench.engine.GetSessionState(), int(SESSION_READY));
}

void TestLinkFailures::serialRetriesExhaustedDuringSendFailTheSend()
{
    CFakePeer peer;
    QVERIFY(peer.StartSerial());
    peer.SetScript(FailType(peer, MT_REQUEST_CONTROL, PeerAction::Kind::Drop, kyemu::FrameDamage::None, 100));
    CLinkBench bench;
    QVERIFY(bench.OpenSerial(peer, 60));
    QVERIFY(ReachReady(bench));
    peer.ClearRequests();
    bench.sink.Clear();

    QVERIFY(bench.engine.StartSendAll(std::make_unique<CCountingSource>(MT_SET_LOGGING, 1)));
    QTRY_COMPARE_WITH_TIMEOUT(bench.sink.CountOf(UWM_COMM_FAILURE), 1, 3000);
    // The message and its four resends, then the send fails and the link connects again. The
    // peer's thread may log the last resend after the worker has already given up on it.
    QTRY_COMPARE_WITH_TIMEOUT(peer.CountOfType(MT_REQUEST_CONTROL), 5, 2000);
    const QList<QPair<int, qint64>> expected{{UWM_SEND_FAILED, SENDFAIL_LOST_COMMUNICATION},
                                             {UWM_COMM_FAILURE, COMMFAIL_SERIAL_LOST}};
    QCOMPARE(bench.sink.Notices(), expected);
    for (const auto& e : bench.sink.Events()) {
        if (e.id == UWM_SEND_FAILED)
            QCOMPARE(e.lParam, qint64(COMM_TIMEOUT));
    }
    QVERIFY(ReachReady(bench));
    QVERIFY(IsConnectPoll(peer.Requests().back()) || peer.Requests().back().raw);
    // The lost session has no control to give back.
    QCOMPARE(peer.CountOfType(MT_RELEASE_CONTROL), 0);
    QVERIFY(!bench.engine.IsSourceActive());
}

void TestLinkFailures::serialConsoleTimeoutReadsAgainEightTimes()
{
    CFakePeer peer;
    QVERIFY(peer.StartSerial());
    peer.SetScript(FailType(peer, MT_COMMAND_LINE, PeerAction::Kind::Drop, kyemu::FrameDamage::None, 100));
    CLinkBench bench;
    QVERIFY(bench.OpenSerial(peer, 40));
    QVERIFY(ReachReady(bench));
    const std::uint32_t before = bench.engine.GetCommCounters()[COUNTER_TIMEOUTS];

    bench.engine.QueueRequest(CMessage(MT_COMMAND_LINE));
    bench.engine.WakeWorker();
    QTRY_COMPARE_WITH_TIMEOUT(bench.sink.CountOf(UWM_COMM_FAILURE, COMMFAIL_SERIAL_LOST), 1, 3000);
    // Sent once and read nine times: the answer to a console command may take its time.
    QCOMPARE(peer.CountOfType(MT_COMMAND_LINE), 1);
    QCOMPARE(bench.engine.GetCommCounters()[COUNTER_TIMEOUTS] - before, 9u);
}

void TestLinkFailures::refusalIsResentFourTimesThenAsked_data()
{
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<int>("sends");
    QTest::newRow("accept") << QList<int>{0} << 5;
    QTest::newRow("retry, then accept") << QList<int>{1, 0} << 10;
}

void TestLinkFailures::refusalIsResentFourTimesThenAsked()
{
    QFETCH(QList<int>, answers);
    QFETCH(int, sends);

    CFakePeer peer;
    QVERIFY(peer.StartSerial());
    peer.SetScript([](const PeerRequest& r) -> std::optional<PeerAction> {
        if (r.raw || r.frame.type != MT_GET_FIRMWARE_VERSION)
            return std::nullopt;
        return CFakePeer::Refuse(r);
    });
    CLinkBench bench;
    QList<int> script = answers;
    bench.sink.onQuestion = [&script](const std::shared_ptr<CRefusedQuestion>& q) {
        QCOMPARE(q->GetPair().GetRequest().GetType(), MT_GET_FIRMWARE_VERSION);
        QVERIFY(q->GetPair().GetReply().GetFlagA());
        q->Answer(script.takeFirst());
    };
    QVERIFY(bench.OpenSerial(peer));
    QVERIFY(ReachReady(bench));
    // Nothing to take back on a fresh link: the counter stays at 0, never wraps.
    bench.engine.TakeBackNak();
    QCOMPARE(bench.engine.GetCommCounters()[COUNTER_NAKS], 0u);
    bench.sink.Clear();

    bench.engine.QueueRequest(CMessage(MT_GET_FIRMWARE_VERSION));
    bench.engine.WakeWorker();
    // The accepted refusal is stored for the dispatcher.
    QTRY_VERIFY_WITH_TIMEOUT(Dispatched(bench, MT_GET_FIRMWARE_VERSION), 3000);
    QCOMPARE(peer.CountOfType(MT_GET_FIRMWARE_VERSION), sends);
    QCOMPARE(bench.sink.Questions().size(), answers.size());
    QCOMPARE(bench.sink.CountOf(UWM_COMM_ACTIVITY, COMM_ACTIVITY_READ | COMM_ACTIVITY_ERROR), sends);
    QCOMPARE(bench.engine.GetCommCounters()[COUNTER_NAKS], std::uint32_t(sends));
    bench.engine.TakeBackNak();
    QCOMPARE(bench.engine.GetCommCounters()[COUNTER_NAKS], std::uint32_t(sends - 1));
    QCOMPARE(bench.engine.GetSessionState(), int(SESSION_READY));
}

void TestLinkFailures::refusedControlIsAnAnswer()
{
    CFakePeer peer;
    QVERIFY(peer.StartSerial());
    peer.SetScript([](const PeerRequest& r) -> std::optional<PeerAction> {
        if (r.raw || r.frame.type != MT_REQUEST_CONTROL)
            return std::nullopt;
        return CFakePeer::Refuse(r);
    });
    CLinkBench bench;
    QVERIFY(bench.OpenSerial(peer));
    QVERIFY(ReachReady(bench));
    bench.sink.Clear();
    QVERIFY(bench.engine.StartSendAll(std::make_unique<CCountingSource>(MT_SET_LOGGING, 1)));
    QTRY_COMPARE_WITH_TIMEOUT(bench.sink.CountOf(UWM_SEND_COMPLETE), 1, 3000);
    QCOMPARE(peer.CountOfType(MT_REQUEST_CONTROL), 1);
    QVERIFY(bench.sink.Questions().isEmpty());
    const QList<QPair<int, qint64>> expected{{UWM_SEND_FAILED, SENDFAIL_DENIED_CONTROL},
                                             {UWM_SEND_COMPLETE, 0}};
    QCOMPARE(bench.sink.Notices(), expected);
}

void TestLinkFailures::closeAbortsPendingQuestion_data()
{
    QTest::addColumn<bool>("udp");
    QTest::newRow("serial") << false;
    QTest::newRow("udp") << true;
}

void TestLinkFailures::closeAbortsPendingQuestion()
{
    QFETCH(bool, udp);
    CFakePeer peer;
    QVERIFY(udp ? peer.StartUdp(QStringLiteral("127.0.0.1")) : peer.StartSerial());
    peer.SetScript([](const PeerRequest& r) -> std::optional<PeerAction> {
        if (r.raw || r.frame.type != MT_GET_FIRMWARE_VERSION)
            return std::nullopt;
        return CFakePeer::Refuse(r, kSession);
    });
    CLinkBench bench;
    QVERIFY(udp ? bench.OpenUdp(peer) : bench.OpenSerial(peer));
    QVERIFY(ReachReady(bench));
    const int dispatched = bench.engine.Dispatched().size();

    bench.engine.QueueRequest(CMessage(MT_GET_FIRMWARE_VERSION));
    bench.engine.WakeWorker();
    QTRY_COMPARE_WITH_TIMEOUT(bench.sink.Questions().size(), 1, 3000);
    const auto question = bench.sink.Questions().front();
    QVERIFY(!question->IsAborted());

    // The user has not answered; closing does not wait for the user.
    QElapsedTimer timer;
    timer.start();
    bench.engine.Close();
    QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(question->IsAborted());
    question->Answer(1);
    QVERIFY(!bench.engine.IsOpen());
    // The refused reply was not handed on after the close.
    QTest::qWait(50);
    QCOMPARE(bench.engine.Dispatched().size(), dispatched);
    QCOMPARE(bench.engine.GetReplyCount(), 0);
}

void TestLinkFailures::closeWaitsBoundedForGoodbye()
{
    CFakePeer peer;
    QVERIFY(peer.StartUdp(QStringLiteral("127.0.0.1")));
    CLinkBench bench;
    QVERIFY(bench.OpenUdp(peer, 600));
    QVERIFY(ReachReady(bench));
    // The unit falls silent and says nothing to the goodbye: Close gives up after its wait, not after
    // the transport's longer read time-out.
    peer.SetScript([](const PeerRequest&) { return std::optional<PeerAction>(PeerAction::Drop()); });
    QElapsedTimer timer;
    timer.start();
    bench.engine.Close();
    const qint64 elapsed = timer.elapsed();
    QVERIFY2(elapsed >= FastTiming().goodbyeWaitMs - 20 && elapsed < 2 * FastTiming().goodbyeWaitMs + 1000,
             qPrintable(QString::number(elapsed)));
    QCOMPARE(OfType(peer.Requests(), MT_LINK_CONTROL_UDP).back().frame.data, QByteArray(1, '\x1A'));
}

void TestLinkFailures::udpBadFrameLosesSessionAtOnce_data()
{
    QTest::addColumn<kyemu::FrameDamage>("damage");
    QTest::addColumn<int>("counter");
    QTest::newRow("framing") << kyemu::FrameDamage::Truncated << int(COUNTER_FRAMING);
    QTest::newRow("checksum") << kyemu::FrameDamage::Checksum << int(COUNTER_CHECKSUM);
}

void TestLinkFailures::udpBadFrameLosesSessionAtOnce()
{
    QFETCH(kyemu::FrameDamage, damage);
    QFETCH(int, counter);
    CFakePeer peer;
    QVERIFY(peer.StartUdp(QStringLiteral("127.0.0.1")));
    peer.SetScript(FailType(peer, MT_GET_FIRMWARE_VERSION, PeerAction::Kind::Reply, damage, 1));
    CLinkBench bench;
    QVERIFY(bench.OpenUdp(peer));
    QVERIFY(ReachReady(bench));
    peer.ClearRequests();
    bench.sink.Clear();

    bench.engine.QueueRequest(CMessage(MT_GET_FIRMWARE_VERSION));
    bench.engine.WakeWorker();
    QTRY_COMPARE_WITH_TIMEOUT(bench.sink.CountOf(UWM_COMM_FAILURE), 1, 3000);
    QVERIFY(ReachReady(bench));
    // Not resent: the next thing the unit hears is a new session.
    const auto log = peer.Requests();
    QVERIFY(log.size() >= 3);
    QCOMPARE(log[0].frame.type, MT_GET_FIRMWARE_VERSION);
    QCOMPARE(log[1].frame.type, MT_UDP_OPEN_SESSION);
    QVERIFY(IsConnectPoll(log[2]));
    QCOMPARE(peer.CountOfType(MT_GET_FIRMWARE_VERSION), 1);
    const QList<QPair<int, qint64>> expected{{UWM_COMM_FAILURE, COMMFAIL_UDP_LOST}};
    QCOMPARE(bench.sink.Notices(), expected);
    QCOMPARE(bench.engine.GetCommCounters()[std::size_t(counter)], 1u);
}

void TestLinkFailures::udpTimeoutsAreRetriedThenLoseSession()
{
    CFakePeer peer;
    QVERIFY(peer.StartUdp(QStringLiteral("127.0.0.1")));
    peer.SetScript(
        FailType(peer, MT_GET_FIRMWARE_VERSION, PeerAction::Kind::Drop, kyemu::FrameDamage::None, 100));
    CLinkBench bench;
    QVERIFY(bench.OpenUdp(peer, 60));
    QVERIFY(ReachReady(bench));
    bench.sink.Clear();

    bench.engine.QueueRequest(CMessage(MT_GET_FIRMWARE_VERSION));
    bench.engine.WakeWorker();
    QTRY_COMPARE_WITH_TIMEOUT(bench.sink.CountOf(UWM_COMM_FAILURE, COMMFAIL_UDP_LOST), 1, 3000);
    QCOMPARE(peer.CountOfType(MT_GET_FIRMWARE_VERSION), 5);
    // No partner is known, so the link stays with this unit and opens a new session.
    QVERIFY(ReachReady(bench));
    QCOMPARE(peer.CountOfType(MT_UDP_OPEN_SESSION), 2);
}

void TestLinkFailures::udpScatteredLostPollsKeepSession()
{
    CFakePeer peer;
    QVERIFY(peer.StartUdp(QStringLiteral("127.0.0.1")));
    CLinkBench bench;
    QVERIFY(bench.OpenUdp(peer, 60));
    QVERIFY(ReachReady(bench));
    // Every other idle poll goes unanswered, many more times than there are retries.
    auto polls = std::make_shared<std::atomic<int>>(0);
    peer.SetScript([polls](const PeerRequest& r) -> std::optional<PeerAction> {
        if (r.frame.type == MT_LINK_CONTROL_UDP && r.frame.sequence == 0 && (*polls)++ % 2 == 0)
            return PeerAction::Drop();
        return std::nullopt;
    });
    bench.sink.Clear();
    QVERIFY(peer.WaitFor([polls](const auto&) { return *polls >= 16; }, 5000));
    QTest::qWait(20);
    QCOMPARE(bench.sink.CountOf(UWM_COMM_FAILURE), 0);
    QCOMPARE(bench.engine.GetSessionState(), int(SESSION_READY));
    QCOMPARE(peer.CountOfType(MT_UDP_OPEN_SESSION), 1);
    QVERIFY(bench.engine.GetCommCounters()[COUNTER_TIMEOUTS] >= 8u);
}

void TestLinkFailures::unknownSessionIsReopenedWithBackoff()
{
    CFakePeer peer;
    QVERIFY(peer.StartUdp(QStringLiteral("127.0.0.1")));
    // The unit hands out sessions but never knows them afterwards.
    peer.SetScript([](const PeerRequest& r) -> std::optional<PeerAction> {
        if (r.frame.type == MT_LINK_CONTROL_UDP)
            return CFakePeer::Refuse(r, 0xFFFF);
        return std::nullopt;
    });
    CLinkBench bench;
    QVERIFY(bench.OpenUdp(peer));
    QTest::qWait(1000);
    // Back-off of 100, 200 and then 400 ms: a handful of attempts, not a tight loop.
    const int opens = peer.CountOfType(MT_UDP_OPEN_SESSION);
    QVERIFY2(opens >= 3 && opens <= 6, qPrintable(QString::number(opens)));
    QCOMPARE(bench.sink.CountOf(UWM_COMM_FAILURE, COMMFAIL_UNKNOWN_SESSION),
             peer.CountOfType(MT_LINK_CONTROL_UDP));
    // Each new session is preceded by the question for the partner's address.
    const auto log = peer.Requests();
    for (std::size_t i = 1; i < log.size(); ++i) {
        if (log[i].frame.type == MT_UDP_OPEN_SESSION)
            QCOMPARE(log[i - 1].frame.type, MT_GET_PARTNER_ADDRESS);
    }
    const auto opensLog = OfType(log, MT_UDP_OPEN_SESSION);
    for (std::size_t i = 2; i < opensLog.size(); ++i)
        QVERIFY(MsBetween(opensLog[i - 1], opensLog[i]) >= 180);
}

void TestLinkFailures::reservedSessionAddressesAreNotTaken_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("failure");
    // Refused: the link gives up (the shell falls back to FILE mode).
    QTest::newRow("0xFFFF") << 0xFFFF << int(SESSION_IDLE) << 0;
    // "Handed over" with no partner to turn to: tried again later.
    QTest::newRow("0xFFFE") << 0xFFFE << int(SESSION_UDP_OPEN) << int(COMMFAIL_TRANSFER);
}

void TestLinkFailures::reservedSessionAddressesAreNotTaken()
{
    QFETCH(int, address);
    QFETCH(int, state);
    QFETCH(int, failure);
    CFakePeer peer;
    QVERIFY(peer.StartUdp(QStringLiteral("127.0.0.1")));
    peer.SetSessionAddress(std::uint16_t(address));
    LinkTiming timing = FastTiming();
    timing.sessionRefusedBackoffMs = 2000;
    timing.sessionRefusedBackoffMaxMs = 2000;
    CLinkBench bench(timing);
    QVERIFY(bench.OpenUdp(peer));
    QVERIFY(peer.WaitForType(MT_UDP_OPEN_SESSION, 1, 1000));
    QTest::qWait(300);
    QCOMPARE(bench.engine.GetSessionState(), state);
    QCOMPARE(bench.engine.UdpCodecAddress(), std::uint16_t(0xFFFF));
    QCOMPARE(peer.CountOfType(MT_UDP_OPEN_SESSION), 1);
    QCOMPARE(peer.CountOfType(MT_LINK_CONTROL_UDP), 0);
    if (failure)
        QCOMPARE(bench.sink.CountOf(UWM_COMM_FAILURE, failure), 1);
    else
        QCOMPARE(bench.engine.LastSessionAnswer(), UdpSessionAnswer::Refused);
}

VM_TEST_MAIN(TestLinkFailures)
#include "tst_linkfailures.moc"
