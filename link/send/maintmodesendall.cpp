#include "link/send/maintmodesendall.h"

#include "link/requests/scheduler.h"

#include <array>
#include <cstdint>

CMaintModeSendAll::CMaintModeSendAll(CRequestScheduler& scheduler) : m_scheduler(scheduler) {}

bool CMaintModeSendAll::BuildNext(CMessage& message)
{
    const CRequestContext context = m_scheduler.GetRequestContext();
    const std::array<CRequestMgr*, 2> managers{&m_scheduler.GetMaintModeMgr(),
                                               &m_scheduler.GetNormalModeMgr()};
    for (CRequestMgr* pMgr : managers) {
        // A request that cannot be built is withdrawn all the same; go on with the next trunk
        // rather than end the source early, and stop should nothing more be withdrawn.
        std::uint32_t pending = pMgr->GetPendingCount();
        while (pending != 0) {
            if (pMgr->BuildRequest(message, context))
                return true;
            const std::uint32_t left = pMgr->GetPendingCount();
            if (left >= pending)
                break;
            pending = left;
        }
    }
    return false;
}
