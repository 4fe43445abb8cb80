/*
 * Drives the countdown from the dialog's first showing: showEvent resets the count and starts a
 * one-second timer, OnTimer lowers the count, and done stops the timer whichever way the dialog
 * ends.
 */
#include "shell/online/countdowndialog.h"

#include "platform/uiservices.h"
#include "shell/online/countdowntext.h"

#include <QLabel>
#include <utility>

CCountdownDialog::CCountdownDialog(unsigned int nIDTemplate, int nRetryResult, QWidget* parent)
    : CVelmorantDialog(nIDTemplate, parent), m_nRetryResult(nRetryResult), m_pCountdown(new QLabel(this))
{
    m_pCountdown->setObjectName(QStringLiteral("countdownText"));
    connect(&m_timer, &CWndTimer::ticked, this, &CCountdownDialog::OnTimer);
    ShowCountdown();
}

void CCountdownDialog::showEvent(QShowEvent* event)
{
    CVelmorantDialog::showEvent(event);
    // std::exchange returns the old value, so showing the dialog again does not restart the count.
    if (std::exchange(m_bOpened, true))
        return;
    m_nSecondsLeft = kCountdownSeconds;
    ShowCountdown();
    OnOpened();
    m_timer.Start(1000);
    UiServices().Beep();
}

void CCountdownDialog::OnTimer(unsigned int nIDEvent, qint32 nValue)
{
    Q_UNUSED(nValue);
    if (nIDEvent == 0 || nIDEvent != m_timer.GetTimerId())
        return;
    // From 10, the tenth tick reaches 0 and ends the dialog.
    --m_nSecondsLeft;
    ShowCountdown();
    if (m_nSecondsLeft <= 0)
        done(m_nRetryResult);
}

QString CCountdownDialog::GetCountdownText() const
{
    return m_pCountdown->text();
}

void CCountdownDialog::ShowCountdown()
{
    m_pCountdown->setText(CountdownText(m_nSecondsLeft));
}

void CCountdownDialog::done(int nResult)
{
    m_timer.Stop();
    CVelmorantDialog::done(nResult);
}
