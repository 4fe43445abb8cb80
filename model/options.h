// The trunk allocation options of a setup: one object per setup.
#pragma once

#include "model/kyobject.h"

#include <cstdint>

class COptions : public CKYObject
{
public:
    // Per-field modified bits.
    static constexpr std::uint32_t MOD_ALLOC_TIMEOUT = 0x01;
    static constexpr std::uint32_t MOD_AUTO_CLEAR = 0x02;
    static constexpr std::uint32_t MOD_DYNAMIC = 0x04;
    static constexpr std::uint32_t MOD_WAIT_FOR_TALK_KEY = 0x08;
    static constexpr std::uint32_t MOD_ALL = 0x0F;

    // Time-out 1 minute, or 60 in seconds mode.
    COptions();

    // The seconds mode is tested at each read and write.
    std::size_t ReadRecord(std::span<const unsigned char> rec, bool bMarkModified) override;
    std::size_t WriteRecord(std::span<unsigned char> rec, bool bClearModified) override;

    // The change-flag bit of a field id; 0 for an id without one (FLD_OBJECT included).
    static std::uint32_t FieldBit(int nField);

    // The allocation time-out counts seconds when the Keyvaro can (MinSecTimeout) and the
    // AllocInSeconds setting asks for it; otherwise minutes.
    static bool IsSecondsMode();

    int GetAllocationTimeout() const { return m_nAllocTimeout; }
    void SetAllocationTimeout(int value) { m_nAllocTimeout = value; }
    int GetAutoClearAllocations() const { return m_nAutoClear; }
    void SetAutoClearAllocations(int value) { m_nAutoClear = value; }
    int GetDynamicAllocationMode() const { return m_nDynamic; }
    void SetDynamicAllocationMode(int value) { m_nDynamic = value; }
    int GetWaitForTalkKeyMode() const { return m_nWaitForTalkKey; }
    void SetWaitForTalkKeyMode(int value) { m_nWaitForTalkKey = value; }

protected:
    std::uint32_t AllFieldBits() const override { return MOD_ALL; }
    std::uint32_t FieldModifiedBit(int nField) const override { return FieldBit(nField); }

private:
    int m_nAllocTimeout;
    int m_nAutoClear = 0;
    int m_nDynamic = 0;
    int m_nWaitForTalkKey = 0;
};
