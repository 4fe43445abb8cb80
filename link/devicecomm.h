// The device-link engine: owns the frame codec (and through it the transport), the request and
// reply queues, the session state machine and the worker that performs every exchange. The data
// manager is its one subclass: it adds the request managers, the reply dispatcher and the
// handling of the send session's replies.
//
// Locks: the state lock guards the session state and the flags; the request-queue and reply-queue
// locks guard only their lists. The worker takes its worker lock, then the state lock (choosing a
// message), then a queue lock or a request manager's lock. The user-interface thread releases the
// state lock before it wakes, pauses or resumes the worker; every operation here that changes the
// session on the user-interface thread wakes the worker itself, after releasing the lock.
#pragma once

#include "link/callbacks.h"
#include "link/commworker.h"
#include "link/linkevents.h"
#include "link/linklock.h"
#include "link/linktiming.h"
#include "link/message.h"
#include "link/replyqueue.h"
#include "link/sendall.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

class CComm;
class CCommUDP;
class CMsgFrame;
class COrvenUDPFrame;
class CVelmorantDoc;

// What GetNextMessage tells the worker to do with the message it filled.
enum NextMessageCode : int
{
    NEXTMSG_SEQUENCED = 0,    // number it and send it framed
    NEXTMSG_RAW = 1,          // send the data bytes unframed, sequence 0
    NEXTMSG_IDLE_RAW = -1,    // the idle poll unframed, only after a quiet wait
    NEXTMSG_IDLE_FRAMED = -2, // the idle poll framed with sequence 0, only after a quiet wait
    NEXTMSG_NONE = -3,        // nothing to send
};

inline bool IsIdlePoll(int code)
{
    return code == NEXTMSG_IDLE_RAW || code == NEXTMSG_IDLE_FRAMED;
}

enum SessionState : int
{
    SESSION_IDLE = 0,            // no session; nothing is sent, not even idle polls
    SESSION_UDP_OPEN = 1,        // UDP: open a session (or first ask for the partner's address)
    SESSION_UDP_OPENING = 2,     // UDP: waiting for the session-open reply
    SESSION_CONNECT = 3,         // send the connect poll
    SESSION_CONNECTING = 4,      // waiting for the status reply to the connect poll
    SESSION_READY = 5,           // connected; requests flow
    SESSION_DISCONNECT = 6,      // send the disconnect byte
    SESSION_REQUEST_CONTROL = 7, // send MT_REQUEST_CONTROL
    SESSION_AWAIT_CONTROL = 8,   // waiting for its reply
    SESSION_BEGIN_UPDATE = 9,    // send MT_BEGIN_UPDATE
    SESSION_AWAIT_UPDATE = 10,   // waiting for its reply
    SESSION_UPDATE_ENGAGED = 11, // the user-interface thread fills the request queue
    SESSION_SENDING = 12,        // queued messages go out one by one
    SESSION_SENT = 13,           // the queue is empty; waiting for the commit to start
    SESSION_COMMIT = 14,         // send MT_END_UPDATE
    SESSION_POLL_UPDATE = 15,    // send MT_UPDATE_STATUS
    SESSION_AWAIT_END = 16,      // waiting for the reply to either
    SESSION_RELEASE = 17,        // send MT_RELEASE_CONTROL
    SESSION_RELEASED = 18,       // waiting for its reply
};

// States in which the link was lost and is being restored: a send session went with it.
inline bool IsLinkLostState(int state)
{
    switch (state) {
    case SESSION_IDLE:
    case SESSION_UDP_OPEN:
    case SESSION_UDP_OPENING:
    case SESSION_CONNECT:
    case SESSION_CONNECTING:
    case SESSION_DISCONNECT:
        return true;
    default:
        return false;
    }
}

// Session address words of the UDP frame that are never a session: "refused or unknown" and
// "handed over to the partner".
inline constexpr std::uint16_t SESSION_ADDRESS_NONE = 0xFFFF;
inline constexpr std::uint16_t SESSION_ADDRESS_HANDED_OVER = 0xFFFE;

// How the engine took an MT_UDP_OPEN_SESSION reply.
enum class UdpSessionAnswer
{
    Accepted, // the session is open; the link connects
    Refused,  // the Keyvaro refused a session: the link is idle, the application goes to FILE mode
    Ignored,  // not a session-open reply for the session being opened
};

