/*
 * Turns a reported type code and link state into display text, and gives range-checked access to
 * the numbered summary values and the request bytes of a trunk's end. A bad code or index yields
 * "-", 0 or no change rather than an error, so callers need no check of their own.
 */
#include "model/statusrecords.h"

#include "platform/stringtable.h"

#include <iterator>

QString IntercomTypeText(int nCode)
{
    // String ids by type code; 0 where the Keyvaro's code names no type.
    static constexpr unsigned kTypeIds[] = {IDS_ICOM_TYPE_MR4100,
                                            IDS_ICOM_TYPE_MR4200,
                                            IDS_ICOM_TYPE_MR4300,
                                            IDS_ICOM_TYPE_ORVEN_EXT,
                                            IDS_ICOM_TYPE_ORVEN,
                                            IDS_ICOM_TYPE_ORVEN_MR,
                                            IDS_ICOM_TYPE_PALVO,
                                            IDS_ICOM_TYPE_MORVIK,
                                            IDS_ICOM_TYPE_UNKNOWN,
                                            0,
                                            IDS_ICOM_TYPE_CUT,
                                            0,
                                            0,
                                            IDS_ICOM_TYPE_CUR,
                                            IDS_ICOM_TYPE_OLD};
    // The cast turns a negative code into a huge number, so one comparison covers both ends. Code
    // 9 finds a 0 entry and 127 lies past the 15 entries; both give "-".
    const auto n = static_cast<unsigned>(nCode);
    if (n >= std::size(kTypeIds) || kTypeIds[n] == 0)
        return QStringLiteral("-");
    return vm::LoadString(kTypeIds[n]);
}

QString CCommStat::GetText() const
{
    // Stays empty for a bad link of unknown type, so the result is then "-" alone, while a good
    // one gives the OK text and "-".
    QString text;
    if (OK)
        text = vm::LoadString(IDS_STATUS_OK) + QLatin1Char(' ');
    else if (TypeCode != TYPE_UNKNOWN)
        text = vm::LoadString(IDS_STATUS_BAD) + QLatin1Char(' ');
    return text + IntercomTypeText(TypeCode);
}

std::uint32_t CSummary::GetValue(int k) const
{
    const auto n = static_cast<unsigned>(k);
    return n < Values.size() ? Values[n] : 0;
}

void CSummary::SetValue(int k, std::uint32_t value)
{
    const auto n = static_cast<unsigned>(k);
    if (n < Values.size())
        Values[n] = value;
}

std::uint8_t CInspect::GetRequestT(int n, bool bEndA) const
{
    // The limit is the array size, not RequestCount, so an entry past the count returns whatever
    // byte is stored there.
    const auto i = static_cast<unsigned>(n);
    return i < MAX_REQUESTS ? GetEnd(bEndA).T[i] : 0;
}

std::uint8_t CInspect::GetRequestL(int n, bool bEndA) const
{
    const auto i = static_cast<unsigned>(n);
    return i < MAX_REQUESTS ? GetEnd(bEndA).L[i] : 0;
}
