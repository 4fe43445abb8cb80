// The Configuration sheet: four pages that edit the settings (General: the link, start-up and file
// options; Advanced: restrictions, Keyvaro configuration flags, visible counts, alpha size;
// Preferences; Directories). A page is built the first time it is shown, and OK applies only the
// pages that were built. The sheet opens on the page that was active when it was last closed.
#pragma once

#include "platform/appstate.h"
#include "platform/ui/velmorantsheet.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class CKeyvaroConfig;
class CSettings;
class CVelmorantApp;
class CVelmorantDoc;
class COPPageComm;
class COPPageAdvanced;
class COPPagePreferences;
class COPPageDirectories;

// What the General page's apply did to the link.
enum class LinkOutcome
{
    NotApplied, // the General page was not built or not applied
    Opened,     // a link is open
    NoLink,     // "NUL:" was chosen: no link, on request
    Failed,     // the port, rate or host could not be used: no link, after its message
};

enum class FolderKind
{
    SetupFiles,
    LogFiles,
    SnmpConfig,
};

// Everything the pages read and change; Run fills it from the application, tests from fakes.
// The pointers must outlive the sheet.
struct PreferencesContext
{
    CSettings* pSettings = nullptr;
    CKeyvaroConfig* pConfig = nullptr;
    CAppState* pState = nullptr;
    // Reopens the link (the application's ConfigureComm); true when a link is open afterwards.
    std::function<bool(const QString& comPort, int baudRate, const QString& ipAddress,
                       std::uint16_t udpTxPort, std::uint16_t udpRxPort)>
        configureComm;
    std::function<bool()> saveSettings;
    // Uploads all names and alphas again after the alpha size changed.
    std::function<void()> requestNamesAndAlphas;
    // The setup's allocation options hold an unsent or unsaved change.
    std::function<bool()> optionsChanged;
    std::function<void(FolderKind kind, const QString& folder)> setFolder;
    // The folder browser; on OK the chosen folder replaces folder.
    std::function<bool(const QString& prompt, QString& folder, QWidget* parent)> browseForFolder;
    // A dotted address or a host name to its IPv4 address (host order); false when unresolved.
    // Must not block for long: the default gives up after a few seconds.
    std::function<bool(const QString& host, std::uint32_t& address)> resolveHost;
    // The network search, opened with the host name; on OK the chosen unit's host name, address
    // and partner address ("a.b.c.d").
    std::function<bool(QWidget* parent, QString& hostName, QString& address, QString& partner)> searchNetwork;
    // The serial devices present on the machine (full paths).
    std::function<QStringList()> serialDevices;
};

class CPreferencesSheet : public CVelmorantSheet
{
    Q_OBJECT

public:
    CPreferencesSheet(const PreferencesContext& context, QWidget* parent = nullptr);

    // Builds the sheet for the application and the document (null: no setup open) and runs it
    // modally. True when OK applied the pages; outcome (when given) tells what became of the link.
    static bool Run(QWidget* parent, CVelmorantApp& app, CVelmorantDoc* pDoc, LinkOutcome* outcome = nullptr);
    // The context of the running program: the application's settings, link and folders.
    static PreferencesContext ContextFor(CVelmorantApp& app, CVelmorantDoc* pDoc);

    COPPageComm* GetCommPage() const { return m_pComm; }
    COPPageAdvanced* GetAdvancedPage() const { return m_pAdvanced; }
    COPPagePreferences* GetPreferencesPage() const { return m_pPreferences; }
    COPPageDirectories* GetDirectoriesPage() const { return m_pDirectories; }
    LinkOutcome GetLinkOutcome() const;

    // The page the next sheet of this run opens on (0 to 3).
    static int LastPage();
    static void ResetLastPage();

    // The serial devices present: /dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*, in name order.
    static QStringList PresentSerialDevices(const QString& folder = QStringLiteral("/dev"));
    // vm::ResolveIPv4 on a worker thread, waited for at most timeoutMs; a lookup that takes
    // longer counts as failed (its thread finishes on its own).
    using Resolver = std::function<bool(const QString& host, std::uint32_t& address)>;
    static bool ResolveHostBounded(const QString& host, std::uint32_t& address, int timeoutMs = 3000,
                                   Resolver resolver = {});

private:
    PreferencesContext m_context;
    COPPageComm* m_pComm;
    COPPageAdvanced* m_pAdvanced;
    COPPagePreferences* m_pPreferences;
    COPPageDirectories* m_pDirectories;
};
