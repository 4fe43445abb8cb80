/*
 * Forwards the test's calls to one Device, or to the UDP and serial servers built on it. Both
 * transports share that device, so state, faults and the request log are common to them, and a
 * request can be awaited without regard to the link it came by. Starting and stopping concern the
 * servers alone; the device keeps its state and log across them.
 */
#include "kyemu/emulator.h"

#include "kyemu/serialserver.h"
#include "kyemu/udpserver.h"

namespace kyemu {

Emulator::Emulator(Preset preset) : Emulator(MakeState(preset)) {}

// The servers are constructed from device_, so it must stay declared before them: members are
// initialised in declaration order and destroyed in reverse, which also lets the device outlive
// both servers.
Emulator::Emulator(DeviceState state)
    : device_(std::move(state)), udp_(std::make_unique<UdpServer>(device_)),
      serial_(std::make_unique<SerialServer>(device_))
{}

// Defined here because the header only forward-declares UdpServer, and unique_ptr needs the
// complete type to delete it.
Emulator::~Emulator()
{
    Stop();
}

bool Emulator::StartUdp(QString* error, std::uint16_t port)
{
    return udp_->StartOnFreeLoopback(port, error);
}

bool Emulator::StartUdpAt(const QString& address, QString* error, std::uint16_t port)
{
    std::uint32_t value = 0;
    // Text that does not parse fails before the server is touched, so UDP already being served
    // carries on.
    if (!ParseIpv4(address, value)) {
        if (error)
            *error = QStringLiteral("not an IPv4 address: %1").arg(address);
        return false;
    }
    return udp_->Start(value, port, error);
}

QString Emulator::UdpAddress() const
{
    return udp_->IsRunning() ? Ipv4Text(udp_->Address()) : QString();
}

std::uint32_t Emulator::UdpAddressValue() const
{
    return udp_->IsRunning() ? udp_->Address() : 0;
}

std::uint16_t Emulator::UdpPort() const
{
    return udp_->IsRunning() ? udp_->Port() : 0;
}

bool Emulator::StartSerial(QString* error)
{
    return serial_->Start(error);
}

QString Emulator::SerialPath() const
{
    return serial_->DevicePath();
}

void Emulator::SetSerialBaudRate(int baud)
{
    serial_->SetBaudRate(baud);
}

void Emulator::SetSerialLineTimer(LineTimer timer)
{
    serial_->SetLineTimer(std::move(timer));
}

void Emulator::Stop()
{
    StopUdp();
    StopSerial();
}

void Emulator::StopUdp()
{
    udp_->Stop();
}

void Emulator::StopSerial()
{
    serial_->Stop();
}

DeviceState Emulator::State() const
{
    return device_.State();
}

void Emulator::SetState(DeviceState state)
{
    device_.SetState(std::move(state));
}

// Changes that build on the current state belong here: with State followed by SetState, whatever a
// server thread changed between the two calls would be lost.
void Emulator::Update(const std::function<void(DeviceState&)>& change)
{
    device_.Update(change);
}

void Emulator::Inspect(const std::function<void(const DeviceState&)>& reader) const
{
    device_.Inspect(reader);
}

void Emulator::SetReplyHook(ReplyHook hook)
{
    device_.SetReplyHook(std::move(hook));
}

void Emulator::ArmFault(std::uint16_t type, Fault fault, int count, int delayMs)
{
    device_.ArmFault(type, fault, count, delayMs);
}

void Emulator::ClearFaults()
{
    device_.ClearFaults();
}

int Emulator::FaultsRemaining(std::uint16_t type) const
{
    return device_.FaultsRemaining(type);
}

void Emulator::Kill()
{
    device_.Kill();
}

void Emulator::Revive(bool keepSessions)
{
    device_.Revive(keepSessions);
}

bool Emulator::IsAlive() const
{
    return device_.IsAlive();
}

void Emulator::RevokeControl()
{
    device_.Update([](DeviceState& s) { s.RevokeControl(); });
}

LinkCounters Emulator::Counters() const
{
    return device_.Counters();
}

RequestLog& Emulator::Log()
{
    return device_.Log();
}

const RequestLog& Emulator::Log() const
{
    return device_.Log();
}

// Returned by value, so the vector stays fixed while the server threads log further requests; Log
// gives the live log instead.
std::vector<RequestRecord> Emulator::Requests() const
{
    return device_.Log().Snapshot();
}

std::vector<RequestRecord> Emulator::RequestsOfType(std::uint16_t type) const
{
    return device_.Log().OfType(type);
}

// Needed between two waits for the same type, since a request still in the log would satisfy the
// second wait at once.
void Emulator::ClearRequests()
{
    device_.Log().Clear();
}

bool Emulator::WaitForRequest(std::uint16_t type, int timeoutMs) const
{
    return device_.Log().WaitForRequest(type, timeoutMs);
}

bool Emulator::WaitForRequests(std::uint16_t type, int count, int timeoutMs) const
{
    return device_.Log().WaitForRequests(type, count, timeoutMs);
}

} // namespace kyemu
