/*
 * Keeps a group's name and member mask with marks for what was modified, and converts them to and
 * from two binary record layouts. The size of the span picks the layout: exactly 24 bytes means
 * the wide one, which carries the name alone, and otherwise the plain one with name and mask. The
 * name and member marks hold the detail, and OBJF_MODIFIED in the object's flags has to agree with
 * them.
 */
#include "model/group.h"

#include "model/fieldids.h"
#include "platform/bytes.h"
#include "platform/cp1252.h"

#include <algorithm>

namespace {
constexpr std::size_t kNameBytes = 12;
// The mask fills bytes 12 to 15, high byte first, so intercom 0 is the lowest bit of byte 15.
constexpr std::size_t kMaskOffset = 12;
constexpr std::size_t kWideNameBytes = 24;

bool IsMemberField(int nField)
{
    return nField >= FLD_GROUP_MEMBER && nField <= FLD_GROUP_MEMBER_LAST;
}
} // namespace

CGroup::CGroup() : m_name(NAME_WIDTH, QLatin1Char('-')) {}

std::size_t CGroup::ReadRecord(std::span<const unsigned char> rec, bool bMarkModified)
{
    if (rec.size() == WIDE_RECORD_SIZE) {
        m_name = vm::ReadWideLE(rec.first(kWideNameBytes));
        if (bMarkModified) {
            // A wide record has no mask, so the members and their marks stay as they were.
            m_bNameModified = true;
            m_flags |= OBJF_MODIFIED;
        }
        return WIDE_RECORD_SIZE;
    }
    if (rec.size() < KY_RECORD_SIZE)
        return 0;
    m_name = vm::FromAnsiUntilNul(rec.first(kNameBytes));
    // Taken whole, bit 31 included, though IsMember reports false for intercom 31.
    m_members = vm::GetU32BE(rec.data() + kMaskOffset);
    if (bMarkModified)
        SetAllModified();
    return KY_RECORD_SIZE;
}

std::size_t CGroup::WriteRecord(std::span<unsigned char> rec, bool bClearModified)
{
    if (rec.size() == WIDE_RECORD_SIZE) {
        vm::WriteWideLE(rec.first(kWideNameBytes), m_name);
        if (bClearModified) {
            m_bNameModified = false;
            // Member changes may still be pending, as this layout did not write them; the object
            // then stays modified.
            if (m_memberModified == 0)
                m_flags &= ~OBJF_MODIFIED;
        }
        return WIDE_RECORD_SIZE;
    }
    if (rec.size() < KY_RECORD_SIZE)
        return 0;
    const auto out = rec.first(KY_RECORD_SIZE);
    std::fill(out.begin(), out.end(), 0);
    vm::WriteAnsiFixed(out.first(kNameBytes), m_name);
    vm::PutU32BE(out.data() + kMaskOffset, m_members);
    if (bClearModified)
        ClearModified();
    return KY_RECORD_SIZE;
}

bool CGroup::IsFieldModified(int nField) const
{
    if (nField == FLD_OBJECT)
        return IsModified();
    if (nField == FLD_GROUP_NAME)
        return m_bNameModified;
    if (IsMemberField(nField))
        return (m_memberModified & (1u << (nField - FLD_GROUP_MEMBER))) != 0;
    return false;
}

void CGroup::SetFieldModified(int nField, bool bModified)
{
    if (nField == FLD_OBJECT) {
        m_bNameModified = bModified;
        m_memberModified = bModified ? ALL_MEMBERS : 0;
    } else if (nField == FLD_GROUP_NAME) {
        m_bNameModified = bModified;
    } else if (IsMemberField(nField)) {
        // Field 212, for example, gives bit 3, the mark of intercom 3.
        const std::uint32_t bit = 1u << (nField - FLD_GROUP_MEMBER);
        m_memberModified = bModified ? (m_memberModified | bit) : (m_memberModified & ~bit);
    } else {
        return;
    }
    SyncModifiedFlag();
}

void CGroup::ClearModified()
{
    m_bNameModified = false;
    m_memberModified = 0;
    m_flags &= ~OBJF_MODIFIED;
}

void CGroup::SetAllModified()
{
    m_bNameModified = true;
    // Bit 31 stays clear: no member field reaches it, so a mark there could not be cleared on its
    // own.
    m_memberModified = ALL_MEMBERS;
    m_flags |= OBJF_MODIFIED;
}

bool CGroup::SetName(const QString& name, bool bMarkModified)
{
    if (!vm::StorePadded(m_name, name, NAME_WIDTH))
        return false;
    if (bMarkModified) {
        m_bNameModified = true;
        m_flags |= OBJF_MODIFIED;
    }
    return true;
}

bool CGroup::IsMember(int nIntercom) const
{
    return nIntercom >= 0 && nIntercom < NUM_MEMBERS && (m_members & (1u << nIntercom)) != 0;
}

bool CGroup::SetMember(int nIntercom, bool bMember)
{
    // The range test has to come first: IsMember is false for intercom 31, so adding it would
    // otherwise look like a real change and set bit 31.
    if (nIntercom < 0 || nIntercom >= NUM_MEMBERS || IsMember(nIntercom) == bMember)
        return false;
    const std::uint32_t bit = 1u << nIntercom;
    m_members = bMember ? (m_members | bit) : (m_members & ~bit);
    m_memberModified |= bit;
    m_flags |= OBJF_MODIFIED;
    return true;
}
