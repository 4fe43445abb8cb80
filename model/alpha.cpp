#include "model/alpha.h"

#include "platform/bytes.h"
#include "platform/cp1252.h"

#include <algorithm>
#include <array>

namespace {
constexpr std::size_t kNameOffset = CAssign::RECORD_SIZE;
constexpr std::size_t kNameBytes = 8;
constexpr std::size_t kWideNameBytes = 16;

// The name fields are converted here in place rather than through the general text helpers, which
// build a string or byte array per call: a file holds tens of thousands of alpha records. The
// results are the helpers' own (vm::ReadWideLE, vm::FromAnsiUntilNul, vm::WriteWideLE,
// vm::WriteAnsiFixed).

// The characters up to the first NUL into out; a high surrogate left at the end is dropped.
// Returns the number of characters.
std::uint8_t ReadWideName(std::span<const unsigned char> field, std::array<char16_t, CAlpha::NAME_WIDTH>& out)
{
    std::size_t n = 0;
    for (; n < out.size() && 2 * n + 1 < field.size(); ++n) {
        const char16_t c = vm::GetU16LE(field.data() + 2 * n);
        if (c == 0)
            break;
        out[n] = c;
    }
    if (n > 0 && QChar::isHighSurrogate(out[n - 1]))
        --n;
    return static_cast<std::uint8_t>(n);
}

// The 8-bit characters up to the first NUL into out; returns the number of characters.
std::uint8_t ReadAnsiName(std::span<const unsigned char> field, std::array<char16_t, CAlpha::NAME_WIDTH>& out)
{
    std::size_t n = 0;
    for (; n < out.size() && n < field.size() && field[n] != 0; ++n)
        out[n] = vm::FromAnsiChar(field[n]);
    return static_cast<std::uint8_t>(n);
}

// The UTF-16 form of the text cut to the field and padded with blanks (vm::WriteWideLE's result).
void WriteWideName(std::span<unsigned char> field, QStringView text)
{
    const std::size_t nWidth = field.size() / 2;
    std::size_t n = std::min(nWidth, static_cast<std::size_t>(text.size()));
    if (n < static_cast<std::size_t>(text.size()) && n > 0 &&
        text[static_cast<qsizetype>(n - 1)].isHighSurrogate())
        --n;
    for (std::size_t i = 0; i < nWidth; ++i)
        vm::PutU16LE(field.data() + 2 * i, i < n ? text[static_cast<qsizetype>(i)].unicode() : u' ');
    if (field.size() % 2 != 0)
        field.back() = 0;
}

// The 8-bit form of the text, cut to the field and padded with blanks; a character without one
// (a surrogate pair counting as one character) becomes '?'.
void WriteAnsiName(std::span<unsigned char> field, QStringView text)
{
    std::size_t n = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size && n < field.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            field[n++] = static_cast<unsigned char>('?');
            ++i;
            continue;
        }
        field[n++] = static_cast<unsigned char>(c < 0x80 ? static_cast<char>(c) : vm::ToAnsiChar(c));
    }
    std::fill(field.begin() + static_cast<std::ptrdiff_t>(n), field.end(), static_cast<unsigned char>(' '));
}
} // namespace

std::size_t CAlpha::ReadRecord(std::span<const unsigned char> rec, bool bMarkModified)
{
    const bool bWide = rec.size() == WIDE_RECORD_SIZE;
    const std::size_t size = bWide ? WIDE_RECORD_SIZE : KY_RECORD_SIZE;
    if (rec.size() < size)
        return 0;
    m_key = CAssign::Read(rec.first<CAssign::RECORD_SIZE>());
    const auto name = rec.subspan(kNameOffset, bWide ? kWideNameBytes : kNameBytes);
    m_nNameSize = bWide ? ReadWideName(name, m_name) : ReadAnsiName(name, m_name);
    if (bMarkModified)
        SetAllModified();
    return size;
}

std::size_t CAlpha::WriteRecord(std::span<unsigned char> rec, bool bClearModified)
{
    const std::size_t size = Write(rec);
    if (size != 0 && bClearModified)
        ClearModified();
    return size;
}

std::size_t CAlpha::Write(std::span<unsigned char> rec) const
{
    const bool bWide = rec.size() == WIDE_RECORD_SIZE;
    const std::size_t size = bWide ? WIDE_RECORD_SIZE : KY_RECORD_SIZE;
    if (rec.size() < size)
        return 0;
    const auto out = rec.first(size);
    std::fill(out.begin(), out.end(), 0);
    m_key.Write(out.first<CAssign::RECORD_SIZE>());
    if (bWide)
        WriteWideName(out.subspan(kNameOffset, kWideNameBytes), GetNameView());
    else
        WriteAnsiName(out.subspan(kNameOffset, kNameBytes), GetNameView());
    return size;
}

bool CAlpha::SetKey(const CAssign& key)
{
    if (key == m_key)
        return false;
    m_key = key;
    return true;
}

bool CAlpha::SetName(QStringView name)
{
    if (name.size() > NAME_WIDTH)
        return false;
    std::array<char16_t, NAME_WIDTH> padded;
    padded.fill(u' ');
    std::copy(name.utf16(), name.utf16() + name.size(), padded.begin());
    if (m_nNameSize == NAME_WIDTH && padded == m_name)
        return false;
    m_name = padded;
    m_nNameSize = static_cast<std::uint8_t>(NAME_WIDTH);
    return true;
}
