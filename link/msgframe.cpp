#include "link/msgframe.h"

#include "platform/bytes.h"

#include <QtGlobal>
#include <algorithm>
#include <array>
#include <span>

namespace {

constexpr std::size_t AddressSize = 2;
constexpr std::size_t HeaderSize = 3;
constexpr std::size_t MaxBodySize = AddressSize + HeaderSize + CMessage::MaxData + 1;
static_assert(CMsgFrame::MaxFrameSize == 2 * MaxBodySize + 2);

// Start, end and checksum bytes around the header (and the address word on UDP).
constexpr std::size_t FrameOverhead(bool udp)
{
    return (udp ? AddressSize : 0) + HeaderSize + 3;
}

unsigned char Checksum(std::span<const unsigned char> bytes)
{
    unsigned sum = 0;
    for (unsigned char b : bytes)
        sum += b;
    return static_cast<unsigned char>(0x100 - (sum & 0xFF));
}

// True when the last byte of raw is escaped: the bytes before it end in an odd run of escapes.
bool EndsEscaped(std::span<const unsigned char> raw)
{
    if (raw.size() < 2)
        return false;
    std::size_t run = 0;
    for (std::size_t i = raw.size() - 1; i > 0 && raw[i - 1] == CMsgFrame::FrameEscape; --i)
        ++run;
    return run % 2 == 1;
}

int EncodeAndWrite(CComm& comm, const CMessage& message, const std::uint16_t* address)
{
    std::array<unsigned char, MaxBodySize> body;
    std::size_t n = 0;
    if (address) {
        vm::PutU16BE(body.data(), *address);
        n = AddressSize;
    }
    const std::uint32_t type = message.GetType();
    const std::uint32_t sequence = message.GetSequence();
    body[n++] = static_cast<unsigned char>(type);
    body[n++] = static_cast<unsigned char>((message.GetFlagA() ? 0x80 : 0) | (message.GetFlagB() ? 0x40 : 0) |
                                           ((type >> 4) & 0x30) | ((sequence >> 8) & 0x0F));
    body[n++] = static_cast<unsigned char>(sequence);
    const auto data = message.GetData();
    std::copy(data.begin(), data.end(), body.begin() + static_cast<std::ptrdiff_t>(n));
    n += data.size();
    body[n] = Checksum({body.data(), n});
    ++n;

    std::array<unsigned char, CMsgFrame::MaxFrameSize> frame;
    std::size_t m = 0;
    frame[m++] = CMsgFrame::FrameStart;
    for (std::size_t i = 0; i < n; ++i) {
        if (CMsgFrame::NeedsEscape(body[i]))
            frame[m++] = CMsgFrame::FrameEscape;
        frame[m++] = body[i];
    }
    frame[m++] = CMsgFrame::FrameEnd;
    return comm.Write({frame.data(), m});
}

// The position of the start byte that begins the frame in raw, or raw.size() when there is none.
// Inside a frame every 0xD5 travels behind an escape, so the last bare one starts the frame and
// whatever comes before it is line noise. The first 0xD5 of all cannot be escaped data, as no
// frame began before it: an escape byte in front of it is noise too.
std::size_t FindFrameStart(std::span<const unsigned char> raw)
{
    const auto first = std::find(raw.begin(), raw.end(), CMsgFrame::FrameStart);
    if (first == raw.end())
        return raw.size();
    const auto firstAt = static_cast<std::size_t>(first - raw.begin());
    for (std::size_t i = raw.size(); i-- > firstAt + 1;) {
        if (raw[i] != CMsgFrame::FrameStart)
            continue;
        std::size_t run = 0;
        for (std::size_t j = i; j > 0 && raw[j - 1] == CMsgFrame::FrameEscape; --j)
            ++run;
        if (run % 2 == 0)
            return i;
    }
    return firstAt;
}

// Decodes the escaped frame in raw (unescaped in place) into message, which changes only on success.
int Decode(std::span<unsigned char> raw, bool udp, CMessage& message)
{
    if (raw.size() < FrameOverhead(udp) || EndsEscaped(raw))
        return COMM_FRAMING;
    if (raw.front() != CMsgFrame::FrameStart || raw.back() != CMsgFrame::FrameEnd)
        return COMM_FRAMING;

    // Every escape up to the last byte yields the byte after it; the last byte is the end byte.
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < raw.size(); ++i) {
        if (raw[i] == CMsgFrame::FrameEscape)
            ++i;
        raw[n++] = raw[i];
    }
    raw[n++] = raw.back();

