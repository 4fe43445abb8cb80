// The send session as the replies drive it: exclusive control, the update task, its end and the
// release of control. Every path ends in SESSION_READY with UWM_SEND_COMPLETE telling whether the
// send succeeded; no reply, missing or malformed, can leave the session waiting for ever: a reply
// the session does not expect fails the send, and so does the session's deadline.
#include "link/datamgr.h"

#include "link/catalogue/controlmsgs.h"
#include "link/msgtypes.h"

namespace {

// The polls that go on beside a send; a refusal of one says nothing about the setup sent.
bool IsPoll(std::uint32_t type)
{
    return type == MT_LINK_CONTROL || type == MT_LINK_CONTROL_UDP || type == MT_STATUS;
}

} // namespace

bool CKYDataMgr::StartSendAll(std::unique_ptr<CSendAll> source, SendContent content)
{
    if (GetSessionState() != SESSION_READY)
        return false;
    m_sendContent = content;
    m_sendCommitted = false;
    m_sendFailed = false;
    m_sendRefused = false;
    m_busySince.reset();
    m_sendDeadline = m_sendClock() + std::chrono::milliseconds(GetTiming().sendSessionMs);
    return CDEVICEComm::StartSendAll(std::move(source));
}

void CKYDataMgr::FailSend(int code)
{
    // The first failure is the one the user is told. The release it leads to is waited for afresh:
    // the session's deadline may be what failed the send, and a release sent after it must still
    // get its reply before the session ends.
    if (!std::exchange(m_sendFailed, true)) {
        m_sendDeadline = m_sendClock() + std::chrono::milliseconds(GetTiming().releaseWaitMs);
        Post(UWM_SEND_FAILED, code);
    }
    AbortSession();
}

void CKYDataMgr::CheckSendDeadline()
{
    if (!IsSourceActive() || m_sendClock() < m_sendDeadline)
        return;
    const int state = GetSessionState();
    switch (state) {
    case SESSION_RELEASE:
        // The release goes out next; its reply, or the lack of one, ends the session.
        if (!m_sendFailed)
            FailSend(SENDFAIL_STATE_CORRUPTED);
        break;
    case SESSION_RELEASED:
        // The release was sent and no usable answer came in its time: control is given back all
        // the same. A release outstanding when the send fails has its own time first.
        if (m_sendFailed)
            EndSession();
        else
            FailSend(SENDFAIL_STATE_CORRUPTED);
        break;
    default:
        FailSend(IsLinkLostState(state) ? SENDFAIL_LOST_COMMUNICATION : SENDFAIL_STATE_CORRUPTED);
        break;
    }
}

int CKYDataMgr::GetRefusedMessageDefault()
{
    CheckSendDeadline();
    // A send that has failed is giving control back: a refused message of it is taken as it is, so
    // that the release can go out.
    if (m_sendFailed && IsSourceActive())
        return 0;
    return 1;
}

void CKYDataMgr::EndSession()
{
    SendCompleteCode result = SENDCOMPLETE_FAILED;
    // A refused message was taken as it is: the Keyvaro did not store all that was sent.
    if (m_sendCommitted && !m_sendFailed && !m_sendRefused)
        result =
            m_sendContent == SendContent::SetupChanges ? SENDCOMPLETE_SETUP_SENT : SENDCOMPLETE_COMMANDS_SENT;
    m_lastSendResult = result;
    SetSendCompleteCode(result);
    SessionReleased();
}

bool CKYDataMgr::CommitOverdue()
{
    const auto now = m_sendClock();
    if (!m_busySince)
        m_busySince = now;
    return now - *m_busySince > std::chrono::milliseconds(m_commitTimeoutMs);
}

void CKYDataMgr::OnSessionReply(const CDualMessage& pair)
{
    const CMessage& reply = pair.GetReply();
    switch (reply.GetType()) {
    case MT_REQUEST_CONTROL:
        OnRequestControl(reply);
        break;
    case MT_BEGIN_UPDATE:
        OnBeginUpdate(reply);
        break;
    case MT_END_UPDATE:
    case MT_UPDATE_STATUS:
        OnUpdateStatus(reply);
        break;
    case MT_RELEASE_CONTROL:
        // Whatever it says, control is given back. Only the reply the session waits for ends it: a
        // link lost meanwhile must go on reconnecting.
        if (GetSessionState() == SESSION_RELEASED)
            EndSession();
        break;
    default:
        break;
    }
}

