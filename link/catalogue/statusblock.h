// The Keyvaro's 26-byte status block: the reply to the connect poll and to every idle poll.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

struct KYStatusBlock
{
    static constexpr std::size_t SIZE = 26;
    // Live bits of the flags byte; its other bits are the capability flags of CKeyvaroConfig.
    static constexpr std::uint8_t SETUP_CHANGED = 0x01;
    static constexpr std::uint8_t LOG_WAITING = 0x02;

    // A block of exactly SIZE bytes, in host order; anything else gives all zeros and Valid false.
    static KYStatusBlock Decode(std::span<const unsigned char> data);

    bool HasFlag(std::uint8_t flag) const { return (Flags & flag) != 0; }

    bool Valid = false;
    std::uint8_t Flags = 0;
    std::uint8_t NumIntercoms = 0;
    std::uint16_t NumTrunks = 0;
    std::uint8_t NumFnTypes = 0;
    std::uint8_t NumGroups = 0;
    std::uint32_t Capabilities = 0;
    // The block as received, the bytes the program does not interpret included; this is what
    // CKeyvaroConfig::SetFromReply takes.
    std::array<unsigned char, SIZE> Bytes{};
};
