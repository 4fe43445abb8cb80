// The link's recursive locks. Each knows whether the calling thread holds it, so that the rule
// "never wake the worker while holding the state lock" can be checked where the worker is woken.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

class CLinkLock
{
public:
    CLinkLock() = default;
    CLinkLock(const CLinkLock&) = delete;
    CLinkLock& operator=(const CLinkLock&) = delete;

    void lock()
    {
        m_mutex.lock();
        if (m_depth++ == 0)
            m_owner.store(std::this_thread::get_id());
    }
    bool try_lock()
    {
        if (!m_mutex.try_lock())
            return false;
        if (m_depth++ == 0)
            m_owner.store(std::this_thread::get_id());
        return true;
    }
    void unlock()
    {
        if (--m_depth == 0)
            m_owner.store(std::thread::id());
        m_mutex.unlock();
    }

    bool IsHeldByCurrentThread() const { return m_owner.load() == std::this_thread::get_id(); }

private:
    std::recursive_mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
    int m_depth = 0; // changed only by the holder
};
