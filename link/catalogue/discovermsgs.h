// The network search: the request broadcast to every Keyvaro and the reply each unit sends back.
#pragma once

#include "link/message.h"

#include <QString>
#include <cstdint>

inline constexpr std::uint32_t kDiscoverSequence = 55;

struct KYDiscoverReply
{
    int DeviceType = 0; // 1: the one known device type
    int State = 0;      // 1 active, 0 standby
    int TotalConnections = 0;
    int AvailableConnections = 0;
    std::uint32_t PartnerAddress = 0; // IPv4 in host order; 0 = no partner
    QString HostName;
};

// Type MT_DISCOVER, sequence 55, no data.
void BuildDiscover(CMessage& message);
// Exactly the fixed fields and the host name of the length they give.
bool ReadDiscoverReply(const CMessage& reply, KYDiscoverReply& out);
