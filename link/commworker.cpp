#include "link/commworker.h"

#include "link/callbacks.h"
#include "link/comm.h"
#include "link/devicecomm.h"
#include "link/linkevents.h"
#include "link/msgframe.h"
#include "link/msgtypes.h"
#include "link/transports/commudp.h"

#include <chrono>
#include <system_error>
#include <utility>

namespace {

CommCounter FailureCounter(int status)
{
    switch (status) {
    case COMM_TIMEOUT:
        return COUNTER_TIMEOUTS;
    case COMM_OVERFLOW:
        return COUNTER_OVERFLOW;
    case COMM_FRAMING:
        return COUNTER_FRAMING;
    case COMM_CHECKSUM:
        return COUNTER_CHECKSUM;
    default:
        return COUNTER_MISC;
    }
}

} // namespace

CCommWorker::CCommWorker(CDEVICEComm& owner, CMsgFrame& frame, const LinkTiming& timing)
    : m_owner(owner), m_frame(frame), m_timing(timing)
{}

CCommWorker::~CCommWorker()
{
    Stop();
}

bool CCommWorker::Start()
{
    if (m_thread.joinable())
        return false;
    {
        const std::lock_guard lock(m_eventLock);
        m_stop = false;
        m_wake = true;
    }
    m_stopping.store(false);
    try {
        m_thread = std::thread(&CCommWorker::Run, this);
    } catch (const std::system_error&) {
        return false;
    }
    m_running.store(true);
    return true;
}

void CCommWorker::Stop()
{
    std::shared_ptr<CRefusedQuestion> question;
    {
        const std::lock_guard lock(m_eventLock);
        m_stop = true;
        question = m_question;
    }
    m_stopping.store(true);
    m_event.notify_all();
    if (question)
        question->Abort();
    if (m_thread.joinable()) {
        // A read under way would otherwise go on for as long as the peer keeps sending.
        if (CComm* comm = m_frame.GetComm())
            comm->Interrupt();
        m_thread.join();
    }
    m_running.store(false);
}

void CCommWorker::SetWakeEvent(bool set)
{
    {
        const std::lock_guard lock(m_eventLock);
        m_wake = set;
    }
    if (set)
        m_event.notify_all();
}

void CCommWorker::Wake()
{
    {
        const std::lock_guard wait(m_workerLock);
    }
    SetWakeEvent(true);
}

void CCommWorker::ClearWake()
{
    {
        const std::lock_guard wait(m_workerLock);
    }
    SetWakeEvent(false);
}

void CCommWorker::Pause()
{
    const std::lock_guard lock(m_workerLock);
    m_paused = true;
}

void CCommWorker::Resume()
{
    {
        const std::lock_guard lock(m_workerLock);
        m_paused = false;
    }
    Wake();
}

void CCommWorker::SetCallbacks(CCallback* sendFailure, CCallback* receiveFailure, CCallback* verify,
                               CCallback* update)
{
    m_sendFailure = sendFailure;
    m_receiveFailure = receiveFailure;
    m_verify = verify;
    m_update = update;
}

void CCommWorker::SetFailureCallbacks(CCallback* failure)
{
    m_sendFailure = failure;
    m_receiveFailure = failure;
}

void CCommWorker::SetVerifyCallback(CCallback* verify)
{
    m_verify = verify;
}

CommCounters CCommWorker::GetCounters() const
{
    CommCounters out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = m_counters[i].load();
    // Datagrams the transport dropped before any read saw them count as Misc too.
    if (const auto* udp = dynamic_cast<const CCommUDP*>(m_frame.GetComm())) {
        const std::uint64_t dropped = udp->GetDroppedUnreported() - m_transportDropsBase.load();
        out[COUNTER_MISC] += static_cast<std::uint32_t>(dropped);
    }
    return out;
}

void CCommWorker::Count(CommCounter counter)
{
    m_counters[static_cast<std::size_t>(counter)].fetch_add(1);
}

void CCommWorker::Uncount(CommCounter counter)
{
    auto& value = m_counters[static_cast<std::size_t>(counter)];
    std::uint32_t current = value.load();
    while (current > 0 && !value.compare_exchange_weak(current, current - 1)) {
    }
}

