// Exclusive control and the update task: request control, begin the update, end it (answered busy
// a configured number of times), poll its status, release control.
#pragma once

#include "kyemu/catalogue.h"
#include "kyemu/wire.h"

namespace kyemu {

// The owner holds control and has begun an update that has not yet ended.
bool UpdateOpenFor(const DeviceState& state, std::uint32_t owner);

Reply RequestControl(DeviceState& state, const Request& request, PayloadReader& reader);
Reply BeginUpdate(DeviceState& state, const Request& request, PayloadReader& reader);
// MT_END_UPDATE (statusPoll false) and MT_UPDATE_STATUS (true).
Reply EndUpdate(DeviceState& state, const Request& request, PayloadReader& reader, bool statusPoll);
Reply ReleaseControl(DeviceState& state, const Request& request, PayloadReader& reader);

} // namespace kyemu
