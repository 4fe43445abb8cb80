/*
 * Carries out the frame commands that end in a picker, a dialog or a request to the link. A
 * command id enters through OnCmdMsg, which runs one method and returns true, or returns false for
 * an id that is not handled here. The methods keep almost no state of their own: they work on the
 * application, document and data manager reached through the frame. Those that talk to the link
 * queue a request first, and a trunk mode change then runs a modal progress over what was queued.
 * After a change they refresh the views or the status panes themselves.
 */
#include "shell/frame_misc.h"

#include "link/datamgr.h"
#include "link/linkevents.h"
#include "link/send/maintmodesendall.h"
#include "model/hints.h"
#include "model/velmorantdoc.h"
#include "platform/stringtable.h"
#include "platform/ui/commands.h"
#include "platform/uiservices.h"
#include "screens/select/pickers.h"
#include "shell/config/preferencessheet.h"
#include "shell/mainframe.h"
#include "shell/nav/velmorantnavview.h"
#include "shell/online/dlgsendprogress.h"
#include "shell/velmorantapp.h"
#include "tools/commstats/dlgcommstatus.h"
#include "tools/status/dlgkyversion.h"

#include <QMenuBar>
#include <QStyle>
#include <QToolBar>

#include <algorithm>
#include <memory>

namespace {

// The send session of the mode-change progress, on the frame's own data manager.
class CModeChangeSession final : public ISendSession
{
public:
    explicit CModeChangeSession(CKYDataMgr& dataMgr) : m_dataMgr(dataMgr) {}
    bool StartSendAll(std::unique_ptr<CSendAll> source, SendContent content) override
    {
        // Ownership of the source passes on to the data manager, whose answer is returned
        // unchanged.
        return m_dataMgr.StartSendAll(std::move(source), content);
    }
    void AbortSession() override { m_dataMgr.AbortSession(); }

private:
    CKYDataMgr& m_dataMgr;
};

} // namespace

// The frame's m_app is read here already, so the frame must have it set before it constructs this
// object.
CFrameMisc::CFrameMisc(CMainFrame& frame) : m_frame(frame), m_errorInfo(frame.m_app.Services()) {}

// Must list the same ids as OnCmdMsg: one missing here is reported as having no handler although
// OnCmdMsg would run it.
bool CFrameMisc::HasCmdHandler(unsigned int nID)
{
    switch (nID) {
    case ID_TRUNK_CLEAR_ALLOCATIONS:
    case ID_TRUNK_SET_MAINTENANCE_MODE:
    case ID_TRUNK_CLEAR_MAINTENANCE_MODE:
    case ID_DIAGNOSTICS_LOGGING_ON:
    case ID_DIAGNOSTICS_LOGGING_OFF:
    case ID_DIAGNOSTICS_TOGGLE_LOGGING:
    case ID_HELP_ERROR_INFORMATION:
    case ID_VIEW_CONFIGURATION:
    case ID_VIEW_COMMUNICATION_STATUS:
    case ID_DIAGNOSTICS_VERSION:
        return true;
    default:
        return false;
    }
}

bool CFrameMisc::OnCmdMsg(unsigned int nID)
{
    switch (nID) {
    case ID_TRUNK_CLEAR_ALLOCATIONS:
        // -1 names no particular intercom, so the picker starts on "all".
        ClearAllocations(-1);
        return true;
    case ID_TRUNK_SET_MAINTENANCE_MODE:
        SetMaintenanceMode(-1);
        return true;
    case ID_TRUNK_CLEAR_MAINTENANCE_MODE:
        ClearMaintenanceMode(-1);
        return true;
    case ID_DIAGNOSTICS_LOGGING_ON:
        SetLogging(true);
        return true;
    case ID_DIAGNOSTICS_LOGGING_OFF:
        SetLogging(false);
        return true;
    case ID_DIAGNOSTICS_TOGGLE_LOGGING:
        // Any state other than 1 counts as off, so the toggle then switches logging on.
        SetLogging(m_frame.m_app.GetLogging() != 1);
        return true;
    case ID_HELP_ERROR_INFORMATION:
        ShowErrorInformation();
        return true;
    case ID_VIEW_CONFIGURATION:
        OnViewConfiguration();
        return true;
    case ID_VIEW_COMMUNICATION_STATUS:
        ShowCommunicationStatus();
        return true;
    case ID_DIAGNOSTICS_VERSION:
        ShowKeyvaroVersion();
        return true;
    default:
        return false;
    }
}

