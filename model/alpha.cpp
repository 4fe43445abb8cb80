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
// results are the helpers' own (vm::ReadWideLE, vm::WriteAnsiFixed).

// The characters up to the first NUL; a high surrogate left at the end is dropped.
QString ReadWideName(std::span<const unsigned char> field)
{
    std::array<char16_t, kWideNameBytes / 2> chars{};
    std::size_t n = 0;
    for (; n < chars.size(); ++n) {
        const char16_t c = vm::GetU16LE(field.data() + 2 * n);
        if (c == 0)
            break;
        chars[n] = c;
    }
    if (n > 0 && QChar::isHighSurrogate(chars[n - 1]))
        --n;
    return QString(reinterpret_cast<const QChar*>(chars.data()), static_cast<qsizetype>(n));
}

// The 8-bit form of the text, cut to the field and padded with blanks; a character without one
// (a surrogate pair counting as one character) becomes '?'.
void WriteAnsiName(std::span<unsigned char> field, const QString& text)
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
        field[n++] = static_cast<unsigned char>(vm::ToAnsiChar(c));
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
    m_name = bWide ? ReadWideName(name) : vm::FromAnsiUntilNul(name);
    if (bMarkModified)
        SetAllModified();
    return size;
}

std::size_t CAlpha::WriteRecord(std::span<unsigned char> rec, bool bClearModified)
{
    const bool bWide = rec.size() == WIDE_RECORD_SIZE;
    const std::size_t size = bWide ? WIDE_RECORD_SIZE : KY_RECORD_SIZE;
    if (rec.size() < size)
        return 0;
    const auto out = rec.first(size);
    std::fill(out.begin(), out.end(), 0);
    m_key.Write(out.first<CAssign::RECORD_SIZE>());
    if (bWide)
        vm::WriteWideLE(out.subspan(kNameOffset, kWideNameBytes), m_name);
    else
        WriteAnsiName(out.subspan(kNameOffset, kNameBytes), m_name);
    if (bClearModified)
        ClearModified();
    return size;
}

bool CAlpha::SetKey(const CAssign& key)
{
    if (key == m_key)
        return false;
    m_key = key;
    return true;
}

bool CAlpha::SetName(const QString& name)
{
    return vm::StorePadded(m_name, name, NAME_WIDTH);
}
