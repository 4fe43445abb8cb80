// Live values reported by the Keyvaro: link error counters, link status, trunk usage summaries and
// the inspection data of one trunk. None of them is ever written to a setup file.
#pragma once

#include "model/assign.h"

#include <QString>
#include <array>
#include <cstdint>

// Communication error counters of one intercom link or of one Keyvaro unit's link.
class CCommErrs
{
public:
    bool operator==(const CCommErrs& other) const = default;

    std::uint8_t ErrorsTo = 0;
    std::uint8_t BitErrorRateTo = 0;
    std::uint8_t ErrorsFrom = 0;
    std::uint8_t BitErrorRateFrom = 0;
};

// The status of one intercom (or of a Keyvaro unit's link) as the Keyvaro reports it.
class CCommStat
{
public:
    // The type code when the Keyvaro has reported no type.
    static constexpr int TYPE_UNKNOWN = 127;

    bool operator==(const CCommStat& other) const = default;

    QString GetStatusText() const { return Text; }
    // "OK " or "Bad " (not for an unknown type), then the type text of the type code.
    QString GetText() const;

    int OK = 0; // non-zero: the link is good
    int Cur = 0;
    int New = 0;
    int TypeCode = TYPE_UNKNOWN;
    int Size = 0;
    int Extra1 = 0;
    int Extra2 = 0;
    QString Text;
};

// The display text of an intercom type code as the Keyvaro reports it; "-" for a code it does not know.
QString IntercomTypeText(int nCode);

// Trunk usage counters of one intercom towards one other intercom.
class CSummary
{
public:
    enum Value : int
    {
        SUM_TRUNKS = 0, // "# Trunks"
        SUM_ALLOCATED = 1,
        SUM_IN_USE = 2,
        SUM_MAINTENANCE = 3,
    };
    static constexpr int NUM_VALUES = 4;

    bool operator==(const CSummary& other) const = default;

    // Value k (0-3); 0 for any other k.
    std::uint32_t GetValue(int k) const;
    // Ignored for a k outside 0-3.
    void SetValue(int k, std::uint32_t value);

    std::array<std::uint32_t, NUM_VALUES> Values{};
};

// The live inspection data of one trunk, for each of its two ends.
class CInspect
{
public:
    static constexpr int MAX_REQUESTS = 8;

    struct End
    {
        bool operator==(const End& other) const = default;

        // End A: the inspected trunk itself; end B: the trunk cascaded with it. 0-based, -1 none.
        int Trunk = -1;
        CAssign From;
        CAssign To;
        // Number of valid request entries, 0-8.
        int RequestCount = 0;
        std::array<CAssign, MAX_REQUESTS> Requests{};
        std::array<std::uint8_t, MAX_REQUESTS> T{};
        std::array<std::uint8_t, MAX_REQUESTS> L{};
    };

    // Trunks, request counts, from and to of both ends and all eight entries of each end.
    bool operator==(const CInspect& other) const = default;

    End& GetEnd(bool bEndA) { return bEndA ? EndA : EndB; }
    const End& GetEnd(bool bEndA) const { return bEndA ? EndA : EndB; }

    int GetRequestCount(bool bEndA) const { return GetEnd(bEndA).RequestCount; }
    // The T or L byte of request n (0-7); 0 for any other n.
    std::uint8_t GetRequestT(int n, bool bEndA) const;
    std::uint8_t GetRequestL(int n, bool bEndA) const;
    // The resource shown in the "Cascade" row: end B's "to" when there is a cascaded trunk, else end A's.
    const CAssign& GetCascadeTo() const { return EndB.Trunk >= 0 ? EndB.To : EndA.To; }

    End EndA;
    End EndB;
};
