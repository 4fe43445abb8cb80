/*
 * Moves each node between a first-in, first-out queue and a small stack of spares; no method here
 * allocates a message pair.
 */
#include "link/replyqueue.h"

#include <utility>

CReplyQueue::Node CReplyQueue::TakeSpare()
{
    if (m_spare.empty())
        return nullptr;
    Node node = std::move(m_spare.back());
    m_spare.pop_back();
    return node;
}

void CReplyQueue::GiveBack(Node node)
{
    if (node && m_spare.size() < kSpareLimit)
        m_spare.push_back(std::move(node));
}

void CReplyQueue::Push(Node node)
{
    if (node)
        m_items.push_back(std::move(node));
}

CReplyQueue::Node CReplyQueue::Pop()
{
    if (m_items.empty())
        return nullptr;
    Node node = std::move(m_items.front());
    m_items.pop_front();
    return node;
}

void CReplyQueue::Clear()
{
    // With 6 spares and 5 queued pairs, 2 are kept and the other 3 are destroyed.
    while (!m_items.empty())
        GiveBack(Pop());
}
