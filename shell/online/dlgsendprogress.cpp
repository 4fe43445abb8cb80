/*
 * Runs one send from start to result while showing its state. The constructor only stores the
 * source; the first showEvent hands it to the session, and the OnSend... notices then change the
 * state text and the bar. The dialog ends through done on completion, on cancel or when ONLINE
 * mode is left. Every failure goes through Fail, which sets m_bFailed; from then on the notices
 * change nothing and the dialog waits for the user to close it.
 */
#include "shell/online/dlgsendprogress.h"

#include "link/sendall.h"
#include "platform/appstate.h"
#include "platform/stringtable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <utility>

namespace {

constexpr unsigned int IDS_FAILED = 2254;         // "FAILED:  "
constexpr unsigned int IDS_REASON_UNKNOWN = 2263; // "reason unknown"

// Passes both calls on to the data manager; ownership of the source moves along with StartSendAll.
class CDataMgrSendSession final : public ISendSession
{
public:
    bool StartSendAll(std::unique_ptr<CSendAll> source, SendContent content) override
    {
        return theDataMgr().StartSendAll(std::move(source), content);
    }
    void AbortSession() override { theDataMgr().AbortSession(); }
};

// One session object serves all dialogs and lives until the program exits, so m_session stays
// valid.
ISendSession& DataMgrSendSession()
{
    static CDataMgrSendSession session;
    return session;
}

} // namespace

CDlgSendProgress::CDlgSendProgress(std::unique_ptr<CSendAll> source, SendContent content,
                                   unsigned int nCaptionId, unsigned int nMessageId, QWidget* parent)
    : CDlgSendProgress(DataMgrSendSession(), std::move(source), content, nCaptionId, nMessageId, parent)
{}

