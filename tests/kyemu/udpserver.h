// Serves the device on one UDP socket: one datagram is one frame; replies go back to the sender.
#pragma once

#include "kyemu/device.h"
#include "kyemu/stoppipe.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace kyemu {

class UdpServer
{
public:
    explicit UdpServer(Device& device) : device_(device) {}
    ~UdpServer();
    UdpServer(const UdpServer&) = delete;
    UdpServer& operator=(const UdpServer&) = delete;

    // Binds address:port (IPv4, host order) and starts serving.
    bool Start(std::uint32_t address, std::uint16_t port, QString* error);
    // Binds the first free loopback address on the port, trying 127.0.0.x and then 127.x.y.z
    // addresses in an order drawn from the process id, so that parallel tests do not meet.
    bool StartOnFreeLoopback(std::uint16_t port, QString* error);
    void Stop();

    bool IsRunning() const { return thread_.joinable(); }
    std::uint32_t Address() const { return address_; }
    std::uint16_t Port() const { return port_; }

private:
    // A delayed reply; only the server thread touches the queue.
    struct Pending
    {
        std::chrono::steady_clock::time_point due;
        QByteArray wire;
        std::uint32_t address;
        std::uint16_t port;
    };

    bool Bind(std::uint32_t address, std::uint16_t port, int& err);
    void Run();
    void Receive();
    bool SendTo(const QByteArray& wire, std::uint32_t address, std::uint16_t port);
    // Sends what is due; the time until the next delayed reply, -1 when none waits.
    int SendDue();

    Device& device_;
    StopPipe stop_;
    int fd_ = -1;
    std::uint32_t address_ = 0;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::vector<Pending> pending_;
};

// "a.b.c.d" for an IPv4 address in host order, and back (false for anything else).
QString Ipv4Text(std::uint32_t address);
bool ParseIpv4(const QString& text, std::uint32_t& address);

} // namespace kyemu
