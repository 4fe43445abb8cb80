// The Keyvaro's log records and its logging switch.
#pragma once

#include "link/message.h"

#include <QString>

struct KYLogRecord
{
    // False: the Keyvaro has no record waiting.
    bool HasRecord = false;
    QString Text;
};

// The first record (bNext false) or the next one.
void BuildGetLog(CMessage& message, bool bNext);
// The record flag and, when it is set, the record: the rest of the data as 8-bit text.
bool ReadLogReply(const CMessage& reply, KYLogRecord& out);

void BuildGetLogging(CMessage& message);
void BuildSetLogging(CMessage& message, bool bOn);
// Exactly one byte, non-zero is on.
bool ReadLoggingReply(const CMessage& reply, bool& bOn);
