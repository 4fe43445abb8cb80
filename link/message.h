// One protocol message of the Keyvaro link, the request/reply pair of a completed exchange, and
// the failure notice the link worker hands to its failure callbacks.
#pragma once

#include <array>
#include <cstdint>
#include <span>

class CMessage
{
public:
    static constexpr std::uint32_t MaxData = 2000;
    // The address word of a message that has not come in over UDP.
    static constexpr std::uint16_t NoAddress = 0xFFFF;
    // The bits of the sequence number that travel in a frame.
    static constexpr std::uint32_t SequenceMask = 0x0FFF;

    CMessage() = default;
    explicit CMessage(std::uint32_t type, std::uint32_t sequence = 0);
    // A copy holds every byte of the data area as the original does, also those beyond the length;
    // it moves only the part of the area that was ever written.
    CMessage(const CMessage& other);
    CMessage& operator=(const CMessage& other);
    // Back to the state of a new message, clearing only what was written.
    void Reset();

    // Only the low 10 bits of the type and the low 12 bits of the sequence travel in a frame.
    std::uint32_t GetType() const { return m_type; }
    void SetType(std::uint32_t type) { m_type = type; }
    std::uint32_t GetSequence() const { return m_sequence; }
    void SetSequence(std::uint32_t sequence) { m_sequence = sequence; }
    // The sequence numbers agree in the bits that travel: a reply answers this message.
    bool HasSequenceOf(const CMessage& other) const
    {
        return ((m_sequence ^ other.m_sequence) & SequenceMask) == 0;
    }

    // Flag A: the Keyvaro refused the request (NAK). Flag B: exclusive control was lost (CTRL).
    bool GetFlagA() const { return m_flagA; }
    void SetFlagA(bool set) { m_flagA = set; }
    bool GetFlagB() const { return m_flagB; }
    void SetFlagB(bool set) { m_flagB = set; }

    // The address word of the UDP frame the message arrived in.
    std::uint16_t GetAddress() const { return m_address; }
    void SetAddress(std::uint16_t address) { m_address = address; }

    std::uint32_t GetDataLength() const { return m_length; }
    // Refuses (false, nothing changes) a length above MaxData.
    bool SetDataLength(std::uint32_t length);
    // Copies the bytes and sets the length; refuses (false, nothing changes) more than MaxData.
    bool SetData(std::span<const unsigned char> bytes);

    // The data bytes in use.
    std::span<const unsigned char> GetData() const { return {m_data.data(), m_length}; }
    // The whole data area, for building a request in place before SetDataLength.
    std::span<unsigned char, MaxData> GetBuffer()
    {
        m_written = MaxData;
        return m_data;
    }
    std::span<const unsigned char, MaxData> GetBuffer() const { return m_data; }
    // The first n bytes of the data area (at most MaxData), for a builder that knows how far it
    // writes: a copy then moves no more than that.
    std::span<unsigned char> GetBufferPrefix(std::uint32_t n);

private:
    std::uint32_t m_type = 0;
    std::uint32_t m_sequence = 0;
    bool m_flagA = false;
    bool m_flagB = false;
    std::uint32_t m_length = 0;
    std::uint16_t m_address = NoAddress;
    // Every byte from here on is zero: the part of the data area a copy has to move.
    std::uint32_t m_written = 0;
    // Cleared so that a request built with a gap never sends stale bytes.
    std::array<unsigned char, MaxData> m_data{};
};

// A request and the reply received for it.
class CDualMessage
{
public:
    CDualMessage() = default;
    CDualMessage(const CMessage& request, const CMessage& reply);

    const CMessage& GetRequest() const { return m_request; }
    CMessage& GetRequest() { return m_request; }
    const CMessage& GetReply() const { return m_reply; }
    CMessage& GetReply() { return m_reply; }

private:
    CMessage m_request;
    CMessage m_reply;
};

// A failed send or receive: a COMM_ code (or a negated socket error) and the request concerned.
class CMsgFail
{
public:
    CMsgFail(int code, const CMessage* request) : m_code(code), m_request(request) {}

    int GetCode() const { return m_code; }
    // Not owned; valid while the failure callback runs.
    const CMessage* GetRequest() const { return m_request; }

private:
    int m_code;
    const CMessage* m_request;
};
