/*
 * Builds the get and set messages of the option blocks and reads the replies. Get requests have no
 * data; set messages carry the marker byte and then the value. A reply is recognised by the get
 * type it repeats, and for blocks 1-3 one table links block number, get type and set type in both
 * directions.
 */
#include "link/catalogue/optionmsgs.h"

#include "link/catalogue/payload.h"
#include "link/msgtypes.h"

#include <array>
#include <cstdint>

namespace {
// Per block 1-3: the get type and the set type.
constexpr std::array<std::array<std::uint32_t, 2>, 3> kFlagTypes{{
    {MT_GET_OPTIONS_1, MT_SET_OPTIONS_1},
    {MT_GET_OPTIONS_2, MT_SET_OPTIONS_2},
    {MT_GET_OPTIONS_3, MT_SET_OPTIONS_3},
}};
constexpr int kFirstFlagBlock = 1;
constexpr int kLastFlagBlock = 3;
// The byte every set message starts with.
constexpr unsigned kSetMarker = 1;
} // namespace

void BuildGetOptions0(CMessage& message, bool bExtended)
{
    BuildNoData(message, bExtended ? MT_GET_OPTIONS_0_EXT : MT_GET_OPTIONS_0);
}

bool BuildSetOptions0(CMessage& message, int timeout, bool bExtended)
{
    // U16 keeps only the low 16 bits, so 65536 would go out as 0. A time-out of 300 is sent as the
    // bytes 01 01 2C.
    if (timeout < 0 || timeout > 0xFFFF)
        return false;
    CPayloadWriter w(message);
    w.U8(kSetMarker);
    w.U16(static_cast<unsigned>(timeout));
    return w.Finish(bExtended ? MT_SET_OPTIONS_0_EXT : MT_SET_OPTIONS_0);
}

bool ReadOptions0Reply(const CMessage& reply, int& timeout)
{
    const std::uint32_t type = reply.GetType();
    // Both forms are accepted and the number is passed on unconverted; only the reply's type tells
    // whether it counts minutes or seconds.
    if ((type != MT_GET_OPTIONS_0 && type != MT_GET_OPTIONS_0_EXT) || reply.GetDataLength() != 2)
        return false;
    timeout = CPayloadReader(reply.GetData()).U16();
    return true;
}

bool BuildGetOptionFlag(CMessage& message, int block)
{
    if (block < kFirstFlagBlock || block > kLastFlagBlock)
        return false;
    // Blocks count from 1 and table rows from 0: block 2 takes row 1, where column 0 is the get
    // type and column 1 the set type.
    BuildNoData(message, kFlagTypes[static_cast<std::size_t>(block - kFirstFlagBlock)][0]);
    return true;
}

bool BuildSetOptionFlag(CMessage& message, int block, bool value)
{
    if (block < kFirstFlagBlock || block > kLastFlagBlock)
        return false;
    CPayloadWriter w(message);
    w.U8(kSetMarker);
    w.U8(value ? 1 : 0);
    return w.Finish(kFlagTypes[static_cast<std::size_t>(block - kFirstFlagBlock)][1]);
}

bool ReadOptionFlagReply(const CMessage& reply, int& block, bool& value)
{
    if (reply.GetDataLength() != 1)
        return false;
    // The data is a bare flag, so the block number comes from the row whose get type matches. Set
    // types are not looked at, and block and value stay unchanged when nothing matches.
    for (std::size_t i = 0; i < kFlagTypes.size(); ++i) {
        if (reply.GetType() == kFlagTypes[i][0]) {
            block = static_cast<int>(i) + kFirstFlagBlock;
            value = reply.GetData()[0] != 0;
            return true;
        }
    }
    return false;
}
