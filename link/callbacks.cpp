#include "link/callbacks.h"

#include "link/catalogue/clockmsgs.h"
#include "link/comm.h"
#include "link/devicecomm.h"
#include "link/msgtypes.h"

#include <QDateTime>
#include <mutex>

namespace {

bool IsCommandLine(const CMessage* request)
{
    return request && request->GetType() == MT_COMMAND_LINE;
}

// A refusal of these is the Keyvaro's answer, not a fault.
bool NakIsAnswer(std::uint32_t type)
{
    return type == MT_REQUEST_CONTROL || type == MT_BEGIN_UPDATE || type == MT_RELEASE_CONTROL;
}

} // namespace

int CDCError::Handle(const CCallbackNotice& notice)
{
    const auto* failure = std::get_if<const CMsgFail*>(&notice);
    if (!failure || !*failure)
        return 0;
    const int code = (*failure)->GetCode();
    const CMessage* request = (*failure)->GetRequest();
    int result = 0;
    {
        const std::lock_guard lock(m_owner.StateLock());
        switch (m_owner.m_state) {
        case SESSION_IDLE:
        case SESSION_CONNECT:
        case SESSION_DISCONNECT:
            return 0;
        case SESSION_CONNECTING:
        case SESSION_UDP_OPENING:
            // The connect poll is repeated on the next time-out.
            if (CCommWorker* worker = m_owner.GetWorker())
                worker->ClearWake();
            m_owner.m_state = SESSION_CONNECT;
            m_owner.Post(UWM_COMM_FAILURE, COMMFAIL_SERIAL_LOST);
            return 0;
        default:
            break;
        }
        if (m_retries <= 0) {
            m_owner.LoseLink(SESSION_CONNECT, code);
            return 0;
        }
        result = m_retries--;
        if (code == COMM_TIMEOUT)
            return IsCommandLine(request) ? -1 : result;
    }
    // Any other failure waits before the resend, with no lock held.
    CCommWorker* worker = m_owner.GetWorker();
    if (worker && !worker->PauseFor(worker->GetTiming().serialErrorPauseMs))
        return 0;
    return result;
}

int CUDPError::Handle(const CCallbackNotice& notice)
{
    const auto* failure = std::get_if<const CMsgFail*>(&notice);
    if (!failure || !*failure)
        return 0;
    const int code = (*failure)->GetCode();
    const CMessage* request = (*failure)->GetRequest();
    const std::lock_guard lock(m_owner.StateLock());
    switch (m_owner.m_state) {
    case SESSION_IDLE:
    case SESSION_UDP_OPEN:
    case SESSION_CONNECT:
    case SESSION_DISCONNECT:
        return 0;
    case SESSION_UDP_OPENING:
        // The session-open request goes once to the other unit before the attempt is given up.
        m_owner.SwitchToPartner();
        if (!m_switchedOnce) {
            m_switchedOnce = true;
            return 1;
        }
        if (CCommWorker* worker = m_owner.GetWorker())
            worker->ClearWake();
        m_owner.m_state = SESSION_UDP_OPEN;
        m_owner.Post(UWM_COMM_FAILURE, COMMFAIL_UDP_LOST);
        return 0;
    default:
        break;
    }
    if (code == COMM_TIMEOUT) {
        if (m_retries > 0) {
            const int result = m_retries--;
            return IsCommandLine(request) ? -1 : result;
        }
        m_owner.SwitchToPartner();
    }
    m_owner.LoseLink(SESSION_UDP_OPEN, code);
    return 0;
}

int CDCVerify::Handle(const CCallbackNotice& notice)
{
    const auto* found = std::get_if<const CDualMessage*>(&notice);
    if (!found || !*found)
        return 0;
    const CDualMessage& pair = **found;
    const CMessage& request = pair.GetRequest();
    const CMessage& reply = pair.GetReply();

    // Serial link control and polls: the status reply carries no matching number.
    if (request.GetType() == MT_LINK_CONTROL) {
        m_resends = LINK_RETRIES;
        return 0;
    }
    // A late reply to an earlier message: read on for this one's.
    if (!reply.HasSequenceOf(request))
        return -1;

    const bool udp = m_owner.IsUDPMode();
    if (udp && reply.GetAddress() == SESSION_ADDRESS_HANDED_OVER) {
        const std::lock_guard lock(m_owner.StateLock());
        if (!m_owner.SwitchToPartner())
            m_owner.NoteSessionRefused();
        m_owner.m_state = SESSION_UDP_OPEN;
        m_owner.Post(UWM_COMM_FAILURE, COMMFAIL_TRANSFER);
        return 0;
    }
    if (!reply.GetFlagA() || NakIsAnswer(request.GetType())) {
        m_resends = LINK_RETRIES;
        return 0;
    }

    m_owner.Post(UWM_COMM_ACTIVITY, COMM_ACTIVITY_READ | COMM_ACTIVITY_ERROR, 0);
    if (udp && reply.GetAddress() == SESSION_ADDRESS_NONE) {
        // The Keyvaro does not know the session: ask for the partner and open a new one. The reply
        // is stored; the dispatcher passes over refusals.
        const std::lock_guard lock(m_owner.StateLock());
        m_owner.FlagPartnerAddressRequest();
        m_owner.m_state = SESSION_UDP_OPEN;
        m_owner.NoteSessionRefused();
        m_owner.Post(UWM_COMM_FAILURE, COMMFAIL_UNKNOWN_SESSION);
        return 0;
    }
    if (m_resends > 0) {
        --m_resends;
        return 1;
    }

    m_resends = LINK_RETRIES;
    CCommWorker* worker = m_owner.GetWorker();
    if (!worker || worker->Ask(pair, m_owner.GetSink()) <= 0)
        return 0;
    return worker->PauseFor(worker->GetTiming().refusalRetryPauseMs) ? 1 : 0;
}

int CDCUpdate::Handle(const CCallbackNotice& notice)
{
    const auto* found = std::get_if<CMessage*>(&notice);
    if (!found || !*found)
        return 0;
    CMessage& message = **found;
    switch (message.GetType()) {
    case MT_READ_MEMORY:
    case MT_WRITE_MEMORY:
        // Data byte 1 selects the unit; the Keyvaro itself only ever sees 0, the partner being
        // addressed directly.
        if (message.GetDataLength() > 1) {
            const auto selector = message.GetBufferPrefix(2);
            if (m_owner.IsUDPMode() && selector[1] == 1)
                m_owner.BeginPartnerExchange();
            selector[1] = 0;
        }
        break;
    case MT_SET_CLOCK:
        BuildSetClock(message, QDateTime::currentDateTime());
        break;
    default:
        break;
    }
    return 0;
}

int CDCIgnoreFlop::Handle(const CCallbackNotice&)
{
    // A partner reply is stored; a partner failure is dropped.
    m_owner.EndPartnerExchange();
    return 0;
}
