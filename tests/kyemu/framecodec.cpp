/*
 * Turns Frame values into escaped wire bytes and back. EncodeFrame lays out the body, adds the
 * checksum and escapes the result. DecodeDatagram and SerialDeframer undo the escaping, the first
 * on one complete datagram, the second byte by byte over a stream, and both pass the bare body to
 * DecodeBody for the length and checksum tests.
 */
#include "kyemu/framecodec.h"

#include "kyemu/msgtypes.h"

namespace kyemu {
namespace {

// Address word, type, flags, sequence, data, checksum.
constexpr std::size_t kMaxBody = 2 + 3 + MAX_DATA + 1;

// Low type byte, flag byte and low sequence byte make 3; the UDP address word adds 2.
std::size_t HeaderSize(FrameKind kind)
{
    return kind == FrameKind::Udp ? 5 : 3;
}

} // namespace

// Encoder and decoders share this list, so a listed byte that arrives without an escape marks a
// broken frame.
bool NeedsEscape(std::uint8_t byte)
{
    switch (byte) {
    case 0x1A:
    case 0x9E:
    case 0xA5:
    case 0xAD:
    case 0xD5:
    case 0xDA:
    case 0xDD:
        return true;
    default:
        return false;
    }
}

QByteArray EncodeFrame(const Frame& frame, FrameKind kind, FrameDamage damage)
{
    const auto n = std::min<qsizetype>(frame.data.size(), MAX_DATA);
    std::vector<std::uint8_t> body;
    body.reserve(static_cast<std::size_t>(n) + 6);
    if (kind == FrameKind::Udp) {
        body.push_back(static_cast<std::uint8_t>(frame.address >> 8));
        body.push_back(static_cast<std::uint8_t>(frame.address));
    }
    body.push_back(static_cast<std::uint8_t>(frame.type));
    // The flag byte also carries the high bits of type and sequence. Type 0x123 and sequence 0x456
    // with flagA set give 0x80 | 0x10 | 0x04 = 0x94, between the low bytes 0x23 and 0x56.
    body.push_back(static_cast<std::uint8_t>((frame.flagA ? 0x80 : 0) | (frame.flagB ? 0x40 : 0) |
                                             (((frame.type >> 8) & 0x03) << 4) |
                                             ((frame.sequence >> 8) & 0x0F)));
    body.push_back(static_cast<std::uint8_t>(frame.sequence));
    for (qsizetype i = 0; i < n; ++i)
        body.push_back(static_cast<std::uint8_t>(frame.data[i]));
    std::uint8_t sum = 0;
    for (auto b : body)
        sum = static_cast<std::uint8_t>(sum + b);
    // The checksum is the two's complement of the sum, so the whole body adds up to 0 modulo 256:
    // a sum of 0x2C gives 0xD4.
    body.push_back(static_cast<std::uint8_t>(-sum));
    // Damage is done before escaping, so the frame still has proper start, end and escape bytes
    // and only the body test in DecodeBody fails.
    if (damage == FrameDamage::Checksum)
        ++body.back();
    else if (damage == FrameDamage::Truncated)
        body.resize(2);

    QByteArray wire;
    // Worst case: every body byte needs an escape, plus the start and end bytes.
    wire.reserve(static_cast<qsizetype>(body.size()) * 2 + 2);
    wire.append(static_cast<char>(FRAME_START));
    for (auto b : body) {
        if (NeedsEscape(b))
            wire.append(static_cast<char>(FRAME_ESCAPE));
        // The byte after an escape travels unchanged, so 0xDD goes out as 0xDA 0xDD.
        wire.append(static_cast<char>(b));
    }
    wire.append(static_cast<char>(FRAME_END));
    return wire;
}

FrameStatus DecodeBody(std::span<const std::uint8_t> body, FrameKind kind, Frame& frame)
{
    const auto header = HeaderSize(kind);
    // The shortest body is a header and a checksum with no data, 4 bytes on serial and 6 on UDP.
    // This test also keeps the fixed indexes below within the body.
    if (body.size() < header + 1 || body.size() > header + MAX_DATA + 1)
        return FrameStatus::Framing;
    std::uint8_t sum = 0;
    for (auto b : body)
        sum = static_cast<std::uint8_t>(sum + b);
    // The checksum byte is part of the sum. The frame is written only after this test, so a
    // refused body leaves it as it was.
    if (sum != 0)
        return FrameStatus::Checksum;
    std::size_t p = 0;
    // Serial bodies have no address word and keep this value.
    frame.address = 0xFFFF;
    if (kind == FrameKind::Udp) {
        frame.address = static_cast<std::uint16_t>((body[0] << 8) | body[1]);
        p = 2;
    }
    const std::uint8_t typeLow = body[p];
    const std::uint8_t flags = body[p + 1];
    const std::uint8_t seqLow = body[p + 2];
    frame.flagA = (flags & 0x80) != 0;
    frame.flagB = (flags & 0x40) != 0;
    frame.type = static_cast<std::uint16_t>(((flags >> 4) & 0x03) << 8 | typeLow);
    frame.sequence = static_cast<std::uint16_t>((flags & 0x0F) << 8 | seqLow);
    const auto dataSize = body.size() - header - 1;
    frame.data =
        QByteArray(reinterpret_cast<const char*>(body.data() + header), static_cast<qsizetype>(dataSize));
    return FrameStatus::Ok;
}

FrameStatus DecodeDatagram(std::span<const std::uint8_t> datagram, Frame& frame)
{
    if (datagram.size() < 2 || datagram.front() != FRAME_START)
        return FrameStatus::Framing;
    std::vector<std::uint8_t> body;
    body.reserve(datagram.size());
    bool escape = false;
    for (std::size_t i = 1; i < datagram.size(); ++i) {
        const auto b = datagram[i];
        // This comes before the tests for control bytes, so an escaped 0xDD is data and does not
        // end the frame.
        if (escape) {
            body.push_back(b);
            escape = false;
            continue;
        }
        if (b == FRAME_ESCAPE) {
            escape = true;
            continue;
        }
        if (b == FRAME_END) {
            if (i + 1 != datagram.size())
                return FrameStatus::Framing; // bytes after the end
            return DecodeBody(body, FrameKind::Udp, frame);
        }
        if (NeedsEscape(b))
            return FrameStatus::Framing; // a control byte the sender failed to escape
        body.push_back(b);
    }
    return FrameStatus::Framing; // no end byte
}

void SerialDeframer::Reset()
{
    state_ = State::Idle;
    body_.clear();
}

// Adds one event for the collected body, good or bad, and returns to Idle for the next start byte.
void SerialDeframer::EndFrame(std::vector<Event>& events)
{
    Event ev;
    ev.status = DecodeBody(body_, FrameKind::Serial, ev.frame);
    ev.kind = ev.status == FrameStatus::Ok ? Event::Kind::Frame : Event::Kind::BadFrame;
    events.push_back(std::move(ev));
    Reset();
}

// State and partial body outlast the call, so a frame may arrive split at any point, even between
// an escape and its byte.
void SerialDeframer::Feed(std::span<const std::uint8_t> bytes, std::vector<Event>& events)
{
    auto bad = [&events] {
        Event ev;
        ev.kind = Event::Kind::BadFrame;
        ev.status = FrameStatus::Framing;
        events.push_back(std::move(ev));
    };
    for (auto b : bytes) {
        switch (state_) {
        case State::Idle:
            if (b == LINK_CONNECT || b == LINK_DISCONNECT) {
                Event ev;
                ev.kind = Event::Kind::LinkControl;
                ev.byte = b;
                events.push_back(std::move(ev));
            } else if (b == FRAME_START) {
                body_.clear();
                state_ = State::InFrame;
            } else {
                Event ev;
                ev.kind = Event::Kind::StrayByte;
                ev.byte = b;
                events.push_back(std::move(ev));
            }
            break;
        case State::InFrame:
            if (b == FRAME_ESCAPE) {
                state_ = State::Escape;
            } else if (b == FRAME_END) {
                EndFrame(events);
            } else if (b == FRAME_START) {
                bad(); // a new frame began before this one ended
                // The state stays InFrame, so the bytes that follow belong to the new frame.
                body_.clear();
            } else if (b == LINK_CONNECT || b == LINK_DISCONNECT) {
                // Inside a frame these always travel escaped: the frame is broken, the byte is a poll.
                bad();
                Reset();
                Event ev;
                ev.kind = Event::Kind::LinkControl;
                ev.byte = b;
                events.push_back(std::move(ev));
            } else if (NeedsEscape(b)) {
                // After the reset the rest of the broken frame is read in Idle, where ordinary
                // bytes come out as StrayByte events.
                bad();
                Reset();
            } else if (body_.size() >= kMaxBody) {
                // Keeps a frame without an end byte from growing body_ forever. kMaxBody allows
                // for the UDP address word, so a serial body up to 2 bytes too long passes here
                // and is refused by DecodeBody.
                bad();
                Reset();
            } else {
                body_.push_back(b);
            }
            break;
        case State::Escape:
            if (body_.size() >= kMaxBody) {
                bad();
                Reset();
            } else {
                body_.push_back(b);
                state_ = State::InFrame;
            }
            break;
        }
    }
}

} // namespace kyemu
