/*
 * Builds the modal Configuration sheet, binds it to the running program and hands back what became
 * of the link. Run asks ContextFor for a PreferencesContext, a bundle of pointers and callbacks,
 * and the constructor gives a copy to each of the four pages, so the pages reach the application
 * only through it. After OK the link result is read from the General page, which keeps it. The
 * last active page index is shared by the sheets of one run. Host lookups go through a detached
 * worker thread, so a slow name server delays the dialog only for a bounded time.
 */
#include "shell/config/preferencessheet.h"

#include "link/datamgr.h"
#include "model/keyvaroconfig.h"
#include "model/options.h"
#include "model/velmorantdoc.h"
#include "platform/hostaddress.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "shell/appservices.h"
#include "shell/config/dlgsearchforky.h"
#include "shell/config/oppages.h"
#include "shell/velmorantapp.h"

#include <QDir>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {
// The page the sheet opens on: the one active when a sheet of this run was last closed.
int s_nLastPage = 0;
} // namespace

CPreferencesSheet::CPreferencesSheet(const PreferencesContext& context, QWidget* parent)
    : CVelmorantSheet(vm::LoadString(IDS_CONFIGURATION), parent), m_context(context),
      m_pComm(new COPPageComm(context)), m_pAdvanced(new COPPageAdvanced(context)),
      m_pPreferences(new COPPagePreferences(context)), m_pDirectories(new COPPageDirectories(context))
{
    setObjectName(QStringLiteral("preferencesSheet"));
    // The order of these calls fixes the page indexes, General 0 to Directories 3, which
    // s_nLastPage stores and SetActivePage takes.
    AddPage(m_pComm);
    AddPage(m_pAdvanced);
    AddPage(m_pPreferences);
    AddPage(m_pDirectories);
    SetActivePage(s_nLastPage);
    // Wide enough for every tab, whichever page is built first.
    if (const auto* tabs = findChild<QTabBar*>())
        setMinimumWidth(tabs->sizeHint().width() + 2 * style()->pixelMetric(QStyle::PM_LayoutLeftMargin) + 8);
    // Connected after SetActivePage, so opening the sheet does not run this handler. The index is
    // stored at every switch, so a sheet closed with Cancel also decides where the next one opens.
    connect(this, &CVelmorantSheet::PageActivated, this, [this](int index) {
        s_nLastPage = index;
        // A page built just now shows its controls once the events queued for them ran; then the
        // sheet grows to hold it.
        QTimer::singleShot(0, this, [this] { resize(size().expandedTo(sizeHint())); });
    });
}

LinkOutcome CPreferencesSheet::GetLinkOutcome() const
{
    return m_pComm->GetLinkOutcome();
}

int CPreferencesSheet::LastPage()
{
    return s_nLastPage;
}

// Affects only sheets built afterwards, as the constructor reads the index once.
void CPreferencesSheet::ResetLastPage()
{
    s_nLastPage = 0;
}

