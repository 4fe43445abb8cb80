// The main frame's file commands: New, Open, Merge and Load File, Save and Save As (with the ONLINE
// save through the upload), the release notes, the files dropped on the window, and the file title
// of the caption.
#include "shell/mainframe.h"

#include "link/datamgr.h"
#include "model/assign.h"
#include "model/hints.h"
#include "model/keyvaroconfig.h"
#include "model/kyobject.h"
#include "model/objspec.h"
#include "model/velmorantdoc.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/ui/commands.h"
#include "platform/ui/help.h"
#include "platform/ui/uiservicesqt.h"
#include "platform/uiservices.h"
#include "screens/partialsave/partialsavesheet.h"
#include "shell/files/dlgconfirmsize.h"
#include "shell/files/dlgfilepicker.h"
#include "shell/files/dlgtemplate.h"
#include "shell/online/dlgsaveasonlineprogress.h"
#include "shell/setupopen.h"
#include "shell/velmorantapp.h"

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>

namespace {

// What each file dialog is for; the dialog takes it as its help id.
enum FileDialogPurpose : unsigned int
{
    PURPOSE_PARTIAL_SAVE = 103,
    PURPOSE_PARTIAL_SAVE_ONLINE = 104,
    PURPOSE_SAVE_NAMED = 105,
    PURPOSE_SAVE_UNNAMED = 106,
    PURPOSE_SAVE_ONLINE = 107,
    PURPOSE_OPEN = 108,
    PURPOSE_OPEN_ONLINE = 109,
    PURPOSE_MERGE = 110,
    PURPOSE_LOAD_FILE = 111,
};

// The link stays paused for a save's scope, whichever way the save ends.
class CLinkPause
{
public:
    explicit CLinkPause(CKYDataMgr& dataMgr) : m_dataMgr(dataMgr) { m_dataMgr.PauseLink(); }
    ~CLinkPause() { m_dataMgr.ResumeLink(); }
    // A copy would resume the link a second time when destroyed.
    CLinkPause(const CLinkPause&) = delete;
    CLinkPause& operator=(const CLinkPause&) = delete;

private:
    CKYDataMgr& m_dataMgr;
};

// The folder a file dialog starts in: the stored one, unless it is too long for the dialog.
QString StartFolder(const CSettings& settings)
{
    const QString& folder = settings.SetupFileDirectory;
    // A folder of exactly kMaxFolder characters is already too long. The empty string leaves the
    // choice to the dialog.
    return folder.size() < CDlgFilePicker::kMaxFolder ? folder : QString();
}

// The caption's part for a setup file: its name without the extension.
QString CaptionName(const QString& path)
{
    // Only the last extension goes: "site.v2.abc" is shown as "site.v2".
    return QFileInfo(path).completeBaseName();
}

} // namespace

// --- Dispatch ----------------------------------------------------------------------------------------

bool CMainFrame::IsFileCommand(unsigned int nID)
{
    // Has to name the same ids as the switch in OnFileCommand; a new file command needs a case in
    // both.
    switch (nID) {
    case ID_FILE_NEW:
    case ID_FILE_OPEN:
    case ID_FILE_MERGE:
    case ID_ONLINE_LOAD_FILE:
    case ID_FILE_SAVE:
    case ID_FILE_SAVE_AS:
    case ID_FILE_PARTIAL_SAVE:
    case ID_HELP_RELEASE_NOTES:
        return true;
    default:
        return false;
    }
}

// The result says whether the id was a file command, not whether the command succeeded: a
// cancelled save returns true as well.
bool CMainFrame::OnFileCommand(unsigned int nID)
{
    switch (nID) {
    case ID_FILE_NEW:
        OnFileNew();
        break;
    case ID_FILE_OPEN:
        // Both questions come before the file dialog, and a refusal in the first skips the second.
        if (ConfirmOpen() && CheckConfiguration()) {
            SetFileDialog(IDS_DLG_BUTTON_OPEN, IDS_DLG_BUTTON_OPEN,
                          m_app.GetMode() == MODE_ONLINE ? PURPOSE_OPEN_ONLINE : PURPOSE_OPEN);
            OpenSetupFile(true);
        }
        break;
    case ID_FILE_MERGE:
    case ID_ONLINE_LOAD_FILE:
        OnFileMerge();
        break;
    case ID_FILE_SAVE:
        DoSave(false, false);
        break;
    case ID_FILE_SAVE_AS:
        DoSave(false, true);
        break;
    case ID_FILE_PARTIAL_SAVE:
        DoSave(true, false);
        break;
    case ID_HELP_RELEASE_NOTES:
        OnHelpReleaseNotes();
        break;
    default:
        return false;
    }
    return true;
}

