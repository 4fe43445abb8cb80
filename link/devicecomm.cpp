/*
 * Runs the link to the Keyvaro: it opens and closes transport, codec and worker, and keeps the
 * session state that decides which message leaves next. The worker side gets its messages from
 * GetNextMessage, which tries session steps first, then queued send messages, then other requests,
 * and falls back to an idle poll. Replies enter a queue through StoreReply, and the dispatcher
 * empties it with TakeReply, each successful call followed by ReplyDone. Reply handlers such as
 * ConnectedByStatus then move the state on and wake the worker. m_stateLock guards the session and
 * is taken before either queue lock, never after; other threads must release it before waking the
 * worker.
 */
#include "link/devicecomm.h"

#include "link/catalogue/controlmsgs.h"
#include "link/catalogue/devicemsgs.h"
#include "link/comm.h"
#include "link/msgframe.h"
#include "link/msgtypes.h"
#include "link/transports/commudp.h"
#include "platform/hostaddress.h"

#include <QtGlobal>
#include <algorithm>
#include <random>
#include <thread>
#include <utility>

namespace {

bool IsMemoryMessage(const CMessage& message)
{
    return message.GetType() == MT_READ_MEMORY || message.GetType() == MT_WRITE_MEMORY;
}

} // namespace

CDEVICEComm::CDEVICEComm(CAppState& state) : m_appState(state) {}

CDEVICEComm::~CDEVICEComm()
{
    Close();
}

// Copies the host's settings into values the worker side can read without touching the host. A
// later change in the host shows up there after the next call.
void CDEVICEComm::RefreshHostValues()
{
    if (!m_host)
        return;
    m_workerLogging.store(m_host->GetLogging());
    m_workerLoggingHeldOff.store(m_host->IsLoggingHeldOff());
    m_workerAllocInSeconds.store(m_host->GetLinkSettings().allocInSeconds);
}

// --- Opening and closing ---------------------------------------------------------------------------

bool CDEVICEComm::Open(std::unique_ptr<CComm> link, CLinkNotices* notify, bool takeControl)
{
    // An open link is torn down first, even when the new one turns out to be null.
    Close();
    if (!link)
        return false;

    // Read once, so that the codec, the first session state and the failure callback all fit the
    // same kind of link.
    const bool udp = m_udp.load();
    std::uint32_t partner = GetPartnerAddress();
    if (udp && m_host) {
        // An unresolvable StandbyIP leaves the partner address as it was.
        const QString standby = m_host->GetLinkSettings().standbyIP;
        // Resolving a name can take long, so it is done before the state lock is taken.
        std::uint32_t resolved = 0;
        if (!standby.isEmpty() && m_host->ResolveHostAddress(standby, resolved))
            partner = resolved;
    }
    RefreshHostValues();

    std::unique_ptr<CMsgFrame> frame;
    if (udp)
        frame = std::make_unique<COrvenUDPFrame>(std::move(link));
    else
        frame = std::make_unique<COrvenFrame>(std::move(link));
    // The worker keeps using the codec it is given here, so the codec must live at least as long
    // as the worker runs.
    auto worker = std::make_unique<CCommWorker>(*this, *frame, m_timing);

    {
        const std::lock_guard lock(m_stateLock);
        m_frame = std::move(frame);
        m_worker = std::move(worker);
        m_sink = notify;
        // Needs m_frame in place, because the address is also passed to the transport found
        // through it.
        SetPartnerLocked(partner);
        // Over UDP a session must be opened before the connecting poll; a serial link starts with
        // the poll. Without control the state is idle, for which GetNextMessage sends nothing.
        if (takeControl)
            m_state = udp ? SESSION_UDP_OPEN : SESSION_CONNECT;
        else
            m_state = SESSION_IDLE;
        m_sourceActive = false;
        m_paused = false;
        m_sequencedPoll = false;
        m_sessionRefusals = 0;
        m_open = true;
        m_dcError.SetRetryCount(LINK_RETRIES);
        // Takes the state lock a second time on this thread, so that lock has to be re-entrant.
        // The flag makes the partner's address the first thing asked, ahead of the session
        // opening.
        if (udp)
            FlagPartnerAddressRequest();
    }

    CCallback* failure = udp ? static_cast<CCallback*>(&m_udpError) : &m_dcError;
    m_worker->SetCallbacks(failure, failure, &m_verify, &m_update);
    // Everything the worker reads is set before it starts. If it fails to start, the worker is
    // destroyed before the codec it refers to, and the link counts as closed again.
    if (!m_worker->Start()) {
        const std::lock_guard lock(m_stateLock);
        m_worker.reset();
        m_frame.reset();
        m_sink = nullptr;
        m_open = false;
        m_state = SESSION_IDLE;
        return false;
    }
    return true;
}

