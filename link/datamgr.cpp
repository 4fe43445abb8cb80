/*
 * Feeds the link with requests and turns its replies into changes of the setup document. On the
 * worker thread the scheduler supplies requests, and StoreReply judges each exchange, flags
 * follow-up requests and passes the pair to the base class. On the user-interface thread OnReply
 * takes one pair back, and Dispatch filters it and routes it by type. m_uploadLock ties the two
 * sides together, so that the end of an upload is posted only after its stored replies have been
 * applied. The remaining methods keep the edits of the memory windows and the console history.
 */
#include "link/datamgr.h"

#include "link/catalogue/controlmsgs.h"
#include "link/catalogue/memorymsgs.h"
#include "link/catalogue/statusblock.h"
#include "link/comm.h"
#include "link/msgtypes.h"
#include "model/hints.h"
#include "model/velmorantdoc.h"
#include "platform/stringtable.h"

#include <algorithm>
#include <thread>

// The hints the document sends for a reply are that reply's message type.
static_assert(HINT_TRUNK_DEFINITIONS == MT_GET_TRUNK_DEFS);
static_assert(HINT_OPTIONS_2 == MT_GET_OPTIONS_2);

namespace {

// The longest a synchronous wait sleeps between two pumps of the message queue.
constexpr int kPumpSleepMs = 5;

// A refusal of these is the Keyvaro's answer, which the session handles.
bool NakIsAnswer(std::uint32_t type)
{
    // In Dispatch a refusal of these types passes on to the session handler; one of MT_END_UPDATE
    // is not listed and ends in OnUpdateRefused.
    return type == MT_BEGIN_UPDATE || type == MT_REQUEST_CONTROL || type == MT_RELEASE_CONTROL;
}

} // namespace

QString SendFailureText(int code)
{
    switch (code) {
    case SENDFAIL_DENIED_CONTROL:
        return vm::LoadString(IDS_SENDFAIL_DENIED_CONTROL);
    case SENDFAIL_LOST_CONTROL:
        return vm::LoadString(IDS_SENDFAIL_LOST_CONTROL);
    case SENDFAIL_STATE_CORRUPTED:
        return vm::LoadString(IDS_SENDFAIL_STATE_CORRUPTED);
    case SENDFAIL_EEPROM:
        return vm::LoadString(IDS_SENDFAIL_EEPROM);
    case SENDFAIL_ABORTED:
        return vm::LoadString(IDS_SENDFAIL_ABORTED);
    case SENDFAIL_LOST_COMMUNICATION:
        return vm::LoadString(IDS_SENDFAIL_LOST_COMMUNICATION);
    default:
        return vm::LoadString(IDS_SENDFAIL_REASON_UNKNOWN);
    }
}

// Both objects are built at the first call; a second thread calling meanwhile waits until they are
// complete.
CKYDataMgr& theDataMgr()
{
    // The process's application state: built before the data manager, so that it outlives it.
    static CAppState state;
    static CKYDataMgr manager(state);
    return manager;
}

// --- Construction ----------------------------------------------------------------------------------

CKYDataMgr::CKYDataMgr(CAppState& state)
    : CDEVICEComm(state), m_scheduler(state), m_localClock([] { return QDateTime::currentDateTime(); })
{
    // The host member is declared after the scheduler and so does not exist while the scheduler is
    // constructed. It can be handed over only here, once all members are built.
    m_scheduler.SetHost(&m_schedulerHost);
    InstallMemoryWindow(this);
}

CKYDataMgr::~CKYDataMgr()
{
    // Must come first: after this body ends, virtual calls of the worker would no longer reach the
    // overrides of this class, and the members they use would be gone.
    Close();
    // Members are destroyed in reverse order, the host before the scheduler, so the scheduler lets
    // go of it here.
    m_scheduler.SetHost(nullptr);
    // If another window has been installed since, it stays.
    if (GetMemoryWindow() == this)
        InstallMemoryWindow(nullptr);
}