class CDEVICEComm
{
public:
    // The state must outlive the engine.
    explicit CDEVICEComm(CAppState& state);
    // A subclass closes the link in its own destructor: the worker calls its overrides.
    virtual ~CDEVICEComm();
    CDEVICEComm(const CDEVICEComm&) = delete;
    CDEVICEComm& operator=(const CDEVICEComm&) = delete;

    // --- Set-up, user-interface thread ---------------------------------------------------------

    // The application's mode and link flags.
    CAppState& AppState() const { return m_appState; }
    // Not owned; installed at start-up. Without a host no partner address is resolved at Open.
    void SetLinkHost(ILinkHost* host) { m_host = host; }
    ILinkHost* GetLinkHost() const { return m_host; }
    // Takes effect at the next Open.
    void SetTiming(const LinkTiming& timing) { m_timing = timing; }
    const LinkTiming& GetTiming() const { return m_timing; }
    // Set by the link configuration before Open for a "NET:" link.
    void SetUDPMode(bool udp) { m_udp.store(udp); }
    bool IsUDPMode() const { return m_udp.load(); }

    // Copies the host's logging flags and AllocInSeconds setting for the worker; Open does it, and
    // the application calls it whenever it changes one of them.
    void RefreshHostValues();
    int GetWorkerLogging() const { return m_workerLogging.load(); }
    bool IsWorkerLoggingHeldOff() const { return m_workerLoggingHeldOff.load(); }
    bool GetWorkerAllocInSeconds() const { return m_workerAllocInSeconds.load(); }

    // --- Link, user-interface thread -----------------------------------------------------------

    // Closes any open link, wraps link in the codec of the link's kind and starts the worker, which
    // takes up the session at once when takeControl is set. notify receives every notification
    // (not owned, may be null). False when link is null or the worker cannot be started.
    virtual bool Open(std::unique_ptr<CComm> link, CLinkNotices* notify, bool takeControl);
    // Stops the worker (aborting a question it is asking), sends the goodbye the link needs and
    // waits a bounded time for its reply, and deletes the codec and the transport.
    virtual void Close();
    bool IsOpen() const;

    // While paused the worker only sends idle polls on its time-out; resuming wakes it.
    void PauseLink();
    void ResumeLink();
    bool IsPaused() const;
    // True unless the session is idle, connecting or disconnecting.
    bool IsBusy() const;

    int GetSessionState() const;
    // Session changes of the user-interface thread; each wakes the worker once the state lock is
    // released. ChangeSessionState changes only from the given state and tells whether it did.
    void SetSessionState(int state);
    bool ChangeSessionState(int from, int to);
    // Wakes the worker when there is one. Never with the state lock held.
    void WakeWorker();

    // --- The send session, user-interface thread -----------------------------------------------

    // Only in SESSION_READY: takes the source over, resets it, empties the request queue and asks
    // for exclusive control; false (and the source is deleted) in any other state.
    bool StartSendAll(std::unique_ptr<CSendAll> source);
    // Builds up to count messages (-1: all) of the active source into the request queue; returns
    // how many were queued.
    virtual int QueueFromSource(int count);
    void StartSending();
    void StartCommit();
    // Gives control back (or drops a session that has not got it yet, or one the link lost).
    void AbortSession();
    // The MT_RELEASE_CONTROL reply: the session ends in SESSION_READY with the source inactive, and
    // UWM_SEND_COMPLETE is posted.
    void SessionReleased();
    bool IsSourceActive() const;
    int GetQueuedCount() const;

    // --- Replies, user-interface thread --------------------------------------------------------

    // The dispatcher: handles one stored reply (TakeReply ... ReplyDone).
    virtual void OnReply(CVelmorantDoc* document) = 0;
    // Takes the oldest stored pair; false when none is stored.
    bool TakeReply(CDualMessage& pair);
    // After each dispatch: posts UWM_REPLY_READY again while replies remain, else re-arms the notice
    // so that the next stored reply posts it; then yields the processor to a thread waiting for it.
    void ReplyDone();
    int GetReplyCount() const;

    // The status reply to the connect poll arrived: SESSION_CONNECTING becomes SESSION_READY (and a
    // switch-over is announced with UWM_TRANSFER_OF_CONTROL). True when the link was just
    // connected.
    bool ConnectedByStatus();
    // An MT_UDP_OPEN_SESSION reply.
    UdpSessionAnswer OnUdpSessionReply(const CDualMessage& pair);

