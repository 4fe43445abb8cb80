/*
 * Carries one command line to the unit and its answer back, converting between QString and 8-bit
 * text at either end.
 */
#include "link/catalogue/consolemsgs.h"

#include "link/msgtypes.h"
#include "platform/cp1252.h"

#include <span>

bool BuildCommandLine(CMessage& message, const QString& command)
{
    const QByteArray bytes = vm::ToAnsi(command);
    if (!message.SetData(std::span(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                   static_cast<std::size_t>(bytes.size()))))
        return false;
    // Set only once the data has fitted, so a refused command gets no type here.
    message.SetType(MT_COMMAND_LINE);
    return true;
}

bool ReadCommandLineReply(const CMessage& reply, QString& answer)
{
    if (reply.GetType() != MT_COMMAND_LINE)
        return false;
    answer = vm::FromAnsi(reply.GetData());
    return true;
}
