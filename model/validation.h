// The numbered rules of setup edits, how a broken one is reported, and the text readers the
// appliers share.
#pragma once

#include <vm_string_ids.h>

#include <QString>
#include <QStringList>
#include <QStringView>

// The numbers are fixed: they index the user's suppression bits.
enum ValidationError : int
{
    VERR_GROUP_NAME_TOO_LONG = 0,
    VERR_COM_PORT_INVALID = 1,
    VERR_COM_PORT_IN_USE = 2,
    VERR_ICOM_NAME_TOO_LONG = 3,
    VERR_ICOM_NAME_BAD_CHAR = 4,
    VERR_ICOM_NAME_IN_USE = 5,
    VERR_ALLOC_TIMEOUT_INVALID = 6,
    VERR_ICOM_NOT_DEFINED = 7,
    VERR_ICOM_NOT_DEFINED_WARNING = 8,
    VERR_ICOM_NUMBER_INVALID = 9,
    VERR_ICOM_TEXT_INVALID = 10,
    VERR_NO_ALPHA_MATCH = 11,
    VERR_NO_ALPHA_FOR_ASSIGNMENT = 12,
    VERR_NO_ALPHA_WARNING = 13,
    VERR_PORT_WITHOUT_INTERCOM = 14,
    VERR_PORT_NOT_PP = 15,
    VERR_ICOM_USED_AT_OTHER_END = 16,
    VERR_USED_AS_FIXED_ASSIGN = 17,
    VERR_USED_AS_TRUNK_END = 18,
    VERR_FIXED_WITHOUT_INTERCOM = 19,
    VERR_ASSIGNMENT_UNPARSABLE = 20,
    VERR_FIXED_USED_AS_TRUNK_END = 21,
    VERR_FIXED_FLAG_WITHOUT_FIXED = 22,
    VERR_FIXED_BOTH_WITH_PORT = 23,
    VERR_FIXED_BOTH_INVALID = 24,
    VERR_CASCADE_WHILE_FIXED = 25,
    VERR_DYNAMIC_ALLOCATION_ON = 26,
    VERR_NO_COM_PORTS = 27,
};
inline constexpr int NUM_VALIDATION_ERRORS = 28;

// Refused: nothing is applied. Warning: the value is applied after the report. Notice: a warning
// that does not beep.
enum class ErrorEffect
{
    Refused,
    Warning,
    Notice,
};

struct ValidationErrorInfo
{
    int nError;
    unsigned int stringId;
    ErrorEffect effect;
};

// The row of error 0 to 27; null for any other number.
const ValidationErrorInfo* FindValidationError(int nError);
// Every report beeps except those of the notices.
bool ValidationErrorBeeps(int nError);

// The further texts of the errors that have more than one: error 11 with no intercom known
// (IDS_NO_ALPHA_MATCH_ANY); error 13 online for a PP resource (IDS_NO_ALPHA_WARNING_PORT), online for
// another type (IDS_NO_ALPHA_WARNING_ONLINE) and otherwise (IDS_NO_ALPHA_WARNING_OFFLINE).

// Where broken rules go: the application's error store, which keeps the text under the number as
// the error waiting to be shown, beeps for a number the user suppressed (when bBeep) and otherwise
// gets the text shown.
class IValidationSink
{
public:
    virtual ~IValidationSink() = default;
    virtual void ReportValidationError(int nError, const QString& text, bool bBeep) = 0;
};

// The installed sink; null when none is (reports then go nowhere). The installer keeps it alive
// until it installs null. UI thread only.
void InstallValidationSink(IValidationSink* pSink);
IValidationSink* GetValidationSink();

// Formats the text of error nError (stringId 0: the error's own string, else one of its further
// texts) with %1, %2 from args and hands it to the sink with the error's beep flag. Numbers outside
// the table are ignored.
void ReportValidationError(int nError, const QStringList& args = {}, unsigned int stringId = 0);

// After removing white space at both ends, every character is a decimal digit; also true for an
// empty or all-blank text.
bool IsAllDigits(QStringView text);

// The decimal number at the start of text: leading white space skipped, an optional sign, the digits
// up to the first other character; 0 when there are none. Values beyond the signed 32-bit range are
// clamped to it.
int ReadDecimal(QStringView text);

// The character sets of the 8-bit intercom names, chosen by the AllowKatakanaAlphas and
// LimitKatakanaAlphas settings.
enum class AlphaCharSet
{
    Ascii,           // printable ASCII without the grave accent and without { | } ~
    Katakana,        // all printable ASCII and the half-width Katakana codes
    LimitedKatakana, // the keypanels' reduced set
};
AlphaCharSet CurrentAlphaCharSet();
// A code above 255 is in no set.
bool IsAlphaCharAllowed(AlphaCharSet set, char32_t code);
