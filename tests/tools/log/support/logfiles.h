// Day files of 144-byte log records, as the log writer leaves them, for the log viewer's tests.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace vm::test {

// 72 UTF-16LE characters: the text cut or padded with dots.
inline QByteArray LogRecordBytes(const QString& text)
{
    const QString fitted = text.leftJustified(72, QLatin1Char('.'), true);
    QByteArray bytes;
    bytes.reserve(144);
    for (const QChar c : fitted) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

// The text of record i of the generated files: its number first, so every line differs.
inline QString LogRecordText(qint64 i)
{
    return QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0'));
}

// Appends records first..first+count-1; false when the file cannot be written.
inline bool AppendLogRecords(const QString& path, qint64 first, qint64 count)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    QByteArray bytes;
    for (qint64 i = first; i < first + count; ++i)
        bytes += LogRecordBytes(LogRecordText(i));
    return file.write(bytes) == bytes.size();
}

// A fresh, empty folder under the parent.
inline QString NewLogFolder(const QString& parent, const QString& name)
{
    QDir dir(parent);
    QDir(dir.filePath(name)).removeRecursively();
    dir.mkpath(name);
    return dir.filePath(name) + QLatin1Char('/');
}

} // namespace vm::test
