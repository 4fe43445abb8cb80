// The send session as the replies drive it: exclusive control, the update task, its end and the
// release of control. Every path ends in SESSION_READY with UWM_SEND_COMPLETE telling whether the
// send succeeded; no reply, missing or malformed, can leave the session waiting for ever.
#include "link/datamgr.h"

#include "link/catalogue/controlmsgs.h"
#include "link/msgtypes.h"

bool CKYDataMgr::StartSendAll(std::unique_ptr<CSendAll> source, SendContent content)
{
    if (GetSessionState() != SESSION_READY)
        return false;
    m_sendContent = content;
    m_sendCommitted = false;
    m_sendFailed = false;
    m_busySince.reset();
    return CDEVICEComm::StartSendAll(std::move(source));
}

void CKYDataMgr::FailSend(int code)
{
    m_sendFailed = true;
    Post(UWM_SEND_FAILED, code);
    AbortSession();
}

void CKYDataMgr::EndSession()
{
    SendCompleteCode result = SENDCOMPLETE_FAILED;
    if (m_sendCommitted && !m_sendFailed)
        result =
            m_sendContent == SendContent::SetupChanges ? SENDCOMPLETE_SETUP_SENT : SENDCOMPLETE_COMMANDS_SENT;
    m_lastSendResult = result;
    m_notices.SetCompleteCode(result);
    SessionReleased();
}

bool CKYDataMgr::CommitOverdue()
{
    const auto now = std::chrono::steady_clock::now();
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
    if (!IsEmptyReply(reply, MT_REQUEST_CONTROL))
        return;
    if (reply.GetFlagA()) {
        if (GetSessionState() != SESSION_AWAIT_CONTROL)
            return;
        // The countdown is modal; the session may have moved on (a lost link, a cancel) meanwhile.
        const bool retry = m_shell && m_shell->AskControlRetry();
        if (retry)
            ChangeSessionState(SESSION_AWAIT_CONTROL, SESSION_REQUEST_CONTROL);
        else if (GetSessionState() == SESSION_AWAIT_CONTROL)
            FailSend(SENDFAIL_DENIED_CONTROL);
        return;
    }
    if (!ChangeSessionState(SESSION_AWAIT_CONTROL, SESSION_BEGIN_UPDATE) && IsSourceActive())
        FailSend(SENDFAIL_STATE_CORRUPTED);
}

void CKYDataMgr::OnBeginUpdate(const CMessage& reply)
{
    if (!IsEmptyReply(reply, MT_BEGIN_UPDATE))
        return;
    if (reply.GetFlagA()) {
        // The Keyvaro would refuse every setup message outside its update task.
        if (GetSessionState() == SESSION_AWAIT_UPDATE)
            FailSend(SENDFAIL_DENIED_CONTROL);
        return;
    }
    if (ChangeSessionState(SESSION_AWAIT_UPDATE, SESSION_UPDATE_ENGAGED))
        Post(UWM_SEND_INITIALIZING);
    else if (IsSourceActive())
        FailSend(SENDFAIL_STATE_CORRUPTED);
}

void CKYDataMgr::OnUpdateStatus(const CMessage& reply)
{
    const int state = GetSessionState();
    const bool ending = state == SESSION_COMMIT || state == SESSION_POLL_UPDATE || state == SESSION_AWAIT_END;
    int status = -1;
    if (!ReadUpdateStatusReply(reply, status)) {
        if (ending)
            FailSend(SENDFAIL_STATE_CORRUPTED);
        return;
    }
    switch (status) {
    case UPDATE_DONE:
    case UPDATE_DONE_ALT:
        if (ending && ChangeSessionState(state, SESSION_RELEASE))
            m_sendCommitted = true;
        else if (IsSourceActive())
            FailSend(SENDFAIL_STATE_CORRUPTED);
        break;
    case UPDATE_EEPROM_FAILURE:
        if (ending)
            FailSend(SENDFAIL_EEPROM);
        break;
    case UPDATE_BUSY:
        if (state != SESSION_COMMIT && state != SESSION_AWAIT_END) {
            if (IsSourceActive())
                FailSend(SENDFAIL_STATE_CORRUPTED);
        } else if (CommitOverdue()) {
            // The Keyvaro never finishes storing the update.
            FailSend(SENDFAIL_EEPROM);
        } else {
            ChangeSessionState(state, SESSION_POLL_UPDATE);
        }
        break;
    default:
        if (IsSourceActive())
            FailSend(SENDFAIL_STATE_CORRUPTED);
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
}
