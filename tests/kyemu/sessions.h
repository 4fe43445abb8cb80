// The link side of the Keyvaro: UDP sessions and their address words, the connect and idle polls,
// the goodbye, and what a standby unit answers. Serial has no sessions: a bare 0x9E is the poll.
#pragma once

#include "kyemu/catalogue.h"
#include "kyemu/wire.h"

#include <optional>

namespace kyemu {

// The holder of exclusive control a request speaks for.
std::uint32_t RequestOwner(const Request& request);

// What the unit answers before a UDP request reaches its handler: the handover answer of a standby
// unit, or the refusal of an unknown session. Nothing when the request goes on to its handler.
std::optional<Reply> GateUdpRequest(DeviceState& state, const Request& request);

// A reply with ADDRESS_HANDED_OVER: the unit has given control to its partner.
Reply HandedOverReply(const DeviceState& state, const Request& request);
// A refusal with ADDRESS_NONE: the sender's session is unknown here.
Reply UnknownSessionReply(const Request& request);

Reply OpenSession(DeviceState& state, const Request& request, PayloadReader& reader);
Reply LinkControlUdp(DeviceState& state, const Request& request, PayloadReader& reader);
// A serial link-control byte: 0x9E is answered with a framed MT_STATUS, 0x1A not at all.
Reply SerialLinkControl(DeviceState& state, const Request& request);

} // namespace kyemu
