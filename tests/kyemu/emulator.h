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
// Qualify the emulator's names (kyemu::MT_...): the program has message constants of the same names.
#pragma once

#include "kyemu/device.h"
#include "kyemu/devicestate.h"
#include "kyemu/requestlog.h"

#include <QString>
#include <memory>

namespace kyemu {

class SerialServer;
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

    // Stops both transports; returns promptly whatever the peer does.
    void Stop();
    void StopUdp();
    void StopSerial();

    // Device state: copies out, changes applied under the lock (the server threads see them at once).
    // The functions given to Update and Inspect run under that lock and must not call the emulator.
    DeviceState State() const;
    void SetState(DeviceState state);
    void Update(const std::function<void(DeviceState&)>& change);
    void Inspect(const std::function<void(const DeviceState&)>& reader) const;

    // Per-request extension point (see ReplyHook); it runs on the server thread and must return
    // promptly. It may, for instance, set reply.frame.flagB or withhold the reply.
    void SetReplyHook(ReplyHook hook);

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
