/*
 * Converts the SNMP settings to and from an image of fixed size that ends in a two-byte checksum.
 * Encoding starts from zeros, writes each field at its offset and adds the checksum last. Decoding
 * checks size and checksum first and then reads by the same offsets, so the field readers do no
 * range checks of their own. Overlong text and surplus hosts are dropped without an error, so a
 * round trip need not return what went in.
 */
#include "kyemu/snmpimage.h"

#include "kyemu/msgtypes.h"
#include "platform/cp1252.h"

namespace kyemu {
namespace {

struct TextField
{
    int offset;
    int size; // the last byte is always 0
};

// The fields lie end to end: 768 + 65 = 833, 833 + 65 = 898, 898 + 65 = 963. A changed size moves
// all offsets behind it.
constexpr TextField kName{0, 256};
constexpr TextField kLocation{256, 256};
constexpr TextField kContact{512, 256};
constexpr TextField kReadOnly{768, 65};
constexpr TextField kReadWrite{833, 65};
constexpr TextField kTrap{898, 65};
constexpr int kUseValidHosts = 963;
constexpr int kTrapTargets = 964;
constexpr int kValidHosts = 984;
constexpr int kCrc = 1004;
constexpr int kHostSlots = 5;

void PutText(QByteArray& image, TextField field, const QString& text)
{
    // The cut comes after the conversion, so it counts bytes: a 65-byte field keeps 64. The
    // closing zero is not written but left over from the zeroed image.
    const QByteArray ansi = vm::ToAnsi(text).left(field.size - 1);
    for (qsizetype i = 0; i < ansi.size(); ++i)
        image[field.offset + i] = ansi[i];
}

QString GetText(const QByteArray& image, TextField field)
{
    const auto* p = reinterpret_cast<const unsigned char*>(image.constData()) + field.offset;
    return vm::FromAnsiUntilNul(std::span<const unsigned char>(p, static_cast<std::size_t>(field.size)));
}

void PutHosts(QByteArray& image, int offset, const std::vector<std::uint32_t>& hosts)
{
    int slot = 0;
    for (auto host : hosts) {
        // Zero marks an empty slot, so a zero host takes none; hosts after the fifth are dropped.
        if (host == 0 || slot == kHostSlots)
            continue;
        // The high byte goes first: 0x01020304 is stored as 01 02 03 04.
        for (int b = 0; b < 4; ++b)
            image[offset + slot * 4 + b] = static_cast<char>(host >> (24 - 8 * b));
        ++slot;
    }
}

std::vector<std::uint32_t> GetHosts(const QByteArray& image, int offset)
{
    std::vector<std::uint32_t> hosts;
    for (int slot = 0; slot < kHostSlots; ++slot) {
        std::uint32_t host = 0;
        // Where char is signed, the cast keeps a byte of 0x80 or more from spreading ones into the
        // higher bits.
        for (int b = 0; b < 4; ++b)
            host = host << 8 | static_cast<std::uint8_t>(image[offset + slot * 4 + b]);
        if (host != 0)
            hosts.push_back(host);
    }
    return hosts;
}

std::span<const std::uint8_t> Bytes(const QByteArray& a, qsizetype n)
{
    return {reinterpret_cast<const std::uint8_t*>(a.constData()), static_cast<std::size_t>(n)};
}

} // namespace

std::uint16_t Crc16Modbus(std::span<const std::uint8_t> bytes)
{
    // Empty input returns this start value; the single byte 0x01 gives 0x807E.
    std::uint16_t crc = 0xFFFF;
    for (auto b : bytes) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

bool SnmpImageValid(const QByteArray& image)
{
    // A CRC run over data and its own checksum ends at 0, as it does for 01 7E 80, so the stored
    // value need not be picked out.
    return image.size() == SNMP_IMAGE_SIZE && Crc16Modbus(Bytes(image, image.size())) == 0;
}

QByteArray EncodeSnmpImage(const SnmpSettings& settings)
{
    QByteArray image(SNMP_IMAGE_SIZE, '\0');
    PutText(image, kName, settings.name);
    PutText(image, kLocation, settings.location);
    PutText(image, kContact, settings.contact);
    PutText(image, kReadOnly, settings.readOnlyCommunity);
    PutText(image, kReadWrite, settings.readWriteCommunity);
    PutText(image, kTrap, settings.trapCommunity);
    image[kUseValidHosts] = settings.useValidHosts ? 1 : 0;
    PutHosts(image, kTrapTargets, settings.trapTargets);
    PutHosts(image, kValidHosts, settings.validHosts);
    const auto crc = Crc16Modbus(Bytes(image, kCrc));
    // The low byte must come first, or the check over the whole image would not end at 0.
    image[kCrc] = static_cast<char>(crc & 0xFF);
    image[kCrc + 1] = static_cast<char>(crc >> 8);
    return image;
}

std::optional<SnmpSettings> DecodeSnmpImage(const QByteArray& image)
{
    if (!SnmpImageValid(image))
        return std::nullopt;
    SnmpSettings s;
    s.name = GetText(image, kName);
    s.location = GetText(image, kLocation);
    s.contact = GetText(image, kContact);
    s.readOnlyCommunity = GetText(image, kReadOnly);
    s.readWriteCommunity = GetText(image, kReadWrite);
    s.trapCommunity = GetText(image, kTrap);
    // Any nonzero byte counts as set, although the encoder writes 1.
    s.useValidHosts = image[kUseValidHosts] != 0;
    s.trapTargets = GetHosts(image, kTrapTargets);
    s.validHosts = GetHosts(image, kValidHosts);
    return s;
}

} // namespace kyemu
