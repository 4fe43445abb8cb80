/*
 * Builds and reads the name requests and replies. A get request is five bytes, the intercom and
 * the four-byte selector, and its builder and its reader apply the same validity check. A reply
 * carries only a total and the entries, so ReadNamesReply parses the request again to learn which
 * names it holds and how wide they are. The two specialised get builders work out a size code from
 * the configuration and hand over to BuildGetNames. Setting names has a layout of its own:
 * selector, bit map, then the changed entries.
 */
#include "link/catalogue/namemsgs.h"

#include "link/catalogue/msgforms.h"
#include "link/catalogue/payload.h"
#include "link/catalogue/resref.h"
#include "link/msgtypes.h"

#include <algorithm>
#include <vector>

namespace {
constexpr std::size_t kGetRequestSize = 1 + kNameSelectorSize;
constexpr int kLastCategoryCode = 8;
constexpr int kLastSizeCode = NAMESIZE_WIDE;

// Count stops at 1023 because 1024 does not fit in ten bits, while start + count may reach 1024:
// start 1000 takes 24 names but not 25.
bool IsValidRequest(const KYNamesRequest& request)
{
    const KYNameSelector& sel = request.Selector;
    if (sel.Category < 0 || sel.Category > kLastCategoryCode || sel.SizeCode < 0 ||
        sel.SizeCode > kLastSizeCode || sel.Start < 0 || sel.Count < 1 || sel.Count >= kNameSelectorLimit ||
        sel.Start + sel.Count > kNameSelectorLimit)
        return false;
    if (sel.Category == kNameCategoryIntercoms)
        return request.Intercom == 0 && sel.Start == 0 && sel.Count <= CKeyvaroConfig::MAX_INTERCOMS;
    return request.Intercom >= 0 && request.Intercom < CKeyvaroConfig::MAX_INTERCOMS;
}

void WriteSelector(CPayloadWriter& w, const KYNameSelector& sel)
{
    if (const auto f = w.Field(kNameSelectorSize); !f.empty())
        WriteNameSelector(f.first<kNameSelectorSize>(), sel);
}
} // namespace

int KYNamesReply::AlphaCategory() const
{
    // The selector holds the wire code, not the category, so code 8 has to be mapped back to
    // IFBSL.
    return IsIntercomNames() ? -1 : AlphaTypeToCategory(Request.Selector.Category);
}

// With a total of 300, the block 128-255 ends at 256 and more follows; the block from 256 with
// count 64 is cut to 300 and is the last. A start beyond the total also counts as the end.
bool KYNamesReply::EndsSelection() const
{
    const KYNameSelector& sel = Request.Selector;
    return Total == 0 || std::min(sel.Start + sel.Count, Total) == Total;
}

bool BuildGetNames(CMessage& message, const KYNamesRequest& request)
{
    if (!IsValidRequest(request))
        return false;
    CPayloadWriter w(message);
    w.U8(static_cast<unsigned>(request.Intercom));
    WriteSelector(w, request.Selector);
    return w.Finish(MT_GET_NAMES);
}

bool ReadGetNamesRequest(const CMessage& request, KYNamesRequest& out)
{
    if (request.GetType() != MT_GET_NAMES || request.GetDataLength() != kGetRequestSize)
        return false;
    CPayloadReader r(request.GetData());
    KYNamesRequest parsed;
    parsed.Intercom = r.U8();
    // The exact length test above guarantees these four bytes; first<4> on the empty span of a
    // failed read would be undefined.
    parsed.Selector = ReadNameSelector(r.Field(kNameSelectorSize).first<kNameSelectorSize>());
    if (!IsValidRequest(parsed))
        return false;
    out = parsed;
    return true;
}

bool BuildGetIntercomNames(CMessage& message, int nLength, int numIntercoms, const CKeyvaroConfig& config)
{
    // Only the length is judged here. An intercom count of 0 or above 31 is refused by the check
    // in BuildGetNames.
    const int nSizeCode = NameSizeCodeFor(nLength, config);
    if (nSizeCode < 0)
        return false;
    return BuildGetNames(message, {0, {kNameCategoryIntercoms, 0, nSizeCode, numIntercoms}});
}

