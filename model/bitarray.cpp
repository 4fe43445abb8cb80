/*
 * Implements a bit set over a byte buffer that is reused while it is large enough and replaced
 * when it is not. Comparing, counting and searching work on whole bytes, so the unused high bits
 * of the last byte matter. SetAll clears them through ClearTail, while counting and searching mask
 * them again, since Data() lets a caller write the bytes directly. An index out of range is
 * ignored on writing and answered with false or -1 on reading.
 */
#include "model/bitarray.h"

#include <array>
#include <cstring>

namespace {

constexpr std::array<unsigned char, 256> MakePopulationTable()
{
    std::array<unsigned char, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned n = 0;
        for (unsigned b = v; b; b >>= 1)
            n += b & 1;
        table[v] = static_cast<unsigned char>(n);
    }
    return table;
}

constexpr std::array<unsigned char, 256> kPopulation = MakePopulationTable();

// The mask of the valid bits of the last byte of an array of nBits bits.
constexpr unsigned char TailMask(unsigned nBits)
{
    // 10 bits leave rem 2 and the mask 0x03; a multiple of 8 uses the whole last byte.
    const unsigned rem = nBits % 8;
    return rem ? static_cast<unsigned char>((1u << rem) - 1) : 0xFF;
}

} // namespace

CBitArray::CBitArray(unsigned nBits)
{
    SetSize(nBits);
}

// The member initialisers have already made this an empty array, so the assignment allocates a
// separate buffer.
CBitArray::CBitArray(const CBitArray& other)
{
    *this = other;
}

CBitArray::~CBitArray() = default;

CBitArray& CBitArray::operator=(const CBitArray& other)
{
    if (this == &other)
        return *this;
    const unsigned nBytes = other.GetByteCount();
    if (m_nCapacity < nBytes) {
        m_bits = std::make_unique<unsigned char[]>(nBytes);
        m_nCapacity = nBytes;
    }
    if (nBytes)
        std::memcpy(m_bits.get(), other.m_bits.get(), nBytes);
    m_nBits = other.m_nBits;
    // A walk under way in the source is not carried over.
    m_nPosition = -1;
    return *this;
}

bool CBitArray::operator==(const CBitArray& other) const
{
    if (m_nBits != other.m_nBits || m_nBits == 0)
        return false;
    // Whole bytes can be compared only because unused tail bits are clear in both arrays.
    return std::memcmp(m_bits.get(), other.m_bits.get(), GetByteCount()) == 0;
}

void CBitArray::SetSize(unsigned nBits)
{
    m_nPosition = -1;
    if (nBits == 0) {
        m_bits.reset();
        m_nCapacity = 0;
        m_nBits = 0;
        return;
    }
    const unsigned nBytes = (nBits + 7) / 8;
    if (m_nCapacity < nBytes) {
        m_bits = std::make_unique<unsigned char[]>(nBytes);
        m_nCapacity = nBytes;
    }
    m_nBits = nBits;
    // A reused buffer still holds its old bits.
    std::memset(m_bits.get(), 0, nBytes);
}

bool CBitArray::GetBit(unsigned i) const
{
    if (i >= m_nBits)
        return false;
    return (m_bits[i / 8] & (1u << (i % 8))) != 0;
}

void CBitArray::SetBit(unsigned i, bool bSet)
{
    if (i >= m_nBits)
        return;
    const auto mask = static_cast<unsigned char>(1u << (i % 8));
    if (bSet)
        m_bits[i / 8] |= mask;
    else
        m_bits[i / 8] &= static_cast<unsigned char>(~mask);
}

void CBitArray::SetAll(bool bSet)
{
    if (m_nBits == 0)
        return;
    std::memset(m_bits.get(), bSet ? 0xFF : 0, GetByteCount());
    // For 10 bits the fill leaves 0xFF in the second byte; this cuts it to 0x03.
    ClearTail();
}

void CBitArray::ClearTail()
{
    if (m_nBits)
        m_bits[GetByteCount() - 1] &= TailMask(m_nBits);
}

void CBitArray::SetFromList(std::span<const unsigned> indexes)
{
    // A refused list leaves the set as it was, not cleared.
    if (m_nBits == 0 || indexes.size() > m_nBits)
        return;
    std::memset(m_bits.get(), 0, GetByteCount());
    for (unsigned i : indexes)
        SetBit(i, true);
}

unsigned CBitArray::CountSet() const
{
    if (m_nBits == 0)
        return 0;
    const unsigned nBytes = GetByteCount();
    unsigned n = 0;
    // Stops before the last byte, which has to be masked first.
    for (unsigned b = 0; b + 1 < nBytes; ++b)
        n += kPopulation[m_bits[b]];
    return n + kPopulation[m_bits[nBytes - 1] & TailMask(m_nBits)];
}

// From i = 10 the search starts in byte 1 under the mask 0xFC; if bit 17 is the next one set, byte
// 2 yields 2 * 8 + 1.
int CBitArray::FindNextSet(unsigned i) const
{
    if (i >= m_nBits)
        return -1;
    unsigned byte = i / 8;
    // Bits of the first byte below i do not count.
    unsigned char v = static_cast<unsigned char>(m_bits[byte] & (0xFFu << (i % 8)));
    const unsigned nBytes = GetByteCount();
    for (;;) {
        // Checked on every pass, as the last byte may also be the first one examined.
        if (byte == nBytes - 1)
            v &= TailMask(m_nBits);
        if (v) {
            unsigned bit = 0;
            while (!(v & (1u << bit)))
                ++bit;
            return static_cast<int>(byte * 8 + bit);
        }
        if (++byte >= nBytes)
            return -1;
        v = m_bits[byte];
    }
}

int CBitArray::FindLastSet() const
{
    if (m_nBits == 0)
        return -1;
    // The test comes before the decrement, so byte 0 is still visited and the unsigned index never
    // wraps inside the body.
    for (unsigned byte = GetByteCount(); byte-- > 0;) {
        unsigned char v = m_bits[byte];
        if (byte == GetByteCount() - 1)
            v &= TailMask(m_nBits);
        if (v) {
            unsigned bit = 7;
            while (!(v & (1u << bit)))
                --bit;
            return static_cast<int>(byte * 8 + bit);
        }
    }
    return -1;
}

void CBitArray::CopyBits(unsigned char* dst, const unsigned char* src) const
{
    if (!dst || !src)
        return;
    const unsigned nWhole = m_nBits / 8;
    if (nWhole)
        std::memmove(dst, src, nWhole);
    // With a multiple of 8 bits this loop does not run, so neither buffer is touched past its
    // whole bytes.
    for (unsigned bit = 0; bit < m_nBits % 8; ++bit) {
        const auto mask = static_cast<unsigned char>(1u << bit);
        if (src[nWhole] & mask)
            dst[nWhole] |= mask;
        else
            dst[nWhole] &= static_cast<unsigned char>(~mask);
    }
}
