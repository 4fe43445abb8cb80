/*
 * Keeps armed faults in the order they were added, hands the first match to a request and counts
 * it down until it is spent. It also translates between faults and their names through one table.
 * The list is reached only under mutex_, so arming and taking can come from different threads.
 */
#include "kyemu/faults.h"

#include "kyemu/msgtypes.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kyemu {
namespace {

// Both name lookups search this table. A fault without an entry has an empty name and cannot be
// parsed.
constexpr std::array<std::pair<Fault, const char*>, 11> kNames = {{
    {Fault::None, "none"},
    {Fault::Nak, "nak"},
    {Fault::Drop, "drop"},
    {Fault::Delay, "delay"},
    {Fault::Duplicate, "duplicate"},
    {Fault::BadChecksum, "bad-checksum"},
    {Fault::Framing, "framing"},
    {Fault::LostControl, "lost-control"},
    {Fault::RefuseSession, "refuse-session"},
    {Fault::UnknownSession, "unknown-session"},
    {Fault::Handover, "handover"},
}};

bool Matches(std::uint16_t armed, std::uint16_t type)
{
    return armed == ANY_TYPE || armed == type;
}

} // namespace

QString FaultName(Fault fault)
{
    for (const auto& [f, name] : kNames) {
        if (f == fault)
            return QLatin1String(name);
    }
    return {};
}

std::optional<Fault> FaultFromName(const QString& name)
{
    for (const auto& [f, text] : kNames) {
        if (name.compare(QLatin1String(text), Qt::CaseInsensitive) == 0)
            return f;
    }
    return std::nullopt;
}

void FaultBook::Arm(std::uint16_t type, Fault kind, int count, int delayMs)
{
    if (kind == Fault::None)
        return;
    // This overrides ANY_TYPE too, so the fault waits for a session request and no other type uses
    // it up.
    if (kind == Fault::RefuseSession)
        type = MT_UDP_OPEN_SESSION;
    std::lock_guard lock(mutex_);
    // FAULT_FOREVER is -1 and must be tested before std::max, which would make it 1. A count of 0
    // becomes 1, a delay of 20000 becomes 10000.
    entries_.push_back({type, kind, count == FAULT_FOREVER ? FAULT_FOREVER : std::max(count, 1),
                        std::clamp(delayMs, 0, MAX_FAULT_DELAY_MS)});
}

void FaultBook::Clear()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
}

int FaultBook::Remaining(std::uint16_t type) const
{
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& e : entries_) {
        // Asking for ANY_TYPE counts every entry. With 2 armed on one type and 3 on ANY_TYPE, that
        // type yields 5.
        if (!Matches(e.type, type) && type != ANY_TYPE)
            continue;
        if (e.left == FAULT_FOREVER)
            return FAULT_FOREVER;
        n += e.left;
    }
    return n;
}

bool FaultBook::Empty() const
{
    std::lock_guard lock(mutex_);
    return entries_.empty();
}

FaultShot FaultBook::Take(std::uint16_t type)
{
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [type](const Entry& e) { return Matches(e.type, type); });
    if (it == entries_.end())
        return {};
    // Copied first, because the erase below invalidates the iterator.
    const FaultShot shot{it->kind, it->delayMs};
    if (it->left != FAULT_FOREVER && --it->left == 0)
        entries_.erase(it);
    return shot;
}

} // namespace kyemu
