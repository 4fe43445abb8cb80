#include "kyemu/control.h"

#include "kyemu/sessions.h"

namespace kyemu {
namespace {

// One step of a finishing update: busy while busy answers are left, then the configured result.
std::uint8_t StepUpdate(DeviceState& s)
{
    if (s.busyLeft > 0) {
        --s.busyLeft;
        s.lastUpdateStatus = UPDATE_BUSY;
        return UPDATE_BUSY;
    }
    s.lastUpdateStatus = s.updateResult;
    if (s.updateResult != UPDATE_BUSY) {
        s.updatePhase = UpdatePhase::Done;
        if (s.updateResult == UPDATE_DONE || s.updateResult == UPDATE_DONE_1)
            ++s.commits;
    }
    return s.updateResult;
}

} // namespace

bool UpdateOpenFor(const DeviceState& s, std::uint32_t owner)
{
    return s.controlOwner == owner && s.updatePhase == UpdatePhase::Engaged;
}

Reply RequestControl(DeviceState& s, const Request& req, PayloadReader& r)
{
    if (!r.Done())
        return Refuse(req);
    const auto owner = RequestOwner(req);
    if (s.controlRefusals != 0) {
        if (s.controlRefusals > 0)
            --s.controlRefusals;
        return Refuse(req);
    }
    // Asking again while holding control (a lost reply) is granted again.
    if (s.controlOwner != CONTROL_NONE && s.controlOwner != owner)
        return Refuse(req);
    s.controlOwner = owner;
    if (s.controlLostBy == owner)
        s.controlLostBy = CONTROL_NONE;
    return Answer(req);
}

Reply BeginUpdate(DeviceState& s, const Request& req, PayloadReader& r)
{
    if (!r.Done() || s.controlOwner != RequestOwner(req))
        return Refuse(req);
    s.updatePhase = UpdatePhase::Engaged;
    s.busyLeft = s.busyAnswers;
    return Answer(req);
}

Reply EndUpdate(DeviceState& s, const Request& req, PayloadReader& r, bool statusPoll)
{
    if (!r.Done() || s.controlOwner != RequestOwner(req))
        return Refuse(req);
    std::uint8_t status = s.lastUpdateStatus;
    switch (s.updatePhase) {
    case UpdatePhase::Idle:
        return Refuse(req);
    case UpdatePhase::Engaged:
        if (statusPoll)
            return Refuse(req); // nothing is ending yet
        s.updatePhase = UpdatePhase::Ending;
        status = StepUpdate(s);
        break;
    case UpdatePhase::Ending:
        status = StepUpdate(s);
        break;
    case UpdatePhase::Done:
        break; // a repeated question (its reply was lost) gets the same answer
    }
    return Answer(req, QByteArray(1, static_cast<char>(status)));
}

Reply ReleaseControl(DeviceState& s, const Request& req, PayloadReader& r)
{
    if (!r.Done())
        return Refuse(req);
    // Releasing what one does not hold (any more) changes nothing and is no error.
    s.ReleaseControlOf(RequestOwner(req));
    return Answer(req);
}

} // namespace kyemu
