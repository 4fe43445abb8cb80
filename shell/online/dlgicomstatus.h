// "Connection Status": shown while the link to the Keyvaro is lost and the worker reconnects in the
// background. The main frame keeps it open from its link-failure handler and switches it with
// SetConnected: back to "lost" on a new link loss, to "restored" on the first status reply after
// the link came back; restored, it closes by itself after ten seconds. Every switch to "lost" is
// counted for the Communication Statistics.
#pragma once

#include "platform/ui/wndtimer.h"

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;

class CDlgIcomStatus final : public QDialog
{
    Q_OBJECT

public:
    static constexpr unsigned int IDD = 173;
    static constexpr unsigned int kRestoredCloseMs = 10000;

    enum State : int
    {
        STATE_UNKNOWN = -1,
        STATE_LOST = 0,
        STATE_RESTORED = 1,
    };

    enum Result : int
    {
        RESULT_RESTORED = 1, // OK, or the restored state's time ran out
        RESULT_CANCEL = 2,   // the user gave up: the program goes to FILE mode
    };

    // Opens in the "lost" state.
    explicit CDlgIcomStatus(QWidget* parent = nullptr);

    // STATE_LOST or STATE_RESTORED; nothing when the state is already that one.
    void SetConnected(int nState);
    int GetConnected() const { return m_nConnected; }
    // A UWM_COMM_FAILURE code while the dialog is open: only a lost link turns it back to "lost";
    // a refused message or a handover to the partner unit leaves it as it is.
    void OnCommFailure(int nCode);
    // Whether a UWM_COMM_FAILURE code reports a lost link (a state >= 0, -2 or -3).
    static bool IsLinkLost(int nCode);

    // The restored state's timer; ticks of other timers are ignored.
    void OnTimer(unsigned int nIDEvent, qint32 nValue);
    const CWndTimer& GetTimer() const { return m_timer; }

    QString GetText() const;
    bool IsOkShown() const;
    bool IsCancelShown() const;

    // The links lost since the program started (or since the last reset), for the Communication
    // Statistics.
    static int GetLostConnectionCount();
    static void ResetLostConnectionCount();

    // Asked before a Cancel of the "lost" state ends the dialog; false keeps the dialog open (the
    // user chose to go on waiting). Without one Cancel ends it at once.
    void SetCancelCheck(std::function<bool()> check) { m_cancelCheck = std::move(check); }

    // OK (or Enter): restored, the dialog ends with RESULT_RESTORED; lost, with RESULT_CANCEL.
    void accept() override;
    // Cancel and Esc: RESULT_CANCEL while lost, nothing once restored.
    void reject() override;
    void done(int nResult) override;

protected:
    void showEvent(QShowEvent* event) override;
    // F1 opens the dialog's help, as in any of the program's windows.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPushButton* ShownButton() const;
    void CancelWhileLost();

    int m_nConnected = STATE_UNKNOWN;
    CWndTimer m_timer;
    QLabel* m_pIcon;
    QPushButton* m_pOk;
    QLabel* m_pText;
    QPushButton* m_pCancel;
    std::function<bool()> m_cancelCheck;
};
