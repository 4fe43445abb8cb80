// The main frame's online commands (Connect, Send File, Send Changes, Abort Changes), the dialog of
// the running operation that the link's send and upload notices go to, and the dialogs of a link
// failure while ONLINE: Connection Status, the refused-message question and the control retry.
#include "shell/mainframe.h"
#include "tools/commstats/dlgcommstatus.h"

#include "link/datamgr.h"
#include "link/linkevents.h"
#include "link/send/kydatasendall.h"
#include "model/hints.h"
#include "model/objspec.h"
#include "model/velmorantdoc.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/ui/commands.h"
#include "platform/uiservices.h"
#include "screens/select/sendalllistdlg.h"
#include "shell/files/dlgfilepicker.h"
#include "shell/online/dlgicomstatus.h"
#include "shell/online/dlgsaveasonlineprogress.h"
#include "shell/online/dlgsendprogress.h"
#include "shell/online/exclctlretry.h"
#include "shell/online/timedaridlg.h"
#include "shell/setupopen.h"
#include "shell/velmorantapp.h"

#include <QDialog>
#include <QTimer>
#include <memory>

namespace {

// The file dialog's purpose code of Send File.
constexpr unsigned int kSendFilePurpose = 112;
// How often an open refused-message question looks whether the link gave it up.
constexpr int kQuestionWatchMs = 50;

// The send session of the frame's own data manager.
class CFrameSendSession final : public ISendSession
{
public:
    explicit CFrameSendSession(CKYDataMgr& dataMgr) : m_dataMgr(dataMgr) {}
    bool StartSendAll(std::unique_ptr<CSendAll> source, SendContent content) override
    {
        return m_dataMgr.StartSendAll(std::move(source), content);
    }
    void AbortSession() override { m_dataMgr.AbortSession(); }

private:
    CKYDataMgr& m_dataMgr;
};

bool Confirmed(unsigned int nIDPrompt)
{
    const MsgResult answer = UiServices().MessageBox(vm::LoadString(nIDPrompt), MsgButtons::OkCancel,
                                                     MsgIcon::Exclamation, nIDPrompt);
    return answer == MsgResult::Ok || answer == MsgResult::Yes;
}

} // namespace

// --- Commands ----------------------------------------------------------------------------------------

bool CMainFrame::IsOnlineCommand(unsigned int nID)
{
    switch (nID) {
    case ID_ONLINE_CONNECT:
    case ID_ONLINE_SEND_FILE:
    case ID_ONLINE_SEND_CHANGES:
    case ID_ONLINE_ABORT_CHANGES:
        return true;
    default:
        return false;
    }
}

bool CMainFrame::OnOnlineCommand(unsigned int nID)
{
    switch (nID) {
    case ID_ONLINE_CONNECT:
        OnOnlineConnect();
        return true;
    case ID_ONLINE_SEND_FILE:
        OnOnlineSendFile();
        return true;
    case ID_ONLINE_SEND_CHANGES:
        OnOnlineSendChanges();
        return true;
    case ID_ONLINE_ABORT_CHANGES:
        OnOnlineAbortChanges();
        return true;
    default:
        return false;
    }
}

void CMainFrame::OnOnlineConnect()
{
    if (!m_dataMgr.IsBusy()) {
        UiServices().MessageBox(vm::LoadString(IDS_NO_KEYVARO_PRESENT), MsgButtons::Ok, MsgIcon::Exclamation,
                                IDS_NO_KEYVARO_PRESENT);
        return;
    }
    if (m_app.GetMode() == MODE_FILE && m_doc.HasModifiedObjects() &&
        !Confirmed(IDS_CONNECT_CHANGES_NOT_SAVED))
        return;
    // The link is open and polling already: the next status reply checks the Keyvaro's sizes,
    // rebuilds the setup and makes the program ONLINE.
    m_app.SetConfigChecked(false);
    m_dataMgr.UploadInFullAtNextRebuild();
    m_app.SetMode(MODE_CONNECTING);
    m_history.ClearHistories(HistoryClear::OnlineConnect);
}

