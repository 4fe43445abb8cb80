// Named failure modes a test arms before its scenario, per request type, for one occurrence or a
// counted number of them:
//
//   emu.ArmFault(kyemu::MT_GET_TRUNK_DEFS, kyemu::Fault::Drop);          // first attempt no response
//   emu.ArmFault(kyemu::MT_GET_LOG, kyemu::Fault::Drop, kyemu::FAULT_FOREVER); // no response
//   emu.ArmFault(kyemu::MT_SET_NAMES, kyemu::Fault::Nak, 2);             // ack with error, twice
//   emu.ArmFault(kyemu::ANY_TYPE, kyemu::Fault::Delay, 1, 1500);         // the next reply 1.5 s late
//
// Each request takes at most one fault: the earliest armed one that matches its type and has
// occurrences left. So faults armed one after another on a type form a script (drop, then NAK).
#pragma once

#include <QString>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace kyemu {

enum class Fault
{
    None,
    Nak,            // refused (flag A, no data); the request has no effect
    Drop,           // processed, but the reply is lost
    Delay,          // processed, the reply goes out delayMs later (at most MAX_FAULT_DELAY_MS)
    Duplicate,      // processed, the reply goes out twice
    BadChecksum,    // processed, the reply's checksum is off by one
    Framing,        // processed, the reply is cut to its start byte, two body bytes and end byte
    LostControl,    // processed, then control is taken away; the reply carries the CTRL flag
    RefuseSession,  // MT_UDP_OPEN_SESSION refused (address word 0xFFFF); armed on that type whatever is given
    UnknownSession, // the unit forgets the sender's session and refuses with address word 0xFFFF
    Handover,       // the unit hands control to its partner, answers with 0xFFFE and is standby from then on
};

inline constexpr int FAULT_FOREVER = -1;
inline constexpr std::uint16_t ANY_TYPE = 0xFFFF;
inline constexpr int MAX_FAULT_DELAY_MS = 10000;

// "nak", "drop", "delay", "duplicate", "bad-checksum", "framing", "lost-control", "refuse-session",
// "unknown-session", "handover"; "none" for Fault::None.
QString FaultName(Fault fault);
std::optional<Fault> FaultFromName(const QString& name);

struct FaultShot
{
    Fault kind = Fault::None;
    int delayMs = 0;
};

class FaultBook
{
public:
    // count: occurrences (at least 1), or FAULT_FOREVER.
    void Arm(std::uint16_t type, Fault kind, int count, int delayMs);
    void Clear();
    // Occurrences still armed for the type (ANY_TYPE faults included); FAULT_FOREVER when one never ends.
    int Remaining(std::uint16_t type) const;
    bool Empty() const;
    // The fault this request takes, used up by one occurrence.
    FaultShot Take(std::uint16_t type);

private:
    struct Entry
    {
        std::uint16_t type;
        Fault kind;
        int left;
        int delayMs;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

} // namespace kyemu
