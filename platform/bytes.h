// Fixed-width fields of records and messages: big-endian numbers and UTF-16 texts.
#pragma once

#include <QString>
#include <cstdint>
#include <span>

namespace vm {

inline std::uint16_t GetU16BE(const unsigned char* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::uint32_t GetU32BE(const unsigned char* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
inline void PutU16BE(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}
inline void PutU32BE(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}
inline std::uint16_t GetU16LE(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline void PutU16LE(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline std::uint32_t GetU32LE(const unsigned char* p)
{
    return std::uint32_t{GetU16LE(p)} | (std::uint32_t{GetU16LE(p + 2)} << 16);
}
inline void PutU32LE(unsigned char* p, std::uint32_t v)
{
    PutU16LE(p, static_cast<std::uint16_t>(v));
    PutU16LE(p + 2, static_cast<std::uint16_t>(v >> 16));
}

// Cuts text to at most nChars UTF-16 units without leaving half of a surrogate pair at the end.
QString CutToWidth(const QString& text, qsizetype nChars);
// Pads with blanks at the end to nChars; a longer text is left as it is.
QString PadToWidth(const QString& text, qsizetype nChars);
// Stores text padded to nChars in field; false, leaving field as it is, when text is longer than
// nChars or field holds it already.
bool StorePadded(QString& field, const QString& text, qsizetype nChars);
// Cuts or pads with blanks to exactly nChars units (a surrogate pair that does not fit becomes a blank).
QString FitToWidth(const QString& text, qsizetype nChars);

// Wide texts of nChars UTF-16 units, read up to the first NUL unit. A lone high surrogate left at
// the end by the field's width is dropped.
QString ReadWideLE(std::span<const unsigned char> field);
QString ReadWideBE(std::span<const unsigned char> field);
// Writes FitToWidth(text, field.size() / 2).
void WriteWideLE(std::span<unsigned char> field, const QString& text);
void WriteWideBE(std::span<unsigned char> field, const QString& text);

// Writes the 8-bit form of text cut or padded with blanks to the field's width.
void WriteAnsiFixed(std::span<unsigned char> field, const QString& text);

} // namespace vm
