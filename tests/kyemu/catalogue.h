// The Keyvaro's side of the message catalogue: how each request is read and answered.
#pragma once

#include "kyemu/devicestate.h"
#include "kyemu/framecodec.h"
#include "kyemu/requestlog.h"

namespace kyemu {

// A request as a transport hands it over.
struct Request
{
    Transport transport = Transport::Udp;
    bool framed = true; // false: a serial link-control byte (frame.type 0, one data byte)
    Frame frame;
    std::uint32_t peerAddress = 0; // UDP sender, IPv4 host order
    std::uint16_t peerPort = 0;
};

// What goes back. The transport frames it for its own kind of link.
struct Reply
{
    bool send = false;
    Frame frame;
    std::uint16_t udpPort = 0; // 0: the sender's port; otherwise this port at the sender's address
    int delayMs = 0;           // the reply goes out this much later (a scripted console answer)
};

// The plain answer (same type, sequence and address word) and the refusal (flag A, no data).
Reply Answer(const Request& request, const QByteArray& data = {});
Reply Refuse(const Request& request);

// Answers one request and applies what it sets. Requests the device does not know, malformed ones
// (a length other than the layout's, a count or index out of range, a constant byte that is off)
// and forms the device's capabilities do not offer are refused with a NAK. On UDP the link rules come
// first (sessions, the standby's answer), and setup messages need an update under exclusive control.
Reply AnswerRequest(DeviceState& state, const Request& request);

// The data of the search reply the device sends: device type, state, connections, partner address
// and the host name with its length byte.
QByteArray DiscoverReplyData(const DeviceState& state);

} // namespace kyemu
