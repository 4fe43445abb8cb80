/*
 * Decides which request the link sends next and tracks those on their way. The user-interface side
 * refreshes the copied configuration, flags items in the request managers and wakes the worker.
 * The worker takes a request, may build and commit a second one ahead, and reports how the
 * exchange ended: an answer settles the manager's record, a failure makes the items pending again
 * up to a limit. One lock guards the context and the requests in flight and ahead, and is taken
 * before a manager's own lock. Upload progress is measured by what the listed managers still have
 * pending.
 */
#include "link/requests/scheduler.h"

#include "link/catalogue/msgforms.h"
#include "link/catalogue/namemsgs.h"
#include "link/catalogue/payload.h"
#include "link/catalogue/resref.h"
#include "link/msgtypes.h"
#include "model/snmpconfig.h"
#include "platform/appstate.h"
#include "platform/settings.h"

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <utility>

namespace {
std::int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool IsMiscIndex(int index)
{
    return index >= 0 && index < NUM_MISC_REQUESTS;
}

// One item, or all of them for a negative index.
void AddOneOrAll(CRequestMgr& mgr, int index)
{
    if (index < 0)
        mgr.AddAll();
    else
        mgr.Add(static_cast<std::uint32_t>(index));
}
} // namespace

// Within lists A and C this order is the order of service: a manager gets its turn only when those
// before it built nothing. List B starts at a moving position instead.
CRequestScheduler::CRequestScheduler(CAppState& state)
    : m_listA{&m_misc, &m_clearAllocations, &m_clearIcomErrors, &m_trunkSummary, &m_trunkInspect},
      m_listB{&m_trunkStatus, &m_trunkDefs, &m_icomBaud, &m_icomPort, &m_icomStatus, &m_icomErrors,
              &m_icomGroups,  &m_names[0],  &m_names[1], &m_names[2], &m_names[3]},
      m_listC{&m_alphas[0], &m_alphas[1], &m_alphas[2], &m_alphas[3],
              &m_alphas[4], &m_alphas[5], &m_alphas[6], &m_alphas[7]},
      m_appState(state), m_clock(SteadyMs)
{}

void CRequestScheduler::SetHost(IRequestHost* host)
{
    m_host.store(host);
}

void CRequestScheduler::SetTiming(const LinkTiming& timing)
{
    m_syncTimeoutMs = timing.synchronousRequestMs;
}

// A replacement must count in milliseconds, since its differences are compared with millisecond
// limits. An empty one restores the steady clock.
void CRequestScheduler::SetClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(SteadyMs);
}

std::int64_t CRequestScheduler::Now() const
{
    return m_clock();
}

void CRequestScheduler::WakeWorker()
{
    if (IRequestHost* host = m_host.load())
        host->WakeWorker();
}

// Returns the manager that built the request, or null. List A is tried in order; then m_toggle
// picks B (true) or C (false), and if that list builds nothing the second pass tries the other.
// After a request from A or B the next turn goes to C, after one from C to B, so neither list can
// starve the other.
CRequestMgr* CRequestScheduler::BuildLocked(CMessage& message, bool ahead)
{
    CRequestMgr* builder = nullptr;
    const auto tryBuild = [&](CRequestMgr* mgr) {
        // Built ahead, a request goes out before the answer to the one on its way is in: never one
        // that follows from that answer.
        if (ahead && mgr == m_inFlight && !mgr->AllowsSecondInFlight())
            return false;
        if (!mgr->TryBuild(message, m_context))
            return false;
        builder = mgr;
        return true;
    };
    // While requests are not allowed, the misc manager is still served, so its requests do not
    // depend on ResetRequestManagers having set the sizes.
    if (!m_allowed.load()) {
        if (!ahead && tryBuild(&m_misc))
            m_toggle = false;
        return builder;
    }
    // The misc requests come first, and some follow from the answer to the one before: while they
    // may have work, nothing is built ahead.
    if (ahead && m_misc.MayHaveWork())
        return nullptr;
    for (CRequestMgr* mgr : m_listA) {
        if (tryBuild(mgr)) {
            m_toggle = false;
            return builder;
        }
    }
    // Lists B and C take turns request by request; list B rotates among its managers.
    for (int pass = 0; !builder && pass < 2; ++pass) {
        if (m_toggle) {
            for (std::size_t k = 0; k < m_listB.size(); ++k) {
                // m_roundRobin may equal the list's size. With 11 managers, a request built at
                // position 10 stores 11, and the remainder makes the next search start at 0.
                const std::size_t pos = (m_roundRobin + k) % m_listB.size();
                if (tryBuild(m_listB[pos])) {
                    m_roundRobin = pos + 1;
                    m_toggle = false;
                    break;
                }
            }
        } else {
            for (CRequestMgr* mgr : m_listC) {
                if (tryBuild(mgr)) {
                    m_toggle = true;
                    break;
                }
            }
        }
        // Two fruitless passes flip the toggle twice and so leave the turn where it was.
        if (!builder)
            m_toggle = !m_toggle;
    }
    return builder;
}

