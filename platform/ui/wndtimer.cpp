/*
 * Runs one QTimer and passes its timeouts on as ticks with an id and a value. Start and Arm run
 * the first interval, and OnTick changes to the repeat interval after the first tick. Arm and Stop
 * both change m_nArmings, by which OnTick sees that a receiver stepped in.
 */
#include "platform/ui/wndtimer.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <limits>

namespace {

std::atomic<unsigned int> g_timersConstructed{0};

int Milliseconds(unsigned int interval)
{
    // QTimer takes an int: larger intervals are capped at 2147483647 instead of turning negative.
    return static_cast<int>(std::min<unsigned int>(interval, std::numeric_limits<int>::max()));
}

} // namespace

CWndTimer::CWndTimer(QObject* parent) : QObject(parent), m_nConfiguredId(++g_timersConstructed) {}

CWndTimer::~CWndTimer()
{
    Stop();
}

void CWndTimer::Start(unsigned int nInterval)
{
    Stop();
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setTimerType(Qt::PreciseTimer);
        connect(m_timer, &QTimer::timeout, this, &CWndTimer::OnTick);
    }
    m_nFirst = nInterval;
    m_nRepeat = nInterval;
    m_nCurrentId = m_nConfiguredId;
    m_bOneShot = false;
    m_nValue = 0;
    Arm();
}

void CWndTimer::SetIntervals(unsigned int nFirst, int nRepeat)
{
    m_nFirst = nFirst;
    m_nRepeat = nRepeat < 0 ? nFirst : static_cast<unsigned int>(nRepeat);
    if (m_bRunning)
        Arm();
}

void CWndTimer::SetUserValue(qint32 nValue)
{
    m_nValue = nValue;
    if (m_bRunning)
        Arm();
}

void CWndTimer::Arm()
{
    if (!m_timer)
        return;
    m_timer->stop();
    ++m_nArmings;
    m_nCurrentId = m_nConfiguredId;
    m_timer->start(Milliseconds(m_nFirst));
    m_bRunning = true;
    // With 500 and 100 the ticks come after 500, 600 and 700 ms; equal intervals need no restart,
    // as QTimer repeats by itself.
    m_bFirstTickPending = m_nFirst != m_nRepeat;
}

void CWndTimer::Stop()
{
    if (!m_bRunning)
        return;
    m_timer->stop();
    ++m_nArmings;
    m_nCurrentId = 0;
    m_bRunning = false;
}

void CWndTimer::OnTick()
{
    if (!m_bRunning)
        return;
    const quint64 armings = m_nArmings;
    // Tested before any member is read, since a receiver may have deleted this object.
    const QPointer<CWndTimer> alive(this);
    Q_EMIT ticked(m_nCurrentId, m_nValue);
    // A receiver that armed, stopped or destroyed the timer has decided already.
    if (!alive || armings != m_nArmings)
        return;
    if (m_bOneShot) {
        Stop();
    } else if (m_bFirstTickPending) {
        m_bFirstTickPending = false;
        m_timer->start(Milliseconds(m_nRepeat));
    }
}