QStringList CPreferencesSheet::PresentSerialDevices(const QString& folder)
{
    QDir dir(folder);
    // Device nodes are not regular files, so without QDir::System the list would leave them out.
    // The order is by text, which puts ttyS10 before ttyS2. A folder that does not exist gives an
    // empty list.
    const QStringList names =
        dir.entryList({QStringLiteral("ttyS*"), QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")},
                      QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    QStringList paths;
    for (const QString& name : names)
        paths.append(dir.filePath(name));
    return paths;
}

// Returns false both on a failed lookup and on a timeout, and writes address only on success. The
// resolver may still be running after the return, so it must not refer to locals of the caller.
bool CPreferencesSheet::ResolveHostBounded(const QString& host, std::uint32_t& address, int timeoutMs,
                                           Resolver resolver)
{
    if (!resolver)
        resolver = [](const QString& name, std::uint32_t& a) { return vm::ResolveIPv4(name, a); };
    struct Lookup
    {
        std::mutex mutex;
        std::condition_variable done;
        bool bFinished = false;
        bool bResolved = false;
        std::uint32_t address = 0;
    };
    auto lookup = std::make_shared<Lookup>();
    // The thread keeps the lookup alive, so a resolver that answers late writes into nothing of ours.
    std::thread([lookup, host, resolver = std::move(resolver)] {
        std::uint32_t a = 0;
        const bool bResolved = resolver(host, a);
        // The lock is taken only after the resolver returned; held during the lookup, it would
        // keep the waiting side from returning at its timeout.
        std::lock_guard lock(lookup->mutex);
        lookup->bResolved = bResolved;
        lookup->address = a;
        lookup->bFinished = true;
        lookup->done.notify_all();
    }).detach();
    std::unique_lock lock(lookup->mutex);
    // The predicate covers a worker that finished before the wait began, and spurious wake-ups.
    // With 3000 ms and an answer after 5 s, this returns false at about 3 s and the worker later
    // fills a Lookup that only it still holds.
    if (!lookup->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return lookup->bFinished; }))
        return false;
    if (!lookup->bResolved)
        return false;
    address = lookup->address;
    return true;
}

// The callbacks hold app by reference and pDoc as a plain pointer, so both must outlive the
// returned context and its copies.
PreferencesContext CPreferencesSheet::ContextFor(CVelmorantApp& app, CVelmorantDoc* pDoc)
{
    PreferencesContext c;
    c.pSettings = &app.Settings();
    c.pConfig = &theKeyvaroConfig();
    c.pState = &theDataMgr().AppState();
    c.configureComm = [&app](const QString& port, int baud, const QString& ip, std::uint16_t tx,
                             std::uint16_t rx) { return app.ConfigureComm(port, baud, ip, tx, rx); };
    c.saveSettings = [&app] { return app.SaveSettings(); };
    c.requestNamesAndAlphas = [&app] { app.DataMgr().RequestNamesAndAlphas(); };
    // Without an open setup there are no options, which counts as unchanged.
    c.optionsChanged = [pDoc] {
        const COptions* pOptions = pDoc ? pDoc->GetOptions() : nullptr;
        return pOptions && pOptions->IsModified();
    };
    c.setFolder = [&app](FolderKind kind, const QString& folder) {
        switch (kind) {
        case FolderKind::SetupFiles:
            app.SetSetupFileDirectory(folder);
            break;
        case FolderKind::LogFiles:
            app.SetLogFileDirectory(folder);
            break;
        case FolderKind::SnmpConfig:
            app.SetSNMPConfigDirectory(folder);
            break;
        }
    };
    c.browseForFolder = [](const QString& prompt, QString& folder, QWidget* parent) {
        return CAppServices::BrowseForFolder(prompt, folder, parent);
    };
    c.resolveHost = [](const QString& host, std::uint32_t& address) {
        return ResolveHostBounded(host, address);
    };
    c.searchNetwork = [](QWidget* parent, QString& host, QString& address, QString& partner) {
        // The three strings are assigned only after OK, when the dialog holds a chosen unit.
        CDlgSearchForKY dlg(host, SearchTarget{}, parent);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        host = dlg.GetHostName();
        address = dlg.GetAddress();
        partner = dlg.GetPartnerAddress();
        return true;
    };
    c.serialDevices = [] { return PresentSerialDevices(); };
    return c;
}

bool CPreferencesSheet::Run(QWidget* parent, CVelmorantApp& app, CVelmorantDoc* pDoc, LinkOutcome* outcome)
{
    CPreferencesSheet sheet(ContextFor(app, pDoc), parent);
    const bool bApplied = sheet.exec() == QDialog::Accepted;
    // A cancelled sheet reports NotApplied whatever the General page holds.
    if (outcome)
        *outcome = bApplied ? sheet.GetLinkOutcome() : LinkOutcome::NotApplied;
    return bApplied;
}
