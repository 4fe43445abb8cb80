/*
 * Exchanges whole UDP datagrams over one non-blocking IPv4 socket and hands readers only those
 * that come from an accepted address and the destination port. A read first takes what is queued,
 * then polls the socket beside a stop eventfd; a receive burst filters what arrived, and either
 * copies a lone datagram straight into the reader's buffer or puts it in a bounded queue. One
 * mutex guards the queue, the addresses and the count of readers. Open must succeed before reads
 * and writes do anything, and Close wakes the readers and waits until they have left before it
 * closes the descriptors.
 */
#include "link/transports/commudp.h"

#include "platform/hostaddress.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <chrono>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace {

// Datagrams taken off the socket at a time, so that a flood cannot keep a read (and Close) from
// ending.
constexpr int kBurstLimit = 64;

} // namespace

CCommUDP::CCommUDP(ICommActivitySink* sink, std::uint16_t destinationPort)
    : CComm(sink), m_destinationPort(destinationPort)
{}

CCommUDP::~CCommUDP()
{
    Close();
}

bool CCommUDP::Open(const QString& host, QString& errorText)
{
    // An open port is closed first, so a failure further down leaves the object closed, not on its
    // old socket.
    if (m_open.load())
        Close();
    errorText.clear();

    const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        errorText = QStringLiteral("Could not create socket (%1).").arg(errno);
        return false;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // Port 0 lets the system choose a free local port; getsockname below finds out which one it
    // was.
    local.sin_port = 0;
    if (::bind(sock, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        // Saved before close, which may change errno.
        const int err = errno;
        ::close(sock);
        errorText = QStringLiteral("Error binding socket (%1).").arg(err);
        return false;
    }
    std::uint32_t address = 0;
    if (!vm::ResolveIPv4(host, address)) {
        ::close(sock);
        errorText = QStringLiteral("Could not resolve host.");
        return false;
    }
    socklen_t localLen = sizeof local;
    const int stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop < 0 || ::getsockname(sock, reinterpret_cast<sockaddr*>(&local), &localLen) != 0) {
        const int err = errno;
        if (stop >= 0)
            ::close(stop);
        ::close(sock);
        errorText = QStringLiteral("Could not create socket (%1).").arg(err);
        return false;
    }

    // Members change only from here on, once every step that can fail has passed. Addresses are
    // kept in host byte order and converted when a datagram is sent or received.
    const std::lock_guard lock(m_lock);
    m_destination = address;
    // Stays as it is when SwapDestination changes the destination, so replies from the host first
    // opened are still accepted.
    m_opened = address;
    m_queue.clear();
    m_socket = sock;
    m_stopFd = stop;
    m_localPort.store(ntohs(local.sin_port));
    m_open.store(true);
    return true;
}

void CCommUDP::Close()
{
    std::unique_lock lock(m_lock);
    // The exchange lets one caller do the closing; a call on a closed port, such as the
    // destructor's after Close, returns here.
    if (!m_open.exchange(false))
        return;
    // Nothing reads the eventfd back, so it stays readable and wakes every waiting reader, not
    // just the first.
    const std::uint64_t one = 1;
    // An eventfd write of 1 only fails when the counter is full, which wakes a reader as well.
    [[maybe_unused]] const ssize_t written = ::write(m_stopFd, &one, sizeof one);
    // The wait releases the lock, which a leaving reader needs to count itself out. Closing sooner
    // could let the system reuse a descriptor number that a reader is still polling.
    m_readerLeft.wait(lock, [this] { return m_readers == 0; });
    CloseDescriptors();
    m_localPort.store(0);
    m_queue.clear();
}

void CCommUDP::CloseDescriptors()
{
    if (m_socket >= 0)
        ::close(m_socket);
    if (m_stopFd >= 0)
        ::close(m_stopFd);
    m_socket = -1;
    m_stopFd = -1;
}

void CCommUDP::SetPartnerAddress(std::uint32_t address)
{
    const std::lock_guard lock(m_lock);
    m_partner = address;
}

std::uint32_t CCommUDP::GetPartnerAddress() const
{
    const std::lock_guard lock(m_lock);
    return m_partner;
}

std::uint32_t CCommUDP::GetDestination() const
{
    const std::lock_guard lock(m_lock);
    return m_destination;
}

void CCommUDP::SetQueueLimit(std::size_t limit)
{
    const std::lock_guard lock(m_lock);
    // At least 1, because a limit of 0 would drop each datagram as soon as it was queued. With
    // five queued, a new limit of 2 drops the three oldest and adds 3 to the counter.
    m_queueLimit = std::max<std::size_t>(limit, 1);
    while (m_queue.size() > m_queueLimit) {
        m_queue.pop_front();
        ++m_droppedQueueFull;
    }
}

bool CCommUDP::SwapDestination(std::uint32_t& address)
{
    if (!m_open.load())
        return false;
    const std::lock_guard lock(m_lock);
    // The caller's variable receives the former destination, so a second call with the same
    // variable puts it back.
    std::swap(m_destination, address);
    return true;
}

