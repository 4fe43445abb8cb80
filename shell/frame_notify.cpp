// The main frame's handling of the link's notifications, its poll timer, the status panes, the
// caption, the menu rebuilt after a change of restrictions, and the close of the program.
#include "shell/mainframe.h"

#include "link/datamgr.h"
#include "link/requests/misctable.h"
#include "model/keyvaroconfig.h"
#include "model/velmorantdoc.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/ui/commandgate.h"
#include "platform/ui/commands.h"
#include "platform/ui/commandset.h"
#include "platform/ui/uiservicesqt.h"
#include "platform/uiservices.h"
#include "shell/nav/velmorantnavview.h"
#include "shell/online/dlgicomstatus.h"
#include "shell/online/timedaridlg.h"
#include "shell/statusbar.h"
#include "shell/velmorantapp.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <limits>
#include <utility>

namespace {

const QString kWindowSection = QStringLiteral("Windows\\Application");
const QString kBarsSection = QStringLiteral("Windows\\ToolBars");
const QString kBarStateKey = QStringLiteral("State");
const QString kStatusBarKey = QStringLiteral("StatusBar");
// Bumped when the bars change so much that an old state no longer fits.
constexpr int kBarStateVersion = 1;

// Drops separators that removed items left doubled or at the end of a pop-up.
void RemoveLooseSeparators(QMenu& menu)
{
    bool previousIsSeparator = true; // a separator at the top is loose as well
    QList<QAction*> loose;
    QAction* trailing = nullptr;
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator()) {
            previousIsSeparator = false;
            trailing = nullptr;
            continue;
        }
        if (previousIsSeparator)
            loose.append(action);
        else
            trailing = action;
        previousIsSeparator = true;
    }
    if (trailing)
        loose.append(trailing);
    for (QAction* action : loose) {
        menu.removeAction(action);
        delete action;
    }
}

} // namespace

// --- Caption -----------------------------------------------------------------------------------------

void CMainFrame::UpdateTitle(const QString& text)
{
    // "[*]" in a caption stands for the modified mark; doubled it shows as written.
    QString shown = text;
    shown.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
    setWindowTitle(vm::LoadString(IDS_APP_TITLE) + QLatin1String(" - [") + shown + QLatin1Char(']'));
}

// --- Menu --------------------------------------------------------------------------------------------

void CMainFrame::RebuildMenu()
{
    const CSettings& settings = m_app.Settings();
    const bool bPeek = settings.AllowMemoryPeek;
    const bool bPoke = settings.AllowMemoryPoke;
    const bool bMaintenance =
        settings.AllowMaintenanceMode && theKeyvaroConfig().HasFlag(CKeyvaroConfig::TksupvSupport);
    const auto keep = [&](unsigned int nID) {
        switch (nID) {
        case ID_DIAGNOSTICS_WRITE_MEMORY_CHANGES:
            return bPeek && bPoke;
        case ID_DIAGNOSTICS_EXAMINE_MEMORY:
            return bPeek;
        case ID_DIAGNOSTICS_COMMAND_LINE_PROTOCOL:
            return settings.AllowCommandLineProtocol;
        case ID_TRUNK_SET_MAINTENANCE_MODE:
        case ID_TRUNK_CLEAR_MAINTENANCE_MODE:
            return bMaintenance;
        default:
            return true;
        }
    };

    const QList<QPointer<QMenu>> old = std::exchange(m_menus, {});
    for (QMenu* menu : m_commands.BuildMenuBar(*menuBar(), keep)) {
        RemoveLooseSeparators(*menu);
        m_gate.WatchMenu(*menu);
        m_menus.append(menu);
    }
    // The old pop-ups may be the ones whose command asked for the rebuild.
    for (const QPointer<QMenu>& menu : old) {
        if (menu)
            menu->deleteLater();
    }
    menuBar()->update();
}

// --- Status panes ------------------------------------------------------------------------------------

void CMainFrame::UpdateIndicators()
{
    CCmdUI log(ID_INDICATOR_LOG);
    log.Enable(m_app.GetLogging() == 1);
    m_pStatusBar->UpdatePane(log);

    unsigned int modeText = IDS_MODE_FILE;
    switch (m_app.GetMode()) {
    case MODE_ONLINE:
        modeText = IDS_MODE_ONLINE;
        break;
    case MODE_CONNECTING:
        modeText = IDS_MODE_CONNECTING;
        break;
    case MODE_FILE:
        break;
    }
    m_pStatusBar->SetPaneTextFit(CZdrStatusBar::PANE_MODE, vm::LoadString(modeText), true);

    CCmdUI link(ID_INDICATOR_LINK);
    link.Enable(m_app.IsControllerPresent());
    m_pStatusBar->UpdatePane(link);
}

