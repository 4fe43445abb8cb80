/*
 * Converts between QString and Windows-1252 one character at a time. Bytes outside 0x80-0x9F equal
 * their Unicode values, so only that block needs a table, which is indexed one way and searched
 * the other.
 */
#include "platform/cp1252.h"

#include <array>

namespace vm {
namespace {
// 0x80-0x9F; the unassigned positions keep their own value.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
} // namespace

char16_t FromAnsiChar(unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xA0)
        return kHigh[byte - 0x80];
    return byte;
}

char ToAnsiChar(char32_t ch)
{
    // Code points 0x80-0x9F go on to the table: 0x81 is found there and keeps its value, while
    // 0x80 is not and becomes '?'.
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return static_cast<char>(ch);
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == ch)
            return static_cast<char>(0x80 + i);
    }
    return '?';
}

QByteArray ToAnsi(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // Both halves are consumed together for a single '?', so the result can be shorter than
        // text. A lone half gets its own '?' from ToAnsiChar.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            out.append('?');
            ++i;
            continue;
        }
        out.append(ToAnsiChar(c));
    }
    return out;
}

QString FromAnsi(std::span<const unsigned char> bytes)
{
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (unsigned char b : bytes)
        out.append(QChar(FromAnsiChar(b)));
    return out;
}

QString FromAnsi(const QByteArray& bytes)
{
    // The size is passed along, so NUL bytes inside the array are converted and do not end the
    // text.
    return FromAnsi(std::span(reinterpret_cast<const unsigned char*>(bytes.constData()),
                              static_cast<std::size_t>(bytes.size())));
}

QString FromAnsiUntilNul(std::span<const unsigned char> bytes)
{
    std::size_t n = 0;
    while (n < bytes.size() && bytes[n] != 0)
        ++n;
    return FromAnsi(bytes.first(n));
}

} // namespace vm
