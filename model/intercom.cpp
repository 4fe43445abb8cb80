/*
 * Converts an intercom's names and link settings to and from two binary records, and keeps a
 * sorted list of alpha pointers per assignment type. The buffer size chooses the record: exactly
 * 16 bytes carry the wide name, KY_RECORD_SIZE or more carry the 8-bit names, baud rate and COM
 * port. Names are stored padded to full width, so that reading, setting and comparing agree on one
 * form. ReadRecord and SetName can mark fields modified, and WriteRecord can clear the bits of the
 * record it wrote. Adding and removing alphas relies on the lists being ascending by key index.
 */
#include "model/intercom.h"

#include "model/alpha.h"
#include "model/fieldids.h"
#include "model/keyvaroconfig.h"
#include "platform/bytes.h"
#include "platform/cp1252.h"
#include "platform/text.h"

#include <algorithm>

namespace {
// nLength is both the key for NameSlot and the byte count in the record. The fields adjoin: bytes
// 0-3, 4-9 and 10-17.
struct NameField
{
    int nLength;
    std::size_t offset;
};
// The 8-bit names of the 32-byte record; each takes as many bytes as its length.
constexpr std::array<NameField, 3> kNameFields = {{{4, 0}, {6, 4}, {8, 10}}};
// The first byte after the 8-wide name, 10 + 8 = 18.
constexpr std::size_t kBaudRate = 18;
constexpr std::size_t kComPort = 19;

// 0xFF stands for "none" in the record and -1 in memory. WriteRecord needs no reverse helper,
// because casting -1 to unsigned char gives 0xFF again.
int ByteToIndex(unsigned char b)
{
    return b == 0xFF ? -1 : b;
}

bool IsValidType(int nType)
{
    return nType >= 0 && nType < CAssign::NUM_TYPES;
}
} // namespace

// One body serves const and non-const callers: Self deduces the constness, and the return type
// becomes a pointer to const QString or to QString accordingly.
template <typename Self> auto CIntercom::NameSlot(Self& self, int nLength) -> decltype(&self.m_name4)
{
    switch (nLength) {
    case 4:
        return &self.m_name4;
    case 6:
        return &self.m_name6;
    case 8:
        return &self.m_name8;
    case 16:
        return &self.m_name16;
    default:
        return nullptr;
    }
}

// The names start as blanks at full width, the form PadName produces, so setting an empty name on
// a new intercom counts as no change.
CIntercom::CIntercom()
    : m_name4(4, QLatin1Char(' ')), m_name6(6, QLatin1Char(' ')), m_name8(8, QLatin1Char(' ')),
      m_name16(WIDE_NAME_WIDTH, QLatin1Char(' '))
{}

std::size_t CIntercom::ReadRecord(std::span<const unsigned char> rec, bool bMarkModified)
{
    // This exact match has to come before the minimum-size test below, which would turn a 16-byte
    // buffer away.
    if (rec.size() == WIDE_RECORD_SIZE) {
        m_name16 = PadName(vm::ReadWideLE(rec), 16);
        if (bMarkModified)
            m_flags |= MOD_NAME16 | OBJF_MODIFIED;
        return WIDE_RECORD_SIZE;
    }
    if (rec.size() < KY_RECORD_SIZE)
        return 0;
    // Text ends at the first NUL and is then filled with blanks, so the bytes A, B, 0, 0 become
    // "AB" and two blanks.
    for (const NameField& f : kNameFields)
        *NameSlot(*this, f.nLength) = PadName(
            vm::FromAnsiUntilNul(rec.subspan(f.offset, static_cast<std::size_t>(f.nLength))), f.nLength);
    m_nBaudRate = ByteToIndex(rec[kBaudRate]);
    m_nComPort = ByteToIndex(rec[kComPort]);
    // Without bMarkModified the flags stay as they were; reading a record does not clear earlier
    // modified bits.
    if (bMarkModified)
        m_flags |= MOD_RECORD | OBJF_MODIFIED;
    return KY_RECORD_SIZE;
}

