// The data manager: the one link engine of the program, specialised for the Keyvaro. It owns the
// request scheduler (the request managers and their lists), the send session's outcome, the Keyvaro
// memory windows of the memory examiner and the console history. Its reply dispatcher runs on the
// user-interface thread: it takes each reply the worker stored, checks it and hands it to the
// handler of its type, which writes the values into the setup document and announces them with
// UpdateAllViews.
//
// The shell installs the link host (ILinkHost), the reply shell (IReplyShell) and the UI services;
// the owner of the document calls OnReply with it on each replyReady of the link's notices, and the
// main frame's send handlers drive the session (QueueFromSource, StartSending, StartCommit,
// AbortSession). A send ends
// with UWM_SEND_COMPLETE whose wParam (SendCompleteCode) says whether it succeeded: the change flags
// are cleared only for SENDCOMPLETE_SETUP_SENT.
#pragma once

#include "link/consolehistory.h"
#include "link/devicecomm.h"
#include "link/requests/scheduler.h"
#include "model/bitarray.h"
#include "model/memorywindow.h"

#include <QDateTime>
#include <QString>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class CVelmorantDoc;

// What the reply handlers ask of the shell. User-interface thread only.
class IReplyShell
{
public:
    virtual ~IReplyShell() = default;
    // The Keyvaro refused exclusive control: the modal "Exclusive Control Denied" countdown. True to
    // ask again (Retry, or the countdown ran out), false to give the send up (Abort).
    virtual bool AskControlRetry() = 0;
    // The main frame's caption shows text (the first status reply made the program ONLINE).
    virtual void UpdateTitle(const QString& text) = 0;
    // A status reply was processed: the Communication Status window, when it shows, is refreshed.
    virtual void RefreshCommunicationStatus() = 0;
    // One Keyvaro log record for the log file; false when it was not written.
    virtual bool WriteLogRecord(const QString& record) = 0;
    // A status reply rebuilt the setup objects: whatever pointed at the old ones is stale.
    virtual void OnSetupRebuilt() {}
};

// wParam of UWM_SEND_COMPLETE: how the send that has just given control back went.
enum SendCompleteCode : int
{
    // A failure was reported, or the Keyvaro never confirmed that it stored the update: the change
    // flags stay.
    SENDCOMPLETE_FAILED = 0,
    // The setup changes are stored in the Keyvaro: the change flags may be cleared.
    SENDCOMPLETE_SETUP_SENT = 1,
    // A send of commands only (maintenance mode) succeeded; it carried no setup change.
    SENDCOMPLETE_COMMANDS_SENT = 2,
};

// What a send source carries.
enum class SendContent
{
    SetupChanges, // Send Changes, Send File
    Commands,     // the maintenance-mode commands
};

// The reason a UWM_SEND_FAILED code stands for ("reason unknown" for a code outside the table).
QString SendFailureText(int code);

class CKYDataMgr : public CDEVICEComm, public IMemoryWindow
{
public:
    static constexpr int NUM_MEMORY_UNITS = CMiscRequestMgr::NUM_MEMORY_UNITS;
    // How long the Keyvaro may report its update task busy before the send is given up.
    static constexpr int DEFAULT_COMMIT_TIMEOUT_MS = 60000;
    // The log records taken between two polls; a Keyvaro with more gives the next ones after the
    // next poll.
    static constexpr int MAX_LOG_RECORDS_PER_POLL = 32;

    // The selected memory unit is 0; the memory window is installed for the document. The state
    // (the application's mode) must outlive the data manager.
    explicit CKYDataMgr(CAppState& state);
    // Closes the link (the worker calls the overrides) and uninstalls the memory window.
    ~CKYDataMgr() override;

    // --- Set-up, user-interface thread ---------------------------------------------------------

