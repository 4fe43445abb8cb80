// The name selector of the name messages (a category word and a size word) and the name entries
// that follow it.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <span>

// The category code that selects the intercom names; codes 0-6 and 8 select alpha categories.
inline constexpr int kNameCategoryIntercoms = 7;
// First index and count travel in 10 bits each.
inline constexpr int kNameSelectorLimit = 1024;
inline constexpr std::size_t kNameSelectorSize = 4;

// Size codes: 0 four characters (a Keyvaro without NewKeyvaro), 1 four, 2 six, 3 eight, 4 eight
// UTF-16 characters.
enum NameSizeCode : int
{
    NAMESIZE_OLD4 = 0,
    NAMESIZE_4 = 1,
    NAMESIZE_6 = 2,
    NAMESIZE_8 = 3,
    NAMESIZE_WIDE = 4,
};

struct KYNameSelector
{
    int Category = 0; // 0-15
    int Start = 0;    // 0-1023
    int SizeCode = 0; // 0-15
    int Count = 0;    // 0-1023

    bool operator==(const KYNameSelector&) const = default;
};

// Category code in bits 15-12 and first index in bits 9-0; size code in bits 15-12 and count in
// bits 9-0. Bits 11-10 are sent as 0 and ignored when read.
void WriteNameSelector(std::span<unsigned char, kNameSelectorSize> bytes, const KYNameSelector& sel);
KYNameSelector ReadNameSelector(std::span<const unsigned char, kNameSelectorSize> bytes);

// The name width in characters of a size code (4, 4, 6, 8, 8), the bytes of one entry (4, 4, 6, 8,
// 16) and the intercom name length it carries (4, 4, 6, 8, 16); 0 for a code without names.
int NameWidthOfSizeCode(int nSizeCode);
std::size_t NameEntrySize(int nSizeCode);
int NameLengthOfSizeCode(int nSizeCode);

// An entry whose first character is 0 holds no name and reads as blanks; any other is read up to
// its first NUL and padded with blanks to the width. Wide entries are UTF-16 BE. Empty for an
// entry of the wrong size.
QString ReadNameEntry(std::span<const unsigned char> entry, int nSizeCode);
// A name of nothing but blanks goes as zero bytes; any other is cut or padded to the width (a wide
// name never ends in half of a surrogate pair). Nothing for an entry of the wrong size.
void WriteNameEntry(std::span<unsigned char> entry, const QString& name, int nSizeCode);
