// Everything the emulated Keyvaro holds: its size and capabilities, the setup, live status, logs,
// memory of both units, console and SNMP settings. A plain value: the emulator hands out copies
// and applies changes under its lock.
#pragma once

#include "kyemu/msgtypes.h"
#include "kyemu/wire.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace kyemu {

// One request waiting at a trunk end, as the inspection record reports it.
struct QueuedRequest
{
    ResourceRef resource;
    std::uint8_t t = 0;
    std::uint8_t l = 0;

    friend bool operator==(const QueuedRequest&, const QueuedRequest&) = default;
};

struct Inspection
{
    ResourceRef from;
    ResourceRef to;
    std::int16_t cascadedTrunk = -1; // -1: none; the cascade references travel only otherwise
    ResourceRef cascadedFrom;
    ResourceRef cascadedTo;
    std::vector<QueuedRequest> firstFromRequests; // at most 255 travel
    std::vector<QueuedRequest> lastToRequests;
};

// Trunk states (MT_GET_TRUNK_STATUS); a state byte may combine them.
inline constexpr std::uint8_t TRUNK_IN_USE = 0x01;
inline constexpr std::uint8_t TRUNK_ALLOCATED = 0x02;
inline constexpr std::uint8_t TRUNK_MAINTENANCE = 0x04;

// Trunk definition flags.
inline constexpr std::uint8_t TRUNK_FIXED = 0x01;
inline constexpr std::uint8_t TRUNK_CASCADABLE = 0x02;

struct Trunk
{
    ResourceRef end1;
    ResourceRef end2;
    ResourceRef fixed1;
    ResourceRef fixed2;
    std::uint8_t flags = 0; // TRUNK_FIXED, TRUNK_CASCADABLE
    std::uint8_t state = 0; // TRUNK_IN_USE, TRUNK_ALLOCATED, TRUNK_MAINTENANCE
    // Without one the inspection reports the trunk's two ends, no cascade and no queued requests.
    std::optional<Inspection> inspection;
};

struct PortErrors
{
    std::uint8_t errorsTo = 0;
    std::uint8_t errorsFrom = 0;
    std::uint8_t bitErrorRateTo = 0;
    std::uint8_t bitErrorRateFrom = 0;

    friend bool operator==(const PortErrors&, const PortErrors&) = default;
};

// The reply to MT_GET_ICOM_STATUS_EXT.
struct IntercomStatus
{
    std::uint8_t flags = 0; // bits 0-2
    std::uint8_t code = 127;
    std::uint16_t value = 0;
    std::uint8_t pairByte = 0;
    std::uint16_t pairWord = 0;
    QString text;
};

struct Intercom
{
    // Names as the Keyvaro holds them, in the decoded form they arrived in (trailing blanks kept).
    QString name4;
    QString name6;
    QString name8;
    QString nameWide; // 8 UTF-16 characters
    std::uint8_t baudIndex = 0;
    std::uint8_t comPort = 255;    // 255: none
    std::uint8_t portStatus = 127; // bit 7 link OK, bits 6-0 status code
    PortErrors errors;
    IntercomStatus status;
};

struct Group
{
    QString name;               // 12 characters travel
    std::uint32_t wireMask = 0; // as on the wire: bit n + 1 stands for intercom n

    std::uint32_t Members() const { return wireMask >> 1; }
    void SetMembers(std::uint32_t intercoms) { wireMask = intercoms << 1; }
};

struct Options
{
    // Held in seconds; the minute forms (MT_GET_OPTIONS_0 / MT_SET_OPTIONS_0) convert.
    std::uint16_t allocationTimeoutSeconds = 60;
    std::uint8_t autoClearAllocations = 0;
    std::uint8_t dynamicAllocationMode = 0;
    std::uint8_t waitForTalkKeyMode = 0;
};

// Usage counters of one summary entry per other intercom: trunks, allocated, in use, maintenance.
using SummaryTable = std::array<std::array<std::uint16_t, 4>, 31>;

inline constexpr std::uint8_t UNIT_STANDBY = 0;
inline constexpr std::uint8_t UNIT_ACTIVE = 1;

