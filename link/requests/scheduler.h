// The request scheduler: every request manager, the three scheduling lists and the request entry
// points that the rest of the program calls. The data manager owns one scheduler for the whole
// process, forwards its entry points to it and asks it for the next request when the link worker
// has nothing more urgent to send.
//
// The scheduler's own lock makes each lifecycle operation whole and guards what the worker reads;
// it is taken after the data manager's state lock and before any manager's lock. Operations that
// wake or resume the worker must be called without the state lock held.
#pragma once

#include "link/linktiming.h"
#include "link/requests/alphamgr.h"
#include "link/requests/icommgrs.h"
#include "link/requests/miscrequestmgr.h"
#include "link/requests/trunkmgrs.h"
#include "platform/appstate.h"

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>

class CDualMessage;

// wParam of UWM_UPLOAD_PROGRESS when the upload could not be completed (-1 is the user's cancel).
inline constexpr int UPLOAD_FAILED_REFUSED = -3;   // the Keyvaro refused a request again and again
inline constexpr int UPLOAD_FAILED_LINK_LOST = -2; // the link failed, or the setup was rebuilt

// How the exchange of the request built last ended, when its reply was stored.
enum class ExchangeEnd
{
    Answered,    // the reply carries the data asked for
    Refused,     // refused, answered with another type, or with control lost: the data is missing
    Interrupted, // the session moved (a handover, a forgotten session): the data is missing
};

// What the scheduler asks of its owner. No call is made while a lock of the scheduler is held.
class IRequestHost
{
public:
    virtual ~IRequestHost() = default;
    // Sets the link worker's wake event; nothing while the link is closed (there is no worker).
    virtual void WakeWorker() = 0;
    // Resumes a paused link.
    virtual void ResumeLink() = 0;
    // Posts UWM_UPLOAD_PROGRESS (done, total) to the main frame; (0, 0) ends the progress, a
    // negative done (UPLOAD_FAILED_...) reports an upload that cannot be completed.
    virtual void PostUploadProgress(int done, int total) = 0;

    // The synchronous request form, user-interface thread. The pump dispatches the thread's waiting
    // events EXCEPT user input (keys, mouse: no command can start inside the wait; the shell uses
    // QEventLoop::ExcludeUserInputEvents), waiting at most maxWaitMs for one to arrive.
    virtual void PumpMessagesExcludingUserInput(int maxWaitMs) = 0;
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
};

class CRequestScheduler
{
public:
    static constexpr int NUM_NAME_MGRS = 4;
    static constexpr int NUM_ALPHA_MGRS = 8;
    static constexpr std::array<int, NUM_NAME_MGRS> NAME_WIDTHS{4, 6, 8, 16};
    // The longest one pump of a synchronous wait blocks, so that the time-out is noticed.
    static constexpr int SYNC_PUMP_SLICE_MS = 50;
    // The shortest time between two progress notices of a running upload.
    static constexpr int PROGRESS_INTERVAL_MS = 20;
    // How many times in a row what a manager's request asked for is asked again after it went
    // unanswered (each time after the link's own resends); once more, and it is given up.
    static constexpr int MAX_ASKED_AGAIN_IN_A_ROW = 3;

    // A monotonic clock in milliseconds.
    using Clock = std::function<std::int64_t()>;

    // Synchronous requests wait only while the state says ONLINE; the state must outlive the
    // scheduler.
    explicit CRequestScheduler(CAppState& state);
    CRequestScheduler(const CRequestScheduler&) = delete;
    CRequestScheduler& operator=(const CRequestScheduler&) = delete;

    // Not owned; null (the default) wakes, resumes, posts and pumps nothing.
    void SetHost(IRequestHost* host);
    // The synchronous request form waits timing.synchronousRequestMs for its reply.
    void SetTiming(const LinkTiming& timing);
    // Tests replace the clock of the synchronous wait.
    void SetClock(Clock clock);

    // --- Worker thread ---

