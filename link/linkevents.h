// What the link tells the user interface and what it asks of the application: the notification
// ids, the notices object whose signals carry them to the user-interface thread, the
// refused-message question, and the link host. The shell connects to the signals and implements the
// host; tests install fakes.
#pragma once

#include "link/comm.h"
#include "link/message.h"
#include "platform/appstate.h"

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// The program's window messages. A Windows build would number them WM_APP + id; here the id
// travels as it is. 1291 is not used; 1292 to 1303 are the user interface's own messages.
enum UserWindowMessage : int
{
    UWM_SEND_INITIALIZING = 1281,
    UWM_SEND_SENDING = 1282,
    UWM_SEND_FAILED = 1283,
    UWM_SEND_PROGRESS = 1284,
    UWM_SEND_COMPLETE = 1285,
    UWM_SEND_WAITING = 1286,
    UWM_REPLY_READY = 1287,
    UWM_COMM_FAILURE = 1288,
    UWM_COMM_ACTIVITY = 1289,
    UWM_UPLOAD_PROGRESS = 1290,
    UWM_SEARCH_DATAGRAM = 1304,
    UWM_TRANSFER_OF_CONTROL = 1305,
};

// wParam codes of UWM_COMM_FAILURE. A lost link carries the session state it fell back to.
enum CommFailureCode : int
{
    COMMFAIL_UDP_LOST = 1,         // SESSION_UDP_OPEN
    COMMFAIL_SERIAL_LOST = 3,      // SESSION_CONNECT
    COMMFAIL_REFUSED = -1,         // a refused message after all resends (the question, never posted)
    COMMFAIL_UNKNOWN_SESSION = -3, // the Keyvaro does not know the UDP session
    COMMFAIL_TRANSFER = -4,        // the Keyvaro handed control to its partner unit
};

// wParam codes of UWM_SEND_FAILED.
enum SendFailCode : int
{
    SENDFAIL_DENIED_CONTROL = 0,
    SENDFAIL_LOST_CONTROL = 1,
    SENDFAIL_STATE_CORRUPTED = 2,
    SENDFAIL_EEPROM = 3,
    SENDFAIL_ABORTED = 6,
    SENDFAIL_LOST_COMMUNICATION = 7,
};

// What the link asks the main frame to do as if the user had chosen it.
enum class LinkCommand : int
{
    LoggingOn, // turn the Keyvaro's trunk-request logging on
};

// The question the worker asks when the Keyvaro keeps refusing a message: try again (1) or take
// the refused reply (0). The worker waits for the answer; closing the link aborts the wait, after
// which an answer is ignored.
class CRefusedQuestion
{
public:
    explicit CRefusedQuestion(const CDualMessage& pair) : m_pair(pair) {}
    CRefusedQuestion(const CRefusedQuestion&) = delete;
    CRefusedQuestion& operator=(const CRefusedQuestion&) = delete;

    // The refused request and its reply.
    const CDualMessage& GetPair() const { return m_pair; }

    // User-interface thread: 1 = try again, 0 = accept the refused reply.
    void Answer(int result);
    // True once the link was closed; the question need not be shown any more.
    bool IsAborted() const;

    // Worker: blocks until answered or aborted; 0 when aborted.
    int Wait();
    void Abort();

private:
    const CDualMessage m_pair;
    mutable std::mutex m_lock;
    std::condition_variable m_done;
    bool m_answered = false;
    bool m_aborted = false;
    int m_result = 0;
};

// The link's notices on their way to the user-interface thread. The engine and the transports call
// the posting functions from any thread; none of them blocks or calls back into the link. Each
// notice waits in the object's own queue, handed over under its lock, and one queued call per notice
// emits the typed signals on the object's thread, in the order each thread posted them. Create it
// on the user-interface thread; it must outlive every link opened with it.
class CLinkNotices : public QObject, public ICommActivitySink
{
    Q_OBJECT

public:
    explicit CLinkNotices(QObject* parent = nullptr);
    // Questions still queued are answered as refused-reply-taken, so that no worker keeps waiting.
    ~CLinkNotices() override;

    // --- Any thread ---

