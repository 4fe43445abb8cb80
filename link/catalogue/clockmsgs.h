// The Keyvaro's clock: six bytes of local date and time.
#pragma once

#include "link/message.h"

#include <QDateTime>

// MT_SET_CLOCK with the given local time: year - 1900, month (1-12), day, hour, minute, second.
// False (nothing changed) for a time that is not valid or whose year lies outside 1900-2155. The
// link stamps the message again just before it goes out.
bool BuildSetClock(CMessage& message, const QDateTime& localTime);
void BuildGetClock(CMessage& message);
// Exactly six bytes that make a valid local date and time.
bool ReadClockReply(const CMessage& reply, QDateTime& localTime);
