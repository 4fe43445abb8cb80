/*
 * Serves one UDP socket from a thread of its own: datagrams are decoded, handed to the device, and
 * its replies sent at once or after a delay. Both ways of starting stop an earlier run, bind a
 * socket and launch Run(), which waits for input, for the stop pipe or for the next delayed reply.
 * Replies in waiting are kept without a lock, because the thread alone uses them while it runs,
 * and Stop() clears them after joining it.
 */
#include "kyemu/udpserver.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kyemu {
namespace {

constexpr std::size_t kDatagramBuffer = 8192;
constexpr int kRandomLoopbackTries = 2000;

// Takes address and port in host byte order, as the rest of this code keeps them, and converts
// them here.
sockaddr_in SocketAddress(std::uint32_t address, std::uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(address);
    sa.sin_port = htons(port);
    return sa;
}

} // namespace

QString Ipv4Text(std::uint32_t a)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(a >> 24)
        .arg((a >> 16) & 0xFF)
        .arg((a >> 8) & 0xFF)
        .arg(a & 0xFF);
}

// Accepts dotted numbers only, as inet_pton does not resolve host names. On failure the caller's
// address is left unchanged.
bool ParseIpv4(const QString& text, std::uint32_t& address)
{
    in_addr in{};
    if (::inet_pton(AF_INET, text.toLatin1().constData(), &in) != 1)
        return false;
    address = ntohl(in.s_addr);
    return true;
}

UdpServer::~UdpServer()
{
    Stop();
}

// Sets the members only on success, so a failed try leaves fd_ at -1 and can be repeated. The
// socket is non-blocking because Receive() reads until nothing is left.
bool UdpServer::Bind(std::uint32_t address, std::uint16_t port, int& err)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        err = errno;
        return false;
    }
    const sockaddr_in sa = SocketAddress(address, port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        // Saved before close(), which may change errno.
        err = errno;
        ::close(fd);
        return false;
    }
    fd_ = fd;
    address_ = address;
    port_ = port;
    return true;
}

bool UdpServer::Start(std::uint32_t address, std::uint16_t port, QString* error)
{
    Stop();
    if (!stop_.IsValid()) {
        if (error)
            *error = QStringLiteral("cannot create the stop pipe");
        return false;
    }
    int err = 0;
    if (!Bind(address, port, err)) {
        if (error)
            *error = QStringLiteral("cannot bind %1:%2: %3")
                         .arg(Ipv4Text(address))
                         .arg(port)
                         .arg(QString::fromLocal8Bit(std::strerror(err)));
        return false;
    }
    // Must come before the thread starts: a signal left over from an earlier Stop() would make
    // Run() return at once.
    stop_.Reset();
    thread_ = std::thread([this] { Run(); });
    return true;
}

bool UdpServer::StartOnFreeLoopback(std::uint16_t port, QString* error)
{
    Stop();
    if (!stop_.IsValid()) {
        if (error)
            *error = QStringLiteral("cannot create the stop pipe");
        return false;
    }
    const auto pid = static_cast<std::uint32_t>(::getpid());
    int err = 0;
    bool bound = false;
    for (std::uint32_t i = 0; i < 253 && !bound; ++i) {
        // Starting at the process id spreads parallel processes over the range. With pid 1000 the
        // first host is 2 + 1000 % 253 = 243, then 244 and so on, and after 254 it goes on at 2.
        const std::uint32_t host = 2 + (pid + i) % 253; // 127.0.0.2 to 127.0.0.254
        bound = Bind(0x7F000000u | host, port, err);
    }
    std::uint32_t x = pid * 2654435761u + 1;
    for (int i = 0; i < kRandomLoopbackTries && !bound; ++i) {
        x = x * 1103515245u + 12345u;
        const std::uint32_t low = (x >> 8) & 0x00FFFFFFu;
        const std::uint32_t last = low & 0xFF;
        // Skips 127.0.0.x, which the first loop has been through, and last bytes 0 and 255. A
        // skipped value still uses up a try.
        if ((low >> 8) == 0 || last == 0 || last == 255)
            continue;
        bound = Bind(0x7F000000u | low, port, err);
    }
    if (!bound) {
        if (error)
            *error = QStringLiteral("no free loopback address on port %1: %2")
                         .arg(port)
                         .arg(QString::fromLocal8Bit(std::strerror(err)));
        return false;
    }
    stop_.Reset();
    thread_ = std::thread([this] { Run(); });
    return true;
}

