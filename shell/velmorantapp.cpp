#include "shell/velmorantapp.h"

#include "model/velmorantdoc.h"
#include "shell/mainframe.h"

#include "link/datamgr.h"
#include "model/keyvaroconfig.h"
#include "model/validation.h"
#include "platform/ahead.h"
#include "platform/profile.h"
#include "platform/stringtable.h"
#include "platform/ui/commands.h"
#include "platform/ui/commandset.h"
#include "shell/aboutdlg.h"
#include "shell/setupopen.h"
#include "shell/splash.h"
#include "shell/termsignals.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMainWindow>
#include <QPageSetupDialog>
#include <QPrinter>
#include <algorithm>
#include <future>

namespace {

// An intercom's COM port is one byte in its record, 0xFF meaning none.
constexpr int kLastAddressableComPort = 254;

CVelmorantApp*& Instance()
{
    static CVelmorantApp* app = nullptr;
    return app;
}

// Tahoma where the system has it, else the system's own family: asked for a family it lacks, the
// font system searches every installed font for a stand-in, where the default family is at hand.
QString AppFontFamily()
{
    const QString tahoma = QStringLiteral("Tahoma");
    return QFontDatabase::families().contains(tahoma, Qt::CaseInsensitive) ? tahoma
                                                                           : QApplication::font().family();
}

struct MenuTablesRead
{
    bool ok = false;
    CMenuTables tables;
    QString error;
};

MenuTablesRead ReadTables()
{
    vm::PreloadStrings();
    MenuTablesRead read;
    read.ok = LoadMenuTables(read.tables, &read.error);
    return read;
}

} // namespace

CVelmorantApp* theApp()
{
    return Instance();
}

unsigned int CVelmorantApp::MenuCommandOf(LinkCommand command)
{
    switch (command) {
    case LinkCommand::LoggingOn:
        return ID_DIAGNOSTICS_LOGGING_ON;
    }
    return 0;
}

CVelmorantApp::CVelmorantApp(CKYDataMgr& dataMgr, QObject* parent)
    : QObject(parent), m_dataMgr(dataMgr), m_state(dataMgr.AppState()), m_settings(theSettings()),
      m_services(theSettings()),
      m_linkConfig(dataMgr, theSettings(), m_state, [this] { return SaveSettings(); })
{
    Q_ASSERT(!Instance());
    Instance() = this;
    m_state.SetMode(MODE_FILE);
    m_state.SetNetLink(false);

    m_linkConfig.SetEventSinks(&m_linkEvents, &m_linkEvents);
    connect(&m_linkEvents, &CLinkNotices::partnerAddressKnown, this,
            [this](const QString& address) { m_settings.StandbyIP = address; });
    connect(&m_linkEvents, &CLinkNotices::switchedToPartner, this, [this](const QString& address) {
        m_settings.StandbyIP = m_settings.IPAddress;
        m_settings.ConnectionName = address;
        m_settings.IPAddress = address;
    });
    // The replies go into the document this object owns; without one (before start-up, after
    // shut-down) there is nothing to write them into.
    connect(&m_linkEvents, &CLinkNotices::replyReady, this, [this] {
        if (m_pDoc)
            m_dataMgr.OnReply(m_pDoc.get());
    });
    connect(&m_linkEvents, &CLinkNotices::commandRequested, this, [this](LinkCommand command) {
        // The user's Logging Off stands even against a request posted before it was chosen.
        if (command == LinkCommand::LoggingOn && IsLoggingHeldOff())
            return;
        const unsigned int nID = MenuCommandOf(command);
        if (m_pGate && nID != 0)
            m_pGate->PostCommand(nID);
    });
    m_dataMgr.SetLinkHost(&m_linkHost);
    InstallValidationSink(&m_services);
}

CVelmorantApp::~CVelmorantApp()
{
    delete m_pSplash.data();
    // The worker must not reach the host, the sink or the services once they are gone.
    m_dataMgr.Close();
    if (m_dataMgr.GetLinkHost() == &m_linkHost)
        m_dataMgr.SetLinkHost(nullptr);
    m_pMainWnd.reset();
    m_services.SetSetupDocument(nullptr);
    m_pDoc.reset();
    m_pGate.reset();
    m_pCommands.reset();
    Instance() = nullptr;
}

// --- Start and stop --------------------------------------------------------------------------------

