// The emulated Keyvaro unit: its state under one lock, the armed faults, whether it is alive, the
// request log and the link counters. Transports hand it each request from their own threads.
#pragma once

#include "kyemu/catalogue.h"
#include "kyemu/devicestate.h"
#include "kyemu/faults.h"
#include "kyemu/requestlog.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

namespace kyemu {

// Called with every request and the reply the device built, before anything is sent and without the
// state lock held: it may change or withhold (send = false) the reply. The place for reply policies.
using ReplyHook = std::function<void(const Request&, Reply&)>;

// One write on the wire that answers a request.
struct Transmission
{
    QByteArray wire;           // the whole frame, as it is to travel
    std::uint16_t udpPort = 0; // 0: the sender's port; otherwise this port at the sender's address
    int delayMs = 0;           // 0: at once; otherwise the transport sends it this much later
};
// Sends (or schedules) one transmission; false when it could not.
using Transmit = std::function<bool(const Transmission&)>;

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
    std::uint64_t faultsInjected = 0;
    std::uint64_t ignoredWhileDead = 0;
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
    // Runs after the unit handed over on a Handover fault, before its reply goes out, on the server
    // thread and without a lock of the device held. It must not stop the servers.
    void SetHandoverHook(std::function<void()> hook);

    void ArmFault(std::uint16_t type, Fault fault, int count, int delayMs);
    void ClearFaults();
    int FaultsRemaining(std::uint16_t type) const { return faults_.Remaining(type); }

    // A dead unit takes every request in silence (they are still counted and logged). Revival as
    // after a restart ends the sessions; keepSessions revives as after a cut cable.
    void Kill();
    void Revive(bool keepSessions);
    bool IsAlive() const { return alive_.load(); }

    // Answers a request; transmit puts the reply on the wire. The request is logged after its effect
    // and before its reply goes out, so a test that has the reply or sees the request in the log
    // sees the effect too.
    void Process(const Request& request, const Transmit& transmit);
    void CountBadFrame(FrameStatus status);
    void CountStrayBytes(int n);

    LinkCounters Counters() const;
    RequestLog& Log() { return log_; }
    const RequestLog& Log() const { return log_; }

private:
    RequestRecord Record(const Request& request) const;
    void Count(const Request& request, const std::function<void(LinkCounters&)>& more);

    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    mutable std::mutex mutex_; // guards state_
    DeviceState state_;
    mutable std::mutex hookMutex_; // guards both hooks
    ReplyHook hook_;
    std::function<void()> handoverHook_;
    FaultBook faults_;
    std::atomic<bool> alive_{true};
    mutable std::mutex countersMutex_;
    LinkCounters counters_;
    RequestLog log_;
};

} // namespace kyemu
