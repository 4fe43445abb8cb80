// The main window: the toolbar, the status bar, the navigation pane on the left and, on the right,
// the filter pane above the main pane of the screen shown. It keeps every screen's context and the
// histories, switches screens, handles the link's notifications, writes the caption and the status
// panes, and asks before the program closes. UI thread only.
#pragma once

#include "model/context.h"
#include "platform/ui/cmdui.h"
#include "platform/ui/wndtimer.h"
#include "shell/appservices.h"
#include "shell/files/setupfiledialog.h"
#include "shell/history.h"
#include "shell/memoryedits.h"
#include "shell/screenhost.h"
#include "shell/screentable.h"
#include "shell/trunkoperations.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QUrl>
#include <array>
#include <memory>
#include <optional>

class CCommandGate;
class CCommandSet;
class CContextHelpMode;
class CDlgSaveAsOnlineProgress;
class CDlgIcomStatus;
class CDualMessage;
class CFrameMisc;
class CKYDataMgr;
class CRefusedQuestion;
class CVelmorantApp;
class CVelmorantDoc;
class CVelmorantSplitterWnd;
class CZdrStatusBar;
class IScreenView;
class QDialog;
class QMenu;
class QToolBar;

// What the frame is built on. Everything must outlive the frame.
struct FrameServices
{
    // The link flags, the services, the data manager and the link's notices. The frame installs
    // itself (or a part of itself) as the gate's frame, the error store's command poster and the
    // data manager's reply shell, and removes itself when it goes; it takes the link events and the
    // refused-message question from the notices.
    CVelmorantApp& app;
    CCommandSet& commands;
    CCommandGate& gate;
    CVelmorantDoc& doc;
};