void CDEVICEComm::Close()
{
    // Makes a repeated Close, such as the destructor's after an explicit one, do nothing.
    if (!IsOpen())
        return;
    // The worker is joined before anything it uses goes away; Stop is bounded (see CCommWorker).
    if (m_worker)
        m_worker->Stop();

    CMessage goodbye;
    bool sendGoodbye = false;
    {
        const std::lock_guard lock(m_stateLock);
        // The goodbye is sent from this thread, which can use the codec alone now that the worker
        // has stopped. A serial link has none.
        sendGoodbye = m_frame && GetCloseMessage(goodbye);
    }
    if (sendGoodbye)
        SendGoodbye(goodbye);

    // Moved into locals so that their destructors run after the state lock is released.
    std::unique_ptr<CCommWorker> worker;
    std::unique_ptr<CMsgFrame> frame;
    {
        const std::lock_guard lock(m_stateLock);
        worker = std::move(m_worker);
        frame = std::move(m_frame);
        m_sink = nullptr;
        m_open = false;
        m_paused = false;
        m_state = SESSION_IDLE;
    }
    {
        // Replies of the closed link belong to no later one, and a notice about them may never be
        // delivered: the next link's first reply notifies afresh.
        const std::lock_guard lock(m_replyQueueLock);
        m_replyQueue.Clear();
        // While a reply is still being handled, arming is left to ReplyDone, which sets it from
        // the state of the queue.
        if (!m_dispatching)
            m_replyArmed = true;
    }
}

void CDEVICEComm::SendGoodbye(CMessage& message)
{
    static std::minstd_rand generator{std::random_device{}()};
    std::uniform_int_distribution<std::uint32_t> sequence(1, 32);
    message.SetSequence(sequence(generator));
    if (m_frame->Send(message) != COMM_OK)
        return;

    // Replies to earlier messages may still arrive; the wait for the goodbye's own is bounded.
    CCommUDP* udp = GetUDPTransport();
    const int readTimeout = udp ? udp->GetReadTimeout() : 0;
    // The deadline is fixed once, so unrelated replies cannot prolong the wait. With 500 ms
    // allowed and a stray reply after 200, the next receive gets 300; less than one millisecond
    // left rounds to 0 and ends the loop.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timing.goodbyeWaitMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        if (udp)
            udp->SetReadTimeout(static_cast<int>(left.count()));
        CMessage reply;
        if (m_frame->Receive(reply) != COMM_OK)
            break;
        // Both number and type must match, since a late reply to an earlier message may carry the
        // same number.
        if (reply.GetSequence() == message.GetSequence() && reply.GetType() == message.GetType())
            break;
    }
    if (udp)
        udp->SetReadTimeout(readTimeout);
}

bool CDEVICEComm::IsOpen() const
{
    const std::lock_guard lock(m_stateLock);
    return m_open;
}

// --- Pausing and the session state -----------------------------------------------------------------

void CDEVICEComm::PauseLink()
{
    {
        const std::lock_guard lock(m_stateLock);
        // The flag makes ChooseMessage pass over everything but idle polls. The worker is told
        // after the state lock is released, for the reason given in WakeWorker.
        m_paused = true;
    }
    if (m_worker)
        m_worker->Pause();
}

void CDEVICEComm::ResumeLink()
{
    {
        const std::lock_guard lock(m_stateLock);
        m_paused = false;
    }
    if (m_worker)
        m_worker->Resume();
}

bool CDEVICEComm::IsPaused() const
{
    const std::lock_guard lock(m_stateLock);
    return m_paused;
}

bool CDEVICEComm::IsBusy() const
{
    const std::lock_guard lock(m_stateLock);
    // Just these four count as not busy. SESSION_READY and the UDP opening states fall to the
    // default, so a connected link is busy even with nothing to send.
    switch (m_state) {
    case SESSION_IDLE:
    case SESSION_CONNECT:
    case SESSION_CONNECTING:
    case SESSION_DISCONNECT:
        return false;
    default:
        return true;
    }
}

int CDEVICEComm::GetSessionState() const
{
    const std::lock_guard lock(m_stateLock);
    return m_state;
}

void CDEVICEComm::SetSessionState(int state)
{
    {
        const std::lock_guard lock(m_stateLock);
        m_state = state;
    }
    WakeWorker();
}

// Moves the state on only if it is still the expected one. If the link is lost after SESSION_SENT,
// for example, StartCommit finds another state and changes nothing, where SetSessionState would
// overwrite it.
bool CDEVICEComm::ChangeSessionState(int from, int to)
{
    {
        const std::lock_guard lock(m_stateLock);
        if (m_state != from)
            return false;
        m_state = to;
    }
    WakeWorker();
    return true;
}