void CMainFrame::OnOnlineSendChanges()
{
    if (!CDlgSendAllList::Run(&m_doc, this))
        return;
    m_history.ClearHistories(HistoryClear::OnlineSendChanges);
    CFrameSendSession session(m_dataMgr);
    CDlgSendProgress dlg(session, std::make_unique<CKYDataSendAll>(&m_doc), SendContent::SetupChanges,
                         IDS_SENDCHANGES_CAPTION, IDS_SENDCHANGES_MESSAGE, this);
    RunOperationDialog(dlg);
    // The change flags are cleared by the completion notice, once the Keyvaro has stored them.
    Q_EMIT m_doc.UpdateAllViews(nullptr, HINT_REFRESH, 0);
}

void CMainFrame::OnOnlineSendFile()
{
    bool bDropped = false;
    if (m_doc.HasModifiedObjects()) {
        if (!Confirmed(IDS_SENDFILE_CHANGES_NOT_SENT))
            return;
        ClearSetupChangeFlags();
        bDropped = true;
    }

    bool bCancelled = false;
    if (ChooseSendFile()) {
        bool bSent = false;
        if (CDlgSendAllList::Run(&m_doc, this)) {
            CFrameSendSession session(m_dataMgr);
            CDlgSendProgress dlg(session, std::make_unique<CKYDataSendAll>(&m_doc), SendContent::SetupChanges,
                                 IDS_SENDFILE_CAPTION, IDS_SENDFILE_MESSAGE, this);
            bSent = RunOperationDialog(dlg) == CDlgSendProgress::RESULT_COMPLETE;
        }
        if (!bSent) {
            // The file's values are dropped.
            ClearSetupChangeFlags();
            bCancelled = true;
        }
    }
    if (bDropped || bCancelled) {
        m_history.ClearHistories(HistoryClear::OnlineSendFile);
        // With the flags gone the screens would show values the Keyvaro does not have: its own
        // values are read again.
        m_dataMgr.RequestFullUpload();
    }
    m_dataMgr.RequestNamesAndAlphas();
    Q_EMIT m_doc.UpdateAllViews(nullptr, HINT_REFRESH, 0);
}

bool CMainFrame::ChooseSendFile()
{
    CMainFrameOpenTarget target(*this);
    CSettings& settings = m_app.Settings();
    for (;;) {
        CDlgOpenFile dlg(IDS_SETUP_FILE_FILTER, QString(), kSendFilePurpose, IDS_SENDFILE_TITLE,
                         IDS_SENDFILE_TITLE, IDS_SETUP_FILE_DEFEXT,
                         OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_SHOWHELP, this);
        dlg.SetInitialDir(settings.SetupFileDirectory);
        if (dlg.DoModal() != 1)
            return false;
        if (dlg.IsSaveDirectoryChecked())
            m_app.SetSetupFileDirectory(dlg.GetChosenDirectory());
        switch (
            OpenChosenSetupFile(m_app, target, dlg.GetPathName(), false, dlg.IsPreviewRequested(), this)) {
        case SetupOpenResult::Read:
            return true;
        case SetupOpenResult::ReadFailed:
        case SetupOpenResult::OutOfMemory:
            return false;
        case SetupOpenResult::NotSetupFile:
        case SetupOpenResult::Unreadable:
        case SetupOpenResult::Cancelled:
            break;
        }
    }
}

void CMainFrame::OnOnlineAbortChanges()
{
    if (!Confirmed(IDS_ABORT_CHANGES_CONFIRM))
        return;
    m_history.ClearHistories(HistoryClear::OnlineAbortChanges);
    ClearSetupChangeFlags();
    // The edited objects would go on showing the values typed: the Keyvaro's own are read again.
    m_dataMgr.RequestFullUpload();
    Q_EMIT m_doc.UpdateAllViews(nullptr, HINT_REFRESH, 0);
}

