/*
 * Records what the engine posts and replays it on the sink's own thread. Each Post call builds an
 * event and Deliver queues it under the lock, then asks for a Drain through the event loop, so
 * nothing is recorded until that loop runs. The recorded lists have no lock and are for the sink's
 * thread only.
 */
#include "link/support/recordinglinksink.h"

#include <QMetaObject>

namespace linktest {

namespace {

LinkEvent Make(LinkEvent::Kind kind, int id, qint64 wParam = 0, qint64 lParam = 0, const QString& text = {})
{
    LinkEvent event;
    event.kind = kind;
    event.id = id;
    event.wParam = wParam;
    event.lParam = lParam;
    event.text = text;
    // Taken on the posting thread, so it does not include the time spent in the queue.
    event.postedAt = std::chrono::steady_clock::now();
    return event;
}

} // namespace

void CRecordingLinkSink::PostLinkEvent(int id, qint64 wParam, qint64 lParam)
{
    Deliver(Make(LinkEvent::Kind::Notification, id, wParam, lParam));
}

void CRecordingLinkSink::PostCommand(LinkCommand command)
{
    Deliver(Make(LinkEvent::Kind::Command, static_cast<int>(command)));
}

void CRecordingLinkSink::AskRefusedMessage(std::shared_ptr<CRefusedQuestion> question)
{
    Deliver(Make(LinkEvent::Kind::Question, UWM_COMM_FAILURE, COMMFAIL_REFUSED), std::move(question));
}

void CRecordingLinkSink::PostPartnerAddress(const QString& address)
{
    Deliver(Make(LinkEvent::Kind::PartnerAddress, 0, 0, 0, address));
}

void CRecordingLinkSink::PostSwitchedToPartner(const QString& address)
{
    Deliver(Make(LinkEvent::Kind::SwitchedToPartner, 0, 0, 0, address));
}

void CRecordingLinkSink::Deliver(const LinkEvent& event, std::shared_ptr<CRefusedQuestion> question)
{
    {
        const std::lock_guard lock(m_lock);
        m_pending.emplace_back(event, std::move(question));
    }
    QMetaObject::invokeMethod(this, "Drain", Qt::QueuedConnection);
}

// Empties the whole queue, so a later queued call may find nothing to do. The lock is free while
// handlers run, which lets them post again; such events are picked up by this same loop.
void CRecordingLinkSink::Drain()
{
    for (;;) {
        std::pair<LinkEvent, std::shared_ptr<CRefusedQuestion>> next;
        {
            const std::lock_guard lock(m_lock);
            if (m_pending.empty())
                return;
            next = std::move(m_pending.front());
            m_pending.pop_front();
        }
        // Recorded before the handler runs, so the handler already finds its event in the list.
        m_events.append(next.first);
        if (next.second) {
            m_questions.append(next.second);
            if (onQuestion)
                onQuestion(next.second);
        } else if (onEvent) {
            onEvent(next.first);
        }
    }
}

QList<QPair<int, qint64>> CRecordingLinkSink::Notices() const
{
    QList<QPair<int, qint64>> out;
    for (const auto& e : m_events) {
        const bool notice = e.kind == LinkEvent::Kind::Notification || e.kind == LinkEvent::Kind::Question;
        // Leaves out the reply and activity notices, so the list holds the remaining ones in
        // order.
        if (notice && e.id != UWM_REPLY_READY && e.id != UWM_COMM_ACTIVITY)
            out.append({e.id, e.wParam});
    }
    return out;
}

int CRecordingLinkSink::CountOf(int id) const
{
    int n = 0;
    for (const auto& e : m_events)
        n += e.id == id && e.kind != LinkEvent::Kind::Command ? 1 : 0;
    return n;
}

int CRecordingLinkSink::CountOf(int id, qint64 wParam) const
{
    int n = 0;
    for (const auto& e : m_events)
        n += e.id == id && e.wParam == wParam && e.kind != LinkEvent::Kind::Command ? 1 : 0;
    return n;
}

// Events still queued are kept and will appear after the next Drain.
void CRecordingLinkSink::Clear()
{
    m_events.clear();
    m_questions.clear();
}

} // namespace linktest