// Returns whether a notice is due. When nothing could be built the upload is over, and 0 of 0 is
// the notice for its end.
bool CRequestScheduler::NoteProgressLocked(bool built, int& done, int& total)
{
    if (!m_uploadRunning.load())
        return false;
    if (!built) {
        m_uploadRunning.store(false);
        done = total = 0;
        return true;
    }
    // At most one progress notice per interval: one per request would wake the user-interface
    // thread once per exchange of a quick link. The count of what is pending walks every manager,
    // so it is taken only for a notice.
    const std::int64_t now = Now();
    if (m_progressPostedAt && now - *m_progressPostedAt < PROGRESS_INTERVAL_MS)
        return false;
    m_progressPostedAt = now;
    total = m_uploadTotal.load();
    // Items flagged during the upload can push the pending count above the total, hence the lower
    // bound. With a total of 40 and 25 pending, 15 are done; the items of the request just taken
    // already count as done.
    done = std::max(0, total - CountPendingLocked());
    return true;
}

bool CRequestScheduler::GetNextRequest(CMessage& message)
{
    return TakeRequest(message, false);
}

bool CRequestScheduler::BuildAhead(CMessage& message)
{
    return TakeRequest(message, true);
}

// Without ahead the request becomes the one in flight; with it, the request waits in m_ahead until
// CommitAhead. The managers' records and these pointers must change in step, so both happen under
// the lock.
bool CRequestScheduler::TakeRequest(CMessage& message, bool ahead)
{
    CRequestMgr* builder = nullptr;
    bool postProgress = false;
    int done = 0;
    int total = 0;
    {
        std::lock_guard lock(m_lock);
        if (ahead) {
            if (!m_inFlight || m_inFlight == &m_misc || m_ahead)
                return false;
        } else if (m_ahead && !m_aheadSent) {
            // A request built ahead that is still here never went out.
            DropAheadLocked();
        }
        builder = BuildLocked(message, ahead);
        if (builder && ahead) {
            builder->SetNewestUnsent(true);
            m_ahead = builder;
            m_aheadType = message.GetType();
            m_aheadSent = false;
        } else if (builder) {
            m_inFlight = builder;
            m_inFlightType = message.GetType();
        }
        // Only the choice of what to send next finds the end of an upload: while a request is
        // built ahead, the one on its way may still fail and be asked again.
        if (builder || !ahead)
            postProgress = NoteProgressLocked(builder != nullptr, done, total);
    }
    if (postProgress) {
        if (IRequestHost* host = m_host.load())
            host->PostUploadProgress(done, total);
    }
    return builder != nullptr;
}

// To be called once the request from BuildAhead has gone out. If the earlier exchange has ended
// meanwhile, nothing else would promote this one, so it is done here; otherwise the end of that
// exchange does it.
bool CRequestScheduler::CommitAhead()
{
    std::lock_guard lock(m_lock);
    if (!m_ahead || m_aheadSent)
        return false;
    m_ahead->SetNewestUnsent(false);
    m_aheadSent = true;
    // With nothing else on its way it is the request in flight at once.
    if (!m_inFlight)
        PromoteAheadLocked();
    return true;
}

void CRequestScheduler::DropAhead()
{
    std::lock_guard lock(m_lock);
    if (m_ahead && !m_aheadSent)
        DropAheadLocked();
}