std::size_t CIntercom::WriteRecord(std::span<unsigned char> rec, bool bClearModified)
{
    if (rec.size() == WIDE_RECORD_SIZE) {
        vm::WriteWideLE(rec, m_name16);
        if (bClearModified) {
            // OBJF_MODIFIED stays while the other record's fields are modified.
            m_flags &= ~MOD_NAME16;
            SyncModifiedFlag();
        }
        return WIDE_RECORD_SIZE;
    }
    if (rec.size() < KY_RECORD_SIZE)
        return 0;
    const auto out = rec.first(KY_RECORD_SIZE);
    // The names and the two index bytes fill only bytes 0-19, so the zero fill gives the rest of
    // the record a defined value. A buffer longer than the record keeps its bytes beyond it.
    std::fill(out.begin(), out.end(), 0);
    // The writers cut or pad each name to exactly its width.
    for (const NameField& f : kNameFields)
        vm::WriteAnsiFixed(out.subspan(f.offset, static_cast<std::size_t>(f.nLength)),
                           *NameSlot(*this, f.nLength));
    out[kBaudRate] = static_cast<unsigned char>(m_nBaudRate);
    out[kComPort] = static_cast<unsigned char>(m_nComPort);
    if (bClearModified) {
        // MOD_RECORD leaves out MOD_NAME16, so a wide name still waiting to be written stays
        // marked.
        m_flags &= ~MOD_RECORD;
        SyncModifiedFlag();
    }
    return KY_RECORD_SIZE;
}

std::uint32_t CIntercom::NameBit(int nLength)
{
    switch (nLength) {
    case 4:
        return MOD_NAME4;
    case 6:
        return MOD_NAME6;
    case 8:
        return MOD_NAME8;
    case 16:
        return MOD_NAME16;
    default:
        return 0;
    }
}

std::uint32_t CIntercom::FieldBit(int nField)
{
    switch (nField) {
    case FLD_ICOM_NAME_CURRENT:
        // Resolved at each call: with an AlphaSize of 6 this is MOD_NAME6, and after a switch to 8
        // the same field id means MOD_NAME8.
        return NameBit(theKeyvaroConfig().GetAlphaSize());
    case FLD_ICOM_NAME4:
        return MOD_NAME4;
    case FLD_ICOM_NAME6:
        return MOD_NAME6;
    case FLD_ICOM_NAME8:
        return MOD_NAME8;
    case FLD_ICOM_NAME16:
        return MOD_NAME16;
    case FLD_ICOM_COM_PORT:
        return MOD_COM_PORT;
    case FLD_ICOM_BAUD_RATE:
        return MOD_BAUD_RATE;
    default:
        return 0;
    }
}

qsizetype CIntercom::NameWidth(int nLength)
{
    switch (nLength) {
    case 4:
    case 6:
    case 8:
        return nLength;
    case 16:
        return WIDE_NAME_WIDTH;
    default:
        return 0;
    }
}

QString CIntercom::PadName(const QString& name, int nLength)
{
    return vm::PadToWidth(name, NameWidth(nLength));
}

QString CIntercom::GetName(int nLength) const
{
    const QString* slot = NameSlot(*this, nLength);
    return slot ? *slot : QString();
}

bool CIntercom::SetName(int nLength, const QString& text, bool bMarkModified)
{
    QString* slot = NameSlot(*this, nLength);
    // Tested before padding, because a length without a slot has no width to pad to.
    if (!slot)
        return false;
    const QString padded = PadName(text, nLength);
    // Compared in padded form: "AB" set over a stored "AB" with two blanks is no change, so
    // neither the flags nor the result report one.
    if (padded == *slot)
        return false;
    *slot = padded;
    if (bMarkModified)
        m_flags |= NameBit(nLength) | OBJF_MODIFIED;
    return true;
}

const CSummary& CIntercom::GetSummary(int n) const
{
    // A static object, so that the returned reference stays valid for an index out of range.
    static const CSummary kEmpty;
    return n >= 0 && n < NUM_SUMMARIES ? m_summaries[static_cast<std::size_t>(n)] : kEmpty;
}

bool CIntercom::SetSummary(int n, const CSummary& summary)
{
    if (n < 0 || n >= NUM_SUMMARIES)
        return false;
    m_summaries[static_cast<std::size_t>(n)] = summary;
    return true;
}

// Returns the live list, not a copy. Adding or removing alphas of this type can invalidate
// iterators into it, so a caller that changes the list while walking it must copy it first.
const std::vector<CAlpha*>& CIntercom::GetAlphas(int nType) const
{
    static const std::vector<CAlpha*> kNone;
    return IsValidType(nType) ? m_alphas[static_cast<std::size_t>(nType)] : kNone;
}

