/*
 * Holds the limits and abilities of the connected or described Keyvaro, filled from a status
 * block, from the profile or through setters. The count limits and the name length are forced into
 * range on these paths. Abilities live in two words, m_flags and m_capabilities, and are mirrored
 * in a small bit array that equality compares, so each change to the words has to be followed by
 * UpdateCapabilityBits. Once the words are known, missing abilities narrow the name length and COM
 * port range. The free functions at the end answer from the single process-wide configuration,
 * partly capped by the user's visibility settings.
 */
#include "model/keyvaroconfig.h"

#include "model/objspec.h"
#include "platform/bytes.h"
#include "platform/profile.h"
#include "platform/settings.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

const QString kConfigSection = QStringLiteral("Keyvaro\\Configuration");
const QString kCapSection = QStringLiteral("Keyvaro\\Capabilities");
// Of the values handled here, only AlphaSize is kept in this section.
const QString kSettingsSection = QStringLiteral("Settings\\Configuration");

// A stored value that does not fit a 16-bit count.
std::uint16_t ToU16(int n)
{
    // Clamping comes before the cast because a bare cast would wrap: 70000 would become 4464,
    // whereas here it becomes 65535, and -5 becomes 0.
    return static_cast<std::uint16_t>(std::clamp(n, 0, int{std::numeric_limits<std::uint16_t>::max()}));
}

// The capability values of the profile, in the order they are read and written.
struct CapabilityValue
{
    const char* key;
    bool bFlag; // in the flags word, else in the capability word
    std::uint32_t bit;
};

// Loading and saving both walk this table, so a row added here is covered in both directions. Its
// bit takes part in comparison only once UpdateCapabilityBits copies it too.
constexpr CapabilityValue kCapabilityValues[] = {
    {"TksupvSupport", true, CKeyvaroConfig::TksupvSupport},
    {"EnhancedStatus", true, CKeyvaroConfig::EnhancedStatus},
    {"NewKeyvaro", true, CKeyvaroConfig::NewKeyvaro},
    {"UnicodeSupport", true, CKeyvaroConfig::UnicodeSupport},
    {"IFBSLSupport", false, CKeyvaroConfig::IFBSLSupport},
    {"MinSecTimeout", false, CKeyvaroConfig::MinSecTimeout},
    {"SNMPSupport", false, CKeyvaroConfig::SNMPSupport},
};

} // namespace

CKeyvaroConfig::CKeyvaroConfig() : m_capBits(NUM_CAPABILITY_BITS) {}

// Runs the default constructor first, so the members that assignment skips (alpha count, link
// records, summaries) start at their defaults.
CKeyvaroConfig::CKeyvaroConfig(const CKeyvaroConfig& other) : CKeyvaroConfig()
{
    *this = other;
}

// The target keeps its own alpha count, link records and summaries, so live status survives when a
// new configuration is assigned. Members are listed by hand: a new one is not copied until it is
// added here.
CKeyvaroConfig& CKeyvaroConfig::operator=(const CKeyvaroConfig& other)
{
    if (this == &other)
        return *this;
    m_flags = other.m_flags;
    m_numIntercoms = other.m_numIntercoms;
    m_numTrunks = other.m_numTrunks;
    m_numBaudRates = other.m_numBaudRates;
    m_numFnTypes = other.m_numFnTypes;
    m_maxPP = other.m_maxPP;
    m_maxOther = other.m_maxOther;
    m_numGroups = other.m_numGroups;
    m_capabilities = other.m_capabilities;
    m_alphaSize = other.m_alphaSize;
    m_firstComPort = other.m_firstComPort;
    m_lastComPort = other.m_lastComPort;
    m_busy = other.m_busy;
    m_capBits = other.m_capBits;
    return *this;
}

bool CKeyvaroConfig::operator==(const CKeyvaroConfig& other) const
{
    // The raw words are not compared, only the abilities mirrored in m_capBits, so two units that
    // differ in some other flag bit are equal. The busy flag and the alpha count are left out as
    // well.
    return m_numIntercoms == other.m_numIntercoms && m_numTrunks == other.m_numTrunks &&
           m_numBaudRates == other.m_numBaudRates && m_numFnTypes == other.m_numFnTypes &&
           m_maxPP == other.m_maxPP && m_maxOther == other.m_maxOther && m_numGroups == other.m_numGroups &&
           m_alphaSize == other.m_alphaSize && m_firstComPort == other.m_firstComPort &&
           m_lastComPort == other.m_lastComPort && m_capBits == other.m_capBits;
}

