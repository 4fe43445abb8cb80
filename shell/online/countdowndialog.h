// The base of the dialogs that try again by themselves: from its opening the dialog counts ten
// seconds down on its countdown line and then ends with its retry result, unless the user answers
// first.
#pragma once

#include "platform/ui/velmorantdialog.h"
#include "platform/ui/wndtimer.h"

#include <QString>

class QLabel;

class CCountdownDialog : public CVelmorantDialog
{
    Q_OBJECT

public:
    static constexpr int kCountdownSeconds = 10;

    // nRetryResult: what the dialog ends with when the countdown runs out.
    CCountdownDialog(unsigned int nIDTemplate, int nRetryResult, QWidget* parent);

    // Each second of the countdown; ticks of other timers are not the countdown's.
    void OnTimer(unsigned int nIDEvent, qint32 nValue);
    // The countdown's timer (its id is 0 while it does not run).
    const CWndTimer& GetTimer() const { return m_timer; }
    int GetSecondsLeft() const { return m_nSecondsLeft; }
    QString GetCountdownText() const;

    void done(int nResult) override;

protected:
    // The countdown line, for the dialog's layout.
    QLabel* CountdownLabel() const { return m_pCountdown; }
    // Runs once, when the dialog first opens, before the countdown starts.
    virtual void OnOpened() {}
    void showEvent(QShowEvent* event) override;

private:
    void ShowCountdown();

    const int m_nRetryResult;
    QLabel* m_pCountdown;
    CWndTimer m_timer;
    int m_nSecondsLeft = kCountdownSeconds;
    bool m_bOpened = false;
};