// The pointer is cleared as the manager settles the request, so the same one is not put back
// twice.
void CRequestScheduler::DropAheadLocked(bool forget)
{
    std::exchange(m_ahead, nullptr)->PutBackNewest(forget);
    m_aheadSent = false;
}

// A request that has not gone yet stays ahead, and CommitAhead promotes it later.
void CRequestScheduler::PromoteAheadLocked()
{
    if (!m_ahead || !m_aheadSent)
        return;
    m_inFlight = std::exchange(m_ahead, nullptr);
    m_inFlightType = m_aheadType;
    m_aheadSent = false;
}

// There is no pair to match here, so the request in flight is taken as it is. It counts as a
// failed try just like a refusal, but an upload it ends is reported as a lost link.
void CRequestScheduler::ExchangeUnanswered()
{
    int failure = 0;
    int total = 0;
    {
        std::lock_guard lock(m_lock);
        if (!m_inFlight)
            return;
        failure = PutBackInFlightLocked(ExchangeEnd::Refused, UPLOAD_FAILED_LINK_LOST);
        total = m_uploadTotal.load();
    }
    if (failure != 0)
        PostUploadEnd(failure, total);
}

void CRequestScheduler::EndExchange(const CDualMessage& pair, ExchangeEnd how)
{
    int failure = 0;
    int total = 0;
    {
        std::lock_guard lock(m_lock);
        // A pair of another type does not belong to the request in flight and must not settle it.
        if (!m_inFlight || pair.GetRequest().GetType() != m_inFlightType)
            return;
        if (how == ExchangeEnd::Answered) {
            // Answered moves the manager's second record up just as PromoteAheadLocked moves the
            // pointer up. One without the other would credit the next result to the wrong items.
            m_inFlight->Answered();
            m_inFlight = nullptr;
            PromoteAheadLocked();
            return;
        }
        failure = PutBackInFlightLocked(how, UPLOAD_FAILED_REFUSED);
        total = m_uploadTotal.load();
    }
    if (failure != 0)
        PostUploadEnd(failure, total);
}

// Returns the failure code to post once the lock is released, or 0 when no upload was ended.
int CRequestScheduler::PutBackInFlightLocked(ExchangeEnd how, int failure)
{
    CRequestMgr* mgr = std::exchange(m_inFlight, nullptr);
    // Copied first, because the promotion below can overwrite m_inFlightType.
    const std::uint32_t type = m_inFlightType;
    // The request sent after it is the one in flight now.
    PromoteAheadLocked();
    if (how == ExchangeEnd::Interrupted) {
        mgr->PutBackUncounted();
        return 0;
    }
    // Past the limit the items stay withdrawn. The kind of request is tested before the upload is
    // ended, so giving up on a trunk status request, for example, leaves a running upload alone.
    if (mgr->PutBack(MAX_ASKED_AGAIN_IN_A_ROW))
        return 0;
    // Given up: an upload running now cannot be completed without it.
    return IsUploadRequestLocked(*mgr, type) && EndUploadProgressLocked() ? failure : 0;
}

// The misc manager serves many kinds of request, so there the message type decides; the other
// managers are told apart by address. Names and alphas count even when the running upload did not
// include them.
bool CRequestScheduler::IsUploadRequestLocked(const CRequestMgr& mgr, std::uint32_t type) const
{
    if (&mgr == &m_misc) {
        return type == MT_GET_OPTIONS_0 || type == MT_GET_OPTIONS_0_EXT || type == MT_GET_OPTIONS_1 ||
               type == MT_GET_OPTIONS_2 || type == MT_GET_OPTIONS_3;
    }
    const auto in = [&mgr](const auto& mgrs) {
        return std::any_of(mgrs.begin(), mgrs.end(), [&mgr](const auto& m) { return &m == &mgr; });
    };
    return &mgr == &m_trunkDefs || &mgr == &m_icomBaud || &mgr == &m_icomPort || &mgr == &m_icomGroups ||
           in(m_names) || in(m_alphas);
}