// Call with m_lock held, as AcceptLocked does, since the addresses can change. Address 0 is
// refused first: FromHeader reports it for a source that is not IPv4, and it would otherwise match
// a partner address of 0.
bool CCommUDP::IsKeyvaroSource(std::uint32_t address, std::uint16_t port) const
{
    // The Keyvaro answers from the port it listens on; anything from another port of its
    // address is not its reply.
    return address != 0 && port == m_destinationPort &&
           (address == m_destination || address == m_opened || address == m_partner);
}

namespace {

// A pending ICMP error and the like: taken off the socket, so that the next wait is a real one.
void ClearSocketError(int socket)
{
    // Reads errno, so it must directly follow the failed receive. EAGAIN only means that the
    // socket is empty; for other errors, reading SO_ERROR also resets it, and poll would otherwise
    // keep reporting the socket as ready.
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
        int err = 0;
        socklen_t errLen = sizeof err;
        ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &err, &errLen);
    }
}

} // namespace

CCommUDP::Datagram CCommUDP::FromHeader(const unsigned char* data, std::size_t size, bool truncated,
                                        const sockaddr_in& from, unsigned fromLength)
{
    const bool fromInet = fromLength >= sizeof(sockaddr_in) && from.sin_family == AF_INET;
    return {data, size, truncated, fromInet ? ntohl(from.sin_addr.s_addr) : 0U,
            fromInet ? ntohs(from.sin_port) : std::uint16_t{0}};
}

bool CCommUDP::ReceiveOne(int socket, std::span<unsigned char> buffer, Datagram& out)
{
    for (;;) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        // MSG_TRUNC returns the real length, so a long datagram is never taken cut short.
        const ssize_t n = ::recvfrom(socket, buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        // Zero is a valid result: an empty datagram, not the end of a stream.
        if (n >= 0) {
            const auto size = static_cast<std::size_t>(n);
            out = FromHeader(buffer.data(), size, size > buffer.size(), from, fromLength);
            return true;
        }
        if (errno == EINTR)
            continue;
        ClearSocketError(socket);
        return false;
    }
}

// The caller holds m_lock. The datagram's bytes are copied before this returns, so the receive
// buffer can be reused; direct may be null, which forces the queue.
void CCommUDP::AcceptLocked(const Datagram& datagram, DirectRead* direct)
{
    if (datagram.size > kMaxDatagram || datagram.truncated) {
        ++m_droppedOversized;
        ++m_droppedTooLong;
        return;
    }
    if (!IsKeyvaroSource(datagram.source, datagram.port)) {
        ++m_droppedForeign;
        return;
    }
    // The one datagram of a quiet socket: the queue would hand it on unchanged.
    if (direct && m_queue.empty() && datagram.size <= direct->buffer.size()) {
        std::copy_n(datagram.data, datagram.size, direct->buffer.begin());
        direct->length = datagram.size;
        direct->taken = true;
        return;
    }
    m_queue.emplace_back(reinterpret_cast<const char*>(datagram.data), static_cast<qsizetype>(datagram.size));
    while (m_queue.size() > m_queueLimit) {
        m_queue.pop_front();
        ++m_droppedQueueFull;
    }
}

void CCommUDP::ReceiveBurst(int socket, DirectRead* direct)
{
    constexpr std::size_t kBatch = 8;
    // One buffer per reading thread, kept for the thread's life.
    thread_local std::vector<unsigned char> burst(kBatch * kMaxDatagram);
    const auto slot = [](std::size_t i) { return std::span(burst).subspan(i * kMaxDatagram, kMaxDatagram); };

    // A quiet socket holds one datagram, the reply: two plain receives, the second finding
    // nothing, cost less than one batched receive.
    Datagram first;
    if (!ReceiveOne(socket, slot(0), first))
        return;
    Datagram second;
    // Goes into the second slot because the first datagram still points into slot 0.
    const bool more = ReceiveOne(socket, slot(1), second);
    {
        const std::lock_guard lock(m_lock);
        // Direct delivery is only for a datagram that came alone. With a second one waiting, both
        // pass through the queue, where its limit decides which survive.
        AcceptLocked(first, more ? nullptr : direct);
        if (more)
            AcceptLocked(second, nullptr);
    }
    if (!more)
        return;

    // A flood: what waits comes off in batches, into the queue, whose oldest make way.
    for (int taken = 2; taken < kBurstLimit;) {
        // Built anew for each batch, since the kernel overwrites the name lengths and flags. The
        // slots are free again: AcceptLocked has copied what they held.
        std::array<mmsghdr, kBatch> headers{};
        std::array<iovec, kBatch> vectors{};
        std::array<sockaddr_in, kBatch> sources{};
        for (std::size_t i = 0; i < kBatch; ++i) {
            vectors[i] = {slot(i).data(), kMaxDatagram};
            headers[i].msg_hdr.msg_iov = &vectors[i];
            headers[i].msg_hdr.msg_iovlen = 1;
            headers[i].msg_hdr.msg_name = &sources[i];
            headers[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
        }
        const int n = ::recvmmsg(socket, headers.data(), kBatch, MSG_TRUNC | MSG_DONTWAIT, nullptr);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ClearSocketError(socket);
            break;
        }
        // Refused datagrams count too. The limit is tested between batches, so a burst can run
        // past it: 2 plain receives and 8 full batches of 8 make 66.
        taken += n;
        // Taken per batch and not across the receive call, so other threads can get in between.
        const std::lock_guard lock(m_lock);
        for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
            const msghdr& header = headers[i].msg_hdr;
            AcceptLocked(FromHeader(slot(i).data(), headers[i].msg_len, (header.msg_flags & MSG_TRUNC) != 0,
                                    sources[i], header.msg_namelen),
                         nullptr);
        }
        // A batch that was not full took all the socket held.
        if (static_cast<std::size_t>(n) < kBatch)
            break;
    }
}

