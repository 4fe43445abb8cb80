/*
 * Turns a received status block into host-order fields read at fixed offsets, and keeps the raw
 * bytes beside them.
 */
#include "link/catalogue/statusblock.h"

#include "platform/bytes.h"

#include <algorithm>

namespace {
constexpr std::size_t kNumIntercoms = 1;
constexpr std::size_t kNumTrunks = 2;
constexpr std::size_t kNumFnTypes = 5;
constexpr std::size_t kNumGroups = 10;
constexpr std::size_t kCapabilities = 22;
} // namespace

KYStatusBlock KYStatusBlock::Decode(std::span<const unsigned char> data)
{
    KYStatusBlock block;
    // The exact length is checked first, so no offset used below can lie past the data:
    // Capabilities takes bytes 22 to 25, the last four.
    if (data.size() != SIZE)
        return block;
    std::ranges::copy(data, block.Bytes.begin());
    const unsigned char* p = block.Bytes.data();
    block.Flags = p[0];
    block.NumIntercoms = p[kNumIntercoms];
    block.NumTrunks = vm::GetU16BE(p + kNumTrunks);
    block.NumFnTypes = p[kNumFnTypes];
    block.NumGroups = p[kNumGroups];
    block.Capabilities = vm::GetU32BE(p + kCapabilities);
    block.Valid = true;
    return block;
}