// An empty function restores the computer's clock, so m_localClock can be called without a check.
void CKYDataMgr::SetLocalClock(std::function<QDateTime()> now)
{
    m_localClock = now ? std::move(now) : [] { return QDateTime::currentDateTime(); };
}

bool CKYDataMgr::Open(std::unique_ptr<CComm> link, CLinkNotices* notify, bool takeControl)
{
    // The close comes before the flag is cleared, so that an upload end noted during the close is
    // dropped as well.
    Close();
    {
        // An upload cut short by the close has nothing left to announce.
        const std::lock_guard lock(m_uploadLock);
        m_uploadEndPending = false;
    }
    m_scheduler.SetTiming(GetTiming());
    return CDEVICEComm::Open(std::move(link), notify, takeControl);
}

AppMode CKYDataMgr::GetMode() const
{
    return AppState().GetMode();
}

LinkSettings CKYDataMgr::GetSettings() const
{
    const ILinkHost* host = GetLinkHost();
    // Without a host the settings are the defaults, so callers need no check of their own.
    return host ? host->GetLinkSettings() : LinkSettings{};
}

void CKYDataMgr::Hint(CVelmorantDoc* doc, int hint, qint64 value)
{
    // Without a document there are no views to tell and the hint is dropped; handlers can pass a
    // null document on to here.
    if (doc)
        Q_EMIT doc->UpdateAllViews(nullptr, hint, value);
}

// --- The worker's side -----------------------------------------------------------------------------

int CKYDataMgr::GetNextMessage(CMessage& message)
{
    // A request whose exchange ended without a stored reply is asked again.
    m_scheduler.ExchangeUnanswered();
    const int code = CDEVICEComm::GetNextMessage(message);
    KYMemoryRequest memory;
    // The unit is noted while the request still names it, because StoreReply has to put it back
    // once the selector has been cleared. Other messages leave the noted unit as it was.
    if (code == NEXTMSG_SEQUENCED && message.GetType() == MT_READ_MEMORY &&
        ReadMemoryRequest(message, memory))
        m_memoryReadUnit = memory.Unit;
    return code;
}

bool CKYDataMgr::GetNextRequest(CMessage& message)
{
    // The partner may have become known, or the link turned, since the request was flagged.
    m_scheduler.GetMiscRequestMgr().SetPartnerReachable(IsMemoryUnitReachable(1));
    return m_scheduler.GetNextRequest(message);
}

bool CKYDataMgr::BuildAheadMessage(CMessage& message)
{
    const std::lock_guard lock(StateLock());
    // The scheduler is asked only when the link's state allows it, so a refusal by the state
    // leaves nothing built.
    return IsAheadAllowedLocked() && m_scheduler.BuildAhead(message);
}

// Decides whether the message built by BuildAheadMessage may go out. The state is tested again
// because the lock was released in between. The tests run from left to right, so CommitAhead
// touches the scheduler only when the other two have passed: a reply with flag A, for example,
// returns false before it is called.
bool CKYDataMgr::CommitAheadMessage(const CDualMessage& pair, const CMessage& ahead)
{
    const std::lock_guard lock(StateLock());
    // A reply that is not the answer puts its request back, or reopens the session: what follows
    // is chosen afresh once it is stored.
    if (!IsAheadAllowedLocked() || JudgeExchange(pair) != ExchangeEnd::Answered || !m_scheduler.CommitAhead())
        return false;
    // Done under the same lock as the decision, so no other holder of the state lock can come
    // between the two.
    ArmRetriesLocked(ahead);
    return true;
}

void CKYDataMgr::DropAheadMessage()
{
    m_scheduler.DropAhead();
}

