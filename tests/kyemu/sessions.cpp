/*
 * Decides how the unit answers at link level, before and around the ordinary message handlers.
 * GateUdpRequest either settles a UDP request with a reply or returns nothing, and the request
 * goes on. OpenSession hands a peer the address word its later requests carry, and LinkControlUdp
 * marks that session connected or forgets it. A session is matched by address word, sender address
 * and port together, so the right word from another port does not count. The serial side has no
 * sessions and keeps one connected flag.
 */
#include "kyemu/sessions.h"

#include <algorithm>

namespace kyemu {
namespace {

bool IsMemoryMessage(std::uint16_t type)
{
    return type == MT_READ_MEMORY || type == MT_WRITE_MEMORY;
}

// A request the unit serves without a session whatever its role: the search, the partner address,
// and memory of this unit asked for by a program connected to its partner.
bool Sessionless(const Request& req)
{
    const auto type = req.frame.type;
    return type == MT_DISCOVER || type == MT_GET_PARTNER_ADDRESS ||
           (IsMemoryMessage(type) && req.frame.address == ADDRESS_NONE);
}

// The denial is built as an ordinary answer, so ADDRESS_NONE is what tells the peer that it got no
// session; UnknownSessionReply is built as a refusal.
Reply SessionRefused(const Request& req)
{
    Reply reply = Answer(req);
    reply.frame.address = ADDRESS_NONE;
    return reply;
}

} // namespace

// The whole serial line is one owner, while over UDP the owner follows from the session address.
std::uint32_t RequestOwner(const Request& req)
{
    return req.transport == Transport::Serial ? CONTROL_SERIAL : SessionOwner(req.frame.address);
}

Reply HandedOverReply(const DeviceState& s, const Request& req)
{
    Reply reply = Answer(req);
    reply.frame.address = ADDRESS_HANDED_OVER;
    reply.frame.flagA = s.rules.standbyRefuses;
    return reply;
}

Reply UnknownSessionReply(const Request& req)
{
    Reply reply = Refuse(req);
    reply.frame.address = ADDRESS_NONE;
    return reply;
}

std::optional<Reply> GateUdpRequest(DeviceState& s, const Request& req)
{
    if (Sessionless(req))
        return std::nullopt;
    // Tested before the session, so a standby unit gives the handover answer to open requests and
    // unknown sessions too.
    if (!s.IsActive())
        return HandedOverReply(s, req);
    // An open request has no session yet and must pass here. With requireSession off, the address
    // word is not checked at all.
    if (req.frame.type == MT_UDP_OPEN_SESSION || !s.rules.requireSession)
        return std::nullopt;
    if (!s.FindSession(req.frame.address, req.peerAddress, req.peerPort))
        return UnknownSessionReply(req);
    return std::nullopt;
}

Reply OpenSession(DeviceState& s, const Request& req, PayloadReader& r)
{
    if (req.transport != Transport::Udp || !r.Done())
        return Refuse(req);
    // With a limit of 0 even a peer that still holds a session is refused; the branch below would
    // let it swap that session for a new one.
    if (s.totalConnections == 0)
        return SessionRefused(req);
    // Only a full unit takes a session away: while there is room, a peer that opens again gets a
    // further one.
    if (s.sessions.size() >= s.totalConnections) {
        // A peer that opens again without a goodbye (after a lost link) gives up its oldest session;
        // a new peer finds the unit full.
        auto oldest = s.sessions.end();
        for (auto it = s.sessions.begin(); it != s.sessions.end(); ++it) {
            if (it->second.peerAddress == req.peerAddress && it->second.peerPort == req.peerPort &&
                (oldest == s.sessions.end() || it->second.order < oldest->second.order))
                oldest = it;
        }
        if (oldest == s.sessions.end())
            return SessionRefused(req);
        s.ForgetSession(oldest->first);
    }
    std::uint16_t address = s.lastSessionAddress;
    for (int tries = 0; tries < LAST_SESSION_ADDRESS; ++tries) {
        // The search goes on from the last number given out, so a freed number is not reused at
        // once, and wraps from 0xFFFD to 1, past the reserved words and 0. The 0xFFFD tries cover
        // each number once.
        address = address >= LAST_SESSION_ADDRESS ? 1 : static_cast<std::uint16_t>(address + 1);
        if (!s.sessions.contains(address)) {
            Session session;
            session.peerAddress = req.peerAddress;
            session.peerPort = req.peerPort;
            // Age is compared by this counter, because the address numbers wrap.
            session.order = ++s.sessionsOpened;
            s.sessions[address] = session;
            s.lastSessionAddress = address;
            Reply reply = Answer(req);
            reply.frame.address = address;
            return reply;
        }
    }
    return SessionRefused(req);
}

Reply LinkControlUdp(DeviceState& s, const Request& req, PayloadReader& r)
{
    const auto byte = r.U8();
    if (req.transport != Transport::Udp || !r.Done())
        return Refuse(req);
    const auto it = s.sessions.find(req.frame.address);
    const bool ours = it != s.sessions.end() && it->second.peerAddress == req.peerAddress &&
                      it->second.peerPort == req.peerPort;
    if (byte == LINK_CONNECT) {
        if (ours)
            it->second.connected = true;
        // Here the poll byte precedes the status block, while serial sends the block alone. The
        // block is built before setupChanged is cleared, so that a pending change can still show
        // in it.
        PayloadWriter w;
        w.U8(LINK_CONNECT).Bytes(s.StatusBlock());
        s.setupChanged = false;
        return Answer(req, w.Data());
    }
    if (byte == LINK_DISCONNECT) {
        // Echoed, so that a closing peer sees its own sequence come back.
        if (ours)
            s.ForgetSession(req.frame.address);
        return Answer(req, QByteArray(1, static_cast<char>(LINK_DISCONNECT)));
    }
    return Refuse(req);
}

Reply SerialLinkControl(DeviceState& s, const Request& req)
{
    if (req.frame.data.size() != 1)
        return {};
    const auto byte = static_cast<std::uint8_t>(req.frame.data[0]);
    if (byte == LINK_DISCONNECT) {
        // The goodbye also gives up exclusive control held by the serial side, which would
        // otherwise outlast the connection.
        s.serialConnected = false;
        s.ReleaseControlOf(CONTROL_SERIAL);
        return {};
    }
    if (byte != LINK_CONNECT)
        return {};
    s.serialConnected = true;
    Reply reply;
    reply.send = true;
    reply.frame.type = MT_STATUS;
    // A bare byte carries no sequence number that could be echoed.
    reply.frame.sequence = 0;
    reply.frame.data = s.StatusBlock();
    s.setupChanged = false;
    return reply;
}

} // namespace kyemu