// A failure code travels in the place of the done count, with the total beside it.
void CRequestScheduler::PostUploadEnd(int failure, int total)
{
    if (IRequestHost* host = m_host.load())
        host->PostUploadProgress(failure, failure != 0 ? total : 0);
}

// Calls CloseRange when the request reached the end of the list. With a total of 120 in the reply,
// a request from 100 for 50 ends at 120 and closes the range; one from 50 for 50 ends at 100 and
// leaves it open. A total of 0 closes it as well.
void CRequestScheduler::CloseAlphaRange(const CDualMessage& pair)
{
    KYNamesRequest request;
    const CMessage& reply = pair.GetReply();
    if (!ReadGetNamesRequest(pair.GetRequest(), request) || reply.GetType() != MT_GET_NAMES ||
        reply.GetDataLength() < 2)
        return;
    const int category = AlphaTypeToCategory(request.Selector.Category);
    if (request.Selector.Category == kNameCategoryIntercoms || category < 0 || category >= NUM_ALPHA_MGRS)
        return;
    const int total = CPayloadReader(reply.GetData()).U16();
    const int end = std::min(request.Selector.Start + request.Selector.Count, total);
    if (total == 0 || end == total)
        m_alphas[static_cast<std::size_t>(category)].CloseRange();
}

// Reads the live configuration and settings, so it belongs on the user-interface thread. The copy
// is made before the lock is taken, which keeps the worker waiting only for the move.
void CRequestScheduler::RefreshRequestContext()
{
    CRequestContext context{theKeyvaroConfig(), theSettings().AllocInSeconds};
    std::lock_guard lock(m_lock);
    m_context = std::move(context);
}

CIcomNameMgr* CRequestScheduler::GetIcomNameMgr(int i)
{
    return i >= 0 && i < NUM_NAME_MGRS ? &m_names[static_cast<std::size_t>(i)] : nullptr;
}

CAlphaMgr* CRequestScheduler::GetAlphaMgr(int category)
{
    return category >= 0 && category < NUM_ALPHA_MGRS ? &m_alphas[static_cast<std::size_t>(category)]
                                                      : nullptr;
}

CRequestContext CRequestScheduler::GetRequestContext() const
{
    std::lock_guard lock(m_lock);
    return m_context;
}

// True only for the caller that found the upload running, so its end is not posted twice.
bool CRequestScheduler::EndUploadProgressLocked()
{
    return m_uploadRunning.exchange(false);
}

// SetSize drops the pending items and built records of the resized managers. That is why
// m_inFlight and m_ahead are simply cleared, with no put-back, and a late result then finds
// nothing in flight. The misc manager is not resized and keeps its request.
void CRequestScheduler::ResetRequestManagers()
{
    RefreshRequestContext();
    bool ended = false;
    int total = 0;
    {
        std::lock_guard lock(m_lock);
        const CKeyvaroConfig& config = m_context.Config;
        const std::uint32_t trunks = config.GetNumTrunks();
        const std::uint32_t intercoms = config.GetNumIntercoms();
        for (CRequestMgr* mgr : std::initializer_list<CRequestMgr*>{
                 &m_trunkDefs, &m_trunkStatus, &m_maintMode, &m_normalMode, &m_trunkInspect})
            mgr->SetSize(trunks);
        m_trunkSummary.SetSize(intercoms + 1);
        for (std::size_t i = 0; i < m_names.size(); ++i) {
            m_names[i].SetSize(intercoms);
            m_names[i].SetWidth(NAME_WIDTHS[i]);
        }
        for (CRequestMgr* mgr :
             std::initializer_list<CRequestMgr*>{&m_icomBaud, &m_icomPort, &m_icomStatus, &m_icomErrors,
                                                 &m_clearIcomErrors, &m_clearAllocations})
            mgr->SetSize(intercoms);
        for (CAlphaMgr& mgr : m_alphas)
            mgr.SetSize(intercoms);
        m_icomGroups.SetSize(config.GetNumGroups());
        // Memory edits of the previous setup are not written to this one.
        m_misc.Remove(MISC_WRITE_MEMORY_0);
        m_misc.Remove(MISC_WRITE_MEMORY_1);
        // A request on its way was built for the previous sizes (one built ahead never is misc).
        if (m_inFlight != &m_misc)
            m_inFlight = nullptr;
        m_ahead = nullptr;
        m_aheadSent = false;
        ended = EndUploadProgressLocked();
        total = m_uploadTotal.load();
        // Set last and under the lock, so the worker does not build from managers of mixed sizes.
        m_allowed.store(true);
    }
    if (ended)
        PostUploadEnd(UPLOAD_FAILED_LINK_LOST, total);
}

