#include "link/message.h"

#include <algorithm>

CMessage::CMessage(std::uint32_t type, std::uint32_t sequence) : m_type(type), m_sequence(sequence) {}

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
    return true;
}

CDualMessage::CDualMessage(const CMessage& request, const CMessage& reply)
    : m_request(request), m_reply(reply)
{}