int BuildGetAlphas(CMessage& message, int intercom, int nCategory, int start, const CKeyvaroConfig& config)
{
    const int nSizeCode = AlphaSizeCode(config);
    if (!IsAlphaCategoryEnabled(nCategory, config) || nSizeCode < 0 || start < 0 ||
        start >= kNameSelectorLimit)
        return 0;
    // Start is below 1024 here, so at least one alpha is asked for. With blocks of 128, start 960
    // gives 64. The caller can add the returned count to start to reach the next block.
    const int count = std::min(AlphaBlockSize(nSizeCode), kNameSelectorLimit - start);
    if (!BuildGetNames(message, {intercom, {CategoryToTypeCode(nCategory), start, nSizeCode, count}}))
        return 0;
    return count;
}

bool ReadNamesReply(const CMessage& request, const CMessage& reply, KYNamesReply& out)
{
    KYNamesRequest parsed;
    if (!ReadGetNamesRequest(request, parsed) || reply.GetType() != MT_GET_NAMES || reply.GetDataLength() < 2)
        return false;
    const KYNameSelector& sel = parsed.Selector;
    CPayloadReader r(reply.GetData());
    const int total = r.U16();
    // Start 128, count 128 and a total of 200 give 200 - 128 = 72 entries. With a total of 100 the
    // difference is -28, which becomes 0, and the reply must then end after the total.
    const int nEntries = std::max(0, std::min(sel.Start + sel.Count, total) - sel.Start);
    const std::size_t entrySize = NameEntrySize(sel.SizeCode);
    // An exact match, so every Field call in the loop below gets a full entry. 72 names of size
    // code 3 need 576 bytes after the total.
    if (r.Remaining() != entrySize * static_cast<std::size_t>(nEntries))
        return false;
    // Filled apart from out, which keeps its old contents when the reply is refused.
    KYNamesReply result;
    result.Request = parsed;
    result.Total = total;
    result.Names.reserve(nEntries);
    for (int i = 0; i < nEntries; ++i)
        result.Names.append(ReadNameEntry(r.Field(entrySize), sel.SizeCode));
    if (!r.AtEnd())
        return false;
    out = std::move(result);
    return true;
}

bool BuildSetIntercomNames(CMessage& message, int nLength, int numIntercoms,
                           std::span<const KYNameChange> changes, const CKeyvaroConfig& config)
{
    const int nSizeCode = NameSizeCodeFor(nLength, config);
    if (nSizeCode < 0 || numIntercoms < 1 || numIntercoms > CKeyvaroConfig::MAX_INTERCOMS || changes.empty())
        return false;
    std::vector<const KYNameChange*> sorted;
    std::vector<int> items;
    // The entries carry no intercom number: the n-th entry belongs to the n-th set bit, so they
    // must go in ascending order. Changes for intercoms 9 and 2 set bits 2 and 9 and send the name
    // of 2 first. The pointers in sorted refer to the caller's changes.
    if (!SortChanges(changes, &KYNameChange::Intercom, 0, numIntercoms, sorted, items))
        return false;

    CPayloadWriter w(message);
    // The count is the number of intercoms the bit map covers, not the number of changes. Unlike
    // the get request, no intercom byte comes first.
    WriteSelector(w, {kNameCategoryIntercoms, 0, nSizeCode, numIntercoms});
    w.BitMap(static_cast<std::size_t>(numIntercoms), items);
    const std::size_t entrySize = NameEntrySize(nSizeCode);
    for (const KYNameChange* change : sorted) {
        if (const auto f = w.Field(entrySize); !f.empty())
            WriteNameEntry(f, change->Name, nSizeCode);
    }
    return w.Finish(MT_SET_NAMES);
}
