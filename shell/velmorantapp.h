// The application object: starts and stops the program, keeps the application mode and the link
// flags, owns the settings' loading and saving, the application services, the command set with its
// gate, the setup document, and the link's host and notices; answers the command gate for every command
// and configures the link. Everything here runs on the UI thread.
#pragma once

#include "link/linkevents.h"
#include "platform/appstate.h"
#include "platform/settings.h"
#include "platform/ui/cmdui.h"
#include "platform/ui/commandgate.h"
#include "platform/ui/help.h"
#include "shell/appservices.h"
#include "shell/commandline.h"
#include "shell/linkconfig.h"
#include "shell/linkhost.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

class CVelmorantDoc;
class CCommandSet;
class CKYDataMgr;
class QMainWindow;
class QPrinter;
class CSplash;
class CSplashWnd;

// What the command gate asks of the main frame: its four histories and its active view. The main
// frame installs itself; without it the history commands and Cancel Changes stay disabled.
class ICommandGateFrame
{
public:
    virtual ~ICommandGateFrame() = default;
    virtual bool CanUndo() const = 0;
    virtual bool CanRedo() const = 0;
    virtual bool CanGoBack() const = 0;
    virtual bool CanGoForward() const = 0;
    // The frame has an active view, and that view answers UWM_CAN_CANCEL_CHANGES with nonzero.
    virtual bool CanCancelChanges() = 0;
};

class CVelmorantApp final : public QObject, public ICmdTarget, public ICommandGate
{
    Q_OBJECT

public:
    // The one application object; create it after the QApplication. The data manager outlives it.
    explicit CVelmorantApp(CKYDataMgr& dataMgr, QObject* parent = nullptr);
    ~CVelmorantApp() override;
    CVelmorantApp(const CVelmorantApp&) = delete;
    CVelmorantApp& operator=(const CVelmorantApp&) = delete;

    // --- Start and stop --------------------------------------------------------------------------

    // Start-up: application font, settings (loaded, then all written back), the command set and its
    // gate, the main window, then the link from the settings (MODE_CONNECTING when it opened and
    // AutoConnect is on). False when the program cannot start.
    bool InitInstance();
    // Shut-down: closes the link, saves the settings and closes the main window. Returns the exit
    // code: 0, or 1 when the settings could not be written.
    int ExitInstance();
    // InitInstance, the event loop until the main window closes, ExitInstance; the exit code.
    // SIGTERM and SIGINT close the program meanwhile as a close of the window does, without the
    // questions.
    int Run();
    // The words after the program's name, read by InitInstance: the splash unless they ask for
    // none, and the setup file they name. Without a call nothing is read and no splash shows.
    void SetCommandLine(const QStringList& words);
    // The splash while it shows; null otherwise.
    CSplashWnd* GetSplash() const;

    // --- Settings --------------------------------------------------------------------------------

    // The Keyvaro configuration record, then the settings block; sets the NET flag when ComPort is
    // exactly "NET:".
    void LoadSettings();
    // The Keyvaro configuration record, then the settings block; false when the store failed.
    bool SaveSettings();
    // Normalise a folder, store it and write it to the profile at once.
    void SetSetupFileDirectory(const QString& folder);
    void SetLogFileDirectory(const QString& folder);
    void SetSNMPConfigDirectory(const QString& folder);
    CSettings& Settings() const { return m_settings; }

    // --- Mode and link flags ---------------------------------------------------------------------

    // The mode lives in the application state the data manager was built with.
    AppMode GetMode() const { return m_state.GetMode(); }
    void SetMode(AppMode mode) { m_state.SetMode(mode); }
    // The Keyvaro's trunk-request logging as last reported: -1 unknown, 0 off, 1 on. Setting it
    // also gives the link worker its copy.
    int GetLogging() const { return m_nLogging.load(); }
    void SetLogging(int nLogging);
    // The user's Logging On/Off: the state as SetLogging, and whether the link may switch logging
    // on by itself when the Keyvaro has records waiting (only until the user switched it off).
    void ChooseLogging(bool bOn);
    bool IsLoggingHeldOff() const { return m_bLoggingHeldOff.load(); }
    bool IsControllerPresent() const { return m_bControllerPresent; }
    void SetControllerPresent(bool bPresent) { m_bControllerPresent = bPresent; }
    bool IsConfigChecked() const { return m_bConfigChecked; }
    void SetConfigChecked(bool bChecked) { m_bConfigChecked = bChecked; }
    // ComPort names the UDP link.
    bool IsNetLink() const { return m_state.IsNetLink(); }
    bool IsPrintPreview() const { return m_bPrintPreview; }
    void SetPrintPreview(bool bPreview) { m_bPrintPreview = bPreview; }
    // Link losses for the communication statistics.
    int GetLinkLosses() const { return m_nLinkLosses; }
    void CountLinkLoss() { ++m_nLinkLosses; }
    void ResetLinkLosses() { m_nLinkLosses = 0; }

