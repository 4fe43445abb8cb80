// The link engine's main paths: the serial and UDP handshakes, the numbering of messages, when
// idle polls go out, pausing, the send session and closing.
#include "common/testenv.h"
#include "link/catalogue/controlmsgs.h"
#include "link/msgtypes.h"
#include "link/support/linkbench.h"

#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

using namespace linktest;

namespace {

constexpr std::uint16_t kSession = 0x0042;

bool IsPoll(const PeerRequest& r)
{
    return r.IsRawPoll() || (r.frame.type == MT_LINK_CONTROL_UDP && r.frame.data == QByteArray(1, '\x9E'));
}

// The framed requests other than idle polls, in order.
std::vector<PeerRequest> Numbered(const std::vector<PeerRequest>& log)
{
    std::vector<PeerRequest> out;
    for (const auto& r : log) {
        if (!r.raw && !(IsPoll(r) && r.frame.sequence == 0))
            out.push_back(r);
    }
    return out;
}

QList<std::uint16_t> Types(const std::vector<PeerRequest>& log)
{
    QList<std::uint16_t> out;
    for (const auto& r : log)
        out.append(r.Type());
    return out;
}

qint64 MsBetween(const PeerRequest& a, const PeerRequest& b)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(b.at - a.at).count();
}

} // namespace

class TestLinkEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void serialHandshakeAtRealTiming();
    void udpHandshakeAsksPartnerThenOpensSession();
    void serialNumberingStartsAtOne();
    void numberingWrapsAfter4094();
    void replyNumberedAFullByteOffIsResent_data();
    void replyNumberedAFullByteOffIsResent();
    void flaggedRequestGoesOutAtOnceAndPollsWaitForQuiet();
    void replyNoticeWaitsForTheNextRequestToLeave_data();
    void replyNoticeWaitsForTheNextRequestToLeave();
    void quickRepliesShareOneNotice();
    void repliesKeepOrderAndContentThroughReusedNodes();
    void pausedLinkSendsOnlyIdlePolls();
    void sendSessionPollsCommitAboutTwiceASecond();
    void startSendAllOutsideReadyChangesNothing();
    void closeSaysGoodbyeOnUdpOnly();
    void closeIsPromptWhileSerialPeerTrickles();
    void countersAreZeroWhileClosed();
};

void TestLinkEngine::serialHandshakeAtRealTiming()
{
    CFakePeer peer;
    QVERIFY(peer.StartSerial());
    CLinkBench bench(LinkTiming{});
    QVERIFY(bench.OpenSerial(peer, 1100));
    const int opening = bench.engine.GetSessionState();
    QVERIFY(opening == SESSION_CONNECT || opening == SESSION_CONNECTING);
    QVERIFY(!bench.engine.IsBusy());

    LINK_TRY_COMPARE(bench.engine.GetSessionState(), int(SESSION_READY), 3000);
    const auto log = peer.Requests();
    QVERIFY(!log.empty());
    QVERIFY(log.front().IsRawPoll());
    QVERIFY(bench.engine.IsBusy());
    // One reply, one notice; nothing else was posted.
    QCOMPARE(bench.sink.CountOf(UWM_REPLY_READY), 1);
    QVERIFY(bench.sink.Notices().isEmpty());
    QCOMPARE(bench.engine.Dispatched().size(), 1);
    QCOMPARE(bench.engine.Dispatched().front().GetReply().GetType(), MT_STATUS);

    const CommCounters counters = bench.engine.GetCommCounters();
    QCOMPARE(counters[COUNTER_TX_OK], 1u);
    QCOMPARE(counters[COUNTER_RX_OK], 1u);
}

