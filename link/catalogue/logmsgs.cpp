/*
 * Fetches log records one at a time and reads or sets the logging switch. The first data byte of a
 * log reply tells whether a record follows.
 */
#include "link/catalogue/logmsgs.h"

#include "link/catalogue/payload.h"
#include "link/msgtypes.h"
#include "platform/cp1252.h"

void BuildGetLog(CMessage& message, bool bNext)
{
    CPayloadWriter w(message);
    w.U8(bNext ? 1 : 0);
    w.Finish(MT_GET_LOG);
}

bool ReadLogReply(const CMessage& reply, KYLogRecord& out)
{
    if (reply.GetType() != MT_GET_LOG || reply.GetDataLength() < 1)
        return false;
    const auto data = reply.GetData();
    // Kept apart from the text, so an empty record differs from no record.
    out.HasRecord = data[0] != 0;
    // Without a record the text is emptied, which keeps a reused out from showing the previous
    // one.
    out.Text = out.HasRecord ? vm::FromAnsi(data.subspan(1)) : QString();
    return true;
}

void BuildGetLogging(CMessage& message)
{
    BuildNoData(message, MT_GET_LOGGING);
}

void BuildSetLogging(CMessage& message, bool bOn)
{
    CPayloadWriter w(message);
    w.U8(bOn ? 1 : 0);
    w.Finish(MT_SET_LOGGING);
}

bool ReadLoggingReply(const CMessage& reply, bool& bOn)
{
    if (reply.GetType() != MT_GET_LOGGING || reply.GetDataLength() != 1)
        return false;
    bOn = reply.GetData()[0] != 0;
    return true;
}
