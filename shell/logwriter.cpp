/*
 * Turns a trunk record into one fixed-size entry at the end of its day's file. WriteLogRecord
 * takes the file name from the record's digits or the clock, settles the folder, then opens,
 * writes and closes the file for each record, so no handle stays open between calls. A failed
 * open, write or close goes to ReportFailure.
 */
#include "shell/logwriter.h"

#include "platform/bytes.h"
#include "platform/fileerror.h"
#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <array>
#include <cerrno>

namespace {

// Digits of other scripts are refused, because TwoDigits subtracts the code of '0' and would get a
// wrong number from them.
bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

int TwoDigits(QStringView text, qsizetype at)
{
    return (text[at].unicode() - '0') * 10 + (text[at + 1].unicode() - '0');
}

} // namespace

// An empty function is replaced by the system clock here, so m_today can be called without a
// check.
CLogWriter::CLogWriter(const CSettings& settings, std::function<QDate()> today)
    : m_settings(settings), m_today(today ? std::move(today) : [] { return QDate::currentDate(); })
{}

QString CLogWriter::LogFileName(QStringView record, QDate today)
{
    int year = today.year();
    int month = today.month();
    int day = today.day();
    if (record.size() >= 6 && std::all_of(record.begin(), record.begin() + 6, IsAsciiDigit)) {
        const int yy = TwoDigits(record, 0);
        const int mm = TwoDigits(record, 2);
        const int dd = TwoDigits(record, 4);
        // Digits that name no date must not name a file either.
        if (mm >= 1 && mm <= 12 && dd >= 1 && dd <= 31) {
            // The first digit alone picks the century: "700101" gives 19700101.KYL, "691231" gives
            // 20691231.KYL.
            year = (record[0] > QLatin1Char('6') ? 1900 : 2000) + yy;
            month = mm;
            day = dd;
        }
    }
    return QString::asprintf("%04d%02d%02d.KYL", year, month, day);
}

QString CLogWriter::FitRecord(const QString& record)
{
    return vm::FitToWidth(record, kRecordChars);
}

QString CLogWriter::LogFolder(const QString& setting)
{
    QString folder = setting;
    if (folder.isEmpty()) {
        // Without a base the suffix alone would name a "/Logs/" folder at the root.
        const QString base = CSettings::DefaultBaseFolder();
        if (base.isEmpty())
            return {};
        folder = base + QStringLiteral("/Logs/");
    }
    if (QDir::isRelativePath(folder))
        return {};
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

bool CLogWriter::WriteLogRecord(const QString& record)
{
    const QString name = LogFileName(record, m_today());
    const QString folder = LogFolder(m_settings.LogFileDirectory);
    if (folder.isEmpty()) {
        ReportFailure(m_settings.LogFileDirectory + name, vm::FileCause::BadPath);
        return false;
    }
    const QString path = folder + name;
    m_strLastLogFile = path;

    // A default folder beside the program or in the user's data folder may not exist yet.
    QDir().mkpath(folder);

    std::array<unsigned char, kRecordBytes> bytes{};
    vm::WriteWideLE(bytes, FitRecord(record));

    QFile file(path);
    // Cleared so that an older error is not reported as the cause of this one.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        ReportFailure(path, vm::CauseFromDevice(file, errno));
        return false;
    }
    const qint64 sizeBefore = file.size();
    errno = 0;
    const qint64 written = file.write(reinterpret_cast<const char*>(bytes.data()), kRecordBytes);
    // Kept before the resize below, which may change errno.
    const int writeErrno = errno;
    // With 288 bytes in the file and 100 of the new record written, the file goes back to 288.
    if (written != kRecordBytes) {
        // Part of a record would put every later record of the day off its 144-byte boundary.
        file.resize(sizeBefore);
        ReportFailure(path, vm::CauseFromDevice(file, writeErrno));
        return false;
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        ReportFailure(path, vm::CauseFromDevice(file));
        return false;
    }
    return true;
}

void CLogWriter::ReportFailure(const QString& path, vm::FileCause cause)
{
    if (m_bFailureShown)
        return;
    // Set before the report, so a failure that arises while it is being made stays silent.
    m_bFailureShown = true;
    vm::ReportFileException(IDS_LOG_WRITE_ERROR, path, cause);
}
