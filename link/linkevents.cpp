/*
 * Carries notices from any thread to the thread the CLinkNotices object lives on. The posting
 * functions fill a Notice and pass it to Queue, which stores it under m_lock and schedules one
 * DeliverNext; that slot takes the oldest and emits the matching signal. A refused-message
 * question travels as a shared pointer, while its asker blocks in Wait until Answer or Abort
 * settles it. The hold count and the held questions have no lock, so they belong to the object's
 * thread alone.
 */
#include "link/linkevents.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <limits>

void CRefusedQuestion::Answer(int result)
{
    {
        const std::lock_guard lock(m_lock);
        // The first outcome stands: a second answer, or one after an abort, leaves m_result as it
        // was.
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
    // The predicate also covers an answer or abort that came before the wait began, when the
    // notification found nobody waiting, and spurious wake-ups.
    m_done.wait(lock, [this] { return m_answered || m_aborted; });
    return m_aborted ? 0 : m_result;
}

void CRefusedQuestion::Abort()
{
    {
        const std::lock_guard lock(m_lock);
        // An answer already given survives a late abort, so Wait still returns it and IsAborted
        // stays false.
        if (m_answered)
            return;
        m_aborted = true;
    }
    m_done.notify_all();
}

// --- CLinkNotices ------------------------------------------------------------------------------------

struct CLinkNotices::Notice
{
    enum class Kind
    {
        Event,
        Command,
        Question,
        PartnerAddress,
        SwitchedToPartner,
    };
    Kind kind = Kind::Event;
    // The UWM_ id of an Event, or the LinkCommand value of a Command.
    int id = 0;
    qint64 wParam = 0;
    qint64 lParam = 0;
    QString address;
    std::shared_ptr<CRefusedQuestion> question;
};

CLinkNotices::CLinkNotices(QObject* parent)
    : QObject(parent), m_activityClock([] { return std::chrono::steady_clock::now(); })
{
    // The lowest tick value marks a direction with no notice yet; zero could be a genuine clock
    // reading.
    for (auto& postedAt : m_activityPostedAt)
        postedAt.store(std::numeric_limits<std::chrono::steady_clock::rep>::min());
}

void CLinkNotices::SetActivityClock(std::function<std::chrono::steady_clock::time_point()> now)
{
    m_activityClock = now ? std::move(now) : [] { return std::chrono::steady_clock::now(); };
}

CLinkNotices::~CLinkNotices()
{
    // Taken out under the lock and answered outside it, so no waiter is woken while m_lock is
    // held.
    std::deque<Notice> pending;
    {
        const std::lock_guard lock(m_lock);
        pending.swap(m_pending);
    }
    for (const Notice& notice : pending) {
        if (notice.question)
            notice.question->Answer(0);
    }
    // Held questions have already left m_pending, so they need their own round of answers.
    for (const std::shared_ptr<CRefusedQuestion>& question : m_heldQuestions)
        question->Answer(0);
}

void CLinkNotices::HoldQuestions()
{
    ++m_nQuestionHolds;
}

void CLinkNotices::ReleaseQuestions()
{
    // Holds nest: after two holds the first release only lowers the count to 1, the second goes
    // on. A release without a hold does nothing.
    if (m_nQuestionHolds == 0 || --m_nQuestionHolds > 0)
        return;
    std::deque<std::shared_ptr<CRefusedQuestion>> held;
    // Asking again goes through Queue, so nothing is emitted inside this call, and DeliverNext
    // checks each question afresh for an abort or a new hold.
    held.swap(m_heldQuestions);
    for (std::shared_ptr<CRefusedQuestion>& question : held)
        AskRefusedMessage(std::move(question));
}

void CLinkNotices::PostLinkEvent(int id, qint64 wParam, qint64 lParam)
{
    Notice notice;
    notice.id = id;
    notice.wParam = wParam;
    notice.lParam = lParam;
    Queue(std::move(notice));
}

void CLinkNotices::PostCommand(LinkCommand command)
{
    Notice notice;
    notice.kind = Notice::Kind::Command;
    notice.id = static_cast<int>(command);
    Queue(std::move(notice));
}

void CLinkNotices::AskRefusedMessage(std::shared_ptr<CRefusedQuestion> question)
{
    if (!question)
        return;
    Notice notice;
    notice.kind = Notice::Kind::Question;
    notice.id = UWM_COMM_FAILURE;
    notice.wParam = COMMFAIL_REFUSED;
    notice.question = std::move(question);
    Queue(std::move(notice));
}

void CLinkNotices::PostPartnerAddress(const QString& address)
{
    Notice notice;
    notice.kind = Notice::Kind::PartnerAddress;
    notice.address = address;
    Queue(std::move(notice));
}

void CLinkNotices::PostSwitchedToPartner(const QString& address)
{
    Notice notice;
    notice.kind = Notice::Kind::SwitchedToPartner;
    notice.address = address;
    Queue(std::move(notice));
}

void CLinkNotices::CommActivity(int flags, int result)
{
    if ((flags & COMM_ACTIVITY_ERROR) == 0) {
        auto& postedAt = m_activityPostedAt[(flags & COMM_ACTIVITY_READ) != 0 ? 0 : 1];
        const auto now = m_activityClock().time_since_epoch().count();
        const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(kActivityInterval).count();
        // When another thread changes the slot first, the failed exchange reloads last, and the
        // loop tests again against that newer time.
        auto last = postedAt.load();
        // The first of a run, or the first after the interval; of two threads at once only one.
        do {
            // The marker is tested first, as subtracting it could overflow. With a last notice at
            // 100 ms, one at 149 ms is dropped and one at 150 ms goes; a clock that stepped back
            // lets the notice through.
            if (last != std::numeric_limits<std::chrono::steady_clock::rep>::min() && now - last < interval &&
                now >= last)
                return;
        } while (!postedAt.compare_exchange_weak(last, now));
    }
    PostLinkEvent(UWM_COMM_ACTIVITY, flags, result);
}

void CLinkNotices::Queue(Notice notice)
{
    // The notice itself crosses under our lock, so that the hand-over is plain to see whatever Qt
    // does inside; the queued call carries nothing, and each takes the oldest notice.
    {
        const std::lock_guard lock(m_lock);
        m_pending.push_back(std::move(notice));
    }
    QMetaObject::invokeMethod(this, "DeliverNext", Qt::QueuedConnection);
}

void CLinkNotices::DeliverNext()
{
    // The lock covers only the removal; signals go out without it, so a receiver may post further
    // notices.
    Notice notice;
    {
        const std::lock_guard lock(m_lock);
        if (m_pending.empty())
            return;
        notice = std::move(m_pending.front());
        m_pending.pop_front();
    }
    switch (notice.kind) {
    case Notice::Kind::Event:
        if (notice.id == UWM_REPLY_READY)
            Q_EMIT replyReady();
        else
            Q_EMIT linkEvent(notice.id, notice.wParam, notice.lParam);
        break;
    case Notice::Kind::Command:
        Q_EMIT commandRequested(static_cast<LinkCommand>(notice.id));
        break;
    case Notice::Kind::Question:
        if (notice.question->IsAborted())
            break;
        if (m_nQuestionHolds > 0) {
            m_heldQuestions.push_back(std::move(notice.question));
            break;
        }
        if (isSignalConnected(QMetaMethod::fromSignal(&CLinkNotices::refusedMessageAsked)))
            Q_EMIT refusedMessageAsked(notice.question);
        else
            notice.question->Answer(1);
        break;
    case Notice::Kind::PartnerAddress:
        Q_EMIT partnerAddressKnown(notice.address);
        break;
    case Notice::Kind::SwitchedToPartner:
        Q_EMIT switchedToPartner(notice.address);
        break;
    }
}