int CKeyvaroConfig::ClampIntercoms(int n)
{
    // 0 becomes 1 and 40 becomes 31, so there is always at least one intercom and each number has
    // a summary slot.
    return std::clamp(n, MIN_INTERCOMS, MAX_INTERCOMS);
}

int CKeyvaroConfig::ClampTrunks(int n)
{
    return std::clamp(n, MIN_TRUNKS, MAX_TRUNKS);
}

int CKeyvaroConfig::ClampGroups(int n)
{
    // Unlike intercoms and trunks, groups may be absent altogether, hence the lower bound of 0.
    return std::clamp(n, 0, MAX_GROUPS);
}

bool CKeyvaroConfig::IsValidAlphaSize(int nSize)
{
    return nSize == 4 || nSize == 6 || nSize == 8 || nSize == 16;
}

void CKeyvaroConfig::SetNumIntercoms(std::uint16_t n)
{
    m_numIntercoms = static_cast<std::uint16_t>(ClampIntercoms(n));
}

void CKeyvaroConfig::SetNumTrunks(std::uint16_t n)
{
    m_numTrunks = static_cast<std::uint16_t>(ClampTrunks(n));
}

void CKeyvaroConfig::SetNumGroups(std::uint16_t n)
{
    m_numGroups = static_cast<std::uint16_t>(ClampGroups(n));
}

void CKeyvaroConfig::SetAlphaSize(int nSize)
{
    m_alphaSize = IsValidAlphaSize(nSize) ? nSize : 4;
}

void CKeyvaroConfig::SetComPortRange(int nFirst, int nLast)
{
    m_firstComPort = nFirst;
    m_lastComPort = nLast;
}

// Replaces the whole word. The name length and COM port range are left alone, unlike when a reply
// or the profile is read.
void CKeyvaroConfig::SetFlags(std::uint16_t flags)
{
    m_flags = flags;
    UpdateCapabilityBits();
}

void CKeyvaroConfig::SetCapabilities(std::uint32_t capabilities)
{
    m_capabilities = capabilities;
    UpdateCapabilityBits();
}

// Copies each known ability from its word to a fixed position. It sets or clears all seven bits,
// so nothing remains from an earlier state.
void CKeyvaroConfig::UpdateCapabilityBits()
{
    m_capBits.SetBit(CAPBIT_TKSUPV, HasFlag(TksupvSupport));
    m_capBits.SetBit(CAPBIT_ENHANCED_STATUS, HasFlag(EnhancedStatus));
    m_capBits.SetBit(CAPBIT_NEW_KEYVARO, HasFlag(NewKeyvaro));
    m_capBits.SetBit(CAPBIT_IFBSL, HasCapability(IFBSLSupport));
    m_capBits.SetBit(CAPBIT_MIN_SEC_TIMEOUT, HasCapability(MinSecTimeout));
    m_capBits.SetBit(CAPBIT_SNMP, HasCapability(SNMPSupport));
    m_capBits.SetBit(CAPBIT_UNICODE, HasFlag(UnicodeSupport));
}

void CKeyvaroConfig::SetOldKeyvaroLimits()
{
    // Only the newer Keyvaro knows names other than 4 wide and a COM port range of its own.
    m_alphaSize = 4;
    m_firstComPort = 0;
    m_lastComPort = 20;
}

void CKeyvaroConfig::LimitAlphaSizeToFlags()
{
    // Lengths 4, 6 and 8 pass unchanged; only the wide length 16 falls back to 8, the longest
    // 8-bit name.
    if (m_alphaSize > 8 && !HasFlag(UnicodeSupport))
        m_alphaSize = 8;
}

