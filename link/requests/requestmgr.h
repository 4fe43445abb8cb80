// The request manager base: a thread-safe set of pending item indexes of one kind of Keyvaro data.
// The user-interface thread flags items; the link worker asks the manager to build the request that
// covers the next pending items and withdraws what the request covers.
#pragma once

#include "model/bitarray.h"
#include "model/keyvaroconfig.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

class CMessage;

// A request manager's lock. Every unlock but those of the worker's own building marks the manager
// as changed, so that the worker need not look into a manager again (and take its lock) until
// something may have changed in it since it last had nothing to ask for.
class CRequestMgrLock
{
public:
    void lock() { m_mutex.lock(); }
    void unlock();

    // Worker thread, around BuildRequest: true when the manager may have changed since the last
    // call, and from now on it counts as unchanged.
    bool TakeChanged() { return m_changed.exchange(false); }
    bool IsChanged() const { return m_changed.load(); }
    void MarkChanged() { m_changed.store(true); }

private:
    std::mutex m_mutex;
    std::atomic<bool> m_changed{true};
};

// What request building reads from the application. The worker builds requests on its own thread,
// so it works on a copy that the user-interface thread takes under the scheduler's lock.
struct CRequestContext
{
    CKeyvaroConfig Config;
    bool AllocInSeconds = false;
};

class CRequestMgr
{
public:
    CRequestMgr();
    virtual ~CRequestMgr();
    CRequestMgr(const CRequestMgr&) = delete;
    CRequestMgr& operator=(const CRequestMgr&) = delete;

    virtual std::uint32_t GetCount() const;
    // The lowest pending index; the count when none is pending.
    virtual std::uint32_t GetFirst() const;
    // The highest pending index; 0 when none is pending.
    virtual std::uint32_t GetLast() const;
    // Where the next request starts; the count when idle.
    virtual std::uint32_t GetCursor() const;
    // Both count the items of a request built ahead that has not gone yet.
    virtual std::uint32_t GetPendingCount() const;
    virtual bool IsPending(std::uint32_t index) const;
    virtual bool HasPending() const;

    // Indexes at or above the count are ignored.
    virtual void Add(std::uint32_t index);
    virtual void AddRange(std::uint32_t index, std::uint32_t n);
    virtual void AddAll();
    virtual void Remove(std::uint32_t index);
    virtual void RemoveRange(std::uint32_t index, std::uint32_t n);
    virtual void RemoveAll();
    // A new count (0 allowed: nothing can be pending); every pending item is cleared.
    virtual void SetSize(std::uint32_t n);

    // Worker thread: fills the message with the next request and withdraws what it covers; false
    // when there is nothing to ask for.
    virtual bool BuildRequest(CMessage& message, const CRequestContext& context) = 0;
    // Worker thread: BuildRequest, or false at once when nothing has changed in the manager since
    // it last had nothing to ask for (nothing added, put back, resized or otherwise touched).
    bool TryBuild(CMessage& message, const CRequestContext& context);
    // Without its lock: false when TryBuild would return false at once.
    bool MayHaveWork() const { return m_lock.IsChanged(); }

    // Worker thread, after the exchange of the oldest request built that is still on its way (a
    // manager has at most two: one being answered and one built ahead). Its answer arrived:
    // nothing more is kept for it.
    void Answered();
    // It failed or was refused: what the request withdrew is pending again, so that the data is
    // asked for once more; false (withdrawn for good) when this manager's requests have now gone
    // unanswered more than maxInARow times in a row.
    bool PutBack(int maxInARow);
    // The link's session changed under it (a handover, a forgotten session): pending again, and
    // not held against the request.
    void PutBackUncounted();
    // Worker thread: the newest request built never went out. What it withdrew is pending again,
    // not held against it; with drop, it is forgotten instead (its items were withdrawn meanwhile).
    void PutBackNewest(bool drop = false);
    // Worker thread: the newest request built was built ahead and has not gone yet (true), or has
    // gone (false). Until it goes, what it withdrew still counts as pending.
    void SetNewestUnsent(bool unsent);
    // Whether a second request may be built while one is on its way: a manager whose next request
    // depends on the answer to the last one says no.
    virtual bool AllowsSecondInFlight() const { return true; }

protected:
    // The Locked forms expect m_lock to be held by the caller (a BuildRequest holds it while it
    // fills the message).
    bool IsPendingLocked(std::uint32_t index) const { return m_bits.GetBit(index); }
    bool IsIdleLocked() const { return m_cursor >= m_count; }
    void AddLocked(std::uint32_t index);
    void AddRangeLocked(std::uint32_t index, std::uint32_t n);
    void AddAllLocked();
    void RemoveLocked(std::uint32_t index);
    void RemoveRangeLocked(std::uint32_t index, std::uint32_t n);
    void RemoveAllLocked();
    void SetSizeLocked(std::uint32_t n);