void TestLinkEngine::udpHandshakeAsksPartnerThenOpensSession()
{
    CFakePeer peer;
    QVERIFY(peer.StartUdp(QStringLiteral("127.0.0.1")));
    peer.SetPartnerAddress(0x7F000003);
    // The unit takes its time over the partner's address, so the configured one can be seen first.
    peer.SetScript([&peer](const PeerRequest& r) -> std::optional<PeerAction> {
        if (r.frame.type != MT_GET_PARTNER_ADDRESS)
            return std::nullopt;
        PeerAction a = peer.Answer(r);
        a.delayMs = 50;
        return a;
    });
    CLinkBench bench;
    bench.host.settings.standbyIP = QStringLiteral("127.0.0.2");
    QVERIFY(bench.OpenUdp(peer, 300));
    QCOMPARE(bench.engine.GetPartnerAddress(), 0x7F000002u);

    LINK_TRY_COMPARE(bench.engine.GetSessionState(), int(SESSION_READY), 3000);
    const auto log = peer.Requests();
    QVERIFY(log.size() >= 3);
    QCOMPARE(log[0].frame.type, MT_GET_PARTNER_ADDRESS);
    QCOMPARE(log[0].frame.address, 0xFFFF);
    QCOMPARE(log[1].frame.type, MT_UDP_OPEN_SESSION);
    QCOMPARE(log[1].frame.address, 0xFFFF);
    QCOMPARE(log[2].frame.type, MT_LINK_CONTROL_UDP);
    QCOMPARE(log[2].frame.data, QByteArray(1, '\x9E'));
    QCOMPARE(log[2].frame.address, kSession);
    // On UDP the session messages are numbered.
    QCOMPARE(log[0].frame.sequence, 1);
    QCOMPARE(log[1].frame.sequence, 2);
    QCOMPARE(log[2].frame.sequence, 3);
    QCOMPARE(bench.engine.UdpCodecAddress(), kSession);
    QCOMPARE(bench.engine.LastSessionAnswer(), UdpSessionAnswer::Accepted);

    // The partner's own answer replaces the configured one and goes to the settings.
    QCOMPARE(bench.engine.GetPartnerAddress(), 0x7F000003u);
    LINK_TRY_VERIFY(!bench.sink.Events().isEmpty(), 2000);
    bool posted = false;
    for (const auto& e : bench.sink.Events())
        posted |= e.kind == LinkEvent::Kind::PartnerAddress && e.text == QStringLiteral("127.0.0.3");
    QVERIFY(posted);
    // The partner reply is the link's own business: the dispatcher never sees it.
    for (const auto& pair : bench.engine.Dispatched())
        QVERIFY(pair.GetRequest().GetType() != MT_GET_PARTNER_ADDRESS);

    // Idle polls are framed with sequence 0 in the session.
    QVERIFY(peer.WaitFor([](const auto& l) { return l.size() >= 4; }, 1000));
    const PeerRequest poll = peer.Requests()[3];
    QVERIFY(IsPoll(poll));
    QCOMPARE(poll.frame.sequence, 0);
    QCOMPARE(poll.frame.address, kSession);
    QVERIFY(bench.sink.Notices().isEmpty());
}

void TestLinkEngine::serialNumberingStartsAtOne()
{
    CFakePeer peer;
    QVERIFY(peer.StartSerial());
    CLinkBench bench;
    QVERIFY(bench.OpenSerial(peer));
    LINK_TRY_COMPARE(bench.engine.GetSessionState(), int(SESSION_READY), 3000);
    // Let some idle polls pass: they do not advance the numbering.
    QVERIFY(peer.WaitFor([](const auto& l) { return l.size() >= 3; }, 1000));
    bench.engine.QueueRequests(MT_GET_FIRMWARE_VERSION, 2);
    bench.engine.WakeWorker();
    QVERIFY(peer.WaitForType(MT_GET_FIRMWARE_VERSION, 2, 2000));
    const auto numbered = Numbered(peer.Requests());
    QCOMPARE(numbered.size(), std::size_t(2));
    QCOMPARE(numbered[0].frame.sequence, 1);
    QCOMPARE(numbered[1].frame.sequence, 2);
    for (const auto& r : peer.Requests()) {
        if (r.raw)
            QVERIFY(r.IsRawPoll());
    }
}