// The block's highest byte used is 25, the last of the capability word, which is why 26 bytes are
// required before anything is stored. Baud rate count, MaxPP and MaxOther are not in the bytes
// read and keep their values.
bool CKeyvaroConfig::SetFromReply(std::span<const unsigned char> block)
{
    if (block.size() < STATUS_BLOCK_SIZE)
        return false;
    const unsigned char* p = block.data();
    m_flags = p[0];
    m_numIntercoms = static_cast<std::uint16_t>(ClampIntercoms(p[1]));
    // Big-endian, high byte first: 0x03 0xE7 is 3 * 256 + 231 = 999 trunks.
    m_numTrunks = static_cast<std::uint16_t>(ClampTrunks(vm::GetU16BE(p + 2)));
    m_numFnTypes = p[5];
    m_numGroups = static_cast<std::uint16_t>(ClampGroups(p[10]));
    m_capabilities = vm::GetU32BE(p + 22);

    // The reply's function-type count leaves out UR and IFBSL, which the capabilities add.
    UpdateCapabilityBits();
    // A count of 4 in the reply becomes 5 with NewKeyvaro and 6 with IFBSLSupport as well. The
    // count was freshly assigned above, so repeated replies do not add up.
    if (!HasFlag(NewKeyvaro))
        SetOldKeyvaroLimits();
    else
        ++m_numFnTypes;
    if (HasCapability(IFBSLSupport))
        ++m_numFnTypes;
    LimitAlphaSizeToFlags();
    return true;
}

// The fallback values equal the member initializers, so a profile without these keys yields the
// sizes of a newly constructed configuration.
void CKeyvaroConfig::LoadFromProfile(const CProfile& profile)
{
    // Clamped as an int and only then narrowed, so that a large stored number ends at the limit
    // instead of wrapping to an arbitrary count.
    m_numIntercoms = static_cast<std::uint16_t>(
        ClampIntercoms(profile.GetProfileInt(kConfigSection, QStringLiteral("NumIntercoms"), 31)));
    m_numTrunks = static_cast<std::uint16_t>(
        ClampTrunks(profile.GetProfileInt(kConfigSection, QStringLiteral("NumTrunks"), 999)));
    m_numFnTypes = ToU16(profile.GetProfileInt(kConfigSection, QStringLiteral("NumFnTypes"), 6));
    m_numGroups = static_cast<std::uint16_t>(
        ClampGroups(profile.GetProfileInt(kConfigSection, QStringLiteral("NumGroups"), 20)));
    m_numBaudRates = ToU16(profile.GetProfileInt(kConfigSection, QStringLiteral("NumBaudRates"), 4));
    m_maxPP = ToU16(profile.GetProfileInt(kConfigSection, QStringLiteral("MaxPP"), 500));
    m_maxOther = ToU16(profile.GetProfileInt(kConfigSection, QStringLiteral("MaxOther"), 100));
    SetAlphaSize(profile.GetProfileInt(kSettingsSection, QStringLiteral("AlphaSize"), 4));
    m_firstComPort = profile.GetProfileInt(kConfigSection, QStringLiteral("FirstComPort"), 0);
    m_lastComPort = profile.GetProfileInt(kConfigSection, QStringLiteral("LastComPort"), 20);

    // The loop below only sets bits, so both words must start empty or abilities from an earlier
    // reply or load would remain.
    m_flags = 0;
    m_capabilities = 0;
    for (const CapabilityValue& cap : kCapabilityValues) {
        // A missing key, 0 or a negative number all mean that the ability is absent.
        if (profile.GetProfileInt(kCapSection, QLatin1String(cap.key), 0) <= 0)
            continue;
        if (cap.bFlag)
            m_flags |= static_cast<std::uint16_t>(cap.bit);
        else
            m_capabilities |= cap.bit;
    }
    // The stored NumFnTypes already holds the increments of the capabilities.
    if (!HasFlag(NewKeyvaro))
        SetOldKeyvaroLimits();
    // Has to wait until the loop has filled the flags: a length of 16 read above drops to 8 here
    // if UnicodeSupport turned out to be off.
    LimitAlphaSizeToFlags();
    UpdateCapabilityBits();
}

