// Every request the emulator received, with the answer it gave, for tests to read and wait on.
#pragma once

#include "kyemu/faults.h"

#include <QByteArray>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace kyemu {

enum class Transport
{
    Udp,
    Serial
};

struct RequestRecord
{
    qint64 timeMs = 0; // since the emulator was created (monotonic clock)
    Transport transport = Transport::Udp;
    bool framed = true; // false: a serial link-control byte sent on its own
    std::uint16_t type = 0;
    std::uint16_t sequence = 0;
    bool flagA = false;
    bool flagB = false;
    std::uint16_t address = 0xFFFF; // the UDP frame's address word
    QByteArray payload;
    std::uint32_t peerAddress = 0; // UDP sender, IPv4 host order
    std::uint16_t peerPort = 0;

    bool replied = false;     // the unit answered (the reply went to the transport, perhaps delayed)
    bool refused = false;     // the reply was a NAK
    bool lostControl = false; // the reply carried the CTRL flag
    std::uint16_t replyType = 0;
    std::uint16_t replyAddress = 0xFFFF;
    QByteArray replyPayload;
    Fault fault = Fault::None; // the armed fault this request took
    bool unitDead = false;     // the unit was dead and ignored the request
};

class RequestLog
{
public:
    using Records = std::vector<RequestRecord>;

    void Append(RequestRecord record);
    void Clear();

    Records Snapshot() const;
    Records OfType(std::uint16_t type) const;
    int Count() const;
    int CountOfType(std::uint16_t type) const;

    // Each wait returns as soon as its condition holds (also when it held already) and false when it
    // still does not after timeoutMs.
    bool WaitForRequest(std::uint16_t type, int timeoutMs) const
    {
        return WaitForRequests(type, 1, timeoutMs);
    }
    bool WaitForRequests(std::uint16_t type, int count, int timeoutMs) const;
    bool WaitForCount(int count, int timeoutMs) const;
    // The predicate runs under the log's lock: it must not call back into the emulator.
    bool WaitUntil(const std::function<bool(const Records&)>& condition, int timeoutMs) const;

private:
    static constexpr std::size_t kMaxRecords = 200000;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Records records_;
};

} // namespace kyemu
