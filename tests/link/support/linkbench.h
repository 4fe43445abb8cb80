// The link engine on a test bench: a small engine subclass standing in for the data manager (a
// scripted request source and a dispatcher that knows only the session replies), the recording
// sink, the scripted host, and the main frame's handlers that move a send along.
#pragma once

#include "link/devicecomm.h"
#include "link/linktiming.h"
#include "link/support/fakelinkhost.h"
#include "link/support/fakepeer.h"
#include "link/support/recordinglinksink.h"

#include <QList>
#include <QTest>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace linktest {

// Short waits for most tests; the real values are LinkTiming{}.
LinkTiming FastTiming();

class CTestDeviceComm final : public CDEVICEComm
{
public:
    using CDEVICEComm::CDEVICEComm;
    ~CTestDeviceComm() override;

    // The dispatcher: the status reply connects, the session-open reply opens the session, and the
    // send session's replies move it on. Every pair it took is kept in Dispatched().
    void OnReply(CVelmorantDoc* document) override;

    // Requests handed out by GetNextRequest, oldest first. Any thread.
    void QueueRequest(const CMessage& request);
    void QueueRequests(std::uint32_t type, int count);
    int PendingRequests() const;

    const QList<CDualMessage>& Dispatched() const { return m_dispatched; }
    // Replies the worker queued for the dispatcher so far. Any thread.
    int StoredReplies() const { return m_stored.load(); }
    // Run on the worker before each choice of its next message; set it before Open.
    std::function<void()> onChoose;
    std::optional<UdpSessionAnswer> LastSessionAnswer() const { return m_sessionAnswer; }
    std::uint16_t UdpCodecAddress() const { return GetSessionAddress(); }

protected:
    bool GetNextRequest(CMessage& message) override;
    int GetNextMessage(CMessage& message) override;
    void StoreReply(const CDualMessage& pair) override;

private:
    void HandleSessionReply(const CDualMessage& pair);

    mutable std::mutex m_requestLock;
    std::deque<CMessage> m_requests;
    std::atomic<int> m_stored{0};
    QList<CDualMessage> m_dispatched;
    std::optional<UdpSessionAnswer> m_sessionAnswer;
};

// A send source of count empty messages of one type.
class CCountingSource final : public CSendAll
{
public:
    CCountingSource(std::uint32_t type, int count) : m_type(type), m_count(count) {}
    void Reset() override { m_built = 0; }
    bool BuildNext(CMessage& message) override;

private:
    std::uint32_t m_type;
    int m_count;
    int m_built = 0;
};

// Wait for a condition up to timeoutMs, then check it. Unlike QTRY_, which waits twice as long
// again before it reports a failure, these fail at their bound, so a broken link fails fast.
#define LINK_TRY_VERIFY(expr, timeoutMs)                                                                     \
    do {                                                                                                     \
        if (!QTest::qWaitFor([&]() -> bool { return static_cast<bool>(expr); }, timeoutMs))                  \
            QVERIFY(expr);                                                                                   \
    } while (false)
#define LINK_TRY_COMPARE(actual, expected, timeoutMs)                                                        \
    do {                                                                                                     \
        if (!QTest::qWaitFor([&]() -> bool { return (actual) == (expected); }, timeoutMs))                   \
            QCOMPARE(actual, expected);                                                                      \
    } while (false)

// Waits until count() reaches target for as long as it keeps moving; false once it has stood still
// for stallMs. A long run then takes what it needs, while a link that stopped answering fails in
// seconds.
bool WaitForCount(const std::function<int()>& count, int target, int stallMs = 3000);

class CLinkBench
{
public:
    explicit CLinkBench(const LinkTiming& timing = FastTiming());
    ~CLinkBench();

    // Opens the engine on the peer's pty (serial, read time-out readMs) or towards its UDP socket.
    bool OpenSerial(const CFakePeer& peer, int readMs = 150, bool takeControl = true);
    bool OpenUdp(const CFakePeer& peer, int readMs = 100, bool takeControl = true);
    // The same towards any device: a terminal path, or an address and port.
    bool OpenSerial(const QString& path, int readMs, bool takeControl = true);
    bool OpenUdp(const QString& address, std::uint16_t port, int readMs, bool takeControl = true);

    CRecordingLinkSink sink;
    CFakeLinkHost host;
    CAppState state;
    CTestDeviceComm engine{state};
    // The answer the "user" gives to a refused message; unset leaves the question open.
    std::optional<int> questionAnswer;
};

} // namespace linktest
