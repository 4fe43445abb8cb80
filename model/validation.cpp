/*
 * Maps validation error codes to message and effect, hands reports to the installed sink, and
 * holds the text checks used on typed input. A report looks up its row, formats the text and
 * passes it on with a beep flag, which is off only for notices. The number helpers accept ASCII
 * digits only. The allowed alpha characters depend on a set chosen from the settings, which the
 * caller passes to the character check.
 */
#include "model/validation.h"

#include "platform/settings.h"
#include "platform/stringtable.h"

#include <array>
#include <climits>
#include <cstdint>

namespace {

using enum ErrorEffect;

// FindValidationError uses the code as the index and does not compare it with the row's own code,
// so the rows must stand in the numeric order of the codes. A new code needs its row at the
// matching position.
constexpr std::array<ValidationErrorInfo, NUM_VALIDATION_ERRORS> kErrors = {{
    {VERR_GROUP_NAME_TOO_LONG, IDS_GROUP_NAME_TOO_LONG, Refused},
    {VERR_COM_PORT_INVALID, IDS_COM_PORT_INVALID, Refused},
    {VERR_COM_PORT_IN_USE, IDS_COM_PORT_IN_USE, Refused},
    {VERR_ICOM_NAME_TOO_LONG, IDS_ICOM_NAME_TOO_LONG, Refused},
    {VERR_ICOM_NAME_BAD_CHAR, IDS_ICOM_NAME_BAD_CHAR, Refused},
    {VERR_ICOM_NAME_IN_USE, IDS_ICOM_NAME_IN_USE, Warning},
    {VERR_ALLOC_TIMEOUT_INVALID, IDS_ALLOC_TIMEOUT_INVALID, Refused},
    {VERR_ICOM_NOT_DEFINED, IDS_ICOM_NOT_DEFINED, Refused},
    {VERR_ICOM_NOT_DEFINED_WARNING, IDS_ICOM_NOT_DEFINED_WARNING, Warning},
    {VERR_ICOM_NUMBER_INVALID, IDS_ICOM_NUMBER_INVALID, Refused},
    {VERR_ICOM_TEXT_INVALID, IDS_ICOM_TEXT_INVALID, Refused},
    {VERR_NO_ALPHA_MATCH, IDS_NO_ALPHA_MATCH, Refused},
    {VERR_NO_ALPHA_FOR_ASSIGNMENT, IDS_NO_ALPHA_FOR_ASSIGNMENT, Refused},
    {VERR_NO_ALPHA_WARNING, IDS_NO_ALPHA_WARNING_OFFLINE, Warning},
    {VERR_PORT_WITHOUT_INTERCOM, IDS_PORT_WITHOUT_INTERCOM, Refused},
    {VERR_PORT_NOT_PP, IDS_PORT_NOT_PP, Refused},
    {VERR_ICOM_USED_AT_OTHER_END, IDS_ICOM_USED_AT_OTHER_END, Refused},
    {VERR_USED_AS_FIXED_ASSIGN, IDS_USED_AS_FIXED_ASSIGN, Refused},
    {VERR_USED_AS_TRUNK_END, IDS_USED_AS_TRUNK_END, Refused},
    {VERR_FIXED_WITHOUT_INTERCOM, IDS_FIXED_WITHOUT_INTERCOM, Refused},
    {VERR_ASSIGNMENT_UNPARSABLE, IDS_ASSIGNMENT_UNPARSABLE, Refused},
    {VERR_FIXED_USED_AS_TRUNK_END, IDS_FIXED_USED_AS_TRUNK_END, Refused},
    {VERR_FIXED_FLAG_WITHOUT_FIXED, IDS_FIXED_FLAG_WITHOUT_FIXED, Refused},
    {VERR_FIXED_BOTH_WITH_PORT, IDS_FIXED_BOTH_WITH_PORT, Notice},
    {VERR_FIXED_BOTH_INVALID, IDS_FIXED_BOTH_INVALID, Refused},
    {VERR_CASCADE_WHILE_FIXED, IDS_CASCADE_WHILE_FIXED, Refused},
    {VERR_DYNAMIC_ALLOCATION_ON, IDS_DYNAMIC_ALLOCATION_ON, Notice},
    {VERR_NO_COM_PORTS, IDS_NO_COM_PORTS, Refused},
}};

// Not owned; while it is null, reports are dropped.
IValidationSink* g_pValidationSink = nullptr;

// QChar::isDigit would also accept digits of other scripts, which the subtraction of '0' in
// ReadDecimal would turn into wrong values.
bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

constexpr bool InRange(char32_t code, char32_t first, char32_t last)
{
    return code >= first && code <= last;
}

} // namespace

