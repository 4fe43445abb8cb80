// The log viewer's filter pane: a date field whose day is the log screen's context (state word 0,
// year << 16 | month << 8 | day). Choosing a day stores it there and refreshes the views; a change
// of the context from elsewhere (Ctrl+PgUp/PgDn, the histories) shows in the field. UI thread only.
#pragma once

#include "screens/filter/velmorantfilterview.h"

#include <QDate>
#include <functional>

class CContext;
class CVelmorantDoc;

class CLogFilterView final : public CVelmorantFilterView
{
    Q_OBJECT

public:
    explicit CLogFilterView(const ScreenViewArgs& args);

    static std::unique_ptr<QWidget> Create(const ScreenViewArgs& args);

    // Where the first day comes from when the context holds none: the log file written last in this
    // run (the application's by default), and today.
    void SetLastLogFileSource(std::function<QString()> source) { m_lastLogFile = std::move(source); }
    void SetToday(std::function<QDate()> today) { m_today = std::move(today); }

    void OnInitialUpdate() override;
    void OnUpdate(QObject* sender, int hint, qint64 value) override;

    // The day the field shows.
    QDate GetFieldDate() const;

private:
    CContext* Context() const;
    // Shows the day in the field without taking it as the user's choice.
    void ShowDate(QDate date);
    void OnFieldCommand(int nId, int nCode);

    IScreenHost& m_host;
    CVelmorantDoc& m_doc;
    std::function<QString()> m_lastLogFile;
    std::function<QDate()> m_today;
};