bool CVelmorantApp::InitInstance()
{
    // The string and menu tables (plain data from the resources) are read on a thread of their
    // own, and the splash's picture is drawn on another (which loads the fonts) while the rest starts.
    std::future<MenuTablesRead> menuTables = RunAhead(ReadTables);
    std::optional<CSplash> splash;
    if (m_cmdInfo)
        splash.emplace(*m_cmdInfo);

    // The profile lives under Varnholt/Velmorant.
    QCoreApplication::setOrganizationName(QStringLiteral("Varnholt"));
    QCoreApplication::setApplicationName(QStringLiteral("Velmorant"));

    // Loading then saving leaves every value in the profile, each one valid.
    LoadSettings();
    SaveSettings();

    MenuTablesRead read = menuTables.get();
    if (!read.ok) {
        qCritical("The menu tables cannot be read: %s", qPrintable(read.error));
        return false;
    }
    m_pCommands = std::make_unique<CCommandSet>(std::move(read.tables));
    m_pGate = std::make_unique<CCommandGate>(*m_pCommands);
    m_pGate->SetGate(this);
    m_pGate->Router().SetTarget(CmdRoute::Application, this);

    if (!CreateMainWindow(splash ? &*splash : nullptr))
        return false;
    m_bInitialized = true;
    // A file that cannot be opened has shown why; the program goes on with the new setup.
    if (m_cmdInfo && m_cmdInfo->m_nShellCommand == CCommandLineInfo::FileOpen) {
        if (auto* pFrame = dynamic_cast<CMainFrame*>(m_pMainWnd.get())) {
            CMainFrameOpenTarget target(*pFrame);
            OpenSetupFileByName(*this, target, m_cmdInfo->m_strFileName, pFrame);
        }
    }

    const bool bLinked = ConfigureComm(m_settings.ComPort, m_settings.BaudRate, m_settings.IPAddress,
                                       static_cast<std::uint16_t>(m_settings.UDPTxPort),
                                       static_cast<std::uint16_t>(m_settings.UDPRxPort));
    if (bLinked && m_settings.AutoConnect)
        SetMode(MODE_CONNECTING);
    return true;
}

// The first window of the session.
bool CVelmorantApp::CreateMainWindow(CSplash* pSplash)
{
    m_pDoc = std::make_unique<CVelmorantDoc>(m_state);
    if (!m_pDoc->OnNewDocument())
        return false;
    m_services.SetSetupDocument(m_pDoc.get());
    auto pFrame = std::make_unique<CMainFrame>(FrameServices{*this, *m_pCommands, *m_pGate, *m_pDoc});
    // The splash shows just before the main window, which opens beneath it; it closes once the
    // main window is up.
    if (pSplash) {
        m_pSplash = pSplash->Show([] {
            const CVelmorantApp* pApp = theApp();
            return pApp && pApp->GetMainWnd() && pApp->GetMainWnd()->isVisible();
        });
    }
    pFrame->ShowFrame();
    m_pMainWnd = std::move(pFrame);
    m_pMainWnd->activateWindow();
    return true;
}

int CVelmorantApp::ExitInstance()
{
    delete m_pSplash.data();
    m_dataMgr.Close();
    const bool bSaved = !m_bInitialized || SaveSettings();
    m_bInitialized = false;
    m_pMainWnd.reset();
    m_services.SetSetupDocument(nullptr);
    m_pDoc.reset();
    m_pGate.reset();
    m_pCommands.reset();
    return bSaved ? 0 : 1;
}

int CVelmorantApp::Run()
{
    if (!InitInstance()) {
        ExitInstance();
        return 1;
    }
    // Kept through ExitInstance, so that a second signal does not cut the goodbye short.
    CTerminationSignals termination;
    connect(&termination, &CTerminationSignals::Received, this, &CVelmorantApp::CloseOnSignal);
    const int loopResult = QApplication::exec();
    const int exitResult = ExitInstance();
    return loopResult != 0 ? loopResult : exitResult;
}

void CVelmorantApp::SetCommandLine(const QStringList& words)
{
    m_cmdInfo.emplace();
    ParseCommandLine(*m_cmdInfo, words);
}

const QFont& CVelmorantApp::GetAppFont() const
{
    // Made when first asked for: the family is looked up in the font system, which the splash is
    // still loading while the program starts.
    if (!m_fontApp) {
        QFont font(AppFontFamily());
        font.setPointSizeF(12.5);
        font.setWeight(QFont::Bold);
        m_fontApp = font;
    }
    return *m_fontApp;
}

CSplashWnd* CVelmorantApp::GetSplash() const
{
    return m_pSplash.data();
}

void CVelmorantApp::CloseOnSignal()
{
    if (auto* pFrame = dynamic_cast<CMainFrame*>(m_pMainWnd.get()))
        pFrame->CloseWithoutQuestions();
    // Whatever dialog runs now ends as well; ExitInstance says goodbye and saves the settings.
    QCoreApplication::exit(0);
}

