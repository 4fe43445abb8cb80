// The Keyvaro's frame format: 0xD5 body 0xDD, with 0xDA escapes, a 10-bit type, a 12-bit sequence,
// two flag bits and a zero-sum checksum; on UDP a 16-bit address word leads the body.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <span>
#include <vector>

namespace kyemu {

enum class FrameKind
{
    Serial,
    Udp
};

struct Frame
{
    std::uint16_t type = 0;         // low 10 bits travel
    std::uint16_t sequence = 0;     // low 12 bits travel
    bool flagA = false;             // refused (NAK)
    bool flagB = false;             // exclusive control lost (CTRL)
    std::uint16_t address = 0xFFFF; // UDP only
    QByteArray data;
};

enum class FrameStatus
{
    Ok,
    Framing,  // missing start or end byte, too short, a bare control byte inside, or too long
    Checksum, // the body does not sum to zero
};

inline constexpr std::uint8_t FRAME_START = 0xD5;
inline constexpr std::uint8_t FRAME_END = 0xDD;
inline constexpr std::uint8_t FRAME_ESCAPE = 0xDA;

// True for the bytes that travel escaped inside a frame.
bool NeedsEscape(std::uint8_t byte);

// Faults a frame can be sent with.
enum class FrameDamage
{
    None,
    Checksum,  // the checksum byte is off by one
    Truncated, // only the start byte, the first two body bytes and the end byte travel
};

// The whole frame, start and end byte included. Data beyond 2000 bytes is not sent (cut).
QByteArray EncodeFrame(const Frame& frame, FrameKind kind, FrameDamage damage = FrameDamage::None);

// An unescaped body (address word, header, data, checksum) to a frame.
FrameStatus DecodeBody(std::span<const std::uint8_t> body, FrameKind kind, Frame& frame);

// One UDP datagram holding exactly one frame.
FrameStatus DecodeDatagram(std::span<const std::uint8_t> datagram, Frame& frame);

// Splits the serial byte stream into unframed link-control bytes and frames.
class SerialDeframer
{
public:
    struct Event
    {
        enum class Kind
        {
            LinkControl, // byte holds 0x9E or 0x1A, sent outside a frame
            Frame,       // frame holds a decoded frame
            BadFrame,    // status says why
            StrayByte,   // a byte outside any frame that is neither a start nor a link-control byte
        };
        Kind kind = Kind::Frame;
        std::uint8_t byte = 0;
        FrameStatus status = FrameStatus::Ok;
        Frame frame;
    };

    void Feed(std::span<const std::uint8_t> bytes, std::vector<Event>& events);
    void Reset();

private:
    enum class State
    {
        Idle,
        InFrame,
        Escape
    };
    void EndFrame(std::vector<Event>& events);

    State state_ = State::Idle;
    std::vector<std::uint8_t> body_;
};

} // namespace kyemu
