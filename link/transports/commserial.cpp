#include "link/transports/commserial.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct BaudSpeed
{
    int baud;
    speed_t speed;
};

constexpr BaudSpeed kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

bool SpeedForBaud(int baud, speed_t& speed)
{
    const auto* it = std::find_if(std::begin(kSpeeds), std::end(kSpeeds),
                                  [baud](const BaudSpeed& s) { return s.baud == baud; });
    if (it == std::end(kSpeeds))
        return false;
    speed = it->speed;
    return true;
}

// Milliseconds left until deadline for poll(), rounded up so that a wait never ends early.
int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero())
        return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<long long>(ms, INT_MAX));
}

Clock::time_point DeadlineAfter(std::uint64_t ms)
{
    // Far beyond any real time-out, and safe from overflow of the clock's representation.
    constexpr std::uint64_t kLongest = 24ULL * 3600 * 1000;
    return Clock::now() + std::chrono::milliseconds(std::min(ms, kLongest));
}

enum class ByteRead
{
    Ok,
    TimedOut,
    Failed,
    Interrupted,
};

// Waits for the line (events on fd) or the stop descriptor, whichever comes first, up to wait ms.
// 0 = time-out, -1 = failure, otherwise the line's revents (POLLNVAL when stopped).
int WaitForLine(int fd, int stopFd, short events, int wait, bool& stopped)
{
    std::array<pollfd, 2> p{{{fd, events, 0}, {stopFd, POLLIN, 0}}};
    const nfds_t count = stopFd >= 0 ? 2 : 1;
    for (;;) {
        const int ready = ::poll(p.data(), count, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return -1;
        stopped = count == 2 && p[1].revents != 0;
        if (ready == 0)
            return 0;
        return stopped ? POLLNVAL : p[0].revents;
    }
}

ByteRead ReadOneByte(int fd, int stopFd, const std::atomic<bool>& interrupted, unsigned char& byte,
                     Clock::time_point deadline)
{
    bool reportedReadable = false;
    for (;;) {
        if (interrupted.load())
            return ByteRead::Interrupted;
        const ssize_t n = ::read(fd, &byte, 1);
        if (n == 1)
            return ByteRead::Ok;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return ByteRead::Failed;
        // Readable yet nothing to read: the line has hung up.
        if (n == 0 && reportedReadable)
            return ByteRead::Failed;
        const int wait = MillisecondsLeft(deadline);
        if (wait == 0)
            return ByteRead::TimedOut;
        bool stopped = false;
        const int revents = WaitForLine(fd, stopFd, POLLIN, wait, stopped);
        if (stopped)
            return ByteRead::Interrupted;
        if (revents < 0)
            return ByteRead::Failed;
        if (revents == 0)
            return ByteRead::TimedOut;
        if ((revents & (POLLERR | POLLNVAL)) || ((revents & POLLHUP) && !(revents & POLLIN)))
            return ByteRead::Failed;
        reportedReadable = true;
    }
}

} // namespace

CCommSerial::CCommSerial(ICommActivitySink* sink) : CComm(sink) {}

CCommSerial::~CCommSerial()
{
    ClosePort();
}