CDlgSendProgress::CDlgSendProgress(ISendSession& session, std::unique_ptr<CSendAll> source,
                                   SendContent content, unsigned int nCaptionId, unsigned int nMessageId,
                                   QWidget* parent)
    : CVelmorantDialog(IDD, parent), m_session(session), m_source(std::move(source)), m_content(content),
      m_pProgress(new QProgressBar(this)), m_pCancel(new QPushButton(QStringLiteral("Cancel"), this)),
      m_pState(new QLabel(vm::LoadString(IDS_SEND_STATE_INITIAL), this)),
      m_pMessage(new QLabel(vm::LoadString(nMessageId), this))
{
    setWindowTitle(vm::LoadString(nCaptionId));
    m_pMessage->setObjectName(QStringLiteral("messageText"));
    m_pState->setObjectName(QStringLiteral("stateText"));
    m_pProgress->setObjectName(QStringLiteral("progressBar"));
    m_pCancel->setObjectName(QStringLiteral("cancelButton"));

    // A placeholder that shows an empty bar; a range of 0 to 0 would show as busy. The first
    // OnSendProgress sets the real top.
    m_pProgress->setRange(0, 1);
    m_pProgress->setValue(0);
    m_pProgress->setTextVisible(false);
    m_pProgress->setMinimumWidth(320);
    m_pCancel->setDefault(true);
    // The dialog keeps its shape while the button is hidden during the commit.
    QSizePolicy policy = m_pCancel->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    m_pCancel->setSizePolicy(policy);
    connect(m_pCancel, &QPushButton::clicked, this, &CDlgSendProgress::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pCancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pMessage);
    layout->addSpacing(6);
    layout->addWidget(m_pState);
    layout->addWidget(m_pProgress);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Defined here because deleting a source that was never sent needs the complete CSendAll, which
// the header only declares.
CDlgSendProgress::~CDlgSendProgress() = default;

void CDlgSendProgress::showEvent(QShowEvent* event)
{
    CVelmorantDialog::showEvent(event);
    // exchange returns the old flag, so a dialog that is hidden and shown again does not start a
    // second send with the source already moved away.
    if (std::exchange(m_bStarted, true))
        return;
    // A send that cannot start would otherwise leave the dialog waiting for notices that never come.
    if (!m_session.StartSendAll(std::move(m_source), m_content))
        Fail(vm::LoadString(IDS_REASON_UNKNOWN));
}

void CDlgSendProgress::OnSendInitializing()
{
    if (!m_bFailed)
        m_pState->setText(vm::LoadString(IDS_SEND_STATE_INITIALIZING));
}

// The queued count is not shown; the bar follows OnSendProgress alone.
void CDlgSendProgress::OnSendSending(qint64 nQueued)
{
    Q_UNUSED(nQueued);
    if (!m_bFailed)
        m_pState->setText(vm::LoadString(IDS_SEND_STATE_SENDING));
}

void CDlgSendProgress::OnSendWaiting()
{
    if (m_bFailed)
        return;
    // The Keyvaro is storing the update: it cannot be given up now.
    m_pCancel->hide();
    // Hiding the button is not enough: Esc reaches reject without it, and reject tests the enabled
    // state.
    m_pCancel->setEnabled(false);
    m_pState->setText(vm::LoadString(IDS_SEND_STATE_WAITING));
}

// Turns a falling count of what remains into a rising position. If the first notice says 9, the
// top becomes 10 and the bar shows 1; at 4 remaining it shows 6, at 0 it is full. A later count
// above the top, such as 12, shows 0.
void CDlgSendProgress::OnSendProgress(qint64 nRemaining)
{
    if (m_bFailed)
        return;
    // The top must stay within the bar's range, and a count below zero means nothing is left.
    const int remaining =
        static_cast<int>(std::clamp<qint64>(nRemaining, 0, std::numeric_limits<int>::max() - 1));
    // The top is at least 1, so 0 can mean "not set yet", and the clamp above keeps the addition
    // from overflowing.
    if (m_nProgressTop == 0) {
        m_nProgressTop = remaining + 1;
        m_pProgress->setRange(0, m_nProgressTop);
    }
    if (theAppState().GetMode() != MODE_ONLINE) {
        m_pProgress->setValue(0);
        // Ends through done and not reject, so no AbortSession is sent on this path.
        done(RESULT_CANCELLED);
        return;
    }
    m_pProgress->setValue(std::max(0, m_nProgressTop - remaining));
}

void CDlgSendProgress::OnSendFailed(qint64 nCode)
{
    if (m_bFailed)
        return;
    // A code outside the int range becomes -1, since a plain cast could turn it into another code:
    // 4294967296 would become 0.
    const int code = nCode >= std::numeric_limits<int>::min() && nCode <= std::numeric_limits<int>::max()
                         ? static_cast<int>(nCode)
                         : -1;
    Fail(SendFailureText(code));
}

int CDlgSendProgress::OnSendComplete(qint64 nCode)
{
    // A completion after a failure must not close the dialog, or the reason would vanish before it
    // is read.
    if (m_bFailed)
        return 1;
    // The link gave control back without the Keyvaro storing all of it (a refused message was
    // taken as it was): that is no success, whatever was shown before.
    if (nCode == SENDCOMPLETE_FAILED) {
        Fail(vm::LoadString(IDS_REASON_UNKNOWN));
        return 1;
    }
    // Any code other than SENDCOMPLETE_FAILED counts as success.
    done(RESULT_COMPLETE);
    return 0;
}

void CDlgSendProgress::Fail(const QString& reason)
{
    m_bFailed = true;
    m_pState->setText(vm::LoadString(IDS_FAILED) + reason);
    m_pCancel->setText(QStringLiteral("OK"));
    // Undoes OnSendWaiting. If the button stayed disabled, reject would return at once and the
    // user could not close the failed dialog.
    m_pCancel->setEnabled(true);
    m_pCancel->show();
    m_pCancel->setDefault(true);
}

void CDlgSendProgress::reject()
{
    if (!m_pCancel->isEnabled())
        return;
    // Also runs for OK after a failure, even one where StartSendAll refused, so a session gets
    // this call with no send under way.
    m_session.AbortSession();
    done(RESULT_CANCELLED);
}

QString CDlgSendProgress::GetStateText() const
{
    return m_pState->text();
}

QString CDlgSendProgress::GetMessageText() const
{
    return m_pMessage->text();
}

QString CDlgSendProgress::GetButtonText() const
{
    return m_pCancel->text();
}

bool CDlgSendProgress::IsCancelAvailable() const
{
    // isHidden is true only after an explicit hide; isVisible would also be false before the
    // dialog itself is shown.
    return m_pCancel->isEnabled() && !m_pCancel->isHidden();
}

int CDlgSendProgress::GetPosition() const
{
    return m_pProgress->value();
}

// 1 until the first progress notice has fixed the top.
int CDlgSendProgress::GetRange() const
{
    return m_pProgress->maximum();
}
