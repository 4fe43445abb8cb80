// The size and abilities of the Keyvaro a setup is made for, and the description of a setup file.
#pragma once

#include "model/bitarray.h"
#include "model/statusrecords.h"

#include <array>
#include <cstdint>
#include <span>

class CObjSpec;
class CProfile;

// Counts are clamped to what the program's structures hold wherever they come from (the Keyvaro,
// the profile, a setup file): intercom masks, summaries and keys are 31 wide, the wire carries a
// 12-bit trunk index, the group count byte carries a flag in bit 7 and a wide group reply must fit
// one frame.
class CKeyvaroConfig
{
public:
    // The flags word (the status block's flags byte).
    static constexpr std::uint16_t TksupvSupport = 0x04;
    static constexpr std::uint16_t EnhancedStatus = 0x08;
    static constexpr std::uint16_t NewKeyvaro = 0x10;
    static constexpr std::uint16_t UnicodeSupport = 0x40;
    // The capability word.
    static constexpr std::uint32_t IFBSLSupport = 0x1000000;
    static constexpr std::uint32_t MinSecTimeout = 0x2000000;
    static constexpr std::uint32_t SNMPSupport = 0x4000000;

    // Bits of the capability bit array, for comparison.
    enum CapabilityBit : unsigned
    {
        CAPBIT_TKSUPV = 0,
        CAPBIT_ENHANCED_STATUS = 1,
        CAPBIT_NEW_KEYVARO = 2,
        CAPBIT_IFBSL = 3,
        CAPBIT_MIN_SEC_TIMEOUT = 4,
        CAPBIT_SNMP = 5,
        CAPBIT_UNICODE = 6,
    };
    static constexpr unsigned NUM_CAPABILITY_BITS = 7;

    static constexpr int MIN_INTERCOMS = 1;
    static constexpr int MAX_INTERCOMS = 31;
    static constexpr int MIN_TRUNKS = 1;
    static constexpr int MAX_TRUNKS = 4096;
    static constexpr int MAX_GROUPS = 71;
    // Intercom numbers 0-30 each have a Keyvaro-wide summary.
    static constexpr int NUM_SUMMARIES = 31;
    // The bytes of the status block that SetFromReply reads.
    static constexpr std::size_t STATUS_BLOCK_SIZE = 26;

    CKeyvaroConfig();
    // A full copy would carry the link records along; a copy takes what assignment takes.
    CKeyvaroConfig(const CKeyvaroConfig& other);
    // Copies the sizes, flags, capabilities, name length, COM port range, busy flag and capability
    // bits; not NumAlphas, the link records or the summaries.
    CKeyvaroConfig& operator=(const CKeyvaroConfig& other);
    // Compares the sizes, the name length, the COM port range and the capability bits.
    bool operator==(const CKeyvaroConfig& other) const;

    // Takes sizes and capabilities from the Keyvaro's status block. False (nothing changed) when
    // the block is shorter than STATUS_BLOCK_SIZE.
    bool SetFromReply(std::span<const unsigned char> block);
    void LoadFromProfile(const CProfile& profile);
    // False when the store reports an error.
    bool SaveToProfile(CProfile& profile) const;

    std::uint16_t GetFlags() const { return m_flags; }
    std::uint32_t GetCapabilities() const { return m_capabilities; }
    bool HasFlag(std::uint16_t flag) const { return (m_flags & flag) != 0; }
    bool HasCapability(std::uint32_t capability) const { return (m_capabilities & capability) != 0; }
    // Both also rebuild the capability bits.
    void SetFlags(std::uint16_t flags);
    void SetCapabilities(std::uint32_t capabilities);
    const CBitArray& GetCapabilityBits() const { return m_capBits; }

    std::uint16_t GetNumIntercoms() const { return m_numIntercoms; }
    std::uint16_t GetNumTrunks() const { return m_numTrunks; }
    std::uint16_t GetNumBaudRates() const { return m_numBaudRates; }
    std::uint16_t GetNumFnTypes() const { return m_numFnTypes; }
    std::uint16_t GetMaxPP() const { return m_maxPP; }
    std::uint16_t GetMaxOther() const { return m_maxOther; }
    std::uint16_t GetNumGroups() const { return m_numGroups; }
    std::uint16_t GetNumAlphas() const { return m_numAlphas; }
    // The name length in use: 4, 6, 8 or 16 (the wide names).
    int GetAlphaSize() const { return m_alphaSize; }
    int GetFirstComPort() const { return m_firstComPort; }
    int GetLastComPort() const { return m_lastComPort; }
    bool IsBusy() const { return m_busy != 0; }

