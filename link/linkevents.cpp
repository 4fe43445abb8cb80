#include "link/linkevents.h"

void CRefusedQuestion::Answer(int result)
{
    {
        const std::lock_guard lock(m_lock);
        if (m_aborted || m_answered)
            return;
        m_answered = true;
        m_result = result;
    }
    m_done.notify_all();
}

bool CRefusedQuestion::IsAborted() const
{
    const std::lock_guard lock(m_lock);
    return m_aborted;
}

int CRefusedQuestion::Wait()
{
    std::unique_lock lock(m_lock);
    m_done.wait(lock, [this] { return m_answered || m_aborted; });
    return m_aborted ? 0 : m_result;
}

void CRefusedQuestion::Abort()
{
    {
        const std::lock_guard lock(m_lock);
        if (m_answered)
            return;
        m_aborted = true;
    }
    m_done.notify_all();
}