// --- File title --------------------------------------------------------------------------------------

void CMainFrame::SetFileTitle(const QString& title, bool bHasFileName)
{
    // With bHasFileName the title is a full path, which saving later writes to, and the caption
    // shows just its name. Without it the title is plain caption text, such as the untitled name,
    // and is shown as it is.
    m_strFileTitle = title;
    m_bHasFileName = bHasFileName;
    UpdateTitle(bHasFileName ? CaptionName(title) : title);
}

void CMainFrame::SetFileDialogRunner(SetupFileDialogRunner runner)
{
    // An empty runner brings back the program's own dialogs; calling an empty std::function would
    // throw.
    m_fileDialog = runner ? std::move(runner) : SetupFileDialogRunner(RunSetupFileDialog);
}

void CMainFrame::SetFileDialog(unsigned int title, unsigned int button, unsigned int purpose)
{
    // Kept in members for the next OpenSetupFile or SaveSetupFile, which fill their dialog request
    // from them. Saves pass 0 for the button, since a save request takes no button caption.
    m_strDlgTitle = vm::LoadString(title);
    m_strDlgButton = button != 0 ? vm::LoadString(button) : QString();
    m_nDlgPurpose = purpose;
}

// --- Questions ---------------------------------------------------------------------------------------

bool CMainFrame::Ask(unsigned int question)
{
    // The id serves twice, as the string to show and as its help topic. Any answer but OK counts
    // as a refusal.
    return UiServices().MessageBox(vm::LoadString(question), MsgButtons::OkCancel, MsgIcon::Exclamation,
                                   question) == MsgResult::Ok;
}

bool CMainFrame::ConfirmOpen()
{
    // Unsaved changes are asked about in every mode. Without changes only ONLINE mode asks, so an
    // unmodified setup in file mode is replaced without a question.
    const bool bOnline = m_app.GetMode() == MODE_ONLINE;
    if (m_doc.HasModifiedObjects())
        return Ask(bOnline ? IDS_OPEN_ONLINE_CHANGES : IDS_OPEN_FILE_CHANGES);
    return !bOnline || Ask(IDS_OPEN_ONLINE);
}

bool CMainFrame::CheckConfiguration()
{
    // Compares the configuration in use with the stored default, which is loaded into a separate
    // object so that the comparison changes nothing. If they differ, the user either goes back to
    // the default or keeps the current one, and may then store it as the new default. False means
    // the dialog was cancelled and both stay as they were.
    CProfile& profile = CProfile::Instance();
    CKeyvaroConfig stored;
    stored.LoadFromProfile(profile);
    CKeyvaroConfig& current = theKeyvaroConfig();
    if (stored == current)
        return true;
    CDlgConfirmSize dlg(this);
    if (dlg.DoModal() != IDOK)
        return false;
    if (dlg.GetConfiguration() == CDlgConfirmSize::kUseDefault)
        current.LoadFromProfile(profile);
    else if (dlg.GetMakeCurrentDefault())
        current.SaveToProfile(profile);
    return true;
}

// --- New, Open, Merge --------------------------------------------------------------------------------

