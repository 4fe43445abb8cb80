// "Communications Error!": the Keyvaro kept refusing a message of the running operation. The user
// aborts the operation, ignores the refusal, or retries; after ten seconds the dialog retries by
// itself.
#pragma once

#include "platform/ui/velmorantdialog.h"
#include "platform/ui/wndtimer.h"

#include <QString>

class QLabel;
class QPushButton;

class CTimedARIDlg final : public CVelmorantDialog, public ITimerOwner
{
    Q_OBJECT

public:
    static constexpr unsigned int IDD = 170;
    static constexpr int kCountdownSeconds = 10;

    // The ids of the buttons that end the dialog.
    enum Result : int
    {
        RESULT_ABORT = 1,
        RESULT_IGNORE = 2,
        RESULT_RETRY = 4, // Retry, or the countdown ran out
    };

    explicit CTimedARIDlg(QWidget* parent = nullptr);

    // Set before the dialog opens.
    void SetErrorDescription(const QString& text);
    void SetIgnoreAllowed(bool bAllowed);

    // Each second of the countdown; ticks of other timers are not the countdown's.
    void OnTimer(unsigned int nIDEvent, qint32 nValue) override;
    // The countdown's timer (its id is 0 while it does not run).
    const CWndTimer& GetTimer() const { return m_timer; }
    int GetSecondsLeft() const { return m_nSecondsLeft; }
    QString GetCountdownText() const;
    QString GetErrorDescription() const;
    bool IsIgnoreEnabled() const;

    // Ignore and Esc; nothing when ignoring is not allowed.
    void reject() override;
    void done(int nResult) override;

protected:
    // The countdown starts when the dialog opens.
    void showEvent(QShowEvent* event) override;

private:
    void ShowCountdown();

    QPushButton* m_pIgnore;
    QLabel* m_pError;
    QLabel* m_pCountdown;
    int m_nSecondsLeft = kCountdownSeconds;
    bool m_bIgnoreAllowed = true;
    bool m_bOpened = false;
    CWndTimer m_timer;
};
