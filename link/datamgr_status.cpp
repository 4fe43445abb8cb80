// The status reply (which connects the link and fits the setup to the Keyvaro's configuration),
// the session opening and the replies about the Keyvaro itself: clock, COM ports, firmware, logging,
// log records, memory, console and SNMP settings.
#include "link/datamgr.h"

#include "link/catalogue/clockmsgs.h"
#include "link/catalogue/consolemsgs.h"
#include "link/catalogue/controlmsgs.h"
#include "link/catalogue/devicemsgs.h"
#include "link/catalogue/logmsgs.h"
#include "link/catalogue/memorymsgs.h"
#include "link/catalogue/snmpmsgs.h"
#include "link/catalogue/statusblock.h"
#include "link/msgtypes.h"
#include "model/keyvaroconfig.h"
#include "model/snmpconfig.h"
#include "model/velmorantdoc.h"
#include "platform/profile.h"
#include "platform/stringtable.h"
#include "platform/uiservices.h"

#include <cstdlib>
#include <utility>

namespace {

// The Keyvaro's clock is set when it is further off than this.
constexpr qint64 kClockToleranceSeconds = 2;

} // namespace

// Two reply shapes carry the same status block: MT_STATUS, accepted only as the answer to a poll,
// and the link control reply used over UDP. A pair that cannot be read is dropped before any state
// changes.
void CKYDataMgr::OnStatusReply(CVelmorantDoc* doc, const CDualMessage& pair)
{
    const CMessage& request = pair.GetRequest();
    const CMessage& reply = pair.GetReply();
    KYStatusBlock block;
    if (reply.GetType() == MT_STATUS) {
        if (!IsPollRequest(request) || !ReadStatusReply(reply, block))
            return;
    } else if (!ReadLinkControlUdpReply(reply, block)) {
        return;
    }
    ProcessStatus(doc, block.Bytes, block.Flags);
}

void CKYDataMgr::ProcessStatus(CVelmorantDoc* doc, std::span<const unsigned char> block, std::uint8_t flags)
{
    ILinkHost* host = GetLinkHost();
    if (host)
        host->SetControllerPresent(true);
    // The call itself moves the session from connecting to ready, so it must run for every status.
    // It returns true just for the block that made the move.
    const bool justConnected = ConnectedByStatus();

    if (flags & KYStatusBlock::SETUP_CHANGED)
        m_setupChangedLatch = true;
    // A fresh connection asks for the firmware version even without the flag, since the unit now
    // answering may not be the one seen before.
    if ((flags & KYStatusBlock::SETUP_CHANGED) || justConnected) {
        if (flags & CKeyvaroConfig::NewKeyvaro)
            RequestComPortRange();
        RequestFirmwareVersion();
    }
    if (m_setupChangedLatch) {
        m_setupChangedLatch = false;
        if (flags & CKeyvaroConfig::TksupvSupport) {
            // The block itself says the Keyvaro supervises trunks; the configuration may not know it
            // yet (it is brought up to date below).
            m_scheduler.GetMiscRequestMgr().Add(MISC_GET_CLOCK);
            CDEVICEComm::WakeWorker();
        } else {
            RequestSetClock();
        }
        // A value of -1 means no preference. The host's value wins, then the autoLog setting; with
        // the host at -1 and autoLog at 1, SetLogging(1) is called. With both at -1 the Keyvaro's
        // logging is left alone and merely read back.
        const int logging = host ? host->GetLogging() : -1;
        if (logging != -1)
            SetLogging(logging);
        else if (const int autoLog = GetSettings().autoLog; autoLog != -1)
            SetLogging(autoLog);
        RequestLogging();
    }

    // In file mode the open document must not be rebuilt to the Keyvaro's sizes, so the
    // configuration check is skipped.
    if (GetMode() == MODE_FILE)
        return;
    CheckConfiguration(doc, block);
    if (m_shell)
        m_shell->RefreshCommunicationStatus();
    CDEVICEComm::WakeWorker();
}

void CKYDataMgr::CheckConfiguration(CVelmorantDoc* doc, std::span<const unsigned char> block)
{
    ILinkHost* host = GetLinkHost();
    CKeyvaroConfig& current = theKeyvaroConfig();
    CKeyvaroConfig copy(current);
    // The copy starts from the current configuration, so whatever the block leaves alone still
    // compares equal.
    copy.SetFromReply(block);

    // The first check after the host's flag is cleared rebuilds even when nothing differs; later
    // checks rebuild on a difference alone.
    bool rebuild = true;
    bool changedWhileOnline = false;
    if (host && host->IsConfigChecked()) {
        if (copy == current) {
            rebuild = false;
        } else {
            copy.SaveToProfile(CProfile::Instance());
            changedWhileOnline = GetMode() == MODE_ONLINE;
        }
    } else {
        // The first check compares with the stored profile, not the configuration in memory, and
        // writes the profile when the two differ.
        CKeyvaroConfig stored(current);
        stored.LoadFromProfile(CProfile::Instance());
        if (!(stored == copy))
            copy.SaveToProfile(CProfile::Instance());
    }

    if (rebuild) {
        if (changedWhileOnline) {
            // The setup is about to be rebuilt at other sizes: the user must know why it changes.
            UiServices().MessageBox(vm::LoadString(IDS_CONFIGURATION_CHANGED), MsgButtons::Ok,
                                    MsgIcon::Exclamation, 0);
        }
        if (AreRequestsAllowed())
            DisableRequests();
        // Checked now whichever way it went, so that the next status block does not rebuild again.
        if (host)
            host->SetConfigChecked(true);
        // This writes through the reference into the global configuration, so it has to come
        // before the setup and the request managers are rebuilt.
        current = copy;
        if (doc)
            doc->CreateDefaultSetup();
        ResetRequestManagers();
        if (m_shell)
            m_shell->OnSetupRebuilt();
        // The exchange stands on the left so that the flag is cleared in either case. With the
        // operands swapped, a change while online would skip it and leave a stale upload for a
        // later rebuild.
        if (std::exchange(m_uploadAtRebuild, false) || changedWhileOnline)
            RequestFullUpload();
        if (changedWhileOnline)
            RequestNamesAndAlphas();
    }

    // Going online comes after the rebuild, because changedWhileOnline above depends on the mode
    // as it was before this status.
    if (GetMode() != MODE_ONLINE) {
        AppState().SetMode(MODE_ONLINE);
        Hint(doc, MT_STATUS);
        RequestNamesAndAlphas();
        if (m_shell)
            m_shell->UpdateTitle(vm::LoadString(IDS_MODE_ONLINE));
    }
}