CommCounters CCommWorker::ResetCounters()
{
    CommCounters cleared{};
    for (std::size_t i = 0; i < cleared.size(); ++i)
        cleared[i] = m_counters[i].exchange(0);
    if (const auto* udp = dynamic_cast<const CCommUDP*>(m_frame.GetComm()))
        m_transportDropsBase.store(udp->GetDroppedUnreported());
    return cleared;
}

bool CCommWorker::PauseFor(int ms)
{
    m_owner.FlushReplyNotice();
    std::unique_lock lock(m_eventLock);
    return !m_event.wait_for(lock, std::chrono::milliseconds(ms > 0 ? ms : 0), [this] { return m_stop; });
}

int CCommWorker::Ask(const CDualMessage& pair, CLinkNotices* sink)
{
    if (!sink)
        return 0;
    auto question = std::make_shared<CRefusedQuestion>(pair);
    {
        const std::lock_guard lock(m_eventLock);
        if (m_stop)
            return 0;
        m_question = question;
    }
    sink->AskRefusedMessage(question);
    const int answer = question->Wait();
    const std::lock_guard lock(m_eventLock);
    m_question.reset();
    return m_stop ? 0 : answer;
}

void CCommWorker::Run()
{
    m_threadId.store(std::this_thread::get_id());
    for (auto& counter : m_counters)
        counter.store(0);
    if (const auto* udp = dynamic_cast<const CCommUDP*>(m_frame.GetComm()))
        m_transportDropsBase.store(udp->GetDroppedUnreported());

    // Built afresh each cycle, in the same two places: the message of the exchange under way and
    // the one built ahead to follow it.
    std::array<CMessage, 2> messages;
    std::size_t current = 0;
    bool sent = false;
    for (;;) {
        CMessage& message = messages[current];
        CMessage& next = messages[1 - current];
        int code = NEXTMSG_SEQUENCED;
        if (!sent) {
            // The exchange before ended without sending what was built to follow it.
            DropAhead();
            bool timedOut = false;
            {
                std::unique_lock lock(m_eventLock);
                // A reply notice held back goes out before the worker waits, not after.
                if (!m_stop && !m_wake && m_owner.IsReplyNoticeDue()) {
                    lock.unlock();
                    m_owner.FlushReplyNotice();
                    continue;
                }
                timedOut = !m_event.wait_for(lock, std::chrono::milliseconds(m_timing.pollTimeoutMs),
                                             [this] { return m_stop || m_wake; });
                if (m_stop)
                    break;
            }

            message.Reset();
            {
                const std::lock_guard lock(m_workerLock);
                if (m_paused && !timedOut) {
                    SetWakeEvent(false);
                    continue;
                }
                code = m_owner.GetNextMessage(message);
                // The wake event stays set while there is work, so cycles follow without waiting;
                // idle polls go out only after a full period of quiet.
                if (code == NEXTMSG_NONE || (IsIdlePoll(code) && !timedOut)) {
                    SetWakeEvent(false);
                    continue;
                }
            }
            NumberMessage(message, code);
        }
        bool nextSent = false;
        if (!Exchange(message, code, sent, next, nextSent))
            break;
        sent = nextSent;
        if (sent)
            current = 1 - current;
    }

    DropAhead();
    m_owner.FlushReplyNotice();
    // A partner exchange cut short by the stop still turns the link back to the active unit.
    if (m_owner.IsPartnerExchange())
        m_owner.EndPartnerExchange();
    m_threadId.store(std::thread::id());
}

void CCommWorker::NumberMessage(CMessage& message, int code)
{
    if (code == NEXTMSG_SEQUENCED) {
        ++m_sequence;
        message.SetSequence(m_sequence);
    } else {
        message.SetSequence(0);
    }
    // The first message carries 1; after the largest number the next one carries 2.
    if (m_sequence >= static_cast<std::uint32_t>(m_frame.GetMaxSequence()))
        m_sequence = 1;
}