// --- Link notifications ------------------------------------------------------------------------------

void CMainFrame::OnLinkMessage(int nMsg, qint64 wParam, qint64 lParam)
{
    if (OnOperationNotice(nMsg, wParam, lParam))
        return;
    switch (nMsg) {
    case UWM_COMM_ACTIVITY:
        // The flags are two bits and the result a COMM_ code; anything wider lights nothing.
        if (wParam >= 0 && wParam <= 3 && lParam >= std::numeric_limits<int>::min() &&
            lParam <= std::numeric_limits<int>::max())
            m_pStatusBar->OnCommActivity(static_cast<int>(wParam), static_cast<int>(lParam));
        break;
    case UWM_COMM_FAILURE:
        OnCommFailure(static_cast<int>(wParam));
        break;
    case UWM_TRANSFER_OF_CONTROL:
        OnTransferOfControl();
        break;
    default:
        break;
    }
}

// A link failure while connecting ends the attempt in FILE mode with a fresh setup; while ONLINE a
// lost link shows Connection Status until the link is back or the user gives up, and a handover to
// the partner unit asks whether to follow it. In FILE mode the worker goes on trying in the
// background and the user hears nothing.
int CMainFrame::OnCommFailure(int nCode)
{
    // A second loss while Connection Status shows only turns it back to "lost".
    if (m_pConnectionDlg)
        m_pConnectionDlg->OnCommFailure(nCode);
    if (m_bHandlingFailure)
        return 0;
    m_bHandlingFailure = true;
    int nResult = 0;
    if (m_app.IsNetLink()) {
        m_dataMgr.GetScheduler().GetMiscRequestMgr().Add(MISC_PARTNER_ADDRESS);
        m_dataMgr.WakeWorker();
    }
    const AppMode mode = m_app.GetMode();
    if (mode != MODE_FILE) {
        if (CDlgIcomStatus::IsLinkLost(nCode)) {
            m_app.SetControllerPresent(false);
            if (mode == MODE_ONLINE) {
                ShowConnectionStatus();
            } else {
                m_app.SetMode(MODE_FILE);
                UiServices().MessageBox(vm::LoadString(IDS_NO_KEYVARO_FILE_MODE), MsgButtons::Ok,
                                        MsgIcon::Information, IDS_NO_KEYVARO_FILE_MODE);
                NewSetupWithoutQuestions();
            }
        } else if (nCode == COMMFAIL_TRANSFER) {
            m_dataMgr.PauseLink();
            m_app.SetControllerPresent(false);
            MsgResult answer = MsgResult::Cancel;
            if (mode == MODE_ONLINE) {
                StopRunningOperation(false);
                const bool bChanges = m_doc.HasModifiedObjects();
                const unsigned int question =
                    bChanges ? IDS_TRANSFER_CHANGES_LOST : IDS_TRANSFER_OF_CONTROL_RETRY;
                answer =
                    UiServices().MessageBox(vm::LoadString(question), MsgButtons::RetryCancel,
                                            bChanges ? MsgIcon::Exclamation : MsgIcon::Information, question);
            } else {
                answer =
                    UiServices().MessageBox(vm::LoadString(IDS_KEYVARO_IN_STANDBY), MsgButtons::RetryCancel,
                                            MsgIcon::Exclamation, IDS_KEYVARO_IN_STANDBY);
            }
            if (answer == MsgResult::Retry)
                nResult = 1;
            else
                NewSetupWithoutQuestions();
            m_dataMgr.ResumeLink();
        }
    }
    m_bHandlingFailure = false;
    // A handover announced while the question was open is told once the user chose to follow it.
    if (nResult == 1 && m_bTransferNotice)
        OnTransferOfControl();
    m_bTransferNotice = false;
    return nResult;
}

void CMainFrame::NewSetupWithoutQuestions()
{
    m_app.SetMode(MODE_FILE);
    m_history.ClearHistories(HistoryClear::FileNew);
    m_doc.CreateDefaultSetup();
    SetFileTitle(vm::LoadString(IDS_UNTITLED), false);
}

