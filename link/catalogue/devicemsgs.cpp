/*
 * Asks the unit for its firmware version, partner address and COM port range and unpacks the
 * answers. The outputs are written only after the reply has passed its checks.
 */
#include "link/catalogue/devicemsgs.h"

#include "link/catalogue/payload.h"
#include "link/msgtypes.h"
#include "platform/cp1252.h"

void BuildGetFirmwareVersion(CMessage& message)
{
    CPayloadWriter w(message);
    w.U8(0);
    w.U8(0);
    w.Finish(MT_GET_FIRMWARE_VERSION);
}

bool ReadFirmwareVersionReply(const CMessage& reply, QString& version)
{
    if (reply.GetType() != MT_GET_FIRMWARE_VERSION)
        return false;
    // Only the type is checked, so a reply of whatever length is accepted as the version.
    version = vm::FromAnsi(reply.GetData());
    return true;
}

void BuildGetPartnerAddress(CMessage& message)
{
    BuildNoData(message, MT_GET_PARTNER_ADDRESS);
}

bool ReadPartnerAddressReply(const CMessage& reply, std::uint32_t& address)
{
    if (reply.GetType() != MT_GET_PARTNER_ADDRESS || reply.GetDataLength() != 4)
        return false;
    // The first byte ends up highest: 01 02 03 04 gives 0x01020304.
    address = CPayloadReader(reply.GetData()).U32();
    return true;
}

void BuildGetComPortRange(CMessage& message)
{
    BuildNoData(message, MT_GET_COM_PORT_RANGE);
}

bool ReadComPortRangeReply(const CMessage& reply, KYComPortRange& out)
{
    if (reply.GetType() != MT_GET_COM_PORT_RANGE || reply.GetDataLength() != 2)
        return false;
    // Bytes 3 and 8 mean the eight ports 3 to 10.
    out = {reply.GetData()[0], reply.GetData()[1]};
    return true;
}
