// What the UDP link takes as a reply: only frames from the Keyvaro's port that carry the open
// session's address word. Anything else is dropped, counted, and leaves the session as it was.
#include "common/testenv.h"
#include "kyemu/framecodec.h"
#include "link/msgtypes.h"
#include "link/support/linkbench.h"
#include "link/transports/commudp.h"

#include <QTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace linktest;

namespace {

// The word the tests expect the fake peer to give its session. Nothing here passes it to the peer,
// so the two have to agree.
constexpr std::uint16_t kSession = 0x0042;

// A socket on the Keyvaro's address but another port.
class CStranger
{
public:
    CStranger()
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is still 0 from the value initialisation, so bind() picks a free one, which
        // cannot be the port the peer already holds.
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(m_fd);
            // Both failures end in -1, so IsValid() covers a failed socket() as well as a failed
            // bind(), and the destructor does not close the descriptor twice.
            m_fd = -1;
        }
    }
    ~CStranger()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    CStranger(const CStranger&) = delete;
    CStranger& operator=(const CStranger&) = delete;

    bool IsValid() const { return m_fd >= 0; }
    bool SendTo(std::uint16_t port, const QByteArray& bytes) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        // sendto() gives the number of bytes or -1, so true means the whole datagram was handed to
        // the kernel, not that anyone read it.
        return ::sendto(m_fd, bytes.constData(), static_cast<std::size_t>(bytes.size()), 0,
                        reinterpret_cast<sockaddr*>(&to), sizeof to) == bytes.size();
    }

private:
    int m_fd = -1;
};

// The engine of the bench opened towards the peer, with the transport's local port known.
bool OpenUdp(CLinkBench& bench, const CFakePeer& peer, std::uint16_t& localPort)
{
    auto udp = std::make_unique<CCommUDP>(nullptr, peer.Port());
    QString error;
    if (!udp->Open(peer.AddressText(), error))
        return false;
    // Short against the 3000 ms waits of the tests, so a request whose reply is dropped times out
    // and is resent well within them.
    udp->SetReadTimeout(100);
    // Read before the move below, after which udp is null and the engine holds the transport.
    localPort = udp->GetLocalPort();
    bench.engine.SetUDPMode(true);
    return bench.engine.Open(std::move(udp), &bench.sink, true);
}

// Counts by the type of the request, not of the reply, so a request paired with a wrong reply is
// still found and its reply can be checked.
int DispatchedOfType(const CTestDeviceComm& engine, std::uint32_t type)
{
    int n = 0;
    for (const auto& pair : engine.Dispatched())
        n += pair.GetRequest().GetType() == type ? 1 : 0;
    return n;
}

} // namespace

class TestSessionWord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replyOfAnotherSessionIsNotTaken_data();
    void replyOfAnotherSessionIsNotTaken();
    void datagramsFromAnotherPortLeaveTheSessionAlone();
};

void TestSessionWord::replyOfAnotherSessionIsNotTaken_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<bool>("taken");
    QTest::newRow("the session's") << int(kSession) << true;
    // Differs from kSession in the lowest bit only, so a comparison of part of the word would not
    // be enough.
    QTest::newRow("another session's") << 0x0043 << false;
    QTest::newRow("no session") << 0x0000 << false;
}

void TestSessionWord::replyOfAnotherSessionIsNotTaken()
{
    QFETCH(int, word);
    QFETCH(bool, taken);
    CFakePeer peer;
    QVERIFY(peer.StartUdp(QStringLiteral("127.0.0.1")));
    // The first answer to MT_GET_LOGGING carries the word of the row; the resend is answered
    // properly.
    peer.SetScript([&peer, word](const PeerRequest& r) -> std::optional<PeerAction> {
        // Relies on the peer having logged a request before it calls the script: the first one
        // sees a count of 1 and gets the altered answer, the resend sees 2 and gets the peer's
        // default.
        if (r.frame.type != MT_GET_LOGGING || peer.CountOfType(MT_GET_LOGGING) > 1)
            return std::nullopt;
        PeerAction a = peer.Answer(r);
        a.frame.address = static_cast<std::uint16_t>(word);
        // The single byte marks the scripted answer. The length check below uses it to tell this
        // reply from the default one.
        a.frame.data = QByteArray(1, '\x07');
        return a;
    });
    // Declared after the peer, so it is destroyed first and the peer outlives the engine that
    // talks to it.
    CLinkBench bench;
    std::uint16_t localPort = 0;
    QVERIFY(OpenUdp(bench, peer, localPort));
    QTRY_COMPARE_WITH_TIMEOUT(bench.engine.GetSessionState(), int(SESSION_READY), 3000);
    // Taken once the session is ready, so that whatever was counted during the opening stays out
    // of the difference.
    const std::uint32_t miscBefore = bench.engine.GetCommCounters()[COUNTER_MISC];

    bench.engine.QueueRequest(CMessage(MT_GET_LOGGING));
    QTRY_COMPARE_WITH_TIMEOUT(DispatchedOfType(bench.engine, MT_GET_LOGGING), 1, 3000);
    const CDualMessage pair = [&] {
        for (const auto& p : bench.engine.Dispatched())
            if (p.GetRequest().GetType() == MT_GET_LOGGING)
                return p;
        return CDualMessage();
    }();
    // Holds for every row: where the first answer had a foreign word, the pair carries the answer
    // to the resend.
    QCOMPARE(pair.GetReply().GetAddress(), kSession);
    // The foreign reply was read past: the request timed out and went again.
    QCOMPARE(peer.CountOfType(MT_GET_LOGGING), taken ? 1 : 2);
    QCOMPARE(pair.GetReply().GetDataLength() == 1, taken);
    QCOMPARE(bench.engine.GetCommCounters()[COUNTER_MISC] - miscBefore, taken ? 0u : 1u);
    QCOMPARE(bench.sink.CountOf(UWM_COMM_FAILURE), 0);
    // A single open request shows that dropping the reply did not make the engine start a new
    // session.
    QCOMPARE(peer.CountOfType(MT_UDP_OPEN_SESSION), 1);
    QCOMPARE(bench.engine.GetSessionState(), int(SESSION_READY));
}

