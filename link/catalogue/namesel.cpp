/*
 * Converts name selectors and single name entries to and from their bytes. The selector is two
 * big-endian words of the same shape, a four-bit code above a ten-bit number. The width and size
 * functions are the basis for the entry functions, which refuse an entry whose byte count does not
 * match its size code.
 */
#include "link/catalogue/namesel.h"

#include "platform/bytes.h"
#include "platform/cp1252.h"

#include <algorithm>

namespace {
constexpr unsigned kTenBits = 0x03FF;

// Code 3 with value 31 gives 0x301F. Larger values are cut without notice, 1024 going as 0, so the
// range must be checked before.
std::uint16_t SelectorWord(int nCode, int nValue)
{
    return static_cast<std::uint16_t>(((static_cast<unsigned>(nCode) & 0x0F) << 12) |
                                      (static_cast<unsigned>(nValue) & kTenBits));
}

// An empty name is blank too, as all_of holds for no characters.
bool IsBlank(const QString& name)
{
    return std::ranges::all_of(name, [](QChar c) { return c == QLatin1Char(' '); });
}
} // namespace

void WriteNameSelector(std::span<unsigned char, kNameSelectorSize> bytes, const KYNameSelector& sel)
{
    vm::PutU16BE(bytes.data(), SelectorWord(sel.Category, sel.Start));
    vm::PutU16BE(bytes.data() + 2, SelectorWord(sel.SizeCode, sel.Count));
}

KYNameSelector ReadNameSelector(std::span<const unsigned char, kNameSelectorSize> bytes)
{
    const std::uint16_t category = vm::GetU16BE(bytes.data());
    const std::uint16_t size = vm::GetU16BE(bytes.data() + 2);
    return {category >> 12, static_cast<int>(category & kTenBits), size >> 12,
            static_cast<int>(size & kTenBits)};
}

int NameWidthOfSizeCode(int nSizeCode)
{
    switch (nSizeCode) {
    case NAMESIZE_OLD4:
    case NAMESIZE_4:
        return 4;
    case NAMESIZE_6:
        return 6;
    case NAMESIZE_8:
    case NAMESIZE_WIDE:
        return 8;
    default:
        return 0;
    }
}

std::size_t NameEntrySize(int nSizeCode)
{
    const auto width = static_cast<std::size_t>(NameWidthOfSizeCode(nSizeCode));
    return nSizeCode == NAMESIZE_WIDE ? 2 * width : width;
}

int NameLengthOfSizeCode(int nSizeCode)
{
    return nSizeCode == NAMESIZE_WIDE ? 16 : NameWidthOfSizeCode(nSizeCode);
}

QString ReadNameEntry(std::span<const unsigned char> entry, int nSizeCode)
{
    const int nWidth = NameWidthOfSizeCode(nSizeCode);
    // The width test comes first because an unknown code has entry size 0: an empty entry would
    // match it and then be read at index 0.
    if (nWidth == 0 || entry.size() != NameEntrySize(nSizeCode))
        return QString();
    const bool bWide = nSizeCode == NAMESIZE_WIDE;
    // A wide entry needs both bytes tested, since a Latin letter such as 0x0041 starts with a zero
    // byte.
    const bool bNoName = bWide ? vm::GetU16BE(entry.data()) == 0 : entry[0] == 0;
    if (bNoName)
        return QString(nWidth, QLatin1Char(' '));
    return vm::PadToWidth(bWide ? vm::ReadWideBE(entry) : vm::FromAnsiUntilNul(entry), nWidth);
}

void WriteNameEntry(std::span<unsigned char> entry, const QString& name, int nSizeCode)
{
    if (NameWidthOfSizeCode(nSizeCode) == 0 || entry.size() != NameEntrySize(nSizeCode))
        return;
    // Zero bytes are what ReadNameEntry takes as no name, so a blank name reads back as blanks.
    if (IsBlank(name))
        std::ranges::fill(entry, 0);
    else if (nSizeCode == NAMESIZE_WIDE)
        vm::WriteWideBE(entry, name);
    else
        vm::WriteAnsiFixed(entry, name);
}