// Pending items and the request in flight are kept, and misc requests go on being built. A running
// upload ends as a lost link.
void CRequestScheduler::DisableRequests()
{
    bool ended = false;
    int total = 0;
    {
        std::lock_guard lock(m_lock);
        m_allowed.store(false);
        // Asked again once requests are allowed again.
        if (m_ahead && !m_aheadSent)
            DropAheadLocked();
        ended = EndUploadProgressLocked();
        total = m_uploadTotal.load();
    }
    if (ended)
        PostUploadEnd(UPLOAD_FAILED_LINK_LOST, total);
    if (IRequestHost* host = m_host.load())
        host->ResumeLink();
}

// Empties lists A and B; the alphas of list C keep their items, including those built ahead. An
// upload stopped this way ends with 0 of 0, like a finished one, and not with a failure code.
void CRequestScheduler::CancelAllRequests()
{
    bool ended = false;
    {
        std::lock_guard lock(m_lock);
        if (!m_allowed.load())
            return;
        // A request of theirs built ahead does not go out.
        const auto withdrawn = [this](const auto& list) {
            return std::find(list.begin(), list.end(), m_ahead) != list.end();
        };
        // The pointer has to go too: left set, CommitAhead would still accept a request whose
        // items were removed.
        if (m_ahead && !m_aheadSent && (withdrawn(m_listA) || withdrawn(m_listB)))
            DropAheadLocked(true);
        for (CRequestMgr* mgr : m_listA)
            mgr->RemoveAll();
        for (CRequestMgr* mgr : m_listB)
            mgr->RemoveAll();
        ended = EndUploadProgressLocked();
    }
    if (ended) {
        if (IRequestHost* host = m_host.load())
            host->PostUploadProgress(0, 0);
    }
}

void CRequestScheduler::RequestFullUpload()
{
    if (!AreRequestsAllowed())
        return;
    // Refreshed before anything is flagged, since the worker may build from the context as soon as
    // it finds an item.
    RefreshRequestContext();
    {
        // Flagged and counted under the lock, so that the worker never reports progress against a
        // total that is not yet the upload's.
        std::lock_guard lock(m_lock);
        m_trunkDefs.AddAll();
        m_icomBaud.AddAll();
        m_icomPort.AddAll();
        m_misc.Add(MISC_OPTIONS_0);
        if (HasTrunkSupervision(m_context.Config)) {
            m_misc.Add(MISC_OPTIONS_1);
            m_misc.Add(MISC_OPTIONS_2);
            m_misc.Add(MISC_OPTIONS_3);
        }
        m_icomGroups.AddAll();
        m_uploadRunning.store(true);
        m_progressPostedAt.reset();
        if (theSettings().IncludeAlphasInSetupFiles)
            FlagNamesAndAlphasLocked();
        // Counted after the last flag is set. Items still pending from earlier calls belong to the
        // total, because the progress count includes them too.
        m_uploadTotal.store(CountPendingLocked());
    }
    WakeWorker();
}

void CRequestScheduler::RequestNamesAndAlphas()
{
    if (!AreRequestsAllowed())
        return;
    RefreshRequestContext();
    {
        std::lock_guard lock(m_lock);
        FlagNamesAndAlphasLocked();
        // An upload already running measures its progress against this new total from here on.
        m_uploadTotal.store(CountPendingLocked());
    }
    WakeWorker();
}

void CRequestScheduler::FlagNamesAndAlphasLocked()
{
    for (CIcomNameMgr& mgr : m_names)
        mgr.AddAll();
    for (CAlphaMgr& mgr : m_alphas) {
        if (IsAlphaCategoryEnabled(mgr.GetCategory(), m_context.Config))
            mgr.AddAll();
    }
}

