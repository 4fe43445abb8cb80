// Link control and the session messages: the connect and idle polls with the status they return,
// the UDP session, exclusive control and the Keyvaro's update task.
#pragma once

#include "link/catalogue/statusblock.h"
#include "link/message.h"

#include <cstdint>

// The link-control bytes: connect or idle poll, disconnect (or goodbye on UDP).
inline constexpr unsigned char LINK_POLL = 0x9E;
inline constexpr unsigned char LINK_DISCONNECT = 0x1A;

// The update status of MT_END_UPDATE and MT_UPDATE_STATUS replies.
enum UpdateStatus : int
{
    UPDATE_DONE = 0,
    UPDATE_DONE_ALT = 1,
    UPDATE_EEPROM_FAILURE = 2,
    UPDATE_BUSY = 3,
};

// MT_LINK_CONTROL (serial, sent unframed) or MT_LINK_CONTROL_UDP with one control byte; false for
// a byte other than LINK_POLL and LINK_DISCONNECT.
bool BuildLinkControl(CMessage& message, unsigned char code, bool bUdp);
// True for a connect or idle poll of either link.
bool IsPollRequest(const CMessage& request);
// An MT_STATUS reply of exactly the status block.
bool ReadStatusReply(const CMessage& reply, KYStatusBlock& block);
// An MT_LINK_CONTROL_UDP reply to a poll: exactly LINK_POLL and the status block (27 bytes).
bool ReadLinkControlUdpReply(const CMessage& reply, KYStatusBlock& block);

// The requests without data.
void BuildUdpOpenSession(CMessage& message);
void BuildRequestControl(CMessage& message);
void BuildReleaseControl(CMessage& message);
void BuildBeginUpdate(CMessage& message);
void BuildEndUpdate(CMessage& message);
void BuildUpdateStatus(CMessage& message);

// A reply of the type without data: the answer to MT_REQUEST_CONTROL, MT_RELEASE_CONTROL,
// MT_BEGIN_UPDATE and MT_UDP_OPEN_SESSION (whether it was refused is the NAK flag's business).
bool IsEmptyReply(const CMessage& reply, std::uint32_t type);
// MT_UDP_OPEN_SESSION: no data; the frame's address word is the session address (0xFFFF refused).
bool ReadUdpOpenSessionReply(const CMessage& reply, std::uint16_t& address);
// MT_END_UPDATE or MT_UPDATE_STATUS: exactly the status byte (any value; UpdateStatus names the
// known ones).
bool ReadUpdateStatusReply(const CMessage& reply, int& status);