void TestLinkEngine::numberingWrapsAfter4094()
{
    CFakePeer peer;
    QVERIFY(peer.StartUdp(QStringLiteral("127.0.0.1")));
    CLinkBench bench;
    QVERIFY(bench.OpenUdp(peer));
    LINK_TRY_COMPARE(bench.engine.GetSessionState(), int(SESSION_READY), 3000);

    constexpr int kRequests = 4100;
    bench.engine.QueueRequests(MT_GET_FIRMWARE_VERSION, kRequests);
    bench.engine.WakeWorker();
    QVERIFY(WaitForCount([&peer] { return peer.CountOfType(MT_GET_FIRMWARE_VERSION); }, kRequests));

    // Partner, session, connect and the requests: 1 to 4094, then 2 onwards.
    const auto numbered = Numbered(peer.Requests());
    QCOMPARE(numbered.size(), std::size_t(kRequests + 3));
    for (std::size_t i = 0; i < numbered.size(); ++i) {
        const int expected = i < 4094 ? int(i) + 1 : int((i - 4094) % 4093) + 2;
        if (numbered[i].frame.sequence != expected)
            QFAIL(qPrintable(QStringLiteral("message %1 carries %2, expected %3")
                                 .arg(i)
                                 .arg(numbered[i].frame.sequence)
                                 .arg(expected)));
    }
    QCOMPARE(numbered[4093].frame.sequence, 4094);
    QCOMPARE(numbered[4094].frame.sequence, 2);
}

// The worker receives into pairs the queue keeps and hands back: long and short replies in turn,
// dispatched in bursts, each arrive whole, in order, with nothing of an earlier reply behind them.
void TestLinkEngine::repliesKeepOrderAndContentThroughReusedNodes()
{
    CFakePeer peer;
    QVERIFY(peer.StartUdp(QStringLiteral("127.0.0.1")));
    const auto replyData = [](int index) {
        return QByteArray(index % 2 ? 3 : 1500, static_cast<char>('a' + index % 26));
    };
    std::atomic<int> answered{0};
    peer.SetScript([&](const PeerRequest& r) -> std::optional<PeerAction> {
        if (r.frame.type != MT_GET_FIRMWARE_VERSION)
            return std::nullopt;
        PeerAction a = peer.Answer(r);
        a.frame.data = replyData(answered++);
        return a;
    });
    CLinkBench bench;
    QVERIFY(bench.OpenUdp(peer));
    LINK_TRY_COMPARE(bench.engine.GetSessionState(), int(SESSION_READY), 3000);
    const int before = bench.engine.Dispatched().size();
    LINK_TRY_COMPARE(bench.engine.GetReplyCount(), 0, 3000);
    const int stored = bench.engine.StoredReplies();

    constexpr int kRequests = 40;
    bench.engine.QueueRequests(MT_GET_FIRMWARE_VERSION, kRequests);
    bench.engine.WakeWorker();
    // This thread does not dispatch meanwhile: more replies than the queue keeps spare nodes for
    // pile up, and then go in one burst.
    QElapsedTimer waited;
    waited.start();
    while (bench.engine.StoredReplies() - stored < kRequests && waited.elapsed() < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QVERIFY(bench.engine.GetReplyCount() >= kRequests);
    LINK_TRY_VERIFY(bench.engine.Dispatched().size() - before >= kRequests, 3000);

    int index = 0;
    for (const CDualMessage& pair : bench.engine.Dispatched().mid(before)) {
        if (pair.GetRequest().GetType() != MT_GET_FIRMWARE_VERSION)
            continue;
        const CMessage& reply = pair.GetReply();
        QCOMPARE(reply.GetType(), MT_GET_FIRMWARE_VERSION);
        QVERIFY(pair.GetRequest().HasSequenceOf(reply));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(reply.GetData().data()),
                            qsizetype(reply.GetDataLength())),
                 replyData(index));
        const auto rest = reply.GetBuffer().subspan(reply.GetDataLength());
        QVERIFY(std::all_of(rest.begin(), rest.end(), [](unsigned char b) { return b == 0; }));
        ++index;
    }
    QCOMPARE(index, kRequests);
}

void TestLinkEngine::replyNumberedAFullByteOffIsResent_data()
{
    QTest::addColumn<bool>("udp");
    QTest::newRow("serial") << false;
    QTest::newRow("udp") << true;
}