// Looks at the pair from several sides before letting it go: by request type for name ranges and
// log records, as a poll that may start a log fetch, and as a memory read that needs its unit
// back. On both paths the base class gets the pair last, since the user-interface thread may take
// it from then on.
void CKYDataMgr::StoreReply(const CDualMessage& pair)
{
    const CMessage& request = pair.GetRequest();
    const CMessage& reply = pair.GetReply();
    CMiscRequestMgr& misc = m_scheduler.GetMiscRequestMgr();
    switch (request.GetType()) {
    case MT_GET_NAMES:
        m_scheduler.CloseAlphaRange(pair);
        break;
    case MT_GET_LOG:
        // More records follow: taken up to the bound of one poll cycle, the rest after the next poll.
        if (!reply.GetFlagA() && reply.GetType() == MT_GET_LOG && reply.GetDataLength() > 0 &&
            reply.GetData()[0] != 0) {
            // The count is raised before the test: with a bound of 32, replies 1 to 31 ask for the
            // next record at once, and the 32nd sets m_logRecordsHeld instead, leaving the rest to
            // the next poll.
            if (++m_logRecordsThisPoll < MAX_LOG_RECORDS_PER_POLL)
                misc.Add(MISC_LOG_NEXT);
            else
                m_logRecordsHeld = true;
        }
        break;
    default:
        break;
    }
    // The verdict comes from the function CommitAheadMessage also uses, so both apply the same
    // rules to a reply.
    m_scheduler.EndExchange(pair, JudgeExchange(pair));

    KYStatusBlock block;
    if (IsPollRequest(request) && !reply.GetFlagA() &&
        (ReadStatusReply(reply, block) || ReadLinkControlUdpReply(reply, block))) {
        m_logRecordsThisPoll = 0;
        // A held fetch takes precedence over the waiting flag, so it goes on with the next record
        // instead of starting over with MISC_LOG_FIRST.
        if (m_logRecordsHeld) {
            m_logRecordsHeld = false;
            misc.Add(MISC_LOG_NEXT);
        } else if (block.HasFlag(KYStatusBlock::LOG_WAITING)) {
            misc.Add(MISC_LOG_FIRST);
        }
        // Records left from before the user switched logging off are fetched, but do not switch it
        // on again.
        if (block.HasFlag(KYStatusBlock::LOG_WAITING) && GetWorkerLogging() != 1 &&
            !IsWorkerLoggingHeldOff()) {
            // Without a sink nothing is posted; a later poll that still reports waiting records
            // comes here again.
            if (CLinkNotices* sink = GetSink())
                sink->PostCommand(LinkCommand::LoggingOn);
        }
    }
    // The unit goes into the byte at index 1, so the request must hold at least two bytes. The
    // change is made on a copy, as the pair itself is const.
    if (request.GetType() == MT_READ_MEMORY && request.GetDataLength() > 1) {
        // The selector was cleared on the way out; the dispatcher needs the unit back.
        CDualMessage restored(pair);
        restored.GetRequest().GetBufferPrefix(2)[1] = static_cast<unsigned char>(m_memoryReadUnit);
        CDEVICEComm::StoreReply(restored);
        return;
    }
    CDEVICEComm::StoreReply(pair);
}

// The session address is tested before the flags, because a reply that has lost its session can
// carry flag A too. In UDP mode flag A with SESSION_ADDRESS_NONE therefore gives Interrupted,
// while the same reply outside UDP mode gives Refused.
ExchangeEnd CKYDataMgr::JudgeExchange(const CDualMessage& pair) const
{
    const CMessage& request = pair.GetRequest();
    const CMessage& reply = pair.GetReply();
    // The unit handed over, or forgot the session: the link opens a new one and asks again.
    if (IsUDPMode() && (reply.GetAddress() == SESSION_ADDRESS_HANDED_OVER ||
                        (reply.GetFlagA() && reply.GetAddress() == SESSION_ADDRESS_NONE)))
        return ExchangeEnd::Interrupted;
    // The dispatcher takes none of these.
    if (reply.GetFlagA() || reply.GetFlagB() || reply.GetType() != request.GetType())
        return ExchangeEnd::Refused;
    return ExchangeEnd::Answered;
}

// --- The dispatcher --------------------------------------------------------------------------------