QString CCommSerial::DevicePath(const QString& portName)
{
    if (portName.startsWith(QLatin1Char('/')))
        return portName.contains(QChar(u'\0')) ? QString() : portName;
    static const QRegularExpression comName(QStringLiteral("^COM([1-9][0-9]{0,2}):?$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = comName.match(portName);
    if (!m.hasMatch())
        return {};
    return QStringLiteral("/dev/ttyS%1").arg(m.captured(1).toInt() - 1);
}

SerialTimeouts CCommSerial::TimeoutsForBaud(int baud)
{
    SerialTimeouts t;
    t.readInterval = 0xFFFFFFFF;
    t.readTotalMultiplier = 0;
    t.readTotalConstant = baud == 9600 ? 2200 : 1100;
    t.writeTotalMultiplier = baud > 0 ? static_cast<std::uint32_t>(96000 / baud) : 0;
    t.writeTotalConstant = t.readTotalConstant;
    return t;
}

int CCommSerial::Open(const QString& portName)
{
    if (m_fd >= 0)
        return COMM_NOT_OPEN;
    const QString path = DevicePath(portName);
    if (path.isEmpty())
        return COMM_OPEN_FAILED;
    // Non-blocking so that opening never waits for a carrier; reads and writes wait in poll().
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return COMM_OPEN_FAILED;
    // TIOCEXCL keeps other processes out but not a privileged one; the lock keeps out every other
    // opener that asks, this process included.
    if (!::isatty(fd) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        return COMM_OPEN_FAILED;
    }
    const int stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop < 0) {
        ::close(fd);
        return COMM_OPEN_FAILED;
    }
    m_fd = fd;
    m_stopFd = stop;
    m_interrupted.store(false);
    if (ApplyLineSettings(0) != COMM_OK) {
        ClosePort();
        return COMM_OPEN_FAILED;
    }
    return COMM_OK;
}

int CCommSerial::SetTimeouts(const SerialTimeouts& timeouts)
{
    if (m_fd < 0)
        return COMM_NOT_OPEN;
    // Applied by every read and write through poll(); the device itself is left without time-outs.
    m_timeouts = timeouts;
    return COMM_OK;
}

int CCommSerial::SetBaudRate(int baud)
{
    if (m_fd < 0)
        return COMM_NOT_OPEN;
    if (baud <= 0)
        return COMM_OPEN_FAILED;
    return ApplyLineSettings(baud);
}

// Raw 8N1 without flow control, so that every byte value passes untouched both ways; baud 0 keeps
// the current rate.
int CCommSerial::ApplyLineSettings(int baud)
{
    termios tio{};
    if (::tcgetattr(m_fd, &tio) != 0)
        return COMM_OPEN_FAILED;
    speed_t speed = B0;
    if (baud > 0 && !SpeedForBaud(baud, speed))
        return COMM_OPEN_FAILED;
    tio.c_iflag = 0;
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (baud > 0 && (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0))
        return COMM_OPEN_FAILED;
    if (::tcsetattr(m_fd, TCSANOW, &tio) != 0)
        return COMM_OPEN_FAILED;
    // tcsetattr succeeds when any part of the request took effect: check that all of it did.
    termios now{};
    if (::tcgetattr(m_fd, &now) != 0 || now.c_iflag != tio.c_iflag || now.c_oflag != tio.c_oflag ||
        now.c_lflag != tio.c_lflag || (now.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS)) != CS8 ||
        (baud > 0 && ::cfgetospeed(&now) != speed))
        return COMM_OPEN_FAILED;
    // Pseudo-terminals and some adapters have no modem lines.
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(m_fd, TIOCMBIS, &lines) != 0 && errno != ENOTTY && errno != EINVAL)
        return COMM_OPEN_FAILED;
    return COMM_OK;
}

void CCommSerial::ClosePort()
{
    if (m_fd < 0)
        return;
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    ::close(m_stopFd);
    m_fd = -1;
    m_stopFd = -1;
}

void CCommSerial::Interrupt()
{
    m_interrupted.store(true);
    if (m_stopFd < 0)
        return;
    const std::uint64_t one = 1;
    // Fails only when the counter is full, which leaves the descriptor readable all the same.
    [[maybe_unused]] const ssize_t written = ::write(m_stopFd, &one, sizeof one);
}

int CCommSerial::ReadData(std::span<unsigned char> buffer, std::size_t& length)
{
    length = 0;
    if (m_fd < 0)
        return COMM_NOT_OPEN;
    const std::uint64_t perByte =
        std::uint64_t{m_timeouts.readTotalMultiplier} + std::uint64_t{m_timeouts.readTotalConstant};
    // One byte per read, so that nothing after the terminator is taken from the device.
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        switch (ReadOneByte(m_fd, m_stopFd, m_interrupted, buffer[i], DeadlineAfter(perByte))) {
        case ByteRead::Interrupted:
            length = i;
            return COMM_TIMEOUT;
        case ByteRead::TimedOut:
            length = i;
            return m_terminator < 0 && i > 0 ? COMM_OK : COMM_TIMEOUT;
        case ByteRead::Failed:
            length = i;
            return COMM_IO_ERROR;
        case ByteRead::Ok:
            break;
        }
        if (m_terminator >= 0 && buffer[i] == m_terminator) {
            length = i + 1;
            return COMM_OK;
        }
    }
    length = buffer.size();
    return COMM_OVERFLOW;
}

int CCommSerial::WriteData(std::span<const unsigned char> data)
{
    if (m_fd < 0)
        return COMM_NOT_OPEN;
    std::size_t done = 0;
    // Each stretch may take the time the rest needs; a stretch that writes nothing fails.
    while (done < data.size()) {
        if (m_interrupted.load())
            return COMM_TIMEOUT;
        const std::size_t left = data.size() - done;
        const auto deadline = DeadlineAfter(std::uint64_t{m_timeouts.writeTotalMultiplier} * left +
                                            m_timeouts.writeTotalConstant);
        bool progressed = false;
        while (done < data.size()) {
            const ssize_t n = ::write(m_fd, data.data() + done, data.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                progressed = true;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return COMM_IO_ERROR;
            const int wait = MillisecondsLeft(deadline);
            if (wait == 0)
                break;
            bool stopped = false;
            const int revents = WaitForLine(m_fd, m_stopFd, POLLOUT, wait, stopped);
            if (stopped)
                return COMM_TIMEOUT;
            if (revents < 0 || (revents & (POLLERR | POLLHUP | POLLNVAL)))
                return COMM_IO_ERROR;
            if (revents == 0)
                break;
        }
        if (!progressed && done < data.size())
            return COMM_IO_ERROR;
    }
    return COMM_OK;
}