    // The count setters clamp (intercoms 1-31, trunks 1-4096, groups 0-71).
    void SetNumIntercoms(std::uint16_t n);
    void SetNumTrunks(std::uint16_t n);
    void SetNumGroups(std::uint16_t n);
    void SetNumAlphas(std::uint16_t n) { m_numAlphas = n; }
    void SetNumBaudRates(std::uint16_t n) { m_numBaudRates = n; }
    void SetNumFnTypes(std::uint16_t n) { m_numFnTypes = n; }
    void SetMaxPP(std::uint16_t n) { m_maxPP = n; }
    void SetMaxOther(std::uint16_t n) { m_maxOther = n; }
    // A size other than 4, 6, 8 or 16 becomes 4.
    void SetAlphaSize(int nSize);
    void SetComPortRange(int nFirst, int nLast);
    void SetBusy(bool bBusy) { m_busy = bBusy ? 1 : 0; }

    // The link records of the active (false) or standby (true) unit.
    CCommErrs& GetCommErrs(bool bStandby) { return m_commErrs[bStandby ? 1 : 0]; }
    const CCommErrs& GetCommErrs(bool bStandby) const { return m_commErrs[bStandby ? 1 : 0]; }
    CCommStat& GetCommStat(bool bStandby) { return m_commStat[bStandby ? 1 : 0]; }
    const CCommStat& GetCommStat(bool bStandby) const { return m_commStat[bStandby ? 1 : 0]; }

    // The Keyvaro-wide summary of intercom n; an empty summary for n outside 0-30.
    const CSummary& GetSummary(int n) const;
    // False (nothing stored) for n outside 0-30.
    bool SetSummary(int n, const CSummary& summary);

    static int ClampIntercoms(int n);
    static int ClampTrunks(int n);
    static int ClampGroups(int n);
    static bool IsValidAlphaSize(int nSize);

private:
    void UpdateCapabilityBits();
    // Without NewKeyvaro: names 4 wide, COM ports 0-20.
    void SetOldKeyvaroLimits();
    // Wide names only with UnicodeSupport.
    void LimitAlphaSizeToFlags();

    std::uint16_t m_flags = 0;
    std::uint16_t m_numIntercoms = 31;
    std::uint16_t m_numTrunks = 999;
    std::uint16_t m_numBaudRates = 4;
    std::uint16_t m_numFnTypes = 6;
    std::uint16_t m_maxPP = 500;
    std::uint16_t m_maxOther = 100;
    std::uint16_t m_numGroups = 20;
    std::uint16_t m_numAlphas = 0;
    std::uint32_t m_capabilities = 0;
    int m_alphaSize = 4;
    int m_firstComPort = 0;
    int m_lastComPort = 20;
    std::array<CCommErrs, 2> m_commErrs{};
    std::array<CCommStat, 2> m_commStat{};
    std::array<CSummary, NUM_SUMMARIES> m_summaries{};
    std::uint32_t m_busy = 0;
    CBitArray m_capBits;
};

// What a setup file says about itself: its configuration and the slots it holds.
class CFileDescription : public CKeyvaroConfig
{
public:
    static constexpr unsigned NUM_FILE_SIG_IDS = 1024;

    // The included slots by object kind (trunks 1, options 2, intercoms 3, groups 4, alphas 5),
    // each sized from the file's section header.
    CBitArray Trunks;
    CBitArray Options;
    CBitArray Intercoms;
    CBitArray Groups;
    CBitArray Alphas;
    CBitArray FileSigIds;

    // The bit (address index) of that kind's array; false for another kind or an index outside
    // the array.
    bool IsIncluded(const CObjSpec& spec) const;
    // The array of kinds 1-5; null for another kind.
    CBitArray* GetInclusion(int nKind);
    const CBitArray* GetInclusion(int nKind) const;
};

// The current configuration of the process.
CKeyvaroConfig& theKeyvaroConfig();

// From the current configuration: the number of objects of a kind (OBJ_ values); with
// bVisibleOnly the trunk and intercom counts no more than the VisibleTrunks and VisibleIntercoms
// settings.
std::uint16_t GetMaxObjectCount(int nKind, bool bVisibleOnly);
// The VisibleIntercoms setting, but no more than NumIntercoms.
int GetVisibleIntercoms();
// The Keyvaro-wide summary of intercom n of the current configuration (empty for n outside 0-30).
const CSummary& GetIntercomSummary(int n);
CCommErrs& GetControllerCommErrs(bool bStandby);
CCommStat& GetControllerCommStat(bool bStandby);
