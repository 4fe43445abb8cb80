/*
 * Converts resource references to and from three bytes: the intercom, then a big-endian word with
 * the type code in the top four bits and the index in the lower twelve. Two mapping functions
 * translate between type codes and categories, which differ for IFBSL.
 */
#include "link/catalogue/resref.h"

#include "platform/bytes.h"

namespace {
constexpr int kIfbslCode = 8;
constexpr unsigned kIndexMask = 0x0FFF;
} // namespace

int AlphaTypeToCategory(int nCode)
{
    if (nCode >= ASSIGN_PP && nCode <= ASSIGN_UR)
        return nCode;
    if (nCode == kIfbslCode)
        return ASSIGN_IFBSL;
    // Code 7 ends here too: in name selectors it stands for the intercom names.
    return -1;
}

int CategoryToTypeCode(int nType)
{
    if (nType >= ASSIGN_PP && nType <= ASSIGN_UR)
        return nType;
    if (nType == ASSIGN_IFBSL)
        return kIfbslCode;
    return kTypeCodeNone;
}

CAssign ReadResourceRef(std::span<const unsigned char, kResRefSize> bytes)
{
    const std::uint16_t word = vm::GetU16BE(bytes.data() + 1);
    // The bytes 05 80 0A read as intercom 5, IFBSL, index 10. An unknown code still yields a
    // reference, with kRefTypeNone as its type.
    const int nType = AlphaTypeToCategory(word >> 12);
    return CAssign(bytes[0], nType < 0 ? kRefTypeNone : static_cast<std::uint8_t>(nType),
                   static_cast<std::uint16_t>(word & kIndexMask));
}

void WriteResourceRef(std::span<unsigned char, kResRefSize> bytes, const CAssign& ref)
{
    bytes[0] = static_cast<unsigned char>(ref.GetIntercom());
    // The mask keeps a large index out of the type bits; 4096 would go as 0.
    const unsigned word = (static_cast<unsigned>(CategoryToTypeCode(ref.GetType())) << 12) |
                          (static_cast<unsigned>(ref.GetIndex()) & kIndexMask);
    vm::PutU16BE(bytes.data() + 1, static_cast<std::uint16_t>(word));
}
