// The trunk allocation options: block 0 (the allocation time-out, in minutes or, in its extended
// form, seconds) and the flag blocks 1-3 (auto clear allocations, dynamic allocation mode, wait for
// talk key mode).
#pragma once

#include "link/message.h"

// MT_GET_OPTIONS_0, or MT_GET_OPTIONS_0_EXT with bExtended.
void BuildGetOptions0(CMessage& message, bool bExtended);
// The time-out, 0-65535, with the message's own unit; false for any other value.
bool BuildSetOptions0(CMessage& message, int timeout, bool bExtended);
// Either form's reply: exactly the u16 time-out.
bool ReadOptions0Reply(const CMessage& reply, int& timeout);

// Blocks 1-3; false for any other block.
bool BuildGetOptionFlag(CMessage& message, int block);
bool BuildSetOptionFlag(CMessage& message, int block, bool value);
// The reply of any of the three blocks: exactly one byte, non-zero is on.
bool ReadOptionFlagReply(const CMessage& reply, int& block, bool& value);