void CMainFrame::ClearSetupChangeFlags()
{
    // The alphas keep theirs: they are not part of a send.
    for (const int kind : {OBJ_TRUNK, OBJ_OPTIONS, OBJ_INTERCOM, OBJ_GROUP})
        m_doc.ClearModified(kind);
}

// --- The running operation ---------------------------------------------------------------------------

int CMainFrame::RunOperationDialog(QDialog& dlg)
{
    const QPointer<QDialog> previous = m_pOperationDlg;
    m_pOperationDlg = &dlg;
    const int result = dlg.exec();
    m_pOperationDlg = previous;
    return result;
}

QDialog* CMainFrame::GetOperationDialog() const
{
    return m_pOperationDlg;
}

CDlgIcomStatus* CMainFrame::GetConnectionDialog() const
{
    return m_pConnectionDlg;
}

bool CMainFrame::OnOperationNotice(int nMsg, qint64 wParam, qint64 lParam)
{
    auto* send = qobject_cast<CDlgSendProgress*>(m_pOperationDlg.data());
    switch (nMsg) {
    case UWM_SEND_INITIALIZING:
        if (send)
            send->OnSendInitializing();
        m_dataMgr.QueueFromSource(-1);
        return true;
    case UWM_SEND_SENDING:
        if (send)
            send->OnSendSending(wParam);
        m_dataMgr.StartSending();
        return true;
    case UWM_SEND_WAITING:
        if (send)
            send->OnSendWaiting();
        m_dataMgr.StartCommit();
        return true;
    case UWM_SEND_FAILED:
        if (send)
            send->OnSendFailed(wParam);
        m_dataMgr.AbortSession();
        return true;
    case UWM_SEND_PROGRESS:
        if (send)
            send->OnSendProgress(wParam);
        return true;
    case UWM_SEND_COMPLETE: {
        // Only a send of setup changes that the Keyvaro stored clears the flags; a failed send
        // (whatever its dialog showed) and a send of commands leave them.
        const int answer = send ? send->OnSendComplete(wParam) : (wParam == SENDCOMPLETE_FAILED ? 1 : 0);
        if (answer == 0 && wParam == SENDCOMPLETE_SETUP_SENT)
            ClearSetupChangeFlags();
        return true;
    }
    case UWM_UPLOAD_PROGRESS:
        if (auto* upload = qobject_cast<CDlgSaveAsOnlineProgress*>(m_pOperationDlg.data()))
            upload->OnUploadProgress(wParam, lParam);
        else if (wParam < 0)
            // An upload that cannot be completed is reported by its progress dialog; with none
            // open the user is told here, in the words that dialog would use.
            UiServices().MessageBox(UploadFailureText(wParam), MsgButtons::Ok, MsgIcon::Exclamation, 0);
        return true;
    default:
        return false;
    }
}

void CMainFrame::StopRunningOperation(bool bRefused)
{
    QDialog* dlg = m_pOperationDlg;
    if (!dlg)
        return;
    if (auto* send = qobject_cast<CDlgSendProgress*>(dlg)) {
        m_dataMgr.AbortSession();
        send->OnSendFailed(bRefused ? SENDFAIL_ABORTED : SENDFAIL_LOST_COMMUNICATION);
    } else if (auto* upload = qobject_cast<CDlgSaveAsOnlineProgress*>(dlg)) {
        upload->OnUploadProgress(bRefused ? -1 : UPLOAD_FAILED_LINK_LOST, 0);
    } else {
        dlg->done(2);
    }
}

// --- Link failures while ONLINE ----------------------------------------------------------------------

