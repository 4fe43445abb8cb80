// The frame codec: turns a CMessage into the bytes of one frame on a transport and back.
//
// A frame is 0xD5, the escaped body, 0xDD. The serial body is the type's low byte; a flags byte
// (bit 7 flag A, bit 6 flag B, bits 5-4 type bits 9-8, bits 3-0 sequence bits 11-8); the
// sequence's low byte; the data; a checksum that makes all body bytes sum to 0 modulo 256. The UDP
// body carries the codec's 16-bit address word in front, high byte first, inside the checksum.
#pragma once

#include "link/comm.h"
#include "link/message.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class CMsgFrame
{
public:
    static constexpr unsigned char FrameStart = 0xD5;
    static constexpr unsigned char FrameEnd = 0xDD;
    static constexpr unsigned char FrameEscape = 0xDA;
    // The largest UDP body (address word, three header bytes, 2000 data bytes, checksum) with every
    // byte escaped, plus the start and end bytes.
    static constexpr std::size_t MaxFrameSize = 2 * (2 + 3 + CMessage::MaxData + 1) + 2;

    // True for the body bytes that travel behind an escape: the control bytes and the link-control
    // bytes 0x1A and 0x9E that go out unframed on the serial line.
    static bool NeedsEscape(unsigned char byte);

    // Takes ownership of the transport, which must not be null.
    explicit CMsgFrame(std::unique_ptr<CComm> comm);
    virtual ~CMsgFrame();
    CMsgFrame(const CMsgFrame&) = delete;
    CMsgFrame& operator=(const CMsgFrame&) = delete;

    // Reads one frame into message. COMM_OK, a transport status, COMM_FRAMING or COMM_CHECKSUM;
    // after a failure the message is left as it was.
    virtual int Receive(CMessage& message) = 0;
    // Writes the message as one frame with one transport write and returns its status.
    virtual int Send(const CMessage& message) = 0;
    // Writes the data bytes unframed (the serial link-control byte); COMM_FRAMING, with nothing
    // written, for a length outside 1 to CMessage::MaxData.
    virtual int SendRaw(const CMessage& message) = 0;
    // The largest sequence number before the numbering wraps.
    virtual int GetMaxSequence() const = 0;

    CComm* GetComm() const { return m_comm.get(); }

protected:
    CComm& Comm() const { return *m_comm; }

private:
    std::unique_ptr<CComm> m_comm;
};

// The serial codec; it makes 0xDD the terminator of the transport's reads. A received frame must
// begin with its start byte: noise before it is skipped, and a stretch of bytes without one is
// dropped while the codec reads on for the frame.
class COrvenFrame : public CMsgFrame
{
public:
    explicit COrvenFrame(std::unique_ptr<CComm> comm);

    int Receive(CMessage& message) override;
    int Send(const CMessage& message) override;
    int SendRaw(const CMessage& message) override;
    int GetMaxSequence() const override { return 4094; }
};

// The UDP codec: one datagram is one frame, which carries the codec's address word. A received
// frame's address word goes into the message, never into the codec.
class COrvenUDPFrame : public COrvenFrame
{
public:
    explicit COrvenUDPFrame(std::unique_ptr<CComm> comm);

    int Receive(CMessage& message) override;
    int Send(const CMessage& message) override;

    // Set by the user-interface thread while the link worker sends, hence atomic.
    std::uint16_t GetAddress() const { return m_address.load(); }
    void SetAddress(std::uint16_t address) { m_address.store(address); }

private:
    std::atomic<std::uint16_t> m_address{CMessage::NoAddress};
};