    // The next request in scheduling order (list A, then lists B and C in turn); false when no
    // manager has one. While requests are not allowed only the misc requests go out. The caller
    // asks only while the link is not paused, holding its state lock.
    bool GetNextRequest(CMessage& message);
    // While the request built last is on its way, the one to send right after its answer is in:
    // false when there is none, when that request is not one of the managers' or is a misc one, or
    // when only a request that follows from its answer could come next.
    bool BuildAhead(CMessage& message);
    // The request built ahead goes out; false when there is none (requests were cancelled,
    // disabled or reset since), and the worker then sends nothing of it.
    bool CommitAhead();
    // The request built ahead does not go out: what it withdrew is pending again, uncounted.
    void DropAhead();
    // The reply to the oldest request on its way was stored: answered, its manager keeps nothing
    // more; otherwise what it asked for is pending again. A request built ahead and sent is the one
    // on its way from then on.
    void EndExchange(const CDualMessage& pair, ExchangeEnd how);
    // Asked before each choice of the next message: a request built last whose exchange stored no
    // reply failed (the link gave it up), and what it asked for is pending again. Beyond
    // MAX_ASKED_AGAIN_IN_A_ROW it is given up, and a running upload reports its failure.
    void ExchangeUnanswered();
    // A stored MT_GET_NAMES reply of an alpha category that reports the end of the intercom's alphas
    // (total 0, or the block reaches the total) ends that intercom in its manager.
    void CloseAlphaRange(const CDualMessage& pair);

    // --- User-interface thread ---

    // Takes a new copy of the Keyvaro configuration and the settings that request building reads.
    // Every entry point below does this itself; the owner calls it after changing either.
    void RefreshRequestContext();

    // Sizes every manager from the Keyvaro configuration (the misc requests keep their 27 and what
    // is pending, except waiting memory writes), sets the name widths, ends a running upload
    // progress as failed (what it read belongs to the setup being replaced) and allows requests.
    // The owner clears its own memory change marks.
    void ResetRequestManagers();
    // Stops accepting requests, ends a running upload progress as failed, then resumes a paused
    // link.
    void DisableRequests();
    // While requests are allowed: withdraws everything of lists A and B (the alphas go on); ends a
    // running upload progress.
    void CancelAllRequests();
    // While requests are allowed: all trunk definitions, intercom baud rates and ports, the option
    // blocks and all groups, with upload progress; the names and alphas too when the
    // IncludeAlphasInSetupFiles setting is on.
    void RequestFullUpload();
    // While requests are allowed: all intercom names and the alphas of every enabled category; the
    // progress total becomes the pending count.
    void RequestNamesAndAlphas();
    // The pending items of lists A, B and C; -1 while requests are not allowed.
    int CountPendingRequests() const;

    bool AreRequestsAllowed() const { return m_allowed.load(); }
    bool IsUploadProgressRunning() const { return m_uploadRunning.load(); }
    int GetUploadProgressTotal() const { return m_uploadTotal.load(); }

    // The entry points. Unless said otherwise each does nothing while requests are not allowed,
    // flags its items and wakes the worker. A negative trunk or intercom means all.
    void RequestTrunkDefs();
    void RequestTrunkStatus(int trunk);
    // With TksupvSupport only.
    void RequestMaintenanceMode(int trunk);
    void RequestNormalMode(int trunk);
    // Option block 0, and blocks 1-3 with TksupvSupport.
    void RequestTrunkOptions();
    // One trunk; a negative one flags nothing but still wakes.
    void RequestTrunkInspect(int trunk);
    // One entry; a negative one means the last (NumIntercoms).
    void RequestTrunkSummary(int index);
    // Baud rates, ports and the names of every width.
    void RequestIntercomSetup();
    void RequestIntercomStatus();
    void RequestIntercomErrors();
    // Baud rates, ports or names still pending (no wake, no allowed test).
    bool IsIntercomSetupPending() const;
    void RequestClearAllocations(int intercom);
    // Category 0-7, or every category for a negative one (8 or more: nothing); only enabled
    // categories are flagged, the worker is woken either way.
    void RequestAlphas(int category, int intercom);
    void RequestIntercomGroups();
    void RequestPortErrors0();
    void RequestClearPortErrors0();
    void RequestPortStatus2();
    void RequestPortErrors2();
    void RequestClearPortErrors2();

