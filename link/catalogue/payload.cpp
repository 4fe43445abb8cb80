/*
 * Moves through message data field by field, with numbers in big-endian order. Each typed read or
 * write obtains its bytes from Field, which advances the position or marks the cursor failed. A
 * failure lasts, so callers can run a whole series of fields and test once at the end, with Finish
 * for a writer and Ok or AtEnd for a reader.
 */
#include "link/catalogue/payload.h"

#include "link/catalogue/resref.h"
#include "platform/bytes.h"

#include <algorithm>

std::span<unsigned char> CPayloadWriter::Field(std::size_t n)
{
    // m_pos never exceeds MaxData, so the subtraction cannot wrap, whereas m_pos + n could for a
    // huge n.
    if (!m_ok || n > CMessage::MaxData - m_pos) {
        m_ok = false;
        return {};
    }
    const auto field = m_message.GetBufferPrefix(static_cast<std::uint32_t>(m_pos + n)).subspan(m_pos);
    m_pos += n;
    return field;
}

void CPayloadWriter::U8(unsigned value)
{
    if (const auto f = Field(1); !f.empty())
        f[0] = static_cast<unsigned char>(value);
}

void CPayloadWriter::U16(unsigned value)
{
    if (const auto f = Field(2); !f.empty())
        vm::PutU16BE(f.data(), static_cast<std::uint16_t>(value));
}

void CPayloadWriter::U32(std::uint32_t value)
{
    if (const auto f = Field(4); !f.empty())
        vm::PutU32BE(f.data(), value);
}

void CPayloadWriter::Ref(const CAssign& ref)
{
    if (const auto f = Field(kResRefSize); !f.empty())
        WriteResourceRef(f.first<kResRefSize>(), ref);
}

void CPayloadWriter::BitMap(std::size_t nItems, std::span<const int> items)
{
    const auto f = Field((nItems + 7) / 8);
    // Tests m_ok and not f.empty(), because a map of 0 items has an empty field without having
    // failed.
    if (!m_ok)
        return;
    // Bits are only ORed in below, so old buffer contents must go first. Item 9 sets bit 1 of byte
    // 1; an item outside the map is skipped.
    std::ranges::fill(f, 0);
    for (const int item : items) {
        if (item >= 0 && static_cast<std::size_t>(item) < nItems)
            f[static_cast<std::size_t>(item) / 8] |= static_cast<unsigned char>(1u << (item % 8));
    }
}

bool CPayloadWriter::Finish(std::uint32_t type)
{
    // Field bytes may already be written to the buffer when this fails; only type and length are
    // held back until here.
    if (!m_ok)
        return false;
    m_message.SetType(type);
    m_message.SetDataLength(static_cast<std::uint32_t>(m_pos));
    return true;
}

std::span<const unsigned char> CPayloadReader::Field(std::size_t n)
{
    if (!m_ok || n > m_data.size() - m_pos) {
        m_ok = false;
        return {};
    }
    const auto field = m_data.subspan(m_pos, n);
    m_pos += n;
    return field;
}

std::uint8_t CPayloadReader::U8()
{
    const auto f = Field(1);
    // A 0 can be a real value or a failed read; Ok tells them apart.
    return f.empty() ? 0 : f[0];
}

std::uint16_t CPayloadReader::U16()
{
    const auto f = Field(2);
    return f.empty() ? 0 : vm::GetU16BE(f.data());
}

std::uint32_t CPayloadReader::U32()
{
    const auto f = Field(4);
    return f.empty() ? 0 : vm::GetU32BE(f.data());
}

CAssign CPayloadReader::Ref()
{
    const auto f = Field(kResRefSize);
    return f.empty() ? CAssign() : ReadResourceRef(f.first<kResRefSize>());
}
