// Feeds arbitrary bytes to the SNMP configuration file reader and to the image decoder. A read that
// fails leaves the settings as they were; whatever is read encodes and decodes to the same settings.
// Made-up images almost never carry a valid CRC, so each input is also tried with its CRC put
// right: the first image-sized stretch as a bare image, and the first configuration record of a
// file, which must then read.
#include "model/snmpconfig.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

const QString& InputPath()
{
    static const QString path =
        QDir::temp().filePath(QStringLiteral("fuzz_snmp_read.%1.snq").arg(static_cast<qint64>(getpid())));
    return path;
}

// The input file goes when the run ends.
struct CInputFileRemover
{
    ~CInputFileRemover() { QFile::remove(InputPath()); }
} theInputFileRemover;

void CheckRoundTrip(const CSNMPConfig& config)
{
    CSNMPConfig copy = config;
    std::array<unsigned char, kSNMPImageSize> image{};
    Check(copy.Encode(image, false) == static_cast<int>(kSNMPImageSize));
    CSNMPConfig back;
    Check(back.Decode(image, false) == static_cast<int>(kSNMPImageSize));
    std::array<unsigned char, kSNMPImageSize> again{};
    Check(back.Encode(again, false) == static_cast<int>(kSNMPImageSize));
    Check(image == again);
}

// Seals the image with its CRC. Bytes that already end in a valid CRC of their own leave the
// registers at 0, and CrcBlock then stores nothing: their CRC is 0.
void FixCrc(std::span<unsigned char, kSNMPImageSize> image)
{
    const std::size_t length = kSNMPImageSize - 2;
    if (CrcBlock(image, length, true) == 0)
        image[length] = image[length + 1] = 0;
    Check(CrcBlock(std::span<const unsigned char>(image)) == 0);
}

void DecodeImage(std::span<const unsigned char> bytes)
{
    CSNMPConfig decoded;
    decoded.SetName(QStringLiteral("before"), true);
    const CSNMPConfig beforeDecode = decoded;
    if (decoded.Decode(bytes, false) == 0)
        Check(decoded == beforeDecode);
    else
        CheckRoundTrip(decoded);
}

// The offset of the first configuration record's image in a file, as the reader walks the
// records; none when the file has no such record or is no SNMP file.
std::optional<std::size_t> ConfigImageOffset(std::span<const unsigned char> file)
{
    constexpr std::size_t kHeaderSize = 256;
    constexpr std::size_t kRecordHeadSize = 6;
    if (file.size() < kHeaderSize || std::memcmp(file.data(), "SNMP", 4) != 0 || file[250] != '-' ||
        (file[251] != 'F' && file[251] != 'P') || std::memcmp(file.data() + 252, "-EOH", 4) != 0)
        return std::nullopt;
    std::size_t pos = kHeaderSize;
    while (file.size() - pos >= kRecordHeadSize) {
        const std::uint16_t type = static_cast<std::uint16_t>(file[pos] | file[pos + 1] << 8);
        const std::uint32_t length = static_cast<std::uint32_t>(file[pos + 2] | file[pos + 3] << 8 |
                                                                file[pos + 4] << 16 | file[pos + 5] << 24);
        pos += kRecordHeadSize;
        if (length > file.size() - pos)
            return std::nullopt;
        if (type == SNMPREC_CONFIG)
            return length == kSNMPImageSize ? std::optional<std::size_t>(pos) : std::nullopt;
        pos += length;
    }
    return std::nullopt;
}

bool WriteInput(std::span<const unsigned char> bytes)
{
    QFile file(InputPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) ==
           static_cast<qint64>(bytes.size());
}

// Reads the bytes as a file; true when it read.
bool ReadFile(std::span<const unsigned char> bytes)
{
    if (!WriteInput(bytes))
        return false;
    CSNMPConfig config;
    config.SetContact(QStringLiteral("untouched"), true);
    const CSNMPConfig before = config;
    QString error;
    CAppState state;
    if (ReadSNMPConfigFile(InputPath(), config, state, &error)) {
        CheckRoundTrip(config);
        return true;
    }
    Check(config == before && !error.isEmpty());
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const unsigned char> bytes(data, size);

    DecodeImage(bytes);
    if (size >= kSNMPImageSize) {
        std::array<unsigned char, kSNMPImageSize> image{};
        std::memcpy(image.data(), data, kSNMPImageSize);
        FixCrc(image);
        DecodeImage(image);
    }

    ReadFile(bytes);
    if (const std::optional<std::size_t> at = ConfigImageOffset(bytes)) {
        QByteArray sealed(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
        auto* p = reinterpret_cast<unsigned char*>(sealed.data());
        FixCrc(std::span<unsigned char, kSNMPImageSize>(p + *at, kSNMPImageSize));
        Check(ReadFile(std::span<const unsigned char>(p, size)));
    }
    return 0;
}
