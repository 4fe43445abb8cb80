/*
 * Encodes and decodes the search frames through the ordinary UDP frame codec, run over an
 * in-memory transport, and moves the raw datagrams over sockets of its own. Start binds the
 * socket, makes a stop pipe and launches Run, which waits on both and calls Drain whenever the
 * socket has something to read. Drain emits each datagram undecoded, so a receiver passes the
 * bytes to DecodeDiscoverDatagram itself. Stop writes to the pipe, joins the thread and only then
 * closes the descriptors, which the thread uses without a lock.
 */
#include "link/discovery/udplistener.h"

#include "link/comm.h"
#include "link/msgframe.h"
#include "link/msgtypes.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

sockaddr_in SocketAddress(std::uint32_t address, std::uint16_t port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(address);
    sa.sin_port = htons(port);
    return sa;
}

} // namespace

QByteArray EncodeDiscoverRequest()
{
    auto comm = std::make_unique<CCommStatic>();
    // The codec takes ownership of the transport, so this plain pointer is kept to read the
    // encoded bytes back; it is valid only while frame lives.
    CCommStatic* pStatic = comm.get();
    COrvenUDPFrame frame(std::move(comm));
    frame.SetAddress(CMessage::NoAddress);
    CMessage request;
    BuildDiscover(request);
    if (frame.Send(request) != COMM_OK)
        return {};
    return pStatic->GetData();
}

bool DecodeDiscoverDatagram(const QByteArray& datagram, KYDiscoverReply& reply)
{
    if (datagram.isEmpty() || static_cast<std::size_t>(datagram.size()) > CMsgFrame::MaxFrameSize)
        return false;
    auto comm = std::make_unique<CCommStatic>();
    comm->SetData(datagram);
    COrvenUDPFrame frame(std::move(comm));
    CMessage message;
    if (frame.Receive(message) != COMM_OK)
        return false;
    return ReadDiscoverReply(message, reply);
}

bool BroadcastDiscover(std::uint32_t address, std::uint16_t port)
{
    const QByteArray bytes = EncodeDiscoverRequest();
    if (bytes.isEmpty())
        return false;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const int on = 1;
    bool bSent = false;
    if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0) {
        const sockaddr_in to = SocketAddress(address, port);
        const auto n = ::sendto(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()), 0,
                                reinterpret_cast<const sockaddr*>(&to), sizeof to);
        // Counts as sent only when the whole frame was taken in one datagram.
        bSent = n == bytes.size();
    }
    ::close(fd);
    return bSent;
}

CUdpListener::CUdpListener(QObject* parent) : QObject(parent) {}

CUdpListener::~CUdpListener()
{
    Stop();
}

bool CUdpListener::Start(std::uint32_t address, std::uint16_t port)
{
    // A thread that gave up by itself is still joinable, so Stop has to be called before a new
    // Start.
    if (IsRunning())
        return false;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    const sockaddr_in sa = SocketAddress(address, port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return false;
    }
    // Asks the system for the real port, since binding port 0 lets it choose one.
    sockaddr_in bound{};
    socklen_t boundLen = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLen) != 0) {
        ::close(fd);
        return false;
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(fd);
        return false;
    }
    // The members are set before the thread starts, because Run reads the descriptors at once.
    m_fd = fd;
    m_stopRead = pipeFds[0];
    m_stopWrite = pipeFds[1];
    m_port = ntohs(bound.sin_port);
    m_thread = std::thread([this] { Run(); });
    return true;
}

void CUdpListener::Stop()
{
    if (m_thread.joinable()) {
        // The value is irrelevant: Run reacts to the pipe becoming readable and never reads it. As
        // the thread is joined here, Stop must not run on the listener's own thread.
        const char byte = 1;
        while (::write(m_stopWrite, &byte, 1) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
    for (int* fd : {&m_fd, &m_stopRead, &m_stopWrite}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
    m_port = 0;
}

void CUdpListener::Run()
{
    pollfd fds[2] = {{m_stopRead, POLLIN, 0}, {m_fd, POLLIN, 0}};
    int errorsInRow = 0;
    for (;;) {
        const int rc = ::poll(fds, 2, -1);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Checked first, so a stop wins over datagrams still waiting.
        if (fds[0].revents != 0)
            return;
        if (fds[1].revents & POLLNVAL)
            return;
        // POLLERR also leads to Drain, because the read is what fetches and clears a pending
        // socket error.
        if ((fds[1].revents & (POLLIN | POLLERR)) && !Drain(errorsInRow))
            return;
    }
}

bool CUdpListener::Drain(int& errorsInRow)
{
    unsigned char buf[kMaxDatagram];
    for (;;) {
        sockaddr_storage from{};
        socklen_t fromLen = sizeof from;
        // MSG_TRUNC makes the result the datagram's real length: one of 5000 bytes returns 5000
        // though only 4096 fit, and is dropped below.
        const auto n =
            ::recvfrom(m_fd, buf, sizeof buf, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < 0) {
            const int err = errno;
            if (err == EINTR)
                continue;
            if (err == EAGAIN || err == EWOULDBLOCK)
                return true;
            Q_EMIT ReceiveError(err);
            // Back to the wait: a pending error is cleared by the read that reported it, but one
            // that stays would otherwise spin here for ever.
            return ++errorsInRow < kMaxErrorsInRow;
        }
        // Any datagram, even one dropped below, ends the run of errors. The count lives in Run, so
        // it carries over between calls; the eighth error in a row ends the thread.
        errorsInRow = 0;
        if (static_cast<std::size_t>(n) > sizeof buf)
            continue; // longer than any reply: dropped, not read cut
        if (from.ss_family != AF_INET || fromLen < static_cast<socklen_t>(sizeof(sockaddr_in)))
            continue;
        const auto* sin = reinterpret_cast<const sockaddr_in*>(&from);
        // The array copies the bytes, as buf is overwritten by the next read while a queued
        // receiver may still hold the signal.
        Q_EMIT DatagramReceived(ntohl(sin->sin_addr.s_addr),
                                QByteArray(reinterpret_cast<const char*>(buf), static_cast<int>(n)));
    }
}
