/*
 * Joins a message's decimal type and hex data into one string for comparing.
 */
#include "link/support/messagetext.h"

#include "common/testenv.h"

namespace linktest {

QString Describe(const CMessage& message)
{
    return QStringLiteral("%1:%2")
        .arg(message.GetType())
        .arg(vm::test::ToHex(vm::test::Bytes(message.GetData())));
}

} // namespace linktest
