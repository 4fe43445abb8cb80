// The process-wide count of lost connections that the Communication Status window shows beside the
// worker's counters. The Connection Status window counts each switch to its lost state. Any thread.
#pragma once

#include <cstdint>

namespace vm {

void CountLostConnection();
std::uint32_t GetLostConnectionCount();
// Zeroes the count; a loss counted at the same moment is kept (it lands after the swap).
void ResetLostConnectionCount();

} // namespace vm
