#include "common/testenv.h"
#include "link/transports/commudp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using vm::test::FromHex;

namespace {

constexpr std::uint32_t kLoopback1 = 0x7F000001;
constexpr std::uint32_t kLoopback2 = 0x7F000002;
constexpr std::uint32_t kLoopback3 = 0x7F000003;

struct RecordingSink : ICommActivitySink
{
    std::vector<std::pair<int, int>> notices;
    void CommActivity(int flags, int result) override { notices.emplace_back(flags, result); }
};

// A UDP socket on a loopback address playing a Keyvaro, or a stranger.
class Peer
{
public:
    // With port 0 the kernel picks a free port, and getsockname reads the choice back for Port().
    // If a step fails the socket is closed and IsValid() returns false; a constructor cannot
    // report it otherwise here, so tests check IsValid() first.
    explicit Peer(std::uint32_t address, std::uint16_t port = 0)
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(address);
        a.sin_port = htons(port);
        socklen_t len = sizeof a;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            Close();
            return;
        }
        m_port = ntohs(a.sin_port);
    }
    ~Peer() { Close(); }
    // The object owns its descriptor; a copy would close the same number a second time, possibly
    // after it was given to another socket.
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool IsValid() const { return m_fd >= 0; }
    std::uint16_t Port() const { return m_port; }

    bool SendTo(std::uint16_t port, const QByteArray& bytes) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(kLoopback1);
        to.sin_port = htons(port);
        return ::sendto(m_fd, bytes.constData(), static_cast<std::size_t>(bytes.size()), 0,
                        reinterpret_cast<sockaddr*>(&to), sizeof to) == bytes.size();
    }

    // One datagram within waitMs, and the port it came from.
    QByteArray Receive(std::uint16_t* fromPort = nullptr, int waitMs = 1000) const
    {
        pollfd p{m_fd, POLLIN, 0};
        // A time-out and a poll error both give an empty array, so a caller cannot tell them from
        // an empty datagram.
        if (::poll(&p, 1, waitMs) <= 0)
            return {};
        // Larger than the 65507 bytes that a UDP datagram over IPv4 can carry, so nothing is cut
        // off.
        QByteArray buf(70000, '\0');
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(m_fd, buf.data(), static_cast<std::size_t>(buf.size()), 0,
                                     reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            return {};
        if (fromPort)
            *fromPort = ntohs(from.sin_port);
        buf.resize(n);
        return buf;
    }

private:
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    int m_fd = -1;
    std::uint16_t m_port = 0;
};

QByteArray Read(CComm& comm, std::size_t capacity, int& status)
{
    std::vector<unsigned char> buffer(capacity);
    std::size_t length = 0;
    status = comm.Read(buffer, length);
    return QByteArray(reinterpret_cast<const char*>(buffer.data()), static_cast<qsizetype>(length));
}

int Write(CComm& comm, const QByteArray& bytes)
{
    return comm.Write(
        {reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<std::size_t>(bytes.size())});
}

int OpenDescriptors()
{
    // Sockets are not regular files and are listed only through the System filter. The path is
    // that of Linux's proc file system.
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

} // namespace

class TestCommUDP : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void sendsToTheKeyvaroPortFromAnEphemeralOne();
    void oneDatagramIsOneRead();
    void oversizedDatagramIsDroppedAndTheNextRead();
    void foreignDatagramsAreDroppedAndCounted();
    void partnerAndSwappedDestinationAreAccepted();
    void queueIsBounded();
    void swapOnClosedTransportChangesNothing();
    void readTimesOutQuietly();
    void writeFailureIsASocketError();
    void openFailures_data();
    void openFailures();
    void resolvesHostNames();
    void closeIsPromptAndLeavesNothingOpen();

private:
    // The fake Keyvaro on 127.0.0.1 and a transport opened towards it.
    std::unique_ptr<Peer> m_keyvaro;
    std::unique_ptr<CCommUDP> m_udp;
    RecordingSink m_sink;
};

void TestCommUDP::init()
{
    // The sink belongs to the test object and outlives each test, so notices of the previous one
    // have to go.
    m_sink.notices.clear();
    m_keyvaro = std::make_unique<Peer>(kLoopback1);
    QVERIFY(m_keyvaro->IsValid());
    // The peer must exist first: its kernel-chosen port is the destination port handed to the
    // transport.
    m_udp = std::make_unique<CCommUDP>(&m_sink, m_keyvaro->Port());
    m_udp->SetReadTimeout(1000);
    QString error;
    QVERIFY2(m_udp->Open(QStringLiteral("127.0.0.1"), error), qPrintable(error));
    QVERIFY(error.isEmpty());
}

