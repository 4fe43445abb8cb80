// Transports: the byte movers under the frame codec. Every transport answers with a COMM_ status.
#pragma once

#include <QByteArray>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

// Status codes of every transport and codec operation. A UDP write failure returns
// CommSocketError(errno) instead; callers treat any non-zero value as a failure.
inline constexpr int COMM_OK = 0;
inline constexpr int COMM_NOT_SUPPORTED = -1; // the base transport has no such operation
inline constexpr int COMM_OVERFLOW = -2;      // the data does not fit the caller's buffer, or a serial
                                              // read filled the buffer without meeting the terminator
inline constexpr int COMM_IO_ERROR = -3;      // a read or write failed
inline constexpr int COMM_NOT_OPEN = -4;      // the port is not open (serial Open: it is already open)
inline constexpr int COMM_OPEN_FAILED = -5;   // opening or configuring the port failed
inline constexpr int COMM_TIMEOUT = -6;       // nothing (or no complete frame) arrived in time
inline constexpr int COMM_CHECKSUM = -101;    // codec: the frame's bytes do not sum to zero
inline constexpr int COMM_FRAMING = -102;     // codec: frame too short or malformed, or a bad raw length

// Socket errors are reported as -(COMM_SOCKET_ERROR_BASE + errno) so that they never collide with
// the COMM_ codes above (errno values are small: ENETUNREACH is 101).
inline constexpr int COMM_SOCKET_ERROR_BASE = 10000;
constexpr int CommSocketError(int err)
{
    return -(COMM_SOCKET_ERROR_BASE + err);
}
constexpr bool IsCommSocketError(int status)
{
    return status <= -COMM_SOCKET_ERROR_BASE;
}

// Flags of an activity notice (the UWM_COMM_ACTIVITY wParam): bit 0 read (clear = write),
// bit 1 the operation failed.
inline constexpr int COMM_ACTIVITY_WRITE = 0;
inline constexpr int COMM_ACTIVITY_READ = 1;
inline constexpr int COMM_ACTIVITY_ERROR = 2;

// Receives a notice for every read and write so that the status bar can flash its lamps. It is
// called on the thread that reads or writes (the link worker) and must only post, never block.
class ICommActivitySink
{
public:
    virtual ~ICommActivitySink() = default;
    // flags: COMM_ACTIVITY_READ or COMM_ACTIVITY_WRITE, plus COMM_ACTIVITY_ERROR when result < 0;
    // result: the status the operation returned.
    virtual void CommActivity(int flags, int result) = 0;
};

// The transport interface. Read and Write are the entry points for callers; each announces its
// result to the activity sink (a read time-out is never announced). Transports implement ReadData
// and WriteData.
class CComm
{
public:
    virtual ~CComm();
    CComm(const CComm&) = delete;
    CComm& operator=(const CComm&) = delete;

    // Reads into buffer (its size is the capacity); length receives the number of bytes delivered,
    // also when the status is COMM_TIMEOUT or COMM_OVERFLOW.
    int Read(std::span<unsigned char> buffer, std::size_t& length);
    // Writes all bytes of data.
    int Write(std::span<const unsigned char> data);

    // first: first framing byte, -1 = none (stored only); terminator: the byte that ends a serial
    // read, -1 = none.
    virtual void SetFraming(int first, int terminator);
    int GetFirst() const { return m_first; }
    int GetTerminator() const { return m_terminator; }

    // Exchanges the destination IPv4 address (host byte order, 127.0.0.1 = 0x7F000001) with the
    // caller's value. Only a UDP transport has one: the others return false and change nothing.
    virtual bool SwapDestination(std::uint32_t& address);

    // Asks a read or write under way, and every later one, to end at once (a read with what it has
    // and COMM_TIMEOUT), so that a link can close while its peer still sends. Any thread. Transports
    // whose waits are short anyway keep the default, which does nothing.
    virtual void Interrupt() {}

    // True when one read delivers one whole message (a datagram, or the whole in-memory store),
    // so a caller must never read again to complete it: the next read is a different message.
    virtual bool KeepsMessageBoundaries() const { return false; }

    // Not owned; null = no notices. Set before the worker starts reading and writing.
    void SetActivitySink(ICommActivitySink* sink) { m_sink.store(sink); }
    ICommActivitySink* GetActivitySink() const { return m_sink.load(); }

protected:
    explicit CComm(ICommActivitySink* sink = nullptr);

    // The transport's own read: capacity is buffer.size(), length the bytes delivered.
    virtual int ReadData(std::span<unsigned char> buffer, std::size_t& length);
    virtual int WriteData(std::span<const unsigned char> data);

    int m_first = -1;
    int m_terminator = -1;

private:
    std::atomic<ICommActivitySink*> m_sink;
};

// An in-memory byte store: the codec encodes into it (every write appends) and decodes from it
// (every read returns the whole store, which is kept).
class CCommStatic : public CComm
{
public:
    CCommStatic();

    const QByteArray& GetData() const { return m_data; }
    void SetData(const QByteArray& data) { m_data = data; }
    void Clear() { m_data.clear(); }

    bool KeepsMessageBoundaries() const override { return true; }

protected:
    int ReadData(std::span<unsigned char> buffer, std::size_t& length) override;
    int WriteData(std::span<const unsigned char> data) override;

private:
    QByteArray m_data;
};