void CKYDataMgr::OnReply(CVelmorantDoc* document)
{
    {
        // Set before the reply is taken: from then on the queue no longer counts it, and
        // NoteUploadEnded must still learn that a reply is being applied.
        const std::lock_guard lock(m_uploadLock);
        m_inDispatch = true;
    }
    CDualMessage pair;
    if (TakeReply(pair))
        Dispatch(document, pair);
    CheckSendDeadline();
    // Follows Dispatch, so that the values of the last reply are in the document before the end of
    // the upload is posted. It also ends the m_inDispatch state set above.
    AnnounceUploadEndIfDrained();
    ReplyDone();
}

// Outside ONLINE mode Dispatch drops the types for which this returns false. Status replies have
// to pass, since it is the first of them that brings the program ONLINE.
bool CKYDataMgr::HandlesOutsideOnline(std::uint32_t type) const
{
    switch (type) {
    case MT_STATUS:
    case MT_GET_LOG:
    case MT_GET_LOGGING:
    case MT_SET_LOGGING:
    case MT_SET_CLOCK:
    case MT_GET_FIRMWARE_VERSION:
    case MT_GET_CLOCK:
    case MT_GET_COM_PORT_RANGE:
    case MT_UDP_OPEN_SESSION:
    case MT_LINK_CONTROL_UDP:
        return true;
    default:
        // A running send must be able to end whatever the mode became meanwhile.
        return IsSessionMessageType(type);
    }
}

// Applies one reply after four filters: a mismatch with the request, flag B, flag A and the mode.
// Their order counts. A reply with both flags is treated as lost control, not as a refusal, and
// since the mode comes last, lost control and refusals are handled in every mode.
void CKYDataMgr::Dispatch(CVelmorantDoc* doc, const CDualMessage& pair)
{
    const CMessage& request = pair.GetRequest();
    const CMessage& reply = pair.GetReply();
    const std::uint32_t type = reply.GetType();

    // A reply to another message (a status block answers polls of any type).
    if (type != MT_STATUS && (type != request.GetType() || !reply.HasSequenceOf(request))) {
        CountDroppedReply();
        OnDroppedReply(pair);
        return;
    }
    if (reply.GetFlagB()) {
        OnControlLost(pair);
        return;
    }
    if (reply.GetFlagA()) {
        if (!NakIsAnswer(type)) {
            OnUpdateRefused(pair);
            return;
        }
        // This refusal is a regular answer, so handling goes on to the switch, where
        // OnSessionReply receives it.
        TakeBackNak();
    }
    if (GetMode() != MODE_ONLINE && !HandlesOutsideOnline(type))
        return;

    switch (type) {
    case MT_STATUS:
    case MT_LINK_CONTROL_UDP:
        OnStatusReply(doc, pair);
        break;
    case MT_UDP_OPEN_SESSION:
        OnUdpOpenSession(pair);
        break;
    case MT_REQUEST_CONTROL:
    case MT_BEGIN_UPDATE:
    case MT_END_UPDATE:
    case MT_UPDATE_STATUS:
    case MT_RELEASE_CONTROL:
        OnSessionReply(pair);
        break;
    case MT_GET_TRUNK_DEFS:
        OnTrunkDefs(doc, pair);
        break;
    case MT_GET_TRUNK_STATUS:
        OnTrunkStatus(doc, pair);
        break;
    case MT_GET_TRUNK_INSPECT:
        OnTrunkInspect(doc, pair);
        break;
    case MT_GET_TRUNK_SUMMARY:
    case MT_GET_TRUNK_SUMMARY_EXT:
        OnTrunkSummary(doc, pair);
        break;
    case MT_GET_NAMES:
        OnNames(doc, pair);
        break;
    case MT_GET_ICOM_BAUD:
    case MT_GET_ICOM_PORT:
        OnIcomValues(doc, pair);
        break;
    case MT_GET_ICOM_GROUPS:
        OnIcomGroups(doc, pair);
        break;
    case MT_GET_ICOM_STATUS_EXT:
        OnIcomStatusExt(doc, pair);
        break;
    case MT_GET_PORT_STATUS:
        OnPortStatus(doc, pair);
        break;
    case MT_GET_PORT_ERRORS:
        OnPortErrors(doc, pair);
        break;
    case MT_GET_OPTIONS_0:
    case MT_GET_OPTIONS_0_EXT:
        OnOptions0(doc, reply);
        break;
    case MT_GET_OPTIONS_1:
    case MT_GET_OPTIONS_2:
    case MT_GET_OPTIONS_3:
        OnOptionFlag(doc, reply);
        break;
    case MT_GET_LOGGING:
        OnGetLogging(reply);
        break;
    case MT_SET_LOGGING:
    case MT_SET_CLOCK:
    case MT_CLEAR_PORT_ERRORS:
    case MT_CLEAR_ALLOCATIONS:
        // Nothing is written to the document; the message type itself serves as the hint that
        // tells the views which request was answered.
        Hint(doc, static_cast<int>(type));
        break;
    case MT_WRITE_MEMORY:
        Hint(doc, HINT_REFRESH);
        break;
    case MT_GET_CLOCK:
        OnGetClock(reply);
        break;
    case MT_GET_COM_PORT_RANGE:
        OnComPortRange(reply);
        break;
    case MT_GET_FIRMWARE_VERSION:
        OnFirmwareVersion(doc, reply);
        break;
    case MT_GET_LOG:
        OnGetLog(doc, reply);
        break;
    case MT_READ_MEMORY:
        OnReadMemory(doc, pair);
        break;
    case MT_COMMAND_LINE:
        OnCommandLine(doc, reply);
        break;
    case MT_GET_SNMP_CONFIG:
        OnGetSnmpConfig(reply);
        break;
    case MT_SET_SNMP_CONFIG:
        // Only the wait ends here; the reply brings no value into the document.
        m_scheduler.ClearWaitFlag(MISC_SET_SNMP_CONFIG);
        break;
    // A type without a handler is dropped without a count or a hint.
    default:
        break;
    }
}