void CKYDataMgr::OnRequestControl(const CMessage& reply)
{
    if (!IsEmptyReply(reply, MT_REQUEST_CONTROL)) {
        FailUnexpected();
        return;
    }
    if (reply.GetFlagA()) {
        if (GetSessionState() != SESSION_AWAIT_CONTROL) {
            FailUnexpected();
            return;
        }
        // The countdown is modal; the session may have moved on (a lost link, a cancel) meanwhile.
        const bool retry = m_shell && m_shell->AskControlRetry();
        if (retry)
            ChangeSessionState(SESSION_AWAIT_CONTROL, SESSION_REQUEST_CONTROL);
        else if (GetSessionState() == SESSION_AWAIT_CONTROL)
            FailSend(SENDFAIL_DENIED_CONTROL);
        return;
    }
    if (!ChangeSessionState(SESSION_AWAIT_CONTROL, SESSION_BEGIN_UPDATE))
        FailUnexpected();
}

void CKYDataMgr::OnBeginUpdate(const CMessage& reply)
{
    if (!IsEmptyReply(reply, MT_BEGIN_UPDATE)) {
        FailUnexpected();
        return;
    }
    if (reply.GetFlagA()) {
        // The Keyvaro would refuse every setup message outside its update task.
        if (GetSessionState() == SESSION_AWAIT_UPDATE)
            FailSend(SENDFAIL_DENIED_CONTROL);
        else
            FailUnexpected();
        return;
    }
    if (ChangeSessionState(SESSION_AWAIT_UPDATE, SESSION_UPDATE_ENGAGED))
        Post(UWM_SEND_INITIALIZING);
    else
        FailUnexpected();
}

void CKYDataMgr::FailUnexpected()
{
    if (IsSourceActive())
        FailSend(SENDFAIL_STATE_CORRUPTED);
}

void CKYDataMgr::OnUpdateStatus(const CMessage& reply)
{
    const int state = GetSessionState();
    const bool ending = state == SESSION_COMMIT || state == SESSION_POLL_UPDATE || state == SESSION_AWAIT_END;
    int status = -1;
    if (!ReadUpdateStatusReply(reply, status)) {
        FailUnexpected();
        return;
    }
    switch (status) {
    case UPDATE_DONE:
    case UPDATE_DONE_ALT:
        if (ending && ChangeSessionState(state, SESSION_RELEASE))
            m_sendCommitted = true;
        else
            FailUnexpected();
        break;
    case UPDATE_EEPROM_FAILURE:
        if (ending)
            FailSend(SENDFAIL_EEPROM);
        else
            FailUnexpected();
        break;
    case UPDATE_BUSY:
        if (state != SESSION_COMMIT && state != SESSION_AWAIT_END) {
            FailUnexpected();
        } else if (CommitOverdue()) {
            // The Keyvaro never finishes storing the update.
            FailSend(SENDFAIL_EEPROM);
        } else {
            ChangeSessionState(state, SESSION_POLL_UPDATE);
        }
        break;
    default:
        FailUnexpected();
        break;
    }
}

void CKYDataMgr::OnControlLost(const CDualMessage& pair)
{
    if (!IsSourceActive())
        return;
    FailSend(SENDFAIL_LOST_CONTROL);
    // Giving control back cannot wait for a release reply that has just come.
    if (pair.GetRequest().GetType() == MT_RELEASE_CONTROL && GetSessionState() == SESSION_RELEASED)
        EndSession();
}

void CKYDataMgr::OnUpdateRefused(const CDualMessage& pair)
{
    const std::uint32_t type = pair.GetRequest().GetType();
    if ((type == MT_END_UPDATE || type == MT_UPDATE_STATUS) && GetSessionState() == SESSION_AWAIT_END)
        FailSend(SENDFAIL_STATE_CORRUPTED);
    else if (!IsSessionMessageType(type) && !IsPoll(type) && IsSourceActive())
        m_sendRefused = true;
}

void CKYDataMgr::OnDroppedReply(const CDualMessage& pair)
{
    const CMessage& request = pair.GetRequest();
    const CMessage& reply = pair.GetReply();
    // Only an answer of another type to a session message: a late reply belongs to no one.
    if (!IsSessionMessageType(request.GetType()) || reply.GetType() == request.GetType() ||
        !reply.HasSequenceOf(request) || !IsSourceActive())
        return;
    const bool released = request.GetType() == MT_RELEASE_CONTROL && GetSessionState() == SESSION_RELEASED;
    FailSend(SENDFAIL_STATE_CORRUPTED);
    // Whatever the answer to the release, control is given back.
    if (released)
        EndSession();
}
