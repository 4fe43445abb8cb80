// The 8-bit character set of setup files, log records and Keyvaro messages (Windows-1252).
#pragma once

#include <QByteArray>
#include <QString>
#include <span>

namespace vm {

// Characters with no 8-bit form become '?' (one per character, a surrogate pair counting as one).
QByteArray ToAnsi(const QString& text);
char ToAnsiChar(char32_t ch);

// Every byte maps to one character; the five unassigned bytes map to the C1 control of equal value.
QString FromAnsi(std::span<const unsigned char> bytes);
QString FromAnsi(const QByteArray& bytes);
// Bytes up to the first NUL within the span.
QString FromAnsiUntilNul(std::span<const unsigned char> bytes);
char16_t FromAnsiChar(unsigned char byte);

} // namespace vm