// Takes the managers' locks one after another while the scheduler's is held. Code holding a
// manager's lock must therefore not take the scheduler's, or two threads could block each other.
int CRequestScheduler::CountPendingLocked() const
{
    std::uint32_t n = 0;
    for (const CRequestMgr* mgr : m_listA)
        n += mgr->GetPendingCount();
    for (const CRequestMgr* mgr : m_listB)
        n += mgr->GetPendingCount();
    for (const CRequestMgr* mgr : m_listC)
        n += mgr->GetPendingCount();
    return static_cast<int>(n);
}

// Returns -1 when requests are not allowed, as distinct from 0 for nothing pending.
int CRequestScheduler::CountPendingRequests() const
{
    if (!AreRequestsAllowed())
        return -1;
    std::lock_guard lock(m_lock);
    return CountPendingLocked();
}

void CRequestScheduler::RequestTrunkDefs()
{
    if (!AreRequestsAllowed())
        return;
    RefreshRequestContext();
    // The manager's own lock covers a single change like this one, so the scheduler's is not held.
    // The worker is woken last, when the items are in place.
    m_trunkDefs.AddAll();
    WakeWorker();
}

void CRequestScheduler::RequestTrunkStatus(int trunk)
{
    if (!AreRequestsAllowed())
        return;
    RefreshRequestContext();
    AddOneOrAll(m_trunkStatus, trunk);
    WakeWorker();
}

void CRequestScheduler::RequestMaintenanceMode(int trunk)
{
    if (!AreRequestsAllowed() || !HasTrunkSupervision(theKeyvaroConfig()))
        return;
    RefreshRequestContext();
    AddOneOrAll(m_maintMode, trunk);
    WakeWorker();
}

void CRequestScheduler::RequestNormalMode(int trunk)
{
    if (!AreRequestsAllowed() || !HasTrunkSupervision(theKeyvaroConfig()))
        return;
    RefreshRequestContext();
    AddOneOrAll(m_normalMode, trunk);
    WakeWorker();
}

void CRequestScheduler::RequestTrunkOptions()
{
    if (!AreRequestsAllowed())
        return;
    RefreshRequestContext();
    m_misc.Add(MISC_OPTIONS_0);
    if (HasTrunkSupervision(theKeyvaroConfig())) {
        m_misc.Add(MISC_OPTIONS_1);
        m_misc.Add(MISC_OPTIONS_2);
        m_misc.Add(MISC_OPTIONS_3);
    }
    WakeWorker();
}

// A negative trunk flags nothing here, whereas RequestTrunkStatus takes it as all trunks.
void CRequestScheduler::RequestTrunkInspect(int trunk)
{
    if (!AreRequestsAllowed())
        return;
    RefreshRequestContext();
    if (trunk >= 0)
        m_trunkInspect.Add(static_cast<std::uint32_t>(trunk));
    WakeWorker();
}

void CRequestScheduler::RequestTrunkSummary(int index)
{
    if (!AreRequestsAllowed())
        return;
    RefreshRequestContext();
    if (index < 0) {
        // The set has one entry more than there are intercoms, and a negative index asks for that
        // last one: with 8 intercoms the count is 9 and index 8 is flagged.
        const std::uint32_t count = m_trunkSummary.GetCount();
        if (count > 0)
            m_trunkSummary.Add(count - 1);
    } else {
        m_trunkSummary.Add(static_cast<std::uint32_t>(index));
    }
    WakeWorker();
}

void CRequestScheduler::RequestIntercomSetup()
{
    if (!AreRequestsAllowed())
        return;
    RefreshRequestContext();
    m_icomBaud.AddAll();
    m_icomPort.AddAll();
    for (CIcomNameMgr& mgr : m_names)
        mgr.AddAll();
    WakeWorker();
}

void CRequestScheduler::RequestIntercomStatus()
{
    if (!AreRequestsAllowed())
        return;
    RefreshRequestContext();
    m_icomStatus.AddAll();
    WakeWorker();
}

void CRequestScheduler::RequestIntercomErrors()
{
    if (!AreRequestsAllowed())
        return;
    RefreshRequestContext();
    m_icomErrors.AddAll();
    WakeWorker();
}