// Does nothing without a worker. Q_ASSERT is usually compiled out of release builds, so there the
// locking rule rests on the callers.
void CDEVICEComm::WakeWorker()
{
    if (!m_worker)
        return;
    // The worker holds its own lock while it waits for the state lock: waking it from here with the
    // state lock held would deadlock.
    Q_ASSERT(!m_stateLock.IsHeldByCurrentThread() || m_worker->IsWorkerThread());
    m_worker->Wake();
}

// --- The send session ------------------------------------------------------------------------------

bool CDEVICEComm::StartSendAll(std::unique_ptr<CSendAll> source)
{
    if (!source)
        return false;
    {
        const std::lock_guard lock(m_stateLock);
        // A send starts from a ready session alone. On refusal the source is destroyed with the
        // parameter, so the caller does not get it back.
        if (m_state != SESSION_READY)
            return false;
        m_state = SESSION_REQUEST_CONTROL;
        {
            // Messages left from an earlier send must not go out in this one.
            const std::lock_guard queue(m_requestQueueLock);
            m_requestQueue.clear();
        }
        m_source = std::move(source);
        m_source->Reset();
        // From here until the release, ChooseMessage holds back all other requests.
        m_sourceActive = true;
    }
    WakeWorker();
    return true;
}

// Builds up to count messages from the source into the request queue; a negative count builds
// until the source is exhausted. Returns how many were queued.
int CDEVICEComm::QueueFromSource(int count)
{
    int queued = 0;
    bool wake = false;
    {
        const std::lock_guard lock(m_stateLock);
        // Cleared only when the source is asked and has nothing. With 5 messages and a count of 5,
        // all are queued but this stays true; the next call queues 0 and clears it.
        m_sourceHasMore = true;
        if (!m_open || !m_sourceActive || !m_source)
            return 0;
        while (count != 0) {
            CMessage message;
            if (!m_source->BuildNext(message)) {
                m_sourceHasMore = false;
                break;
            }
            {
                const std::lock_guard queue(m_requestQueueLock);
                m_requestQueue.push_back(message);
            }
            ++queued;
            if (count > 0)
                --count;
        }
        // Before sending starts, the notice tells whether building goes on or how many messages
        // are ready. During sending, the worker may have run dry and be waiting, so it is woken
        // once the lock is released.
        if (m_state == SESSION_UPDATE_ENGAGED) {
            if (m_sourceHasMore)
                Post(UWM_SEND_INITIALIZING);
            else
                Post(UWM_SEND_SENDING, GetQueuedCount());
        } else if (m_state == SESSION_SENDING) {
            wake = true;
        }
    }
    if (wake)
        WakeWorker();
    return queued;
}

void CDEVICEComm::StartSending()
{
    ChangeSessionState(SESSION_UPDATE_ENGAGED, SESSION_SENDING);
}

void CDEVICEComm::StartCommit()
{
    ChangeSessionState(SESSION_SENT, SESSION_COMMIT);
}

void CDEVICEComm::AbortSession()
{
    {
        const std::lock_guard lock(m_stateLock);
        if (IsLinkLostState(m_state)) {
            // The link was lost and the session with it: there is no control to give back, and the
            // link must finish connecting first.
            m_sourceActive = false;
            return;
        }
        switch (m_state) {
        // Nothing to abort here: either no send is running or control is already on its way back.
        case SESSION_READY:
        case SESSION_RELEASE:
        case SESSION_RELEASED:
            return;
        // The request for control has not been built yet, as GetSessionMessage leaves this state
        // when it builds it. There is nothing to release.
        case SESSION_REQUEST_CONTROL:
            m_sourceActive = false;
            m_state = SESSION_READY;
            break;
        default:
            // Control is always given back.
            m_state = SESSION_RELEASE;
            break;
        }
    }
    WakeWorker();
}

void CDEVICEComm::SessionReleased()
{
    {
        const std::lock_guard lock(m_stateLock);
        m_state = SESSION_READY;
        m_sourceActive = false;
        // The exchange hands over the completion code once and leaves 0 for the next send.
        Post(UWM_SEND_COMPLETE, m_sendCompleteCode.exchange(0));
    }
    WakeWorker();
}

bool CDEVICEComm::IsSourceActive() const
{
    const std::lock_guard lock(m_stateLock);
    return m_sourceActive;
}

// Takes the queue lock alone, so it may be called with the state lock held, as QueueFromSource
// does.
int CDEVICEComm::GetQueuedCount() const
{
    const std::lock_guard lock(m_requestQueueLock);
    return static_cast<int>(m_requestQueue.size());
}

// --- Replies ---------------------------------------------------------------------------------------

