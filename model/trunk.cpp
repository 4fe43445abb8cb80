/*
 * Converts a trunk slot to and from its fixed-layout record and stores address edits together with
 * their change flags. Reading and writing use the same offsets, so a layout change must reach both
 * through the constants. SetEnd and SetFixedAssignment share StoreAssign, which raises flags only
 * for a real change. The live state and inspection data are not touched here.
 */
#include "model/trunk.h"

#include "model/fieldids.h"

#include <algorithm>

namespace {
constexpr std::size_t kEnd1 = 0;
constexpr std::size_t kEnd2 = 4;
constexpr std::size_t kFixedAssign1 = 8;
constexpr std::size_t kFixedAssign2 = 12;
constexpr std::size_t kCascadable = 16;
constexpr std::size_t kFixed = 17;

// The offset is a template argument so that the result has the fixed extent CAssign expects.
// subspan does not report a short buffer, so callers check the size first.
template <std::size_t Offset>
std::span<const unsigned char, CAssign::RECORD_SIZE> AssignAt(std::span<const unsigned char> rec)
{
    return rec.subspan<Offset, CAssign::RECORD_SIZE>();
}
template <std::size_t Offset>
std::span<unsigned char, CAssign::RECORD_SIZE> AssignAt(std::span<unsigned char> rec)
{
    return rec.subspan<Offset, CAssign::RECORD_SIZE>();
}
} // namespace

std::size_t CTrunk::ReadRecord(std::span<const unsigned char> rec, bool bMarkModified)
{
    // Checked before any field is assigned, so a short record leaves the trunk as it was.
    if (rec.size() < KY_RECORD_SIZE)
        return 0;
    m_end1 = CAssign::Read(AssignAt<kEnd1>(rec));
    m_end2 = CAssign::Read(AssignAt<kEnd2>(rec));
    m_fixedAssign1 = CAssign::Read(AssignAt<kFixedAssign1>(rec));
    m_fixedAssign2 = CAssign::Read(AssignAt<kFixedAssign2>(rec));
    m_nCascadable = rec[kCascadable] != 0 ? 1 : 0;
    m_nFixed = rec[kFixed] != 0 ? 1 : 0;
    // Without the mark, flags already set stay set; reading does not clear them.
    if (bMarkModified)
        SetAllModified();
    return KY_RECORD_SIZE;
}

std::size_t CTrunk::WriteRecord(std::span<unsigned char> rec, bool bClearModified)
{
    if (rec.size() < KY_RECORD_SIZE)
        return 0;
    // Limits the zero fill to this record, leaving the rest of a larger buffer alone. Bytes that
    // no field covers go out as 0.
    const auto out = rec.first(KY_RECORD_SIZE);
    std::fill(out.begin(), out.end(), 0);
    m_end1.Write(AssignAt<kEnd1>(out));
    m_end2.Write(AssignAt<kEnd2>(out));
    m_fixedAssign1.Write(AssignAt<kFixedAssign1>(out));
    m_fixedAssign2.Write(AssignAt<kFixedAssign2>(out));
    out[kCascadable] = m_nCascadable != 0 ? 1 : 0;
    out[kFixed] = m_nFixed != 0 ? 1 : 0;
    if (bClearModified)
        ClearModified();
    return KY_RECORD_SIZE;
}

std::uint32_t CTrunk::FieldBit(int nField)
{
    switch (nField) {
    case FLD_TRUNK_END1:
        return MOD_END1;
    case FLD_TRUNK_END2:
        return MOD_END2;
    case FLD_TRUNK_FIXED_ASSIGN1:
        return MOD_FIXED_ASSIGN1;
    case FLD_TRUNK_FIXED_ASSIGN2:
        return MOD_FIXED_ASSIGN2;
    case FLD_TRUNK_CASCADABLE:
        return MOD_CASCADABLE;
    case FLD_TRUNK_FIXED:
        return MOD_FIXED;
    default:
        return 0;
    }
}

// An equal address returns false and leaves the flags alone even when marking was asked for. A new
// end 1 with marking adds 0x01 and OBJF_MODIFIED; without marking it is stored, and earlier flags
// remain.
bool CTrunk::StoreAssign(CAssign& target, const CAssign& addr, std::uint32_t bit, bool bMarkModified)
{
    if (target == addr)
        return false;
    target = addr;
    if (bMarkModified)
        m_flags |= bit | OBJF_MODIFIED;
    return true;
}

bool CTrunk::SetEnd(bool bEnd1, const CAssign& addr, bool bMarkModified)
{
    return bEnd1 ? StoreAssign(m_end1, addr, MOD_END1, bMarkModified)
                 : StoreAssign(m_end2, addr, MOD_END2, bMarkModified);
}

bool CTrunk::SetFixedAssignment(bool bFirst, const CAssign& addr, bool bMarkModified)
{
    return bFirst ? StoreAssign(m_fixedAssign1, addr, MOD_FIXED_ASSIGN1, bMarkModified)
                  : StoreAssign(m_fixedAssign2, addr, MOD_FIXED_ASSIGN2, bMarkModified);
}