    // Not owned. Without one a refusal of control gives the send up, and no caption, status window
    // or log file is touched.
    void SetReplyShell(IReplyShell* shell) { m_shell = shell; }
    // Tests shorten the commit time-out and replace the computer's clock of the clock check.
    void SetCommitTimeout(int ms) { m_commitTimeoutMs = ms; }
    void SetLocalClock(std::function<QDateTime()> now);
    // The clock of the send session's deadline and the commit time-out (steady time unless a test
    // drives it); read on the user-interface thread only.
    using SendClock = std::function<std::chrono::steady_clock::time_point()>;
    void SetSendClock(SendClock now)
    {
        m_sendClock = now ? std::move(now) : SendClock(&std::chrono::steady_clock::now);
    }

    // Opens the link as the engine does; notify receives every notification, UWM_SEND_COMPLETE with
    // the send's SendCompleteCode.
    bool Open(std::unique_ptr<CComm> link, CLinkNotices* notify, bool takeControl) override;

    // --- Replies -------------------------------------------------------------------------------

    // The dispatcher: handles one stored reply with the active document (which may be null), then
    // posts UWM_REPLY_READY again while replies remain, or re-arms the notice.
    void OnReply(CVelmorantDoc* document) override;

    // --- The send session ----------------------------------------------------------------------

    // Starts a send of source (only in SESSION_READY; false otherwise, and the source is deleted).
    // content tells what a successful send reports with UWM_SEND_COMPLETE.
    bool StartSendAll(std::unique_ptr<CSendAll> source, SendContent content);
    // The outcome of the last send that gave control back.
    SendCompleteCode GetLastSendResult() const { return m_lastSendResult; }
    // A send that has run past its deadline (LinkTiming::sendSessionMs) fails and gives control
    // back. The dispatcher checks after every reply; the polls of a waiting send bring replies.
    void CheckSendDeadline();
    // The answer to a refused message when no one can be asked: 1, send it again, unless the send
    // it belongs to has failed (0, take it, so that control can be given back).
    int GetRefusedMessageDefault();

    // --- Requests: the scheduler's entry points (see CRequestScheduler) ------------------------

    CRequestScheduler& GetScheduler() { return m_scheduler; }
    const CRequestScheduler& GetScheduler() const { return m_scheduler; }

    // The next rebuild of the setup from a status reply also asks for the whole setup: the
    // program connects (Connect), or the link was turned to another unit.
    void UploadInFullAtNextRebuild() { m_uploadAtRebuild = true; }

    // Also clears the change marks of both memory units.
    void ResetRequestManagers();
    void DisableRequests() { m_scheduler.DisableRequests(); }
    void CancelAllRequests() { m_scheduler.CancelAllRequests(); }
    void RequestFullUpload() { m_scheduler.RequestFullUpload(); }
    void RequestNamesAndAlphas() { m_scheduler.RequestNamesAndAlphas(); }
    int CountPendingRequests() const { return m_scheduler.CountPendingRequests(); }
    bool AreRequestsAllowed() const { return m_scheduler.AreRequestsAllowed(); }
    bool IsUploadProgressRunning() const { return m_scheduler.IsUploadProgressRunning(); }
    int GetUploadProgressTotal() const { return m_scheduler.GetUploadProgressTotal(); }

