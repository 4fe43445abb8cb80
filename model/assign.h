// The address of one intercom resource: trunk ends, fixed assignments, inspection requests and
// the key of an alpha.
#pragma once

#include <cstdint>
#include <span>

// Assignment types as setup files and records number them (the protocol numbers IFBSL 8).
enum AssignType : int
{
    ASSIGN_PP = 0,
    ASSIGN_PL = 1,
    ASSIGN_IFB = 2,
    ASSIGN_SL = 3,
    ASSIGN_RY = 4,
    ASSIGN_ISO = 5,
    ASSIGN_UR = 6,
    ASSIGN_IFBSL = 7,
};

class CAssign
{
public:
    static constexpr std::uint8_t NO_INTERCOM = 0xFF;
    static constexpr std::uint8_t NO_TYPE = 0x0F;
    static constexpr std::uint16_t NO_INDEX = 0x0FFF;
    // Bytes of an address in every record: intercom, type, index big-endian.
    static constexpr std::size_t RECORD_SIZE = 4;
    static constexpr int NUM_TYPES = 8;
    // Intercom numbers run from 0 to 30.
    static constexpr int NUM_INTERCOMS = 31;

    constexpr CAssign() = default;
    constexpr CAssign(std::uint8_t intercom, std::uint8_t type, std::uint16_t index)
        : m_intercom(intercom), m_type(type), m_index(index)
    {}

    // intercom << 24 | type << 16 | index: equal keys are equal addresses; also the key of an alpha.
    static constexpr CAssign FromKey(std::uint32_t key)
    {
        return CAssign(static_cast<std::uint8_t>(key >> 24), static_cast<std::uint8_t>(key >> 16),
                       static_cast<std::uint16_t>(key));
    }
    constexpr std::uint32_t GetKey() const
    {
        return (std::uint32_t{m_intercom} << 24) | (std::uint32_t{m_type} << 16) | m_index;
    }

    constexpr int GetIntercom() const { return m_intercom; }
    constexpr int GetType() const { return m_type; }
    constexpr int GetIndex() const { return m_index; }
    constexpr void SetIntercom(std::uint8_t intercom) { m_intercom = intercom; }
    constexpr void SetType(std::uint8_t type) { m_type = type; }
    constexpr void SetIndex(std::uint16_t index) { m_index = index; }

    // A resource is set when its intercom is 0-30 and its type one of the eight assignment types.
    constexpr bool IsValid() const { return m_intercom < NUM_INTERCOMS && m_type < NUM_TYPES; }
    constexpr bool IsNone() const { return GetKey() == CAssign().GetKey(); }

    friend constexpr bool operator==(const CAssign& a, const CAssign& b) { return a.GetKey() == b.GetKey(); }

    // The 4 bytes of a record.
    static CAssign Read(std::span<const unsigned char, RECORD_SIZE> bytes);
    void Write(std::span<unsigned char, RECORD_SIZE> bytes) const;

private:
    std::uint8_t m_intercom = NO_INTERCOM;
    std::uint8_t m_type = NO_TYPE;
    std::uint16_t m_index = NO_INDEX;
};
