/*
 * Gets and sets one byte per intercom, either a baud-rate index or a COM port. Both kinds share
 * one layout and differ only in message type, so the public functions just pass their type to the
 * common helpers. In the program -1 stands for no value, on the wire 0xFF does. Clearing
 * allocations is a separate message with a single selector byte.
 */
#include "link/catalogue/icommsgs.h"

#include "link/catalogue/payload.h"
#include "link/msgtypes.h"
#include "model/keyvaroconfig.h"

namespace {
constexpr int kNoValueByte = 0xFF;

bool IsValidIntercomCount(int n)
{
    return n >= 1 && n <= CKeyvaroConfig::MAX_INTERCOMS;
}

bool BuildGetAll(CMessage& message, std::uint32_t type, int numIntercoms)
{
    if (!IsValidIntercomCount(numIntercoms))
        return false;
    CPayloadWriter w(message);
    // The start intercom; ReadValues later takes it and the count back out of the request.
    w.U8(0);
    w.U8(static_cast<unsigned>(numIntercoms));
    return w.Finish(type);
}

bool ReadValues(const CMessage& request, const CMessage& reply, std::uint32_t type, KYIcomValuesReply& out)
{
    if (request.GetType() != type || request.GetDataLength() != 2 || reply.GetType() != type)
        return false;
    // The reply holds bare values, so the request alone tells which intercoms they belong to.
    const int start = request.GetData()[0];
    const int count = request.GetData()[1];
    // Start 30 with count 1 is the last range accepted; start 30 with count 2 reaches 32 and is
    // refused.
    if (count < 1 || start + count > CKeyvaroConfig::MAX_INTERCOMS ||
        reply.GetDataLength() != static_cast<std::size_t>(count))
        return false;
    out.Start = start;
    // Cleared only after the checks: a refused reply leaves out as it was, and a reused out does
    // not collect old values.
    out.Values.clear();
    for (const unsigned char b : reply.GetData())
        out.Values.push_back(b == kNoValueByte ? -1 : b);
    return true;
}

bool BuildSetValues(CMessage& message, std::uint32_t type, int numIntercoms,
                    std::span<const KYIcomValueChange> changes)
{
    std::vector<const KYIcomValueChange*> sorted;
    std::vector<int> items;
    // Refuses the whole set if one intercom is out of range or appears twice.
    if (!IsValidIntercomCount(numIntercoms) || changes.empty() ||
        !SortChanges(changes, &KYIcomValueChange::Intercom, 0, numIntercoms, sorted, items))
        return false;
    CPayloadWriter w(message);
    w.U8(0);
    w.U8(static_cast<unsigned>(numIntercoms));
    w.BitMap(static_cast<std::size_t>(numIntercoms), items);
    // For changes to intercoms 5 and 2 the bit map marks 2 and 5, and two values follow, that of
    // intercom 2 first.
    for (const KYIcomValueChange* change : sorted) {
        // This leaves before Finish, so after false the message must not be sent.
        if (change->Value < -1 || change->Value > 0xFF)
            return false;
        // -1 and 255 both go out as 0xFF, and ReadValues turns that byte into -1.
        w.U8(change->Value < 0 ? kNoValueByte : static_cast<unsigned>(change->Value));
    }
    return w.Finish(type);
}
} // namespace

bool BuildGetIcomBaud(CMessage& message, int numIntercoms)
{
    return BuildGetAll(message, MT_GET_ICOM_BAUD, numIntercoms);
}

bool BuildGetIcomPort(CMessage& message, int numIntercoms)
{
    return BuildGetAll(message, MT_GET_ICOM_PORT, numIntercoms);
}

bool ReadIcomBaudReply(const CMessage& request, const CMessage& reply, KYIcomValuesReply& out)
{
    return ReadValues(request, reply, MT_GET_ICOM_BAUD, out);
}

bool ReadIcomPortReply(const CMessage& request, const CMessage& reply, KYIcomValuesReply& out)
{
    return ReadValues(request, reply, MT_GET_ICOM_PORT, out);
}

bool BuildSetIcomBaud(CMessage& message, int numIntercoms, std::span<const KYIcomValueChange> changes)
{
    return BuildSetValues(message, MT_SET_ICOM_BAUD, numIntercoms, changes);
}

bool BuildSetIcomPort(CMessage& message, int numIntercoms, std::span<const KYIcomValueChange> changes)
{
    return BuildSetValues(message, MT_SET_ICOM_PORT, numIntercoms, changes);
}

bool BuildClearAllocations(CMessage& message, int intercom)
{
    // kAllIntercoms is 31, one above the last intercom, so a single range test covers both uses.
    if (intercom < 0 || intercom > kAllIntercoms)
        return false;
    CPayloadWriter w(message);
    w.U8(static_cast<unsigned>(intercom));
    return w.Finish(MT_CLEAR_ALLOCATIONS);
}
