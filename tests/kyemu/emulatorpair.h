// An active/standby pair of emulated Keyvaro units on two loopback addresses, each the other's
// partner (as MT_GET_PARTNER_ADDRESS and the search reply give it). Unit 0 starts active.
//
//   kyemu::EmulatorPair pair(kyemu::Preset::Small);
//   QVERIFY(pair.Start());
//   // the program connects to pair.Active().UdpAddress() and learns pair.Standby().UdpAddress()
//   pair.Handover();  // the active answers with address word 0xFFFE from now on; its partner is active
//   pair.Active().ArmFault(kyemu::MT_GET_TRUNK_STATUS, kyemu::Fault::Handover); // at a chosen request
//   pair.Kill(pair.ActiveIndex());  // the active stops answering; its partner takes over
//   pair.Revive(0);                 // back, as standby
//
// Whoever becomes active takes the setup of the unit it replaces, as a standby mirrors its active.
#pragma once

#include "kyemu/emulator.h"

#include <array>
#include <memory>
#include <mutex>

namespace kyemu {

class EmulatorPair
{
public:
    explicit EmulatorPair(Preset preset = Preset::Full);
    explicit EmulatorPair(const DeviceState& state);
    ~EmulatorPair();
    EmulatorPair(const EmulatorPair&) = delete;
    EmulatorPair& operator=(const EmulatorPair&) = delete;

    // Both units on free loopback addresses (port 27410 unless given), or on the two given ones.
    bool Start(QString* error = nullptr, std::uint16_t port = UDP_PORT);
    bool StartAt(const QString& first, const QString& second, QString* error = nullptr,
                 std::uint16_t port = UDP_PORT);
    void Stop();

    Emulator& Unit(int index) { return *units_[Checked(index)]; }
    const Emulator& Unit(int index) const { return *units_[Checked(index)]; }
    // The unit that is active; -1 when neither is.
    int ActiveIndex() const;
    // The active unit and its partner (unit 0 and 1 while neither is active).
    Emulator& Active();
    Emulator& Standby();

    // The active unit hands control to its partner.
    void Handover();
    // The unit stops answering; when it was active and failOver is set, its partner takes over.
    void Kill(int index, bool failOver = true);
    // The unit answers again, in the role it had (standby after a fail-over).
    void Revive(int index, bool keepSessions = false);

private:
    static std::size_t Checked(int index) { return index == 1 ? 1 : 0; }
    void Link();
    // Under mutex_: the unit becomes active with its partner's setup.
    void TakeOver(int index);

    std::array<std::unique_ptr<Emulator>, 2> units_;
    std::mutex mutex_; // one role change at a time
};

} // namespace kyemu
