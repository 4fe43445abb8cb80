/*
 * Turns message payloads into values and back. The reader's numbers, references and bit maps all
 * come down to U8 or Bytes, and both ask Take first, so bounds are checked in one place and one
 * failure sticks. The writer appends in the same layout and returns itself so that calls chain.
 * The name functions stand apart and work on whole fields of fixed size.
 */
#include "kyemu/wire.h"

#include "platform/bytes.h"
#include "platform/cp1252.h"

namespace kyemu {

// A failed check leaves pos_ where it is but clears ok_ for good, so a later, shorter read fails
// too. Comparing n with the bytes left avoids the overflow that pos_ + n could give.
bool PayloadReader::Take(qsizetype n)
{
    if (!ok_ || n < 0 || data_.size() - pos_ < n) {
        ok_ = false;
        return false;
    }
    return true;
}

std::uint8_t PayloadReader::U8()
{
    if (!Take(1))
        return 0;
    return static_cast<std::uint8_t>(data_[pos_++]);
}

std::uint16_t PayloadReader::U16()
{
    // Separate statements fix the order of the two reads, which a single | expression would not.
    // With only the byte 0x12 left, the result is 0x1200 and ok_ is cleared.
    const std::uint16_t hi = U8();
    const std::uint16_t lo = U8();
    return static_cast<std::uint16_t>(hi << 8 | lo);
}

std::uint32_t PayloadReader::U32()
{
    const std::uint32_t hi = U16();
    const std::uint32_t lo = U16();
    return hi << 16 | lo;
}

QByteArray PayloadReader::Bytes(qsizetype n)
{
    if (!Take(n))
        return {};
    QByteArray out = data_.mid(pos_, n);
    pos_ += n;
    return out;
}

ResourceRef PayloadReader::Ref()
{
    ResourceRef ref;
    ref.intercom = U8();
    const auto word = U16();
    ref.typeCode = static_cast<std::uint8_t>(word >> 12);
    ref.index = static_cast<std::uint16_t>(word & 0x0FFF);
    return ref;
}

std::vector<bool> PayloadReader::BitMap(int n)
{
    std::vector<bool> bits(static_cast<std::size_t>(std::max(n, 0)));
    const QByteArray bytes = Bytes((std::max(n, 0) + 7) / 8);
    if (!ok_)
        return bits;
    for (int i = 0; i < n; ++i)
        bits[static_cast<std::size_t>(i)] = (static_cast<std::uint8_t>(bytes[i / 8]) >> (i % 8)) & 1;
    // Ten items take two bytes: item 9 is bit 1 of byte 1, and bits 2 to 7 of that byte must be 0.
    if (n % 8 != 0 && (static_cast<std::uint8_t>(bytes.back()) >> (n % 8)) != 0)
        ok_ = false;
    return bits;
}

PayloadWriter& PayloadWriter::U8(std::uint32_t v)
{
    data_.append(static_cast<char>(v & 0xFF));
    return *this;
}

PayloadWriter& PayloadWriter::U16(std::uint32_t v)
{
    return U8(v >> 8).U8(v);
}

PayloadWriter& PayloadWriter::U32(std::uint32_t v)
{
    return U16(v >> 16).U16(v);
}

PayloadWriter& PayloadWriter::Bytes(const QByteArray& bytes)
{
    data_.append(bytes);
    return *this;
}

PayloadWriter& PayloadWriter::Ref(const ResourceRef& ref)
{
    // Type 8 with index 5 gives the word 0x8005; the masks keep an oversized index out of the type
    // bits.
    return U8(ref.intercom)
        .U16(static_cast<std::uint32_t>((ref.typeCode & 0x0F) << 12 | (ref.index & 0x0FFF)));
}

PayloadWriter& PayloadWriter::BitMap(const std::vector<bool>& bits)
{
    QByteArray bytes(static_cast<qsizetype>((bits.size() + 7) / 8), '\0');
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (bits[i])
            bytes[static_cast<qsizetype>(i / 8)] = static_cast<char>(
                static_cast<std::uint8_t>(bytes[static_cast<qsizetype>(i / 8)]) | (1u << (i % 8)));
    }
    return Bytes(bytes);
}

QByteArray NameField(const QString& name, int width, bool wide)
{
    const int size = wide ? width * 2 : width;
    QByteArray field(size, '\0');
    QString trimmed = name;
    while (!trimmed.isEmpty() && trimmed.back() == QLatin1Char(' '))
        trimmed.chop(1);
    if (trimmed.isEmpty())
        return field;
    auto* p = reinterpret_cast<unsigned char*>(field.data());
    if (wide) {
        // The trimmed copy only decides whether the name is empty; the name is written from the
        // untrimmed original.
        vm::WriteWideBE(std::span<unsigned char>(p, static_cast<std::size_t>(size)), name);
    } else {
        QByteArray ansi = vm::ToAnsi(name).left(width);
        while (ansi.size() < width)
            ansi.append(' ');
        field = ansi;
    }
    return field;
}

QString ReadNameField(const QByteArray& field, bool wide)
{
    const auto* p = reinterpret_cast<const unsigned char*>(field.constData());
    const auto n = static_cast<std::size_t>(field.size());
    if (wide) {
        // Both bytes must be 0, since a plain letter has a zero high byte too: A is 00 41.
        if (n < 2 || (p[0] == 0 && p[1] == 0))
            return {};
        return vm::ReadWideBE(std::span<const unsigned char>(p, n));
    }
    if (n < 1 || p[0] == 0)
        return {};
    return vm::FromAnsiUntilNul(std::span<const unsigned char>(p, n));
}

} // namespace kyemu
