/*
 * Follows a running upload on screen until it ends, fails or is given up. The constructor builds
 * the widgets and takes the bar's range from the upload source if the total is known by then.
 * After that OnUploadProgress drives everything: it moves the bar, switches the dialog to its
 * failed state, or ends it with a result. A failure is final for the dialog: later notices are
 * ignored and the button, now reading OK, only closes it.
 */
#include "shell/online/dlgsaveasonlineprogress.h"

#include "link/datamgr.h"
#include "platform/appstate.h"
#include "platform/stringtable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace {

constexpr unsigned int IDS_FAILED = 2254;             // "FAILED:  "
constexpr unsigned int IDS_ABORTED_BY_USER = 2261;    // "the operation was aborted by the user"
constexpr unsigned int IDS_LOST_COMMUNICATION = 2262; // "lost communication with the Keyvaro"
constexpr unsigned int IDS_REASON_UNKNOWN = 2263;     // "reason unknown"

// A negative nDone doubles as the failure code; these two have a reason text of their own.
constexpr qint64 kFailedLinkLost = -2;
constexpr qint64 kFailedAbortedByUser = -1;

// Holds no state: each query reads the data manager at the moment of the call.
class CDataMgrUpload final : public IUploadProgress
{
public:
    bool IsUploadProgressRunning() const override { return theDataMgr().IsUploadProgressRunning(); }
    int GetUploadProgressTotal() const override { return theDataMgr().GetUploadProgressTotal(); }
};

// The static object lives until the program exits, so the reference kept in m_upload outlives the
// dialog.
const IUploadProgress& DataMgrUpload()
{
    static const CDataMgrUpload upload;
    return upload;
}

} // namespace

QString UploadFailureText(qint64 code)
{
    // Starts from the fallback, so -2 gives "FAILED:  lost communication with the Keyvaro" and an
    // unlisted code such as -7 gives "FAILED:  reason unknown".
    unsigned int reason = IDS_REASON_UNKNOWN;
    if (code == kFailedLinkLost)
        reason = IDS_LOST_COMMUNICATION;
    else if (code == kFailedAbortedByUser)
        reason = IDS_ABORTED_BY_USER;
    return vm::LoadString(IDS_FAILED) + vm::LoadString(reason);
}

CDlgSaveAsOnlineProgress::CDlgSaveAsOnlineProgress(QWidget* parent)
    : CDlgSaveAsOnlineProgress(DataMgrUpload(), parent)
{}

CDlgSaveAsOnlineProgress::CDlgSaveAsOnlineProgress(const IUploadProgress& upload, QWidget* parent)
    : CVelmorantDialog(IDD, parent), m_upload(upload), m_pProgress(new QProgressBar(this)),
      m_pState(new QLabel(QStringLiteral("Uploading ..."), this)),
      m_pCancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setWindowTitle(QStringLiteral("Uploading..."));
    auto* text =
        new QLabel(QStringLiteral("The Keyvaro data is being uploaded from the Keyvaro.\nThis may take "
                                  "up to several minutes, please be patient."),
                   this);
    text->setObjectName(QStringLiteral("uploadText"));
    m_pState->setObjectName(QStringLiteral("stateText"));
    m_pProgress->setObjectName(QStringLiteral("progressBar"));
    m_pCancel->setObjectName(QStringLiteral("cancelButton"));

    // A total not known yet leaves the bar empty rather than busy; the first progress notice sets it.
    const int total = m_upload.GetUploadProgressTotal();
    m_bRangeKnown = total > 0;
    // The top is 1 for an unknown total because QProgressBar shows a range of 0 to 0 as busy.
    m_pProgress->setRange(0, m_bRangeKnown ? total : 1);
    m_pProgress->setValue(0);
    m_pProgress->setTextVisible(false);
    m_pProgress->setMinimumWidth(320);
    m_pCancel->setDefault(true);
    connect(m_pCancel, &QPushButton::clicked, this, &CDlgSaveAsOnlineProgress::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pCancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addSpacing(6);
    layout->addWidget(m_pState);
    layout->addWidget(m_pProgress);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// The order of the tests matters: a failure is looked for before the total, because a failure
// notice with nTotal 0 would otherwise reach the end of the method and close the dialog as
// finished.
void CDlgSaveAsOnlineProgress::OnUploadProgress(qint64 nDone, qint64 nTotal)
{
    // The first failure stays on screen.
    if (m_bFailed)
        return;
    if (nDone < 0) {
        m_bFailed = true;
        m_pState->setText(UploadFailureText(nDone));
        m_pProgress->setValue(0);
        // Only the label changes; the click still runs reject, so OK after a failure ends with
        // RESULT_CANCELLED.
        m_pCancel->setText(QStringLiteral("OK"));
        return;
    }
    // No upload has a negative number of requests: the notice carries nothing to show.
    if (nTotal < 0)
        return;
    // Both must hold for the upload to count as running: a nonzero total that arrives after the
    // data manager has stopped is treated as the end.
    if (nTotal != 0 && m_upload.IsUploadProgressRunning()) {
        if (theAppState().GetMode() != MODE_ONLINE) {
            m_pProgress->setValue(0);
            QDialog::done(RESULT_CANCELLED);
            return;
        }
        if (!m_bRangeKnown) {
            m_bRangeKnown = true;
            m_pProgress->setRange(
                0, static_cast<int>(std::min<qint64>(nTotal, std::numeric_limits<int>::max())));
        }
        // Notices may arrive out of turn, or count past the total the bar was given.
        const int pos = static_cast<int>(std::min<qint64>(nDone, m_pProgress->maximum()));
        if (pos > m_nHighestPos) {
            m_nHighestPos = pos;
            m_pProgress->setValue(pos);
        }
        return;
    }
    // Fills the bar even if the last count shown was below the top.
    m_pProgress->setValue(m_pProgress->maximum());
    QDialog::done(RESULT_FINISHED);
}

QString CDlgSaveAsOnlineProgress::GetStateText() const
{
    return m_pState->text();
}

QString CDlgSaveAsOnlineProgress::GetButtonText() const
{
    return m_pCancel->text();
}

int CDlgSaveAsOnlineProgress::GetPosition() const
{
    return m_pProgress->value();
}

int CDlgSaveAsOnlineProgress::GetRange() const
{
    return m_pProgress->maximum();
}

void CDlgSaveAsOnlineProgress::reject()
{
    // Only ends the dialog: IUploadProgress has no call to stop an upload, so the caller learns of
    // the cancel from the result.
    QDialog::done(RESULT_CANCELLED);
}