void TestCommUDP::cleanup()
{
    // The transport holds a pointer to m_sink. That member is declared after m_udp and would be
    // destroyed before it, so the transport is ended here.
    m_udp.reset();
    m_keyvaro.reset();
}

void TestCommUDP::sendsToTheKeyvaroPortFromAnEphemeralOne()
{
    QCOMPARE(CCommUDP().GetDestinationPort(), std::uint16_t{27410});
    QCOMPARE(m_udp->GetDestination(), kLoopback1);
    QCOMPARE(Write(*m_udp, FromHex("d5 01 02 dd")), COMM_OK);
    std::uint16_t from = 0;
    QCOMPARE(m_keyvaro->Receive(&from), FromHex("d5 01 02 dd"));
    QCOMPARE(from, m_udp->GetLocalPort());
    // The transport sends from a port of its own choosing, and the peer sees the same number that
    // GetLocalPort reports. Replies are sent to that port in the other tests.
    QVERIFY(from != 0 && from != KEYVARO_UDP_PORT);
    QCOMPARE(m_sink.notices, (std::vector<std::pair<int, int>>{{COMM_ACTIVITY_WRITE, COMM_OK}}));
}

void TestCommUDP::oneDatagramIsOneRead()
{
    // The empty datagram in the list has to come out as a read of its own with COMM_OK and no
    // bytes, and the split frame must not be joined to its neighbour.
    const QList<QByteArray> datagrams{FromHex("d5 00 01 02 da"), FromHex("dd d5 00 03 dd"), QByteArray(),
                                      FromHex("1a")};
    for (const QByteArray& d : datagrams)
        QVERIFY(m_keyvaro->SendTo(m_udp->GetLocalPort(), d));
    for (const QByteArray& d : datagrams) {
        int status = COMM_IO_ERROR;
        QCOMPARE(Read(*m_udp, 4000, status), d);
        QCOMPARE(status, COMM_OK);
    }
}

void TestCommUDP::oversizedDatagramIsDroppedAndTheNextRead()
{
    const std::uint16_t port = m_udp->GetLocalPort();
    // Longer than the reader's buffer, then longer than any frame, then one that fits.
    QVERIFY(m_keyvaro->SendTo(port, QByteArray(33, '\x11')));
    QVERIFY(m_keyvaro->SendTo(port, QByteArray(static_cast<int>(CCommUDP::kMaxDatagram) + 1, '\x22')));
    QVERIFY(m_keyvaro->SendTo(port, FromHex("d5 01 dd")));
    int status = COMM_OK;
    QCOMPARE(Read(*m_udp, 32, status), QByteArray());
    QCOMPARE(status, COMM_OVERFLOW);
    // The first read failed on the 33 bytes and used them up. This one passes over the datagram
    // beyond kMaxDatagram without an error of its own and returns the third. Both losses are
    // counted as oversized, but only one overflow is announced.
    QCOMPARE(Read(*m_udp, 32, status), FromHex("d5 01 dd"));
    QCOMPARE(status, COMM_OK);
    QCOMPARE(m_udp->GetDroppedOversized(), std::uint64_t{2});
    QCOMPARE(m_sink.notices,
             (std::vector<std::pair<int, int>>{{COMM_ACTIVITY_READ | COMM_ACTIVITY_ERROR, COMM_OVERFLOW},
                                               {COMM_ACTIVITY_READ, COMM_OK}}));
}

void TestCommUDP::foreignDatagramsAreDroppedAndCounted()
{
    // Another address, and another port of the Keyvaro's own address.
    Peer stranger(kLoopback2);
    Peer otherPort(kLoopback1);
    QVERIFY(stranger.IsValid());
    QVERIFY(otherPort.IsValid());
    QVERIFY(otherPort.Port() != m_keyvaro->Port());
    QVERIFY(stranger.SendTo(m_udp->GetLocalPort(), FromHex("d5 66 dd")));
    QVERIFY(otherPort.SendTo(m_udp->GetLocalPort(), FromHex("d5 67 dd")));
    QVERIFY(m_keyvaro->SendTo(m_udp->GetLocalPort(), FromHex("d5 01 dd")));
    int status = COMM_IO_ERROR;
    QCOMPARE(Read(*m_udp, 100, status), FromHex("d5 01 dd"));
    QCOMPARE(status, COMM_OK);
    QCOMPARE(m_udp->GetDroppedForeign(), std::uint64_t{2});
    QCOMPARE(m_udp->GetDroppedUnreported(), std::uint64_t{2});
    // A short wait is enough to show that the strangers' datagrams were discarded and not left for
    // a later read.
    m_udp->SetReadTimeout(30);
    Read(*m_udp, 100, status);
    QCOMPARE(status, COMM_TIMEOUT);
}

