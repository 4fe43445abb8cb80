// The queue of completed exchanges between the link worker and the dispatcher. A request/reply pair
// is two full message buffers; the queue keeps a few emptied nodes for the next ones, so that an
// exchange costs neither an allocation on the worker nor a release on the user-interface thread
// (where the memory of one thread goes back to another thread's heap under that heap's lock).
//
// Not locked itself: its owner guards it. Nodes are taken and filled outside the owner's lock.
#pragma once

#include "link/message.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

class CReplyQueue
{
public:
    using Node = std::unique_ptr<CDualMessage>;
    // Emptied nodes kept for reuse; what a burst needed beyond them is released.
    static constexpr std::size_t kSpareLimit = 8;

    // A kept node, or null when none is kept (the caller then makes one, outside its lock).
    Node TakeSpare();
    // Keeps the node for reuse while fewer than kSpareLimit are kept.
    void GiveBack(Node node);

    void Push(Node node);
    // The oldest pair; null when the queue is empty.
    Node Pop();
    // Every queued node becomes a spare (up to the limit).
    void Clear();

    bool IsEmpty() const { return m_items.empty(); }
    std::size_t GetCount() const { return m_items.size(); }

private:
    std::deque<Node> m_items;
    std::vector<Node> m_spare;
};