void CMainFrame::OnFileNew()
{
    const bool bOnline = m_app.GetMode() == MODE_ONLINE;
    // Zero means no question, which is left for an unmodified setup outside ONLINE mode.
    unsigned int question = 0;
    if (m_doc.HasModifiedObjects())
        question = bOnline ? IDS_NEW_ONLINE_CHANGES : IDS_NEW_FILE_CHANGES;
    else if (bOnline)
        question = IDS_NEW_ONLINE;
    if (question != 0 && !Ask(question))
        return;
    // Asked before anything changes, so that cancelling it leaves the setup as it was.
    if (!CheckConfiguration())
        return;
    // From here on nothing can be cancelled. The mode changes before the requests are disabled, in
    // the same order as when a save leaves ONLINE mode.
    m_history.ClearHistories(HistoryClear::FileNew);
    m_app.SetMode(MODE_FILE);
    m_dataMgr.DisableRequests();
    m_doc.CreateDefaultSetup();
    SetFileTitle(vm::LoadString(IDS_UNTITLED), false);
}

void CMainFrame::OnFileMerge()
{
    // Serves both Merge and Load File. The mode, not the command id, picks the texts: ONLINE loads
    // a file, every other mode but MODE_CONNECTING merges one.
    const AppMode mode = m_app.GetMode();
    if (mode == MODE_CONNECTING)
        return;
    const bool bOnline = mode == MODE_ONLINE;
    if (m_doc.HasModifiedObjects() && !Ask(bOnline ? IDS_LOAD_ONLINE_CHANGES : IDS_MERGE_FILE_CHANGES))
        return;
    if (bOnline)
        SetFileDialog(IDS_DLG_TITLE_LOAD_FILE, IDS_DLG_BUTTON_LOAD, PURPOSE_LOAD_FILE);
    else
        SetFileDialog(IDS_DLG_TITLE_MERGE, IDS_DLG_BUTTON_MERGE, PURPOSE_MERGE);
    OpenSetupFile(false);
}

// Shows the file dialog until a file is read, the user cancels it, or the read ends with
// ReadFailed or OutOfMemory. Title, button and purpose come from the last SetFileDialog call, so
// the caller has to make that call first.
bool CMainFrame::OpenSetupFile(bool bReplace)
{
    CMainFrameOpenTarget target(*this);
    for (;;) {
        // Made anew for each round, so that no choice from the last try carries over.
        SetupFileDialogRequest request;
        request.bOpen = true;
        request.nPurpose = m_nDlgPurpose;
        request.title = m_strDlgTitle;
        request.okCaption = m_strDlgButton;
        request.filter = vm::LoadString(IDS_SETUP_OPEN_FILTER);
        request.defExt = vm::LoadString(IDS_SETUP_DEFAULT_EXT);
        request.flags = OFN_FILEMUSTEXIST | OFN_SHOWHELP;
        request.initialDir = StartFolder(m_app.Settings());
        if (!m_fileDialog(request, this))
            return false;
        // Stored before the file is opened, so the folder is remembered even if the file turns out
        // not to be a setup file.
        if (request.bSaveDirectory && !request.chosenDir.isEmpty())
            m_app.SetSetupFileDirectory(request.chosenDir);
        // Made absolute and rid of dot parts, so "C:/a/../b/x" becomes "C:/b/x" and no longer
        // depends on the working directory.
        const QString path = QDir::cleanPath(QFileInfo(request.path).absoluteFilePath());
        switch (OpenChosenSetupFile(m_app, target, path, bReplace, request.bPreview, this)) {
        case SetupOpenResult::Read:
            return true;
        case SetupOpenResult::ReadFailed:
        case SetupOpenResult::OutOfMemory:
            return false;
        case SetupOpenResult::NotSetupFile:
        case SetupOpenResult::Unreadable:
        case SetupOpenResult::Cancelled:
            break; // the file list again
        }
    }
}

// --- Save --------------------------------------------------------------------------------------------

bool CMainFrame::RunPartialSaveSheet()
{
    CPartialSaveSheet sheet(m_doc, this);
    return sheet.DoModal() == QDialog::Accepted;
}