// Holders of exclusive control: nobody, the serial link, someone at the unit itself (requests for
// control are then refused), or a UDP session (SessionOwner of its address word).
inline constexpr std::uint32_t CONTROL_NONE = 0;
inline constexpr std::uint32_t CONTROL_SERIAL = 0x10000;
inline constexpr std::uint32_t CONTROL_ELSEWHERE = 0x20000;
constexpr std::uint32_t SessionOwner(std::uint16_t address)
{
    return 0x40000u | address;
}

struct Session
{
    std::uint32_t peerAddress = 0; // IPv4, host order
    std::uint16_t peerPort = 0;
    bool connected = false;  // the connect poll arrived
    std::uint64_t order = 0; // opening order, oldest lowest
};

enum class UpdatePhase
{
    Idle,    // no update task
    Engaged, // MT_BEGIN_UPDATE answered; setup messages are taken
    Ending,  // MT_END_UPDATE received; status polls are answered busy until the task finishes
    Done,    // finished; further status polls get the same status
};

// How strict the unit is. The defaults are the Keyvaro's; tests that send single messages may relax them.
struct LinkRules
{
    // A UDP request needs the address word of a session opened from the same peer; others are
    // refused with ADDRESS_NONE ("unknown session").
    bool requireSession = true;
    // Setup messages (those of a send) are refused unless the sender holds control with the update
    // task engaged.
    bool setupNeedsUpdate = true;
    // The standby's ADDRESS_HANDED_OVER reply is a refusal (flag A) rather than an empty answer.
    bool standbyRefuses = true;

    // For tests that send single requests, outside a session and an update.
    static LinkRules Relaxed() { return {false, false, true}; }
};

// True for the messages that change the setup and so travel only inside an update.
bool IsSetupMessage(std::uint16_t type);

struct DeviceState
{
    // Size and capabilities. The counts the status block reports are the sizes of the vectors below.
    std::uint8_t flags = 0;         // FLAG_*; the live bits 0x01 and 0x02 are not kept here
    std::uint32_t capabilities = 0; // CAP_*
    std::uint8_t numFnTypes = 6;
    std::uint8_t firstComPort = 1;
    std::uint8_t numComPorts = 16;
    QString firmwareVersion;

    // Reported as status flag 0x01 in the next status block, then cleared.
    bool setupChanged = false;

    std::vector<Trunk> trunks;
    std::vector<Intercom> intercoms;
    std::vector<Group> groups;
    Options options;
    // Alpha names by (intercom, wire category code 0-6 or 8); the list's size is the total reported.
    std::map<std::pair<int, int>, QStringList> alphas;

    // Summaries set explicitly by index; other indexes are counted from the trunks. Index
    // NumIntercoms (also asked for as 0xFF) is the Keyvaro-wide summary.
    std::map<int, SummaryTable> summaries;

    // Links of the active and the standby Keyvaro (port classes 0 and 2).
    std::uint8_t activeLinkStatus = 0x80 | 13;
    std::uint8_t standbyLinkStatus = 0x80 | 13;
    PortErrors activeLinkErrors;
    PortErrors standbyLinkErrors;

    // Log records waiting to be fetched, oldest first (status flag 0x02 while any wait).
    std::deque<QString> logRecords;
    std::vector<QString> deliveredLogRecords;
    bool logging = false;

    // The Keyvaro clock runs at the computer's local time plus this offset.
    qint64 clockOffsetSeconds = 0;
    std::optional<std::array<std::uint8_t, 6>> lastClockSet;

    // Memory of this unit (0) and of its partner (1).
    std::array<QByteArray, 2> memory;

    // Console: exact command text to answer; anything else gets the default answer.
    std::map<QString, QString> consoleAnswers;
    // Scripted answers, taken before consoleAnswers: each command text has its steps, used one per
    // time the command comes (an answer ending in "&" and then the steps of "NXT" make a
    // continued answer). A step may answer late or not at all; once its steps are used up the
    // command gets the plain answers again.
    struct ConsoleStep
    {
        QString answer;
        int delayMs = 0;     // the answer goes out this much later (at most MAX_FAULT_DELAY_MS)
        bool silent = false; // no answer at all
    };
    std::map<QString, std::deque<ConsoleStep>> consoleScript;
    QString consoleDefaultAnswer;
    QStringList consoleCommands; // every command received, oldest first

    QByteArray snmpImage; // 1006 bytes

    LinkRules rules;

