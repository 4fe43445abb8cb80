// The manager of the one-shot (misc) requests. The requests that carry data of their own (memory
// reads and writes, console commands, the SNMP configuration image) keep that data here, taken on
// the user-interface thread when the request is flagged, so that the worker builds from its own
// copy.
#pragma once

#include "link/catalogue/memorymsgs.h"
#include "link/message.h"
#include "link/requests/misctable.h"
#include "link/requests/requestmgr.h"

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <utility>

class CSNMPConfig;

class CMiscRequestMgr final : public CRequestMgr
{
public:
    static constexpr int NUM_MEMORY_UNITS = 2;
    static constexpr std::size_t MEMORY_WINDOW_SIZE = kMemoryWindowSize;

    CMiscRequestMgr();

    // Withdraws the request when it is pending and tells whether it was (the UDP session step takes
    // the partner-address request this way).
    bool Take(int index);
    // Gives up a request for good: withdrawn when pending, and not put back when the exchange that
    // carries it now fails (a write the user was told may not have been applied never goes later).
    void Withdraw(int index);

    // Queues one console command behind those not yet sent and flags the command-line request.
    // False (nothing queued) for a command that cannot be sent in one message.
    bool QueueCommandLine(const QString& text);
    int GetQueuedCommandCount() const;

    // The page at address of a unit (0 or 1) is to be read; flags its read request.
    bool QueueMemoryRead(int unit, std::uint32_t address);
    // The changed bytes (marks over the 255-byte window, and the new values) of the page at address
    // are to be written; flags the unit's write request. A write of the same page that is still
    // waiting takes these bytes in as well; a write of another page waits behind it.
    bool QueueMemoryWrite(int unit, std::uint32_t address, const CBitArray& changed,
                          std::span<const std::uint8_t, MEMORY_WINDOW_SIZE> values);
    bool IsMemoryWriteQueued(int unit) const;
    // Whether the link reaches the partner unit now (the data manager tells before each build).
    // Sent on a link that does not, a request of unit 1 would reach the connected unit: it is not
    // built then, and a write of unit 1 still waiting is dropped.
    void SetPartnerReachable(bool reachable) { m_partnerReachable.store(reachable); }

    // The image of the SNMP settings as they are now; flags the SNMP write request. A write still
    // waiting is replaced: the settings are sent whole.
    void QueueSnmpConfig(const CSNMPConfig& config);

    // The lowest pending index that can be built.
    bool BuildRequest(CMessage& message, const CRequestContext& context) override;

    // Its requests carry data of their own, and some follow from the answer to the last one.
    bool AllowsSecondInFlight() const override { return false; }

protected:
    void OnWithdrawn(std::uint32_t first, std::uint32_t n) override;
    // A request that carried data of its own (a console command, a memory write, the SNMP image)
    // goes again as it was built.
    void PutBackLocked() override;
    void ForgetBuiltLocked() override;

private:
    struct CMemoryWrite
    {
        std::uint32_t Address = 0;
        CBitArray Changed{static_cast<unsigned>(MEMORY_WINDOW_SIZE)};
        std::array<std::uint8_t, MEMORY_WINDOW_SIZE> Values{};
    };

    // Builds the request of one index; false when it cannot be built. keep is set when the index
    // stays pending for data queued behind.
    bool BuildIndexLocked(int index, CMessage& message, const CRequestContext& context, bool& keep);

    std::deque<CMessage> m_commands;
    std::array<std::uint32_t, NUM_MEMORY_UNITS> m_readAddress{};
    std::array<std::deque<CMemoryWrite>, NUM_MEMORY_UNITS> m_writes;
    std::optional<CMessage> m_snmpSet;
    // The last request built, for a put-back; and a put-back one waiting to go again first.
    std::optional<CMessage> m_built;
    std::optional<std::pair<int, CMessage>> m_again;
    std::atomic<bool> m_partnerReachable{true};
};
