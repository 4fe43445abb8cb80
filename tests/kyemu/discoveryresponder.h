// Answers the network search for a set of units, as the units on one network would answer one
// broadcast: the search request arrives on one socket (a loopback address the test sends to), and
// each unit replies from a socket of its own address, so that the searcher sees one sender per
// unit. Replies go to the requester's address at the reply port (27411 unless given).
//
//   kyemu::DiscoveryResponder responder;
//   responder.AddUnit(kyemu::DiscoveryUnit::Of(activeState, 0x7F00000B));
//   QVERIFY(responder.Start(0x7F000001, 0, listener.GetPort()));
//   BroadcastDiscover(responder.Address(), responder.Port());
#pragma once

#include "kyemu/devicestate.h"
#include "kyemu/stoppipe.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace kyemu {

struct DiscoveryUnit
{
    std::uint32_t address = 0; // IPv4, host order: the loopback address the unit replies from
    QByteArray data;           // the reply's data as it travels (malformed ones included)

    // The reply the device of that state gives.
    static DiscoveryUnit Of(const DeviceState& state, std::uint32_t address);
};

class DiscoveryResponder
{
public:
    DiscoveryResponder() = default;
    ~DiscoveryResponder();
    DiscoveryResponder(const DiscoveryResponder&) = delete;
    DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

    // Before Start.
    void AddUnit(const DiscoveryUnit& unit) { units_.push_back(unit); }

    // Binds the request socket to address:port (host order; port 0 takes a free one) and each
    // unit's socket to its address; then serves until Stop.
    bool Start(std::uint32_t address, std::uint16_t port, std::uint16_t replyPort = DISCOVER_REPLY_PORT,
               QString* error = nullptr);
    void Stop();

    std::uint32_t Address() const { return address_; }
    std::uint16_t Port() const { return port_; }
    // Search requests answered so far.
    int Requests() const { return requests_.load(); }

private:
    void Run();
    void Answer(const std::uint8_t* bytes, std::size_t length, std::uint32_t from);

    std::vector<DiscoveryUnit> units_;
    std::vector<int> unitFds_;
    StopPipe stop_;
    int fd_ = -1;
    std::uint32_t address_ = 0;
    std::uint16_t port_ = 0;
    std::uint16_t replyPort_ = DISCOVER_REPLY_PORT;
    std::atomic<int> requests_{0};
    std::thread thread_;
};

} // namespace kyemu