// The sequence travels in twelve bits: a reply whose low byte matches but whose high bits do not
// belongs to another request, so the link reads on and, when nothing else comes, asks again.
void TestLinkEngine::replyNumberedAFullByteOffIsResent()
{
    QFETCH(bool, udp);
    CFakePeer peer;
    QVERIFY(udp ? peer.StartUdp(QStringLiteral("127.0.0.1")) : peer.StartSerial());
    auto renumbered = std::make_shared<std::atomic<bool>>(false);
    peer.SetScript([&peer, renumbered](const PeerRequest& r) -> std::optional<PeerAction> {
        if (r.raw || r.frame.type != MT_GET_FIRMWARE_VERSION || renumbered->exchange(true))
            return std::nullopt;
        PeerAction a = peer.Answer(r);
        a.frame.sequence = static_cast<std::uint16_t>((r.frame.sequence + 0x100) & 0xFFF);
        return a;
    });
    CLinkBench bench;
    QVERIFY(udp ? bench.OpenUdp(peer) : bench.OpenSerial(peer));
    LINK_TRY_COMPARE(bench.engine.GetSessionState(), int(SESSION_READY), 3000);

    bench.engine.QueueRequests(MT_GET_FIRMWARE_VERSION, 1);
    bench.engine.WakeWorker();
    QVERIFY(peer.WaitForType(MT_GET_FIRMWARE_VERSION, 2, 3000));
    LINK_TRY_VERIFY(std::any_of(bench.engine.Dispatched().cbegin(), bench.engine.Dispatched().cend(),
                                [](const CDualMessage& p) {
                                    return p.GetRequest().GetType() == MT_GET_FIRMWARE_VERSION;
                                }),
                    3000);

    std::vector<PeerRequest> asked;
    for (const auto& r : peer.Requests()) {
        if (!r.raw && r.frame.type == MT_GET_FIRMWARE_VERSION)
            asked.push_back(r);
    }
    QCOMPARE(asked.size(), std::size_t(2));
    QCOMPARE(asked[1].frame.sequence, asked[0].frame.sequence);
    int handedOn = 0;
    for (const auto& pair : bench.engine.Dispatched()) {
        if (pair.GetRequest().GetType() != MT_GET_FIRMWARE_VERSION)
            continue;
        ++handedOn;
        QCOMPARE(pair.GetReply().GetSequence(), pair.GetRequest().GetSequence());
    }
    QCOMPARE(handedOn, 1);
}

void TestLinkEngine::replyNoticeWaitsForTheNextRequestToLeave_data()
{
    QTest::addColumn<bool>("udp");
    QTest::newRow("serial") << false;
    QTest::newRow("udp") << true;
}

// Waking the user-interface thread for a reply must not stand between that reply and the next
// request: the notice goes out once the next request has left. When nothing follows, it goes out
// before the worker waits, not with the next idle poll.
void TestLinkEngine::replyNoticeWaitsForTheNextRequestToLeave()
{
    QFETCH(bool, udp);
    CFakePeer peer;
    QVERIFY(udp ? peer.StartUdp(QStringLiteral("127.0.0.1")) : peer.StartSerial());
    LinkTiming timing = FastTiming();
    // An idle poll would flush a forgotten notice; none comes within the test's waits.
    timing.pollTimeoutMs = 10000;
    CLinkBench bench(timing);
    std::atomic<int> notices{0};
    bench.sink.onEvent = [&notices, frame = bench.sink.onEvent](const LinkEvent& e) {
        if (e.id == UWM_REPLY_READY)
            ++notices;
        frame(e);
    };
    // While the worker chooses the request after the first reply stored here, the user-interface
    // thread keeps pumping: a notice posted before the choice would be delivered meanwhile.
    std::atomic<int> storedBefore{-1};
    std::atomic<int> deliveredDuringChoice{-1};
    bench.engine.onChoose = [&] {
        if (storedBefore.load() < 0 || bench.engine.StoredReplies() != storedBefore.load() + 1 ||
            deliveredDuringChoice.load() >= 0)
            return;
        const int before = notices.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        deliveredDuringChoice.store(notices.load() - before);
    };
    QVERIFY(udp ? bench.OpenUdp(peer) : bench.OpenSerial(peer));
    LINK_TRY_COMPARE(bench.engine.GetSessionState(), int(SESSION_READY), 3000);
    LINK_TRY_COMPARE(bench.engine.Dispatched().size(), bench.engine.StoredReplies(), 3000);

    const qsizetype dispatched = bench.engine.Dispatched().size();
    storedBefore.store(bench.engine.StoredReplies());
    bench.engine.QueueRequests(MT_GET_FIRMWARE_VERSION, 2);
    bench.engine.WakeWorker();
    // Both replies are handed on, the second although the link has gone quiet.
    LINK_TRY_COMPARE(bench.engine.Dispatched().size(), dispatched + 2, 2000);
    QCOMPARE(deliveredDuringChoice.load(), 0);
    QCOMPARE(peer.CountOfType(MT_GET_FIRMWARE_VERSION), 2);
}