// Just a refusal needs work here: an accepted answer has already moved the session on to
// connecting. The mode changes before the box opens, as the box may stay up for long.
void CKYDataMgr::OnUdpOpenSession(const CDualMessage& pair)
{
    if (OnUdpSessionReply(pair) != UdpSessionAnswer::Refused)
        return;
    AppState().SetMode(MODE_FILE);
    UiServices().MessageBox(vm::LoadString(IDS_NO_ETHERNET_SESSION), MsgButtons::Ok, MsgIcon::Exclamation, 0);
}

void CKYDataMgr::OnGetClock(const CMessage& reply)
{
    QDateTime keyvaro;
    if (!ReadClockReply(reply, keyvaro))
        return;
    // The Keyvaro keeps whole seconds; so are the computer's compared.
    QDateTime local = m_localClock();
    // Without this, 10:00:05.900 against a Keyvaro at 10:00:08 would count as 2 seconds instead of
    // 3, and the clock would not be set.
    local = local.addMSecs(-local.time().msec());
    if (std::abs(local.secsTo(keyvaro)) > kClockToleranceSeconds)
        RequestSetClock();
}

void CKYDataMgr::OnComPortRange(const CMessage& reply)
{
    KYComPortRange range;
    if (!ReadComPortRangeReply(reply, range))
        return;
    CKeyvaroConfig& config = theKeyvaroConfig();
    // The reply gives a start and a count, the configuration takes an inclusive end: First 3 and
    // Count 4 become 3 to 6.
    config.SetComPortRange(range.First, range.First + range.Count - 1);
    config.SaveToProfile(CProfile::Instance());
    m_scheduler.RefreshRequestContext();
}

void CKYDataMgr::OnFirmwareVersion(CVelmorantDoc* doc, const CMessage& reply)
{
    QString version;
    if (doc && ReadFirmwareVersionReply(reply, version) && doc->GetFirmwareVersion() != version)
        doc->SetFirmwareVersion(version);
}

void CKYDataMgr::OnGetLogging(const CMessage& reply)
{
    bool on = false;
    if (!ReadLoggingReply(reply, on))
        return;
    if (ILinkHost* host = GetLinkHost()) {
        host->SetLogging(on ? 1 : 0);
        // Copies the new value to where the worker reads it.
        RefreshHostValues();
    }
}

void CKYDataMgr::OnGetLog(CVelmorantDoc* doc, const CMessage& reply)
{
    KYLogRecord record;
    if (ReadLogReply(reply, record) && record.HasRecord && m_shell && m_shell->WriteLogRecord(record.Text))
        Hint(doc, MT_GET_LOG);
}

void CKYDataMgr::OnReadMemory(CVelmorantDoc* doc, const CDualMessage& pair)
{
    KYMemoryRequest request;
    KYMemoryWindow window;
    if (!ReadMemoryRequest(pair.GetRequest(), request) ||
        !ReadMemoryReply(pair.GetRequest(), pair.GetReply(), window))
        return;
    // Into the unit that was asked, whichever is selected now.
    CMemoryUnit& unit = m_units[request.Unit == 1 ? 1 : 0];
    // A moved window counts as a change even when the bytes happen to be equal.
    bool changed = unit.WindowBase != window.Address;
    unit.WindowBase = window.Address;
    for (std::size_t i = 0; i < unit.Window.size(); ++i) {
        if (unit.Window[i] != window.Bytes[i]) {
            unit.Window[i] = window.Bytes[i];
            changed = true;
        }
    }
    // The hint goes out for every readable reply; its argument tells whether anything differs.
    Hint(doc, MT_READ_MEMORY, changed ? 1 : 0);
}

void CKYDataMgr::OnCommandLine(CVelmorantDoc* doc, const CMessage& reply)
{
    QString answer;
    if (!ReadCommandLineReply(reply, answer))
        return;
    m_lastAnswer = answer;
    m_history.Append(answer, GetSettings().clpResponseText);
    Hint(doc, MT_COMMAND_LINE);
}

void CKYDataMgr::OnGetSnmpConfig(const CMessage& reply)
{
    if (reply.GetDataLength() != kSNMPImageSize)
        return;
    CSNMPConfig& config = theSNMPConfig();
    // Settings with unsent changes are being edited: the Keyvaro's image does not replace them.
    if (!config.IsModified() && !ReadSNMPConfigReply(reply, config, false))
        return;
    // Also reached when the image was set aside for unsent edits, since the request has been
    // answered. A reply of the wrong size or an unreadable one leaves the flag set.
    m_scheduler.ClearWaitFlag(MISC_GET_SNMP_CONFIG);
}
