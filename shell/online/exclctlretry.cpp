#include "shell/online/exclctlretry.h"

#include "platform/uiservices.h"
#include "shell/online/countdowntext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

CExclCtlRetry::CExclCtlRetry(QWidget* parent) : CVelmorantDialog(IDD, parent), m_pCountdown(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Exclusive Control Denied"));
    auto* headline =
        new QLabel(QStringLiteral("Velmorant could not obtain exlusive control of the Keyvaro!"), this);
    headline->setObjectName(QStringLiteral("deniedText"));
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    auto* reason = new QLabel(QStringLiteral("Exclusive control is required in order to send changes.\nIt is "
                                             "likely that another user is currently sending changes,\nand "
                                             "that you will be granted exclusive control shortly."),
                              this);
    reason->setObjectName(QStringLiteral("reasonText"));
    m_pCountdown->setObjectName(QStringLiteral("countdownText"));

    auto* retry = new QPushButton(QStringLiteral("&Retry Now"), this);
    retry->setObjectName(QStringLiteral("retryButton"));
    retry->setDefault(true);
    auto* abort = new QPushButton(QStringLiteral("&Abort"), this);
    abort->setObjectName(QStringLiteral("abortButton"));
    connect(retry, &QPushButton::clicked, this, [this] { done(RESULT_RETRY); });
    connect(abort, &QPushButton::clicked, this, &CExclCtlRetry::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(retry);
    buttons->addWidget(abort);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(headline);
    layout->addSpacing(4);
    layout->addWidget(reason);
    layout->addSpacing(8);
    layout->addWidget(m_pCountdown);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    ShowCountdown();
}

void CExclCtlRetry::showEvent(QShowEvent* event)
{
    CVelmorantDialog::showEvent(event);
    if (std::exchange(m_bOpened, true))
        return;
    m_nSecondsLeft = kCountdownSeconds;
    ShowCountdown();
    m_timer.Start(1000, this);
    UiServices().Beep();
}

void CExclCtlRetry::OnTimer(unsigned int nIDEvent, qint32 nValue)
{
    Q_UNUSED(nValue);
    if (nIDEvent == 0 || nIDEvent != m_timer.GetTimerId())
        return;
    --m_nSecondsLeft;
    ShowCountdown();
    if (m_nSecondsLeft <= 0)
        done(RESULT_RETRY);
}

QString CExclCtlRetry::GetCountdownText() const
{
    return m_pCountdown->text();
}

void CExclCtlRetry::ShowCountdown()
{
    m_pCountdown->setText(CountdownText(m_nSecondsLeft));
}

void CExclCtlRetry::reject()
{
    done(RESULT_ABORT);
}

void CExclCtlRetry::done(int nResult)
{
    m_timer.Stop();
    CVelmorantDialog::done(nResult);
}