// Asks the managers of RequestIntercomSetup one by one, so the result is no snapshot of a single
// moment. With the base HasPending, a request that has gone out but is unanswered no longer
// counts.
bool CRequestScheduler::IsIntercomSetupPending() const
{
    if (m_icomBaud.HasPending() || m_icomPort.HasPending())
        return true;
    return std::any_of(m_names.begin(), m_names.end(),
                       [](const CIcomNameMgr& mgr) { return mgr.HasPending(); });
}

void CRequestScheduler::RequestClearAllocations(int intercom)
{
    if (!AreRequestsAllowed())
        return;
    RefreshRequestContext();
    AddOneOrAll(m_clearAllocations, intercom);
    WakeWorker();
}

// A negative category means all categories, a negative intercom all intercoms. A category that is
// not enabled is skipped even when it is named.
void CRequestScheduler::RequestAlphas(int category, int intercom)
{
    if (!AreRequestsAllowed() || category >= NUM_ALPHA_MGRS)
        return;
    RefreshRequestContext();
    const CKeyvaroConfig& config = theKeyvaroConfig();
    for (CAlphaMgr& mgr : m_alphas) {
        if ((category < 0 || mgr.GetCategory() == category) &&
            IsAlphaCategoryEnabled(mgr.GetCategory(), config))
            AddOneOrAll(mgr, intercom);
    }
    WakeWorker();
}

void CRequestScheduler::RequestIntercomGroups()
{
    if (!AreRequestsAllowed())
        return;
    RefreshRequestContext();
    m_icomGroups.AddAll();
    WakeWorker();
}

// Does not ask whether requests are allowed, since misc requests are built either way; callers
// that depend on it test first.
void CRequestScheduler::FlagMisc(int index)
{
    RefreshRequestContext();
    m_misc.Add(static_cast<std::uint32_t>(index));
    WakeWorker();
}

void CRequestScheduler::RequestPortErrors0()
{
    if (AreRequestsAllowed())
        FlagMisc(MISC_PORT_ERRORS_0);
}

void CRequestScheduler::RequestClearPortErrors0()
{
    if (AreRequestsAllowed())
        FlagMisc(MISC_CLEAR_PORT_ERRORS_0);
}

void CRequestScheduler::RequestPortStatus2()
{
    if (AreRequestsAllowed())
        FlagMisc(MISC_PORT_STATUS_2);
}

void CRequestScheduler::RequestPortErrors2()
{
    if (AreRequestsAllowed())
        FlagMisc(MISC_PORT_ERRORS_2);
}

void CRequestScheduler::RequestClearPortErrors2()
{
    if (AreRequestsAllowed())
        FlagMisc(MISC_CLEAR_PORT_ERRORS_2);
}

// A unit out of range leaves the selection as it was. Memory requests pass on the unit selected at
// the time of the call.
bool CRequestScheduler::SelectMemoryUnit(int unit)
{
    if (unit < 0 || unit >= CMiscRequestMgr::NUM_MEMORY_UNITS)
        return false;
    std::lock_guard lock(m_lock);
    m_selectedUnit.store(unit);
    return true;
}

void CRequestScheduler::RequestMemoryRead(std::uint32_t address)
{
    if (!AreRequestsAllowed())
        return;
    RefreshRequestContext();
    if (m_misc.QueueMemoryRead(GetSelectedMemoryUnit(), address))
        WakeWorker();
}

// True means that the write is queued, not that it has reached the Keyvaro.
bool CRequestScheduler::RequestMemoryWrite(
    std::uint32_t address, const CBitArray& changed,
    std::span<const std::uint8_t, CMiscRequestMgr::MEMORY_WINDOW_SIZE> values)
{
    if (!AreRequestsAllowed())
        return false;
    RefreshRequestContext();
    if (!m_misc.QueueMemoryWrite(GetSelectedMemoryUnit(), address, changed, values))
        return false;
    WakeWorker();
    return true;
}

bool CRequestScheduler::IsMemoryWriteQueued() const
{
    return m_misc.IsMemoryWriteQueued(GetSelectedMemoryUnit());
}