void UdpServer::Stop()
{
    // The thread is joined before the socket is closed, as it still polls and reads it. Delayed
    // replies not yet sent are dropped. Calling this twice, or without a start, does no harm.
    if (thread_.joinable()) {
        stop_.Signal();
        thread_.join();
    }
    pending_.clear();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void UdpServer::Run()
{
    pollfd fds[2] = {{stop_.ReadFd(), POLLIN, 0}, {fd_, POLLIN, 0}};
    for (;;) {
        // SendDue() runs first, sending what has fallen due, and returns the time to the next
        // reply, or -1 to wait without limit.
        const int rc = ::poll(fds, 2, SendDue());
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents != 0)
            return;
        // Reading the socket also takes a pending error off it; otherwise poll() would report it
        // again at once.
        if (fds[1].revents & (POLLIN | POLLERR))
            Receive();
    }
}

bool UdpServer::SendTo(const QByteArray& wire, std::uint32_t address, std::uint16_t port)
{
    const sockaddr_in to = SocketAddress(address, port);
    const auto sent = ::sendto(fd_, wire.constData(), static_cast<std::size_t>(wire.size()), 0,
                               reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return sent == wire.size();
}

int UdpServer::SendDue()
{
    const auto now = std::chrono::steady_clock::now();
    // In the order they fell due, so that equal delays keep the order of their requests.
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const Pending& a, const Pending& b) { return a.due < b.due; });
    std::size_t done = 0;
    while (done < pending_.size() && pending_[done].due <= now) {
        const auto& p = pending_[done];
        SendTo(p.wire, p.address, p.port);
        ++done;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(done));
    if (pending_.empty())
        return -1;
    // Rounded up, so that 0.4 ms becomes 1 and not 0, which would make Run() spin until the reply
    // is due.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(pending_.front().due - now);
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
}

void UdpServer::Receive()
{
    std::uint8_t buf[kDatagramBuffer];
    for (;;) {
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const auto n =
            ::recvfrom(fd_, buf, sizeof buf, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return; // drained (or an error the next poll reports again)
        }
        // MSG_TRUNC makes recvfrom() return the real length, so a datagram of 9000 bytes gives
        // 9000 though 8192 were stored. It is counted as a framing error and not decoded in part.
        if (static_cast<std::size_t>(n) > sizeof buf) {
            device_.CountBadFrame(FrameStatus::Framing);
            continue;
        }
        Request req;
        req.transport = Transport::Udp;
        const auto status =
            DecodeDatagram(std::span<const std::uint8_t>(buf, static_cast<std::size_t>(n)), req.frame);
        if (status != FrameStatus::Ok) {
            device_.CountBadFrame(status);
            continue;
        }
        req.peerAddress = ntohl(from.sin_addr.s_addr);
        req.peerPort = ntohs(from.sin_port);
        device_.Process(req, [this, &req](const Transmission& t) {
            // Port 0 means the port the request came from. A delayed reply is queued with its own
            // copy of address and port, as req lasts for this pass of the loop only.
            const std::uint16_t port = t.udpPort != 0 ? t.udpPort : req.peerPort;
            if (t.delayMs <= 0)
                return SendTo(t.wire, req.peerAddress, port);
            pending_.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(t.delayMs),
                                t.wire, req.peerAddress, port});
            return true;
        });
    }
}

} // namespace kyemu
