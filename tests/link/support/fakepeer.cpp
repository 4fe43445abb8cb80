/*
 * Plays the far end of the link on one worker thread, which polls a pseudo-terminal master or a
 * UDP socket, turns what arrives into requests and passes them to Handle. Handle logs the request,
 * takes an action from the script or else from Answer, and sends the result. The log, the script
 * and the two default addresses are shared with the test's thread under m_lock, and m_changed
 * tells waiting tests that the log grew. The descriptors and m_udp are set before the thread
 * starts, and Stop closes the descriptors only after joining it.
 */
#include "link/support/fakepeer.h"

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace linktest {

namespace {

constexpr std::uint16_t kLinkControlUdp = 60;
constexpr std::uint16_t kStatus = 1;
constexpr std::uint16_t kEndUpdate = 3;
constexpr std::uint16_t kUpdateStatus = 23;
constexpr std::uint16_t kOpenSession = 59;
constexpr std::uint16_t kGetPartnerAddress = 61;

// Most significant byte first whatever the host's byte order: 0x7F000001 gives 7F 00 00 01.
QByteArray U32(std::uint32_t v)
{
    QByteArray b(4, 0);
    b[0] = static_cast<char>(v >> 24);
    b[1] = static_cast<char>(v >> 16);
    b[2] = static_cast<char>(v >> 8);
    b[3] = static_cast<char>(v);
    return b;
}

// Echoes the type, sequence and address of the request; the data and flags keep the defaults of a
// new frame, so a caller fills in only what differs.
kyemu::Frame ReplyTo(const PeerRequest& request)
{
    kyemu::Frame reply;
    reply.type = request.frame.type;
    reply.sequence = request.frame.sequence;
    reply.address = request.frame.address;
    return reply;
}

} // namespace

PeerAction PeerAction::Reply(const kyemu::Frame& frame, kyemu::FrameDamage damage)
{
    PeerAction action;
    action.kind = Kind::Reply;
    action.frame = frame;
    action.damage = damage;
    return action;
}

PeerAction PeerAction::Bytes(const QByteArray& bytes, int paceMs)
{
    PeerAction action;
    action.kind = Kind::Bytes;
    action.bytes = bytes;
    action.paceMs = paceMs;
    return action;
}

QByteArray StatusBlock()
{
    QByteArray block(26, 0);
    block[0] = 0x10; // NewKeyvaro
    block[1] = 31;   // intercoms
    block[2] = 0x03; // 999 trunks
    // High byte first over two bytes: 0x03E7 is 3 * 256 + 231 = 999.
    block[3] = static_cast<char>(0xE7);
    block[10] = 20; // groups
    return block;
}

CFakePeer::CFakePeer() = default;

CFakePeer::~CFakePeer()
{
    Stop();
}

// On failure the descriptors opened so far stay in their members, where Stop or the destructor
// closes them. Call Stop before starting again: assigning to m_thread while it is still joinable
// ends the program.
bool CFakePeer::StartSerial()
{
    m_fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0 || ::grantpt(m_fd) != 0 || ::unlockpt(m_fd) != 0)
        return false;
    // ptsname returns a pointer to storage that a later call may overwrite, so the path is copied
    // at once.
    m_slavePath = QString::fromLocal8Bit(::ptsname(m_fd));
    m_stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_stopFd < 0)
        return false;
    // Set before the thread starts, because Handle reads it without the lock.
    m_udp = false;
    m_thread = std::thread(&CFakePeer::SerialThread, this);
    return true;
}

// Takes a dotted IPv4 address only; inet_pton rejects a host name, and nothing has been opened by
// then. As with StartSerial, a running peer must be stopped first.
bool CFakePeer::StartUdp(const QString& address, std::uint16_t port)
{
    in_addr parsed{};
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &parsed) != 1)
        return false;
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr = parsed;
    sa.sin_port = htons(port);
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
        return false;
    // With port 0 the system picks the port during bind, so the real number has to be read back
    // from the socket.
    socklen_t len = sizeof sa;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len);
    m_port = ntohs(sa.sin_port);
    m_address = ntohl(parsed.s_addr);
    m_stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_stopFd < 0)
        return false;
    m_udp = true;
    m_thread = std::thread(&CFakePeer::UdpThread, this);
    return true;
}

QString CFakePeer::AddressText() const
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg((m_address >> 24) & 0xFF)
        .arg((m_address >> 16) & 0xFF)
        .arg((m_address >> 8) & 0xFF)
        .arg(m_address & 0xFF);
}

