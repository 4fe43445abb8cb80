// The network search: one search request sent to every Keyvaro on the network, and the listener
// that receives the units' answers on a port of its own. The listener's thread only hands the
// datagrams on; decoding and everything else happens on the thread that owns the listener.
#pragma once

#include "link/catalogue/discovermsgs.h"

#include <QByteArray>
#include <QObject>
#include <atomic>
#include <cstdint>
#include <thread>

// The ports of the search: the request goes to kDiscoverRequestPort, each unit answers to
// kDiscoverReplyPort. The request is broadcast to kDiscoverBroadcastAddress (host order).
inline constexpr std::uint16_t kDiscoverRequestPort = 27410;
inline constexpr std::uint16_t kDiscoverReplyPort = 27411;
inline constexpr std::uint32_t kDiscoverBroadcastAddress = 0xFFFFFFFFu;

// The search request as it travels: the encoded frame of BuildDiscover with the address word
// 0xFFFF (D5 FF FF D1 00 37 FA DD).
QByteArray EncodeDiscoverRequest();
// Decodes one datagram as a search reply: a whole frame of type MT_DISCOVER whose data holds
// exactly the fixed fields and a host name of the length they give. False for anything else.
bool DecodeDiscoverDatagram(const QByteArray& datagram, KYDiscoverReply& reply);
// Sends the search request from an ephemeral port to address:port (IPv4, host order) with
// broadcasting enabled. False when a socket could not be made, configured or sent on.
bool BroadcastDiscover(std::uint32_t address = kDiscoverBroadcastAddress,
                       std::uint16_t port = kDiscoverRequestPort);

class CUdpListener : public QObject
{
    Q_OBJECT

public:
    // The largest datagram taken; a longer one is dropped whole rather than read cut.
    static constexpr std::size_t kMaxDatagram = 4096;
    // Receive errors in a row after which the thread gives up instead of spinning on a socket
    // that keeps failing.
    static constexpr int kMaxErrorsInRow = 8;

    explicit CUdpListener(QObject* parent = nullptr);
    // Stops the thread (bounded: the thread only waits on the socket and the stop pipe).
    ~CUdpListener() override;
    CUdpListener(const CUdpListener&) = delete;
    CUdpListener& operator=(const CUdpListener&) = delete;

    // Binds an IPv4 datagram socket to address:port (host order; port 0 takes a free one) and
    // starts the thread. False when already running or when the socket cannot be made or bound.
    bool Start(std::uint32_t address = 0, std::uint16_t port = kDiscoverReplyPort);
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }
    // The port bound (useful after binding port 0); 0 when not running.
    std::uint16_t GetPort() const { return m_port; }

Q_SIGNALS:
    // From the listener's thread, delivered queued to the receivers: a datagram from an IPv4
    // sender (host order).
    void DatagramReceived(quint32 senderAddress, const QByteArray& datagram);
    // A receive error (errno); the listener goes on unless errors keep coming.
    void ReceiveError(int error);

private:
    void Run();
    // False when the thread should end.
    bool Drain(int& errorsInRow);

    int m_fd = -1;
    int m_stopRead = -1;
    int m_stopWrite = -1;
    std::uint16_t m_port = 0;
    std::thread m_thread;
};
