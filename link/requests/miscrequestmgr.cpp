/*
 * Keeps one pending flag for each one-shot request, together with the data that some of them
 * carry, and turns the lowest pending one into a message. The Queue methods store data and set the
 * flag under the same lock, so the worker does not find a flag without its data. BuildRequest
 * takes the data out again and keeps a copy of the built message. If the exchange fails,
 * PutBackLocked turns that copy into the message to repeat, which goes ahead of data queued later
 * for the same index.
 */
#include "link/requests/miscrequestmgr.h"

#include "link/catalogue/consolemsgs.h"
#include "link/catalogue/snmpmsgs.h"

namespace {
bool IsValidUnit(int unit)
{
    return unit >= 0 && unit < CMiscRequestMgr::NUM_MEMORY_UNITS;
}

int UnitOfMemoryIndex(int index)
{
    // Every index but the two of unit 1 gives 0, so the result is a valid array index even for
    // requests that have nothing to do with memory.
    return index == MISC_READ_MEMORY_1 || index == MISC_WRITE_MEMORY_1 ? 1 : 0;
}

// The requests whose data was taken from a queue when they were built.
bool CarriesQueuedData(int index)
{
    return index == MISC_COMMAND_LINE || index == MISC_WRITE_MEMORY_0 || index == MISC_WRITE_MEMORY_1 ||
           index == MISC_SET_SNMP_CONFIG;
}
} // namespace

CMiscRequestMgr::CMiscRequestMgr()
{
    // The lock is not needed here, since no other thread can reach the object while it is being
    // constructed.
    SetSizeLocked(NUM_MISC_REQUESTS);
}

bool CMiscRequestMgr::Take(int index)
{
    if (index < 0 || index >= NUM_MISC_REQUESTS)
        return false;
    // The test and the removal share one lock, so when two callers try to take the same request
    // only one of them gets true.
    std::lock_guard lock(m_lock);
    if (!IsPendingLocked(static_cast<std::uint32_t>(index)))
        return false;
    RemoveLocked(static_cast<std::uint32_t>(index));
    return true;
}

void CMiscRequestMgr::Withdraw(int index)
{
    if (index < 0 || index >= NUM_MISC_REQUESTS)
        return;
    std::lock_guard lock(m_lock);
    RemoveLocked(static_cast<std::uint32_t>(index));
    // The record of the last build is dropped only when it belongs to this index; another request
    // in flight can still be put back.
    if (m_builtCount != 0 && m_builtFirst == static_cast<std::uint32_t>(index))
        ForgetBuiltLocked();
    if (m_again && m_again->first == index)
        m_again.reset();
}

bool CMiscRequestMgr::QueueCommandLine(const QString& text)
{
    // The message is built before the lock is taken, and a text that does not fit leaves both
    // queue and flag untouched.
    CMessage message;
    if (!BuildCommandLine(message, text))
        return false;
    std::lock_guard lock(m_lock);
    m_commands.push_back(message);
    AddLocked(MISC_COMMAND_LINE);
    return true;
}

int CMiscRequestMgr::GetQueuedCommandCount() const
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_commands.size());
}

bool CMiscRequestMgr::QueueMemoryRead(int unit, std::uint32_t address)
{
    if (!IsValidUnit(unit))
        return false;
    std::lock_guard lock(m_lock);
    // Each unit has room for one address, so a second read queued before the first is built
    // replaces it: after 0x100 and then 0x200, only 0x200 is read.
    m_readAddress[static_cast<std::size_t>(unit)] = address;
    AddLocked(static_cast<std::uint32_t>(MiscReadMemoryIndex(unit)));
    return true;
}

bool CMiscRequestMgr::QueueMemoryWrite(int unit, std::uint32_t address, const CBitArray& changed,
                                       std::span<const std::uint8_t, MEMORY_WINDOW_SIZE> values)
{
    if (!IsValidUnit(unit) || changed.CountSet() == 0)
        return false;
    std::lock_guard lock(m_lock);
    auto& writes = m_writes[static_cast<std::size_t>(unit)];
    // Only the newest entry can take in more bytes, which keeps writes in the order they were
    // queued. Writes to 0x100, 0x200 and 0x100 again make three entries, not two.
    if (writes.empty() || writes.back().Address != address)
        writes.emplace_back().Address = address;
    CMemoryWrite& write = writes.back();
    for (unsigned i = 0; i < MEMORY_WINDOW_SIZE; ++i) {
        // Unmarked bytes keep what an earlier write to the page put there; for a byte marked twice
        // the later value wins.
        if (changed.GetBit(i)) {
            write.Changed.SetBit(i, true);
            write.Values[i] = values[i];
        }
    }
    AddLocked(static_cast<std::uint32_t>(MiscWriteMemoryIndex(unit)));
    return true;
}

bool CMiscRequestMgr::IsMemoryWriteQueued(int unit) const
{
    if (!IsValidUnit(unit))
        return false;
    std::lock_guard lock(m_lock);
    return !m_writes[static_cast<std::size_t>(unit)].empty();
}

void CMiscRequestMgr::QueueSnmpConfig(const CSNMPConfig& config)
{
    CMessage message;
    BuildSetSNMPConfig(message, config);
    std::lock_guard lock(m_lock);
    m_snmpSet = message;
    AddLocked(MISC_SET_SNMP_CONFIG);
}

