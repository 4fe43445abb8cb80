/*
 * Carries a message id with two parameters from other threads to a handler by posting Qt events to
 * the sink, which Qt delivers on the sink's thread. Posters and sink share one Channel, whose
 * mutex guards the sink pointer and the list of unanswered sends. A send adds a record to that
 * list and waits on the condition variable until customEvent fills in the answer or an abort marks
 * it done. The channel outlives the sink through shared pointers, so a poster that finds no sink
 * simply gives up.
 */
#include "platform/ui/postsink.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

struct PendingSend
{
    // Guarded by the channel's mutex. done ends the wait; answer counts only when done is set and
    // aborted is not.
    bool done = false;
    bool aborted = false;
    qintptr answer = 0;
};

class CNoticeEvent final : public QEvent
{
public:
    CNoticeEvent(unsigned int msg, quintptr w, qintptr l, std::shared_ptr<PendingSend> send)
        : QEvent(Kind()), nMsg(msg), wParam(w), lParam(l), pending(std::move(send))
    {}

    static QEvent::Type Kind()
    {
        // Posters on several threads may get here first; the static initialisation runs once, so
        // all of them see the same registered type.
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    const unsigned int nMsg;
    const quintptr wParam;
    const qintptr lParam;
    const std::shared_ptr<PendingSend> pending; // null for a post
};

} // namespace

// Shared by the sink and every poster; the mutex guards all of it. No lock is held while a handler
// runs.
struct CPostSink::CPoster::Channel
{
    std::mutex mutex;
    std::condition_variable answered;
    CPostSink* sink = nullptr;
    std::vector<std::shared_ptr<PendingSend>> sends;

    // The caller must hold the mutex. The events stay queued, but customEvent finds their records
    // done and skips the handler.
    void AbortLocked()
    {
        for (const auto& send : sends) {
            send->done = true;
            send->aborted = true;
        }
        sends.clear();
        answered.notify_all();
    }
};

bool CPostSink::CPoster::Post(unsigned int nMsg, quintptr wParam, qintptr lParam) const
{
    if (!m_channel)
        return false;
    // Held across postEvent: the sink's destructor needs this mutex to clear the pointer, so the
    // sink cannot vanish between the check and the post.
    const std::lock_guard lock(m_channel->mutex);
    if (!m_channel->sink)
        return false;
    QCoreApplication::postEvent(m_channel->sink, new CNoticeEvent(nMsg, wParam, lParam, nullptr));
    return true;
}

std::optional<qintptr> CPostSink::CPoster::Send(unsigned int nMsg, quintptr wParam, qintptr lParam) const
{
    if (!m_channel)
        return std::nullopt;
    std::unique_lock lock(m_channel->mutex);
    CPostSink* sink = m_channel->sink;
    if (!sink)
        return std::nullopt;
    // Waiting here would block the very thread that has to answer. The lock is released first
    // because the handler may use the poster again.
    if (QThread::currentThread() == sink->thread()) {
        lock.unlock();
        return sink->m_handler ? sink->m_handler(nMsg, wParam, lParam) : 0;
    }
    auto pending = std::make_shared<PendingSend>();
    m_channel->sends.push_back(pending);
    QCoreApplication::postEvent(sink, new CNoticeEvent(nMsg, wParam, lParam, pending));
    // The wait releases the mutex, which lets customEvent or an abort in; the predicate covers
    // spurious wake-ups.
    m_channel->answered.wait(lock, [&] { return pending->done; });
    if (pending->aborted)
        return std::nullopt;
    return pending->answer;
}

void CPostSink::CPoster::AbortSends() const
{
    if (!m_channel)
        return;
    const std::lock_guard lock(m_channel->mutex);
    m_channel->AbortLocked();
}

CPostSink::CPostSink(Handler handler, QObject* parent)
    : QObject(parent), m_channel(std::make_shared<CPoster::Channel>()), m_handler(std::move(handler))
{
    m_channel->sink = this;
}

CPostSink::~CPostSink()
{
    const std::lock_guard lock(m_channel->mutex);
    m_channel->sink = nullptr;
    m_channel->AbortLocked();
}

void CPostSink::customEvent(QEvent* event)
{
    if (event->type() != CNoticeEvent::Kind()) {
        QObject::customEvent(event);
        return;
    }
    const auto* notice = static_cast<const CNoticeEvent*>(event);
    if (!notice->pending) {
        if (m_handler)
            m_handler(notice->nMsg, notice->wParam, notice->lParam);
        return;
    }
    // The answer goes through the channel: an aborting thread may touch it meanwhile.
    const std::shared_ptr<CPoster::Channel> channel = m_channel;
    const std::shared_ptr<PendingSend> pending = notice->pending;
    {
        const std::lock_guard lock(channel->mutex);
        // Aborted while still queued: the sender has given up, so the handler must not run.
        if (pending->done)
            return;
    }
    const qintptr answer = m_handler ? m_handler(notice->nMsg, notice->wParam, notice->lParam) : 0;
    const std::lock_guard lock(channel->mutex);
    // Aborted while the handler ran, perhaps by the sink's destruction: the answer is dropped, and
    // the record has already left the list.
    if (pending->done)
        return;
    pending->answer = answer;
    pending->done = true;
    auto& sends = channel->sends;
    sends.erase(std::remove(sends.begin(), sends.end(), pending), sends.end());
    channel->answered.notify_all();
}
