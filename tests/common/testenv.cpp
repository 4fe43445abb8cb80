/*
 * Gives a test program its own surroundings and converts bytes for comparison. InitTestEnvironment
 * puts the settings file and the config and data folders into one temporary folder, which stays
 * the same for the whole process.
 */
#include "common/testenv.h"

#include "platform/profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

namespace vm::test {
namespace {
QTemporaryDir& Dir()
{
    // Created by the first call and removed, with its contents, when statics are destroyed at
    // exit.
    static QTemporaryDir dir;
    return dir;
}
} // namespace

void InitTestEnvironment()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Varnholt"));
    QCoreApplication::setApplicationName(QStringLiteral("Velmorant"));
    QStandardPaths::setTestModeEnabled(true);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Dir().filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(Dir().filePath(QStringLiteral("data"))));
    CProfile::SetInstance(std::make_unique<CProfile>(Dir().filePath(QStringLiteral("settings.ini"))));
}

QString TempDir()
{
    return Dir().path();
}

QString FixturePath(const QString& name)
{
    return QDir(QStringLiteral(VM_FIXTURES_DIR)).filePath(name);
}

QByteArray FromHex(const char* hex)
{
    QByteArray clean(hex);
    clean.replace(' ', QByteArray());
    clean.replace('\n', QByteArray());
    return QByteArray::fromHex(clean);
}

QString ToHex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

QByteArray Bytes(std::span<const unsigned char> data)
{
    return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
}

std::span<const unsigned char> Span(const QByteArray& bytes)
{
    // Borrows the array's memory: the array must outlive the span and stay unmodified meanwhile.
    return {reinterpret_cast<const unsigned char*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

} // namespace vm::test