bool CMainFrame::WriteLogRecord(const QString& record)
{
    return m_app.Services().WriteLogRecord(record);
}

void CMainFrame::OnTimer(unsigned int nIDEvent, qint32 nValue)
{
    Q_UNUSED(nValue);
    if (nIDEvent != m_pollTimer.GetTimerId())
        return;
    // The UDP link keeps the Keyvaro's clock itself; only a serial link asks for it.
    if (m_app.GetMode() == MODE_ONLINE && !m_dataMgr.IsUDPMode())
        m_dataMgr.RequestClock();
}

// --- Close -------------------------------------------------------------------------------------------

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // The preview ends by its own window; the program goes on. A close without questions (the
    // system ends the program) goes whatever is shown.
    // Inside a synchronous wait a handler is still on the stack: the close runs once it returns.
    if (!m_bCloseWithoutQuestions && IsPumpingMessages()) {
        m_bCloseDeferred = true;
        event->ignore();
        return;
    }
    if (!m_bCloseWithoutQuestions && (m_app.IsPrintPreview() || !ConfirmClose())) {
        event->ignore();
        return;
    }
    // A refused-message question still open is answered (the operation stops), so that the worker
    // waiting for it is free before the link closes.
    if (m_pRefusedDlg)
        m_pRefusedDlg->done(CTimedARIDlg::RESULT_ABORT);
    // The exit's save of the settings follows: both reach the disk in one write.
    CProfile::Instance().DeferSync();
    // The screen's own settings (its column widths) go with the frame's.
    if (IScreenView* view = GetActiveView())
        view->OnViewLeaving();
    SaveWindowPosition();
    SaveBarState();
    QMainWindow::closeEvent(event);
}

bool CMainFrame::ConfirmClose()
{
    unsigned int question = 0;
    if (m_doc.HasModifiedObjects())
        question = m_app.GetMode() == MODE_ONLINE ? IDS_EXIT_CHANGES_NOT_SENT : IDS_EXIT_CHANGES_NOT_SAVED;
    else if (m_app.Settings().ConfirmExit)
        question = IDS_CONFIRM_EXIT;
    if (question == 0)
        return true;
    const MsgResult answer = UiServices().MessageBox(vm::LoadString(question), MsgButtons::OkCancel,
                                                     MsgIcon::Exclamation, question);
    return answer == MsgResult::Ok || answer == MsgResult::Yes;
}

void CMainFrame::SaveWindowPosition()
{
    CSettings& settings = m_app.Settings();
    if (!settings.SavePosition || isMinimized())
        return;
    // A maximised window opens maximised again, over the rectangle it has when not maximised.
    settings.Maximized = isMaximized() || isFullScreen();
    const QRect rect = settings.Maximized ? GetNormalRect() : geometry();
    if (!rect.isValid())
        return;
    settings.Top = rect.top();
    settings.Bottom = rect.top() + rect.height();
    settings.Left = rect.left();
    settings.Right = rect.left() + rect.width();
    CProfile& profile = CProfile::Instance();
    profile.WriteProfileInt(kWindowSection, QStringLiteral("Top"), settings.Top);
    profile.WriteProfileInt(kWindowSection, QStringLiteral("Bottom"), settings.Bottom);
    profile.WriteProfileInt(kWindowSection, QStringLiteral("Left"), settings.Left);
    profile.WriteProfileInt(kWindowSection, QStringLiteral("Right"), settings.Right);
    profile.WriteProfileInt(kWindowSection, QStringLiteral("Maximized"), settings.Maximized ? 1 : 0);
}

void CMainFrame::SaveBarState()
{
    CProfile& profile = CProfile::Instance();
    profile.WriteProfileBinary(kBarsSection, kBarStateKey, saveState(kBarStateVersion));
    profile.WriteProfileInt(kBarsSection, kStatusBarKey, m_pStatusBar->isHidden() ? 0 : 1);
    if (auto* pNavBar = qobject_cast<CVelmorantNavView*>(m_pNavPane))
        pNavBar->StoreWidth();
}

void CMainFrame::RestoreBarState()
{
    const CProfile& profile = CProfile::Instance();
    QByteArray state;
    // A state that does not read back leaves the bars where they are.
    if (profile.GetProfileBinary(kBarsSection, kBarStateKey, state))
        restoreState(state, kBarStateVersion);
    m_pStatusBar->setVisible(profile.GetProfileInt(kBarsSection, kStatusBarKey, 1) != 0);
}