    // Exclusive control: who holds it, and the holder that lost it and has not yet seen the CTRL flag.
    std::uint32_t controlOwner = CONTROL_NONE;
    std::uint32_t controlLostBy = CONTROL_NONE;
    int controlRefusals = 0; // the next n requests for control are refused; -1: every one

    // The update task. MT_END_UPDATE and MT_UPDATE_STATUS answer UPDATE_BUSY busyAnswers times
    // (counted over both), then updateResult; UPDATE_BUSY as the result keeps the task busy.
    UpdatePhase updatePhase = UpdatePhase::Idle;
    int busyAnswers = 0;
    int busyLeft = 0;
    std::uint8_t updateResult = UPDATE_DONE;
    std::uint8_t lastUpdateStatus = UPDATE_DONE;
    int commits = 0; // updates finished with 0 or 1

    std::vector<std::uint8_t> clearedAllocations; // intercoms of MT_CLEAR_ALLOCATIONS, 31 = all

    std::uint32_t partnerAddress = 0; // IPv4, host order; 0 = none

    // UDP sessions by address; at most totalConnections are open at once.
    std::map<std::uint16_t, Session> sessions;
    std::uint16_t lastSessionAddress = 0; // the last address handed out (1 to 0xFFFD)
    std::uint64_t sessionsOpened = 0;

    // The search reply; the available connections are those no session holds.
    std::uint8_t deviceType = 1;
    std::uint8_t unitState = UNIT_ACTIVE; // a standby unit answers sessions with ADDRESS_HANDED_OVER
    std::uint16_t totalConnections = 4;
    QString hostName = QStringLiteral("kyemu");
    std::uint16_t discoverReplyPort = DISCOVER_REPLY_PORT;

    bool serialConnected = false; // a 0x9E arrived and no 0x1A since

    bool Has(std::uint8_t flag) const { return (flags & flag) != 0; }
    bool IsActive() const { return unitState == UNIT_ACTIVE; }
    bool ControlHeld() const { return controlOwner != CONTROL_NONE; }
    // Some session has sent the connect poll and not yet said goodbye.
    bool UdpConnected() const;
    std::uint16_t AvailableConnections() const;
    // The open session of that address and peer; null when there is none.
    const Session* FindSession(std::uint16_t address, std::uint32_t peerAddress,
                               std::uint16_t peerPort) const;

    // Control is taken away from its holder (an operator at the unit took it, say): the update task
    // stops and the holder's next reply carries the CTRL flag.
    void RevokeControl();
    // Gives up control and the update task when the owner holds them.
    void ReleaseControlOf(std::uint32_t owner);
    // Every session ends, as after a restart of the unit; their control goes with them.
    void ForgetSessions();
    void ForgetSession(std::uint16_t address);
    // Roles of an active/standby pair. Either change ends the sessions.
    void BecomeStandby();
    void BecomeActive();
    // Takes the partner's setup and live status, keeping this unit's identity, memory and link state.
    void MirrorSetupFrom(const DeviceState& partner);

    bool HasCap(std::uint32_t cap) const { return (capabilities & cap) != 0; }
    int NumIntercoms() const { return static_cast<int>(intercoms.size()); }
    int NumTrunks() const { return static_cast<int>(trunks.size()); }
    int NumGroups() const { return static_cast<int>(groups.size()); }

    // The names of one alpha selection; empty when there are none.
    QStringList Alphas(int intercom, int categoryCode) const;
    // The 26-byte status block as it stands (the live bits included).
    QByteArray StatusBlock() const;
    // Keeps the counts within what the status block can carry.
    void ClampSizes();
};

enum class Preset
{
    Legacy, // no capabilities: 4-character names only; 31 intercoms, 999 trunks, 20 groups
    Full,   // every capability; 31 intercoms, 999 trunks, 20 groups
    Small,  // every capability; 4 intercoms, 60 trunks, 3 groups
};

std::optional<Preset> PresetFromName(const QString& name);
QString PresetName(Preset preset);
// A device of the preset's size with a deterministic sample setup.
DeviceState MakeState(Preset preset);
// Fills every setup item with sample data for the current sizes.
void FillSample(DeviceState& state);
// Resizes to the given counts, keeping what fits and sampling what is new.
void Resize(DeviceState& state, int intercoms, int trunks, int groups);

} // namespace kyemu
