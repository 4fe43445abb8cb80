// A scripted Keyvaro for the link engine's tests: the far end of a pseudo-terminal or a UDP socket
// on a loopback address. It logs every request and answers each one as the test's script says
// (a reply, a refusal, a damaged frame, nothing), or else as a minimal Keyvaro would.
#pragma once

#include "kyemu/framecodec.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace linktest {

using Clock = std::chrono::steady_clock;

struct PeerRequest
{
    int index = 0;          // 0 for the first request the peer got
    bool raw = false;       // a serial link-control byte outside a frame
    std::uint8_t byte = 0;  // that byte
    kyemu::Frame frame;     // a framed request
    std::uint32_t unit = 0; // the UDP address it was sent to (host order)
    Clock::time_point at;

    bool IsRawPoll() const { return raw && byte == 0x9E; }
    std::uint16_t Type() const { return raw ? 0 : frame.type; }
};

// What the peer does with one request.
struct PeerAction
{
    enum class Kind
    {
        Reply, // frame, encoded for the link
        Bytes, // bytes as they are
        Drop,  // nothing
    };
    Kind kind = Kind::Drop;
    kyemu::Frame frame;
    kyemu::FrameDamage damage = kyemu::FrameDamage::None;
    QByteArray bytes;
    int delayMs = 0;
    // Bytes: sent one at a time, paceMs apart (a peer that trickles); Stop cuts the trickle short.
    int paceMs = 0;

    static PeerAction Drop() { return {}; }
    static PeerAction Reply(const kyemu::Frame& frame, kyemu::FrameDamage damage = kyemu::FrameDamage::None);
    static PeerAction Bytes(const QByteArray& bytes, int paceMs = 0);
};

// The 26-byte status block the peer reports.
QByteArray StatusBlock();

class CFakePeer
{
public:
    // nullopt: the default answer.
    using Script = std::function<std::optional<PeerAction>(const PeerRequest&)>;

    CFakePeer();
    ~CFakePeer();
    CFakePeer(const CFakePeer&) = delete;
    CFakePeer& operator=(const CFakePeer&) = delete;

    // The far end of a new pseudo-terminal; the link opens SerialPath().
    bool StartSerial();
    QString SerialPath() const { return m_slavePath; }
    // A UDP socket at address ("127.0.0.1"), on port or, with 0, a free one.
    bool StartUdp(const QString& address, std::uint16_t port = 0);
    std::uint16_t Port() const { return m_port; }
    std::uint32_t Address() const { return m_address; }
    QString AddressText() const;
    void Stop();

    void SetScript(Script script);
    // What the default answers carry.
    void SetSessionAddress(std::uint16_t address);
    void SetPartnerAddress(std::uint32_t address);

    // The default answer to a request: a status block to polls, a session to MT_UDP_OPEN_SESSION,
    // the partner's address, update status 0, and an empty reply of the request's type otherwise.
    PeerAction Answer(const PeerRequest& request) const;
    // The request refused: its type and sequence with the NAK flag, and on UDP the address word.
    static PeerAction Refuse(const PeerRequest& request, std::uint16_t address = 0x0042);

    std::vector<PeerRequest> Requests() const;
    // Waits until the log satisfies done; false after timeoutMs.
    bool WaitFor(const std::function<bool(const std::vector<PeerRequest>&)>& done, int timeoutMs) const;
    bool WaitForRequests(int count, int timeoutMs) const;
    bool WaitForType(std::uint16_t type, int count, int timeoutMs) const;
    int CountOfType(std::uint16_t type) const;
    void ClearRequests();

private:
    void SerialThread();
    void UdpThread();
    void Handle(PeerRequest request, const std::function<void(const QByteArray&)>& send);
    void Wake() const;
    // Sleeps ms unless the peer is stopped first (false then).
    bool PauseFor(int ms) const;

    int m_fd = -1; // the pty master or the socket
    int m_stopFd = -1;
    bool m_udp = false;
    QString m_slavePath;
    std::uint32_t m_address = 0;
    std::uint16_t m_port = 0;
    std::thread m_thread;

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    Script m_script;
    std::uint16_t m_sessionAddress = 0x0042;
    std::uint32_t m_partnerAddress = 0;
    std::vector<PeerRequest> m_requests;
};

} // namespace linktest
