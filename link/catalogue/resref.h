// The 3-byte resource reference of trunk definitions and trunk inspection, and the translation
// between the assignment types of the setup and the type codes of the wire.
#pragma once

#include "model/assign.h"

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::size_t kResRefSize = 3;
// The type held for a received reference whose code names no assignment type: the setup's own
// "none", so that a none sent and read back compares equal to the document's defaults.
inline constexpr std::uint8_t kRefTypeNone = CAssign::NO_TYPE;
// The code sent for a type that is none.
inline constexpr int kTypeCodeNone = 15;

// A received type code (0-15) as the assignment type and alpha category it stands for: codes 0-6
// give 0-6, code 8 gives 7 (IFBSL); any other code gives -1 (none).
int AlphaTypeToCategory(int nCode);
// The other way: assignment types 0-6 travel as 0-6, type 7 as 8; any other type as 15.
int CategoryToTypeCode(int nType);

// u8 intercom; u16 BE with the type code in bits 15-12 and the index in bits 11-0.
CAssign ReadResourceRef(std::span<const unsigned char, kResRefSize> bytes);
void WriteResourceRef(std::span<unsigned char, kResRefSize> bytes, const CAssign& ref);
