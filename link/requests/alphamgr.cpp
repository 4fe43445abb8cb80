#include "link/requests/alphamgr.h"

#include "link/catalogue/msgforms.h"
#include "link/catalogue/namemsgs.h"

CAlphaMgr::CAlphaMgr(int nCategory) : m_category(nCategory) {}

int CAlphaMgr::GetCurrentIntercom() const
{
    std::lock_guard lock(m_lock);
    return m_currentIntercom;
}

int CAlphaMgr::GetNextIndex() const
{
    std::lock_guard lock(m_lock);
    return m_nextIndex;
}

void CAlphaMgr::SetSize(std::uint32_t n)
{
    std::lock_guard lock(m_lock);
    SetSizeLocked(n);
    ResetRangeLocked();
}

void CAlphaMgr::CloseRange()
{
    std::lock_guard lock(m_lock);
    ResetRangeLocked();
}

void CAlphaMgr::ResetRangeLocked()
{
    m_currentIntercom = -1;
    m_nextIndex = -1;
}

bool CAlphaMgr::BuildRequest(CMessage& message, const CRequestContext& context)
{
    std::lock_guard lock(m_lock);
    if (AlphaSizeCode(context.Config) < 0 || !IsAlphaCategoryEnabled(m_category, context.Config)) {
        RemoveAllLocked();
        ResetRangeLocked();
        return false;
    }
    // Each pass either builds or finishes one intercom, so the loop ends with the pending ones.
    for (;;) {
        if (m_currentIntercom < 0 || static_cast<std::uint32_t>(m_currentIntercom) >= m_count) {
            if (IsIdleLocked()) {
                ResetRangeLocked();
                return false;
            }
            m_currentIntercom = static_cast<int>(m_cursor);
            RemoveLocked(m_cursor);
            m_nextIndex = 0;
        }
        const int n = BuildGetAlphas(message, m_currentIntercom, m_category, m_nextIndex, context.Config);
        if (n > 0) {
            m_builtIntercom = m_currentIntercom;
            m_builtIndex = m_nextIndex;
            m_nextIndex += n;
            return true;
        }
        // The 10-bit start limit is reached: this intercom has nothing more to ask for.
        ResetRangeLocked();
    }
}

void CAlphaMgr::PutBackLocked()
{
    if (m_builtIntercom < 0)
        return;
    if (m_currentIntercom < 0 || m_currentIntercom == m_builtIntercom) {
        m_currentIntercom = m_builtIntercom;
        m_nextIndex = m_builtIndex;
    } else {
        // Another intercom is being read: this one is read again from its start.
        AddLocked(static_cast<std::uint32_t>(m_builtIntercom));
    }
}

void CAlphaMgr::ForgetBuiltLocked()
{
    CRequestMgr::ForgetBuiltLocked();
    m_builtIntercom = -1;
    m_builtIndex = -1;
}