// Settles what kind of save this is, chooses the dialog texts and leaves the writing to
// SaveSetupFile. Returns true only when a file was written; a cancel at any step gives false.
bool CMainFrame::DoSave(bool bPartial, bool bSaveAs)
{
    // A whole save was asked for, but the setup came from a partial file. Yes turns it into a
    // partial save. No writes everything but forces the file dialog, so the partial file is not
    // overwritten without a name being asked for. Any other answer ends here, before the link is
    // paused.
    if (!bPartial && m_doc.IsPartialFile()) {
        switch (UiServices().MessageBox(vm::LoadString(IDS_SAVE_PARTIAL_FILE), MsgButtons::YesNoCancel,
                                        MsgIcon::Question, IDS_SAVE_PARTIAL_FILE)) {
        case MsgResult::Yes:
            bPartial = true;
            break;
        case MsgResult::No:
            bSaveAs = true;
            break;
        default:
            return false;
        }
    }

    bool bSaved = false;
    {
        // The block ends before the views are refreshed, so the link has been resumed by then.
        const CLinkPause pause(m_dataMgr);
        const bool bOnline = m_app.GetMode() == MODE_ONLINE;
        bool bGoOn = true;
        // The sheet comes before the upload request, so cancelling it leaves no requests to
        // withdraw.
        if (bPartial)
            bGoOn = RunPartialSaveSheet();
        if (bGoOn) {
            // While ONLINE the file gets what the Keyvaro holds now; a setup edited offline is
            // written as it stands.
            if (bOnline) {
                // Requested while the link is paused; SaveSetupFile resumes the link once the user
                // has answered its questions, and cancels the requests if the user backs out or
                // the upload does not finish.
                m_dataMgr.RequestFullUpload();
                SetFileDialog(bPartial ? IDS_DLG_TITLE_PARTIAL_SAVE_ONLINE : IDS_DLG_TITLE_SAVE_ONLINE, 0,
                              bPartial ? PURPOSE_PARTIAL_SAVE_ONLINE : PURPOSE_SAVE_ONLINE);
            } else if (bPartial) {
                SetFileDialog(IDS_DLG_TITLE_PARTIAL_SAVE, 0, PURPOSE_PARTIAL_SAVE);
            } else {
                SetFileDialog(bSaveAs ? IDS_DLG_TITLE_SAVE_AS : IDS_DLG_TITLE_SAVE, 0,
                              m_bHasFileName ? PURPOSE_SAVE_NAMED : PURPOSE_SAVE_UNNAMED);
            }
            bSaved = SaveSetupFile(bSaveAs, bPartial);
        }
    }
    // Also done after a cancelled or failed save, as the sheet and the marking may have touched
    // object flags.
    Q_EMIT m_doc.UpdateAllViews(nullptr, HINT_REFRESH, 0);
    return bSaved;
}

void CMainFrame::MarkWrittenObjects(bool bPartial)
{
    if (bPartial) {
        // Exactly what carries the partial-save mark, on every intercom's type words too (also
        // beyond the visible intercoms, where an old mark must not write alphas).
        m_doc.SetAllObjectFlags(OBJF_INCLUDED, false);
        m_doc.ClearAllAlphaCategoryFlags(OBJF_INCLUDED);
        // Comes after both clears, so that marks left from an earlier save do not end up in this
        // file.
        m_doc.MarkAllObjects(OBJF_PARTIAL_SAVE, OBJF_INCLUDED);
        return;
    }
    m_doc.SetAllObjectFlags(OBJF_INCLUDED, true);
    // The alphas lose the flag only after everything has been given it; the other way round they
    // would get it back.
    if (!m_app.Settings().IncludeAlphasInSetupFiles)
        m_doc.SetObjectFlags(OBJ_ALPHA, false, OBJF_INCLUDED);
}