// --- Settings --------------------------------------------------------------------------------------

void CVelmorantApp::LoadSettings()
{
    const CProfile& profile = CProfile::Instance();
    CKeyvaroConfig& config = theKeyvaroConfig();
    config.LoadFromProfile(profile);
    // A stored range may hold anything; the checks that number the ports must not overflow.
    config.SetComPortRange(std::clamp(config.GetFirstComPort(), 0, kLastAddressableComPort),
                           std::clamp(config.GetLastComPort(), -1, kLastAddressableComPort));
    m_settings.LoadSettings(profile);
    // Exactly "NET:": the link configuration compares without regard to case.
    if (m_settings.ComPort == QLatin1String("NET:"))
        m_state.SetNetLink(true);
    m_dataMgr.RefreshHostValues();
}

bool CVelmorantApp::SaveSettings()
{
    CProfile& profile = CProfile::Instance();
    const bool bConfig = theKeyvaroConfig().SaveToProfile(profile);
    const bool bBlock = m_settings.SaveSettings(profile);
    return bConfig && bBlock;
}

void CVelmorantApp::SetSetupFileDirectory(const QString& folder)
{
    m_settings.SetSetupFileDirectory(folder, &CProfile::Instance());
}

void CVelmorantApp::SetLogFileDirectory(const QString& folder)
{
    m_settings.SetLogFileDirectory(folder, &CProfile::Instance());
}

void CVelmorantApp::SetSNMPConfigDirectory(const QString& folder)
{
    m_settings.SetSNMPConfigDirectory(folder, &CProfile::Instance());
}

// --- Mode, link flags, link configuration ----------------------------------------------------------

void CVelmorantApp::SetLogging(int nLogging)
{
    m_nLogging.store(nLogging);
    m_dataMgr.RefreshHostValues();
}

void CVelmorantApp::ChooseLogging(bool bOn)
{
    m_bLoggingHeldOff.store(!bOn);
    SetLogging(bOn ? 1 : 0);
}

bool CVelmorantApp::ConfigureComm(const QString& comPort, int baudRate, const QString& ipAddress,
                                  std::uint16_t udpTxPort, std::uint16_t udpRxPort)
{
    const bool bWasOnline = GetMode() != MODE_FILE;
    const bool bOpened = m_linkConfig.ConfigureComm(comPort, baudRate, ipAddress, udpTxPort, udpRxPort);
    // The unit at the end of the new link may hold another setup of the same sizes.
    if (bOpened && bWasOnline)
        m_dataMgr.UploadInFullAtNextRebuild();
    return bOpened;
}

int CVelmorantApp::GetVisibleTrunkCount() const
{
    return std::min<int>(m_settings.VisibleTrunks, theKeyvaroConfig().GetNumTrunks());
}

int CVelmorantApp::GetVisibleIntercoms() const
{
    return std::min<int>(m_settings.VisibleIntercoms, theKeyvaroConfig().GetNumIntercoms());
}

// --- Commands of the application -------------------------------------------------------------------

bool CVelmorantApp::OnCmdMsg(unsigned int nID)
{
    switch (nID) {
    case ID_APP_ABOUT:
        OnAppAbout();
        return true;
    case ID_HELP:
        // The window with the focus (a grid screen) answers first, then the main window.
        if (!OfferCommandHelp(QApplication::focusWidget()))
            WinHelp(DialogHelpId(IDR_MAINFRAME), HelpCommand::Context);
        return true;
    case ID_FILE_PRINT_SETUP:
        OnFilePrintSetup();
        return true;
    default:
        return false;
    }
}

bool CVelmorantApp::HasCmdHandler(unsigned int nID)
{
    switch (nID) {
    case ID_APP_ABOUT:
    case ID_HELP:
    case ID_FILE_PRINT_SETUP:
        return true;
    default:
        return false;
    }
}

void CVelmorantApp::OnAppAbout()
{
    CAboutDlg dlg(GetMainWnd());
    dlg.exec();
}

void CVelmorantApp::WinHelp(quint32 dwData, HelpCommand nCmd)
{
    CHelp::WinHelp(dwData, nCmd);
}

QPrinter& CVelmorantApp::GetPrinter()
{
    if (!m_pPrinter)
        m_pPrinter = std::make_unique<QPrinter>();
    return *m_pPrinter;
}

void CVelmorantApp::OnFilePrintSetup()
{
    QPageSetupDialog dlg(&GetPrinter(), GetMainWnd());
    dlg.exec();
}
