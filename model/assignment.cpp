#include "model/assignment.h"

#include "model/keyvaroconfig.h"
#include "platform/stringtable.h"

#include <algorithm>
#include <array>

namespace {

struct TypeText
{
    unsigned int nameId;
    char prefix[3];
    // The letter of the three-digit form.
    char letter;
};

constexpr std::array<TypeText, CAssign::NUM_TYPES> kTypes = {{
    {IDS_ASSIGN_PP, "N0", 'N'},
    {IDS_ASSIGN_PL, "PL", 'P'},
    {IDS_ASSIGN_IFB, "IF", 'F'},
    {IDS_ASSIGN_SL, "SL", 'S'},
    {IDS_ASSIGN_RY, "RY", 'R'},
    {IDS_ASSIGN_ISO, "IS", 'I'},
    {IDS_ASSIGN_UR, "UR", 'U'},
    {IDS_ASSIGN_IFBSL, "IL", 'I'},
}};

constexpr int kMaxNumber = 999;
constexpr int kFirstThreeDigitNumber = 100;

bool IsValidType(int nType)
{
    return nType >= 0 && nType < CAssign::NUM_TYPES;
}

bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The number of a text of digits with blanks around it; -1 when it is anything else. Saturates
// above the largest resource number, so any number of leading zeros is fine.
int ReadNumber(QStringView text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return -1;
    int value = 0;
    for (const QChar c : text) {
        if (!IsAsciiDigit(c))
            return -1;
        value = std::min(value * 10 + (c.unicode() - '0'), kMaxNumber + 1);
    }
    return value;
}

// The type a one-letter prefix names in the three-digit form; -1 when the letter names none or
// more than one (I stands for both ISO and IFBSL).
int TypeOfLetter(char letter)
{
    int nFound = -1;
    for (int nType = 0; nType < CAssign::NUM_TYPES; ++nType) {
        if (kTypes[static_cast<std::size_t>(nType)].letter != letter)
            continue;
        if (nFound >= 0)
            return -1;
        nFound = nType;
    }
    return nFound;
}

int TypeOfPrefix(QStringView prefix)
{
    for (int nType = 0; nType < CAssign::NUM_TYPES; ++nType) {
        if (prefix == QLatin1String(kTypes[static_cast<std::size_t>(nType)].prefix))
            return nType;
    }
    return -1;
}

bool IsTypeOffered(int nType)
{
    const CKeyvaroConfig& config = theKeyvaroConfig();
    if (nType == ASSIGN_UR)
        return config.HasFlag(CKeyvaroConfig::NewKeyvaro);
    if (nType == ASSIGN_IFBSL)
        return config.HasCapability(CKeyvaroConfig::IFBSLSupport);
    return true;
}

} // namespace

QString FormatAssignment(const CAssign& a)
{
    const int nNumber = a.GetIndex() + 1;
    if (nNumber > kMaxNumber)
        return QString();
    const bool bTwoDigits = nNumber < kFirstThreeDigitNumber;
    QString text;
    if (IsValidType(a.GetType())) {
        const TypeText& t = kTypes[static_cast<std::size_t>(a.GetType())];
        text = bTwoDigits ? QLatin1String(t.prefix) : QString(QLatin1Char(t.letter));
    }
    return text + QStringLiteral("%1").arg(nNumber, bTwoDigits ? 2 : 3, 10, QLatin1Char('0'));
}

bool ParseAssignment(const QString& text, int& nType, int& nIndex)
{
    nType = -1;
    nIndex = -1;
    qsizetype nDigit = 0;
    while (nDigit < text.size() && !IsAsciiDigit(text.at(nDigit)))
        ++nDigit;
    if (nDigit == 0 || nDigit == text.size())
        return false;
    const int nNumber = ReadNumber(QStringView(text).mid(nDigit));
    if (nNumber < 1 || nNumber > kMaxNumber)
        return false;

    // Only ASCII letters fold: no other character may turn into a prefix letter.
    QString prefix = text.left(nDigit);
    for (QChar& c : prefix) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    int nFound = -1;
    if (prefix.size() == 1) {
        const char letter = prefix.at(0).toLatin1();
        if (letter == 'N')
            nFound = ASSIGN_PP;
        else if (nNumber >= kFirstThreeDigitNumber)
            nFound = TypeOfLetter(letter);
    } else if (prefix.size() == 2) {
        nFound = TypeOfPrefix(prefix);
    }
    if (nFound < 0 || !IsTypeOffered(nFound))
        return false;
    nType = nFound;
    nIndex = nNumber - 1;
    return true;
}

QString AssignTypeName(int nType)
{
    return IsValidType(nType) ? vm::LoadString(kTypes[static_cast<std::size_t>(nType)].nameId) : QString();
}