    // --- Command gate and link configuration -----------------------------------------------------

    // Whether command nID (its low 16 bits) may run now.
    bool IsCommandEnabled(unsigned int nID) override;
    // Not owned; the main frame installs itself and removes itself (nullptr) before it goes.
    void SetGateFrame(ICommandGateFrame* pFrame) { m_pGateFrame = pFrame; }
    // (Re)opens the link; true when a link is open afterwards (see CLinkConfig).
    bool ConfigureComm(const QString& comPort, int baudRate, const QString& ipAddress,
                       std::uint16_t udpTxPort, std::uint16_t udpRxPort);
    // The smaller of the VisibleTrunks setting and the Keyvaro's NumTrunks.
    int GetVisibleTrunkCount() const;
    // The smaller of the VisibleIntercoms setting and the Keyvaro's NumIntercoms.
    int GetVisibleIntercoms() const;

    // --- Commands of the application -------------------------------------------------------------

    // ID_APP_ABOUT, ID_HELP (the main window's topic) and ID_FILE_PRINT_SETUP.
    bool OnCmdMsg(unsigned int nID) override;
    bool HasCmdHandler(unsigned int nID) override;
    // Shows the About box modally.
    void OnAppAbout();
    // The application's help hook: the help-id box with PopupHelpID, the manual with LaunchHelp.
    void WinHelp(quint32 dwData, HelpCommand nCmd);

    // --- What the main frame and the screens use -------------------------------------------------

    CAppServices& Services() { return m_services; }
    CKYDataMgr& DataMgr() const { return m_dataMgr; }
    // The engine's notices. The application takes the replies (for its document), the commands
    // and the partner's addresses; the main frame connects to the link events and the refused
    // message question.
    CLinkNotices& LinkEvents() { return m_linkEvents; }
    // The menu command that does what the link asks for (posted through the gate); 0 for none.
    static unsigned int MenuCommandOf(LinkCommand command);
    // The command set (one action per command id) and its gate; they exist from InitInstance to
    // ExitInstance, null outside. The application is the last target of the gate's routing chain.
    CCommandSet* Commands() const { return m_pCommands.get(); }
    CCommandGate* CommandGate() const { return m_pGate.get(); }
    // The main window from InitInstance on; null once it was destroyed.
    QMainWindow* GetMainWnd() const { return m_pMainWnd.get(); }
    // "Tahoma" bold 12.5 points (the system's own family where it has no Tahoma): the filter panes'
    // field controls and other captions.
    const QFont& GetAppFont() const;
    // The printer that Print Setup configures and the printing screens use.
    QPrinter& GetPrinter();

private:
    // Shows the splash (when there is one) just before the main window.
    bool CreateMainWindow(CSplash* pSplash);
    // A termination signal: the frame closes without questions and the event loop ends.
    void CloseOnSignal();
    void OnFilePrintSetup();

    CKYDataMgr& m_dataMgr;
    CAppState& m_state;
    CSettings& m_settings;
    mutable std::optional<QFont> m_fontApp;
    // Atomic: read where the link's host values are copied for the worker.
    std::atomic<int> m_nLogging{-1};
    std::atomic<bool> m_bLoggingHeldOff{false};
    bool m_bControllerPresent = false;
    bool m_bConfigChecked = false;
    bool m_bPrintPreview = false;
    int m_nLinkLosses = 0;
    ICommandGateFrame* m_pGateFrame = nullptr;

    CAppServices m_services;
    CLinkHost m_linkHost{*this};
    CLinkNotices m_linkEvents;
    CLinkConfig m_linkConfig;
    std::unique_ptr<CCommandSet> m_pCommands;
    std::unique_ptr<CCommandGate> m_pGate;
    // The one setup document; declared before the window so that the window goes first.
    std::unique_ptr<CVelmorantDoc> m_pDoc;
    std::unique_ptr<QMainWindow> m_pMainWnd;
    std::unique_ptr<QPrinter> m_pPrinter;
    std::optional<CCommandLineInfoEx> m_cmdInfo;
    QPointer<CSplashWnd> m_pSplash;
    bool m_bInitialized = false;
};

// The application object while it exists; null before and after.
CVelmorantApp* theApp();
