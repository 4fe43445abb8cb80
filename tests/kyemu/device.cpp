/*
 * Carries each request from a transport through fault injection, state change, hooks, log and
 * transmission to the counters. Process draws one fault, has BuildReply change the state and form
 * the reply under the state lock, and then runs the hooks, logs the request and hands the encoded
 * frame to the transport. State, hooks and counters each have their own mutex, and no method here
 * holds two of them at once, so a slow hook or transport does not block readers of the state.
 */
#include "kyemu/device.h"

#include "kyemu/sessions.h"

namespace kyemu {
namespace {

// The reply of the request under the fault it took. Runs under the state lock.
Reply BuildReply(DeviceState& s, const Request& req, Fault fault)
{
    // Read before the switch, because granting control or forgetting a session clears
    // controlLostBy as well, and the notice owed to this requester would then go missing.
    const auto owner = RequestOwner(req);
    const bool controlWasLost = s.controlLostBy != CONTROL_NONE && s.controlLostBy == owner;
    if (controlWasLost)
        s.controlLostBy = CONTROL_NONE;
    const bool udp = req.transport == Transport::Udp;
    Reply reply;
    switch (fault) {
    case Fault::Nak:
        reply = Refuse(req);
        if (!req.framed)
            reply.frame.type = MT_STATUS; // the serial poll is answered with a status frame
        break;
    case Fault::UnknownSession:
        // The session is dropped only if the request comes from the peer that owns it; a request
        // that merely carries another peer's address word leaves that session alone.
        if (udp && s.FindSession(req.frame.address, req.peerAddress, req.peerPort))
            s.ForgetSession(req.frame.address);
        reply = udp ? UnknownSessionReply(req) : Refuse(req);
        break;
    case Fault::RefuseSession:
        reply = Answer(req);
        reply.frame.address = ADDRESS_NONE;
        break;
    case Fault::Handover:
        s.BecomeStandby();
        reply = HandedOverReply(s, req);
        break;
    // Faults that only affect sending, such as Drop, Delay, Duplicate and the damaged frames, also
    // come here: the request takes full effect and Process spoils or withholds the reply later.
    default:
        reply = AnswerRequest(s, req);
        break;
    }
    // Control is taken away after the request was answered, so the request itself still ran with
    // control. A sender that held none gets just the flag.
    if (fault == Fault::LostControl) {
        if (s.controlOwner == owner) {
            s.RevokeControl();
            s.controlLostBy = CONTROL_NONE; // this reply tells it
        }
        reply.frame.flagB = true;
    }
    if (controlWasLost && reply.send)
        reply.frame.flagB = true;
    return reply;
}

// Maps the two faults that spoil the encoded bytes; the reply's content stays correct, and so does
// what the log records.
FrameDamage DamageOf(Fault fault)
{
    switch (fault) {
    case Fault::BadChecksum:
        return FrameDamage::Checksum;
    case Fault::Framing:
        return FrameDamage::Truncated;
    default:
        return FrameDamage::None;
    }
}

} // namespace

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

// The callback runs with the state mutex held, and that mutex is not recursive: calling State,
// Update, Inspect or Process on the same device from inside it would deadlock.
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

void Device::SetHandoverHook(std::function<void()> hook)
{
    std::lock_guard lock(hookMutex_);
    handoverHook_ = std::move(hook);
}

void Device::ArmFault(std::uint16_t type, Fault fault, int count, int delayMs)
{
    faults_.Arm(type, fault, count, delayMs);
}

void Device::ClearFaults()
{
    faults_.Clear();
}

// Sets only the flag; a request that has already passed the check in Process is still answered.
void Device::Kill()
{
    alive_ = false;
}

// The flag is set last, so a request accepted after the revival cannot find the old sessions.
// Serial control is released separately because it belongs to no session.
void Device::Revive(bool keepSessions)
{
    if (!keepSessions) {
        std::lock_guard lock(mutex_);
        state_.ForgetSessions();
        state_.serialConnected = false;
        state_.ReleaseControlOf(CONTROL_SERIAL);
    }
    alive_ = true;
}

RequestRecord Device::Record(const Request& request) const
{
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
    return rec;
}

// The callback runs under the counters mutex, so both increments appear together in a snapshot
// from Counters, which it must not call itself.
void Device::Count(const Request& request, const std::function<void(LinkCounters&)>& more)
{
    std::lock_guard lock(countersMutex_);
    if (request.framed)
        ++counters_.framesReceived;
    else
        ++counters_.linkControlBytes;
    more(counters_);
}

void Device::Process(const Request& request, const Transmit& transmit)
{
    // Checked before a fault is taken, so requests to a dead unit use up no armed faults.
    if (!alive_) {
        Count(request, [](LinkCounters& c) { ++c.ignoredWhileDead; });
        RequestRecord rec = Record(request);
        rec.unitDead = true;
        log_.Append(std::move(rec));
        return;
    }

    const FaultShot shot = faults_.Take(request.frame.type);
    Reply reply;
    {
        std::lock_guard lock(mutex_);
        reply = BuildReply(state_, request, shot.kind);
    }
    // Copied out so that the hooks run unlocked and may replace themselves; a request in flight
    // can still run the previous hook.
    ReplyHook hook;
    std::function<void()> handoverHook;
    {
        std::lock_guard lock(hookMutex_);
        hook = hook_;
        handoverHook = handoverHook_;
    }
    if (hook)
        hook(request, reply);
    // The partner takes over before the answer goes out, so that a program that switches at once
    // finds it active.
    if (shot.kind == Fault::Handover && handoverHook)
        handoverHook();

    const bool answers = reply.send && shot.kind != Fault::Drop;
    // Logged before the reply goes out: a test that has the reply finds the request in the log.
    RequestRecord rec = Record(request);
    rec.replied = answers;
    rec.refused = answers && reply.frame.flagA;
    rec.lostControl = answers && reply.frame.flagB;
    rec.replyType = reply.frame.type;
    rec.replyAddress = reply.frame.address;
    rec.replyPayload = reply.frame.data;
    rec.fault = shot.kind;
    log_.Append(std::move(rec));

    int transmissions = 0;
    bool sent = false;
    if (answers) {
        const FrameKind kind = request.transport == Transport::Udp ? FrameKind::Udp : FrameKind::Serial;
        Transmission t;
        t.wire = EncodeFrame(reply.frame, kind, DamageOf(shot.kind));
        t.udpPort = reply.udpPort;
        // A Delay fault replaces the scripted delay and is not added to it.
        t.delayMs = shot.kind == Fault::Delay ? shot.delayMs : reply.delayMs;
        transmissions = shot.kind == Fault::Duplicate ? 2 : 1;
        sent = true;
        // Transmit stands first in the condition so that the second copy is tried even if the
        // first failed. One failure in two makes the whole reply count as one send failure and no
        // replies sent.
        for (int i = 0; i < transmissions; ++i)
            sent = transmit(t) && sent;
    }
    // A reply that was withheld or dropped counts neither as sent nor as failed.
    Count(request, [&](LinkCounters& c) {
        if (shot.kind != Fault::None)
            ++c.faultsInjected;
        if (sent) {
            c.repliesSent += static_cast<std::uint64_t>(transmissions);
            if (reply.frame.flagA)
                ++c.refusals;
        } else if (answers) {
            ++c.sendFailures;
        }
    });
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
