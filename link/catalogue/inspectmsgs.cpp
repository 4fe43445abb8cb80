/*
 * Requests and decodes the inspection record of one trunk and the usage counters of one summary
 * entry. Replies do not repeat what was asked for, so each reply reader first parses the request
 * again to recover the trunk or index. Decoding goes into a local object that is copied out only
 * when the reader has used up the reply exactly.
 */
#include "link/catalogue/inspectmsgs.h"

#include "link/catalogue/msgforms.h"
#include "link/catalogue/payload.h"
#include "link/msgtypes.h"

#include <algorithm>

namespace {
bool IsSummaryType(std::uint32_t type)
{
    return type == MT_GET_TRUNK_SUMMARY || type == MT_GET_TRUNK_SUMMARY_EXT;
}

// A table of queued requests: its count, then 5 bytes per request. Keeps the first MAX_REQUESTS.
void ReadRequestTable(CPayloadReader& r, CInspect::End& end)
{
    const int count = r.U8();
    end.RequestCount = std::min(count, CInspect::MAX_REQUESTS);
    // Requests beyond the limit are still read, because the next table starts behind them: a count
    // of 10 consumes 50 bytes and keeps 8 requests. The Ok test ends the loop early when the data
    // runs out.
    for (int i = 0; i < count && r.Ok(); ++i) {
        const CAssign ref = r.Ref();
        const std::uint8_t t = r.U8();
        const std::uint8_t l = r.U8();
        if (i < CInspect::MAX_REQUESTS) {
            const auto n = static_cast<std::size_t>(i);
            end.Requests[n] = ref;
            end.T[n] = t;
            end.L[n] = l;
        }
    }
}
} // namespace

bool BuildGetTrunkInspect(CMessage& message, int trunk)
{
    if (trunk < 0 || trunk >= CKeyvaroConfig::MAX_TRUNKS)
        return false;
    CPayloadWriter w(message);
    w.U16(static_cast<unsigned>(trunk));
    return w.Finish(MT_GET_TRUNK_INSPECT);
}

bool ReadTrunkInspectRequest(const CMessage& request, int& trunk)
{
    if (request.GetType() != MT_GET_TRUNK_INSPECT || request.GetDataLength() != 2)
        return false;
    const int value = CPayloadReader(request.GetData()).U16();
    // U16 gives no negative value, so the upper bound is enough.
    if (value >= CKeyvaroConfig::MAX_TRUNKS)
        return false;
    trunk = value;
    return true;
}

bool ReadTrunkInspectReply(const CMessage& request, const CMessage& reply, CInspect& out)
{
    int trunk = 0;
    if (!ReadTrunkInspectRequest(request, trunk) || reply.GetType() != MT_GET_TRUNK_INSPECT)
        return false;
    CPayloadReader r(reply.GetData());
    CInspect inspect;
    inspect.EndA.Trunk = trunk;
    inspect.EndA.From = r.Ref();
    inspect.EndA.To = r.Ref();
    const int cascaded = r.I16();
    // A negative number means no cascaded trunk, and the two references are then absent from the
    // data. Reading them anyway would shift both request tables.
    if (cascaded >= 0) {
        inspect.EndB.Trunk = cascaded;
        inspect.EndB.From = r.Ref();
        inspect.EndB.To = r.Ref();
    }
    // Both tables are present in either case, end A's first.
    ReadRequestTable(r, inspect.EndA);
    ReadRequestTable(r, inspect.EndB);
    if (!r.AtEnd())
        return false;
    out = inspect;
    return true;
}

bool BuildGetTrunkSummary(CMessage& message, int index, const CKeyvaroConfig& config)
{
    if (index < -128 || index > 255)
        return false;
    CPayloadWriter w(message);
    // Keeps the low byte, so -1 and 255 both travel as 0xFF.
    w.U8(static_cast<unsigned>(index) & 0xFF);
    return w.Finish(TrunkSummaryType(config));
}

bool ReadTrunkSummaryRequest(const CMessage& request, int& index)
{
    if (!IsSummaryType(request.GetType()) || request.GetDataLength() != 1)
        return false;
    // The byte is read as signed: an index sent as 200 comes back as -56, and 255 as -1.
    index = static_cast<signed char>(request.GetData()[0]);
    return true;
}

bool ReadTrunkSummaryReply(const CMessage& request, const CMessage& reply, KYSummaryReply& out)
{
    int index = 0;
    // The types must agree because the type decides how many counters an entry has.
    if (!ReadTrunkSummaryRequest(request, index) || reply.GetType() != request.GetType())
        return false;
    const bool bExt = reply.GetType() == MT_GET_TRUNK_SUMMARY_EXT;
    if (reply.GetDataLength() != (bExt ? kSummaryExtReplySize : kSummaryReplySize))
        return false;
    CPayloadReader r(reply.GetData());
    KYSummaryReply result;
    result.Index = index;
    // With 31 entries of 16-bit counters, three each make 186 bytes and four make 248. The short
    // form leaves the fourth value at its default.
    const int nValues = bExt ? CSummary::NUM_VALUES : CSummary::NUM_VALUES - 1;
    for (CSummary& entry : result.Entries) {
        for (int k = 0; k < nValues; ++k)
            entry.SetValue(k, r.U16());
    }
    if (!r.AtEnd())
        return false;
    out = result;
    return true;
}
