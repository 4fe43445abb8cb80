// A timer that emits its ticks, with a first interval that may differ from the repeat interval and
// an optional single tick. Each timer has its own id, so that a receiver of several timers tells
// their ticks apart. UI thread only.
#pragma once

#include <QObject>
#include <QtGlobal>

class QTimer;

class CWndTimer : public QObject
{
    Q_OBJECT

public:
    explicit CWndTimer(QObject* parent = nullptr);
    ~CWndTimer() override;

    // Stops a running timer, sets both intervals to nInterval, clears one-shot and the value, and
    // arms.
    void Start(unsigned int nInterval);
    // A negative repeat interval means the same as the first. A running timer is armed again.
    void SetIntervals(unsigned int nFirst, int nRepeat = -1);
    // Passed with each tick. A running timer is armed again.
    void SetUserValue(qint32 nValue);
    // Stop after the next tick. Start clears it.
    void SetOneShot(bool bOneShot) { m_bOneShot = bOneShot; }
    // Starts counting again with the first interval; nothing before the first Start.
    void Arm();
    void Stop();

    bool IsRunning() const { return m_bRunning; }
    // The id of the running timer, 0 when none runs.
    unsigned int GetTimerId() const { return m_nCurrentId; }
    // The id this timer runs under, from 1 upwards in the order the timers were constructed.
    unsigned int GetConfiguredId() const { return m_nConfiguredId; }
    unsigned int GetFirstInterval() const { return m_nFirst; }
    unsigned int GetRepeatInterval() const { return m_nRepeat; }

Q_SIGNALS:
    // nIDEvent is the timer's current id; nValue the value set with SetUserValue. A receiver may
    // arm, stop or destroy the timer.
    void ticked(unsigned int nIDEvent, qint32 nValue);

private:
    void OnTick();

    const unsigned int m_nConfiguredId;
    QTimer* m_timer = nullptr; // created by the first Start
    unsigned int m_nCurrentId = 0;
    unsigned int m_nFirst = 1000;
    unsigned int m_nRepeat = 1000;
    bool m_bOneShot = false;
    bool m_bRunning = false;
    bool m_bFirstTickPending = false;
    qint32 m_nValue = 0;
    // Counts the armings, so that a tick can tell whether a receiver armed or stopped it meanwhile.
    quint64 m_nArmings = 0;
};
