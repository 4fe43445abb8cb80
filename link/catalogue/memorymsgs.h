// The Keyvaro memory window of the memory examiner: 255 bytes read or written from a start address,
// of the connected unit (0) or its partner (1).
#pragma once

#include "link/message.h"
#include "model/bitarray.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::size_t kMemoryWindowSize = 255;

struct KYMemoryRequest
{
    int Unit = 0;
    std::uint32_t Address = 0;
};

struct KYMemoryWindow
{
    std::uint32_t Address = 0;
    std::array<unsigned char, kMemoryWindowSize> Bytes{};
};

// Units 0 and 1.
bool BuildReadMemory(CMessage& message, int unit, std::uint32_t address);
// The changed bytes of the window at address: changed is the window's 255 change marks, values the
// window's new values (only the marked ones travel).
bool BuildWriteMemory(CMessage& message, int unit, std::uint32_t address,
                      std::span<const unsigned char, kMemoryWindowSize> values, const CBitArray& changed);
// A request of MT_READ_MEMORY or MT_WRITE_MEMORY: its unit selector and start address.
bool ReadMemoryRequest(const CMessage& request, KYMemoryRequest& out);
// Exactly the 255 bytes of the window.
bool ReadMemoryReply(const CMessage& request, const CMessage& reply, KYMemoryWindow& out);