// False means that the queue was empty and the read should wait; true means that status is final,
// be it success or overflow.
bool CCommUDP::TakeQueued(std::span<unsigned char> buffer, std::size_t& length, int& status)
{
    QByteArray datagram;
    {
        const std::lock_guard lock(m_lock);
        if (m_queue.empty())
            return false;
        // Moved out under the lock, so the copy to the caller can be made without it.
        datagram = std::move(m_queue.front());
        m_queue.pop_front();
    }
    const auto size = static_cast<std::size_t>(datagram.size());
    // Dropped whole: the next read gets the next datagram, never the rest of this one.
    if (size > buffer.size()) {
        ++m_droppedOversized;
        status = COMM_OVERFLOW;
        return true;
    }
    std::copy_n(reinterpret_cast<const unsigned char*>(datagram.constData()), size, buffer.begin());
    length = size;
    status = COMM_OK;
    return true;
}

int CCommUDP::ReadData(std::span<unsigned char> buffer, std::size_t& length)
{
    length = 0;
    int socket = -1;
    int stop = -1;
    {
        const std::lock_guard lock(m_lock);
        if (!m_open.load())
            return COMM_NOT_OPEN;
        // Counted under the same lock that checked m_open: either Close sees this reader and waits
        // for it, or the reader sees the port closed.
        ++m_readers;
        socket = m_socket;
        stop = m_stopFd;
    }
    // The descriptors stay open until the last reader has left.
    const auto leave = [this] {
        const std::lock_guard lock(m_lock);
        if (--m_readers == 0)
            m_readerLeft.notify_all();
    };

    // Fixed once for the whole read, so a refused datagram does not start the time-out afresh.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(m_readTimeoutMs.load());
    int status = COMM_TIMEOUT;
    for (;;) {
        // Comes before the poll, because a burst may have queued several datagrams and the socket
        // need not become readable again for them.
        if (TakeQueued(buffer, length, status))
            break;
        // Rounded up, so 0.3 ms left waits 1 ms instead of spinning. Held at 0 once the deadline
        // has passed, since a negative time-out makes poll wait without end.
        const auto left = std::max<std::chrono::milliseconds::rep>(
            0, std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                   .count());
        std::array<pollfd, 2> fds{{{stop, POLLIN, 0}, {socket, POLLIN, 0}}};
        const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left));
        if (ready < 0 && errno != EINTR) {
            status = COMM_IO_ERROR;
            break;
        }
        // Close wakes a waiting reader.
        if (fds[0].revents != 0 || !m_open.load()) {
            status = COMM_NOT_OPEN;
            break;
        }
        // All the socket holds, so that a flood makes the oldest datagrams make way.
        if (fds[1].revents != 0) {
            DirectRead direct{buffer};
            ReceiveBurst(socket, &direct);
            if (direct.taken) {
                length = direct.length;
                status = COMM_OK;
                break;
            }
            // Whatever was queued is picked up at the top of the loop; if all of it was refused,
            // the wait goes on.
            continue;
        }
        // A poll that used up its time goes round once more, looks at the queue again and ends
        // here with nothing left to wait.
        if (ready == 0 && left == 0) {
            status = COMM_TIMEOUT;
            break;
        }
    }
    leave();
    return status;
}

int CCommUDP::WriteData(std::span<const unsigned char> data)
{
    if (!m_open.load())
        return COMM_NOT_OPEN;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_destinationPort);
    {
        // Copied under the lock, as SwapDestination may change it from another thread.
        const std::lock_guard lock(m_lock);
        to.sin_addr.s_addr = htonl(m_destination);
    }
    ssize_t n = 0;
    do {
        n = ::sendto(m_socket, data.data(), data.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
                     sizeof to);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return CommSocketError(errno);
    return static_cast<std::size_t>(n) == data.size() ? COMM_OK : COMM_IO_ERROR;
}
