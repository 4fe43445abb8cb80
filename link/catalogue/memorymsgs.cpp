/*
 * Builds and parses requests for a 255-byte memory window. Reads and writes begin with the same
 * seven-byte header; a write adds a bit map of the changed positions and then only those bytes. A
 * read reply is nothing but the window, so its address is taken from the request.
 */
#include "link/catalogue/memorymsgs.h"

#include "link/catalogue/payload.h"
#include "link/msgtypes.h"

#include <algorithm>
#include <vector>

namespace {
// A zero byte, the unit, four address bytes and the window size.
constexpr std::size_t kHeaderSize = 7;
// Rounded up to whole bytes: (255 + 7) / 8 = 32.
constexpr std::size_t kBitMapSize = (kMemoryWindowSize + 7) / 8;
constexpr int kLastUnit = 1;

bool WriteHeader(CPayloadWriter& w, int unit, std::uint32_t address)
{
    if (unit < 0 || unit > kLastUnit)
        return false;
    w.U8(0);
    w.U8(static_cast<unsigned>(unit));
    w.U32(address);
    w.U8(kMemoryWindowSize);
    return true;
}
} // namespace

bool BuildReadMemory(CMessage& message, int unit, std::uint32_t address)
{
    CPayloadWriter w(message);
    // A refused unit ends the expression before Finish.
    return WriteHeader(w, unit, address) && w.Finish(MT_READ_MEMORY);
}

bool BuildWriteMemory(CMessage& message, int unit, std::uint32_t address,
                      std::span<const unsigned char, kMemoryWindowSize> values, const CBitArray& changed)
{
    // The marks are used as indexes into values, so both must cover the same 255 positions.
    if (changed.GetSize() != kMemoryWindowSize)
        return false;
    CPayloadWriter w(message);
    if (!WriteHeader(w, unit, address))
        return false;
    std::vector<int> items;
    // Collects the marks in ascending order; the values below have to follow the order of the bit
    // map.
    for (int i = changed.FindNextSet(0); i >= 0; i = changed.FindNextSet(static_cast<unsigned>(i) + 1))
        items.push_back(i);
    w.BitMap(kMemoryWindowSize, items);
    for (const int i : items)
        w.U8(values[static_cast<std::size_t>(i)]);
    return w.Finish(MT_WRITE_MEMORY);
}

bool ReadMemoryRequest(const CMessage& request, KYMemoryRequest& out)
{
    const std::uint32_t type = request.GetType();
    const std::size_t length = request.GetDataLength();
    // A read is exactly 7 bytes long. A write has at least 7 + 32 = 39, as its number of values
    // varies.
    if (!(type == MT_READ_MEMORY && length == kHeaderSize) &&
        !(type == MT_WRITE_MEMORY && length >= kHeaderSize + kBitMapSize))
        return false;
    CPayloadReader r(request.GetData());
    const int marker = r.U8();
    const int unit = r.U8();
    const std::uint32_t address = r.U32();
    if (marker != 0 || unit > kLastUnit || r.U8() != kMemoryWindowSize)
        return false;
    out = {unit, address};
    return true;
}

bool ReadMemoryReply(const CMessage& request, const CMessage& reply, KYMemoryWindow& out)
{
    KYMemoryRequest parsed;
    // The type is tested separately because ReadMemoryRequest accepts writes too.
    if (request.GetType() != MT_READ_MEMORY || !ReadMemoryRequest(request, parsed) ||
        reply.GetType() != MT_READ_MEMORY || reply.GetDataLength() != kMemoryWindowSize)
        return false;
    out.Address = parsed.Address;
    // The length test above guarantees that the copy fills the array exactly.
    std::ranges::copy(reply.GetData(), out.Bytes.begin());
    return true;
}