// A peer that answers at once would have the user-interface thread woken for every reply: while
// replies come within the notice's hold, one notice announces them all, at the latest when the
// worker has nothing more to send. Nothing is lost on the way.
void TestLinkEngine::quickRepliesShareOneNotice()
{
    CFakePeer peer;
    QVERIFY(peer.StartUdp(QStringLiteral("127.0.0.1")));
    LinkTiming timing = FastTiming();
    timing.pollTimeoutMs = 10000;
    timing.replyNoticeHoldMs = 60000;
    CLinkBench bench(timing);
    std::atomic<int> sentAtFirstNotice{-1};
    std::atomic<bool> watching{false};
    bench.sink.onEvent = [&, frame = bench.sink.onEvent](const LinkEvent& e) {
        if (e.id == UWM_REPLY_READY && watching.load() && sentAtFirstNotice.load() < 0)
            sentAtFirstNotice.store(peer.CountOfType(MT_GET_FIRMWARE_VERSION));
        frame(e);
    };
    // Quick against the hold, slow against the test's pumping: a notice of each reply would be
    // delivered long before the last request leaves.
    peer.SetScript([&peer](const PeerRequest& request) -> std::optional<PeerAction> {
        if (request.Type() != MT_GET_FIRMWARE_VERSION)
            return std::nullopt;
        PeerAction action = peer.Answer(request);
        action.delayMs = 30;
        return action;
    });
    // A generous read time-out: a resend would announce the replies before it.
    QVERIFY(bench.OpenUdp(peer, 2000));
    LINK_TRY_COMPARE(bench.engine.GetSessionState(), int(SESSION_READY), 3000);
    LINK_TRY_COMPARE(bench.engine.Dispatched().size(), bench.engine.StoredReplies(), 3000);

    constexpr int kRequests = 10;
    const qsizetype dispatched = bench.engine.Dispatched().size();
    watching.store(true);
    bench.engine.QueueRequests(MT_GET_FIRMWARE_VERSION, kRequests);
    bench.engine.WakeWorker();
    LINK_TRY_COMPARE(bench.engine.Dispatched().size(), dispatched + kRequests, 3000);
    QCOMPARE(sentAtFirstNotice.load(), kRequests);
}

void TestLinkEngine::flaggedRequestGoesOutAtOnceAndPollsWaitForQuiet()
{
    CFakePeer peer;
    QVERIFY(peer.StartSerial());
    CLinkBench bench(LinkTiming{});
    QVERIFY(bench.OpenSerial(peer, 1100));
    LINK_TRY_COMPARE(bench.engine.GetSessionState(), int(SESSION_READY), 3000);
    peer.ClearRequests();

    const auto flagged = Clock::now();
    bench.engine.QueueRequest(CMessage(MT_GET_FIRMWARE_VERSION));
    bench.engine.WakeWorker();
    QVERIFY(peer.WaitForRequests(1, 500));
    auto log = peer.Requests();
    // No idle poll went ahead of the request: the wait ended by the wake.
    QCOMPARE(log.front().Type(), MT_GET_FIRMWARE_VERSION);
    QVERIFY(log.front().at - flagged < std::chrono::milliseconds(300));

    // The next poll follows only after a full period of quiet.
    QVERIFY(peer.WaitForRequests(2, 2500));
    log = peer.Requests();
    QVERIFY(log[1].IsRawPoll());
    QVERIFY2(MsBetween(log[0], log[1]) >= 900, qPrintable(QString::number(MsBetween(log[0], log[1]))));
}