bool CDEVICEComm::TakeReply(CDualMessage& pair)
{
    CReplyQueue::Node node;
    {
        const std::lock_guard lock(m_replyQueueLock);
        node = m_replyQueue.Pop();
        if (!node)
            return false;
        // Set under the same lock as the pop. Otherwise IsReplyQueueIdle could see an empty queue
        // before the handler has run, and GetNextMessage would repeat an opening step already
        // answered.
        m_dispatching = true;
    }
    // Copied out without the lock, which the worker wants for the next reply.
    pair = *node;
    const std::lock_guard lock(m_replyQueueLock);
    // The emptied node becomes a spare that the worker can reuse instead of allocating a new one.
    m_replyQueue.GiveBack(std::move(node));
    return true;
}

void CDEVICEComm::ReplyDone()
{
    bool more = false;
    {
        const std::lock_guard lock(m_replyQueueLock);
        m_dispatching = false;
        more = !m_replyQueue.IsEmpty();
        // One notice is outstanding at a time. With three replies queued, the first store
        // notifies, the first two calls here post for the next reply, and the third arms the queue
        // so that the next store notifies again.
        m_replyArmed = !more;
    }
    if (more)
        Post(UWM_REPLY_READY);
    // A link thread woken onto this processor (the worker by the next reply, the peer's by the
    // next request) would otherwise wait for this thread's time slice to end: the scheduler lets a
    // running thread go on, and the dispatcher runs reply after reply. Each handled reply hands the
    // processor to whichever thread waits for it, so that storing the setup never holds up the
    // exchanges it comes from. With nobody waiting it returns at once.
    std::this_thread::yield();
}

int CDEVICEComm::GetReplyCount() const
{
    const std::lock_guard lock(m_replyQueueLock);
    return static_cast<int>(m_replyQueue.GetCount());
}

bool CDEVICEComm::IsReplyQueueIdle() const
{
    // A reply being dispatched counts: its handler may still move the session on.
    const std::lock_guard lock(m_replyQueueLock);
    return m_replyQueue.IsEmpty() && !m_dispatching;
}

// Completes the connection on the first status after the connecting poll and returns false for
// every other status.
bool CDEVICEComm::ConnectedByStatus()
{
    {
        const std::lock_guard lock(m_stateLock);
        if (m_state != SESSION_CONNECTING)
            return false;
        // The switch is announced once the unit now addressed has answered. Two switches before
        // that cancel out and announce nothing.
        if (m_switchedOver) {
            m_switchedOver = false;
            Post(UWM_TRANSFER_OF_CONTROL);
        }
        m_sourceActive = false;
        m_state = SESSION_READY;
        // The next refusal starts again from the shortest delay.
        m_sessionRefusals = 0;
    }
    WakeWorker();
    return true;
}

UdpSessionAnswer CDEVICEComm::OnUdpSessionReply(const CDualMessage& pair)
{
    std::uint16_t address = SESSION_ADDRESS_NONE;
    if (pair.GetRequest().GetType() != MT_UDP_OPEN_SESSION || pair.GetReply().GetFlagA() ||
        !ReadUdpOpenSessionReply(pair.GetReply(), address))
        return UdpSessionAnswer::Ignored;
    {
        const std::lock_guard lock(m_stateLock);
        // A readable answer without an address is the refusal. The idle state keeps GetNextMessage
        // from opening again by itself.
        if (address == SESSION_ADDRESS_NONE) {
            m_state = SESSION_IDLE;
            return UdpSessionAnswer::Refused;
        }
        // The handover word is never a session address.
        COrvenUDPFrame* frame = GetUDPFrame();
        if (address == SESSION_ADDRESS_HANDED_OVER || m_state != SESSION_UDP_OPENING || !frame)
            return UdpSessionAnswer::Ignored;
        // The address is set before the state allows the connecting poll, so that the poll already
        // carries it. A late or duplicate answer was turned away above and cannot replace the
        // address in use.
        frame->SetAddress(address);
        m_state = SESSION_CONNECT;
    }
    WakeWorker();
    return UdpSessionAnswer::Accepted;
}

// --- Counters --------------------------------------------------------------------------------------

CommCounters CDEVICEComm::GetCommCounters() const
{
    // The worker pointer is read without the state lock, so callers must not run alongside Open or
    // Close, which change it.
    return m_worker ? m_worker->GetCounters() : CommCounters{};
}

CommCounters CDEVICEComm::ResetCommCounters()
{
    return m_worker ? m_worker->ResetCounters() : CommCounters{};
}

void CDEVICEComm::CountDroppedReply()
{
    if (m_worker)
        m_worker->Count(COUNTER_MISC);
}

void CDEVICEComm::TakeBackNak()
{
    if (m_worker)
        m_worker->Uncount(COUNTER_NAKS);
}

// --- The partner unit ------------------------------------------------------------------------------

