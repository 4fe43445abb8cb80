/*
 * Keeps a message's header fields beside a fixed data area, with m_written as the mark beyond
 * which every byte is zero. Writers only raise the mark, while Reset and assignment may lower it
 * after clearing what lay above.
 */
#include "link/message.h"

#include <algorithm>

CMessage::CMessage(std::uint32_t type, std::uint32_t sequence) : m_type(type), m_sequence(sequence) {}

CMessage::CMessage(const CMessage& other)
{
    // A new message is all zero: the assignment moves only what the other wrote.
    *this = other;
}

CMessage& CMessage::operator=(const CMessage& other)
{
    if (this == &other)
        return *this;
    m_type = other.m_type;
    m_sequence = other.m_sequence;
    m_flagA = other.m_flagA;
    m_flagB = other.m_flagB;
    m_length = other.m_length;
    m_address = other.m_address;
    // With 100 bytes written here and 20 in the other, 20 are copied and the next 80 cleared.
    std::copy_n(other.m_data.begin(), other.m_written, m_data.begin());
    // What this one held beyond the other's written part is cleared, as the other's is.
    if (m_written > other.m_written)
        std::fill(m_data.begin() + other.m_written, m_data.begin() + m_written, 0);
    m_written = other.m_written;
    return *this;
}

void CMessage::Reset()
{
    // Must come before m_written is zeroed, which would leave old bytes behind.
    std::fill_n(m_data.begin(), m_written, 0);
    m_written = 0;
    m_type = 0;
    m_sequence = 0;
    m_flagA = false;
    m_flagB = false;
    m_length = 0;
    m_address = NoAddress;
}

std::span<unsigned char> CMessage::GetBufferPrefix(std::uint32_t n)
{
    n = std::min(n, MaxData);
    // Raised before the caller writes, and never lowered, since older bytes may lie beyond n.
    m_written = std::max(m_written, n);
    return std::span(m_data).first(n);
}

bool CMessage::SetDataLength(std::uint32_t length)
{
    if (length > MaxData)
        return false;
    m_length = length;
    return true;
}

bool CMessage::SetData(std::span<const unsigned char> bytes)
{
    if (bytes.size() > MaxData)
        return false;
    std::ranges::copy(bytes, m_data.begin());
    m_length = static_cast<std::uint32_t>(bytes.size());
    // Shorter data leaves the old tail in place: 20 bytes after 100 give length 20, but the mark
    // stays at 100.
    m_written = std::max(m_written, m_length);
    return true;
}

CDualMessage::CDualMessage(const CMessage& request, const CMessage& reply)
    : m_request(request), m_reply(reply)
{}
