/*
 * Runs the device on a pseudo-terminal with one thread that does the reading, the answering and
 * the writing. Bytes read from the master pass through the deframer and become requests to the
 * device, whose replies come back through a callback that writes them at once or queues them for
 * their due time. The polls also watch the stop pipe, so Stop can end the thread and join it
 * before it closes the descriptors. With a baud rate set, each direction remembers when its line
 * is free again, and bytes are held back to match.
 */
#include "kyemu/serialserver.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace kyemu {
namespace {

// Limits one wait for room on a full line, so that a program that has stopped reading cannot hold
// the server thread for good.
constexpr int kWriteWaitMs = 1000;
constexpr int kHangupPauseMs = 50;
// A paced reply goes out in chunks of about 2 ms of the line.
constexpr int kPacedChunksPerSecond = 500;

QString Errno(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

SerialServer::~SerialServer()
{
    Stop();
}

bool SerialServer::Start(QString* error)
{
    // A second Start ends the running server first and opens a new terminal, so DevicePath must be
    // read again afterwards.
    Stop();
    // The message is built before Stop runs, because the close calls in there could overwrite
    // errno.
    auto fail = [&](const char* what) {
        if (error)
            *error = Errno(what);
        Stop();
        return false;
    };
    if (!stop_.IsValid()) {
        if (error)
            *error = QStringLiteral("cannot create the stop pipe");
        return false;
    }
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0)
        return fail("posix_openpt");
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        return fail("grantpt/unlockpt");
    char name[256];
    if (::ptsname_r(master_, name, sizeof name) != 0)
        return fail("ptsname_r");
    path_ = QString::fromLocal8Bit(name);
    // With a non-blocking master, a write to a full line returns EAGAIN, which lets WriteRaw wait
    // in poll and still notice the stop.
    const int flags = ::fcntl(master_, F_GETFL);
    if (flags < 0 || ::fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0)
        return fail("fcntl");
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0)
        return fail("open slave");
    termios tio{};
    if (::tcgetattr(slave_, &tio) != 0)
        return fail("tcgetattr");
    ::cfmakeraw(&tio);
    if (::tcsetattr(slave_, TCSANOW, &tio) != 0)
        return fail("tcsetattr");
    // This must happen while no thread runs: once started, the thread uses the deframer without a
    // lock.
    deframer_.Reset();
    stop_.Reset();
    thread_ = std::thread([this] { Run(); });
    return true;
}

void SerialServer::Stop()
{
    if (thread_.joinable()) {
        // The join comes before anything is cleared or closed. The thread uses the queue, the line
        // times and the master without a lock, and the number of a closed descriptor could be
        // taken by another open.
        stop_.Signal();
        thread_.join();
    }
    pending_.clear();
    rxFree_ = txFree_ = {};
    if (slave_ >= 0) {
        ::close(slave_);
        slave_ = -1;
    }
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
    path_.clear();
}

void SerialServer::Run()
{
    std::vector<SerialDeframer::Event> events;
    std::uint8_t buf[4096];
    pollfd fds[2] = {{stop_.ReadFd(), POLLIN, 0}, {master_, POLLIN, 0}};
    for (;;) {
        // WriteDue runs before each poll: it sends what has fallen due and gives the time to the
        // next reply as the timeout, or -1 to sleep until the terminal or the stop pipe has
        // something.
        const int rc = ::poll(fds, 2, WriteDue());
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents != 0)
            return;
        if (rc == 0)
            continue; // a delayed reply fell due
        if (!(fds[1].revents & POLLIN)) {
            // A hang-up without data: wait a little (or for the stop) instead of spinning.
            if (::poll(fds, 1, kHangupPauseMs) > 0)
                return;
            continue;
        }
        const auto n = ::read(master_, buf, sizeof buf);
        if (n <= 0)
            continue;
        // The bytes are already read; only their handling is held back. At 9600 baud, 96 bytes
        // wait 100 ms.
        if (!Pace(rxFree_, static_cast<std::size_t>(n)))
            return;
        events.clear();
        deframer_.Feed(std::span<const std::uint8_t>(buf, static_cast<std::size_t>(n)), events);
        Handle(events);
    }
}