// --- The end of an upload --------------------------------------------------------------------------

void CKYDataMgr::NoteUploadEnded()
{
    bool now = false;
    {
        // The replies to the upload's last requests are stored before the scheduler finds nothing
        // more to ask; until they have been applied the upload is not complete.
        const std::lock_guard lock(m_uploadLock);
        // Both tests are needed: a reply in OnReply has already left the queue, and a queued one
        // has not yet reached OnReply. With neither, the end is posted at once; with one reply
        // still queued, AnnounceUploadEndIfDrained posts it later.
        now = !m_inDispatch && GetReplyCount() == 0;
        m_uploadEndPending = !now;
    }
    // Posted after the lock is released, so that Post does not run under m_uploadLock.
    if (now)
        Post(UWM_UPLOAD_PROGRESS, 0, 0);
}

void CKYDataMgr::AnnounceUploadEndIfDrained()
{
    bool post = false;
    {
        const std::lock_guard lock(m_uploadLock);
        m_inDispatch = false;
        if (m_uploadEndPending && m_scheduler.IsUploadProgressRunning()) {
            // A new upload began meanwhile; its own end will be announced.
            m_uploadEndPending = false;
        }
        // If three replies are queued when the end is noted, the first two passes leave the flag
        // set and the third finds the queue empty and posts.
        post = m_uploadEndPending && GetReplyCount() == 0;
        // Cleared under the lock that covered the decision, so one noted end is posted once.
        if (post)
            m_uploadEndPending = false;
    }
    if (post)
        Post(UWM_UPLOAD_PROGRESS, 0, 0);
}

void CKYDataMgr::CSchedulerHost::WakeWorker()
{
    // The qualified name calls the engine's own function directly, without virtual dispatch.
    m_owner.CDEVICEComm::WakeWorker();
}

void CKYDataMgr::CSchedulerHost::ResumeLink()
{
    m_owner.CDEVICEComm::ResumeLink();
}

void CKYDataMgr::CSchedulerHost::PostUploadProgress(int done, int total)
{
    // The scheduler marks the end of an upload with 0 of 0. That call takes the detour through
    // NoteUploadEnded because stored replies may still be waiting; progress such as 3 of 10 is
    // posted at once.
    if (done == 0 && total == 0) {
        m_owner.NoteUploadEnded();
        return;
    }
    m_owner.Post(UWM_UPLOAD_PROGRESS, done, total);
}

