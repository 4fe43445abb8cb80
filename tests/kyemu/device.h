// The emulated Keyvaro unit: its state under one lock, the request log and the link counters.
// Transports hand it each request from their own threads.
#pragma once

#include "kyemu/catalogue.h"
#include "kyemu/devicestate.h"
#include "kyemu/requestlog.h"

#include <chrono>
#include <functional>
#include <mutex>

namespace kyemu {

// Called with every request and the reply the device built, before anything is sent and without the
// state lock held: it may change or withhold (send = false) the reply. The place for reply policies.
using ReplyHook = std::function<void(const Request&, Reply&)>;

struct LinkCounters
{
    std::uint64_t framesReceived = 0;
    std::uint64_t linkControlBytes = 0; // serial 0x9E / 0x1A outside frames
    std::uint64_t framingErrors = 0;
    std::uint64_t checksumErrors = 0;
    std::uint64_t strayBytes = 0;
    std::uint64_t repliesSent = 0;
    std::uint64_t refusals = 0;
    std::uint64_t sendFailures = 0;
};

class Device
{
public:
    explicit Device(DeviceState state);
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    DeviceState State() const;
    void SetState(DeviceState state);
    void Update(const std::function<void(DeviceState&)>& change);
    // Reads under the lock without copying the whole state.
    void Inspect(const std::function<void(const DeviceState&)>& reader) const;

    void SetReplyHook(ReplyHook hook);

    // Answers a request; send puts the reply on the wire and says whether it went out. The request
    // is logged once the reply has gone, so a test that saw it in the log sees its effect too.
    void Process(const Request& request, const std::function<bool(const Reply&)>& send);
    void CountBadFrame(FrameStatus status);
    void CountStrayBytes(int n);

    LinkCounters Counters() const;
    RequestLog& Log() { return log_; }
    const RequestLog& Log() const { return log_; }

private:
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    mutable std::mutex mutex_; // guards state_
    DeviceState state_;
    mutable std::mutex hookMutex_;
    ReplyHook hook_;
    mutable std::mutex countersMutex_;
    LinkCounters counters_;
    RequestLog log_;
};

} // namespace kyemu