bool CMainFrame::SaveSetupFile(bool bSaveAs, bool bPartial)
{
    // The new name is taken over before the file is written, so the old title and flag are kept to
    // be put back if writing fails.
    const QString oldTitle = m_strFileTitle;
    const bool bOldHasFileName = m_bHasFileName;
    const bool bFileMode = m_app.GetMode() == MODE_FILE;
    QString path;
    bool bAskName = true;
    // A part of the setup goes over the setup's own file without the file dialog only when that
    // file holds a part too: a whole setup's file would otherwise be replaced by a part of it.
    if (!bSaveAs && m_bHasFileName && bFileMode && (!bPartial || m_doc.IsPartialFile())) {
        // For example, a plain Save of a named setup in file mode goes straight to its own path,
        // and with ConfirmFileName off nothing is asked at all.
        bAskName = false;
        path = m_strFileTitle;
        if (m_app.Settings().ConfirmFileName) {
            switch (UiServices().MessageBox(vm::LoadString(IDS_CONFIRM_SAVE_FILE_NAME).arg(m_strFileTitle),
                                            MsgButtons::YesNoCancel, MsgIcon::Question,
                                            IDS_CONFIRM_SAVE_FILE_NAME)) {
            case MsgResult::Yes:
                break;
            case MsgResult::No:
                // No turns this into a Save As: the dialog opens after all, with its title
                // replacing the one DoSave chose.
                bAskName = true;
                m_strDlgTitle = vm::LoadString(IDS_DLG_TITLE_SAVE_AS);
                break;
            default:
                return false;
            }
        }
    }
    if (bAskName) {
        SetupFileDialogRequest request;
        request.bOpen = false;
        request.nPurpose = m_nDlgPurpose;
        request.title = m_strDlgTitle;
        request.filter = vm::LoadString(IDS_SETUP_SAVE_FILTER);
        request.defExt = vm::LoadString(IDS_SETUP_DEFAULT_EXT);
        // Only the name is offered, without its folder; the dialog starts in the stored folder
        // instead.
        request.fileName = m_bHasFileName ? QFileInfo(m_strFileTitle).fileName() : QString();
        request.initialDir = StartFolder(m_app.Settings());
        if (!m_fileDialog(request, this)) {
            // Withdraws the upload that DoSave requests while ONLINE.
            m_dataMgr.CancelAllRequests();
            return false;
        }
        if (request.bSaveDirectory && !request.chosenDir.isEmpty())
            m_app.SetSetupFileDirectory(request.chosenDir);
        path = QDir::cleanPath(QFileInfo(request.path).absoluteFilePath());
        // While ONLINE the setup does not take the file's name here; that waits until the user has
        // chosen to leave ONLINE mode.
        if (bFileMode) {
            m_strFileTitle = path;
            m_bHasFileName = true;
        }
    }

    bool bStayOnline = false;
    if (m_app.GetMode() == MODE_ONLINE) {
        const MsgResult answer =
            UiServices().MessageBox(vm::LoadString(IDS_SAVE_STAY_ONLINE), MsgButtons::YesNoCancel,
                                    MsgIcon::Question, IDS_SAVE_STAY_ONLINE);
        if (answer != MsgResult::Yes && answer != MsgResult::No) {
            m_dataMgr.CancelAllRequests();
            return false;
        }
        // DoSave paused the link. It has to run again before the wait below, which is for data
        // coming over it.
        m_dataMgr.ResumeLink();
        // An upload that has already ended has nothing left to wait for.
        int result = CDlgSaveAsOnlineProgress::RESULT_FINISHED;
        if (m_dataMgr.IsUploadProgressRunning()) {
            CDlgSaveAsOnlineProgress dlg(this);
            result = RunOperationDialog(dlg);
        }
        // The dialog runs an event loop, so the mode may have changed meanwhile and is read again.
        // Unless the upload finished and the mode is still ONLINE, nothing is written.
        if (result != CDlgSaveAsOnlineProgress::RESULT_FINISHED || m_app.GetMode() != MODE_ONLINE) {
            m_dataMgr.CancelAllRequests();
            return false;
        }
        // No leaves ONLINE mode and makes the chosen file the setup's own. Yes keeps mode and
        // title, so the file is just a copy of the setup.
        if (answer == MsgResult::No) {
            m_strFileTitle = path;
            m_bHasFileName = true;
            m_app.SetMode(MODE_FILE);
            m_dataMgr.DisableRequests();
        } else {
            bStayOnline = true;
        }
    }

    m_history.ClearHistories(HistoryClear::Save);
    MarkWrittenObjects(bPartial);
    bool bWritten = false;
    {
        // Shown for the write alone; the cursor is restored at the end of this block.
        CWaitCursor wait;
        // Staying ONLINE keeps the changes pending for sending.
        bWritten = m_app.Services().WriteSetupFileWithBackup(path, !bStayOnline, bPartial);
    }
    // A partial save leaves its marks in place. That does no harm to the next save, since
    // MarkWrittenObjects sets or clears the flag on all objects first.
    if (!bPartial)
        m_doc.SetAllObjectFlags(OBJF_INCLUDED, false);
    // UpdateTitle has not been called yet, so putting the members back is enough and the caption
    // still matches them.
    if (!bWritten) {
        m_strFileTitle = oldTitle;
        m_bHasFileName = bOldHasFileName;
        return false;
    }
    // Saving over the setup's own file changes neither value and leaves the caption alone.
    if (m_strFileTitle != oldTitle || m_bHasFileName != bOldHasFileName)
        UpdateTitle(m_bHasFileName ? CaptionName(m_strFileTitle) : m_strFileTitle);
    return true;
}

