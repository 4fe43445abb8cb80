#include "link/transports/commudp.h"

#include "platform/hostaddress.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <chrono>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace {

// Datagrams taken per wake-up before the thread looks at the stop descriptor again, so that a
// flood cannot keep Close waiting.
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
    local.sin_port = 0;
    if (::bind(sock, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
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

    {
        const std::lock_guard lock(m_lock);
        m_destination = address;
        m_opened = address;
        m_queue.clear();
    }
    m_socket = sock;
    m_stopFd = stop;
    try {
        m_thread = std::thread(&CCommUDP::ReceiveThread, this);
    } catch (const std::system_error& e) {
        CloseDescriptors();
        errorText = QStringLiteral("Could not create socket (%1).").arg(e.code().value());
        return false;
    }
    m_localPort.store(ntohs(local.sin_port));
    m_open.store(true);
    return true;
}

void CCommUDP::Close()
{
    if (!m_open.exchange(false))
        return;
    const std::uint64_t one = 1;
    // An eventfd write of 1 only fails when the counter is full, which wakes the thread as well.
    [[maybe_unused]] const ssize_t written = ::write(m_stopFd, &one, sizeof one);
    if (m_thread.joinable())
        m_thread.join();
    CloseDescriptors();
    m_localPort.store(0);
    const std::lock_guard lock(m_lock);
    m_queue.clear();
    m_dataReady.notify_all();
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
    std::swap(m_destination, address);
    return true;
}

bool CCommUDP::IsKeyvaroAddress(std::uint32_t address) const
{
    return address != 0 && (address == m_destination || address == m_opened || address == m_partner);
}

void CCommUDP::ReceiveThread()
{
    std::array<unsigned char, kMaxDatagram> buffer;
    std::array<pollfd, 2> fds{{{m_stopFd, POLLIN, 0}, {m_socket, POLLIN, 0}}};
    for (;;) {
        fds[0].revents = 0;
        fds[1].revents = 0;
        // Close always wakes this wait through the stop descriptor.
        const int ready = ::poll(fds.data(), fds.size(), -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents != 0 || (fds[1].revents & POLLNVAL))
            return;
        if (fds[1].revents & (POLLIN | POLLERR))
            ReceiveBurst(buffer.data(), buffer.size());
    }
}

void CCommUDP::ReceiveBurst(unsigned char* buffer, std::size_t capacity)
{
    for (int i = 0; i < kBurstLimit; ++i) {
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        // MSG_TRUNC reports the datagram's real length, so a long one is never taken cut short.
        const ssize_t n =
            ::recvfrom(m_socket, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // A pending ICMP error and the like: take it off the socket and wait again.
                int err = 0;
                socklen_t errLen = sizeof err;
                ::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &err, &errLen);
            }
            return;
        }
        const auto size = static_cast<std::size_t>(n);
        if (size > capacity) {
            ++m_droppedOversized;
            continue;
        }
        const bool fromInet = fromLen >= sizeof(sockaddr_in) && from.sin_family == AF_INET;
        const std::uint32_t source = fromInet ? ntohl(from.sin_addr.s_addr) : 0;
        const std::lock_guard lock(m_lock);
        if (!IsKeyvaroAddress(source)) {
            ++m_droppedForeign;
            continue;
        }
        m_queue.emplace_back(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
        while (m_queue.size() > m_queueLimit) {
            m_queue.pop_front();
            ++m_droppedQueueFull;
        }
        m_dataReady.notify_one();
    }
}

int CCommUDP::ReadData(std::span<unsigned char> buffer, std::size_t& length)
{
    length = 0;
    if (!m_open.load())
        return COMM_NOT_OPEN;
    QByteArray datagram;
    {
        std::unique_lock lock(m_lock);
        // Close wakes a waiting reader too.
        if (!m_dataReady.wait_for(lock, std::chrono::milliseconds(m_readTimeoutMs.load()),
                                  [this] { return !m_queue.empty() || !m_open.load(); }))
            return COMM_TIMEOUT;
        if (!m_open.load())
            return COMM_NOT_OPEN;
        datagram = std::move(m_queue.front());
        m_queue.pop_front();
    }
    const auto size = static_cast<std::size_t>(datagram.size());
    // Dropped whole: the next read gets the next datagram, never the rest of this one.
    if (size > buffer.size()) {
        ++m_droppedOversized;
        return COMM_OVERFLOW;
    }
    std::copy_n(reinterpret_cast<const unsigned char*>(datagram.constData()), size, buffer.begin());
    length = size;
    return COMM_OK;
}

int CCommUDP::WriteData(std::span<const unsigned char> data)
{
    if (!m_open.load())
        return COMM_NOT_OPEN;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_destinationPort);
    {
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
