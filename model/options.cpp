/*
 * Converts the allocation options between their members and a 32-byte record that holds the
 * time-out twice, as a minutes byte and a big-endian seconds word. The seconds mode decides which
 * of them a read prefers and which unit the member has. The member does not record its unit, so
 * the mode must not change between setting and writing it.
 */
#include "model/options.h"

#include "model/fieldids.h"
#include "model/keyvaroconfig.h"
#include "platform/bytes.h"
#include "platform/settings.h"

#include <algorithm>

namespace {
constexpr std::size_t kMinutes = 0;
constexpr std::size_t kAutoClear = 1;
constexpr std::size_t kDynamic = 2;
constexpr std::size_t kWaitForTalkKey = 3;
constexpr std::size_t kSeconds = 4;
constexpr int kSecondsPerMinute = 60;

// Any nonzero byte becomes 1, so 0xFF read from a record is written back as 1.
int Flag(unsigned char b)
{
    return b != 0 ? 1 : 0;
}
unsigned char FlagByte(int value)
{
    return value != 0 ? 1 : 0;
}
} // namespace

COptions::COptions() : m_nAllocTimeout(IsSecondsMode() ? kSecondsPerMinute : 1) {}

bool COptions::IsSecondsMode()
{
    return theKeyvaroConfig().HasCapability(CKeyvaroConfig::MinSecTimeout) && theSettings().AllocInSeconds;
}

std::size_t COptions::ReadRecord(std::span<const unsigned char> rec, bool bMarkModified)
{
    if (rec.size() < KY_RECORD_SIZE)
        return 0;
    m_nAllocTimeout = rec[kMinutes];
    m_nAutoClear = Flag(rec[kAutoClear]);
    m_nDynamic = Flag(rec[kDynamic]);
    m_nWaitForTalkKey = Flag(rec[kWaitForTalkKey]);
    if (IsSecondsMode()) {
        // A record written in minutes mode carries no seconds word.
        const int nSeconds = vm::GetU16BE(rec.data() + kSeconds);
        // With a minutes byte of 2, a zero word gives 120 and a word of 90 gives 90.
        m_nAllocTimeout = nSeconds != 0 ? nSeconds : m_nAllocTimeout * kSecondsPerMinute;
    }
    if (bMarkModified)
        SetAllModified();
    return KY_RECORD_SIZE;
}

std::size_t COptions::WriteRecord(std::span<unsigned char> rec, bool bClearModified)
{
    if (rec.size() < KY_RECORD_SIZE)
        return 0;
    // Bytes of a longer span past the record stay untouched.
    const auto out = rec.first(KY_RECORD_SIZE);
    std::fill(out.begin(), out.end(), 0);
    const auto timeout = static_cast<unsigned>(m_nAllocTimeout);
    const bool bSeconds = IsSecondsMode();
    // In seconds mode the minutes byte is the time-out rounded up to whole minutes.
    out[kMinutes] = static_cast<unsigned char>(bSeconds ? (timeout + 59) / kSecondsPerMinute : timeout);
    out[kAutoClear] = FlagByte(m_nAutoClear);
    out[kDynamic] = FlagByte(m_nDynamic);
    out[kWaitForTalkKey] = FlagByte(m_nWaitForTalkKey);
    // A member of 90 in seconds mode gives byte 2 and word 90; 2 in minutes mode gives byte 2 and
    // word 120.
    vm::PutU16BE(out.data() + kSeconds,
                 static_cast<std::uint16_t>(bSeconds ? timeout : timeout * kSecondsPerMinute));
    // WriteWholeFile passes false while writing and calls again with true after success, so a
    // failed save keeps the marks.
    if (bClearModified)
        ClearModified();
    return KY_RECORD_SIZE;
}

std::uint32_t COptions::FieldBit(int nField)
{
    switch (nField) {
    case FLD_ALLOC_TIMEOUT:
        return MOD_ALLOC_TIMEOUT;
    case FLD_AUTO_CLEAR_ALLOCATIONS:
        return MOD_AUTO_CLEAR;
    case FLD_DYNAMIC_ALLOCATION:
        return MOD_DYNAMIC;
    case FLD_WAIT_FOR_TALK_KEY:
        return MOD_WAIT_FOR_TALK_KEY;
    default:
        return 0;
    }
}
