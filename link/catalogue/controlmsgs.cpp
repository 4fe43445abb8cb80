/*
 * Builds the link-control and session requests and checks the replies to them. Apart from the
 * control byte of a link-control message the requests carry no data, so their type says
 * everything. The readers compare type and length before they take anything from a reply, and a
 * mismatch gives false.
 */
#include "link/catalogue/controlmsgs.h"

#include "link/catalogue/payload.h"
#include "link/msgtypes.h"

bool BuildLinkControl(CMessage& message, unsigned char code, bool bUdp)
{
    if (code != LINK_POLL && code != LINK_DISCONNECT)
        return false;
    CPayloadWriter w(message);
    w.U8(code);
    return w.Finish(bUdp ? MT_LINK_CONTROL_UDP : MT_LINK_CONTROL);
}

bool IsPollRequest(const CMessage& request)
{
    const std::uint32_t type = request.GetType();
    // The length test has to stand before the byte is read: a message without data ends the
    // condition there.
    return (type == MT_LINK_CONTROL || type == MT_LINK_CONTROL_UDP) && request.GetDataLength() == 1 &&
           request.GetData()[0] == LINK_POLL;
}

bool ReadStatusReply(const CMessage& reply, KYStatusBlock& block)
{
    if (reply.GetType() != MT_STATUS || reply.GetDataLength() != KYStatusBlock::SIZE)
        return false;
    // block is overwritten even when the decoded status is not valid, so callers may use it only
    // after true.
    block = KYStatusBlock::Decode(reply.GetData());
    return block.Valid;
}

bool ReadLinkControlUdpReply(const CMessage& reply, KYStatusBlock& block)
{
    const auto data = reply.GetData();
    // The size test comes first because it guards both data[0] and the subspan below.
    if (reply.GetType() != MT_LINK_CONTROL_UDP || data.size() != 1 + KYStatusBlock::SIZE ||
        data[0] != LINK_POLL)
        return false;
    block = KYStatusBlock::Decode(data.subspan(1));
    return block.Valid;
}

void BuildUdpOpenSession(CMessage& message)
{
    BuildNoData(message, MT_UDP_OPEN_SESSION);
}

void BuildRequestControl(CMessage& message)
{
    BuildNoData(message, MT_REQUEST_CONTROL);
}

void BuildReleaseControl(CMessage& message)
{
    BuildNoData(message, MT_RELEASE_CONTROL);
}

void BuildBeginUpdate(CMessage& message)
{
    BuildNoData(message, MT_BEGIN_UPDATE);
}

void BuildEndUpdate(CMessage& message)
{
    BuildNoData(message, MT_END_UPDATE);
}

void BuildUpdateStatus(CMessage& message)
{
    BuildNoData(message, MT_UPDATE_STATUS);
}

bool IsEmptyReply(const CMessage& reply, std::uint32_t type)
{
    return reply.GetType() == type && reply.GetDataLength() == 0;
}

bool ReadUdpOpenSessionReply(const CMessage& reply, std::uint16_t& address)
{
    if (!IsEmptyReply(reply, MT_UDP_OPEN_SESSION))
        return false;
    // An address of 0xFFFF also returns true; the caller has to test for that refusal itself.
    address = reply.GetAddress();
    return true;
}

bool ReadUpdateStatusReply(const CMessage& reply, int& status)
{
    const std::uint32_t type = reply.GetType();
    if ((type != MT_END_UPDATE && type != MT_UPDATE_STATUS) || reply.GetDataLength() != 1)
        return false;
    // Passed on unchecked as 0-255, so callers must expect values that UpdateStatus does not name.
    status = reply.GetData()[0];
    return true;
}