std::uint32_t CDEVICEComm::GetPartnerAddress() const
{
    const std::lock_guard lock(m_stateLock);
    return m_partner;
}

bool CDEVICEComm::IsSwitchedOver() const
{
    const std::lock_guard lock(m_stateLock);
    return m_switchedOver;
}

std::uint16_t CDEVICEComm::GetSessionAddress() const
{
    const std::lock_guard lock(m_stateLock);
    const COrvenUDPFrame* frame = GetUDPFrame();
    return frame ? frame->GetAddress() : SESSION_ADDRESS_NONE;
}

bool CDEVICEComm::IsSessionReply(const CMessage& reply) const
{
    if (!m_udp.load())
        return true;
    // The codec lives while the worker runs; its address word is atomic.
    const COrvenUDPFrame* frame = GetUDPFrame();
    if (!frame)
        return true;
    const std::uint16_t session = frame->GetAddress();
    const std::uint16_t word = reply.GetAddress();
    // Until a session address is known, any reply passes. In session 5, replies marked 5,
    // unaddressed or handed over pass, while one marked 7 belongs to another session.
    return session == SESSION_ADDRESS_NONE || word == session || word == SESSION_ADDRESS_NONE ||
           word == SESSION_ADDRESS_HANDED_OVER;
}

// Null for a serial codec as well as for a closed link; callers take null to mean that there is no
// UDP session.
COrvenUDPFrame* CDEVICEComm::GetUDPFrame() const
{
    return dynamic_cast<COrvenUDPFrame*>(m_frame.get());
}

CCommUDP* CDEVICEComm::GetUDPTransport() const
{
    return m_frame ? dynamic_cast<CCommUDP*>(m_frame->GetComm()) : nullptr;
}

// The caller holds the state lock. The stored address and the transport's copy are changed
// together.
void CDEVICEComm::SetPartnerLocked(std::uint32_t address)
{
    m_partner = address;
    // The transport takes datagrams from the partner too.
    if (CCommUDP* udp = GetUDPTransport())
        udp->SetPartnerAddress(address);
}

bool CDEVICEComm::SwitchToPartner()
{
    const std::lock_guard lock(m_stateLock);
    CCommUDP* udp = GetUDPTransport();
    COrvenUDPFrame* frame = GetUDPFrame();
    if (m_partner == 0 || !udp || !frame)
        return false;
    // Toggled, not set, because switching a second time leads back to the first unit.
    m_switchedOver = !m_switchedOver;
    // The settings are the user-interface thread's to write.
    if (CLinkNotices* sink = GetSink())
        sink->PostSwitchedToPartner(vm::DottedAddress(m_partner));
    std::uint32_t address = m_partner;
    // The call exchanges the partner's address with the current destination. Sending to A with
    // partner B becomes sending to B with partner A.
    udp->SwapDestination(address);
    SetPartnerLocked(address);
    // The old session address meant something to the other unit alone; a new session must be
    // opened.
    frame->SetAddress(SESSION_ADDRESS_NONE);
    return true;
}

void CDEVICEComm::BeginPartnerExchange()
{
    const std::lock_guard lock(m_stateLock);
    CCommWorker* worker = GetWorker();
    COrvenUDPFrame* frame = GetUDPFrame();
    // A second Begin before the End is ignored; it would otherwise save the cleared address over
    // the real one.
    if (!worker || !frame || m_partnerExchange)
        return;
    m_partnerExchange = true;
    m_ignoreFlop.SetSavedAddress(frame->GetAddress());
    // Failures during this exchange must not reach the usual error callback, where they would
    // count against the main link.
    worker->SetFailureCallbacks(&m_ignoreFlop);
    worker->SetVerifyCallback(&m_ignoreFlop);
    CCommUDP* udp = GetUDPTransport();
    // Remembered so that the End undoes just what was done here. With no partner known, the
    // destination and session address stay as they are.
    m_partnerSwapped = m_partner != 0 && udp;
    if (m_partnerSwapped) {
        std::uint32_t address = m_partner;
        udp->SwapDestination(address);
        SetPartnerLocked(address);
        frame->SetAddress(SESSION_ADDRESS_NONE);
    }
}

void CDEVICEComm::EndPartnerExchange()
{
    const std::lock_guard lock(m_stateLock);
    if (!m_partnerExchange)
        return;
    m_partnerExchange = false;
    if (CCommWorker* worker = GetWorker()) {
        worker->SetFailureCallbacks(m_udp.load() ? static_cast<CCallback*>(&m_udpError) : &m_dcError);
        worker->SetVerifyCallback(&m_verify);
    }
    CCommUDP* udp = GetUDPTransport();
    COrvenUDPFrame* frame = GetUDPFrame();
    if (m_partnerSwapped && udp && frame) {
        std::uint32_t address = m_partner;
        // Swapping again restores both addresses, and the saved session address lets the main
        // session go on without being reopened.
        udp->SwapDestination(address);
        SetPartnerLocked(address);
        frame->SetAddress(m_ignoreFlop.GetSavedAddress());
    }
    m_partnerSwapped = false;
}

