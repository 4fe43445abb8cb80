// The Keyvaro's command line: one command out, its answer back.
#pragma once

#include "link/message.h"

#include <QString>

// The command as 8-bit text without a terminator; false when it is longer than a message holds.
bool BuildCommandLine(CMessage& message, const QString& command);
// The whole data as 8-bit text.
bool ReadCommandLineReply(const CMessage& reply, QString& answer);
