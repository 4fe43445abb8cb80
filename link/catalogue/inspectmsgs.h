// Trunk inspection and trunk summaries: the live usage data of single trunks and of intercoms.
#pragma once

#include "link/message.h"
#include "model/keyvaroconfig.h"
#include "model/statusrecords.h"

#include <array>
#include <cstddef>

inline constexpr int kSummaryEntries = 31;
inline constexpr std::size_t kSummaryReplySize = 186;
inline constexpr std::size_t kSummaryExtReplySize = 248;

struct KYSummaryReply
{
    // The summarised entry as requested, read as a signed byte.
    int Index = 0;
    // The counters towards intercoms 0-30; the fourth is 0 in the short form.
    std::array<CSummary, kSummaryEntries> Entries{};
};

// A trunk the program can hold.
bool BuildGetTrunkInspect(CMessage& message, int trunk);
bool ReadTrunkInspectRequest(const CMessage& request, int& trunk);
// The inspection record of the requested trunk: end A is the trunk itself, end B the cascaded
// trunk (-1 for any negative number, its resources then none). The reply must be exactly as long
// as its counts say; only the first 8 requests of each table are kept (the counts then say 8).
bool ReadTrunkInspectReply(const CMessage& request, const CMessage& reply, CInspect& out);

// MT_GET_TRUNK_SUMMARY_EXT with NewKeyvaro, else MT_GET_TRUNK_SUMMARY, for the summary entry index
// (0-255; -1 to -128 go as their byte).
bool BuildGetTrunkSummary(CMessage& message, int index, const CKeyvaroConfig& config);
bool ReadTrunkSummaryRequest(const CMessage& request, int& index);
// 31 entries of three counters (186 bytes) for MT_GET_TRUNK_SUMMARY, of four (248 bytes) for
// MT_GET_TRUNK_SUMMARY_EXT; the reply's type must be the request's.
bool ReadTrunkSummaryReply(const CMessage& request, const CMessage& reply, KYSummaryReply& out);
