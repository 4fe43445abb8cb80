// The emulated Keyvaro for tests: one device with its state, served over UDP on a loopback address
// and/or over a pseudo-terminal, with a request log to read and wait on.
//
//   kyemu::Emulator emu(kyemu::Preset::Small);
//   QVERIFY(emu.StartUdp());                  // emu.UdpAddress() is e.g. "127.0.0.93", port 27410
//   QVERIFY(emu.StartSerial());               // emu.SerialPath() is e.g. "/dev/pts/7"
//   emu.Update([](kyemu::DeviceState& s) { s.trunks[3].state = kyemu::TRUNK_IN_USE; });
//   ...
//   QVERIFY(emu.WaitForRequest(kyemu::MT_SET_TRUNK_DEFS, 2000));
//   QCOMPARE(emu.State().trunks[3].end1.index, std::uint16_t{12});
//
// Over UDP the unit keeps sessions: a request needs the address word of a session opened from the
// same socket (MT_UDP_OPEN_SESSION), or it is refused with address word 0xFFFF. Setup messages are
// refused outside an update under exclusive control. Tests that send single messages relax both
// through DeviceState::rules. Control and the update task are configured in the state:
//
//   emu.Update([](kyemu::DeviceState& s) {
//       s.controlRefusals = 2;                        // the next two MT_REQUEST_CONTROL are refused
//       s.busyAnswers = 3;                            // end of update: busy three times, then...
//       s.updateResult = kyemu::UPDATE_EEPROM_FAILURE; // ...this status
//   });
//   emu.ArmFault(kyemu::MT_SET_TRUNK_DEFS, kyemu::Fault::LostControl); // CTRL on that reply
//   emu.Kill(); ... emu.Revive();                                     // stops answering, comes back
//
// A serial link holds control as CONTROL_SERIAL; a bare 0x9E is answered with a framed MT_STATUS.
//
// Two units that know each other as partners: see EmulatorPair.
//
// Qualify the emulator's names (kyemu::MT_...): the program has message constants of the same names.
#pragma once

#include "kyemu/device.h"
#include "kyemu/devicestate.h"
#include "kyemu/faults.h"
#include "kyemu/requestlog.h"
#include "kyemu/serialserver.h"

#include <QString>
#include <memory>

namespace kyemu {

class UdpServer;

class Emulator
{
public:
    explicit Emulator(Preset preset = Preset::Full);
    explicit Emulator(DeviceState state);
    ~Emulator();
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    // UDP on the first free loopback address (port 27410 unless given).
    bool StartUdp(QString* error = nullptr, std::uint16_t port = UDP_PORT);
    // UDP on the given IPv4 address ("127.0.0.9").
    bool StartUdpAt(const QString& address, QString* error = nullptr, std::uint16_t port = UDP_PORT);
    QString UdpAddress() const;            // dotted text; empty while UDP is not served
    std::uint32_t UdpAddressValue() const; // host order; 0 while UDP is not served
    std::uint16_t UdpPort() const;

    // The serial protocol on a new pseudo-terminal; the program opens SerialPath().
    bool StartSerial(QString* error = nullptr);
    QString SerialPath() const; // empty while serial is not served
    // Paces the pseudo-terminal like a serial line at baud (ten bits a byte, both ways); 0, the
    // default, delivers at once. Takes effect at once.
    void SetSerialBaudRate(int baud);
    // The paced line's clock and wait, for tests that look at the pacing itself; before
    // StartSerial.
    void SetSerialLineTimer(LineTimer timer);

    // Stops both transports; returns promptly whatever the peer does.
    void Stop();
    void StopUdp();
    void StopSerial();

    // Device state: copies out, changes applied under the lock (the server threads see them at once).
    // The state holds the sessions and exclusive control too: SetState starts them afresh.
    // The functions given to Update and Inspect run under that lock and must not call the emulator.
    DeviceState State() const;
    void SetState(DeviceState state);
    void Update(const std::function<void(DeviceState&)>& change);
    void Inspect(const std::function<void(const DeviceState&)>& reader) const;

    // Per-request extension point (see ReplyHook); it runs on the server thread and must return
    // promptly. It may, for instance, set reply.frame.flagB or withhold the reply.
    void SetReplyHook(ReplyHook hook);

    // Faults (faults.h), armed per request type (ANY_TYPE: every type) for count occurrences or
    // FAULT_FOREVER; delayMs for Fault::Delay. Each request takes at most one, the earliest armed.
    void ArmFault(std::uint16_t type, Fault fault, int count = 1, int delayMs = 0);
    void ClearFaults();
    // Occurrences left for the type (ANY_TYPE: all); FAULT_FOREVER when one never ends.
    int FaultsRemaining(std::uint16_t type = ANY_TYPE) const;

    // A dead unit answers nothing (requests are still logged, with unitDead). Revive() comes back as
    // after a restart, with every session ended; Revive(true) as after a cut cable, sessions kept.
    void Kill();
    void Revive(bool keepSessions = false);
    bool IsAlive() const;

    // Exclusive control is taken away from its holder; its next reply carries the CTRL flag.
    void RevokeControl();

    LinkCounters Counters() const;

    // The request log.
    RequestLog& Log();
    const RequestLog& Log() const;
    std::vector<RequestRecord> Requests() const;
    std::vector<RequestRecord> RequestsOfType(std::uint16_t type) const;
    void ClearRequests();
    // True as soon as the log holds a request of the type (one already there counts); false after
    // timeoutMs without one.
    bool WaitForRequest(std::uint16_t type, int timeoutMs) const;
    bool WaitForRequests(std::uint16_t type, int count, int timeoutMs) const;

    Device& GetDevice() { return device_; }

private:
    Device device_;
    std::unique_ptr<UdpServer> udp_;
    std::unique_ptr<SerialServer> serial_;
};

} // namespace kyemu
