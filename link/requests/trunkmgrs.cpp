/*
 * Turns pending trunk marks into request messages. Definitions and status go through the base
 * class's BuildRange, which hands the lambda a start and a count so that one request covers a
 * block; mode changes, inspection and summaries go through BuildAtCursor, one item each. The
 * lambda fills the caller's message, and its result travels back as the result of BuildRequest.
 */
#include "link/requests/trunkmgrs.h"

#include "link/catalogue/inspectmsgs.h"
#include "link/catalogue/trunkmsgs.h"

namespace {
int ToInt(std::uint32_t v)
{
    return static_cast<int>(v);
}
} // namespace

bool CTrunkDefsMgr::BuildRequest(CMessage& message, const CRequestContext&)
{
    return BuildRange(kMaxTrunkDefsPerRequest, [&](std::uint32_t start, std::uint32_t n) {
        return BuildGetTrunkDefs(message, ToInt(start), ToInt(n));
    });
}

bool CTrunkStatusMgr::BuildRequest(CMessage& message, const CRequestContext&)
{
    return BuildRange(kMaxTrunkStatesPerRequest, [&](std::uint32_t start, std::uint32_t n) {
        return BuildGetTrunkStatus(message, ToInt(start), ToInt(n));
    });
}

bool CMaintModeMgr::BuildRequest(CMessage& message, const CRequestContext&)
{
    return BuildAtCursor(
        [&](std::uint32_t trunk) { return BuildSetTrunkMode(message, ToInt(trunk), TRUNKMODE_MAINTENANCE); });
}

bool CNormalModeMgr::BuildRequest(CMessage& message, const CRequestContext&)
{
    return BuildAtCursor(
        [&](std::uint32_t trunk) { return BuildSetTrunkMode(message, ToInt(trunk), TRUNKMODE_NORMAL); });
}

bool CTrunkInspectMgr::BuildRequest(CMessage& message, const CRequestContext&)
{
    return BuildAtCursor([&](std::uint32_t trunk) { return BuildGetTrunkInspect(message, ToInt(trunk)); });
}

// The one manager here that reads the context: context.Config decides the form of the summary
// request.
bool CTrunkSummaryMgr::BuildRequest(CMessage& message, const CRequestContext& context)
{
    return BuildAtCursor(
        [&](std::uint32_t entry) { return BuildGetTrunkSummary(message, ToInt(entry), context.Config); });
}