    void RequestTrunkDefs() { m_scheduler.RequestTrunkDefs(); }
    void RequestTrunkStatus(int trunk) { m_scheduler.RequestTrunkStatus(trunk); }
    void RequestMaintenanceMode(int trunk) { m_scheduler.RequestMaintenanceMode(trunk); }
    void RequestNormalMode(int trunk) { m_scheduler.RequestNormalMode(trunk); }
    void RequestTrunkOptions() { m_scheduler.RequestTrunkOptions(); }
    void RequestTrunkInspect(int trunk) { m_scheduler.RequestTrunkInspect(trunk); }
    void RequestTrunkSummary(int index) { m_scheduler.RequestTrunkSummary(index); }
    void RequestIntercomSetup() { m_scheduler.RequestIntercomSetup(); }
    void RequestIntercomStatus() { m_scheduler.RequestIntercomStatus(); }
    void RequestIntercomErrors() { m_scheduler.RequestIntercomErrors(); }
    bool IsIntercomSetupPending() const { return m_scheduler.IsIntercomSetupPending(); }
    void RequestClearAllocations(int intercom) { m_scheduler.RequestClearAllocations(intercom); }
    void RequestAlphas(int category, int intercom) { m_scheduler.RequestAlphas(category, intercom); }
    void RequestIntercomGroups() { m_scheduler.RequestIntercomGroups(); }
    void RequestPortErrors0() { m_scheduler.RequestPortErrors0(); }
    void RequestClearPortErrors0() { m_scheduler.RequestClearPortErrors0(); }
    void RequestPortStatus2() { m_scheduler.RequestPortStatus2(); }
    void RequestPortErrors2() { m_scheduler.RequestPortErrors2(); }
    void RequestClearPortErrors2() { m_scheduler.RequestClearPortErrors2(); }
    void RequestClock() { m_scheduler.RequestClock(); }
    void RequestSetClock() { m_scheduler.RequestSetClock(); }
    void RequestComPortRange() { m_scheduler.RequestComPortRange(); }
    void RequestFirmwareVersion() { m_scheduler.RequestFirmwareVersion(); }
    void RequestLogging() { m_scheduler.RequestLogging(); }
    void SetLogging(int value) { m_scheduler.SetLogging(value); }
    void RequestLogRecords(bool more) { m_scheduler.RequestLogRecords(more); }
    // No refused-message question opens inside the wait: questions asked meanwhile wait for its end.
    bool RunMiscRequestAndWait(int index);

    // --- Memory windows (the memory examiner) --------------------------------------------------

    // 0 the connected Keyvaro, 1 its partner; false (unchanged) for another value.
    bool SelectMemoryUnit(int unit) { return m_scheduler.SelectMemoryUnit(unit); }
    int GetSelectedMemoryUnit() const { return m_scheduler.GetSelectedMemoryUnit(); }
    // Whether the memory requests of a unit reach it: the connected Keyvaro always, its partner
    // only on a UDP link that knows the partner's address (the selector does not travel, so a
    // request of unit 1 sent anywhere else would read or write the connected unit).
    bool IsMemoryUnitReachable(int unit) const;
    // The page at address of the selected unit; nothing for a unit out of reach.
    void RequestMemoryRead(std::uint32_t address);
    // The selected unit's changed bytes of the page at address, as they are now; the change marks
    // are cleared once the write is queued. False when nothing was queued (no change, requests not
    // allowed, the unit out of reach): the marks then stay.
    bool RequestMemoryWrite(std::uint32_t address);
    // Clears the selected unit's change marks (the edits are dropped).
    void ClearMemoryChanges();
    // The selected unit has changed bytes not yet written (marked, or queued and not yet sent).
    bool IsMemoryWritePending() const;
    // The selected unit's window as last read, the new values of its edits and their marks.
    std::span<const std::uint8_t, WINDOW_SIZE> GetWindowData() const;
    std::span<const std::uint8_t, WINDOW_SIZE> GetNewValues() const;
    const CBitArray& GetChangedMarks() const;

    // IMemoryWindow, for the selected unit.
    std::uint32_t GetWindowBase() const override;
    int GetWindowSize() const override { return WINDOW_SIZE; }
    std::uint8_t GetWindowByte(int nOffset) const override;
    std::uint8_t GetNewValue(int nOffset) const override;
    bool IsByteChanged(int nOffset) const override;
    void SetByteChanged(int nOffset, bool bChanged) override;
    bool SetMemoryByte(std::uint32_t address, int value) override;

    // --- Console -------------------------------------------------------------------------------