// One step of a synchronous wait: pumps once, then sleeps for at most kPumpSleepMs. A maxWaitMs of
// 50 sleeps 5 ms, 2 sleeps 2 ms, and a negative value does not sleep. Without a host it only
// sleeps.
void CKYDataMgr::CSchedulerHost::PumpMessagesExcludingUserInput(int maxWaitMs)
{
    if (ILinkHost* host = m_owner.GetLinkHost())
        host->PumpWaitingMessages();
    // The host's pump returns at once when nothing waits; a short sleep keeps the wait from
    // spinning.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(maxWaitMs, 0, kPumpSleepMs)));
}

void CKYDataMgr::CSchedulerHost::BeginWaitCursor()
{
    if (ILinkHost* host = m_owner.GetLinkHost())
        host->BeginWaitCursor();
}

void CKYDataMgr::CSchedulerHost::EndWaitCursor()
{
    if (ILinkHost* host = m_owner.GetLinkHost())
        host->EndWaitCursor();
}

// --- Requests --------------------------------------------------------------------------------------

void CKYDataMgr::ResetRequestManagers()
{
    // Edits of another setup's memory are not written to this one.
    for (CMemoryUnit& unit : m_units)
        unit.Changed.SetAll(false);
    m_scheduler.ResetRequestManagers();
}

// --- Memory windows --------------------------------------------------------------------------------

CKYDataMgr::CMemoryUnit& CKYDataMgr::SelectedUnit()
{
    // Every selection other than 1 falls back to unit 0, which keeps the index inside m_units.
    return m_units[GetSelectedMemoryUnit() == 1 ? 1 : 0];
}

const CKYDataMgr::CMemoryUnit& CKYDataMgr::SelectedUnit() const
{
    return m_units[GetSelectedMemoryUnit() == 1 ? 1 : 0];
}

bool CKYDataMgr::RunMiscRequestAndWait(int index)
{
    // The sink is read once, so the hold and the release go to the same object.
    CLinkNotices* notices = GetSink();
    if (notices)
        notices->HoldQuestions();
    const bool answered = m_scheduler.RunMiscRequestAndWait(index);
    if (notices)
        notices->ReleaseQuestions();
    return answered;
}

bool CKYDataMgr::IsMemoryUnitReachable(int unit) const
{
    if (unit == 0)
        return true;
    // A unit number other than 0 and 1 ends here as unreachable.
    return unit == 1 && IsUDPMode() && GetPartnerAddress() != 0;
}

void CKYDataMgr::RequestMemoryRead(std::uint32_t address)
{
    if (!IsMemoryUnitReachable(GetSelectedMemoryUnit()))
        return;
    // Noted before the request is queued, so that it is in place however soon the reply comes.
    SelectedUnit().ReadAddress = address;
    m_scheduler.RequestMemoryRead(address);
}

bool CKYDataMgr::RequestMemoryWrite(std::uint32_t address)
{
    CMemoryUnit& unit = SelectedUnit();
    // For a unit out of reach the scheduler is not called at all. Either failure returns before
    // WriteAddress or the marks change, so the same edits can be requested again.
    if (!IsMemoryUnitReachable(GetSelectedMemoryUnit()) ||
        !m_scheduler.RequestMemoryWrite(address, unit.Changed, unit.NewValues))
        return false;
    // The bytes went with the request; later edits start a new write.
    unit.WriteAddress = address;
    unit.Changed.SetAll(false);
    return true;
}

void CKYDataMgr::ClearMemoryChanges()
{
    SelectedUnit().Changed.SetAll(false);
}

bool CKYDataMgr::IsMemoryWritePending() const
{
    // RequestMemoryWrite moves edits from the marks to the scheduler's queue; looking at both
    // keeps the answer true across that step.
    return SelectedUnit().Changed.CountSet() > 0 || m_scheduler.IsMemoryWriteQueued();
}