    // --- Counters ------------------------------------------------------------------------------

    // The worker's nine counters, or zeros while the link is closed.
    CommCounters GetCommCounters() const;
    // Zeroes the worker's counters without losing a count made meanwhile, returning the values
    // cleared; zeros while closed.
    CommCounters ResetCommCounters();
    // The dispatcher dropped a reply (Misc), or took back the NAK count of a refusal that is an
    // answer.
    void CountDroppedReply();
    void TakeBackNak();

    // --- The partner unit ----------------------------------------------------------------------

    // Host byte order, 0 = unknown.
    std::uint32_t GetPartnerAddress() const;
    // Only on a UDP link with a known partner: turns the link to the partner (whose address the
    // partner address takes in turn), restarts the session addressing and posts the new address.
    // True when it switched.
    bool SwitchToPartner();
    bool IsSwitchedOver() const;
    // The codec's address word on a UDP link (the session address); SESSION_ADDRESS_NONE otherwise.
    std::uint16_t GetSessionAddress() const;
    // Whether a received frame may be the reply of the exchange under way: on UDP, once a session
    // is open, only a frame carrying its address word (or the refusal and handover words) is;
    // while no session is open (the handshake, the partner) any word is. Always true on serial.
    bool IsSessionReply(const CMessage& reply) const;

protected:
    // --- What the worker asks, with the state lock held ----------------------------------------

    // The goodbye Close sends (asked with the worker stopped): on UDP MT_LINK_CONTROL_UDP 0x1A.
    virtual bool GetCloseMessage(CMessage& message);
    // The message of the session state machine, changing the state.
    virtual int GetSessionMessage(CMessage& message);
    // The next queued message of a send.
    virtual bool GetQueuedMessage(CMessage& message);
    // Requests of the subclass: the urgent ones, the scheduled ones and background work.
    virtual bool GetPriorityMessage(CMessage& message);
    virtual bool GetNextRequest(CMessage& message);
    virtual int GetBackgroundMessage(CMessage& message);
    // MT_LINK_CONTROL_UDP on UDP, MT_LINK_CONTROL on serial, data 0x9E.
    virtual void GetIdleMessage(CMessage& message);
    // Chooses what the worker sends next.
    virtual int GetNextMessage(CMessage& message);
    // A completed exchange: the partner address is taken, everything else queued for the
    // dispatcher (the first stored reply posts UWM_REPLY_READY). On the worker the notice is held
    // back until the next message has left, so that waking the user-interface thread never delays
    // the next request; it goes out before any later notice and before the worker waits.
    // The worker's pair goes into the queue as it stands: an override reads it before it calls
    // this, never after.
    virtual void StoreReply(const CDualMessage& pair);

    // A message built ahead (worker, holding its worker lock): while the message just sent awaits
    // its reply, the next one may be built, so that it leaves the moment that reply is in, before
    // the reply is even stored. The base builds none.
    virtual bool BuildAheadMessage(CMessage& message);
    // The accepted reply pair lets the message built ahead go now; false: it does not go, and
    // DropAheadMessage follows. Arms the retries of its exchange.
    virtual bool CommitAheadMessage(const CDualMessage& pair, const CMessage& ahead);
    // The message built ahead does not go out.
    virtual void DropAheadMessage();
    // With the state lock held: messages may be built ahead only in a connected session, not
    // paused, with no send running and no partner exchange or memory message under way.
    bool IsAheadAllowedLocked() const;
    // With the state lock held: the retries of the exchange of a message about to go out.
    void ArmRetriesLocked(const CMessage& message);

    // The request for the partner unit's address: flagged at Open on UDP and when the Keyvaro does
    // not know the session; taken by the session step. The subclass may keep it elsewhere (its
    // misc requests) by overriding both.
    virtual void FlagPartnerAddressRequest();
    virtual bool TakePartnerAddressRequest();

    // --- For the subclass ----------------------------------------------------------------------