    // Appends the command to the history in the CLPCommandText colour, keeps it as the pending
    // command and queues it for the Keyvaro; false (nothing appended) for a command that does not
    // fit one message.
    bool SendCommandLine(const QString& text);
    // Empties the history; returns the rows the history list then shows (the one empty line).
    std::vector<ConsoleHistoryRow> ClearCommandHistory();
    // The rows of the history list: every line with its colour, then the empty line.
    std::vector<ConsoleHistoryRow> FillCommandHistory() const;
    QString GetCommandHistoryLine(int index) const { return m_history.GetLine(index); }
    int GetCommandHistoryCount() const { return m_history.GetCount(); }
    QString GetPendingCommandText() const { return m_pendingCommand; }
    QString GetLastAnswerText() const { return m_lastAnswer; }

protected:
    // The engine's choice; a memory read remembers the unit it asks (the unit selector does not
    // travel), so that its reply is stored into that unit.
    int GetNextMessage(CMessage& message) override;
    // The scheduler's next request.
    bool GetNextRequest(CMessage& message) override;
    // The scheduler's next request built ahead; it goes once the reply before it was answered.
    bool BuildAheadMessage(CMessage& message) override;
    bool CommitAheadMessage(const CDualMessage& pair, const CMessage& ahead) override;
    void DropAheadMessage() override;
    // Closes alpha ranges, flags log records, tells the scheduler how its request's exchange ended,
    // and hands the reply to the dispatcher's queue.
    void StoreReply(const CDualMessage& pair) override;

private:
    struct CMemoryUnit
    {
        std::uint32_t ReadAddress = 0;
        std::uint32_t WindowBase = 0;
        std::uint32_t WriteAddress = 0;
        std::array<std::uint8_t, WINDOW_SIZE> Window{};
        std::array<std::uint8_t, WINDOW_SIZE> NewValues{};
        CBitArray Changed{static_cast<unsigned>(WINDOW_SIZE)};
    };

    // The scheduler's calls back into the data manager.
    class CSchedulerHost final : public IRequestHost
    {
    public:
        explicit CSchedulerHost(CKYDataMgr& owner) : m_owner(owner) {}
        void WakeWorker() override;
        void ResumeLink() override;
        void PostUploadProgress(int done, int total) override;
        void PumpMessagesExcludingUserInput(int maxWaitMs) override;
        void BeginWaitCursor() override;
        void EndWaitCursor() override;

    private:
        CKYDataMgr& m_owner;
    };

    // --- The dispatcher (datamgr.cpp) ---
    // Whether a stored reply carries what its request asked for.
    ExchangeEnd JudgeExchange(const CDualMessage& pair) const;
    void Dispatch(CVelmorantDoc* doc, const CDualMessage& pair);
    bool HandlesOutsideOnline(std::uint32_t type) const;
    // The end of the upload is announced once the last reply has been applied.
    void NoteUploadEnded();
    void AnnounceUploadEndIfDrained();
    AppMode GetMode() const;
    LinkSettings GetSettings() const;
    static void Hint(CVelmorantDoc* doc, int hint, qint64 value = 0);

    // --- Status, session opening and device replies (datamgr_status.cpp) ---
    void OnStatusReply(CVelmorantDoc* doc, const CDualMessage& pair);
    void ProcessStatus(CVelmorantDoc* doc, std::span<const unsigned char> block, std::uint8_t flags);
    void CheckConfiguration(CVelmorantDoc* doc, std::span<const unsigned char> block);
    void OnUdpOpenSession(const CDualMessage& pair);
    void OnGetClock(const CMessage& reply);
    void OnComPortRange(const CMessage& reply);
    void OnFirmwareVersion(CVelmorantDoc* doc, const CMessage& reply);
    void OnGetLogging(const CMessage& reply);
    void OnGetLog(CVelmorantDoc* doc, const CMessage& reply);
    void OnReadMemory(CVelmorantDoc* doc, const CDualMessage& pair);
    void OnCommandLine(CVelmorantDoc* doc, const CMessage& reply);
    void OnGetSnmpConfig(const CMessage& reply);