bool CFrameMisc::OnUpdateCmdUI(CCmdUI& ui)
{
    // A state that is neither 0 nor 1 marks neither radio item and leaves the toggle unchecked.
    const int logging = m_frame.m_app.GetLogging();
    switch (ui.m_nID) {
    case ID_DIAGNOSTICS_LOGGING_ON:
        ui.SetRadio(logging == 1);
        return true;
    case ID_DIAGNOSTICS_LOGGING_OFF:
        ui.SetRadio(logging == 0);
        return true;
    case ID_DIAGNOSTICS_TOGGLE_LOGGING:
        ui.SetCheck(logging == 1 ? 1 : 0);
        return true;
    default:
        return false;
    }
}

// --- Trunks and intercoms ------------------------------------------------------------------------

void CFrameMisc::ClearAllocations(int nIntercom)
{
    const CDlgItemSelect::Result result =
        CDlgIcomSelect::Run(&m_frame.m_doc, nIntercom, true, false, false, &m_frame);
    // "Selected" is not offered; anything below "all" names nothing.
    if (!result.bAccepted || result.nSelection < CDlgItemSelect::ITEM_ALL)
        return;
    // ITEM_ALL passes the test above, so this one call serves a single intercom as well as all of
    // them.
    m_frame.m_dataMgr.RequestClearAllocations(result.nSelection);
}

void CFrameMisc::SetMaintenanceMode(int nTrunk)
{
    ChangeTrunkMode(true, nTrunk);
}

void CFrameMisc::ClearMaintenanceMode(int nTrunk)
{
    ChangeTrunkMode(false, nTrunk);
}

// Both directions share this path; bMaintenance picks the texts and the request. nTrunk only
// presets the picker, and what is sent is the trunk chosen there.
void CFrameMisc::ChangeTrunkMode(bool bMaintenance, int nTrunk)
{
    const CDlgItemSelect::Result result =
        CDlgTrunkSelect::Run(bMaintenance ? IDS_SET_MAINTENANCE_TITLE : IDS_CLEAR_MAINTENANCE_TITLE,
                             bMaintenance ? IDS_SET_MAINTENANCE_PROMPT : IDS_CLEAR_MAINTENANCE_PROMPT, nTrunk,
                             false, false, false, &m_frame);
    // Only one trunk at a time: "all" and "selected" change nothing.
    if (!result.bAccepted || result.nSelection < 0)
        return;
    CKYDataMgr& dataMgr = m_frame.m_dataMgr;
    if (bMaintenance)
        dataMgr.RequestMaintenanceMode(result.nSelection);
    else
        dataMgr.RequestNormalMode(result.nSelection);
    // Runs after the request, because the progress works over mode changes already queued. Its
    // result is not needed here.
    RunModeChange();
}

bool CFrameMisc::RunModeChange()
{
    CKYDataMgr& dataMgr = m_frame.m_dataMgr;
    // Declared before the dialog that is given it: locals are destroyed in reverse order, so the
    // session outlives the dialog.
    CModeChangeSession session(dataMgr);
    CDlgSendProgress dlg(session, std::make_unique<CMaintModeSendAll>(dataMgr.GetScheduler()),
                         SendContent::Commands, IDS_MAINTMODE_CAPTION, IDS_MAINTMODE_MESSAGE, &m_frame);
    dlg.setObjectName(QStringLiteral("maintenanceModeProgress"));
    // As the running operation the dialog hears the link's send notices and is stopped when the
    // link fails; trunk modes are no setup change, so no change mark is cleared when it completes.
    const int result = m_frame.RunOperationDialog(dlg);
    // Sent whatever the result, so the views are also refreshed after a stopped or failed run.
    Q_EMIT m_frame.m_doc.UpdateAllViews(nullptr, HINT_REFRESH, 0);
    return result == CDlgSendProgress::RESULT_COMPLETE;
}

// --- Logging -------------------------------------------------------------------------------------

void CFrameMisc::SetLogging(bool bOn)
{
    CVelmorantApp& app = m_frame.m_app;
    CKYDataMgr& dataMgr = m_frame.m_dataMgr;
    app.ChooseLogging(bOn);
    // Each request wakes the worker as it is flagged; the clock goes first so that the records
    // logged from now on carry the right time.
    if (bOn)
        dataMgr.RequestSetClock();
    // The value is set before the request that wakes the worker, which could otherwise act on the
    // previous one.
    dataMgr.SetLogging(bOn ? 1 : 0);
    dataMgr.RequestLogging();
    // Comes last because the log pane is drawn from the application's logging state, chosen above.
    m_frame.UpdateIndicators();
}

// --- Error information ---------------------------------------------------------------------------

void CFrameMisc::ShowErrorInformation()
{
    m_errorInfo.Show(&m_frame);
}