    // The memory unit the memory requests go to: 0 the connected Keyvaro, 1 its partner; false
    // (unchanged) for any other value.
    bool SelectMemoryUnit(int unit);
    int GetSelectedMemoryUnit() const { return m_selectedUnit.load(); }
    // The page at address of the selected unit.
    void RequestMemoryRead(std::uint32_t address);
    // The selected unit's changed bytes of the page at address, copied now. True when the write was
    // queued; the owner then clears its change marks (they have been handed to the link).
    bool RequestMemoryWrite(std::uint32_t address, const CBitArray& changed,
                            std::span<const std::uint8_t, CMiscRequestMgr::MEMORY_WINDOW_SIZE> values);
    // A write of the selected unit is queued and not yet built.
    bool IsMemoryWriteQueued() const;

    // These do not test whether requests are allowed.
    // The clock query, with TksupvSupport only.
    void RequestClock();
    void RequestSetClock();
    void RequestComPortRange();
    void RequestFirmwareVersion();
    void RequestLogging();
    // 1 on, 0 off; other values nothing.
    void SetLogging(int value);
    // The next record when more is set, else the first.
    void RequestLogRecords(bool more);
    // Queues a console command behind the others not yet sent; false (nothing queued, no wake) for
    // one that does not fit one message.
    bool QueueCommandLine(const QString& text);

    // The synchronous form of a misc request: outside MODE_ONLINE true at once (nothing sent);
    // otherwise flags the request, wakes the worker and pumps messages (no user input) under the
    // wait cursor until the reply clears the request's wait flag, at most the timing's
    // synchronousRequestMs.
    // True when it was cleared. The SNMP write sends the SNMP settings as they are now and clears
    // their change marks.
    bool RunMiscRequestAndWait(int index);
    // The reply handlers clear the wait flag of their misc request.
    void ClearWaitFlag(int index);
    bool IsWaitFlagSet(int index) const;

    // The managers, for the owner and for screens that test and flag them directly (while
    // requests are allowed, then WakeWorker).
    CTrunkDefsMgr& GetTrunkDefsMgr() { return m_trunkDefs; }
    CTrunkStatusMgr& GetTrunkStatusMgr() { return m_trunkStatus; }
    CMaintModeMgr& GetMaintModeMgr() { return m_maintMode; }
    CNormalModeMgr& GetNormalModeMgr() { return m_normalMode; }
    CTrunkInspectMgr& GetTrunkInspectMgr() { return m_trunkInspect; }
    CTrunkSummaryMgr& GetTrunkSummaryMgr() { return m_trunkSummary; }
    CMiscRequestMgr& GetMiscRequestMgr() { return m_misc; }
    // The name manager of NAME_WIDTHS[i]; null outside 0-3.
    CIcomNameMgr* GetIcomNameMgr(int i);
    CIcomBaudMgr& GetIcomBaudMgr() { return m_icomBaud; }
    CIcomPortMgr& GetIcomPortMgr() { return m_icomPort; }
    CIcomStatusMgr& GetIcomStatusMgr() { return m_icomStatus; }
    CIcomErrorsMgr& GetIcomErrorsMgr() { return m_icomErrors; }
    CClearIcomErrorsMgr& GetClearIcomErrorsMgr() { return m_clearIcomErrors; }
    CClearAllocationsMgr& GetClearAllocationsMgr() { return m_clearAllocations; }
    // Null for a category outside 0-7.
    CAlphaMgr* GetAlphaMgr(int category);
    CIcomGroupMgr& GetIcomGroupMgr() { return m_icomGroups; }
    // The context requests are built with now (a copy).
    CRequestContext GetRequestContext() const;