    // --- Setup and live-status replies (datamgr_setup.cpp) ---
    void OnTrunkDefs(CVelmorantDoc* doc, const CDualMessage& pair);
    void OnTrunkStatus(CVelmorantDoc* doc, const CDualMessage& pair);
    void OnTrunkInspect(CVelmorantDoc* doc, const CDualMessage& pair);
    void OnTrunkSummary(CVelmorantDoc* doc, const CDualMessage& pair);
    void OnNames(CVelmorantDoc* doc, const CDualMessage& pair);
    void OnIcomValues(CVelmorantDoc* doc, const CDualMessage& pair);
    void OnIcomGroups(CVelmorantDoc* doc, const CDualMessage& pair);
    void OnIcomStatusExt(CVelmorantDoc* doc, const CDualMessage& pair);
    void OnPortStatus(CVelmorantDoc* doc, const CDualMessage& pair);
    void OnPortErrors(CVelmorantDoc* doc, const CDualMessage& pair);
    void OnOptions0(CVelmorantDoc* doc, const CMessage& reply);
    void OnOptionFlag(CVelmorantDoc* doc, const CMessage& reply);

    // --- The send session (datamgr_session.cpp) ---
    void OnSessionReply(const CDualMessage& pair);
    void OnRequestControl(const CMessage& reply);
    void OnBeginUpdate(const CMessage& reply);
    void OnUpdateStatus(const CMessage& reply);
    // A reply with the CTRL flag: control is gone, whatever the reply was.
    void OnControlLost(const CDualMessage& pair);
    // A refusal the session is told of: the Keyvaro refused to end the update or report on it
    // (the update cannot finish), or refused a setup message of the send (which then is never
    // reported as stored).
    void OnUpdateRefused(const CDualMessage& pair);
    // The dispatcher dropped a reply; an answer of another type to a session message fails the send.
    void OnDroppedReply(const CDualMessage& pair);
    // A session reply out of turn or malformed: the send fails, if one runs.
    void FailUnexpected();
    // Posts the failure and gives control back.
    void FailSend(int code);
    // The release reply: the session ends, UWM_SEND_COMPLETE telling how it went.
    void EndSession();
    bool CommitOverdue();

    CMemoryUnit& SelectedUnit();
    const CMemoryUnit& SelectedUnit() const;

    CRequestScheduler m_scheduler;
    CSchedulerHost m_schedulerHost{*this};
    IReplyShell* m_shell = nullptr;

    std::array<CMemoryUnit, NUM_MEMORY_UNITS> m_units;
    // Worker only: the unit of the memory read being exchanged.
    int m_memoryReadUnit = 0;
    // Worker only: log records taken since the last poll, and whether more wait for the next one.
    int m_logRecordsThisPoll = 0;
    bool m_logRecordsHeld = false;

    QString m_pendingCommand;
    QString m_lastAnswer;
    CConsoleHistory m_history;

    // Set at start-up and by every status block that reports a changed setup; the next status
    // processing then sets the clock and the logging.
    bool m_setupChangedLatch = true;
    bool m_uploadAtRebuild = false;
    std::function<QDateTime()> m_localClock;

    // The send session, user-interface thread.
    SendContent m_sendContent = SendContent::SetupChanges;
    bool m_sendCommitted = false;
    bool m_sendFailed = false;
    bool m_sendRefused = false;
    SendClock m_sendClock = &std::chrono::steady_clock::now;
    std::chrono::steady_clock::time_point m_sendDeadline;
    std::optional<std::chrono::steady_clock::time_point> m_busySince;
    int m_commitTimeoutMs = DEFAULT_COMMIT_TIMEOUT_MS;
    SendCompleteCode m_lastSendResult = SENDCOMPLETE_FAILED;

    // The upload's end waits until the replies stored before it have been dispatched.
    mutable std::mutex m_uploadLock;
    bool m_uploadEndPending = false;
    bool m_inDispatch = false;
};

// The data manager of the process, built with the process's application state (AppState()).
CKYDataMgr& theDataMgr();
