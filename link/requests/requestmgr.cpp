/*
 * Tracks which items of a set still have to be asked for: one bit per item, with a count, the
 * lowest and highest index and a cursor derived from them, all under one lock. Adding sets bits
 * and starts an idle cursor; a build takes items at the cursor, clears them and records the range.
 * That record lasts until the exchange ends: Answered drops it, while the put-back methods can set
 * its bits again first. Up to two records are kept, so results must be reported oldest first.
 */
#include "link/requests/requestmgr.h"

#include <algorithm>
#include <utility>

namespace {
// Set while this thread builds a request: its own unlocks are no change from outside.
thread_local bool t_building = false;
} // namespace

// The flag is set while the mutex is still held, so whoever takes the lock next already sees the
// change. The building mark is per thread: another thread's unlock during a build still counts.
void CRequestMgrLock::unlock()
{
    if (!t_building)
        m_changed.store(true);
    m_mutex.unlock();
}

CRequestMgr::CRequestMgr() : m_bits(1) {}

bool CRequestMgr::TryBuild(CMessage& message, const CRequestContext& context)
{
    // The flag is taken before the build looks at the bits, so an item added during the build
    // raises it again and is not lost.
    if (!m_lock.TakeChanged())
        return false;
    t_building = true;
    const bool built = BuildRequest(message, context);
    t_building = false;
    // What is left is looked at again next time.
    if (built)
        m_lock.MarkChanged();
    return built;
}

CRequestMgr::~CRequestMgr() = default;

std::uint32_t CRequestMgr::GetCount() const
{
    std::lock_guard lock(m_lock);
    return m_count;
}

std::uint32_t CRequestMgr::GetFirst() const
{
    std::lock_guard lock(m_lock);
    return m_first;
}

std::uint32_t CRequestMgr::GetLast() const
{
    std::lock_guard lock(m_lock);
    return m_last;
}

std::uint32_t CRequestMgr::GetCursor() const
{
    std::lock_guard lock(m_lock);
    return m_cursor;
}

// Items of a request already on its way are left out, those of an unsent one are not. With 5
// pending, 4 on their way and 3 built ahead, the result is 8.
std::uint32_t CRequestMgr::GetPendingCount() const
{
    std::lock_guard lock(m_lock);
    if (!m_newestUnsent)
        return m_pending;
    return m_pending + (m_secondCount != 0 ? m_secondCount : m_builtCount);
}

bool CRequestMgr::IsPending(std::uint32_t index) const
{
    std::lock_guard lock(m_lock);
    return IsPendingLocked(index);
}

bool CRequestMgr::HasPending() const
{
    std::lock_guard lock(m_lock);
    return m_pending != 0 || m_newestUnsent;
}

void CRequestMgr::Add(std::uint32_t index)
{
    std::lock_guard lock(m_lock);
    AddLocked(index);
}

void CRequestMgr::AddRange(std::uint32_t index, std::uint32_t n)
{
    std::lock_guard lock(m_lock);
    AddRangeLocked(index, n);
}

void CRequestMgr::AddAll()
{
    std::lock_guard lock(m_lock);
    AddAllLocked();
}

void CRequestMgr::Remove(std::uint32_t index)
{
    std::lock_guard lock(m_lock);
    RemoveLocked(index);
}

void CRequestMgr::RemoveRange(std::uint32_t index, std::uint32_t n)
{
    std::lock_guard lock(m_lock);
    RemoveRangeLocked(index, n);
}

void CRequestMgr::RemoveAll()
{
    std::lock_guard lock(m_lock);
    RemoveAllLocked();
    // Withdrawn on purpose: a request on its way is not asked again either.
    ForgetAllBuiltLocked();
}

void CRequestMgr::SetSize(std::uint32_t n)
{
    std::lock_guard lock(m_lock);
    SetSizeLocked(n);
}

void CRequestMgr::AddLocked(std::uint32_t index)
{
    if (index >= m_count || m_bits.GetBit(index))
        return;
    m_bits.SetBit(index, true);
    ++m_pending;
    m_first = std::min(m_first, index);
    m_last = std::max(m_last, index);
    // Only an idle cursor moves. With 10 items and the cursor at 5, adding 2 leaves it at 5; item
    // 2 is reached when the cursor wraps.
    if (m_cursor == m_count)
        m_cursor = m_first;
}

// The sum is taken in 64 bits so that a large n cannot wrap. With 10 items, index 8 and n 5 give
// 13, clipped to 10, so bits 8 and 9 are set.
void CRequestMgr::AddRangeLocked(std::uint32_t index, std::uint32_t n)
{
    if (index >= m_count || n == 0)
        return;
    // The end is clipped to the set, so that the last pending index is always one that exists.
    const std::uint32_t end =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{index} + n, m_count));
    m_first = std::min(m_first, index);
    m_last = std::max(m_last, end - 1);
    if (m_cursor == m_count)
        m_cursor = m_first;
    for (std::uint32_t i = index; i < end; ++i)
        m_bits.SetBit(i, true);
    // Recounted, since some bits of the range may have been set before.
    m_pending = m_bits.CountSet();
}

