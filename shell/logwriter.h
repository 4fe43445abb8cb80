// The daily log files of the Keyvaro's trunk requests. Each record is 72 UTF-16 characters (144
// bytes, little-endian), appended to the file of its own day, "YYYYMMDD.KYL" in the log folder,
// with no header and no separator; the log viewer reads the file as 144-byte records.
#pragma once

#include "platform/fileerror.h"

#include <QDate>
#include <QString>
#include <QStringView>
#include <functional>

class CSettings;

class CLogWriter
{
public:
    static constexpr qsizetype kRecordChars = 72;
    static constexpr qint64 kRecordBytes = 144;

    // today gives the local date for records without a date of their own (tests fix it).
    explicit CLogWriter(const CSettings& settings, std::function<QDate()> today = {});

    // Appends one record to its day's file. False when it was not written; only the first failure
    // of the run is shown to the user, later ones are silent.
    bool WriteLogRecord(const QString& record);

    // Full path of the log file most recently opened for writing; empty before the first record.
    const QString& GetLastLogFile() const { return m_strLastLogFile; }

    // "YYYYMMDD.KYL": the record's own date when it starts with six digits YYMMDD naming a month
    // 1-12 and a day 1-31 (years 70-99 are 19YY, 00-69 are 20YY), else today's.
    static QString LogFileName(QStringView record, QDate today);
    // The record as exactly 72 characters: cut, or padded with blanks, so that every record of
    // the file starts on a 144-byte boundary.
    static QString FitRecord(const QString& record);
    // The folder the files go to, ending with "/": the setting, or the default log folder when
    // the setting is empty. Empty for a relative folder, which would depend on the process's
    // current directory.
    static QString LogFolder(const QString& setting);

private:
    void ReportFailure(const QString& path, vm::FileCause cause);

    const CSettings& m_settings;
    std::function<QDate()> m_today;
    QString m_strLastLogFile;
    bool m_bFailureShown = false;
};