// Stores the pointer only, so the alpha must outlive its entry, and its key index must not change
// while it is listed or the bisection fails.
void CIntercom::AddAlpha(CAlpha* pAlpha)
{
    if (!pAlpha || !IsValidType(pAlpha->GetKey().GetType()))
        return;
    auto& list = m_alphas[static_cast<std::size_t>(pAlpha->GetKey().GetType())];
    const int nIndex = pAlpha->GetKey().GetIndex();
    // Alphas mostly arrive in ascending order (files, replies): the end is tried first.
    if (list.empty() || list.back()->GetKey().GetIndex() < nIndex) {
        list.push_back(pAlpha);
        return;
    }
    // The list is kept in ascending index order, so the place is found by bisection.
    const auto it = std::lower_bound(list.begin(), list.end(), nIndex,
                                     [](const CAlpha* a, int n) { return a->GetKey().GetIndex() < n; });
    // With 2, 5, 9 listed, adding 7 stops at 9 and inserts before it, while adding 5 stops at the
    // equal entry and swaps the pointer, so no index appears twice.
    if (it != list.end() && (*it)->GetKey().GetIndex() == nIndex)
        *it = pAlpha;
    else
        list.insert(it, pAlpha);
}

bool CIntercom::RemoveAlpha(const CAssign& key)
{
    if (!IsValidType(key.GetType()))
        return false;
    auto& list = m_alphas[static_cast<std::size_t>(key.GetType())];
    const int nIndex = key.GetIndex();
    const auto it = std::lower_bound(list.begin(), list.end(), nIndex,
                                     [](const CAlpha* a, int n) { return a->GetKey().GetIndex() < n; });
    // The bisection gives the first index not below the one sought, which may be a higher one, so
    // equality has to be checked before erasing.
    if (it == list.end() || (*it)->GetKey().GetIndex() != nIndex)
        return false;
    list.erase(it);
    return true;
}

int CIntercom::RemoveAlphasFrom(const CAssign& key)
{
    if (!IsValidType(key.GetType()))
        return 0;
    auto& list = m_alphas[static_cast<std::size_t>(key.GetType())];
    int nRemoved = 0;
    // Ascending order puts the entries to drop at the end. With 2, 5, 9 listed and a key index of
    // 5, this pops 9 and 5, stops at 2 and returns 2.
    while (!list.empty() && list.back()->GetKey().GetIndex() >= key.GetIndex()) {
        list.pop_back();
        ++nRemoved;
    }
    return nRemoved;
}

int CIntercom::FindAlphasByName(int nType, const QString& name, QList<CAlpha*>& out) const
{
    if (nType >= CAssign::NUM_TYPES)
        return 0;
    int nFound = 0;
    for (int t = 0; t < CAssign::NUM_TYPES; ++t) {
        if (nType >= 0 && t != nType)
            continue;
        for (CAlpha* pAlpha : m_alphas[static_cast<std::size_t>(t)]) {
            // Only the stored name is trimmed, so the caller must pass name without trailing
            // blanks. Matches are added behind whatever out already holds.
            if (vm::TrimRight(pAlpha->GetName()) == name) {
                out.append(pAlpha);
                ++nFound;
            }
        }
    }
    return nFound;
}

int CIntercom::GetAlphaCount(int nType) const
{
    // Only -1 asks for the sum here; other negative types count 0, unlike in FindAlphasByName,
    // where each negative type searches all lists.
    if (nType == -1) {
        std::size_t n = 0;
        for (const auto& list : m_alphas)
            n += list.size();
        return static_cast<int>(n);
    }
    return IsValidType(nType) ? static_cast<int>(m_alphas[static_cast<std::size_t>(nType)].size()) : 0;
}

std::uint32_t CIntercom::GetTypeFlags(int nType) const
{
    return IsValidType(nType) ? m_typeFlags[static_cast<std::size_t>(nType)] : 0;
}

void CIntercom::SetTypeFlag(int nType, std::uint32_t bits, bool bSet)
{
    if (!IsValidType(nType))
        return;
    auto& word = m_typeFlags[static_cast<std::size_t>(nType)];
    // Bits outside the mask keep their state: clearing 0x4 in a word of 0x5 leaves 0x1.
    word = bSet ? (word | bits) : (word & ~bits);
}
