// The UDP transport: one datagram is one read. The reader takes the datagrams off the socket
// itself, so that a reply reaches the link worker without a hand-over between threads; what
// arrived beyond the first is held in a bounded queue for the next reads.
#pragma once

#include "link/comm.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <netinet/in.h>
#include <span>

// The Keyvaro's UDP port; the transport always sends there, from an ephemeral local port.
inline constexpr std::uint16_t KEYVARO_UDP_PORT = 27410;

class CCommUDP : public CComm
{
public:
    // The largest datagram taken in; anything longer cannot be a frame and is dropped.
    static constexpr std::size_t kMaxDatagram = 7192;
    // Datagrams held for the worker; a flood drops the oldest.
    static constexpr std::size_t kDefaultQueueLimit = 256;

    // destinationPort stays KEYVARO_UDP_PORT outside tests.
    explicit CCommUDP(ICommActivitySink* sink = nullptr, std::uint16_t destinationPort = KEYVARO_UDP_PORT);
    ~CCommUDP() override;

    // Opens a socket on an ephemeral port towards host (dotted IPv4 or a name resolved to IPv4);
    // closes first when already open. On failure errorText says why.
    bool Open(const QString& host, QString& errorText);
    // Wakes a reader waiting on another thread, waits for it to leave, closes the socket and
    // discards what is queued.
    void Close();
    bool IsOpen() const { return m_open.load(); }

    // How long a read waits for a datagram; 0 = take only what is queued.
    void SetReadTimeout(int milliseconds) { m_readTimeoutMs.store(milliseconds < 0 ? 0 : milliseconds); }
    int GetReadTimeout() const { return m_readTimeoutMs.load(); }
    // Datagrams are accepted from the destination, the Keyvaro opened and the partner only, and
    // only from the destination port. Host byte order; 0 = no partner known.
    void SetPartnerAddress(std::uint32_t address);
    std::uint32_t GetPartnerAddress() const;
    std::uint32_t GetDestination() const;
    std::uint16_t GetDestinationPort() const { return m_destinationPort; }
    // The bound local port (0 when closed).
    std::uint16_t GetLocalPort() const { return m_localPort.load(); }
    // Limit of the datagram queue (at least 1); the oldest datagram makes way for a new one.
    void SetQueueLimit(std::size_t limit);

    bool SwapDestination(std::uint32_t& address) override;
    bool KeepsMessageBoundaries() const override { return true; }

    // Datagrams dropped: from an address or port that is not the Keyvaro's, too long to be a
    // frame, pushed out of a full queue, or longer than the reader's buffer. Counted from
    // construction.
    std::uint64_t GetDroppedForeign() const { return m_droppedForeign.load(); }
    std::uint64_t GetDroppedOversized() const { return m_droppedOversized.load(); }
    std::uint64_t GetDroppedQueueFull() const { return m_droppedQueueFull.load(); }
    // Of these, the ones no read reported: all but the reads that ended in COMM_OVERFLOW.
    std::uint64_t GetDroppedUnreported() const
    {
        return m_droppedForeign.load() + m_droppedQueueFull.load() + m_droppedTooLong.load();
    }

protected:
    int ReadData(std::span<unsigned char> buffer, std::size_t& length) override;
    int WriteData(std::span<const unsigned char> data) override;

private:
    // Where a read wants its datagram: when the socket holds just that one and nothing is queued,
    // it goes there straight, with no copy held in between.
    struct DirectRead
    {
        std::span<unsigned char> buffer;
        std::size_t length = 0;
        bool taken = false;
    };
    // Takes what the socket holds into the queue (at most a burst), or into direct (may be null).
    void ReceiveBurst(int socket, DirectRead* direct);
    // A datagram as it came off the socket.
    struct Datagram
    {
        const unsigned char* data = nullptr;
        std::size_t size = 0; // its real length, also when longer than the buffer
        bool truncated = false;
        std::uint32_t source = 0; // host byte order; 0 when not from an IPv4 address
        std::uint16_t port = 0;
    };
    static Datagram FromHeader(const unsigned char* data, std::size_t size, bool truncated,
                               const sockaddr_in& from, unsigned fromLength);
    // One datagram into buffer; false when the socket held none (or reported an error).
    static bool ReceiveOne(int socket, std::span<unsigned char> buffer, Datagram& out);
    // Counts a datagram dropped, queues it, or hands it to direct; m_lock is held.
    void AcceptLocked(const Datagram& datagram, DirectRead* direct);
    bool IsKeyvaroSource(std::uint32_t address, std::uint16_t port) const;
    void CloseDescriptors();
    // Pops the oldest datagram into buffer; false when the queue is empty.
    bool TakeQueued(std::span<unsigned char> buffer, std::size_t& length, int& status);

    const std::uint16_t m_destinationPort;
    std::atomic<bool> m_open{false};
    std::atomic<int> m_readTimeoutMs{0};
    std::atomic<std::uint16_t> m_localPort{0};
    int m_socket = -1;
    int m_stopFd = -1;

    // Guards the queue, the addresses and the reader count; Close waits on the condition until
    // no reader uses the descriptors.
    mutable std::mutex m_lock;
    std::condition_variable m_readerLeft;
    int m_readers = 0;
    std::deque<QByteArray> m_queue;
    std::size_t m_queueLimit = kDefaultQueueLimit;
    std::uint32_t m_destination = 0;
    std::uint32_t m_opened = 0;
    std::uint32_t m_partner = 0;

    std::atomic<std::uint64_t> m_droppedForeign{0};
    std::atomic<std::uint64_t> m_droppedOversized{0};
    std::atomic<std::uint64_t> m_droppedQueueFull{0};
    std::atomic<std::uint64_t> m_droppedTooLong{0};
};
