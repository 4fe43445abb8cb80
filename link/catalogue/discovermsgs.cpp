/*
 * Builds the search request and unpacks a unit's reply into a local result, which reaches the
 * caller only when the whole reply fits.
 */
#include "link/catalogue/discovermsgs.h"

#include "link/catalogue/payload.h"
#include "link/msgtypes.h"
#include "platform/cp1252.h"

void BuildDiscover(CMessage& message)
{
    BuildNoData(message, MT_DISCOVER);
    message.SetSequence(kDiscoverSequence);
}

bool ReadDiscoverReply(const CMessage& reply, KYDiscoverReply& out)
{
    if (reply.GetType() != MT_DISCOVER)
        return false;
    CPayloadReader r(reply.GetData());
    KYDiscoverReply result;
    result.DeviceType = r.U8();
    result.State = r.U8();
    result.TotalConnections = r.U16();
    result.AvailableConnections = r.U16();
    result.PartnerAddress = r.U32();
    // The fixed part including this byte takes 11 bytes, so a name length of 8 requires a reply of
    // exactly 19.
    const std::size_t nameLength = r.U8();
    result.HostName = vm::FromAnsi(r.Field(nameLength));
    if (!r.AtEnd())
        return false;
    out = result;
    return true;
}
