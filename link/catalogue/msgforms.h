// Which message form a request takes on a Keyvaro of a given configuration. The choice is made
// when a request is built.
#pragma once

#include "model/keyvaroconfig.h"

#include <cstdint>

// Trunk supervision (TksupvSupport): option blocks 1-3, the trunk modes and the clock query.
bool HasTrunkSupervision(const CKeyvaroConfig& config);
// MT_GET_TRUNK_SUMMARY_EXT with NewKeyvaro, else MT_GET_TRUNK_SUMMARY.
std::uint32_t TrunkSummaryType(const CKeyvaroConfig& config);
// One MT_GET_ICOM_STATUS_EXT per intercom (EnhancedStatus) instead of MT_GET_PORT_STATUS class 1.
bool UsesIntercomStatusExt(const CKeyvaroConfig& config);
// Option block 0 in seconds (types 64 and 65): MinSecTimeout and the AllocInSeconds setting.
bool UsesOptions0Ext(const CKeyvaroConfig& config, bool bAllocInSeconds);
// MT_GET_CLOCK with trunk supervision; without it the program sets the clock instead (MT_SET_CLOCK).
std::uint32_t ClockRequestType(const CKeyvaroConfig& config);
// Group names travel as UTF-16 with UnicodeSupport.
bool UsesWideGroupNames(const CKeyvaroConfig& config);
// MT_GET_COM_PORT_RANGE is asked for only when the status flags carry NewKeyvaro.
bool AsksComPortRange(std::uint8_t statusFlags);

// The size code of intercom names of length 4, 6, 8 or 16 (wide): 0 for 4 without NewKeyvaro; with
// it 1, 2, 3, and 4 when UnicodeSupport is there too. -1 when the Keyvaro cannot take that length.
int NameSizeCodeFor(int nLength, const CKeyvaroConfig& config);
// Alpha categories 0-5 always, 6 (UR) with NewKeyvaro, 7 (IFBSL) with IFBSLSupport.
bool IsAlphaCategoryEnabled(int nCategory, const CKeyvaroConfig& config);
// The size code of alpha requests: the code of the configuration's AlphaSize; -1 when it cannot be
// asked for.
int AlphaSizeCode(const CKeyvaroConfig& config);
// Alphas per request: 64 of the wide form, 128 of the others.
int AlphaBlockSize(int nSizeCode);