void CMainFrame::ShowConnectionStatus()
{
    // On the heap: the frame's pointer to it is cleared (QPointer) whichever way it goes.
    auto* dlg = new CDlgIcomStatus(this);
    m_pConnectionDlg = dlg;
    m_bKeepChangesOffline = false;
    dlg->SetCancelCheck([this] { return ConfirmLeaveOnline(); });
    const int result = dlg->exec();
    delete dlg;
    if (result != CDlgIcomStatus::RESULT_CANCEL)
        return;
    StopRunningOperation(false);
    if (m_bKeepChangesOffline) {
        // The unsent edits stay, marked, as an untitled setup of FILE mode.
        m_app.SetMode(MODE_FILE);
        m_dataMgr.DisableRequests();
        m_strFileTitle = vm::LoadString(IDS_UNTITLED);
        UpdateTitle(m_strFileTitle);
    } else {
        NewSetupWithoutQuestions();
    }
    m_bKeepChangesOffline = false;
}

bool CMainFrame::ConfirmLeaveOnline()
{
    m_bKeepChangesOffline = false;
    if (!m_doc.HasModifiedObjects())
        return true;
    const MsgResult answer =
        UiServices().MessageBox(vm::LoadString(IDS_LOST_WITH_CHANGES), MsgButtons::YesNoCancel,
                                MsgIcon::Question, IDS_LOST_WITH_CHANGES);
    if (answer == MsgResult::Yes) {
        m_bKeepChangesOffline = true;
        return true;
    }
    return answer == MsgResult::No;
}

void CMainFrame::RefreshCommunicationStatus()
{
    // A status reply came through: the link is back, and the counters have moved.
    if (m_pConnectionDlg)
        m_pConnectionDlg->SetConnected(CDlgIcomStatus::STATE_RESTORED);
    if (CDlgCommStatus* dlg = CDlgCommStatus::Instance())
        dlg->OnTick();
}

void CMainFrame::OnSetupRebuilt()
{
    m_history.ClearUndo();
}

bool CMainFrame::AskControlRetry()
{
    CExclCtlRetry dlg(this);
    return dlg.exec() == CExclCtlRetry::RESULT_RETRY;
}

void CMainFrame::OnRefusedQuestion(const std::shared_ptr<CRefusedQuestion>& question)
{
    if (question->IsAborted())
        return;
    // Closing the link gives the question up; the dialog asking it then has nothing to answer.
    QTimer watch;
    watch.setInterval(kQuestionWatchMs);
    connect(&watch, &QTimer::timeout, this, [this, question] {
        if (question->IsAborted() && m_pRefusedDlg)
            m_pRefusedDlg->done(CTimedARIDlg::RESULT_IGNORE);
    });
    watch.start();
    question->Answer(OnRefusedMessage(question->GetPair()) == 1 ? 1 : 0);
}

int CMainFrame::OnRefusedMessage(const CDualMessage& pair)
{
    if (!m_pOperationDlg || m_pRefusedDlg || m_bHandlingFailure)
        return m_dataMgr.GetRefusedMessageDefault();
    const std::uint32_t type = pair.GetReply().GetType();
    CTimedARIDlg dlg(this);
    dlg.SetErrorDescription(vm::LoadString(IDS_NAK_RECEIVED).arg(type).arg(type, 2, 16, QLatin1Char('0')));
    m_pRefusedDlg = &dlg;
    const int result = dlg.exec();
    m_pRefusedDlg = nullptr;
    switch (result) {
    case CTimedARIDlg::RESULT_RETRY:
        return 1;
    case CTimedARIDlg::RESULT_ABORT:
        StopRunningOperation(true);
        return 0;
    default:
        // Ignore: the refused reply is taken and the operation goes on.
        return 0;
    }
}

void CMainFrame::OnTransferOfControl()
{
    m_bTransferNotice = true;
    // A failure dialog is open: the notice waits for the user's answer there.
    if (m_bHandlingFailure)
        return;
    if (m_app.GetMode() == MODE_ONLINE)
        UiServices().MessageBox(vm::LoadString(IDS_TRANSFER_OF_CONTROL_DONE), MsgButtons::Ok, MsgIcon::None,
                                IDS_TRANSFER_OF_CONTROL_DONE);
    m_bTransferNotice = false;
}
