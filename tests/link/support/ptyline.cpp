/*
 * Gives a test both ends of a serial line: it holds the pseudo-terminal's master while the port
 * under test opens the slave by path. Opening comes first, then the time-outs, then the framing.
 */
#include "link/support/ptyline.h"

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace linktest {

// Does not throw: if a step fails the slave path stays empty and IsValid returns false.
CPseudoTerminal::CPseudoTerminal()
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0 &&
        ::ptsname_r(m_master, name, sizeof name) == 0)
        m_slave = QString::fromLocal8Bit(name);
}

CPseudoTerminal::~CPseudoTerminal()
{
    CloseMaster();
}

void CPseudoTerminal::CloseMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

// A partial write counts as failure.
bool CPseudoTerminal::Send(const QByteArray& bytes) const
{
    return ::write(m_master, bytes.constData(), static_cast<std::size_t>(bytes.size())) == bytes.size();
}

// waitMs starts afresh for each chunk, so the total wait can be longer. The result can also exceed
// count, since a read takes up to 512 bytes: with count 4 and 10 bytes waiting, all 10 come back.
QByteArray CPseudoTerminal::Receive(int count, int waitMs) const
{
    QByteArray got;
    while (got.size() < count) {
        pollfd p{m_master, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0)
            break;
        char buf[512];
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0)
            break;
        got.append(buf, static_cast<qsizetype>(n));
    }
    return got;
}

SerialTimeouts QuickTimeouts(std::uint32_t readMs)
{
    SerialTimeouts t;
    t.readTotalConstant = readMs;
    t.writeTotalMultiplier = 1;
    t.writeTotalConstant = 200;
    return t;
}

// pty is declared before serial, so the port is destroyed first.
CPtyLine::CPtyLine(ICommActivitySink* sink) : serial(sink) {}

// error must not be null; it is written only on failure.
bool CPtyLine::Open(QString* error)
{
    if (!pty.IsValid()) {
        *error = QStringLiteral("no pseudo-terminal");
        return false;
    }
    const int opened = serial.Open(pty.SlavePath());
    if (opened != COMM_OK) {
        *error = QStringLiteral("opening %1 gave %2").arg(pty.SlavePath()).arg(opened);
        return false;
    }
    return true;
}

bool CPtyLine::Open(std::uint32_t readMs, int terminator, QString* error)
{
    if (!Open(error))
        return false;
    const int set = serial.SetTimeouts(QuickTimeouts(readMs));
    if (set != COMM_OK) {
        *error = QStringLiteral("setting the time-outs gave %1").arg(set);
        return false;
    }
    serial.SetFraming(-1, terminator);
    return true;
}

} // namespace linktest
