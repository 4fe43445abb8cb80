/*
 * Drives the real engine without the application around it. The worker takes requests from a
 * locked queue and stores replies; the sink passes the resulting notices to the bench's handlers,
 * which call OnReply or start the next step of a send. OnReply takes one pair, records it and
 * moves the session state on. The dispatched list and the session answer have no lock, so they
 * belong to the thread that handles the sink's events.
 */
#include "link/support/linkbench.h"

#include "link/catalogue/controlmsgs.h"
#include "link/msgtypes.h"
#include "link/support/commio.h"

#include <QTest>

namespace linktest {

// Fields not set here keep the defaults of LinkTiming.
LinkTiming FastTiming()
{
    LinkTiming t;
    t.pollTimeoutMs = 40;
    t.serialErrorPauseMs = 250;
    t.refusalRetryPauseMs = 60;
    t.updateStatusPauseMs = 50;
    t.goodbyeWaitMs = 300;
    t.udpReadTimeoutMs = 100;
    t.sessionRefusedBackoffMs = 100;
    t.sessionRefusedBackoffMaxMs = 400;
    t.synchronousRequestMs = 500;
    return t;
}

// Closes here rather than leaving it to the base, because the worker calls this class's overrides
// and uses its queue, which are gone by the time the base destructor runs.
CTestDeviceComm::~CTestDeviceComm()
{
    Close();
}

void CTestDeviceComm::QueueRequest(const CMessage& request)
{
    const std::lock_guard lock(m_requestLock);
    m_requests.push_back(request);
}

void CTestDeviceComm::QueueRequests(std::uint32_t type, int count)
{
    // One hold of the lock for the whole batch, so the worker sees either none or all of it.
    const std::lock_guard lock(m_requestLock);
    for (int i = 0; i < count; ++i)
        m_requests.emplace_back(type);
}

int CTestDeviceComm::PendingRequests() const
{
    const std::lock_guard lock(m_requestLock);
    return static_cast<int>(m_requests.size());
}

bool CTestDeviceComm::GetNextRequest(CMessage& message)
{
    const std::lock_guard lock(m_requestLock);
    if (m_requests.empty())
        return false;
    message = m_requests.front();
    m_requests.pop_front();
    return true;
}

int CTestDeviceComm::GetNextMessage(CMessage& message)
{
    // Runs with m_requestLock free, so the hook may queue requests itself, and the choice that
    // follows can already find them.
    if (onChoose)
        onChoose();
    return CDEVICEComm::GetNextMessage(message);
}

void CTestDeviceComm::StoreReply(const CDualMessage& pair)
{
    // The partner's address is taken, never queued. The pair is the queue's once stored.
    const bool queued = pair.GetRequest().GetType() != MT_GET_PARTNER_ADDRESS;
    CDEVICEComm::StoreReply(pair);
    // Counted after the base call, so a test that sees the number rise knows that the pair has
    // been handed over.
    if (queued)
        ++m_stored;
}

void CTestDeviceComm::OnReply(CVelmorantDoc*)
{
    CDualMessage pair;
    if (TakeReply(pair)) {
        m_dispatched.append(pair);
        HandleSessionReply(pair);
    }
    // Called whether or not a pair was there, so each notice is closed off by one ReplyDone.
    ReplyDone();
}

// Polls are sorted out first, by content, because their answer comes either as a status frame or
// as link-control data. The rest goes by the request's type, and a reply that does not have the
// expected form leaves the session state as it is.
void CTestDeviceComm::HandleSessionReply(const CDualMessage& pair)
{
    const CMessage& request = pair.GetRequest();
    const CMessage& reply = pair.GetReply();
    KYStatusBlock block;
    if (IsPollRequest(request) && (ReadStatusReply(reply, block) || ReadLinkControlUdpReply(reply, block))) {
        ConnectedByStatus();
        return;
    }
    int status = 0;
    switch (request.GetType()) {
    case MT_UDP_OPEN_SESSION:
        m_sessionAnswer = OnUdpSessionReply(pair);
        break;
    case MT_REQUEST_CONTROL:
        if (!IsEmptyReply(reply, MT_REQUEST_CONTROL))
            break;
        if (reply.GetFlagA()) {
            Post(UWM_SEND_FAILED, SENDFAIL_DENIED_CONTROL);
            AbortSession();
        } else {
            ChangeSessionState(SESSION_AWAIT_CONTROL, SESSION_BEGIN_UPDATE);
        }
        break;
    case MT_BEGIN_UPDATE:
        // The notice goes out only if the state change succeeds, so a reply that comes in another
        // state does not start the sending.
        if (IsEmptyReply(reply, MT_BEGIN_UPDATE) &&
            ChangeSessionState(SESSION_AWAIT_UPDATE, SESSION_UPDATE_ENGAGED))
            Post(UWM_SEND_INITIALIZING);
        break;
    case MT_END_UPDATE:
    case MT_UPDATE_STATUS:
        if (reply.GetFlagA() || !ReadUpdateStatusReply(reply, status))
            break;
        // Busy leads to polling from either of two states, hence the second attempt when the first
        // fails. A finished update goes on to release, and other values change nothing.
        if (status == UPDATE_BUSY) {
            if (!ChangeSessionState(SESSION_COMMIT, SESSION_POLL_UPDATE))
                ChangeSessionState(SESSION_AWAIT_END, SESSION_POLL_UPDATE);
        } else if (status == UPDATE_DONE || status == UPDATE_DONE_ALT) {
            SetSessionState(SESSION_RELEASE);
        }
        break;
    case MT_RELEASE_CONTROL:
        if (IsEmptyReply(reply, MT_RELEASE_CONTROL))
            SessionReleased();
        break;
    default:
        break;
    }
}

// With a count of 3, three calls give a message and the fourth returns false; Reset starts the
// count again.
bool CCountingSource::BuildNext(CMessage& message)
{
    if (m_built >= m_count)
        return false;
    ++m_built;
    message = CMessage(m_type);
    return true;
}

CLinkBench::CLinkBench(const LinkTiming& timing)
{
    engine.SetTiming(timing);
    engine.SetLinkHost(&host);
    // The main frame's handlers.
    sink.onEvent = [this](const LinkEvent& event) {
        if (event.kind != LinkEvent::Kind::Notification)
            return;
        switch (event.id) {
        case UWM_REPLY_READY:
            engine.OnReply(nullptr);
            break;
        case UWM_SEND_INITIALIZING:
            engine.QueueFromSource(-1);
            break;
        case UWM_SEND_SENDING:
            engine.StartSending();
            break;
        case UWM_SEND_WAITING:
            engine.StartCommit();
            break;
        case UWM_SEND_FAILED:
            engine.AbortSession();
            break;
        default:
            break;
        }
    };
    // questionAnswer is read when the question arrives, so a test can set it after the bench is
    // built.
    sink.onQuestion = [this](const std::shared_ptr<CRefusedQuestion>& question) {
        if (questionAnswer)
            question->Answer(*questionAnswer);
    };
}

// Closes the engine while all members still exist: questionAnswer is declared after the engine and
// would otherwise be destroyed before it.
CLinkBench::~CLinkBench()
{
    engine.Close();
}

bool CLinkBench::OpenSerial(const CFakePeer& peer, int readMs, bool takeControl)
{
    return OpenSerial(peer.SerialPath(), readMs, takeControl);
}

bool CLinkBench::OpenUdp(const CFakePeer& peer, int readMs, bool takeControl)
{
    return OpenUdp(peer.AddressText(), peer.Port(), readMs, takeControl);
}

bool CLinkBench::OpenSerial(const QString& path, int readMs, bool takeControl)
{
    QString error;
    auto serial = OpenSerialTransport(path, readMs, &error);
    if (!serial)
        return false;
    engine.SetUDPMode(false);
    return engine.Open(std::move(serial), &sink, takeControl);
}

bool CLinkBench::OpenUdp(const QString& address, std::uint16_t port, int readMs, bool takeControl)
{
    QString error;
    auto udp = OpenUdpTransport(address, port, readMs, &error);
    if (!udp)
        return false;
    engine.SetUDPMode(true);
    return engine.Open(std::move(udp), &sink, takeControl);
}

// The limit applies to standing still, not to the whole wait: with a target of 100, a step from 40
// to 41 grants another stallMs. qWaitFor keeps the event loop running, so queued sink events are
// still handled meanwhile.
bool WaitForCount(const std::function<int()>& count, int target, int stallMs)
{
    for (int last = count(); last < target; last = count()) {
        if (!QTest::qWaitFor([&] { return count() != last; }, stallMs))
            return false;
    }
    return true;
}

} // namespace linktest
