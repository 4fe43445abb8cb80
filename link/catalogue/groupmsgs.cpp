/*
 * Reads and writes the names and member masks of intercom groups. The configuration chooses
 * between 8-bit and wide names when a request is built, and a flag in the count byte records that
 * choice. The reply is therefore decoded with the help of its request, which holds the start, the
 * count and the name form.
 */
#include "link/catalogue/groupmsgs.h"

#include "link/catalogue/msgforms.h"
#include "link/catalogue/payload.h"
#include "link/msgtypes.h"
#include "model/group.h"
#include "platform/bytes.h"
#include "platform/cp1252.h"

#include <utility>

namespace {
constexpr std::size_t kNameBytes = 12;
constexpr std::size_t kWideNameBytes = 24;

bool IsValidGroupCount(int n)
{
    return n >= 1 && n <= CKeyvaroConfig::MAX_GROUPS;
}

void WriteCountByte(CPayloadWriter& w, int numGroups, bool bWide)
{
    // The count stays below 0x80, which leaves the top bit free for the flag: 20 groups with wide
    // names give 0x14 | 0x80 = 0x94.
    w.U8(static_cast<unsigned>(numGroups) | (bWide ? kWideGroupsFlag : 0u));
}
} // namespace

bool BuildGetIcomGroups(CMessage& message, int numGroups, const CKeyvaroConfig& config)
{
    if (!IsValidGroupCount(numGroups))
        return false;
    CPayloadWriter w(message);
    w.U8(0);
    WriteCountByte(w, numGroups, UsesWideGroupNames(config));
    return w.Finish(MT_GET_ICOM_GROUPS);
}

bool ReadIcomGroupsReply(const CMessage& request, const CMessage& reply, KYGroupsReply& out)
{
    if (request.GetType() != MT_GET_ICOM_GROUPS || request.GetDataLength() != 2 ||
        reply.GetType() != MT_GET_ICOM_GROUPS)
        return false;
    const int start = request.GetData()[0];
    const int count = request.GetData()[1] & ~kWideGroupsFlag;
    const bool bWide = (request.GetData()[1] & kWideGroupsFlag) != 0;
    const std::size_t entrySize = bWide ? kWideGroupEntrySize : kGroupEntrySize;
    // The length must match the name form of the request: three groups take 48 bytes, or 84 with
    // wide names.
    if (count < 1 || start + count > CKeyvaroConfig::MAX_GROUPS ||
        reply.GetDataLength() != entrySize * static_cast<std::size_t>(count))
        return false;
    CPayloadReader r(reply.GetData());
    KYGroupsReply result;
    result.Start = start;
    result.Wide = bWide;
    for (int i = 0; i < count; ++i) {
        KYGroupEntry entry;
        const QString name =
            bWide ? vm::ReadWideBE(r.Field(kWideNameBytes)) : vm::FromAnsiUntilNul(r.Field(kNameBytes));
        entry.Name = vm::PadToWidth(name, CGroup::NAME_WIDTH);
        // Wire mask 0x0A becomes 0x05, intercoms 0 and 2; bit 0 of the wire mask is dropped.
        entry.Members = r.U32() >> 1;
        result.Groups.push_back(entry);
    }
    if (!r.AtEnd())
        return false;
    out = std::move(result);
    return true;
}

bool BuildSetIcomGroups(CMessage& message, int numGroups, std::span<const KYGroupChange> changes,
                        const CKeyvaroConfig& config)
{
    std::vector<const KYGroupChange*> sorted;
    std::vector<int> items;
    // SortChanges also fills items, the group numbers for the bit map, so it must run before
    // anything is written.
    if (!IsValidGroupCount(numGroups) || changes.empty() ||
        !SortChanges(changes, &KYGroupChange::Group, 0, numGroups, sorted, items))
        return false;
    const bool bWide = UsesWideGroupNames(config);
    CPayloadWriter w(message);
    w.U8(0);
    WriteCountByte(w, numGroups, bWide);
    w.BitMap(static_cast<std::size_t>(numGroups), items);
    // An entry does not name its group; the bit map does, so the entries have to follow in sorted
    // order.
    for (const KYGroupChange* change : sorted) {
        // An empty span means there is no field to fill, and neither name writer is called with
        // one.
        if (const auto f = w.Field(bWide ? kWideNameBytes : kNameBytes); !f.empty()) {
            if (bWide)
                vm::WriteWideBE(f, change->Entry.Name);
            else
                vm::WriteAnsiFixed(f, change->Entry.Name);
        }
        // Intercom 30 lands in bit 31, the last one; a member bit 31 would be shifted out.
        w.U32(change->Entry.Members << 1);
    }
    return w.Finish(MT_SET_ICOM_GROUPS);
}
