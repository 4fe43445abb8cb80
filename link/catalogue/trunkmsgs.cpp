/*
 * Builds and checks the trunk messages: requests for a range of definitions or states, the replies
 * to them, changed definitions, and the mode of one trunk. Building and reading a range request go
 * through the same range check, so both sides accept the same ranges. A reply carries neither
 * start nor count, so its reader parses the request again to learn which trunks the bytes belong
 * to and how many bytes there must be. Builders check their arguments before they write to the
 * message.
 */
#include "link/catalogue/trunkmsgs.h"

#include "link/catalogue/payload.h"
#include "link/msgtypes.h"
#include "model/keyvaroconfig.h"
#include "model/trunk.h"

#include <algorithm>
#include <utility>

namespace {
constexpr std::size_t kRangeRequestSize = 4;

bool IsValidTrunk(int trunk)
{
    return trunk >= 0 && trunk < CKeyvaroConfig::MAX_TRUNKS;
}

bool IsValidRange(int start, int count, int maxCount)
{
    // Testing start first keeps the difference at 1 or more. A range may end exactly at the last
    // trunk: from start MAX_TRUNKS - 1 a count of 1 passes and 2 does not.
    return IsValidTrunk(start) && count >= 1 && count <= maxCount &&
           count <= CKeyvaroConfig::MAX_TRUNKS - start;
}

bool BuildRange(CMessage& message, std::uint32_t type, int start, int count, int maxCount)
{
    if (!IsValidRange(start, count, maxCount))
        return false;
    CPayloadWriter w(message);
    w.U16(static_cast<unsigned>(start));
    w.U16(static_cast<unsigned>(count));
    return w.Finish(type);
}

bool ReadRange(const CMessage& request, std::uint32_t type, int maxCount, KYTrunkRange& range)
{
    if (request.GetType() != type || request.GetDataLength() != kRangeRequestSize)
        return false;
    CPayloadReader r(request.GetData());
    const int start = r.U16();
    const int count = r.U16();
    // Values read as unsigned cannot be negative, but a count of zero or a range past the last
    // trunk still has to be refused here; range keeps its old value then.
    if (!IsValidRange(start, count, maxCount))
        return false;
    range = {start, count};
    return true;
}

std::uint8_t DefFlags(const KYTrunkDef& def)
{
    return static_cast<std::uint8_t>((def.Fixed ? TRUNKDEF_FIXED : 0) |
                                     (def.Cascadable ? TRUNKDEF_CASCADABLE : 0));
}
} // namespace

KYTrunkDef TrunkDefOf(const CTrunk& trunk)
{
    return {trunk.GetEnd(true),
            trunk.GetEnd(false),
            trunk.GetFixedAssignment(true),
            trunk.GetFixedAssignment(false),
            trunk.GetFixed() != 0,
            trunk.GetCascadable() != 0};
}

std::uint8_t TrunkDefChangeMask(std::uint32_t trunkFlags)
{
    std::uint8_t mask = 0;
    // The ends share one bit, so a change to one marks both: MOD_END2 together with MOD_CASCADABLE
    // gives 0x01 | 0x02 = 0x03.
    if (trunkFlags & (CTrunk::MOD_END1 | CTrunk::MOD_END2))
        mask |= TRUNKDEF_CHANGED_ENDS;
    if (trunkFlags & CTrunk::MOD_CASCADABLE)
        mask |= TRUNKDEF_CHANGED_CASCADABLE;
    if (trunkFlags & (CTrunk::MOD_FIXED | CTrunk::MOD_FIXED_ASSIGN1 | CTrunk::MOD_FIXED_ASSIGN2))
        mask |= TRUNKDEF_CHANGED_FIXED;
    return mask;
}

bool BuildGetTrunkDefs(CMessage& message, int start, int count)
{
    return BuildRange(message, MT_GET_TRUNK_DEFS, start, count, kMaxTrunkDefsPerRequest);
}

bool ReadTrunkDefsRequest(const CMessage& request, KYTrunkRange& range)
{
    return ReadRange(request, MT_GET_TRUNK_DEFS, kMaxTrunkDefsPerRequest, range);
}