    // The three shapes of request, each under the lock. The items a request covers are withdrawn
    // also when it cannot be built, so that nothing is asked for again and again.
    // The cursor item: build(index).
    template <class Build> bool BuildAtCursor(Build build)
    {
        std::lock_guard lock(m_lock);
        if (IsIdleLocked())
            return false;
        const std::uint32_t index = m_cursor;
        const bool built = build(index);
        RemoveLocked(index);
        if (built)
            NoteBuiltLocked(index, 1);
        return built;
    }
    // From the cursor to the last pending item, at most nMax, clipped to the count: build(start, n).
    template <class Build> bool BuildRange(std::uint32_t nMax, Build build)
    {
        std::lock_guard lock(m_lock);
        if (IsIdleLocked())
            return false;
        const std::uint32_t start = m_cursor;
        std::uint32_t n = std::min(m_last - start + 1, nMax);
        if (n > m_count - start)
            n = m_count - start;
        const bool built = build(start, n);
        RemoveRangeLocked(start, n);
        if (built)
            NoteBuiltLocked(start, n);
        return built;
    }
    // Every item at once, when any is pending: build(count).
    template <class Build> bool BuildAll(Build build)
    {
        std::lock_guard lock(m_lock);
        if (m_pending == 0)
            return false;
        const bool built = build(m_count);
        RemoveAllLocked();
        if (built)
            NoteBuiltLocked(0, m_count);
        return built;
    }

    // Called under the lock after items first to first + n - 1 stopped being pending (or the set
    // was resized), for managers that keep data with their items.
    virtual void OnWithdrawn(std::uint32_t first, std::uint32_t n);

    // Under the lock, when a request was built: the items it withdrew, for a put-back. While an
    // earlier request is still on its way they are kept as the second record.
    void NoteBuiltLocked(std::uint32_t first, std::uint32_t n);
    // Under the lock: makes the oldest request built pending again (the items NoteBuiltLocked
    // recorded); managers that keep more than the pending set restore that as well.
    virtual void PutBackLocked();
    // Under the lock: forgets the oldest request built; a second record takes its place.
    virtual void ForgetBuiltLocked();
    // Under the lock: forgets both.
    void ForgetAllBuiltLocked();

    mutable CRequestMgrLock m_lock;
    std::uint32_t m_count = 1;
    std::uint32_t m_first = 1;
    std::uint32_t m_last = 0;
    std::uint32_t m_cursor = 1;
    std::uint32_t m_pending = 0;
    CBitArray m_bits;
    // The items of the oldest request built, while its exchange may still fail, and of a second
    // one built while the first was on its way (managers that allow one).
    std::uint32_t m_builtFirst = 0;
    std::uint32_t m_builtCount = 0;
    std::uint32_t m_secondFirst = 0;
    std::uint32_t m_secondCount = 0;
    bool m_newestUnsent = false;
    // Requests of this manager that went unanswered in a row.
    int m_unanswered = 0;

private:
    // After bits were cleared: recount, recompute the ends and move a cursor whose bit is clear to
    // the next pending index after it (or the first).
    void SettleAfterRemove();
};