// --- Help --------------------------------------------------------------------------------------------

void CMainFrame::OnHelpReleaseNotes()
{
    // Looked up beside the program, since the working directory can be any folder.
    const QString path =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("WHATSNEW.HTM"));
    CHelp::OpenUrl(QUrl::fromLocalFile(path));
}

// --- Dropped files -----------------------------------------------------------------------------------

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    // Anything with URLs is accepted at this point. Number and kind are checked in OnDropFiles,
    // where the user can be told why a drop was not opened.
    if (event->mimeData() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        QMainWindow::dragEnterEvent(event);
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    if (!event->mimeData() || !event->mimeData()->hasUrls()) {
        QMainWindow::dropEvent(event);
        return;
    }
    event->acceptProposedAction();
    // The drop's source waits for this handler; the questions and the read run once it has let go.
    const QList<QUrl> urls = event->mimeData()->urls();
    // The list is captured by value because the event and its data are gone when the call runs.
    // With this frame as context, the call is dropped if the frame is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, urls] { OnDropFiles(urls); }, Qt::QueuedConnection);
}

void CMainFrame::OnDropFiles(const QList<QUrl>& urls)
{
    // A drop is File/Open with the file chosen: it runs when File/Open could run, and not inside a
    // synchronous wait.
    if (IsPumpingMessages()) {
        // Tries again every 100 ms until the wait is over; the timer is bound to the frame and
        // does not fire after its end.
        QTimer::singleShot(100, this, [this, urls] { OnDropFiles(urls); });
        return;
    }
    // Checked now rather than at the drop, because the state may have changed while the call was
    // queued or put off.
    if (urls.isEmpty() || !m_app.IsCommandEnabled(ID_FILE_OPEN))
        return;
    if (urls.size() > 1) {
        UiServices().MessageBox(vm::LoadString(IDS_DROP_ONE_FILE), MsgButtons::Ok, MsgIcon::Exclamation,
                                IDS_DROP_ONE_FILE);
        return;
    }
    const QUrl& url = urls.first();
    // A link dragged from a web browser, for instance, is a URL without a local path.
    if (!url.isLocalFile() || url.toLocalFile().isEmpty()) {
        UiServices().MessageBox(vm::LoadString(IDS_DROP_LOCAL_FILE), MsgButtons::Ok, MsgIcon::Exclamation,
                                IDS_DROP_LOCAL_FILE);
        return;
    }
    // The same questions in the same order as for File/Open, so a refusal leaves the setup as it
    // was.
    if (!ConfirmOpen() || !CheckConfiguration())
        return;
    CMainFrameOpenTarget target(*this);
    OpenSetupFileByName(m_app, target, url.toLocalFile(), this);
}

// --- Close during a synchronous wait -----------------------------------------------------------------

void CMainFrame::RunDeferredClose()
{
    // While a wait is still pumping messages the flag stays set, so that a later call can carry
    // out the close.
    if (!m_bCloseDeferred || IsPumpingMessages())
        return;
    // Cleared before the close is queued, so a second call cannot queue another. The close itself
    // runs from the event loop, after the caller has returned.
    m_bCloseDeferred = false;
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
}