// --- Worker side -----------------------------------------------------------------------------------

void CDEVICEComm::Post(int id, qint64 wParam, qint64 lParam) const
{
    if (CLinkNotices* sink = GetSink())
        sink->PostLinkEvent(id, wParam, lParam);
}

CLinkNotices* CDEVICEComm::GetSink() const
{
    // A held reply notice goes first, so the receiver hears of a reply before any event posted
    // after it.
    FlushReplyNotice();
    return m_sink;
}

bool CDEVICEComm::IsReplyNoticeDue() const
{
    // The thread check precedes the flag, so other threads never read a flag that has no lock.
    return m_worker && m_worker->IsWorkerThread() && m_replyNoticeDue;
}

std::chrono::steady_clock::duration CDEVICEComm::GetReplyNoticeHeld() const
{
    if (!IsReplyNoticeDue())
        return {};
    return std::chrono::steady_clock::now() - m_replyNoticeDueAt;
}

void CDEVICEComm::FlushReplyNotice() const
{
    // The flag is the worker's own; the sink is fixed while the worker runs.
    if (!IsReplyNoticeDue())
        return;
    m_replyNoticeDue = false;
    // Posted straight to m_sink, because Post would come back here through GetSink.
    if (m_sink)
        m_sink->PostLinkEvent(UWM_REPLY_READY);
}

void CDEVICEComm::ExchangeSucceeded()
{
    // Scattered losses (of idle polls too) must not add up to a lost link.
    m_udpError.SetRetryCount(LINK_RETRIES);
    m_udpError.ClearSwitchedOnce();
}

void CDEVICEComm::LoseLink(int state, int failureCode)
{
    const std::lock_guard lock(m_stateLock);
    // The failed send is reported before the lost link. The state the session falls back to also
    // chooses the failure code below.
    if (m_sourceActive)
        Post(UWM_SEND_FAILED, SENDFAIL_LOST_COMMUNICATION, failureCode);
    m_state = state;
    Post(UWM_COMM_FAILURE, state == SESSION_UDP_OPEN ? COMMFAIL_UDP_LOST : COMMFAIL_SERIAL_LOST);
}

void CDEVICEComm::NoteSessionRefused()
{
    const std::lock_guard lock(m_stateLock);
    const LinkTiming& timing = m_worker ? m_worker->GetTiming() : m_timing;
    // The delay doubles with each refusal up to the maximum: a base of 1000 ms and a limit of
    // 30000 give 1000, 2000, 4000, 8000, 16000, then 30000. The cap of 16 keeps the shift at 15 or
    // less, so the product cannot overflow.
    m_sessionRefusals = std::min(m_sessionRefusals + 1, 16);
    long long delay = static_cast<long long>(timing.sessionRefusedBackoffMs) << (m_sessionRefusals - 1);
    delay = std::min<long long>(delay, timing.sessionRefusedBackoffMaxMs);
    m_sessionReopenAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay);
}

bool CDEVICEComm::IsSessionOpeningDeferred() const
{
    return m_sessionRefusals > 0 && std::chrono::steady_clock::now() < m_sessionReopenAt;
}

void CDEVICEComm::FlagPartnerAddressRequest()
{
    const std::lock_guard lock(m_stateLock);
    m_partnerAddressWanted = true;
}

bool CDEVICEComm::TakePartnerAddressRequest()
{
    const std::lock_guard lock(m_stateLock);
    // Read and cleared in one step, so each flagging leads to one request.
    return std::exchange(m_partnerAddressWanted, false);
}

bool CDEVICEComm::GetCloseMessage(CMessage& message)
{
    if (!m_udp.load())
        return false;
    return BuildLinkControl(message, LINK_DISCONNECT, true);
}