void TestCommUDP::partnerAndSwappedDestinationAreAccepted()
{
    // Uses the Keyvaro's port on another address, because a sender is matched by port as well as
    // by address: the stranger on the Keyvaro's own address but another port was dropped above.
    Peer partner(kLoopback2, m_keyvaro->Port());
    Peer other(kLoopback3, m_keyvaro->Port());
    QVERIFY(partner.IsValid());
    QVERIFY(other.IsValid());
    const std::uint16_t port = m_udp->GetLocalPort();
    int status = COMM_IO_ERROR;

    m_udp->SetPartnerAddress(kLoopback2);
    QCOMPARE(m_udp->GetPartnerAddress(), kLoopback2);
    QVERIFY(partner.SendTo(port, FromHex("02")));
    QCOMPARE(Read(*m_udp, 100, status), FromHex("02"));

    // Turned towards another unit: it is heard, and the Keyvaro first opened still is.
    std::uint32_t address = kLoopback3;
    QVERIFY(m_udp->SwapDestination(address));
    QCOMPARE(address, kLoopback1);
    QCOMPARE(m_udp->GetDestination(), kLoopback3);
    QCOMPARE(Write(*m_udp, FromHex("33")), COMM_OK);
    QCOMPARE(other.Receive(), FromHex("33"));
    QVERIFY(other.SendTo(port, FromHex("03")));
    QCOMPARE(Read(*m_udp, 100, status), FromHex("03"));
    QVERIFY(m_keyvaro->SendTo(port, FromHex("01")));
    QCOMPARE(Read(*m_udp, 100, status), FromHex("01"));

    // Forgetting the partner shuts it out again.
    m_udp->SetPartnerAddress(0);
    QVERIFY(partner.SendTo(port, FromHex("22")));
    QVERIFY(m_keyvaro->SendTo(port, FromHex("11")));
    QCOMPARE(Read(*m_udp, 100, status), FromHex("11"));
    // Only the partner's last datagram was foreign. The count of 1 also shows that none of the
    // accepted ones before it was counted.
    QCOMPARE(m_udp->GetDroppedForeign(), std::uint64_t{1});
}

void TestCommUDP::queueIsBounded()
{
    // With room for four, the ten datagrams 0 to 9 lose the six oldest, and 6, 7, 8 and 9 are left
    // to read in order.
    m_udp->SetQueueLimit(4);
    for (char i = 0; i < 10; ++i)
        QVERIFY(m_keyvaro->SendTo(m_udp->GetLocalPort(), QByteArray(1, i)));
    // Loopback delivers at once; the pause only makes sure all ten wait on the socket.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int status = COMM_IO_ERROR;
    for (char i = 6; i < 10; ++i) {
        QCOMPARE(Read(*m_udp, 10, status), QByteArray(1, i));
        QCOMPARE(status, COMM_OK);
        // The count is already 6 at the first read and stays there, so the whole backlog was taken
        // from the socket before the first datagram was handed out.
        QCOMPARE(m_udp->GetDroppedQueueFull(), std::uint64_t{6});
    }
    m_udp->SetReadTimeout(0);
    Read(*m_udp, 10, status);
    QCOMPARE(status, COMM_TIMEOUT);
}

void TestCommUDP::swapOnClosedTransportChangesNothing()
{
    CCommUDP never;
    std::uint32_t address = kLoopback2;
    QVERIFY(!never.SwapDestination(address));
    QCOMPARE(address, kLoopback2);

    m_udp->Close();
    QVERIFY(!m_udp->IsOpen());
    QVERIFY(!m_udp->SwapDestination(address));
    QCOMPARE(address, kLoopback2);
    // Closing keeps the last destination, and the refused swap does not replace it.
    QCOMPARE(m_udp->GetDestination(), kLoopback1);
    int status = COMM_OK;
    Read(*m_udp, 10, status);
    QCOMPARE(status, COMM_NOT_OPEN);
    QCOMPARE(Write(*m_udp, FromHex("01")), COMM_NOT_OPEN);
}