void TestLinkEngine::pausedLinkSendsOnlyIdlePolls()
{
    CFakePeer peer;
    QVERIFY(peer.StartSerial());
    CLinkBench bench;
    QVERIFY(bench.OpenSerial(peer));
    LINK_TRY_COMPARE(bench.engine.GetSessionState(), int(SESSION_READY), 3000);

    bench.engine.PauseLink();
    QVERIFY(bench.engine.IsPaused());
    peer.ClearRequests();
    bench.engine.QueueRequest(CMessage(MT_GET_FIRMWARE_VERSION));
    bench.engine.WakeWorker();
    QVERIFY(peer.WaitForRequests(3, 2000));
    for (const auto& r : peer.Requests())
        QVERIFY(r.IsRawPoll());
    QCOMPARE(bench.engine.PendingRequests(), 1);

    const auto resumed = Clock::now();
    bench.engine.ResumeLink();
    QVERIFY(peer.WaitForType(MT_GET_FIRMWARE_VERSION, 1, 1000));
    for (const auto& r : peer.Requests()) {
        if (r.Type() == MT_GET_FIRMWARE_VERSION)
            QVERIFY(r.at - resumed < std::chrono::milliseconds(200));
    }
}

void TestLinkEngine::sendSessionPollsCommitAboutTwiceASecond()
{
    CFakePeer peer;
    QVERIFY(peer.StartUdp(QStringLiteral("127.0.0.1")));
    // The update task is busy for the first two status polls.
    int busyPolls = 0;
    peer.SetScript([&peer, &busyPolls](const PeerRequest& r) -> std::optional<PeerAction> {
        if (r.frame.type != MT_END_UPDATE && r.frame.type != MT_UPDATE_STATUS)
            return std::nullopt;
        PeerAction a = peer.Answer(r);
        const bool busy = r.frame.type == MT_END_UPDATE || busyPolls++ < 2;
        a.frame.data = QByteArray(1, busy ? char(UPDATE_BUSY) : char(UPDATE_DONE));
        return a;
    });
    const LinkTiming real;
    CLinkBench bench(real);
    QVERIFY(bench.OpenUdp(peer, real.udpReadTimeoutMs));
    LINK_TRY_COMPARE(bench.engine.GetSessionState(), int(SESSION_READY), 3000);
    peer.ClearRequests();
    bench.sink.Clear();

    QVERIFY(bench.engine.StartSendAll(std::make_unique<CCountingSource>(MT_SET_LOGGING, 3)));
    QVERIFY(bench.engine.IsSourceActive());
    LINK_TRY_VERIFY(bench.sink.CountOf(UWM_SEND_COMPLETE) == 1, 5000);
    QCOMPARE(bench.engine.GetSessionState(), int(SESSION_READY));
    QVERIFY(!bench.engine.IsSourceActive());

    std::vector<PeerRequest> session;
    for (const auto& r : peer.Requests()) {
        if (!IsPoll(r))
            session.push_back(r);
    }
    const QList<std::uint16_t> expected{
        MT_REQUEST_CONTROL, MT_BEGIN_UPDATE,  MT_SET_LOGGING,   MT_SET_LOGGING,   MT_SET_LOGGING,
        MT_END_UPDATE,      MT_UPDATE_STATUS, MT_UPDATE_STATUS, MT_UPDATE_STATUS, MT_RELEASE_CONTROL};
    QCOMPARE(Types(session), expected);
    // The first status poll follows the busy answer at once, the others about 500 ms apart.
    QVERIFY(MsBetween(session[5], session[6]) < 300);
    for (int i = 7; i <= 8; ++i) {
        const qint64 gap =
            MsBetween(session[static_cast<std::size_t>(i - 1)], session[static_cast<std::size_t>(i)]);
        QVERIFY2(gap >= 450 && gap < 900, qPrintable(QString::number(gap)));
    }

    const QList<QPair<int, qint64>> notices{
        {UWM_SEND_INITIALIZING, 0}, {UWM_SEND_SENDING, 3}, {UWM_SEND_PROGRESS, 2}, {UWM_SEND_PROGRESS, 1},
        {UWM_SEND_PROGRESS, 0},     {UWM_SEND_WAITING, 0}, {UWM_SEND_COMPLETE, 0}};
    QCOMPARE(bench.sink.Notices(), notices);
}