std::span<const std::uint8_t, IMemoryWindow::WINDOW_SIZE> CKYDataMgr::GetWindowData() const
{
    // The span refers to the unit's own array: it shows later changes of the window and stays with
    // this unit even after another one is selected.
    return SelectedUnit().Window;
}

std::span<const std::uint8_t, IMemoryWindow::WINDOW_SIZE> CKYDataMgr::GetNewValues() const
{
    return SelectedUnit().NewValues;
}

const CBitArray& CKYDataMgr::GetChangedMarks() const
{
    return SelectedUnit().Changed;
}

std::uint32_t CKYDataMgr::GetWindowBase() const
{
    return SelectedUnit().WindowBase;
}

std::uint8_t CKYDataMgr::GetWindowByte(int nOffset) const
{
    // An offset outside the window reads as 0, just like a byte that holds 0.
    return nOffset >= 0 && nOffset < WINDOW_SIZE ? SelectedUnit().Window[static_cast<std::size_t>(nOffset)]
                                                 : 0;
}

std::uint8_t CKYDataMgr::GetNewValue(int nOffset) const
{
    // To be read together with IsByteChanged: clearing a mark leaves the earlier edit's value in
    // the array.
    return nOffset >= 0 && nOffset < WINDOW_SIZE ? SelectedUnit().NewValues[static_cast<std::size_t>(nOffset)]
                                                 : 0;
}

bool CKYDataMgr::IsByteChanged(int nOffset) const
{
    return nOffset >= 0 && nOffset < WINDOW_SIZE &&
           SelectedUnit().Changed.GetBit(static_cast<unsigned>(nOffset));
}

void CKYDataMgr::SetByteChanged(int nOffset, bool bChanged)
{
    // Only the mark changes, not the new value; an offset outside the window is ignored.
    if (nOffset >= 0 && nOffset < WINDOW_SIZE)
        SelectedUnit().Changed.SetBit(static_cast<unsigned>(nOffset), bChanged);
}

bool CKYDataMgr::SetMemoryByte(std::uint32_t address, int value)
{
    CMemoryUnit& unit = SelectedUnit();
    // The address is compared with the base before the subtraction, because the unsigned
    // difference would wrap for a lower one. With a base of 0x1000, address 0x1005 gives offset 5,
    // and 0x0FFF is rejected by the comparison.
    if (GetMode() != MODE_ONLINE || value < 0 || value > 0xFF || address < unit.WindowBase ||
        address - unit.WindowBase >= static_cast<std::uint32_t>(WINDOW_SIZE))
        return false;
    const auto offset = static_cast<unsigned>(address - unit.WindowBase);
    const auto byte = static_cast<std::uint8_t>(value);
    // A marked byte takes any further value, even the one in the window. If the window holds 0x12,
    // entering 0x34 sets the mark, and entering 0x12 afterwards stores 0x12 and keeps it, so the
    // byte is still written. An unmarked byte given its present value stays unmarked, and the
    // result is true all the same.
    if (unit.Changed.GetBit(offset)) {
        unit.NewValues[offset] = byte;
    } else if (unit.Window[offset] != byte) {
        unit.Changed.SetBit(offset, true);
        unit.NewValues[offset] = byte;
    }
    return true;
}

// --- Console ---------------------------------------------------------------------------------------

bool CKYDataMgr::SendCommandLine(const QString& text)
{
    // Queued first, so that a refused text leaves no trace in the history. Replies are dispatched
    // on the user-interface thread, so for a call from that thread the answer cannot get into the
    // history ahead of its command.
    if (!m_scheduler.QueueCommandLine(text))
        return false;
    m_history.Append(text, GetSettings().clpCommandText);
    m_pendingCommand = text;
    return true;
}

std::vector<ConsoleHistoryRow> CKYDataMgr::ClearCommandHistory()
{
    m_history.Clear();
    return m_history.Rows(GetSettings().clpCommandText);
}

std::vector<ConsoleHistoryRow> CKYDataMgr::FillCommandHistory() const
{
    // Stored lines keep the colour they were appended with; the current setting colours only the
    // empty line at the end.
    return m_history.Rows(GetSettings().clpCommandText);
}