    void WakeWorker();

private:
    // Flags one misc request and wakes the worker.
    void FlagMisc(int index);
    void FlagNamesAndAlphasLocked();
    // Clears the progress flag under the lock; true when it was running.
    bool EndUploadProgressLocked();
    // GetNextRequest, or (ahead) BuildAhead.
    bool TakeRequest(CMessage& message, bool ahead);
    // The choice of the next request, for GetNextRequest or (ahead) BuildAhead; its manager.
    CRequestMgr* BuildLocked(CMessage& message, bool ahead);
    // After a request was chosen (built) or none was: whether to post progress, and what.
    bool NoteProgressLocked(bool built, int& done, int& total);
    // Puts the request in flight back after it went unanswered; the upload failure to report when
    // it was given up during an upload (else 0).
    int PutBackInFlightLocked(ExchangeEnd how, int failure);
    // The request built ahead is put back (or, with forget, forgotten) unsent.
    void DropAheadLocked(bool forget = false);
    // A request built ahead and sent becomes the one in flight.
    void PromoteAheadLocked();
    // Whether the request is one of those a full upload sends.
    bool IsUploadRequestLocked(const CRequestMgr& mgr, std::uint32_t type) const;
    // Posts the end of an upload: the failure, or (0, 0).
    void PostUploadEnd(int failure, int total);
    int CountPendingLocked() const;
    std::int64_t Now() const;

    // The managers, in the data manager's order.
    CTrunkDefsMgr m_trunkDefs;
    CTrunkStatusMgr m_trunkStatus;
    CMaintModeMgr m_maintMode;
    CNormalModeMgr m_normalMode;
    CTrunkInspectMgr m_trunkInspect;
    CTrunkSummaryMgr m_trunkSummary;
    CMiscRequestMgr m_misc;
    std::array<CIcomNameMgr, NUM_NAME_MGRS> m_names{
        CIcomNameMgr{NAME_WIDTHS[0]}, CIcomNameMgr{NAME_WIDTHS[1]}, CIcomNameMgr{NAME_WIDTHS[2]},
        CIcomNameMgr{NAME_WIDTHS[3]}};
    CIcomBaudMgr m_icomBaud;
    CIcomPortMgr m_icomPort;
    CIcomStatusMgr m_icomStatus;
    CIcomErrorsMgr m_icomErrors;
    CClearIcomErrorsMgr m_clearIcomErrors;
    CClearAllocationsMgr m_clearAllocations;
    std::array<CAlphaMgr, NUM_ALPHA_MGRS> m_alphas{CAlphaMgr{0}, CAlphaMgr{1}, CAlphaMgr{2}, CAlphaMgr{3},
                                                   CAlphaMgr{4}, CAlphaMgr{5}, CAlphaMgr{6}, CAlphaMgr{7}};
    CIcomGroupMgr m_icomGroups;

    // List A (priority), list B (round-robin) and list C (background).
    std::array<CRequestMgr*, 5> m_listA;
    std::array<CRequestMgr*, 11> m_listB;
    std::array<CRequestMgr*, NUM_ALPHA_MGRS> m_listC;

    // Guards the context and the scheduler variables, and makes the lifecycle operations whole.
    // Taken before any manager's lock.
    mutable std::mutex m_lock;
    CRequestContext m_context;
    // The next list B position to ask, and which list goes first: true B, false C.
    std::size_t m_roundRobin = 0;
    bool m_toggle = false;
    // Worker: the manager of the request on its way and the request's type, until its exchange ends.
    CRequestMgr* m_inFlight = nullptr;
    std::uint32_t m_inFlightType = 0;
    // Worker: the request built ahead, its type, and whether it went out (then it becomes the one in
    // flight once that one's exchange ends).
    CRequestMgr* m_ahead = nullptr;
    std::uint32_t m_aheadType = 0;
    bool m_aheadSent = false;

    std::atomic<bool> m_allowed{false};
    std::atomic<bool> m_uploadRunning{false};
    // When the last progress notice of the running upload went out (the clock's milliseconds).
    std::optional<std::int64_t> m_progressPostedAt;
    std::atomic<int> m_uploadTotal{0};
    std::atomic<int> m_selectedUnit{0};

    CAppState& m_appState;
    std::atomic<IRequestHost*> m_host{nullptr};
    // User-interface thread only.
    std::array<bool, NUM_MISC_REQUESTS> m_waitFlags{};
    int m_syncTimeoutMs = LinkTiming{}.synchronousRequestMs;
    Clock m_clock;
};
