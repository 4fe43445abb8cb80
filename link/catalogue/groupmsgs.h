// Intercom groups: a 12-character name and the member intercoms of each group.
#pragma once

#include "link/message.h"
#include "model/keyvaroconfig.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Set in the count byte when the names travel as UTF-16.
inline constexpr std::uint8_t kWideGroupsFlag = 0x80;
inline constexpr std::size_t kGroupEntrySize = 16;
inline constexpr std::size_t kWideGroupEntrySize = 28;

// Group members as the program holds them: bit n is intercom n (0-30). On the wire the mask is
// shifted left by one.
struct KYGroupEntry
{
    QString Name;
    std::uint32_t Members = 0;
};

struct KYGroupsReply
{
    int Start = 0;
    bool Wide = false;
    // Groups Start onwards; names padded to 12 characters.
    std::vector<KYGroupEntry> Groups;
};

struct KYGroupChange
{
    int Group = 0;
    KYGroupEntry Entry;
};

// All numGroups groups (1-71, as many as one frame holds); wide names with UnicodeSupport.
bool BuildGetIcomGroups(CMessage& message, int numGroups, const CKeyvaroConfig& config);
// count × 16 bytes, or count × 28 with the wide form.
bool ReadIcomGroupsReply(const CMessage& request, const CMessage& reply, KYGroupsReply& out);
// The changed groups of numGroups (1-71): each group below numGroups at most once, at least one.
bool BuildSetIcomGroups(CMessage& message, int numGroups, std::span<const KYGroupChange> changes,
                        const CKeyvaroConfig& config);
