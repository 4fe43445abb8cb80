/*
 * Builds the requests for intercom and group data by passing a small builder function to the base
 * class, which supplies the count or the cursor intercom. Data that travels for all intercoms or
 * groups goes through BuildAll, and data asked for singly goes through BuildAtCursor. Clearing
 * allocations does its own bookkeeping under the lock, because it chooses between the two ways on
 * each call.
 */
#include "link/requests/icommgrs.h"

#include "link/catalogue/groupmsgs.h"
#include "link/catalogue/icommsgs.h"
#include "link/catalogue/msgforms.h"
#include "link/catalogue/namemsgs.h"
#include "link/catalogue/portmsgs.h"

namespace {
int ToInt(std::uint32_t v)
{
    return static_cast<int>(v);
}
} // namespace

bool CIcomBaudMgr::BuildRequest(CMessage& message, const CRequestContext&)
{
    return BuildAll([&](std::uint32_t count) { return BuildGetIcomBaud(message, ToInt(count)); });
}

bool CIcomPortMgr::BuildRequest(CMessage& message, const CRequestContext&)
{
    return BuildAll([&](std::uint32_t count) { return BuildGetIcomPort(message, ToInt(count)); });
}

int CIcomNameMgr::GetWidth() const
{
    std::lock_guard lock(m_lock);
    return m_width;
}

void CIcomNameMgr::SetWidth(int nWidth)
{
    std::lock_guard lock(m_lock);
    m_width = nWidth;
}

bool CIcomNameMgr::BuildRequest(CMessage& message, const CRequestContext& context)
{
    // The width is copied once under the lock, so the check and the request use the same value
    // even if SetWidth runs in between.
    const int width = GetWidth();
    if (NameSizeCodeFor(width, context.Config) < 0) {
        RemoveAll();
        return false;
    }
    return BuildAll([&](std::uint32_t count) {
        return BuildGetIntercomNames(message, width, ToInt(count), context.Config);
    });
}

bool CIcomStatusMgr::BuildRequest(CMessage& message, const CRequestContext& context)
{
    // The configuration is looked at on each build, so a change of form takes effect with the next
    // request. Eight pending intercoms take eight extended requests but a single plain one.
    if (UsesIntercomStatusExt(context.Config))
        return BuildAtCursor(
            [&](std::uint32_t intercom) { return BuildGetIcomStatusExt(message, ToInt(intercom)); });
    return BuildAll([&](std::uint32_t count) {
        return BuildGetPortStatus(message, PORTCLASS_INTERCOMS, 0, ToInt(count));
    });
}

bool CIcomErrorsMgr::BuildRequest(CMessage& message, const CRequestContext&)
{
    return BuildAll([&](std::uint32_t count) {
        return BuildGetPortErrors(message, PORTCLASS_INTERCOMS, 0, ToInt(count));
    });
}

bool CClearIcomErrorsMgr::BuildRequest(CMessage& message, const CRequestContext&)
{
    return BuildAtCursor([&](std::uint32_t intercom) {
        return BuildClearPortErrors(message, PORTCLASS_INTERCOMS, ToInt(intercom));
    });
}

bool CClearAllocationsMgr::BuildRequest(CMessage& message, const CRequestContext&)
{
    std::lock_guard lock(m_lock);
    if (m_pending == 0)
        return false;
    // With 8 of 8 pending, one request covers the range from 0 with n = 8. With 3 of 8 pending,
    // only the cursor intercom goes now and the other two wait for later calls.
    const bool all = m_pending == m_count;
    const std::uint32_t first = all ? 0 : m_cursor;
    const std::uint32_t n = all ? m_count : 1;
    // The range leaves the pending set before the build, and is noted as built only on success, so
    // a request that cannot be built is given up instead of being tried on every call.
    RemoveRangeLocked(first, n);
    const bool built = BuildClearAllocations(message, all ? kAllIntercoms : ToInt(first));
    if (built)
        NoteBuiltLocked(first, n);
    return built;
}

bool CIcomGroupMgr::BuildRequest(CMessage& message, const CRequestContext& context)
{
    return BuildAll(
        [&](std::uint32_t count) { return BuildGetIcomGroups(message, ToInt(count), context.Config); });
}