void TestLinkEngine::startSendAllOutsideReadyChangesNothing()
{
    CFakePeer peer;
    QVERIFY(peer.StartSerial());
    CLinkBench bench;
    QVERIFY(bench.OpenSerial(peer, 150, false));
    QCOMPARE(bench.engine.GetSessionState(), int(SESSION_IDLE));
    QVERIFY(!bench.engine.StartSendAll(std::make_unique<CCountingSource>(MT_SET_LOGGING, 1)));
    QCOMPARE(bench.engine.GetSessionState(), int(SESSION_IDLE));
    QVERIFY(!bench.engine.IsSourceActive());
    QCOMPARE(bench.engine.QueueFromSource(-1), 0);
    // An idle link sends nothing at all, not even polls.
    QVERIFY(!peer.WaitForRequests(1, 200));
}

void TestLinkEngine::closeSaysGoodbyeOnUdpOnly()
{
    {
        CFakePeer peer;
        QVERIFY(peer.StartUdp(QStringLiteral("127.0.0.1")));
        CLinkBench bench;
        QVERIFY(bench.OpenUdp(peer));
        LINK_TRY_COMPARE(bench.engine.GetSessionState(), int(SESSION_READY), 3000);
        peer.ClearRequests();
        bench.engine.Close();
        QVERIFY(!bench.engine.IsOpen());
        QCOMPARE(bench.engine.GetSessionState(), int(SESSION_IDLE));
        QVERIFY(peer.WaitForRequests(1, 500));
        const PeerRequest bye = peer.Requests().back();
        QCOMPARE(bye.frame.type, MT_LINK_CONTROL_UDP);
        QCOMPARE(bye.frame.data, QByteArray(1, '\x1A'));
        QCOMPARE(bye.frame.address, kSession);
        QVERIFY(bye.frame.sequence >= 1 && bye.frame.sequence <= 32);
    }
    {
        CFakePeer peer;
        QVERIFY(peer.StartSerial());
        CLinkBench bench;
        QVERIFY(bench.OpenSerial(peer));
        LINK_TRY_COMPARE(bench.engine.GetSessionState(), int(SESSION_READY), 3000);
        bench.engine.Close();
        QTest::qWait(100);
        for (const auto& r : peer.Requests())
            QVERIFY(r.IsRawPoll());
    }
}

// A peer that answers a byte at a time, never reaching the end of a frame, keeps every per-byte
// time-out from running out; closing must not wait for it.
void TestLinkEngine::closeIsPromptWhileSerialPeerTrickles()
{
    CFakePeer peer;
    QVERIFY(peer.StartSerial());
    // Ten seconds' worth of bytes, none of them an end byte.
    peer.SetScript([](const PeerRequest&) { return PeerAction::Bytes(QByteArray(100, '\x11'), 100); });
    CLinkBench bench(LinkTiming{});
    QVERIFY(bench.OpenSerial(peer, 1100));
    QVERIFY(peer.WaitForRequests(1, 2000));
    // Well into the trickle, so the worker is reading.
    QTest::qWait(300);

    QElapsedTimer closing;
    closing.start();
    bench.engine.Close();
    const qint64 took = closing.elapsed();
    QVERIFY(!bench.engine.IsOpen());
    QVERIFY2(took < 1000, qPrintable(QStringLiteral("Close took %1 ms").arg(took)));
}

void TestLinkEngine::countersAreZeroWhileClosed()
{
    CFakePeer peer;
    QVERIFY(peer.StartSerial());
    CLinkBench bench;
    QCOMPARE(bench.engine.GetCommCounters(), CommCounters{});
    QVERIFY(bench.OpenSerial(peer));
    LINK_TRY_VERIFY(bench.engine.GetCommCounters()[COUNTER_RX_OK] >= 2, 3000);
    bench.engine.Close();
    QCOMPARE(bench.engine.GetCommCounters(), CommCounters{});
}

VM_TEST_MAIN(TestLinkEngine)
#include "tst_linkengine.moc"
