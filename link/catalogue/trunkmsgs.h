// Trunk definitions, trunk states and trunk modes.
#pragma once

#include "link/message.h"
#include "model/assign.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class CTrunk;

inline constexpr int kMaxTrunkDefsPerRequest = 50;
inline constexpr int kMaxTrunkStatesPerRequest = 500;
inline constexpr std::size_t kTrunkDefEntrySize = 13;
inline constexpr std::size_t kTrunkDefChangeSize = 14;

// Flags byte of a trunk definition.
inline constexpr std::uint8_t TRUNKDEF_FIXED = 0x01;
inline constexpr std::uint8_t TRUNKDEF_CASCADABLE = 0x02;
// Change mask of a sent definition: which parts the Keyvaro is to take.
inline constexpr std::uint8_t TRUNKDEF_CHANGED_ENDS = 0x01;
inline constexpr std::uint8_t TRUNKDEF_CHANGED_CASCADABLE = 0x02;
inline constexpr std::uint8_t TRUNKDEF_CHANGED_FIXED = 0x04;

// MT_SET_TRUNK_MODE modes.
enum TrunkMode : int
{
    TRUNKMODE_NORMAL = 0,
    TRUNKMODE_MAINTENANCE = 2,
};

struct KYTrunkDef
{
    CAssign End1;
    CAssign End2;
    CAssign Fixed1;
    CAssign Fixed2;
    bool Fixed = false;
    bool Cascadable = false;

    bool operator==(const KYTrunkDef&) const = default;
};

// A trunk definition to send: the trunk, its change mask and the whole definition.
struct KYTrunkDefChange
{
    int Trunk = 0;
    std::uint8_t Mask = 0;
    KYTrunkDef Def;
};

// The trunks a range request asked for.
struct KYTrunkRange
{
    int Start = 0;
    int Count = 0;
};

struct KYTrunkDefsReply
{
    int Start = 0;
    // One per requested trunk, for trunks Start, Start + 1, ...
    std::vector<KYTrunkDef> Defs;
};

struct KYTrunkStatusReply
{
    int Start = 0;
    // The state byte of each requested trunk as reported (CTrunk::STATE_ bits).
    std::vector<std::uint8_t> States;
};

// The definition a trunk holds, and the change mask its change flags give: either end changed gives
// TRUNKDEF_CHANGED_ENDS, the cascadable flag TRUNKDEF_CHANGED_CASCADABLE, the fixed flag or either
// fixed assignment TRUNKDEF_CHANGED_FIXED.
KYTrunkDef TrunkDefOf(const CTrunk& trunk);
std::uint8_t TrunkDefChangeMask(std::uint32_t trunkFlags);

// Ranges: start and count within the trunks the program can hold, count 1-50 (definitions) or
// 1-500 (states). False for any other range.
bool BuildGetTrunkDefs(CMessage& message, int start, int count);
bool ReadTrunkDefsRequest(const CMessage& request, KYTrunkRange& range);
// Exactly 13 bytes per requested trunk.
bool ReadTrunkDefsReply(const CMessage& request, const CMessage& reply, KYTrunkDefsReply& out);
// The block start..start + count - 1 with one entry per change (each trunk within the block, at
// most once, at least one; any order); false otherwise.
bool BuildSetTrunkDefs(CMessage& message, int start, int count, std::span<const KYTrunkDefChange> changes);

bool BuildGetTrunkStatus(CMessage& message, int start, int count);
bool ReadTrunkStatusRequest(const CMessage& request, KYTrunkRange& range);
// Exactly one byte per requested trunk.
bool ReadTrunkStatusReply(const CMessage& request, const CMessage& reply, KYTrunkStatusReply& out);

// A trunk the program can hold and a TrunkMode.
bool BuildSetTrunkMode(CMessage& message, int trunk, int mode);
