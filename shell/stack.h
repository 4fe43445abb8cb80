// A bounded stack of owned entries, the newest on top. When it is full, a push first deletes the
// oldest entry, so a history kept over a long session holds no more than its limit.
#pragma once

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>

// The limit of each of the main frame's histories.
inline constexpr int HISTORY_LIMIT = 200;

template <typename T> class CStack
{
public:
    // A limit below 1 is taken as 1.
    explicit CStack(int nLimit = HISTORY_LIMIT) : m_nLimit(std::max(nLimit, 1)) {}
    CStack(const CStack&) = delete;
    CStack& operator=(const CStack&) = delete;

    int GetLimit() const { return m_nLimit; }
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    bool IsEmpty() const { return m_entries.empty(); }

    // The newest entry; null when the stack is empty.
    const T* Top() const { return m_entries.empty() ? nullptr : &m_entries.back(); }
    // An entry by its age: 0 is the newest, GetCount() - 1 the oldest.
    const T& At(int nIndex) const
    {
        return m_entries.at(m_entries.size() - 1 - static_cast<std::size_t>(nIndex));
    }

    void Push(T entry)
    {
        if (GetCount() >= m_nLimit)
            m_entries.pop_front();
        m_entries.push_back(std::move(entry));
    }

    // Takes the newest entry off; nothing when the stack is empty.
    std::optional<T> Pop()
    {
        if (m_entries.empty())
            return std::nullopt;
        std::optional<T> entry(std::move(m_entries.back()));
        m_entries.pop_back();
        return entry;
    }

    void Clear() { m_entries.clear(); }

    // Deletes every entry for which pred (given the entry, which it may change) holds; returns how
    // many went.
    template <typename Pred> int RemoveIf(Pred pred)
    {
        return static_cast<int>(std::erase_if(m_entries, [&](T& entry) { return pred(entry); }));
    }

private:
    int m_nLimit;
    std::deque<T> m_entries; // oldest first
};
