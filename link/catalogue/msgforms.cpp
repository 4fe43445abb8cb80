/*
 * Decides which form of a message or name suits the connected unit, going by its flags and
 * capabilities. The functions keep no state and answer from their arguments alone, so request
 * builders can call them afresh each time. Name sizes are expressed as codes, with -1 for a length
 * the unit does not take.
 */
#include "link/catalogue/msgforms.h"

#include "link/catalogue/namesel.h"
#include "link/msgtypes.h"
#include "model/assign.h"

namespace {
constexpr int kAlphaBlock = 128;
constexpr int kWideAlphaBlock = 64;
} // namespace

bool HasTrunkSupervision(const CKeyvaroConfig& config)
{
    return config.HasFlag(CKeyvaroConfig::TksupvSupport);
}

std::uint32_t TrunkSummaryType(const CKeyvaroConfig& config)
{
    return config.HasFlag(CKeyvaroConfig::NewKeyvaro) ? MT_GET_TRUNK_SUMMARY_EXT : MT_GET_TRUNK_SUMMARY;
}

bool UsesIntercomStatusExt(const CKeyvaroConfig& config)
{
    return config.HasFlag(CKeyvaroConfig::EnhancedStatus);
}

bool UsesOptions0Ext(const CKeyvaroConfig& config, bool bAllocInSeconds)
{
    // Needs both: the caller's wish for seconds and a unit capable of them.
    return bAllocInSeconds && config.HasCapability(CKeyvaroConfig::MinSecTimeout);
}

std::uint32_t ClockRequestType(const CKeyvaroConfig& config)
{
    return HasTrunkSupervision(config) ? MT_GET_CLOCK : MT_SET_CLOCK;
}

bool UsesWideGroupNames(const CKeyvaroConfig& config)
{
    return config.HasFlag(CKeyvaroConfig::UnicodeSupport);
}

bool AsksComPortRange(std::uint8_t statusFlags)
{
    // Works on the raw status byte instead of a configuration, so the flag must lie within the low
    // eight bits.
    return (statusFlags & CKeyvaroConfig::NewKeyvaro) != 0;
}

int NameSizeCodeFor(int nLength, const CKeyvaroConfig& config)
{
    // Without NewKeyvaro only four characters are possible, under a code of their own.
    if (!config.HasFlag(CKeyvaroConfig::NewKeyvaro))
        return nLength == 4 ? NAMESIZE_OLD4 : -1;
    switch (nLength) {
    case 4:
        return NAMESIZE_4;
    case 6:
        return NAMESIZE_6;
    case 8:
        return NAMESIZE_8;
    case 16:
        return config.HasFlag(CKeyvaroConfig::UnicodeSupport) ? NAMESIZE_WIDE : -1;
    default:
        return -1;
    }
}

bool IsAlphaCategoryEnabled(int nCategory, const CKeyvaroConfig& config)
{
    // Relies on the order of the ASSIGN constants: whatever lies between these two counts as
    // enabled.
    if (nCategory >= ASSIGN_PP && nCategory <= ASSIGN_ISO)
        return true;
    if (nCategory == ASSIGN_UR)
        return config.HasFlag(CKeyvaroConfig::NewKeyvaro);
    if (nCategory == ASSIGN_IFBSL)
        return config.HasCapability(CKeyvaroConfig::IFBSLSupport);
    return false;
}

int AlphaSizeCode(const CKeyvaroConfig& config)
{
    // The configured size is ignored here; asking NameSizeCodeFor with a size of 8 would give -1.
    if (!config.HasFlag(CKeyvaroConfig::NewKeyvaro))
        return NAMESIZE_OLD4;
    return NameSizeCodeFor(config.GetAlphaSize(), config);
}

int AlphaBlockSize(int nSizeCode)
{
    // Wide names come in blocks of half the size; every other code, -1 included, gives 128.
    return nSizeCode == NAMESIZE_WIDE ? kWideAlphaBlock : kAlphaBlock;
}
