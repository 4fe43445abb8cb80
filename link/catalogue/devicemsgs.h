// What the Keyvaro tells about itself: its firmware version, its partner unit's address and the
// range of its COM ports.
#pragma once

#include "link/message.h"

#include <QString>
#include <cstdint>

struct KYComPortRange
{
    int First = 0; // the first COM port number
    int Count = 0; // the number of COM ports
};

void BuildGetFirmwareVersion(CMessage& message);
// The whole data as 8-bit text.
bool ReadFirmwareVersionReply(const CMessage& reply, QString& version);

void BuildGetPartnerAddress(CMessage& message);
// Exactly four bytes, the partner's IPv4 address in network order; returned in host order.
bool ReadPartnerAddressReply(const CMessage& reply, std::uint32_t& address);

void BuildGetComPortRange(CMessage& message);
// Exactly two bytes.
bool ReadComPortRangeReply(const CMessage& reply, KYComPortRange& out);
