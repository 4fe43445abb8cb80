/*
 * Tells the user whether the connection is lost or restored. SetConnected is the only place that
 * changes the state, and it switches text, icon, button and timer together. A restored dialog
 * closes by its timer or by OK; a lost one stays until the user cancels and m_cancelCheck, if set,
 * agrees. Both ways end in done, which stops the timer. The count of losses is shared by all
 * instances.
 */
#include "shell/online/dlgicomstatus.h"

#include "link/linkevents.h"
#include "platform/stringtable.h"
#include "platform/ui/artworkicon.h"
#include "platform/ui/help.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Raised on the user-interface thread only.
int g_nLostConnections = 0;

constexpr int kIconSize = 32;
constexpr int kCommFailLinkLost = -2;

// The icons of the two states, from the program's own artwork.
const QString kRestoredIcon = QStringLiteral("connection-restored"); // 177
const QString kLostIcon = QStringLiteral("connection-lost");         // 178

} // namespace

CDlgIcomStatus::CDlgIcomStatus(QWidget* parent)
    : QDialog(parent), m_pIcon(new QLabel(this)), m_pOk(new QPushButton(QStringLiteral("&OK"), this)),
      m_pText(new QLabel(this)), m_pCancel(new QPushButton(QStringLiteral("&Cancel"), this))
{
    connect(&m_timer, &CWndTimer::ticked, this, &CDlgIcomStatus::OnTimer);
    setWindowTitle(QStringLiteral("Connection Status"));
    m_pIcon->setObjectName(QStringLiteral("statusIcon"));
    m_pIcon->setFixedSize(kIconSize, kIconSize);
    m_pText->setObjectName(QStringLiteral("statusText"));
    m_pText->setWordWrap(true);
    m_pText->setFixedWidth(340);
    m_pText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pOk->setObjectName(QStringLiteral("okButton"));
    m_pCancel->setObjectName(QStringLiteral("cancelButton"));
    connect(m_pOk, &QPushButton::clicked, this, &CDlgIcomStatus::accept);
    connect(m_pCancel, &QPushButton::clicked, this, &CDlgIcomStatus::reject);

    auto* message = new QHBoxLayout;
    message->addWidget(m_pIcon, 0, Qt::AlignTop);
    message->addSpacing(10);
    message->addWidget(m_pText, 1);
    // The two buttons share one place: only one of them shows at a time.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pOk);
    buttons->addWidget(m_pCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(message);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    SetConnected(STATE_LOST);
}

// Zero and positive codes count as a lost link, but only two of the negative ones do;
// OnCommFailure ignores the rest and leaves the state as it is.
bool CDlgIcomStatus::IsLinkLost(int nCode)
{
    return nCode >= 0 || nCode == kCommFailLinkLost || nCode == COMMFAIL_UNKNOWN_SESSION;
}

void CDlgIcomStatus::OnCommFailure(int nCode)
{
    if (IsLinkLost(nCode))
        SetConnected(STATE_LOST);
}

void CDlgIcomStatus::SetConnected(int nState)
{
    if (nState != STATE_LOST && nState != STATE_RESTORED)
        return;
    // A repeated report changes nothing, so several failures in a row count as one loss and a
    // second restore does not start the closing time again.
    if (nState == m_nConnected)
        return;
    m_nConnected = nState;
    const bool bRestored = nState == STATE_RESTORED;
    if (bRestored) {
        m_pText->setText(vm::LoadString(IDS_CONNECTION_RESTORED));
        m_timer.Start(kRestoredCloseMs);
    } else {
        ++g_nLostConnections;
        m_pText->setText(vm::LoadString(IDS_CONNECTION_LOST));
        // Lost again: only a new restore may close the dialog.
        m_timer.Stop();
    }
    m_pIcon->setPixmap(ArtworkIcon(bRestored ? kRestoredIcon : kLostIcon).pixmap(kIconSize, kIconSize));
    QPushButton* shown = bRestored ? m_pOk : m_pCancel;
    QPushButton* hidden = bRestored ? m_pCancel : m_pOk;
    // The default role moves to the visible button, so that Enter gives the answer the user can
    // see.
    hidden->setDefault(false);
    hidden->hide();
    shown->show();
    shown->setDefault(true);
    shown->setFocus();
}

void CDlgIcomStatus::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The focus is set again because SetConnected may have run before the window was on screen.
    ShownButton()->setFocus();
}

void CDlgIcomStatus::keyPressEvent(QKeyEvent* event)
{
    // Only F1 without modifiers opens the help. Other keys go to QDialog, which turns Escape into
    // reject.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        event->accept();
        CHelp::WinHelp(DialogHelpId(IDD), HelpCommand::Context);
        return;
    }
    QDialog::keyPressEvent(event);
}

void CDlgIcomStatus::OnTimer(unsigned int nIDEvent, qint32 nValue)
{
    Q_UNUSED(nValue);
    // The state is tested as well as the timer, so a tick cannot close a dialog that has gone back
    // to lost.
    if (nIDEvent != 0 && nIDEvent == m_timer.GetTimerId() && m_nConnected == STATE_RESTORED)
        done(RESULT_RESTORED);
}

// An accept that arrives while the link is lost is treated as a cancel, not as a restore.
void CDlgIcomStatus::accept()
{
    if (m_nConnected == STATE_RESTORED)
        done(RESULT_RESTORED);
    else
        CancelWhileLost();
}

void CDlgIcomStatus::reject()
{
    // Once restored, Escape and the close box do nothing; the dialog ends by OK or by its timer.
    if (m_nConnected != STATE_RESTORED)
        CancelWhileLost();
}

// Without a check the cancel takes effect at once; a check that returns false keeps the dialog
// open.
void CDlgIcomStatus::CancelWhileLost()
{
    // The check may ask its own question; what the user chose there holds even when the link came
    // back meanwhile.
    if (m_cancelCheck && !m_cancelCheck())
        return;
    done(RESULT_CANCEL);
}

void CDlgIcomStatus::done(int nResult)
{
    m_timer.Stop();
    QDialog::done(nResult);
}

QPushButton* CDlgIcomStatus::ShownButton() const
{
    return m_nConnected == STATE_RESTORED ? m_pOk : m_pCancel;
}

QString CDlgIcomStatus::GetText() const
{
    return m_pText->text();
}

bool CDlgIcomStatus::IsOkShown() const
{
    // isHidden reads the button's own state, so the answer also holds before the dialog is shown,
    // when isVisible would still be false.
    return !m_pOk->isHidden();
}

bool CDlgIcomStatus::IsCancelShown() const
{
    return !m_pCancel->isHidden();
}

int CDlgIcomStatus::GetLostConnectionCount()
{
    return g_nLostConnections;
}

void CDlgIcomStatus::ResetLostConnectionCount()
{
    g_nLostConnections = 0;
}