class CMainFrame final : public QMainWindow,
                         public ICmdTarget,
                         public IScreenHost,
                         public IFrameCommandPoster,
                         public ITrunkOperations,
                         public IMemoryEditHistory
{
    Q_OBJECT

public:
    // The poll timer's interval: the Keyvaro's clock is asked for this often on a serial link.
    static constexpr unsigned int kPollInterval = 300000;
    // The navigation pane's width when none is stored, and its floor.
    static constexpr int kDefaultNavBarWidth = 160;
    // A saved window must show at least this much of itself on some screen.
    static constexpr int kMinVisiblePart = 50;

    // Builds the bars, the menu, the panes and the first screen (Trunk Definitions); the frame is
    // not shown yet (ShowFrame). screens gives the views of every screen.
    explicit CMainFrame(const FrameServices& services, const ScreenTable& screens = TheScreenTable(),
                        QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Shows the frame at the window rectangle of the settings, or maximised when it was closed
    // maximised or there is no rectangle that is valid and on a screen. A maximised frame keeps
    // the saved rectangle as its normal one.
    void ShowFrame();
    // The saved rectangle (Windows\Application Top, Bottom, Left, Right) when it is valid: at
    // least 101 pixels each way, not left of or above 0, no larger than the largest screen, and
    // showing kMinVisiblePart of itself on one of the screens; nothing otherwise.
    static std::optional<QRect> SavedWindowRect(int top, int bottom, int left, int right);
    // Closes the frame as the program ends, without the questions: the window position and the
    // bar state are kept as on any close. False when the frame did not close.
    bool CloseWithoutQuestions();
    // The rectangle the frame has when it is not maximised: the last one it was shown at, the
    // saved one, or for a frame never shown normal DefaultNormalRect().
    QRect GetNormalRect() const;
    // Three quarters of the primary screen each way, centred on it.
    static QRect DefaultNormalRect();

    // --- Screens ---------------------------------------------------------------------------------

    // IScreenHost: the screen commands and the views move between screens through these, the
    // histories through ShowScreen. Nothing for a kind outside 0-11.
    void SwitchScreen(int kind) override;
    void ShowScreen(int kind, bool bForce) override;
    CContext* GetContext(int kind) override;
    int GetCurrentScreen() const override { return m_nCurrentScreen; }
    void PushHistory(const CContext& context) override;
    // The main view as a screen view; null when it is none.
    IScreenView* GetActiveView() const override;
    QWidget* GetMainView() const { return m_pMainView; }
    QWidget* GetFilterView() const { return m_pFilterView; }

    // --- Navigation pane -------------------------------------------------------------------------

    // Windows\NavBars Width; a missing value or one below 160 reads as 160.
    int GetNavBarWidth() const;
    // Shows or hides the navigation pane as the navigation-visible flag says; hiding stores the
    // pane's width, and both the width and the flag are written to the profile.
    void ToggleNavigationBar();
    bool IsNavigationVisible() const { return m_bNavVisible; }
    QWidget* GetNavigationPane() const { return m_pNavPane; }

    // --- Caption, menu, status -------------------------------------------------------------------

    // The caption becomes "Velmorant - [text]".
    void UpdateTitle(const QString& text);
    // The full path of the setup file, or "Untitled".
    const QString& GetFileTitle() const { return m_strFileTitle; }
    // Menu 128 without what the restrictions and the Keyvaro's capabilities forbid.
    void RebuildMenu();
    // The log, mode and link panes as the link flags and the mode say now; the frame runs it
    // whenever its event loop is about to wait.
    void UpdateIndicators();

    // --- Parts, for the screens and the tests ----------------------------------------------------

    CVelmorantDoc& GetDocument() const { return m_doc; }
    CFrameHistory& GetHistory() { return m_history; }
    CZdrStatusBar* GetStatusBar() const { return m_pStatusBar; }
    QToolBar* GetToolBar() const { return m_pToolBar; }
    CVelmorantSplitterWnd* GetOuterSplitter() const { return m_pOuterSplitter; }
    CVelmorantSplitterWnd* GetInnerSplitter() const { return m_pInnerSplitter; }
    const CWndTimer& GetPollTimer() const { return m_pollTimer; }
    // The filter pane's height: a menu bar's and 4 pixels.
    int GetFilterHeight() const;

    // --- Commands --------------------------------------------------------------------------------

    // Offered first to the panes (through the outer splitter), then to the frame's own commands.
    bool OnCmdMsg(unsigned int nID) override;
    bool HasCmdHandler(unsigned int nID) override;
    bool OnUpdateCmdUI(CCmdUI& ui) override;
    // IFrameCommandPoster: runs the command through the gate once the caller has returned.
    void PostCommand(unsigned int commandId) override;

    // For the command gate's Edit/Cancel Changes: the active view shows changes it can discard.
    bool CanCancelChanges() const;
    // The smaller commands (frame_misc.cpp): maintenance mode, allocations, logging, errors,
    // configuration and the diagnostic screens and windows.
    CFrameMisc& GetMiscCommands() const { return *m_pMisc; }

    // --- Link notifications (frame_notify.cpp) ---------------------------------------------------

    // A UWM_ notification with its parameters, UWM_COMM_ACTIVITY (flags, result) included.
    void OnLinkMessage(int nMsg, qint64 wParam, qint64 lParam);
    // While an operation dialog runs, the timed Abort/Retry/Ignore question: Retry (or its
    // countdown) 1, Ignore 0, Abort 0 and the operation is stopped. Without one nothing is shown:
    // the refused message is sent again (1), unless the send it belongs to has failed meanwhile
    // (0, so that control can be given back).
    int OnRefusedMessage(const CDualMessage& pair);
    // The poll timer: asks for the Keyvaro's clock while ONLINE on a serial link.
    void OnTimer(unsigned int nIDEvent, qint32 nValue);

    // --- Online commands and the running operation (frame_online.cpp) ----------------------------

    // Runs dlg modally as the running operation's dialog: the link's send and upload notices go to
    // it (a CDlgSendProgress or a CDlgSaveAsOnlineProgress), and a link failure stops it. Returns
    // the dialog's result.
    int RunOperationDialog(QDialog& dlg);
    QDialog* GetOperationDialog() const;
    // The Connection Status dialog while a lost link is being restored; null otherwise.
    CDlgIcomStatus* GetConnectionDialog() const;
    // A UWM_TRANSFER_OF_CONTROL: shown at once, or once the link failure being handled was retried.
    void OnTransferOfControl();

    // --- For the data manager's reply handlers (the frame's reply shell) ---

    // The "Exclusive Control Denied" countdown: true to ask for control again.
    bool AskControlRetry();
    // A status reply was handled: an open Connection Status dialog learns that the link is back.
    void RefreshCommunicationStatus();
    // The objects were rebuilt from a status reply: the undo records name objects that are gone.
    void OnSetupRebuilt();
    bool WriteLogRecord(const QString& record);

    // ITrunkOperations, for the trunk screens: the pickers preset to the trunk or intercom given,
    // then the request (frame_misc.cpp).
    void SetMaintenanceMode(int trunk) override;
    void ClearMaintenanceMode(int trunk) override;
    void ClearAllocations(int intercom) override;

    // IMemoryEditHistory, for the memory examiner.
    int RemoveMemoryEdits() override { return m_history.RemoveUndoRecordsIf(IsMemoryEditRecord); }

    // --- Screen commands (frame_screens.cpp) ---
    // The commands that show a screen, refresh the views or read the names and alphas again.
    static bool IsScreenCommand(unsigned int nID);
    bool OnScreenCommand(unsigned int nID);

    // --- Tools (frame_snmp.cpp) ---
    // View/SNMP Configuration: online after the Keyvaro's answer only; nothing opens without one.
    void OnViewSnmpConfiguration();

    // --- File commands (frame_file.cpp) ----------------------------------------------------------

    // The setup's file: its full path (or "Untitled") and whether it has one; the caption shows the
    // file's name without its extension.
    void SetFileTitle(const QString& title, bool bHasFileName);
    bool HasFileName() const { return m_bHasFileName; }
    // The open-and-load operation behind Open, Merge, Load File and Send File: the open dialog with
    // the command's title, button and purpose until a file is read or the user gives up.
    bool OpenSetupFile(bool bReplace);
    // Save, Save As and Partial Save; the save operation itself. False when nothing was written.
    bool DoSave(bool bPartial, bool bSaveAs);
    bool SaveSetupFile(bool bSaveAs, bool bPartial);
    // Opens a dropped local file as File/Open does once the file is chosen; several files and
    // addresses that are not local files are refused with a message.
    void OnDropFiles(const QList<QUrl>& urls);
    // How the file dialogs run; tests answer them with their own. An empty runner restores the
    // program's dialogs.
    void SetFileDialogRunner(SetupFileDialogRunner runner);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // The questions before the program closes, then the window position and the bar state.
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class CFrameMisc;
    class CActiveViewTarget;
    class CGateFrame;
    class CReplyShell;

    void OnCreate();
    void OnCreateClient();
    void ReplacePanes(int kind, bool bForce);
    // Puts a view into the filter pane (0) or the main pane (1); returns it.
    QWidget* PutPane(int index, std::unique_ptr<QWidget> pView);
    void RefreshViews();
    void ApplyNavBarWidth(int width);
    void TrackNormalRect();
    int GetNavPaneWidth() const;

    // frame_online.cpp
    bool OnOnlineCommand(unsigned int nID);
    static bool IsOnlineCommand(unsigned int nID);
    void OnOnlineConnect();
    void OnOnlineSendChanges();
    void OnOnlineSendFile();
    void OnOnlineAbortChanges();
    // A send progress gets AbortSession and a failure (7 lost link, 6 refused message), an upload
    // progress a failed upload (-2 or -1); any other operation dialog is cancelled.
    void StopRunningOperation(bool bRefused);
    // The send and upload notices: passed to the running operation's dialog, then the link is told
    // to go on. True when nMsg is one of them.
    bool OnOperationNotice(int nMsg, qint64 wParam, qint64 lParam);
    // The link was lost while ONLINE: the Connection Status dialog until the link is back or the
    // user gives up.
    void ShowConnectionStatus();
    // Cancel in Connection Status: false to go on waiting.
    bool ConfirmLeaveOnline();
    // The worker's question about a refused message: answered by OnRefusedMessage; a question the
    // closed link gave up ends the dialog that asks it.
    void OnRefusedQuestion(const std::shared_ptr<CRefusedQuestion>& question);
    // Runs the Send File dialogs up to a file loaded as pending changes; false when none was.
    bool ChooseSendFile();
    void ClearSetupChangeFlags();

    // frame_notify.cpp
    int OnCommFailure(int nCode);
    // File/New without questions: FILE mode, the default setup, "Untitled".
    void NewSetupWithoutQuestions();
    bool ConfirmClose();
    void SaveWindowPosition();
    void SaveBarState();
    void RestoreBarState();

    // frame_file.cpp
    static bool IsFileCommand(unsigned int nID);
    bool OnFileCommand(unsigned int nID);
    void OnFileNew();
    bool ConfirmOpen();
    void OnFileMerge();
    // Asks question (OK/Cancel, exclamation) and tells whether the command goes on.
    bool Ask(unsigned int question);
    // The Select Keyvaro Configuration step before a setup is replaced; false when cancelled.
    bool CheckConfiguration();
    void SetFileDialog(unsigned int title, unsigned int button, unsigned int purpose);
    void MarkWrittenObjects(bool bPartial);
    // The partial-save sheet; false (nothing to save) while none is built in.
    bool RunPartialSaveSheet();
    void OnHelpReleaseNotes();
    // A close asked for while a synchronous wait pumps runs once the wait has returned.
    void RunDeferredClose();

    CVelmorantApp& m_app;
    CCommandSet& m_commands;
    CCommandGate& m_gate;
    CVelmorantDoc& m_doc;
    CKYDataMgr& m_dataMgr;
    const ScreenTable m_screens;

    CZdrStatusBar* m_pStatusBar = nullptr;
    QToolBar* m_pToolBar = nullptr;
    CVelmorantSplitterWnd* m_pOuterSplitter = nullptr;
    CVelmorantSplitterWnd* m_pInnerSplitter = nullptr;
    QWidget* m_pNavPane = nullptr;
    QList<QPointer<QMenu>> m_menus;
    // Shift+F1: help on the next item clicked.
    CContextHelpMode* m_pContextHelp = nullptr;
    CWndTimer m_pollTimer;

    QPointer<QWidget> m_pMainView;
    QPointer<QWidget> m_pFilterView;
    int m_nCurrentScreen = VIEW_TRUNK_DEFINITIONS;
    std::array<CContext, NUM_VIEWS> m_contexts;
    QString m_strFileTitle;
    bool m_bNavVisible = true;
    // The width given to the navigation pane last; it holds until the splitter is laid out.
    int m_nNavWidth = kDefaultNavBarWidth;
    bool m_bNavLaidOut = false;

    bool m_bHandlingFailure = false;
    // A transfer notice came while a failure was being handled.
    bool m_bTransferNotice = false;
    // Cancel in Connection Status with unsent changes: keep them as an untitled FILE setup.
    bool m_bKeepChangesOffline = false;
    QPointer<QDialog> m_pOperationDlg;
    QPointer<CDlgIcomStatus> m_pConnectionDlg;
    QPointer<QDialog> m_pRefusedDlg;
    bool m_bCloseWithoutQuestions = false;
    // Invalid until the frame was shown at its own size or given a saved rectangle.
    QRect m_rectNormal;
    CFrameHistory m_history{*this};
    std::unique_ptr<CActiveViewTarget> m_pViewTarget;
    std::unique_ptr<CGateFrame> m_pGateFrame;
    std::unique_ptr<CReplyShell> m_pReplyShell;
    std::unique_ptr<CFrameMisc> m_pMisc;

    // File commands: the file dialog the next open or save shows, the setup's file, how the file
    // dialogs run, and a close that waits for a synchronous wait to end.
    QString m_strDlgTitle;
    QString m_strDlgButton;
    unsigned int m_nDlgPurpose = 0;
    bool m_bHasFileName = false;
    SetupFileDialogRunner m_fileDialog = RunSetupFileDialog;
    bool m_bCloseDeferred = false;
};
