/*
 * Holds the operations on the emulated unit's state: ownership of sessions and control, mirroring
 * between partners, the status block, and the presets with their sample data. MakeState picks
 * sizes and flags, then Resize fills the new entries from the Sample functions, which depend only
 * on index and counts, so equal presets give equal data. Sessions and control are tied together: a
 * session is removed through ForgetSession, which gives up its control too. Nothing here locks, so
 * callers that share a state between threads must do so.
 */
#include "kyemu/devicestate.h"

#include "kyemu/snmpimage.h"

#include <algorithm>

namespace kyemu {
namespace {

constexpr int kMemorySize = 0x10000;
constexpr std::uint8_t kCodePP = 0;
constexpr std::uint8_t kCodePL = 1;

// Two is the minimum width: 3 gives "03", while 100 stays "100".
QString Num2(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Trunk 8 of 31 intercoms runs from intercom 8 to 9 with numbers 8 and 15, and is allocated since
// 8 % 7 is 1. Trunk 57 meets both state conditions, and the first one wins, so it is allocated and
// not in use. The minimum of 1 avoids a modulo by zero when there are no intercoms.
Trunk SampleTrunk(int t, int numIntercoms)
{
    Trunk trunk;
    const int n = std::max(numIntercoms, 1);
    trunk.end1 = {static_cast<std::uint8_t>(t % n), kCodePP, static_cast<std::uint16_t>(t % 500)};
    trunk.end2 = {static_cast<std::uint8_t>((t + 1) % n), kCodePP, static_cast<std::uint16_t>((t + 7) % 500)};
    if (t % 5 == 0)
        trunk.flags = TRUNK_CASCADABLE;
    if (t % 7 == 1)
        trunk.state = TRUNK_ALLOCATED;
    else if (t % 11 == 2)
        trunk.state = TRUNK_IN_USE;
    return trunk;
}

Intercom SampleIntercom(int ic, int firstComPort)
{
    Intercom icom;
    // Up to intercom 99 these names are exactly 4, 6 and 8 characters long. The wide name has
    // letters outside ASCII and a trailing blank, so lost characters or trimming show up.
    icom.name4 = QStringLiteral("IC") + Num2(ic + 1);
    icom.name6 = QStringLiteral("ICOM") + Num2(ic + 1);
    icom.name8 = QStringLiteral("INTERC") + Num2(ic + 1);
    icom.nameWide = QStringLiteral("Ic\u00e9\u03a9-") + Num2(ic + 1) + QLatin1Char(' ');
    icom.baudIndex = static_cast<std::uint8_t>(ic % 4);
    icom.comPort = static_cast<std::uint8_t>(firstComPort + ic % 16);
    icom.portStatus = 0x80 | 8;
    // The casts wrap at a byte: intercom index 254 gives 254, 255, 0 and 1.
    icom.errors = {static_cast<std::uint8_t>(ic), static_cast<std::uint8_t>(ic + 1),
                   static_cast<std::uint8_t>(ic + 2), static_cast<std::uint8_t>(ic + 3)};
    icom.status.flags = 0x01;
    icom.status.code = 8;
    icom.status.value = static_cast<std::uint16_t>(0x100 + ic);
    icom.status.pairByte = static_cast<std::uint8_t>(ic);
    icom.status.pairWord = static_cast<std::uint16_t>(ic * 3);
    icom.status.text = QStringLiteral("Online");
    return icom;
}

Group SampleGroup(int g, int numIntercoms)
{
    Group group;
    group.name = (QStringLiteral("Group ") + Num2(g + 1)).leftJustified(12, QLatin1Char(' '));
    // The limit of 31 keeps both shifts inside the 32-bit mask. With 4 intercoms, group index 2
    // gets bits 2 and 3, and index 3 wraps round to bits 3 and 0.
    const int n = std::clamp(numIntercoms, 1, 31);
    group.SetMembers((1u << (g % n)) | (1u << ((g + 1) % n)));
    return group;
}

QByteArray SampleMemory(int unit)
{
    QByteArray mem(kMemorySize, '\0');
    // The term a * 7 repeats every 256 bytes, so the high byte of the address is added to tell the
    // pages apart, and the unit to tell the two memories apart. Address 0x100 holds 0x01 in unit 0
    // and 0x5B in unit 1.
    for (int a = 0; a < kMemorySize; ++a)
        mem[a] = static_cast<char>((a * 7 + (a >> 8) + unit * 0x5A) & 0xFF);
    return mem;
}

void SampleAlphas(DeviceState& state, int ic)
{
    state.alphas[{ic, kCodePP}] = {QStringLiteral("P%1A").arg(ic), QStringLiteral("P%1B").arg(ic)};
    state.alphas[{ic, kCodePL}] = {QStringLiteral("L%1A").arg(ic)};
}

} // namespace

// An intercom or category without an entry gives an empty list, and the lookup adds nothing to the
// map.
QStringList DeviceState::Alphas(int intercom, int categoryCode) const
{
    const auto it = alphas.find({intercom, categoryCode});
    return it == alphas.end() ? QStringList() : it->second;
}

// A type not listed here counts as no setup message, so a new setter has to be added to fall under
// the rules for setup.
bool IsSetupMessage(std::uint16_t type)
{
    switch (type) {
    case MT_SET_TRUNK_DEFS:
    case MT_SET_NAMES:
    case MT_SET_ICOM_BAUD:
    case MT_SET_ICOM_PORT:
    case MT_SET_OPTIONS_0:
    case MT_SET_OPTIONS_0_EXT:
    case MT_SET_OPTIONS_1:
    case MT_SET_OPTIONS_2:
    case MT_SET_OPTIONS_3:
    case MT_SET_ICOM_GROUPS:
    case MT_SET_TRUNK_MODE:
        return true;
    default:
        return false;
    }
}

bool DeviceState::UdpConnected() const
{
    return std::any_of(sessions.begin(), sessions.end(), [](const auto& e) { return e.second.connected; });
}

// Sessions that are not connected take up a place too. The comparison comes first because the
// subtraction is unsigned: 4 places with 5 sessions must give 0, not a huge number.
std::uint16_t DeviceState::AvailableConnections() const
{
    return static_cast<std::uint16_t>(totalConnections > sessions.size() ? totalConnections - sessions.size()
                                                                         : 0);
}

// The address word alone is not enough: the same word from another host or port finds nothing.
const Session* DeviceState::FindSession(std::uint16_t address, std::uint32_t peerAddress,
                                        std::uint16_t peerPort) const
{
    const auto it = sessions.find(address);
    if (it == sessions.end() || it->second.peerAddress != peerAddress || it->second.peerPort != peerPort)
        return nullptr;
    return &it->second;
}

// Remembers who lost control so that the next reply to that owner can carry flag B. There is
// nobody to tell when control was free or held elsewhere, and an earlier notice then stays
// pending.
void DeviceState::RevokeControl()
{
    if (controlOwner != CONTROL_NONE && controlOwner != CONTROL_ELSEWHERE)
        controlLostBy = controlOwner;
    controlOwner = CONTROL_NONE;
    updatePhase = UpdatePhase::Idle;
}

// An owner that does not hold control leaves the holder and its update untouched. A pending loss
// notice is dropped in either case, so that it cannot reach a later user of the same owner number.
void DeviceState::ReleaseControlOf(std::uint32_t owner)
{
    if (controlOwner == owner && owner != CONTROL_NONE) {
        controlOwner = CONTROL_NONE;
        updatePhase = UpdatePhase::Idle;
    }
    if (controlLostBy == owner)
        controlLostBy = CONTROL_NONE;
}

// Control goes with the session; otherwise it would stay with an owner that is gone, and
// RequestControl would refuse all others.
void DeviceState::ForgetSession(std::uint16_t address)
{
    ReleaseControlOf(SessionOwner(address));
    sessions.erase(address);
}

void DeviceState::ForgetSessions()
{
    // Starts from the first entry each time, since ForgetSession erases it and would invalidate a
    // running iterator.
    while (!sessions.empty())
        ForgetSession(sessions.begin()->first);
}

void DeviceState::BecomeStandby()
{
    ForgetSessions();
    unitState = UNIT_STANDBY;
}

void DeviceState::BecomeActive()
{
    ForgetSessions();
    unitState = UNIT_ACTIVE;
}

// Copies everything from the partner and then puts back what belongs to this unit. A new field is
// therefore mirrored by default; one that must stay with the unit has to be restored here as well.
// The partner must be a different object, because this one is moved from before the copy.
void DeviceState::MirrorSetupFrom(const DeviceState& partner)
{
    DeviceState own = std::move(*this);
    *this = partner;
    rules = own.rules;
    controlOwner = own.controlOwner;
    controlLostBy = own.controlLostBy;
    controlRefusals = own.controlRefusals;
    updatePhase = own.updatePhase;
    busyAnswers = own.busyAnswers;
    busyLeft = own.busyLeft;
    updateResult = own.updateResult;
    lastUpdateStatus = own.lastUpdateStatus;
    commits = own.commits;
    partnerAddress = own.partnerAddress;
    sessions = std::move(own.sessions);
    lastSessionAddress = own.lastSessionAddress;
    sessionsOpened = own.sessionsOpened;
    deviceType = own.deviceType;
    unitState = own.unitState;
    totalConnections = own.totalConnections;
    hostName = std::move(own.hostName);
    discoverReplyPort = own.discoverReplyPort;
    serialConnected = own.serialConnected;
    memory = std::move(own.memory);
    consoleCommands = std::move(own.consoleCommands);
    deliveredLogRecords = std::move(own.deliveredLogRecords);
    clearedAllocations = std::move(own.clearedAllocations);
    lastClockSet = own.lastClockSet;
}

QByteArray DeviceState::StatusBlock() const
{
    PayloadWriter w;
    // Both bits are masked out of the stored flags and worked out afresh, so a stale value in
    // flags cannot reach the status.
    std::uint8_t live = flags & ~(STATUS_SETUP_CHANGED | STATUS_LOG_WAITING);
    if (setupChanged)
        live |= STATUS_SETUP_CHANGED;
    if (!logRecords.empty())
        live |= STATUS_LOG_WAITING;
    w.U8(live).U8(static_cast<std::uint32_t>(NumIntercoms())).U16(static_cast<std::uint32_t>(NumTrunks()));
    w.U8(0).U8(numFnTypes).U16(0).U16(0).U8(static_cast<std::uint32_t>(NumGroups()));
    w.U16(0).U16(0).U16(0).U16(0).U16(0).U8(0).U32(capabilities);
    return w.Data();
}

// The limits are what the count fields in StatusBlock can hold: one byte for intercoms and groups,
// two for trunks. Surplus entries are cut from the end.
void DeviceState::ClampSizes()
{
    if (intercoms.size() > 255)
        intercoms.resize(255);
    if (trunks.size() > 0xFFFF)
        trunks.resize(0xFFFF);
    if (groups.size() > 255)
        groups.resize(255);
}

// Case does not matter, but blanks are not trimmed; an unknown name gives no preset instead of a
// default.
std::optional<Preset> PresetFromName(const QString& name)
{
    const QString n = name.toLower();
    if (n == QLatin1String("legacy"))
        return Preset::Legacy;
    if (n == QLatin1String("full"))
        return Preset::Full;
    if (n == QLatin1String("small"))
        return Preset::Small;
    return std::nullopt;
}

QString PresetName(Preset preset)
{
    switch (preset) {
    case Preset::Legacy:
        return QStringLiteral("legacy");
    case Preset::Full:
        return QStringLiteral("full");
    case Preset::Small:
        return QStringLiteral("small");
    }
    return {};
}

// Overwrites every entry but keeps the counts. The alphas are cleared first, so none remain under
// codes the sample does not set.
void FillSample(DeviceState& state)
{
    const int ni = state.NumIntercoms();
    for (int t = 0; t < state.NumTrunks(); ++t)
        state.trunks[static_cast<std::size_t>(t)] = SampleTrunk(t, ni);
    state.alphas.clear();
    for (int ic = 0; ic < ni; ++ic) {
        state.intercoms[static_cast<std::size_t>(ic)] = SampleIntercom(ic, state.firstComPort);
        SampleAlphas(state, ic);
    }
    for (int g = 0; g < state.NumGroups(); ++g)
        state.groups[static_cast<std::size_t>(g)] = SampleGroup(g, ni);
}

// Entries that survive keep their contents; only those added get sample data. The old counts are
// read first because they mark where the new entries begin, and the trunks and groups use the new
// intercom count.
void Resize(DeviceState& state, int intercoms, int trunks, int groups)
{
    const int oldIcoms = state.NumIntercoms();
    const int oldTrunks = state.NumTrunks();
    const int oldGroups = state.NumGroups();
    state.intercoms.resize(static_cast<std::size_t>(std::clamp(intercoms, 0, 255)));
    state.trunks.resize(static_cast<std::size_t>(std::clamp(trunks, 0, 0xFFFF)));
    state.groups.resize(static_cast<std::size_t>(std::clamp(groups, 0, 255)));
    const int ni = state.NumIntercoms();
    for (int ic = oldIcoms; ic < ni; ++ic) {
        state.intercoms[static_cast<std::size_t>(ic)] = SampleIntercom(ic, state.firstComPort);
        SampleAlphas(state, ic);
    }
    // Without this, alphas of a removed intercom would come back under a new one if the state grew
    // again.
    std::erase_if(state.alphas, [ni](const auto& entry) { return entry.first.first >= ni; });
    for (int t = oldTrunks; t < state.NumTrunks(); ++t)
        state.trunks[static_cast<std::size_t>(t)] = SampleTrunk(t, ni);
    for (int g = oldGroups; g < state.NumGroups(); ++g)
        state.groups[static_cast<std::size_t>(g)] = SampleGroup(g, ni);
}

DeviceState MakeState(Preset preset)
{
    DeviceState s;
    int ni = 31;
    int nt = 999;
    int ng = 20;
    switch (preset) {
    case Preset::Legacy:
        s.firmwareVersion = QStringLiteral("KYEMU 1.04");
        s.firstComPort = 0;
        s.numComPorts = 21;
        break;
    case Preset::Small:
        ni = 4;
        nt = 60;
        ng = 3;
        // Small differs from Full only in its counts; flags, capabilities and firmware are shared.
        [[fallthrough]];
    case Preset::Full:
        s.flags = FLAG_TKSUPV_SUPPORT | FLAG_ENHANCED_STATUS | FLAG_NEW_KEYVARO | FLAG_UNICODE_SUPPORT;
        s.capabilities = CAP_IFBSL_SUPPORT | CAP_MIN_SEC_TIMEOUT | CAP_SNMP_SUPPORT;
        s.firmwareVersion = QStringLiteral("KYEMU 3.20");
        break;
    }
    // Must follow the switch, because the sample intercoms take their ports from firstComPort:
    // with Legacy the first one gets port 0.
    Resize(s, ni, nt, ng);
    s.memory = {SampleMemory(0), SampleMemory(1)};
    s.consoleDefaultAnswer = QStringLiteral("?");
    SnmpSettings snmp;
    snmp.name = QStringLiteral("Keyvaro");
    snmp.location = QStringLiteral("Apparatus room");
    snmp.contact = QStringLiteral("Engineering");
    snmp.readOnlyCommunity = QStringLiteral("public");
    snmp.readWriteCommunity = QStringLiteral("private");
    snmp.trapCommunity = QStringLiteral("traps");
    snmp.trapTargets = {0x0A000001};
    s.snmpImage = EncodeSnmpImage(snmp);
    return s;
}

} // namespace kyemu