// The order matters: signal, join, then close, since the worker still uses both descriptors until
// it is joined. A second call finds -1 and no joinable thread and does nothing. A script must not
// call this, because it runs on the very thread being joined.
void CFakePeer::Stop()
{
    if (m_stopFd >= 0) {
        // Nothing reads the eventfd, so it stays readable after this write and ends the worker's
        // main poll as well as a PauseFor that starts later.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_stopFd, &one, sizeof one);
    }
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_stopFd >= 0)
        ::close(m_stopFd);
    m_fd = -1;
    m_stopFd = -1;
}

// Applies from the next request on; one already in Handle goes on with the copy it took.
void CFakePeer::SetScript(Script script)
{
    const std::lock_guard lock(m_lock);
    m_script = std::move(script);
}

void CFakePeer::SetSessionAddress(std::uint16_t address)
{
    const std::lock_guard lock(m_lock);
    m_sessionAddress = address;
}

void CFakePeer::SetPartnerAddress(std::uint32_t address)
{
    const std::lock_guard lock(m_lock);
    m_partnerAddress = address;
}

PeerAction CFakePeer::Answer(const PeerRequest& request) const
{
    std::uint16_t session = 0;
    std::uint32_t partner = 0;
    {
        // Both values are copied in one short hold of the lock. Handle calls Answer with the lock
        // free, and so may a script that wants to alter the default answer.
        const std::lock_guard lock(m_lock);
        session = m_sessionAddress;
        partner = m_partnerAddress;
    }
    if (request.raw) {
        if (request.byte != 0x9E)
            return PeerAction::Drop();
        kyemu::Frame status;
        status.type = kStatus;
        status.data = StatusBlock();
        return PeerAction::Reply(status);
    }
    kyemu::Frame reply = ReplyTo(request);
    switch (request.frame.type) {
    case kOpenSession:
        reply.address = session;
        break;
    case kLinkControlUdp:
        // A poll inside a frame gets its own byte back and then the status block, 1 + 26 = 27
        // bytes; other link-control data is echoed unchanged.
        if (request.frame.data == QByteArray(1, static_cast<char>(0x9E)))
            reply.data = QByteArray(1, static_cast<char>(0x9E)) + StatusBlock();
        else
            reply.data = request.frame.data;
        break;
    case kGetPartnerAddress:
        reply.data = U32(partner);
        break;
    case kEndUpdate:
    case kUpdateStatus:
        reply.data = QByteArray(1, 0);
        break;
    default:
        break;
    }
    return PeerAction::Reply(reply);
}

PeerAction CFakePeer::Refuse(const PeerRequest& request, std::uint16_t address)
{
    kyemu::Frame reply = ReplyTo(request);
    reply.flagA = true;
    reply.address = address;
    return PeerAction::Reply(reply);
}

// Runs on the worker thread from start to finish, so a delayed or trickled answer also holds up
// the reading of the next request.
void CFakePeer::Handle(PeerRequest request, const std::function<void(const QByteArray&)>& send)
{
    Script script;
    {
        const std::lock_guard lock(m_lock);
        // The index is the log's size before the push, so it starts again at 0 after
        // ClearRequests.
        request.index = static_cast<int>(m_requests.size());
        request.at = Clock::now();
        m_requests.push_back(request);
        // Copied so that the script runs without the lock; it can then call Requests, SetScript or
        // Answer without deadlock.
        script = m_script;
    }
    Wake();
    std::optional<PeerAction> scripted = script ? script(request) : std::nullopt;
    const PeerAction action = scripted ? *scripted : Answer(request);
    // A stopping peer answers nothing more.
    if (action.delayMs > 0 && !PauseFor(action.delayMs))
        return;
    switch (action.kind) {
    case PeerAction::Kind::Reply:
        send(kyemu::EncodeFrame(action.frame, m_udp ? kyemu::FrameKind::Udp : kyemu::FrameKind::Serial,
                                action.damage));
        break;
    case PeerAction::Kind::Bytes:
        if (action.paceMs <= 0) {
            send(action.bytes);
            break;
        }
        // The pause comes before every byte but the first: three bytes at paceMs 20 go out at
        // about 0, 20 and 40 ms. On UDP each byte is a datagram of its own.
        for (qsizetype i = 0; i < action.bytes.size(); ++i) {
            if (i > 0 && !PauseFor(action.paceMs))
                break;
            send(action.bytes.mid(i, 1));
        }
        break;
    case PeerAction::Kind::Drop:
        break;
    }
}

