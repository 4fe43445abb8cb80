/*
 * Carries a termination signal out of its handler, where hardly any call is allowed, into the
 * event loop through a pipe. The descriptors are globals because a handler receives no object,
 * hence the single instance. Construction makes pipe, notifier and handlers in that order;
 * destruction undoes them in reverse.
 */
#include "shell/termsignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe the handler writes to; -1 while no handlers are installed.
volatile sig_atomic_t g_writeFd = -1;
int g_readFd = -1;

// Async-signal-safe: one write, errno kept. A full pipe already holds a request to close.
extern "C" void OnTerminationSignal(int nSignal)
{
    const int savedErrno = errno;
    const int fd = g_writeFd;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(nSignal);
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

CTerminationSignals::CTerminationSignals(QObject* parent) : QObject(parent)
{
    Q_ASSERT(g_writeFd < 0);
    int fds[2] = {-1, -1};
    // Non-blocking at both ends: a full pipe cannot stall the handler, and an empty one ends the
    // loop in OnReadable.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("No pipe for the termination signals: %s", strerror(errno));
        return;
    }
    g_readFd = fds[0];
    g_writeFd = fds[1];
    m_pNotifier = new QSocketNotifier(g_readFd, QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &CTerminationSignals::OnReadable);

    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // System calls that can be resumed after the handler continue instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &m_previous[i]);
    m_bInstalled = true;
}

CTerminationSignals::~CTerminationSignals()
{
    if (!m_bInstalled)
        return;
    // Handlers go first, so no later signal writes to a closed or reused descriptor.
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &m_previous[i], nullptr);
    const int writeFd = g_writeFd;
    g_writeFd = -1;
    delete m_pNotifier;
    ::close(writeFd);
    ::close(g_readFd);
    g_readFd = -1;
}

void CTerminationSignals::OnReadable()
{
    unsigned char bytes[16];
    ssize_t n = 0;
    // With 20 bytes waiting, reads return 16, then 4, then -1.
    while ((n = ::read(g_readFd, bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i)
            Q_EMIT Received(bytes[i]);
    }
}