bool CKeyvaroConfig::SaveToProfile(CProfile& profile) const
{
    bool ok = true;
    auto write = [&](const QString& section, const char* key, int value) {
        // The write stands left of the && so that it still runs after an earlier failure; the
        // other way round, the first error would skip all remaining values.
        ok = profile.WriteProfileInt(section, QLatin1String(key), value) && ok;
    };
    write(kConfigSection, "NumIntercoms", m_numIntercoms);
    write(kConfigSection, "NumTrunks", m_numTrunks);
    write(kConfigSection, "NumFnTypes", m_numFnTypes);
    write(kConfigSection, "NumGroups", m_numGroups);
    write(kConfigSection, "NumBaudRates", m_numBaudRates);
    write(kConfigSection, "MaxPP", m_maxPP);
    write(kConfigSection, "MaxOther", m_maxOther);
    write(kSettingsSection, "AlphaSize", m_alphaSize);
    write(kConfigSection, "FirstComPort", m_firstComPort);
    write(kConfigSection, "LastComPort", m_lastComPort);
    for (const CapabilityValue& cap : kCapabilityValues) {
        // Absent abilities are written as 0 rather than skipped, so a 1 left by an earlier save is
        // overwritten.
        const bool bSet = cap.bFlag ? HasFlag(static_cast<std::uint16_t>(cap.bit)) : HasCapability(cap.bit);
        write(kCapSection, cap.key, bSet ? 1 : 0);
    }
    return ok;
}

const CSummary& CKeyvaroConfig::GetSummary(int n) const
{
    static const CSummary empty;
    // The cast folds both range checks into one: -1 becomes the largest unsigned value and fails
    // the size test.
    const auto i = static_cast<unsigned>(n);
    return i < m_summaries.size() ? m_summaries[i] : empty;
}

bool CKeyvaroConfig::SetSummary(int n, const CSummary& summary)
{
    const auto i = static_cast<unsigned>(n);
    if (i >= m_summaries.size())
        return false;
    m_summaries[i] = summary;
    return true;
}

const CBitArray* CFileDescription::GetInclusion(int nKind) const
{
    switch (nKind) {
    case OBJ_TRUNK:
        return &Trunks;
    case OBJ_OPTIONS:
        return &Options;
    case OBJ_INTERCOM:
        return &Intercoms;
    case OBJ_GROUP:
        return &Groups;
    case OBJ_ALPHA:
        return &Alphas;
    default:
        return nullptr;
    }
}

CBitArray* CFileDescription::GetInclusion(int nKind)
{
    // as_const selects the const overload; without it this function would call itself without end.
    // Casting the const away is valid because the object here is not const.
    return const_cast<CBitArray*>(std::as_const(*this).GetInclusion(nKind));
}

bool CFileDescription::IsIncluded(const CObjSpec& spec) const
{
    const CBitArray* bits = GetInclusion(spec.m_nKind);
    // The null test comes first because kinds without an array give no bits to look in.
    return bits && bits->GetBit(static_cast<unsigned>(spec.m_nIndex));
}

CKeyvaroConfig& theKeyvaroConfig()
{
    // Built on the first call and shared by all callers, so a change made through the reference is
    // seen everywhere at once.
    static CKeyvaroConfig config;
    return config;
}

std::uint16_t GetMaxObjectCount(int nKind, bool bVisibleOnly)
{
    const CKeyvaroConfig& config = theKeyvaroConfig();
    switch (nKind) {
    case OBJ_TRUNK:
        // With 999 trunks and a VisibleTrunks of 200 the answer is 200. ToU16 also turns a
        // negative setting into 0 instead of a huge count.
        return bVisibleOnly ? ToU16(std::min<int>(config.GetNumTrunks(), theSettings().VisibleTrunks))
                            : config.GetNumTrunks();
    case OBJ_OPTIONS:
        return 1;
    case OBJ_INTERCOM:
        return bVisibleOnly ? ToU16(GetVisibleIntercoms()) : config.GetNumIntercoms();
    case OBJ_GROUP:
        return config.GetNumGroups();
    case OBJ_ALPHA:
        // The alpha count is set from outside through SetNumAlphas and is 0 until then;
        // bVisibleOnly has no effect on it.
        return config.GetNumAlphas();
    case OBJ_CONTROLLER:
        // One each for the active and the standby unit, matching the two sets of link records.
        return 2;
    default:
        return 0;
    }
}

int GetVisibleIntercoms()
{
    return std::min<int>(theSettings().VisibleIntercoms, theKeyvaroConfig().GetNumIntercoms());
}

const CSummary& GetIntercomSummary(int n)
{
    return theKeyvaroConfig().GetSummary(n);
}

// Gives direct access to the stored record, so callers update it in place.
CCommErrs& GetControllerCommErrs(bool bStandby)
{
    return theKeyvaroConfig().GetCommErrs(bStandby);
}

CCommStat& GetControllerCommStat(bool bStandby)
{
    return theKeyvaroConfig().GetCommStat(bStandby);
}