void TestCommUDP::readTimesOutQuietly()
{
    m_udp->SetReadTimeout(40);
    QElapsedTimer clock;
    clock.start();
    int status = COMM_OK;
    QCOMPARE(Read(*m_udp, 100, status), QByteArray());
    QCOMPARE(status, COMM_TIMEOUT);
    // The lower bound sits 5 ms under the time-out set above. The upper one is the 1000 ms from
    // init, which would be reached if the new time-out had not taken effect.
    QVERIFY(clock.elapsed() >= 35);
    QVERIFY(clock.elapsed() < 1000);
    QVERIFY(m_sink.notices.empty());
}

void TestCommUDP::writeFailureIsASocketError()
{
    // More than one UDP datagram can hold, so the kernel refuses it with EMSGSIZE and the
    // transport passes that on as a socket error.
    const int status = Write(*m_udp, QByteArray(70000, '\0'));
    QCOMPARE(status, CommSocketError(EMSGSIZE));
    QCOMPARE(m_sink.notices,
             (std::vector<std::pair<int, int>>{{COMM_ACTIVITY_WRITE | COMM_ACTIVITY_ERROR, status}}));
}

void TestCommUDP::openFailures_data()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("empty") << "";
    QTest::newRow("not ASCII") << QStringLiteral("k\u00e9yvaro");
    QTest::newRow("embedded NUL") << QStringLiteral("127.0.0.1") + QChar(u'\0') + QStringLiteral("x");
}

void TestCommUDP::openFailures()
{
    QFETCH(QString, host);
    QString error;
    // The transport is still open from init. A failed Open therefore has to end that connection
    // too, leaving no local port behind.
    QVERIFY(!m_udp->Open(host, error));
    QCOMPARE(error, QStringLiteral("Could not resolve host."));
    QVERIFY(!m_udp->IsOpen());
    QCOMPARE(m_udp->GetLocalPort(), std::uint16_t{0});
}

void TestCommUDP::resolvesHostNames()
{
    CCommUDP udp(nullptr, m_keyvaro->Port());
    udp.SetReadTimeout(1000);
    QString error;
    QVERIFY2(udp.Open(QStringLiteral("localhost"), error), qPrintable(error));
    // The name localhost can also stand for an IPv6 address; the destination is a 32-bit IPv4 one
    // and must come out as 127.0.0.1.
    QCOMPARE(udp.GetDestination(), kLoopback1);
    QCOMPARE(Write(udp, FromHex("aa")), COMM_OK);
    QCOMPARE(m_keyvaro->Receive(), FromHex("aa"));
}

void TestCommUDP::closeIsPromptAndLeavesNothingOpen()
{
    // Ends the fixture's transport so that its descriptors do not enter the count. The peer's
    // socket stays open and is part of both counts.
    m_udp.reset();
    const int before = OpenDescriptors();
    CCommUDP udp(nullptr, m_keyvaro->Port());
    QString error;
    for (int i = 0; i < 20; ++i) {
        QVERIFY(udp.Open(QStringLiteral("127.0.0.1"), error));
        // Open again while open: closes the first socket and thread.
        QVERIFY(udp.Open(QStringLiteral("127.0.0.1"), error));
        QElapsedTimer clock;
        clock.start();
        udp.Close();
        QVERIFY(clock.elapsed() < 500);
    }
    // Twenty rounds with two opens each: a descriptor left behind by either the second Open or the
    // Close would raise the count.
    QCOMPARE(OpenDescriptors(), before);

    // Close while the worker waits for a datagram: both return promptly.
    QVERIFY(udp.Open(QStringLiteral("127.0.0.1"), error));
    udp.SetReadTimeout(300);
    int status = COMM_OK;
    std::thread worker([&udp, &status] { Read(udp, 100, status); });
    // Gives the worker time to enter Read, so that Close meets a waiting reader.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    QElapsedTimer clock;
    clock.start();
    udp.Close();
    worker.join();
    // The reader could wait for 300 ms. Staying under 200 ms shows that Close woke it up, and
    // joining first makes it safe to look at the status the thread wrote.
    QVERIFY(clock.elapsed() < 200);
    QCOMPARE(status, COMM_NOT_OPEN);
}

VM_TEST_MAIN(TestCommUDP)
#include "tst_commudp.moc"