const ValidationErrorInfo* FindValidationError(int nError)
{
    if (nError < 0 || nError >= NUM_VALIDATION_ERRORS)
        return nullptr;
    return &kErrors[static_cast<std::size_t>(nError)];
}

bool ValidationErrorBeeps(int nError)
{
    const ValidationErrorInfo* pInfo = FindValidationError(nError);
    // Refused and Warning both beep; an unknown code does not.
    return pInfo && pInfo->effect != Notice;
}

void InstallValidationSink(IValidationSink* pSink)
{
    g_pValidationSink = pSink;
}

IValidationSink* GetValidationSink()
{
    return g_pValidationSink;
}

void ReportValidationError(int nError, const QStringList& args, unsigned int stringId)
{
    const ValidationErrorInfo* pInfo = FindValidationError(nError);
    if (!pInfo || !g_pValidationSink)
        return;
    // A non-zero stringId replaces only the wording; the effect, and so the beep, still comes from
    // the table row.
    const QString text = vm::FormatMessage(stringId != 0 ? stringId : pInfo->stringId, args);
    g_pValidationSink->ReportValidationError(nError, text, pInfo->effect != Notice);
}

// Empty or blank text passes, since the loop then finds nothing to refuse; a caller that needs a
// number must test for that itself. " 12 " passes, while "1 2" and "-5" fail.
bool IsAllDigits(QStringView text)
{
    for (const QChar c : text.trimmed()) {
        if (!IsAsciiDigit(c))
            return false;
    }
    return true;
}

// Reads leading spaces, one optional sign and then digits up to the first other character: " -12x"
// gives -12. Text without digits gives 0, which can't be told from a real zero.
int ReadDecimal(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool bNegative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        bNegative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // Accumulate the magnitude saturated just past the range, so any number of digits is safe.
    constexpr std::int64_t kLimit = std::int64_t{INT_MAX} + 1;
    // Clamping after each digit keeps the value at 2147483648 or less, so the next multiplication
    // by 10 fits easily in 64 bits.
    std::int64_t value = 0;
    for (; i < text.size() && IsAsciiDigit(text.at(i)); ++i) {
        value = value * 10 + (text.at(i).unicode() - '0');
        if (value > kLimit)
            value = kLimit;
    }
    // The limit is one above INT_MAX so that its negation is exactly INT_MIN. "-99999999999" gives
    // -2147483648, and the same digits without the sign give 2147483647.
    if (bNegative)
        return static_cast<int>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

AlphaCharSet CurrentAlphaCharSet()
{
    const CSettings& settings = theSettings();
    // The limit setting counts only while katakana is allowed at all.
    if (!settings.AllowKatakanaAlphas)
        return AlphaCharSet::Ascii;
    return settings.LimitKatakanaAlphas ? AlphaCharSet::LimitedKatakana : AlphaCharSet::Katakana;
}

bool IsAlphaCharAllowed(AlphaCharSet set, char32_t code)
{
    switch (set) {
    case AlphaCharSet::Ascii:
        // Leaves out the backquote (0x60) and everything from 0x7B up.
        return InRange(code, 0x20, 0x5F) || InRange(code, 0x61, 0x7A);
    case AlphaCharSet::Katakana:
        // 0xA1 to 0xDF are the single-byte katakana positions of JIS X 0201. The code must be in
        // that form: the Unicode half-width letter U+FF71 fails, while its byte 0xB1 passes.
        return InRange(code, 0x20, 0x7E) || InRange(code, 0xA1, 0xDF);
    case AlphaCharSet::LimitedKatakana:
        // The gaps drop, among others, the double quote (0x22), the dollar sign (0x24), plus and
        // comma (0x2B, 0x2C) and the brackets. Of the katakana range only 0xA6 and 0xB0 to 0xDF
        // remain.
        return InRange(code, 0x20, 0x21) || code == 0x23 || InRange(code, 0x25, 0x26) ||
               InRange(code, 0x28, 0x2A) || InRange(code, 0x2D, 0x39) || InRange(code, 0x3E, 0x5A) ||
               code == 0x5F || InRange(code, 0x61, 0x7A) || code == 0xA6 || InRange(code, 0xB0, 0xDF);
    }
    // Reached only for a value outside the enumeration, which allows no character.
    return false;
}