// Builds the message of the current session step and moves the state to the one awaiting its
// answer, so the same step is not built twice. The caller holds the state lock.
int CDEVICEComm::GetSessionMessage(CMessage& message)
{
    const bool udp = m_udp.load();
    switch (m_state) {
    case SESSION_UDP_OPEN:
        if (!udp)
            return NEXTMSG_NONE;
        if (COrvenUDPFrame* frame = GetUDPFrame())
            frame->SetAddress(SESSION_ADDRESS_NONE);
        // The state stays SESSION_UDP_OPEN after the address request, so the next call finds the
        // flag cleared and opens the session.
        if (TakePartnerAddressRequest()) {
            BuildGetPartnerAddress(message);
        } else {
            BuildUdpOpenSession(message);
            m_state = SESSION_UDP_OPENING;
        }
        return NEXTMSG_SEQUENCED;
    case SESSION_CONNECT:
        BuildLinkControl(message, LINK_POLL, udp);
        m_state = SESSION_CONNECTING;
        return udp ? NEXTMSG_SEQUENCED : NEXTMSG_RAW;
    case SESSION_DISCONNECT:
        BuildLinkControl(message, LINK_DISCONNECT, udp);
        m_state = SESSION_IDLE;
        return udp ? NEXTMSG_SEQUENCED : NEXTMSG_RAW;
    case SESSION_REQUEST_CONTROL:
        BuildRequestControl(message);
        m_state = SESSION_AWAIT_CONTROL;
        return NEXTMSG_SEQUENCED;
    case SESSION_BEGIN_UPDATE:
        BuildBeginUpdate(message);
        m_state = SESSION_AWAIT_UPDATE;
        return NEXTMSG_SEQUENCED;
    case SESSION_COMMIT:
        BuildEndUpdate(message);
        m_state = SESSION_AWAIT_END;
        return NEXTMSG_SEQUENCED;
    case SESSION_POLL_UPDATE:
        BuildUpdateStatus(message);
        // Asking for the update's progress waits in the same state as ending it.
        m_state = SESSION_AWAIT_END;
        return NEXTMSG_SEQUENCED;
    case SESSION_RELEASE:
        BuildReleaseControl(message);
        m_state = SESSION_RELEASED;
        return NEXTMSG_SEQUENCED;
    default:
        return NEXTMSG_NONE;
    }
}

// Takes the next message of a running send. The progress notice carries the count after the
// removal, so the last message reports 0.
bool CDEVICEComm::GetQueuedMessage(CMessage& message)
{
    if (m_state != SESSION_SENDING)
        return false;
    bool taken = false;
    int left = 0;
    {
        const std::lock_guard queue(m_requestQueueLock);
        if (!m_requestQueue.empty()) {
            message = m_requestQueue.front();
            m_requestQueue.pop_front();
            left = static_cast<int>(m_requestQueue.size());
            taken = true;
        }
    }
    if (taken) {
        Post(UWM_SEND_PROGRESS, left);
        return true;
    }
    if (m_sourceHasMore) {
        // The user-interface thread builds more; it wakes the worker when they are queued.
        Post(UWM_SEND_INITIALIZING);
        if (CCommWorker* worker = GetWorker())
            worker->ClearWake();
    } else {
        // The queue is empty and the source exhausted: the send now waits for StartCommit.
        m_state = SESSION_SENT;
        Post(UWM_SEND_WAITING);
    }
    return false;
}

// False means nothing to send, so ChooseMessage goes on to the next kind of request.
bool CDEVICEComm::GetPriorityMessage(CMessage&)
{
    return false;
}

bool CDEVICEComm::GetNextRequest(CMessage&)
{
    return false;
}

int CDEVICEComm::GetBackgroundMessage(CMessage&)
{
    return NEXTMSG_NONE;
}

void CDEVICEComm::GetIdleMessage(CMessage& message)
{
    BuildLinkControl(message, LINK_POLL, m_udp.load());
}

// Tries the sources in order of priority and always ends with a message, if only an idle poll. The
// caller holds the state lock.
int CDEVICEComm::ChooseMessage(CMessage& message)
{
    if (!m_paused) {
        int code = GetSessionMessage(message);
        if (code != NEXTMSG_NONE)
            return code;
        if (GetQueuedMessage(message))
            return NEXTMSG_SEQUENCED;
        // While a send runs, nothing but its own messages and idle polls goes out.
        if (!m_sourceActive) {
            if (GetPriorityMessage(message) || GetNextRequest(message))
                return NEXTMSG_SEQUENCED;
            code = GetBackgroundMessage(message);
            if (code != NEXTMSG_NONE)
                return code;
        }
    }
    GetIdleMessage(message);
    return NEXTMSG_IDLE_RAW;
}