void TestSessionWord::datagramsFromAnotherPortLeaveTheSessionAlone()
{
    CFakePeer peer;
    QVERIFY(peer.StartUdp(QStringLiteral("127.0.0.1")));
    // The request is answered late, so that the link is reading when the forgeries arrive.
    peer.SetScript([&peer](const PeerRequest& r) -> std::optional<PeerAction> {
        if (r.frame.type != MT_GET_LOGGING)
            return std::nullopt;
        PeerAction a = peer.Answer(r);
        // Below the read timeout of 100 ms set in OpenUdp(), so the true answer can arrive before
        // the request would be resent.
        a.delayMs = 60;
        return a;
    });
    CLinkBench bench;
    std::uint16_t localPort = 0;
    QVERIFY(OpenUdp(bench, peer, localPort));
    QTRY_COMPARE_WITH_TIMEOUT(bench.engine.GetSessionState(), int(SESSION_READY), 3000);
    const std::uint32_t miscBefore = bench.engine.GetCommCounters()[COUNTER_MISC];

    CStranger stranger;
    QVERIFY(stranger.IsValid());
    bench.engine.QueueRequest(CMessage(MT_GET_LOGGING));
    // Once the peer has the request, the engine is waiting for its reply, and the log read below
    // holds the sequence number to copy.
    QVERIFY(peer.WaitForType(MT_GET_LOGGING, 1, 3000));
    // A status block in the session, as the Keyvaro would send it, and ten garbage datagrams.
    kyemu::Frame status;
    status.type = MT_LINK_CONTROL_UDP;
    status.address = kSession;
    status.data = QByteArray(1, '\x9E') + StatusBlock();
    const PeerRequest asked = peer.Requests().back();
    // With the session word and the sequence of the open request both matching, the source port is
    // what sets this frame apart from one of the peer's.
    status.sequence = asked.frame.sequence;
    QVERIFY(stranger.SendTo(localPort, kyemu::EncodeFrame(status, kyemu::FrameKind::Udp)));
    for (int i = 0; i < 10; ++i)
        QVERIFY(stranger.SendTo(localPort, QByteArray(5, static_cast<char>(0x30 + i))));

    QTRY_COMPARE_WITH_TIMEOUT(DispatchedOfType(bench.engine, MT_GET_LOGGING), 1, 3000);
    for (const auto& pair : bench.engine.Dispatched()) {
        // Had the forged status block been taken as the reply, its type would be
        // MT_LINK_CONTROL_UDP.
        if (pair.GetRequest().GetType() == MT_GET_LOGGING)
            QCOMPARE(pair.GetReply().GetType(), MT_GET_LOGGING);
    }
    // One status block and ten garbage datagrams make 11. The count is waited for because some of
    // them may be read only after the request has been dispatched.
    QTRY_COMPARE_WITH_TIMEOUT(bench.engine.GetCommCounters()[COUNTER_MISC] - miscBefore, 11u, 3000);
    QCOMPARE(bench.sink.CountOf(UWM_COMM_FAILURE), 0);
    QCOMPARE(peer.CountOfType(MT_UDP_OPEN_SESSION), 1);
    QCOMPARE(bench.engine.GetSessionState(), int(SESSION_READY));
}

VM_TEST_MAIN(TestSessionWord)
#include "tst_sessionword.moc"