void CRequestScheduler::RequestClock()
{
    if (HasTrunkSupervision(theKeyvaroConfig()))
        FlagMisc(MISC_GET_CLOCK);
}

void CRequestScheduler::RequestSetClock()
{
    FlagMisc(MISC_SET_CLOCK);
}

void CRequestScheduler::RequestComPortRange()
{
    FlagMisc(MISC_COM_PORT_RANGE);
}

void CRequestScheduler::RequestFirmwareVersion()
{
    FlagMisc(MISC_FIRMWARE_VERSION);
}

void CRequestScheduler::RequestLogging()
{
    FlagMisc(MISC_GET_LOGGING);
}

// Values other than 0 and 1 are ignored.
void CRequestScheduler::SetLogging(int value)
{
    if (value == 1)
        FlagMisc(MISC_LOGGING_ON);
    else if (value == 0)
        FlagMisc(MISC_LOGGING_OFF);
}

void CRequestScheduler::RequestLogRecords(bool more)
{
    FlagMisc(more ? MISC_LOG_NEXT : MISC_LOG_FIRST);
}

bool CRequestScheduler::QueueCommandLine(const QString& text)
{
    if (!m_misc.QueueCommandLine(text))
        return false;
    WakeWorker();
    return true;
}

// Holds the caller in a message pump until ClearWaitFlag reports the reply or the time is up, so
// other handlers can run inside this call. Offline, any request but the SNMP write returns true at
// once without being sent.
bool CRequestScheduler::RunMiscRequestAndWait(int index)
{
    if (!IsMiscIndex(index))
        return false;
    m_waitFlags[static_cast<std::size_t>(index)] = false;
    // Offline a read has nothing newer to bring, but a write that was never sent is not done.
    if (m_appState.GetMode() != MODE_ONLINE)
        return index != MISC_SET_SNMP_CONFIG;
    // Loaded once, so the wait cursor begins and ends on the same host even if SetHost is called
    // during the pump.
    IRequestHost* host = m_host.load();
    if (host)
        host->BeginWaitCursor();
    // Raised before the request is queued; raised later, it could hide an answer that had already
    // cleared it.
    m_waitFlags[static_cast<std::size_t>(index)] = true;
    RefreshRequestContext();
    if (index == MISC_SET_SNMP_CONFIG) {
        m_misc.QueueSnmpConfig(theSNMPConfig());
        theSNMPConfig().ClearMarks();
    } else {
        m_misc.Add(static_cast<std::uint32_t>(index));
    }
    WakeWorker();
    // Without a host nothing dispatches the reply, so there is nothing to wait for.
    const std::int64_t start = Now();
    while (host && m_waitFlags[static_cast<std::size_t>(index)]) {
        // Computed anew on each turn, so the pumps together keep to one time limit. With 10 ms
        // left the pump is given at most 10 ms, and otherwise at most one slice.
        const std::int64_t left = m_syncTimeoutMs - (Now() - start);
        if (left <= 0)
            break;
        host->PumpMessagesExcludingUserInput(
            static_cast<int>(std::min<std::int64_t>(left, SYNC_PUMP_SLICE_MS)));
    }
    if (host)
        host->EndWaitCursor();
    // Read before the flag is cleared below, which would make any call look answered. Without a
    // host the loop is skipped, the flag still stands and the result is false.
    const bool answered = !m_waitFlags[static_cast<std::size_t>(index)];
    // A late reply finds no wait; a write given up must not reach the Keyvaro after the user was
    // told it may not have been applied.
    m_waitFlags[static_cast<std::size_t>(index)] = false;
    if (!answered && index == MISC_SET_SNMP_CONFIG)
        m_misc.Withdraw(index);
    return answered;
}

// Ends the wait of RunMiscRequestAndWait for this index; an index outside the table is ignored and
// does not touch the array.
void CRequestScheduler::ClearWaitFlag(int index)
{
    if (IsMiscIndex(index))
        m_waitFlags[static_cast<std::size_t>(index)] = false;
}

bool CRequestScheduler::IsWaitFlagSet(int index) const
{
    return IsMiscIndex(index) && m_waitFlags[static_cast<std::size_t>(index)];
}
