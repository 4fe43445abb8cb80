// "Exclusive Control Denied": the Keyvaro refused control for a send; the dialog counts ten seconds
// down and then lets the send ask again, unless the user retries at once or gives the send up.
#pragma once

#include "platform/ui/velmorantdialog.h"
#include "platform/ui/wndtimer.h"

#include <QString>

class QLabel;

class CExclCtlRetry final : public CVelmorantDialog, public ITimerOwner
{
    Q_OBJECT

public:
    static constexpr unsigned int IDD = 169;
    static constexpr int kCountdownSeconds = 10;

    enum Result : int
    {
        RESULT_RETRY = 1, // Retry Now, or the countdown ran out
        RESULT_ABORT = 2,
    };

    explicit CExclCtlRetry(QWidget* parent = nullptr);

    // Each second of the countdown; ticks of other timers are not the countdown's.
    void OnTimer(unsigned int nIDEvent, qint32 nValue) override;
    // The countdown's timer (its id is 0 while it does not run).
    const CWndTimer& GetTimer() const { return m_timer; }
    int GetSecondsLeft() const { return m_nSecondsLeft; }
    QString GetCountdownText() const;

    // Abort and Esc.
    void reject() override;
    void done(int nResult) override;

protected:
    // The countdown starts when the dialog opens.
    void showEvent(QShowEvent* event) override;

private:
    void ShowCountdown();

    QLabel* m_pCountdown;
    CWndTimer m_timer;
    int m_nSecondsLeft = kCountdownSeconds;
    bool m_bOpened = false;
};