void CFakePeer::SerialThread()
{
    // Lives outside the loop so that a frame split over several reads can still be put together.
    kyemu::SerialDeframer deframer;
    std::vector<kyemu::SerialDeframer::Event> events;
    const auto send = [this](const QByteArray& bytes) {
        [[maybe_unused]] const ssize_t n =
            ::write(m_fd, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    };
    std::array<pollfd, 2> fds{{{m_stopFd, POLLIN, 0}, {m_fd, POLLIN, 0}}};
    std::array<std::uint8_t, 4096> buffer;
    for (;;) {
        fds[0].revents = fds[1].revents = 0;
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Checked before the line, so a stop wins even when more input is waiting.
        if (fds[0].revents)
            return;
        if (fds[1].revents & (POLLHUP | POLLERR)) {
            // No slave open (yet, or any more): wait a little rather than spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        const ssize_t n = ::read(m_fd, buffer.data(), buffer.size());
        if (n <= 0)
            continue;
        events.clear();
        deframer.Feed({buffer.data(), static_cast<std::size_t>(n)}, events);
        for (const auto& event : events) {
            PeerRequest request;
            if (event.kind == kyemu::SerialDeframer::Event::Kind::LinkControl) {
                request.raw = true;
                request.byte = event.byte;
            } else if (event.kind == kyemu::SerialDeframer::Event::Kind::Frame) {
                request.frame = event.frame;
            } else {
                continue;
            }
            Handle(request, send);
        }
    }
}

// Unlike the serial side this never sets raw: a poll arrives here as a framed request. A datagram
// that does not decode is neither logged nor answered.
void CFakePeer::UdpThread()
{
    std::array<pollfd, 2> fds{{{m_stopFd, POLLIN, 0}, {m_fd, POLLIN, 0}}};
    std::array<std::uint8_t, 8192> buffer;
    for (;;) {
        fds[0].revents = fds[1].revents = 0;
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents)
            return;
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n =
            ::recvfrom(m_fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < 0)
            continue;
        PeerRequest request;
        request.unit = m_address;
        if (kyemu::DecodeDatagram({buffer.data(), static_cast<std::size_t>(n)}, request.frame) !=
            kyemu::FrameStatus::Ok)
            continue;
        // Captures the sender by value, so the answer goes back to the port that this request came
        // from.
        const auto send = [this, from](const QByteArray& bytes) {
            ::sendto(m_fd, bytes.constData(), static_cast<std::size_t>(bytes.size()), 0,
                     reinterpret_cast<const sockaddr*>(&from), sizeof from);
        };
        Handle(request, send);
    }
}

// Waits on the stop descriptor with ms as the time-out: 0 from poll means that the full time
// passed, anything else that the peer is stopping or the wait failed. An interrupted wait starts
// again with the full ms.
bool CFakePeer::PauseFor(int ms) const
{
    pollfd p{m_stopFd, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&p, 1, ms);
    } while (ready < 0 && errno == EINTR);
    return ready == 0;
}

void CFakePeer::Wake() const
{
    m_changed.notify_all();
}

std::vector<PeerRequest> CFakePeer::Requests() const
{
    const std::lock_guard lock(m_lock);
    return m_requests;
}

// done runs with m_lock held, so it must look only at the log it is given; calling Requests or
// CountOfType from it would deadlock. It is tested before the first wait, so requests already
// logged count.
bool CFakePeer::WaitFor(const std::function<bool(const std::vector<PeerRequest>&)>& done, int timeoutMs) const
{
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done(m_requests); });
}

bool CFakePeer::WaitForRequests(int count, int timeoutMs) const
{
    return WaitFor([count](const auto& log) { return static_cast<int>(log.size()) >= count; }, timeoutMs);
}

bool CFakePeer::WaitForType(std::uint16_t type, int count, int timeoutMs) const
{
    return WaitFor(
        [type, count](const auto& log) {
            int n = 0;
            // A raw byte reports type 0, so the raw test keeps it from counting as a frame of type
            // 0.
            for (const auto& r : log)
                n += r.Type() == type && !r.raw ? 1 : 0;
            return n >= count;
        },
        timeoutMs);
}

int CFakePeer::CountOfType(std::uint16_t type) const
{
    const std::lock_guard lock(m_lock);
    int n = 0;
    for (const auto& r : m_requests)
        n += r.Type() == type && !r.raw ? 1 : 0;
    return n;
}

void CFakePeer::ClearRequests()
{
    const std::lock_guard lock(m_lock);
    m_requests.clear();
}

} // namespace linktest
