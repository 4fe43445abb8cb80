/*
 * Fits texts to fixed-width fields and moves them between QString and raw bytes. Widths of wide
 * texts count UTF-16 units, so a surrogate pair takes two. Both byte orders share ReadWide and
 * WriteWide, which take the order as a flag; the 8-bit writer converts first and cuts afterwards.
 */
#include "platform/bytes.h"

#include "platform/cp1252.h"

#include <algorithm>
#include <utility>

namespace vm {

QString CutToWidth(const QString& text, qsizetype nChars)
{
    // Besides giving an empty text, this keeps the index n - 1 below from going negative.
    if (nChars <= 0)
        return QString();
    if (text.size() <= nChars)
        return text;
    // With nChars 3 and "ab" plus a surrogate pair (4 units), unit 2 is the high half, so the cut
    // falls back to "ab".
    qsizetype n = nChars;
    if (text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

QString PadToWidth(const QString& text, qsizetype nChars)
{
    if (text.size() >= nChars)
        return text;
    return text + QString(nChars - text.size(), QLatin1Char(' '));
}

bool StorePadded(QString& field, const QString& text, qsizetype nChars)
{
    // Tested before padding, because PadToWidth would hand back a longer text uncut and the field
    // would lose its width.
    if (text.size() > nChars)
        return false;
    QString padded = PadToWidth(text, nChars);
    if (padded == field)
        return false;
    field = std::move(padded);
    return true;
}

QString FitToWidth(const QString& text, qsizetype nChars)
{
    return PadToWidth(CutToWidth(text, nChars), nChars);
}

namespace {
QString ReadWide(std::span<const unsigned char> field, bool bigEndian)
{
    QString out;
    const std::size_t n = field.size() / 2;
    out.reserve(static_cast<qsizetype>(n));
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char* p = field.data() + 2 * i;
        const char16_t c = bigEndian ? GetU16BE(p) : GetU16LE(p);
        // Only a NUL ends the text; padding blanks stay, so "AB" written to an 8-byte field reads
        // back with two blanks behind it.
        if (c == 0)
            break;
        out.append(QChar(c));
    }
    if (!out.isEmpty() && out.back().isHighSurrogate())
        out.chop(1);
    return out;
}

void WriteWide(std::span<unsigned char> field, const QString& text, bool bigEndian)
{
    const qsizetype n = static_cast<qsizetype>(field.size() / 2);
    // Exactly n units long, which keeps at(i) in range for the whole loop.
    const QString fitted = FitToWidth(text, n);
    for (qsizetype i = 0; i < n; ++i) {
        unsigned char* p = field.data() + 2 * i;
        const auto c = static_cast<std::uint16_t>(fitted.at(i).unicode());
        bigEndian ? PutU16BE(p, c) : PutU16LE(p, c);
    }
    // A field of 7 bytes holds three units; the byte left over is zeroed rather than keeping its
    // old content.
    if (field.size() % 2)
        field.back() = 0;
}
} // namespace

QString ReadWideLE(std::span<const unsigned char> field)
{
    return ReadWide(field, false);
}
QString ReadWideBE(std::span<const unsigned char> field)
{
    return ReadWide(field, true);
}
void WriteWideLE(std::span<unsigned char> field, const QString& text)
{
    WriteWide(field, text, false);
}
void WriteWideBE(std::span<unsigned char> field, const QString& text)
{
    WriteWide(field, text, true);
}

void WriteAnsiFixed(std::span<unsigned char> field, const QString& text)
{
    const QByteArray bytes = ToAnsi(text);
    const std::size_t n = std::min(field.size(), static_cast<std::size_t>(bytes.size()));
    std::copy_n(reinterpret_cast<const unsigned char*>(bytes.constData()), n, field.begin());
    std::fill(field.begin() + static_cast<std::ptrdiff_t>(n), field.end(), static_cast<unsigned char>(' '));
}

} // namespace vm
