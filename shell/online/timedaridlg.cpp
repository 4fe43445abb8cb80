/*
 * Asks what to do about a refused message and answers with abort, retry or ignore.
 * CCountdownDialog runs the countdown and is given RESULT_RETRY as its result, the same as the
 * default button's. The caller sets the error text and whether ignoring is allowed;
 * m_bIgnoreAllowed holds that choice and governs both the Ignore button and reject.
 */
#include "shell/online/timedaridlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CTimedARIDlg::CTimedARIDlg(QWidget* parent)
    : CCountdownDialog(IDD, RESULT_RETRY, parent),
      m_pIgnore(new QPushButton(QStringLiteral("&Ignore"), this)), m_pError(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Communications Error!"));
    auto* headline = new QLabel(
        QStringLiteral("An error occurred that could affect the outcome of this operation:"), this);
    headline->setObjectName(QStringLiteral("headlineText"));
    m_pError->setObjectName(QStringLiteral("errorText"));
    m_pError->setWordWrap(true);
    m_pError->setMinimumWidth(340);
    m_pError->setContentsMargins(12, 0, 0, 0);

    auto* abort = new QPushButton(QStringLiteral("&Abort"), this);
    abort->setObjectName(QStringLiteral("abortButton"));
    auto* retry = new QPushButton(QStringLiteral("&Retry"), this);
    retry->setObjectName(QStringLiteral("retryButton"));
    // Enter does what the countdown would do.
    retry->setDefault(true);
    m_pIgnore->setObjectName(QStringLiteral("ignoreButton"));
    connect(abort, &QPushButton::clicked, this, [this] { done(RESULT_ABORT); });
    connect(retry, &QPushButton::clicked, this, [this] { done(RESULT_RETRY); });
    // Ignore shares reject with Esc, so one test of the flag covers both.
    connect(m_pIgnore, &QPushButton::clicked, this, &CTimedARIDlg::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(abort);
    buttons->addWidget(retry);
    buttons->addWidget(m_pIgnore);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(headline);
    layout->addSpacing(4);
    layout->addWidget(m_pError);
    layout->addSpacing(8);
    layout->addWidget(CountdownLabel());
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CTimedARIDlg::SetErrorDescription(const QString& text)
{
    m_pError->setText(text);
}

// Keeps the flag and the button in step, since reject goes by the flag and the user sees the
// button.
void CTimedARIDlg::SetIgnoreAllowed(bool bAllowed)
{
    m_bIgnoreAllowed = bAllowed;
    m_pIgnore->setEnabled(bAllowed);
}

// Sets the button from the flag again, so it matches what reject will do whatever state it was
// left in.
void CTimedARIDlg::OnOpened()
{
    m_pIgnore->setEnabled(m_bIgnoreAllowed);
}

QString CTimedARIDlg::GetErrorDescription() const
{
    return m_pError->text();
}

bool CTimedARIDlg::IsIgnoreEnabled() const
{
    return m_pIgnore->isEnabled();
}

void CTimedARIDlg::reject()
{
    // Esc arrives here even with the button disabled; when ignoring is not allowed the dialog
    // stays open and the user must abort or retry.
    if (m_bIgnoreAllowed)
        done(RESULT_IGNORE);
}
