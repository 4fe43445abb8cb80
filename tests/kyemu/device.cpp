#include "kyemu/device.h"

namespace kyemu {

Device::Device(DeviceState state) : state_(std::move(state))
{
    state_.ClampSizes();
}

DeviceState Device::State() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

void Device::SetState(DeviceState state)
{
    std::lock_guard lock(mutex_);
    state_ = std::move(state);
    state_.ClampSizes();
}

void Device::Update(const std::function<void(DeviceState&)>& change)
{
    std::lock_guard lock(mutex_);
    change(state_);
    state_.ClampSizes();
}

void Device::Inspect(const std::function<void(const DeviceState&)>& reader) const
{
    std::lock_guard lock(mutex_);
    reader(state_);
}

void Device::SetReplyHook(ReplyHook hook)
{
    std::lock_guard lock(hookMutex_);
    hook_ = std::move(hook);
}

void Device::Process(const Request& request, const std::function<bool(const Reply&)>& send)
{
    Reply reply;
    {
        std::lock_guard lock(mutex_);
        reply = AnswerRequest(state_, request);
    }
    ReplyHook hook;
    {
        std::lock_guard lock(hookMutex_);
        hook = hook_;
    }
    if (hook)
        hook(request, reply);
    const bool sent = reply.send && send(reply);
    {
        std::lock_guard lock(countersMutex_);
        if (request.framed)
            ++counters_.framesReceived;
        else
            ++counters_.linkControlBytes;
        if (sent) {
            ++counters_.repliesSent;
            if (reply.frame.flagA)
                ++counters_.refusals;
        } else if (reply.send) {
            ++counters_.sendFailures;
        }
    }
    RequestRecord rec;
    rec.timeMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
            .count();
    rec.transport = request.transport;
    rec.framed = request.framed;
    rec.type = request.frame.type;
    rec.sequence = request.frame.sequence;
    rec.flagA = request.frame.flagA;
    rec.flagB = request.frame.flagB;
    rec.address = request.frame.address;
    rec.payload = request.frame.data;
    rec.peerAddress = request.peerAddress;
    rec.peerPort = request.peerPort;
    rec.replied = sent;
    rec.refused = sent && reply.frame.flagA;
    rec.replyType = reply.frame.type;
    rec.replyPayload = reply.frame.data;
    log_.Append(std::move(rec));
}

void Device::CountBadFrame(FrameStatus status)
{
    std::lock_guard lock(countersMutex_);
    if (status == FrameStatus::Checksum)
        ++counters_.checksumErrors;
    else
        ++counters_.framingErrors;
}

void Device::CountStrayBytes(int n)
{
    std::lock_guard lock(countersMutex_);
    counters_.strayBytes += static_cast<std::uint64_t>(n);
}

LinkCounters Device::Counters() const
{
    std::lock_guard lock(countersMutex_);
    return counters_;
}

} // namespace kyemu
