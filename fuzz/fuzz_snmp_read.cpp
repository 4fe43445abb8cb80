// Feeds arbitrary bytes to the SNMP configuration file reader and to the image decoder. A read that
// fails leaves the settings as they were; whatever is read encodes and decodes to the same settings.
#include "model/snmpconfig.h"

#include <QDir>
#include <QFile>
#include <array>
#include <cstddef>
#include <cstdint>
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const unsigned char> bytes(data, size);

    CSNMPConfig decoded;
    decoded.SetName(QStringLiteral("before"), true);
    const CSNMPConfig beforeDecode = decoded;
    if (decoded.Decode(bytes, false) == 0)
        Check(decoded == beforeDecode);
    else
        CheckRoundTrip(decoded);

    {
        QFile file(InputPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    CSNMPConfig config;
    config.SetContact(QStringLiteral("untouched"), true);
    const CSNMPConfig before = config;
    QString error;
    CAppState state;
    if (ReadSNMPConfigFile(InputPath(), config, state, &error))
        CheckRoundTrip(config);
    else
        Check(config == before && !error.isEmpty());
    return 0;
}
