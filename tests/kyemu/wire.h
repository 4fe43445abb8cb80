// Bounds-checked readers and writers of message payloads: big-endian numbers, resource references,
// bit maps of changed items and fixed-width names.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace kyemu {

// A resource as it travels: intercom, a 4-bit type code and a 12-bit index.
struct ResourceRef
{
    std::uint8_t intercom = 0;
    std::uint8_t typeCode = 15; // 0-6 PP..UR, 8 IFBSL; 15 is what a sender uses for "none"
    std::uint16_t index = 0;

    friend bool operator==(const ResourceRef&, const ResourceRef&) = default;
};

// Reads fields in order; reading past the end yields zeros and clears Ok().
class PayloadReader
{
public:
    explicit PayloadReader(const QByteArray& data) : data_(data) {}

    std::uint8_t U8();
    std::uint16_t U16();
    std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
    std::uint32_t U32();
    QByteArray Bytes(qsizetype n);
    ResourceRef Ref();
    // A bit map over n items; also fails when an unused high bit of the last byte is set.
    std::vector<bool> BitMap(int n);

    bool Ok() const { return ok_; }
    qsizetype Remaining() const { return ok_ ? data_.size() - pos_ : 0; }
    // Every field read and nothing left over.
    bool Done() const { return ok_ && pos_ == data_.size(); }

private:
    bool Take(qsizetype n);

    const QByteArray& data_;
    qsizetype pos_ = 0;
    bool ok_ = true;
};

class PayloadWriter
{
public:
    PayloadWriter& U8(std::uint32_t v);
    PayloadWriter& U16(std::uint32_t v);
    PayloadWriter& U32(std::uint32_t v);
    PayloadWriter& Bytes(const QByteArray& bytes);
    PayloadWriter& Ref(const ResourceRef& ref);
    PayloadWriter& BitMap(const std::vector<bool>& bits);

    const QByteArray& Data() const { return data_; }

private:
    QByteArray data_;
};

// Name fields. An 8-bit field is width bytes, a wide one width UTF-16 BE characters. A name that is
// empty after trailing blanks are removed travels as zero bytes; a field whose first character is 0
// reads as an empty name.
QByteArray NameField(const QString& name, int width, bool wide);
QString ReadNameField(const QByteArray& field, bool wide);

} // namespace kyemu
