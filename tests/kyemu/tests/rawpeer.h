// The test's own raw end of a link to the emulator: a UDP socket on 127.0.0.1, or the slave side
// of the emulator's pseudo-terminal. Every wait is bounded.
#pragma once

#include "kyemu/framecodec.h"

#include <QByteArray>
#include <QString>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace kyemu::test {

class RawUdpPeer
{
public:
    RawUdpPeer()
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
            socklen_t len = sizeof sa;
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
            port_ = ntohs(sa.sin_port);
        }
    }
    ~RawUdpPeer()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    RawUdpPeer(const RawUdpPeer&) = delete;
    RawUdpPeer& operator=(const RawUdpPeer&) = delete;

    bool IsValid() const { return fd_ >= 0 && port_ != 0; }
    std::uint16_t Port() const { return port_; }

    bool Send(const QByteArray& datagram, std::uint32_t address, std::uint16_t port = 27410)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(address);
        to.sin_port = htons(port);
        return ::sendto(fd_, datagram.constData(), static_cast<std::size_t>(datagram.size()), 0,
                        reinterpret_cast<sockaddr*>(&to), sizeof to) == datagram.size();
    }

    // One datagram, or nothing after timeoutMs; the sender's address and port when asked.
    QByteArray Receive(int timeoutMs, std::uint32_t* fromAddress = nullptr, std::uint16_t* fromPort = nullptr)
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return {};
        char buf[8192];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const auto n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            return {};
        if (fromAddress)
            *fromAddress = ntohl(from.sin_addr.s_addr);
        if (fromPort)
            *fromPort = ntohs(from.sin_port);
        return QByteArray(buf, static_cast<qsizetype>(n));
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// A session-keeping UDP peer of one unit, as the program's link is: frames with its session's
// address word and rising sequence numbers.
class UdpLink
{
public:
    explicit UdpLink(std::uint32_t target, std::uint16_t port = 27410) : target_(target), port_(port) {}

    bool IsValid() const { return peer_.IsValid(); }
    RawUdpPeer& Peer() { return peer_; }
    void SetTarget(std::uint32_t target) { target_ = target; }
    std::uint16_t Address() const { return address_; }
    void SetAddress(std::uint16_t address) { address_ = address; }
    std::uint16_t LastSequence() const { return sequence_; }

    bool Send(std::uint16_t type, const QByteArray& payload = {})
    {
        Frame req;
        req.type = type;
        sequence_ = static_cast<std::uint16_t>(sequence_ % 4094 + 1);
        req.sequence = sequence_;
        req.address = address_;
        req.data = payload;
        return peer_.Send(EncodeFrame(req, FrameKind::Udp), target_, port_);
    }

    // The next datagram, decoded; status tells why there is none (a time-out gives Framing and an
    // empty raw datagram).
    FrameStatus Receive(Frame& frame, int timeoutMs, QByteArray* raw = nullptr)
    {
        const QByteArray wire = peer_.Receive(timeoutMs);
        if (raw)
            *raw = wire;
        return DecodeDatagram(
            {reinterpret_cast<const std::uint8_t*>(wire.constData()), static_cast<std::size_t>(wire.size())},
            frame);
    }

    // One request and its reply, which must echo type and sequence.
    bool Exchange(std::uint16_t type, const QByteArray& payload, Frame& reply, int timeoutMs = 2000)
    {
        if (!Send(type, payload))
            return false;
        return Receive(reply, timeoutMs) == FrameStatus::Ok && reply.type == type &&
               reply.sequence == sequence_;
    }

    // Opens a session from address word 0xFFFF; the granted address is used from then on.
    bool Open(int timeoutMs = 2000)
    {
        address_ = 0xFFFF;
        Frame reply;
        if (!Exchange(59, {}, reply, timeoutMs) || reply.flagA || !reply.data.isEmpty() ||
            reply.address >= 0xFFFE)
            return false;
        address_ = reply.address;
        return true;
    }

private:
    RawUdpPeer peer_;
    std::uint32_t target_;
    std::uint16_t port_;
    std::uint16_t address_ = 0xFFFF;
    std::uint16_t sequence_ = 0;
};

class RawSerialPeer
{
public:
    ~RawSerialPeer()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    // Opens the port in raw mode, as the program does.
    bool Open(const QString& path)
    {
        fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd_ < 0)
            return false;
        termios tio{};
        if (::tcgetattr(fd_, &tio) != 0)
            return false;
        ::cfmakeraw(&tio);
        ::cfsetspeed(&tio, B38400);
        return ::tcsetattr(fd_, TCSANOW, &tio) == 0;
    }

    bool Write(const QByteArray& bytes)
    {
        return ::write(fd_, bytes.constData(), static_cast<std::size_t>(bytes.size())) == bytes.size();
    }

    // Bytes up to and including the first unescaped end byte after a start byte; what arrived so
    // far when timeoutMs passes first.
    QByteArray ReadFrame(int timeoutMs)
    {
        QByteArray out;
        bool inFrame = false;
        bool escape = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return out;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return out;
            char c = 0;
            while (::read(fd_, &c, 1) == 1) {
                const auto b = static_cast<std::uint8_t>(c);
                out.append(c);
                if (!inFrame) {
                    inFrame = b == FRAME_START;
                } else if (escape) {
                    escape = false;
                } else if (b == FRAME_ESCAPE) {
                    escape = true;
                } else if (b == FRAME_END) {
                    return out;
                }
            }
        }
    }

    // Everything that arrives within timeoutMs.
    QByteArray ReadFor(int timeoutMs)
    {
        QByteArray out;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return out;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return out;
            char buf[512];
            const auto n = ::read(fd_, buf, sizeof buf);
            if (n > 0)
                out.append(buf, n);
        }
    }

private:
    int fd_ = -1;
};

} // namespace kyemu::test