    // A UWM_ notification with its two parameters; UWM_REPLY_READY leaves as replyReady.
    void PostLinkEvent(int id, qint64 wParam = 0, qint64 lParam = 0);
    // A command for the main frame, as if the user had chosen it (the status reply turns logging on
    // this way).
    void PostCommand(LinkCommand command);
    // UWM_COMM_FAILURE with COMMFAIL_REFUSED: the question is emitted unless it was aborted
    // meanwhile. With no receiver nobody can be asked: the message is sent again (1), as the
    // question's countdown would.
    void AskRefusedMessage(std::shared_ptr<CRefusedQuestion> question);
    // The partner unit's address ("%d.%d.%d.%d") became known.
    void PostPartnerAddress(const QString& address);
    // The link turned to the partner unit at address.
    void PostSwitchedToPartner(const QString& address);
    // ICommActivitySink: UWM_COMM_ACTIVITY with the flags and the result. Errors always go; plain
    // reads and writes at most once per direction per kActivityInterval, as a lamp stays lit far
    // longer and one notice per read and write would wake the UI thread twice per exchange.
    void CommActivity(int flags, int result) override;
    static constexpr std::chrono::milliseconds kActivityInterval{50};
    // The clock the activity notices are thinned by; tests set their own before any link is open.
    void SetActivityClock(std::function<std::chrono::steady_clock::time_point()> now);

    // --- User-interface thread ---

    // While held, refused-message questions wait, in their order, instead of being emitted: a
    // synchronous wait holds them, so that no question opens inside it. The last release asks them.
    void HoldQuestions();
    void ReleaseQuestions();

Q_SIGNALS:
    // A stored reply waits for the dispatcher (CDEVICEComm::OnReply).
    void replyReady();
    void linkEvent(int id, qint64 wParam, qint64 lParam);
    // The receiver maps the command to the menu command that does it.
    void commandRequested(LinkCommand command);
    // StandbyIP takes address.
    void partnerAddressKnown(const QString& address);
    // StandbyIP takes the IPAddress setting, and ConnectionName and IPAddress take address.
    void switchedToPartner(const QString& address);
    // The receiver answers it, now or later (1 try again, 0 take the refused reply); the worker
    // waits meanwhile, and closing the link aborts the wait.
    void refusedMessageAsked(const std::shared_ptr<CRefusedQuestion>& question);

private Q_SLOTS:
    void DeliverNext();

private:
    struct Notice;
    void Queue(Notice notice);

    std::mutex m_lock;
    std::deque<Notice> m_pending;
    std::function<std::chrono::steady_clock::time_point()> m_activityClock;
    // When a plain read (0) and write (1) notice last went, in the clock's ticks; any thread.
    std::array<std::atomic<std::chrono::steady_clock::rep>, 2> m_activityPostedAt;
    int m_nQuestionHolds = 0;
    std::deque<std::shared_ptr<CRefusedQuestion>> m_heldQuestions;
};

// The settings the link reads, copied on the user-interface thread.
struct LinkSettings
{
    QString standbyIP;
    bool includeAlphasInSetupFiles = false;
    bool allocInSeconds = false;
    int autoLog = -1;
    std::uint32_t clpCommandText = 0x00FFFF; // colours as 0x00BBGGRR
    std::uint32_t clpResponseText = 0xFFFF00;
};

// What the link asks of the application besides the mode (which the engine reads in the application
// state it is built with). Called on the user-interface thread only; the values the worker needs
// reach it through the link's own copies (CDEVICEComm::RefreshHostValues).
class ILinkHost
{
public:
    virtual ~ILinkHost() = default;

    // The Keyvaro's trunk-request logging as last reported: -1 unknown, 0 off, 1 on.
    virtual int GetLogging() const = 0;
    virtual void SetLogging(int logging) = 0;
    // The user switched logging off: waiting log records must not switch it on again.
    virtual bool IsLoggingHeldOff() const { return false; }
    // A Keyvaro answers on the link.
    virtual void SetControllerPresent(bool present) = 0;
    // The stored Keyvaro configuration was compared with the connected one.
    virtual bool IsConfigChecked() const = 0;
    virtual void SetConfigChecked(bool checked) = 0;

    virtual LinkSettings GetLinkSettings() const = 0;
    // A dotted IPv4 address or a host name to an IPv4 address in host order (127.0.0.1 is
    // 0x7F000001); false when neither works.
    virtual bool ResolveHostAddress(const QString& host, std::uint32_t& address) = 0;

    // The synchronous request form waits with these.
    virtual void PumpWaitingMessages() = 0;
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
};
