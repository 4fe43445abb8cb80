// A fixed-size set of bits: change marks, selections, inclusion maps, pending requests and the
// Keyvaro's capability bits.
#pragma once

#include <memory>
#include <span>

// Bit i lives in byte i / 8 under the mask 1 << (i % 8), least significant bit first; files and
// messages use the same order. Bits at and above the count in the last byte are kept clear by every
// operation that sets bits.
class CBitArray
{
public:
    CBitArray() = default;
    explicit CBitArray(unsigned nBits);
    CBitArray(const CBitArray& other);
    ~CBitArray();

    // Keeps a buffer that is large enough (arrays are sized once and reused).
    CBitArray& operator=(const CBitArray& other);
    // Equal counts, both with bytes and equal bytes; two empty arrays are not equal.
    bool operator==(const CBitArray& other) const;

    // New count, every bit clear, no walk under way.
    void SetSize(unsigned nBits);
    unsigned GetSize() const { return m_nBits; }
    unsigned GetByteCount() const { return (m_nBits + 7) / 8; }

    bool GetBit(unsigned i) const;
    void SetBit(unsigned i, bool bSet);
    void SetAll(bool bSet);
    // Clears the set and sets the listed bits below the count; nothing when the list is longer
    // than the count.
    void SetFromList(std::span<const unsigned> indexes);
    unsigned CountSet() const;
    // The lowest set bit at or above i, or -1.
    int FindNextSet(unsigned i) const;
    // The highest set bit, or -1.
    int FindLastSet() const;

    // Copies GetSize() bits from src to dst: whole bytes as a block, then the bits of a last partial
    // byte one by one, so that the other bits of that destination byte keep their values. Either
    // buffer may be the array's own bytes (Data()). Nothing when either pointer is null.
    void CopyBits(unsigned char* dst, const unsigned char* src) const;

    // The array's own GetByteCount() bytes; null when the count is 0.
    unsigned char* Data() { return m_nBits ? m_bits.get() : nullptr; }
    const unsigned char* Data() const { return m_nBits ? m_bits.get() : nullptr; }

    // The current bit of a walk over the set bits that the array's holder runs; -1 when no walk is
    // under way, the bit count when the walk has ended.
    int GetPosition() const { return m_nPosition; }
    void SetPosition(int nPosition) { m_nPosition = nPosition; }

private:
    void ClearTail();

    std::unique_ptr<unsigned char[]> m_bits;
    unsigned m_nCapacity = 0; // bytes held by m_bits
    unsigned m_nBits = 0;
    int m_nPosition = -1;
};
