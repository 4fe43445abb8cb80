// The link worker: the one thread that talks to the Keyvaro. Each cycle it asks its owner for the
// next message, numbers it, sends it, reads and verifies the reply (retrying through its
// callbacks), counts the outcome and hands the request/reply pair back to the owner.
#pragma once

#include "link/linklock.h"
#include "link/linktiming.h"
#include "link/message.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class CCallback;
class CDEVICEComm;
class CMsgFrame;
class CRefusedQuestion;
class CLinkNotices;

// The worker's outcome counters, in the order the communication statistics show them.
enum CommCounter : int
{
    COUNTER_TX_OK,
    COUNTER_RX_OK,
    COUNTER_TIMEOUTS,
    COUNTER_OVERFLOW,
    COUNTER_FRAMING,
    COUNTER_CHECKSUM,
    COUNTER_MISC,
    COUNTER_NAKS,
    COUNTER_CTRL,
    COMM_COUNTER_COUNT,
};

using CommCounters = std::array<std::uint32_t, COMM_COUNTER_COUNT>;

class CCommWorker
{
public:
    CCommWorker(CDEVICEComm& owner, CMsgFrame& frame, const LinkTiming& timing);
    // Stops and joins the thread.
    ~CCommWorker();
    CCommWorker(const CCommWorker&) = delete;
    CCommWorker& operator=(const CCommWorker&) = delete;

    // Starts the thread, which clears the counters and begins with the wake event set.
    bool Start();
    // Asks the thread to end, aborts a question it is waiting on, interrupts the transport and joins
    // the thread. Pauses and waits of the worker end at once; so does a read under way on a
    // transport that can be interrupted, the others end with their time-out.
    void Stop();
    bool IsRunning() const { return m_running.load(); }

    // Each first waits until the worker has finished choosing its next message, then changes the
    // wake event or the paused flag. The user-interface thread must not hold the owner's state lock
    // when it calls them.
    void Wake();
    void ClearWake();
    void Pause();
    void Resume();

    // Set before Start; afterwards only the worker thread changes them (the partner exchange).
    void SetCallbacks(CCallback* sendFailure, CCallback* receiveFailure, CCallback* verify,
                      CCallback* update);
    void SetFailureCallbacks(CCallback* failure);
    void SetVerifyCallback(CCallback* verify);
    CCallback* GetVerifyCallback() const { return m_verify; }

    // Any thread. Misc includes the datagrams the transport dropped unread (foreign, too long,
    // pushed out of its queue) since the counters were cleared.
    CommCounters GetCounters() const;
    void Count(CommCounter counter);
    // Takes one back, never below 0.
    void Uncount(CommCounter counter);
    // Zeroes the counters. Each is swapped for 0 in one step, so a count the worker makes at the
    // same moment lands either before the swap (and is cleared) or after it (and shows). Returns
    // the values cleared.
    CommCounters ResetCounters();

    // Worker thread, for the callbacks: waits ms milliseconds unless the worker is stopped first
    // (false then).
    bool PauseFor(int ms);
    // Posts the refused-message question to sink and waits for the answer; 0 when there is no sink
    // or the worker is stopped first.
    int Ask(const CDualMessage& pair, CLinkNotices* sink);
    bool IsStopping() const { return m_stopping.load(); }
    // The timing the worker was created with.
    const LinkTiming& GetTiming() const { return m_timing; }
    bool IsWorkerThread() const { return std::this_thread::get_id() == m_threadId.load(); }

private:
    enum class SendResult
    {
        Sent,
        GivenUp,  // the send failure callback gave the message up
        Stopping, // the worker is to end
    };

    void Run();
    // One exchange of the chosen message (sent already when sent is set); false when the worker is
    // to end. nextSent tells that the message built ahead in next went out when the reply came,
    // and its exchange is the next one.
    bool Exchange(CMessage& message, int code, bool sent, CMessage& next, bool& nextSent);
    void NumberMessage(CMessage& message, int code);
    // Sends the message, retrying as the send failure callback says.
    SendResult SendMessage(CMessage& message, bool framed);
    // While a message awaits its reply: the owner's message to follow it, built into next.
    void BuildAhead(CMessage& next);
    // The message built ahead, if any, does not go out.
    void DropAhead();
    // The reply pair was accepted: sends the message built ahead if the owner lets it go, else
    // puts it back. True when it went out.
    bool SendAhead(const CDualMessage& pair, CMessage& next);
    // The wake event itself; callers hold the worker lock where the protocol asks for it.
    void SetWakeEvent(bool set);

    CDEVICEComm& m_owner;
    CMsgFrame& m_frame;
    const LinkTiming m_timing;

    // Held while the worker looks at the paused flag and chooses its next message.
    CLinkLock m_workerLock;
    bool m_paused = false; // guarded by m_workerLock

    // The wake and stop events and the question being asked.
    std::mutex m_eventLock;
    std::condition_variable m_event;
    bool m_wake = true;
    bool m_stop = false;
    std::shared_ptr<CRefusedQuestion> m_question;
    std::atomic<bool> m_stopping{false};

    CCallback* m_sendFailure = nullptr;
    CCallback* m_receiveFailure = nullptr;
    CCallback* m_verify = nullptr;
    CCallback* m_update = nullptr;

    std::uint32_t m_sequence = 0; // the worker thread's own
    bool m_aheadBuilt = false;    // the worker thread's own
    // The last reply came within the reply notice's hold (the worker thread's own).
    bool m_quickPeer = false;
    std::array<std::atomic<std::uint32_t>, COMM_COUNTER_COUNT> m_counters{};
    // The transport's drop count when the counters were cleared.
    std::atomic<std::uint64_t> m_transportDropsBase{0};

    std::atomic<bool> m_running{false};
    std::atomic<std::thread::id> m_threadId{};
    std::thread m_thread;
};