// --- Configuration -------------------------------------------------------------------------------

void CFrameMisc::OnViewConfiguration()
{
    // Read before the sheet runs, since applying it can change the mode. A program that was online
    // must still be asked about unsent changes, even if the mode is different afterwards.
    const AppMode modeBefore = m_frame.m_app.GetMode();
    LinkOutcome outcome = LinkOutcome::NotApplied;
    if (!CPreferencesSheet::Run(&m_frame, m_frame.m_app, &m_frame.m_doc, &outcome))
        return;
    m_frame.RebuildMenu();
    // The restrictions may have changed: the navigation bar's Diagnostics items follow at once.
    if (auto* pNavBar = qobject_cast<CVelmorantNavView*>(m_frame.m_pNavPane))
        pNavBar->RefillDiagnostics();
    Q_EMIT m_frame.m_doc.UpdateAllViews(nullptr, HINT_REBUILD, 0);
    // NotApplied and every other outcome except Failed leave the setup alone.
    if (outcome == LinkOutcome::Failed)
        NewSetupAfterFailedLink(modeBefore);
    // Follows the failed-link step, which may have switched to FILE mode, so that the mode pane
    // shows the final state.
    m_frame.UpdateIndicators();
}

bool CFrameMisc::NewSetupAfterFailedLink(AppMode modeBefore)
{
    // Without modified objects nothing can be lost, so the new setup starts unasked.
    if (m_frame.m_doc.HasModifiedObjects()) {
        // MODE_CONNECTING counts with ONLINE here: only FILE asks about unsaved changes.
        const unsigned int question =
            modeBefore == MODE_FILE ? IDS_LINKFAIL_CHANGES_NOT_SAVED : IDS_LINKFAIL_CHANGES_NOT_SENT;
        const MsgResult answer = UiServices().MessageBox(vm::LoadString(question), MsgButtons::OkCancel,
                                                         MsgIcon::Exclamation, question);
        // Any other answer keeps the setup and the current mode, and the views get no refresh from
        // here.
        if (answer != MsgResult::Ok && answer != MsgResult::Yes)
            return false;
    }
    // Switches to FILE mode, clears the histories and creates an untitled default setup. It asks
    // nothing itself, so the question has to come before it.
    m_frame.NewSetupWithoutQuestions();
    Q_EMIT m_frame.m_doc.UpdateAllViews(nullptr, HINT_REFRESH, 0);
    return true;
}

// --- Diagnostics ---------------------------------------------------------------------------------

void CFrameMisc::ShowKeyvaroVersion()
{
    CDlgKYVersion dlg(CDlgKYVersion::IDD, &m_frame);
    dlg.SetVersionText(m_frame.m_doc.GetFirmwareVersion());
    dlg.exec();
}

QRect CFrameMisc::CommunicationStatusAnchor() const
{
    const QToolBar* toolBar = m_frame.GetToolBar();
    if (toolBar && toolBar->isVisible()) {
        // Widget coordinates are turned into screen coordinates, as the caller places a separate
        // window by them.
        QRect anchor(toolBar->mapToGlobal(QPoint(0, 0)), toolBar->size());
        // A minimised window's height, as the window manager would draw its caption.
        const int minimised = m_frame.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &m_frame);
        // Centres a caption's height within the toolbar, rounding up: a toolbar of 39 and a
        // caption of 24 give (39 - 24 + 1) / 2 = 8 pixels down. A caption taller than the toolbar
        // would give a negative offset, which becomes 0. setTop moves only the top edge, so the
        // right edge stays the toolbar's.
        anchor.setTop(anchor.top() + std::max(0, (anchor.height() - minimised + 1) / 2));
        return anchor;
    }
    // The client area's top right, below the menu bar.
    const QRect client(m_frame.mapToGlobal(QPoint(0, 0)), m_frame.size());
    QRect anchor = client;
    // With the client area at 100 and a menu bar 22 high, the anchor starts at 122; its right edge
    // is unchanged.
    anchor.setTop(client.top() + m_frame.menuBar()->height());
    return anchor;
}

void CFrameMisc::ShowCommunicationStatus()
{
    // Asked before Show, which creates the window; afterwards a new one could not be told from one
    // already open.
    const bool bNew = CDlgCommStatus::Instance() == nullptr;
    CDlgCommStatus* dlg = CDlgCommStatus::Show(m_frame.m_dataMgr, &m_frame);
    // Only a new window is placed, so one brought back stays where the user moved it.
    if (dlg && bNew)
        dlg->PlaceAt(CommunicationStatusAnchor());
}