    CLinkLock& StateLock() const { return m_stateLock; }
    // Posts a notification when a link is open with a notices object. Never blocks.
    void Post(int id, qint64 wParam = 0, qint64 lParam = 0) const;
    // The notices object, for posting in order: on the worker, a reply notice still held back goes
    // first.
    CLinkNotices* GetSink() const;
    // The wParam of the next UWM_SEND_COMPLETE (the subclass's outcome of the send); it falls back
    // to 0 once posted.
    void SetSendCompleteCode(int code) { m_sendCompleteCode.store(code); }
    // The codec and the worker exist while the link is open.
    CMsgFrame* GetFrame() const { return m_frame.get(); }
    COrvenUDPFrame* GetUDPFrame() const;
    CCommWorker* GetWorker() const { return m_worker.get(); }

private:
    friend class CCommWorker;
    friend class CDCError;
    friend class CUDPError;
    friend class CDCVerify;
    friend class CDCUpdate;
    friend class CDCIgnoreFlop;

    // Worker: a reply was accepted. Every good exchange renews the retries.
    void ExchangeSucceeded();
    // Worker: the link loses its session: state, the send's failure and UWM_COMM_FAILURE.
    void LoseLink(int state, int failureCode);
    // The Keyvaro refused the session (unknown session, or a handover that cannot be followed):
    // the next session opening waits.
    void NoteSessionRefused();
    bool IsSessionOpeningDeferred() const;
    // Worker: the partner exchange of a memory message begins and ends.
    void BeginPartnerExchange();
    void EndPartnerExchange();
    bool IsPartnerExchange() const { return m_partnerExchange; }
    // The UDP transport under the codec, or null.
    CCommUDP* GetUDPTransport() const;
    void SetPartnerLocked(std::uint32_t address);
    bool IsReplyQueueIdle() const;
    // The choice itself, in order: the idle poll while paused, the session's message, a queued
    // message, the subclass's requests (none while a send runs), background work, the idle poll.
    int ChooseMessage(CMessage& message);
    void StorePartnerAddress(const CDualMessage& pair);
    // Worker: the pair the exchange under way is built in. StoreReply queues this very pair as it
    // stands, with no copy, and keeps a spare one for the next exchange.
    CDualMessage& ReplySlot();
    // Worker: posts the reply notice StoreReply held back, if any. Elsewhere nothing.
    void FlushReplyNotice() const;
    bool IsReplyNoticeDue() const;
    // Worker: how long the reply notice has been held back (0 when none is).
    std::chrono::steady_clock::duration GetReplyNoticeHeld() const;
    void SendGoodbye(CMessage& message);

    CAppState& m_appState;
    ILinkHost* m_host = nullptr;
    LinkTiming m_timing;
    std::atomic<bool> m_udp{false};
    std::atomic<int> m_workerLogging{-1};
    std::atomic<bool> m_workerLoggingHeldOff{false};
    std::atomic<bool> m_workerAllocInSeconds{false};

    // Changed only on the user-interface thread while no worker runs.
    std::unique_ptr<CMsgFrame> m_frame;
    std::unique_ptr<CCommWorker> m_worker;
    CLinkNotices* m_sink = nullptr;
    std::atomic<int> m_sendCompleteCode{0};

    mutable CLinkLock m_stateLock;
    // Guarded by the state lock.
    int m_state = SESSION_IDLE;
    bool m_open = false;
    bool m_paused = false;
    bool m_sourceActive = false;
    bool m_sourceHasMore = false;
    bool m_switchedOver = false;
    bool m_sequencedPoll = false;
    bool m_partnerAddressWanted = false;
    std::uint32_t m_partner = 0;
    std::unique_ptr<CSendAll> m_source;
    int m_sessionRefusals = 0;
    std::chrono::steady_clock::time_point m_sessionReopenAt{};
    // Worker only.
    mutable bool m_replyNoticeDue = false;
    std::chrono::steady_clock::time_point m_replyNoticeDueAt{};
    CReplyQueue::Node m_replySlot;
    bool m_partnerExchange = false;
    bool m_partnerSwapped = false;

    mutable std::mutex m_requestQueueLock;
    std::deque<CMessage> m_requestQueue;

    mutable std::mutex m_replyQueueLock;
    CReplyQueue m_replyQueue;
    bool m_replyArmed = true;
    bool m_dispatching = false;

    CDCError m_dcError{*this};
    CUDPError m_udpError{*this};
    CDCVerify m_verify{*this};
    CDCUpdate m_update{*this};
    CDCIgnoreFlop m_ignoreFlop{*this};
};