void SerialServer::Handle(const std::vector<SerialDeframer::Event>& events)
{
    // For a delayed reply, true means only that it is queued; a later failure to write it is not
    // reported back.
    auto send = [this](const Transmission& t) {
        if (t.delayMs <= 0)
            return WriteAll(t.wire);
        pending_.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(t.delayMs), t.wire});
        return true;
    };
    // Stray bytes are summed over the batch and reported in one call at the end, while bad frames
    // are counted as they come up.
    int stray = 0;
    for (const auto& ev : events) {
        switch (ev.kind) {
        case SerialDeframer::Event::Kind::StrayByte:
            ++stray;
            break;
        case SerialDeframer::Event::Kind::BadFrame:
            device_.CountBadFrame(ev.status);
            break;
        // A bare byte becomes an unframed request with a one-byte payload, the shape that
        // SerialLinkControl expects.
        case SerialDeframer::Event::Kind::LinkControl: {
            Request req;
            req.transport = Transport::Serial;
            req.framed = false;
            req.frame.type = MT_LINK_CONTROL;
            req.frame.data = QByteArray(1, static_cast<char>(ev.byte));
            device_.Process(req, send);
            break;
        }
        case SerialDeframer::Event::Kind::Frame: {
            Request req;
            req.transport = Transport::Serial;
            req.frame = ev.frame;
            device_.Process(req, send);
            break;
        }
        }
    }
    if (stray > 0)
        device_.CountStrayBytes(stray);
}

int SerialServer::WriteDue()
{
    const auto now = std::chrono::steady_clock::now();
    // The sort is stable, so replies due at the same moment keep the order in which they were
    // queued.
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const Pending& a, const Pending& b) { return a.due < b.due; });
    std::size_t done = 0;
    while (done < pending_.size() && pending_[done].due <= now) {
        WriteAll(pending_[done].wire);
        ++done;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(done));
    if (pending_.empty())
        return -1;
    // Rounded up: with 0.4 ms left, rounding down would give poll a timeout of 0 and make the loop
    // spin until the reply is due.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(pending_.front().due - now);
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
}

std::chrono::steady_clock::duration SerialServer::LineTime(std::size_t n) const
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(static_cast<double>(n) * 10.0 / baud_.load()));
}

std::chrono::steady_clock::time_point SerialServer::Now() const
{
    return timer_.now ? timer_.now() : std::chrono::steady_clock::now();
}

bool SerialServer::WaitUntil(std::chrono::steady_clock::time_point due, bool transmit)
{
    if (timer_.waitUntil)
        return timer_.waitUntil(due, transmit);
    for (;;) {
        const auto left = due - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return true;
        // ppoll takes nanoseconds; the whole milliseconds of poll would be too coarse for chunks
        // of about 2 ms. Each turn measures the time left again, so an interrupted wait goes on
        // for the remainder only.
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        pollfd stop{stop_.ReadFd(), POLLIN, 0};
        const int rc = ::ppoll(&stop, 1, &wait, nullptr);
        if (rc > 0)
            return false;
        // A poll that fails for another reason gives up the pacing, not the data: the caller goes
        // on at once.
        if (rc < 0 && errno != EINTR)
            return true;
    }
}

bool SerialServer::Pace(std::chrono::steady_clock::time_point& lineFree, std::size_t n)
{
    if (baud_.load() <= 0 || n == 0)
        return true;
    // After a pause the line starts from now, so idle time earns no credit; while it is still
    // busy, new bytes queue behind the earlier ones.
    lineFree = std::max(lineFree, Now()) + LineTime(n);
    return WaitUntil(lineFree, false);
}

// At 115200 baud a chunk is 11520 / 500 = 23 bytes. Below 5000 baud that division gives 0, and the
// minimum of 1 keeps the loop moving.
bool SerialServer::WriteAll(const QByteArray& bytes)
{
    const int baud = baud_.load();
    if (baud <= 0)
        return WriteRaw(bytes);
    // A few milliseconds of the line at a time, each chunk once it could have arrived. The chunks
    // keep to the line's own clock from the first byte on: a late wake-up for one chunk does not
    // push back the ones after it, as it would not on a real line.
    const qsizetype chunk = std::max(1, baud / 10 / kPacedChunksPerSecond);
    // txFree_ outlives the call, so a reply sent right after another starts where that one ends on
    // the line.
    const auto start = std::max(txFree_, Now());
    for (qsizetype at = 0; at < bytes.size(); at += chunk) {
        const QByteArray part = bytes.mid(at, chunk);
        txFree_ = start + LineTime(static_cast<std::size_t>(at + part.size()));
        if (!WaitUntil(txFree_, true) || !WriteRaw(part))
            return false;
    }
    return true;
}

bool SerialServer::WriteRaw(const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const auto n =
            ::write(master_, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return false;
        // The line is full (nobody reads): wait a bounded time for room, or for the stop.
        pollfd fds[2] = {{stop_.ReadFd(), POLLIN, 0}, {master_, POLLOUT, 0}};
        // The limit applies to each wait, not to the reply as a whole; when it runs out, the rest
        // of the bytes is dropped.
        const int rc = ::poll(fds, 2, kWriteWaitMs);
        if (rc <= 0 || fds[0].revents != 0)
            return false;
    }
    return true;
}

} // namespace kyemu