    // The lengths that count are those without the escapes.
    if (n < FrameOverhead(udp) || n - FrameOverhead(udp) > CMessage::MaxData)
        return COMM_FRAMING;
    const std::span<const unsigned char> body(raw.data() + 1, n - 2);
    if (Checksum(body) != 0)
        return COMM_CHECKSUM;

    std::size_t p = 0;
    if (udp) {
        message.SetAddress(vm::GetU16BE(body.data()));
        p = AddressSize;
    }
    const unsigned char flags = body[p + 1];
    message.SetFlagA((flags & 0x80) != 0);
    message.SetFlagB((flags & 0x40) != 0);
    message.SetType(((std::uint32_t{flags} & 0x30) << 4) | body[p]);
    message.SetSequence(((std::uint32_t{flags} & 0x0F) << 8) | body[p + 2]);
    message.SetData(body.subspan(p + HeaderSize, n - FrameOverhead(udp)));
    return COMM_OK;
}

} // namespace

bool CMsgFrame::NeedsEscape(unsigned char byte)
{
    switch (byte) {
    case 0x1A:
    case 0x9E:
    case 0xA5:
    case 0xAD:
    case FrameStart:
    case FrameEscape:
    case FrameEnd:
        return true;
    default:
        return false;
    }
}

CMsgFrame::CMsgFrame(std::unique_ptr<CComm> comm) : m_comm(std::move(comm))
{
    Q_ASSERT(m_comm);
}

CMsgFrame::~CMsgFrame() = default;

COrvenFrame::COrvenFrame(std::unique_ptr<CComm> comm) : CMsgFrame(std::move(comm))
{
    Comm().SetFraming(-1, FrameEnd);
}

int COrvenFrame::Receive(CMessage& message)
{
    std::array<unsigned char, MaxFrameSize> buffer;
    const bool whole = Comm().KeepsMessageBoundaries();
    // Bytes thrown away as noise in this receive; bounded so that a line that never stops
    // chattering cannot keep the reader here.
    std::size_t discarded = 0;
    for (;;) {
        std::size_t total = 0;
        int status = Comm().Read(buffer, total);
        if (status != COMM_OK)
            return discarded > 0 && status == COMM_TIMEOUT ? COMM_FRAMING : status;
        // A serial read stops at every 0xDD, also at an escaped one inside the body: read on to
        // the real end byte. A transport that delivers whole messages has nothing more to give.
        while (!whole && EndsEscaped({buffer.data(), total})) {
            if (total == buffer.size())
                return COMM_OVERFLOW;
            std::size_t got = 0;
            status = Comm().Read(std::span(buffer).subspan(total), got);
            if (status != COMM_OK)
                return status;
            if (got == 0)
                return COMM_FRAMING;
            total += got;
        }
        // Resynchronise on the start byte: noise in front of it is dropped, and a stretch without
        // one is no frame at all, so the reply may still follow it.
        const std::size_t start = FindFrameStart({buffer.data(), total});
        if (start < total)
            return Decode(std::span(buffer).subspan(start, total - start), false, message);
        discarded += total;
        if (whole || total == 0 || discarded >= MaxFrameSize)
            return COMM_FRAMING;
    }
}

int COrvenFrame::Send(const CMessage& message)
{
    return EncodeAndWrite(Comm(), message, nullptr);
}

int COrvenFrame::SendRaw(const CMessage& message)
{
    const auto data = message.GetData();
    if (data.empty() || data.size() > CMessage::MaxData)
        return COMM_FRAMING;
    return Comm().Write(data);
}

COrvenUDPFrame::COrvenUDPFrame(std::unique_ptr<CComm> comm) : COrvenFrame(std::move(comm)) {}

int COrvenUDPFrame::Receive(CMessage& message)
{
    // One datagram is one frame: a frame that ends inside an escape is broken, never continued
    // with the next datagram.
    std::array<unsigned char, MaxFrameSize> buffer;
    std::size_t total = 0;
    const int status = Comm().Read(buffer, total);
    if (status != COMM_OK)
        return status;
    return Decode({buffer.data(), total}, true, message);
}

int COrvenUDPFrame::Send(const CMessage& message)
{
    const std::uint16_t address = m_address.load();
    return EncodeAndWrite(Comm(), message, &address);
}
