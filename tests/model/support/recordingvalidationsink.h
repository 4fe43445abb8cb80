// A validation sink for tests: installs itself for its lifetime and records every report.
#pragma once

#include "model/validation.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vm::test {

class CRecordingValidationSink final : public IValidationSink
{
public:
    struct Report
    {
        int nError;
        QString text;
        bool bBeep;
    };

    CRecordingValidationSink() { InstallValidationSink(this); }
    ~CRecordingValidationSink() override { InstallValidationSink(nullptr); }
    CRecordingValidationSink(const CRecordingValidationSink&) = delete;
    CRecordingValidationSink& operator=(const CRecordingValidationSink&) = delete;

    void ReportValidationError(int nError, const QString& text, bool bBeep) override
    {
        reports.append({nError, text, bBeep});
    }

    // "16" for a report that beeps, "23q" for a quiet one, joined with commas.
    QString Summary() const
    {
        QStringList parts;
        for (const Report& r : reports)
            parts.append(QString::number(r.nError) + (r.bBeep ? QString() : QStringLiteral("q")));
        return parts.join(QLatin1Char(','));
    }

    QList<Report> reports;
};

} // namespace vm::test
