// A message as the request tests compare it.
#pragma once

#include "link/message.h"

#include <QString>

namespace linktest {

// "type:data in hex", e.g. "1234:01 02".
QString Describe(const CMessage& message);

} // namespace linktest