void CRequestMgr::AddAllLocked()
{
    if (m_count == 0)
        return;
    m_first = 0;
    m_last = m_count - 1;
    if (m_cursor == m_count)
        m_cursor = 0;
    m_bits.SetAll(true);
    m_pending = m_count;
}

void CRequestMgr::RemoveLocked(std::uint32_t index)
{
    if (!m_bits.GetBit(index))
        return;
    m_bits.SetBit(index, false);
    SettleAfterRemove();
    OnWithdrawn(index, 1);
}

void CRequestMgr::RemoveRangeLocked(std::uint32_t index, std::uint32_t n)
{
    if (index >= m_count || n == 0)
        return;
    const std::uint32_t end =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{index} + n, m_count));
    for (std::uint32_t i = index; i < end; ++i)
        m_bits.SetBit(i, false);
    SettleAfterRemove();
    OnWithdrawn(index, end - index);
}

// Leaves the built records alone, because BuildAll empties the set this way while an earlier
// request may still be on its way.
void CRequestMgr::RemoveAllLocked()
{
    m_first = m_cursor = m_count;
    m_last = 0;
    m_bits.SetAll(false);
    m_pending = 0;
    OnWithdrawn(0, m_count);
}

void CRequestMgr::SetSizeLocked(std::uint32_t n)
{
    // A request built for the previous size is not asked again.
    ForgetAllBuiltLocked();
    m_unanswered = 0;
    m_bits.SetSize(n);
    m_count = m_first = m_cursor = n;
    m_last = 0;
    m_pending = 0;
    OnWithdrawn(0, n);
}

void CRequestMgr::OnWithdrawn(std::uint32_t, std::uint32_t) {}

void CRequestMgr::Answered()
{
    std::lock_guard lock(m_lock);
    ForgetBuiltLocked();
    m_unanswered = 0;
}

// The run is counted per manager, whichever items failed. With maxInARow 2, two failures in a row
// put the items back; the third drops them and starts a new run.
bool CRequestMgr::PutBack(int maxInARow)
{
    std::lock_guard lock(m_lock);
    const bool again = ++m_unanswered <= maxInARow;
    if (again)
        PutBackLocked();
    else
        m_unanswered = 0;
    ForgetBuiltLocked();
    return again;
}

void CRequestMgr::PutBackUncounted()
{
    std::lock_guard lock(m_lock);
    PutBackLocked();
    ForgetBuiltLocked();
}

void CRequestMgr::PutBackNewest(bool drop)
{
    std::lock_guard lock(m_lock);
    // Left set, it would make GetPendingCount add the items of the older request that is still
    // being answered.
    m_newestUnsent = false;
    if (m_secondCount != 0) {
        if (!drop)
            AddRangeLocked(m_secondFirst, m_secondCount);
        m_secondFirst = 0;
        m_secondCount = 0;
        return;
    }
    // The newest request is the only one kept.
    if (!drop)
        PutBackLocked();
    ForgetBuiltLocked();
}

void CRequestMgr::SetNewestUnsent(bool unsent)
{
    std::lock_guard lock(m_lock);
    m_newestUnsent = unsent;
}

void CRequestMgr::NoteBuiltLocked(std::uint32_t first, std::uint32_t n)
{
    if (m_builtCount != 0 && AllowsSecondInFlight()) {
        m_secondFirst = first;
        m_secondCount = n;
        return;
    }
    m_builtFirst = first;
    m_builtCount = n;
}

void CRequestMgr::ForgetAllBuiltLocked()
{
    m_newestUnsent = false;
    m_secondFirst = 0;
    m_secondCount = 0;
    ForgetBuiltLocked();
}

void CRequestMgr::PutBackLocked()
{
    AddRangeLocked(m_builtFirst, m_builtCount);
}

void CRequestMgr::ForgetBuiltLocked()
{
    m_builtFirst = std::exchange(m_secondFirst, 0);
    m_builtCount = std::exchange(m_secondCount, 0);
}

// With 2, 5 and 7 pending and the cursor at 5, clearing 5 moves it to 7; clearing 7 then finds
// nothing beyond and wraps to 2.
void CRequestMgr::SettleAfterRemove()
{
    m_pending = m_bits.CountSet();
    if (m_pending == 0) {
        m_first = m_cursor = m_count;
        m_last = 0;
        return;
    }
    m_first = static_cast<std::uint32_t>(m_bits.FindNextSet(0));
    m_last = static_cast<std::uint32_t>(m_bits.FindLastSet());
    if (m_cursor < m_count && !m_bits.GetBit(m_cursor)) {
        const int next = m_bits.FindNextSet(m_cursor + 1);
        m_cursor = next >= 0 ? static_cast<std::uint32_t>(next) : m_first;
    }
}