bool CMiscRequestMgr::BuildRequest(CMessage& message, const CRequestContext& context)
{
    std::lock_guard lock(m_lock);
    // An index that cannot be built is withdrawn and the next one is tried.
    while (!IsIdleLocked()) {
        const int index = static_cast<int>(m_first);
        bool keep = false;
        const bool built = BuildIndexLocked(index, message, context, keep);
        // Each failed pass either removes the index or, with keep set, has used up one queued
        // write, so the loop comes to an end.
        if (!keep)
            RemoveLocked(static_cast<std::uint32_t>(index));
        if (built) {
            NoteBuiltLocked(static_cast<std::uint32_t>(index), 1);
            // The data has left its queue by now, so this copy is all that a repeat could send.
            // Other requests are built afresh from the current state.
            if (CarriesQueuedData(index))
                m_built = message;
            return true;
        }
    }
    return false;
}

bool CMiscRequestMgr::BuildIndexLocked(int index, CMessage& message, const CRequestContext& context,
                                       bool& keep)
{
    // The selector does not travel: sent through a link that does not reach the partner, a request
    // of unit 1 would read or write the connected unit.
    if ((index == MISC_READ_MEMORY_1 || index == MISC_WRITE_MEMORY_1) && !m_partnerReachable.load()) {
        if (index == MISC_WRITE_MEMORY_1)
            m_writes[1].clear();
        if (m_again && m_again->first == index)
            m_again.reset();
        return false;
    }
    // A put-back message goes before the queue of its index, so a failed command is repeated
    // before the commands typed after it.
    if (m_again && m_again->first == index) {
        message = std::move(m_again->second);
        m_again.reset();
        const auto unit = static_cast<std::size_t>(UnitOfMemoryIndex(index));
        // The put-back message did not come from the queue, so the index must stay pending while
        // the queue still holds anything, or that data would wait until something else set the
        // flag.
        keep = (index == MISC_COMMAND_LINE && !m_commands.empty()) ||
               ((index == MISC_WRITE_MEMORY_0 || index == MISC_WRITE_MEMORY_1) && !m_writes[unit].empty()) ||
               (index == MISC_SET_SNMP_CONFIG && m_snmpSet);
        return true;
    }
    switch (index) {
    case MISC_COMMAND_LINE:
        if (m_commands.empty())
            return false;
        message = m_commands.front();
        m_commands.pop_front();
        keep = !m_commands.empty();
        return true;
    case MISC_READ_MEMORY_0:
    case MISC_READ_MEMORY_1: {
        const int unit = UnitOfMemoryIndex(index);
        // The address is read, not used up, so a repeated read goes to whichever address is stored
        // at that time.
        return BuildReadMemory(message, unit, m_readAddress[static_cast<std::size_t>(unit)]);
    }
    case MISC_WRITE_MEMORY_0:
    case MISC_WRITE_MEMORY_1: {
        const int unit = UnitOfMemoryIndex(index);
        auto& writes = m_writes[static_cast<std::size_t>(unit)];
        if (writes.empty())
            return false;
        // The entry is moved out before pop_front destroys it. If the build then fails, this write
        // is dropped and the ones behind it can still go.
        const CMemoryWrite write = std::move(writes.front());
        writes.pop_front();
        keep = !writes.empty();
        return BuildWriteMemory(message, unit, write.Address, write.Values, write.Changed);
    }
    case MISC_SET_SNMP_CONFIG:
        if (!m_snmpSet)
            return false;
        message = *m_snmpSet;
        m_snmpSet.reset();
        return true;
    default:
        return BuildMiscTableRequest(index, message, context);
    }
}

void CMiscRequestMgr::OnWithdrawn(std::uint32_t first, std::uint32_t n)
{
    const auto covers = [&](int index) {
        // The first test keeps the unsigned subtraction from wrapping, and subtracting avoids an
        // overflow of first + n. For first 3 and n 2, index 4 gives 1 and is covered, while index
        // 5 gives 2 and is not.
        return static_cast<std::uint32_t>(index) >= first && static_cast<std::uint32_t>(index) - first < n;
    };
    if (covers(MISC_COMMAND_LINE))
        m_commands.clear();
    for (int unit = 0; unit < NUM_MEMORY_UNITS; ++unit) {
        if (covers(MiscWriteMemoryIndex(unit)))
            m_writes[static_cast<std::size_t>(unit)].clear();
    }
    if (covers(MISC_SET_SNMP_CONFIG))
        m_snmpSet.reset();
    if (m_again && covers(m_again->first))
        m_again.reset();
}

void CMiscRequestMgr::PutBackLocked()
{
    if (m_builtCount == 0)
        return;
    const int index = static_cast<int>(m_builtFirst);
    // SNMP settings queued since are newer and go whole instead.
    if (m_built && !(index == MISC_SET_SNMP_CONFIG && m_snmpSet))
        m_again.emplace(index, *m_built);
    CRequestMgr::PutBackLocked();
}

void CMiscRequestMgr::ForgetBuiltLocked()
{
    CRequestMgr::ForgetBuiltLocked();
    // The copy goes together with the record it belongs to, so that a later put-back cannot send
    // old data.
    m_built.reset();
}
