// Intercom settings held per intercom: baud-rate indexes and Keyvaro COM ports, and the clearing of
// an intercom's allocations.
#pragma once

#include "link/message.h"

#include <span>
#include <vector>

// MT_CLEAR_ALLOCATIONS for every intercom.
inline constexpr int kAllIntercoms = 31;

// A baud-rate index or COM port per intercom.
struct KYIcomValuesReply
{
    int Start = 0;
    // The value of each requested intercom, Start onwards; 255 reads as -1 (none).
    std::vector<int> Values;
};

// A value to send for one intercom: a baud-rate index or a COM port, 0-255, or -1 (none).
struct KYIcomValueChange
{
    int Intercom = 0;
    int Value = 0;
};

// All numIntercoms (1-31) intercoms from intercom 0.
bool BuildGetIcomBaud(CMessage& message, int numIntercoms);
bool BuildGetIcomPort(CMessage& message, int numIntercoms);
// Exactly one byte per requested intercom; the request's start and count must lie within 31
// intercoms.
bool ReadIcomBaudReply(const CMessage& request, const CMessage& reply, KYIcomValuesReply& out);
bool ReadIcomPortReply(const CMessage& request, const CMessage& reply, KYIcomValuesReply& out);

// The changed values of numIntercoms intercoms (1-31): each intercom below numIntercoms at most
// once, at least one, values 0-255 or -1 (sent as 255).
bool BuildSetIcomBaud(CMessage& message, int numIntercoms, std::span<const KYIcomValueChange> changes);
bool BuildSetIcomPort(CMessage& message, int numIntercoms, std::span<const KYIcomValueChange> changes);

// One intercom 0-30, or kAllIntercoms.
bool BuildClearAllocations(CMessage& message, int intercom);
