// One trunk slot: the intercom ports at its two ends, their fixed assignments and two flags, plus
// the live state and inspection data the Keyvaro reports (never in a record).
#pragma once

#include "model/assign.h"
#include "model/kyobject.h"
#include "model/statusrecords.h"

#include <cstdint>

class CTrunk : public CKYObject
{
public:
    // Per-field modified bits.
    static constexpr std::uint32_t MOD_END1 = 0x01;
    static constexpr std::uint32_t MOD_END2 = 0x02;
    static constexpr std::uint32_t MOD_FIXED_ASSIGN1 = 0x04;
    static constexpr std::uint32_t MOD_FIXED_ASSIGN2 = 0x08;
    static constexpr std::uint32_t MOD_FIXED = 0x10;
    static constexpr std::uint32_t MOD_CASCADABLE = 0x20;
    static constexpr std::uint32_t MOD_ALL = 0x3F;

    // Bits of the live state byte.
    static constexpr int STATE_IN_USE = 0x01;
    static constexpr int STATE_ALLOCATED = 0x02;
    static constexpr int STATE_MAINTENANCE = 0x04;

    std::size_t ReadRecord(std::span<const unsigned char> rec, bool bMarkModified) override;
    std::size_t WriteRecord(std::span<unsigned char> rec, bool bClearModified) override;

    // The change-flag bit of a field id; 0 for an id without one (FLD_OBJECT included).
    static std::uint32_t FieldBit(int nField);

    const CAssign& GetEnd(bool bEnd1) const { return bEnd1 ? m_end1 : m_end2; }
    // True when the address differs and was stored; bMarkModified then marks the end modified.
    bool SetEnd(bool bEnd1, const CAssign& addr, bool bMarkModified);
    const CAssign& GetFixedAssignment(bool bFirst) const { return bFirst ? m_fixedAssign1 : m_fixedAssign2; }
    bool SetFixedAssignment(bool bFirst, const CAssign& addr, bool bMarkModified);

    // Stored as given: any non-zero value means set.
    int GetCascadable() const { return m_nCascadable; }
    void SetCascadable(int value) { m_nCascadable = value; }
    int GetFixed() const { return m_nFixed; }
    void SetFixed(int value) { m_nFixed = value; }

    int GetState() const { return m_nState; }
    void SetState(int state) { m_nState = state; }
    const CInspect& GetInspect() const { return m_inspect; }
    void SetInspect(const CInspect& inspect) { m_inspect = inspect; }

protected:
    std::uint32_t AllFieldBits() const override { return MOD_ALL; }
    std::uint32_t FieldModifiedBit(int nField) const override { return FieldBit(nField); }

private:
    bool StoreAssign(CAssign& target, const CAssign& addr, std::uint32_t bit, bool bMarkModified);

    CAssign m_end1;
    CAssign m_end2;
    int m_nCascadable = 0;
    int m_nFixed = 0;
    CAssign m_fixedAssign1;
    CAssign m_fixedAssign2;
    int m_nState = 0;
    CInspect m_inspect;
};