CCommWorker::SendResult CCommWorker::SendMessage(CMessage& message, bool framed)
{
    for (;;) {
        if (IsStopping())
            return SendResult::Stopping;
        if (m_update)
            m_update->Handle(&message);
        const int status = framed ? m_frame.Send(message) : m_frame.SendRaw(message);
        // The previous reply's notice, now that this message is on its way. While the peer answers
        // within the notice's hold, the notices of several replies go out as one: waking the
        // user-interface thread for each costs both threads more processor time than the exchange
        // itself. It goes out before the worker waits or pauses and before any later notice; a
        // reply that fails to come holds it until the read times out.
        if (!m_quickPeer ||
            m_owner.GetReplyNoticeHeld() >= std::chrono::milliseconds(m_timing.replyNoticeHoldMs))
            m_owner.FlushReplyNotice();
        if (status == COMM_OK) {
            Count(COUNTER_TX_OK);
            return SendResult::Sent;
        }
        if (!m_sendFailure)
            return SendResult::GivenUp;
        const CMsgFail failure(status, &message);
        if (m_sendFailure->Handle(&failure) <= 0)
            return SendResult::GivenUp;
    }
}

void CCommWorker::BuildAhead(CMessage& next)
{
    if (m_aheadBuilt)
        return;
    next.Reset();
    const std::lock_guard lock(m_workerLock);
    m_aheadBuilt = !m_paused && m_owner.BuildAheadMessage(next);
}

void CCommWorker::DropAhead()
{
    if (std::exchange(m_aheadBuilt, false))
        m_owner.DropAheadMessage();
}

bool CCommWorker::SendAhead(const CDualMessage& pair, CMessage& next)
{
    if (!m_aheadBuilt)
        return false;
    bool commit = false;
    {
        const std::lock_guard lock(m_workerLock);
        commit = !m_paused && m_owner.CommitAheadMessage(pair, next);
    }
    if (!commit) {
        DropAhead();
        return false;
    }
    m_aheadBuilt = false;
    NumberMessage(next, NEXTMSG_SEQUENCED);
    // Given up, its exchange ends unanswered as any other: the next choice tells the owner.
    return SendMessage(next, true) == SendResult::Sent;
}

bool CCommWorker::Exchange(CMessage& message, int code, bool sent, CMessage& next, bool& nextSent)
{
    const bool framed = code == NEXTMSG_SEQUENCED || code == NEXTMSG_IDLE_FRAMED;
    bool send = !sent;
    // Received straight into the pair the owner queues.
    CDualMessage& pair = m_owner.ReplySlot();
    CMessage& reply = pair.GetReply();
    for (;;) {
        if (send) {
            switch (SendMessage(message, framed)) {
            case SendResult::Stopping:
                return false;
            case SendResult::GivenUp:
                return true;
            case SendResult::Sent:
                break;
            }
            send = false;
        }
        // The next request is made while this one travels.
        if (code == NEXTMSG_SEQUENCED)
            BuildAhead(next);

        if (IsStopping())
            return false;
        reply.Reset();
        const auto readFrom = std::chrono::steady_clock::now();
        const int status = m_frame.Receive(reply);
        m_quickPeer = status == COMM_OK && std::chrono::steady_clock::now() - readFrom <
                                               std::chrono::milliseconds(m_timing.replyNoticeHoldMs);
        if (status != COMM_OK) {
            Count(FailureCounter(status));
            if (!m_receiveFailure)
                return true;
            const CMsgFail failure(status, &message);
            const int step = m_receiveFailure->Handle(&failure);
            if (step > 0)
                send = true;
            else if (step == 0)
                return true;
            continue;
        }

        // A frame of another session is not this exchange's reply, whatever it says.
        if (!m_owner.IsSessionReply(reply)) {
            Count(COUNTER_MISC);
            continue;
        }
        Count(COUNTER_RX_OK);
        pair.GetRequest() = message;
        if (reply.GetFlagA())
            Count(COUNTER_NAKS);
        if (reply.GetFlagB())
            Count(COUNTER_CTRL);
        const int verdict = m_verify ? m_verify->Handle(&pair) : 0;
        if (verdict > 0) {
            send = true;
            continue;
        }
        if (verdict < 0)
            continue;

        // A reply accepted while the link closes is not handed on.
        if (IsStopping())
            return false;
        m_owner.ExchangeSucceeded();
        // What was built ahead leaves before this reply is stored, so that the Keyvaro waits as
        // little as it can.
        nextSent = SendAhead(pair, next);
        // The pair is the queue's from here on.
        m_owner.StoreReply(pair);
        // Paces the polling of the update task, with no lock held.
        if (message.GetType() == MT_UPDATE_STATUS && !PauseFor(m_timing.updateStatusPauseMs))
            return false;
        return true;
    }
}
