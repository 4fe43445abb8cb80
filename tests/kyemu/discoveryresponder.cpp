/*
 * Answers one search datagram with one reply per configured unit, each sent from a socket bound to
 * that unit's own address. Start binds the sockets on the caller's thread and then starts a thread
 * that polls the request socket and the stop pipe. Stop signals that thread, joins it and only
 * then closes the sockets. Apart from the atomic request counter the members have no lock, so the
 * units, sockets and reply port must not change while the thread runs.
 */
#include "kyemu/discoveryresponder.h"

#include "kyemu/catalogue.h"
#include "kyemu/framecodec.h"
#include "kyemu/msgtypes.h"
#include "kyemu/udpserver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kyemu {
namespace {

sockaddr_in SocketAddress(std::uint32_t address, std::uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(address);
    sa.sin_port = htons(port);
    return sa;
}

int BoundSocket(std::uint32_t address, std::uint16_t port, int& err)
{
    // Non-blocking, so that the drain loop in Run ends once the queue is empty instead of hanging
    // in recvfrom, where a stop signal would go unnoticed.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    const sockaddr_in sa = SocketAddress(address, port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        // Saved before close, which may overwrite errno.
        err = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

DiscoveryUnit DiscoveryUnit::Of(const DeviceState& state, std::uint32_t address)
{
    return {address, DiscoverReplyData(state)};
}

DiscoveryResponder::~DiscoveryResponder()
{
    Stop();
}

bool DiscoveryResponder::Start(std::uint32_t address, std::uint16_t port, std::uint16_t replyPort,
                               QString* error)
{
    Stop();
    auto fail = [&](const QString& what, int err) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(err)));
        Stop();
        return false;
    };
    if (!stop_.IsValid())
        return fail(QStringLiteral("cannot create the stop pipe"), EMFILE);
    int err = 0;
    fd_ = BoundSocket(address, port, err);
    if (fd_ < 0)
        return fail(QStringLiteral("cannot bind %1:%2").arg(Ipv4Text(address)).arg(port), err);
    // With port 0 the system picks the port, so the real one is read back for Port().
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &len);
    address_ = address;
    port_ = ntohs(bound.sin_port);
    replyPort_ = replyPort;
    // unitFds_ follows the order of units_, because Answer pairs the two by index.
    for (const DiscoveryUnit& unit : units_) {
        const int fd = BoundSocket(unit.address, 0, err);
        if (fd < 0)
            return fail(QStringLiteral("cannot bind %1").arg(Ipv4Text(unit.address)), err);
        unitFds_.push_back(fd);
    }
    // Run returns as soon as the stop pipe polls ready, so a signal left from an earlier Stop must
    // be gone before the thread starts.
    stop_.Reset();
    thread_ = std::thread([this] { Run(); });
    return true;
}

void DiscoveryResponder::Stop()
{
    // Not joinable before a first Start or after an earlier Stop, which makes repeated calls
    // harmless.
    if (thread_.joinable()) {
        stop_.Signal();
        thread_.join();
    }
    for (int fd : unitFds_)
        ::close(fd);
    unitFds_.clear();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void DiscoveryResponder::Run()
{
    pollfd fds[2] = {{stop_.ReadFd(), POLLIN, 0}, {fd_, POLLIN, 0}};
    std::uint8_t buf[2048];
    for (;;) {
        const int rc = ::poll(fds, 2, -1);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents != 0)
            return;
        for (;;) {
            sockaddr_in from{};
            socklen_t fromLen = sizeof from;
            const auto n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            Answer(buf, static_cast<std::size_t>(n), ntohl(from.sin_addr.s_addr));
        }
    }
}

void DiscoveryResponder::Answer(const std::uint8_t* bytes, std::size_t length, std::uint32_t from)
{
    Frame request;
    if (DecodeDatagram(std::span<const std::uint8_t>(bytes, length), request) != FrameStatus::Ok ||
        request.type != MT_DISCOVER || !request.data.isEmpty())
        return;
    // Counted once per request, before the replies go out: with three units one request adds 1 and
    // sends three datagrams.
    ++requests_;
    const sockaddr_in to = SocketAddress(from, replyPort_);
    for (std::size_t i = 0; i < units_.size(); ++i) {
        Frame reply;
        reply.type = MT_DISCOVER;
        reply.sequence = request.sequence;
        reply.address = request.address;
        reply.data = units_[i].data;
        const QByteArray wire = EncodeFrame(reply, FrameKind::Udp);
        ::sendto(unitFds_[i], wire.constData(), static_cast<std::size_t>(wire.size()), 0,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
}

} // namespace kyemu