bool ReadTrunkDefsReply(const CMessage& request, const CMessage& reply, KYTrunkDefsReply& out)
{
    KYTrunkRange range;
    // An entry is four 3-byte references and a flags byte, 13 bytes, so a request for 50 trunks
    // needs a reply of exactly 650.
    if (!ReadTrunkDefsRequest(request, range) || reply.GetType() != MT_GET_TRUNK_DEFS ||
        reply.GetDataLength() != kTrunkDefEntrySize * static_cast<std::size_t>(range.Count))
        return false;
    CPayloadReader r(reply.GetData());
    // Filled aside and moved to out at the end, so that a failed read leaves the caller's value
    // alone.
    KYTrunkDefsReply result;
    result.Start = range.Start;
    result.Defs.reserve(static_cast<std::size_t>(range.Count));
    for (int i = 0; i < range.Count; ++i) {
        KYTrunkDef def;
        def.End1 = r.Ref();
        def.End2 = r.Ref();
        def.Fixed1 = r.Ref();
        def.Fixed2 = r.Ref();
        const std::uint8_t flags = r.U8();
        def.Fixed = (flags & TRUNKDEF_FIXED) != 0;
        def.Cascadable = (flags & TRUNKDEF_CASCADABLE) != 0;
        result.Defs.push_back(def);
    }
    if (!r.AtEnd())
        return false;
    out = std::move(result);
    return true;
}

bool BuildSetTrunkDefs(CMessage& message, int start, int count, std::span<const KYTrunkDefChange> changes)
{
    if (!IsValidRange(start, count, kMaxTrunkDefsPerRequest) || changes.empty())
        return false;
    std::vector<const KYTrunkDefChange*> sorted;
    std::vector<int> items;
    if (!SortChanges(changes, &KYTrunkDefChange::Trunk, start, count, sorted, items))
        return false;

    CPayloadWriter w(message);
    w.U16(static_cast<unsigned>(start));
    w.U16(static_cast<unsigned>(count));
    w.BitMap(static_cast<std::size_t>(count), items);
    // An entry carries no trunk number; its trunk follows from the bit map alone. The entries
    // therefore go out in sorted order, not in the caller's.
    for (const KYTrunkDefChange* change : sorted) {
        // The whole definition is sent whatever the mask selects, which makes every entry 1 + 4 *
        // 3 + 1 = 14 bytes.
        w.U8(change->Mask);
        w.Ref(change->Def.End1);
        w.Ref(change->Def.End2);
        w.Ref(change->Def.Fixed1);
        w.Ref(change->Def.Fixed2);
        w.U8(DefFlags(change->Def));
    }
    return w.Finish(MT_SET_TRUNK_DEFS);
}

bool BuildGetTrunkStatus(CMessage& message, int start, int count)
{
    return BuildRange(message, MT_GET_TRUNK_STATUS, start, count, kMaxTrunkStatesPerRequest);
}

bool ReadTrunkStatusRequest(const CMessage& request, KYTrunkRange& range)
{
    return ReadRange(request, MT_GET_TRUNK_STATUS, kMaxTrunkStatesPerRequest, range);
}

bool ReadTrunkStatusReply(const CMessage& request, const CMessage& reply, KYTrunkStatusReply& out)
{
    KYTrunkRange range;
    if (!ReadTrunkStatusRequest(request, range) || reply.GetType() != MT_GET_TRUNK_STATUS ||
        reply.GetDataLength() != static_cast<std::size_t>(range.Count))
        return false;
    const auto data = reply.GetData();
    out.Start = range.Start;
    // Replaces any states left from an earlier reply; the bytes are kept as received, without
    // checking their bits.
    out.States.assign(data.begin(), data.end());
    return true;
}

bool BuildSetTrunkMode(CMessage& message, int trunk, int mode)
{
    // The modes are not a continuous range: 0 and 2 pass, 1 is refused.
    if (!IsValidTrunk(trunk) || (mode != TRUNKMODE_NORMAL && mode != TRUNKMODE_MAINTENANCE))
        return false;
    CPayloadWriter w(message);
    w.U16(static_cast<unsigned>(trunk));
    w.U8(static_cast<unsigned>(mode));
    return w.Finish(MT_SET_TRUNK_MODE);
}