int CDEVICEComm::GetNextMessage(CMessage& message)
{
    const std::lock_guard lock(m_stateLock);
    m_dcError.SetRetryCount(LINK_RETRIES);

    switch (m_state) {
    case SESSION_IDLE:
    case SESSION_CONNECTING:
    case SESSION_UDP_OPENING:
        // The expected reply never came or was dropped: the opening step is repeated.
        if (IsReplyQueueIdle()) {
            if (m_state == SESSION_CONNECTING)
                m_state = SESSION_CONNECT;
            else if (m_state == SESSION_UDP_OPENING)
                m_state = SESSION_UDP_OPEN;
        }
        return NEXTMSG_NONE;
    case SESSION_UDP_OPEN:
        // After a refused session the opening waits for the delay set by NoteSessionRefused.
        if (IsSessionOpeningDeferred())
            return NEXTMSG_NONE;
        break;
    default:
        break;
    }

    int code = ChooseMessage(message);
    if (m_udp.load()) {
        if (code == NEXTMSG_IDLE_RAW)
            code = NEXTMSG_IDLE_FRAMED;
        // The first poll after a memory exchange carries a number, and goes at once.
        if (IsIdlePoll(code) && m_sequencedPoll) {
            m_sequencedPoll = false;
            code = NEXTMSG_SEQUENCED;
        } else if (code == NEXTMSG_SEQUENCED && IsMemoryMessage(message)) {
            m_sequencedPoll = true;
        }
    }
    // Checked after the poll was converted, so a numbered poll also starts with full retries.
    if (code == NEXTMSG_SEQUENCED)
        ArmRetriesLocked(message);
    return code;
}

void CDEVICEComm::ArmRetriesLocked(const CMessage& message)
{
    const bool console = message.GetType() == MT_COMMAND_LINE;
    const int retries = console ? LINK_COMMAND_LINE_RETRIES : LINK_RETRIES;
    m_udpError.SetRetryCount(retries);
    m_udpError.ClearSwitchedOnce();
    m_dcError.SetRetryCount(retries);
}

// Requires a ready session with nothing pending that could change what must go out next: no pause,
// send, partner exchange or numbered poll still due.
bool CDEVICEComm::IsAheadAllowedLocked() const
{
    return m_open && m_state == SESSION_READY && !m_paused && !m_sourceActive && !m_partnerExchange &&
           !m_sequencedPoll;
}

bool CDEVICEComm::BuildAheadMessage(CMessage&)
{
    return false;
}

bool CDEVICEComm::CommitAheadMessage(const CDualMessage&, const CMessage&)
{
    return false;
}

void CDEVICEComm::DropAheadMessage() {}

void CDEVICEComm::StoreReply(const CDualMessage& pair)
{
    if (pair.GetRequest().GetType() == MT_GET_PARTNER_ADDRESS) {
        // The partner's address is dealt with on the spot and never reaches the dispatcher.
        const std::lock_guard lock(m_stateLock);
        StorePartnerAddress(pair);
        return;
    }
    // The worker's own pair goes into the queue as it is; any other is copied. The state lock is
    // not taken: it is the dispatcher's often enough that waiting for it here would hold up the
    // next exchange. The sink is fixed while the worker runs.
    const bool onWorker = m_worker && m_worker->IsWorkerThread();
    CReplyQueue::Node node;
    // Compared by address: a pair filled in through ReplySlot is moved into the queue without
    // copying.
    if (onWorker && m_replySlot && &pair == m_replySlot.get())
        node = std::move(m_replySlot);
    else
        node = std::make_unique<CDualMessage>(pair);
    bool notify = false;
    {
        const std::lock_guard queue(m_replyQueueLock);
        m_replyQueue.Push(std::move(node));
        // Just the first reply after arming notifies; later ones are found by ReplyDone.
        notify = std::exchange(m_replyArmed, false);
        if (onWorker && !m_replySlot)
            m_replySlot = m_replyQueue.TakeSpare();
    }
    if (!notify)
        return;
    // Waking the user-interface thread can cost the worker its processor for as long as the
    // dispatcher runs: the notice waits until the next message has left.
    if (onWorker) {
        // Sent later by FlushReplyNotice, at the latest before the worker's next event to the
        // sink.
        m_replyNoticeDue = true;
        m_replyNoticeDueAt = std::chrono::steady_clock::now();
    } else {
        Post(UWM_REPLY_READY);
    }
}

// Lends the worker a pair to receive into, reusing a spare where there is one. Once StoreReply has
// taken the pair, the reference must not be used, as the dispatcher may already be reading it.
CDualMessage& CDEVICEComm::ReplySlot()
{
    if (!m_replySlot) {
        {
            const std::lock_guard queue(m_replyQueueLock);
            m_replySlot = m_replyQueue.TakeSpare();
        }
        if (!m_replySlot)
            m_replySlot = std::make_unique<CDualMessage>();
    }
    return *m_replySlot;
}

void CDEVICEComm::StorePartnerAddress(const CDualMessage& pair)
{
    // Never queued, whatever it holds; only a proper answer is an address.
    std::uint32_t address = 0;
    const CMessage& reply = pair.GetReply();
    // A reply with flag A set or without a readable address leaves the known partner unchanged.
    if (reply.GetFlagA() || !ReadPartnerAddressReply(reply, address))
        return;
    SetPartnerLocked(address);
    if (CLinkNotices* sink = GetSink())
        sink->PostPartnerAddress(vm::DottedAddress(address));
}
