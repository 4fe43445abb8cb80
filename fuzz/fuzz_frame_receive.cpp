// Feeds arbitrary bytes to the frame decoder: as one serial read and as one UDP datagram from the
// in-memory store, and as a serial line delivers them (one read per stretch up to each 0xDD). A
// decoded message must fit its limits and survive being encoded and decoded again unchanged.
#include "link/comm.h"
#include "link/message.h"
#include "link/msgframe.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace {

// Reads the input the way the serial transport does: each read ends after the terminator, or
// fills the buffer (COMM_OVERFLOW); once the input is used up, COMM_TIMEOUT.
class CCommSerialLine : public CComm
{
public:
    explicit CCommSerialLine(std::span<const unsigned char> input) : m_input(input) {}

protected:
    int ReadData(std::span<unsigned char> buffer, std::size_t& length) override
    {
        length = 0;
        while (length < buffer.size()) {
            if (m_input.empty())
                return COMM_TIMEOUT;
            const unsigned char b = m_input.front();
            m_input = m_input.subspan(1);
            buffer[length++] = b;
            if (m_terminator >= 0 && b == m_terminator)
                return COMM_OK;
        }
        return COMM_OVERFLOW;
    }
    int WriteData(std::span<const unsigned char>) override { return COMM_OK; }

private:
    std::span<const unsigned char> m_input;
};

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool SameMessage(const CMessage& a, const CMessage& b)
{
    return a.GetType() == b.GetType() && a.GetSequence() == b.GetSequence() && a.GetFlagA() == b.GetFlagA() &&
           a.GetFlagB() == b.GetFlagB() && a.GetAddress() == b.GetAddress() &&
           std::ranges::equal(a.GetData(), b.GetData());
}

void CheckDecoded(const CMessage& m)
{
    Check(m.GetDataLength() <= CMessage::MaxData);
    Check(m.GetType() <= 0x3FF);
    Check(m.GetSequence() <= 0xFFF);
}

void SerialRoundTrip(const CMessage& decoded)
{
    COrvenFrame codec(std::make_unique<CCommStatic>());
    Check(codec.Send(decoded) == COMM_OK);
    CMessage again;
    Check(codec.Receive(again) == COMM_OK);
    Check(SameMessage(again, decoded));
}

void UdpRoundTrip(const CMessage& decoded)
{
    COrvenUDPFrame codec(std::make_unique<CCommStatic>());
    codec.SetAddress(decoded.GetAddress());
    Check(codec.Send(decoded) == COMM_OK);
    CMessage again;
    Check(codec.Receive(again) == COMM_OK);
    Check(SameMessage(again, decoded));
}

void FuzzStaticSerial(std::span<const unsigned char> input)
{
    auto comm = std::make_unique<CCommStatic>();
    comm->Write(input);
    COrvenFrame codec(std::move(comm));
    CMessage m;
    if (codec.Receive(m) == COMM_OK) {
        CheckDecoded(m);
        SerialRoundTrip(m);
    }
}

void FuzzStaticUdp(std::span<const unsigned char> input)
{
    auto comm = std::make_unique<CCommStatic>();
    comm->Write(input);
    COrvenUDPFrame codec(std::move(comm));
    CMessage m;
    if (codec.Receive(m) == COMM_OK) {
        CheckDecoded(m);
        Check(codec.GetAddress() == CMessage::NoAddress);
        UdpRoundTrip(m);
    }
}

void FuzzSerialLine(std::span<const unsigned char> input)
{
    COrvenFrame codec(std::make_unique<CCommSerialLine>(input));
    // Every receive consumes at least one byte or fails with a time-out, so this ends.
    CMessage m;
    for (;;) {
        const int status = codec.Receive(m);
        if (status == COMM_TIMEOUT)
            break;
        if (status == COMM_OK) {
            CheckDecoded(m);
            SerialRoundTrip(m);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const unsigned char> input(data, size);
    FuzzStaticSerial(input);
    FuzzStaticUdp(input);
    FuzzSerialLine(input);
    return 0;
}
