#include "tools/log/logfilterview.h"

#include "model/context.h"
#include "model/hints.h"
#include "model/velmorantdoc.h"
#include "shell/screenhost.h"
#include "shell/velmorantapp.h"
#include "tools/log/logmodel.h"

#include <QCalendarWidget>

CLogFilterView::CLogFilterView(const ScreenViewArgs& args)
    : CVelmorantFilterView(args), m_host(args.host), m_doc(args.doc)
{
    setObjectName(QStringLiteral("logFilterView"));
    // The day shows beside the caption, with its calendar and its day steps.
    Field().m_bExpanded = true;
    Field().SetDateMode();
    m_lastLogFile = [] {
        CVelmorantApp* app = theApp();
        return app ? app->Services().GetLastLogFile() : QString();
    };
    m_today = [] { return QDate::currentDate(); };
    connect(&Field(), &CCoolEdit::Command, this, &CLogFilterView::OnFieldCommand);
    connect(&m_doc, &CVelmorantDoc::UpdateAllViews, this, &CLogFilterView::OnUpdate);
}

std::unique_ptr<QWidget> CLogFilterView::Create(const ScreenViewArgs& args)
{
    return std::make_unique<CLogFilterView>(args);
}

CContext* CLogFilterView::Context() const
{
    return m_host.GetContext(VIEW_LOG);
}

QDate CLogFilterView::GetFieldDate() const
{
    return Field().GetDate().date();
}

void CLogFilterView::ShowDate(QDate date)
{
    CPopupMonthCal* calendar = Field().GetPopupCalendar();
    if (!calendar || !date.isValid())
        return;
    // The field's text follows the calendar; the notice it sends meanwhile is not the user's choice.
    m_bUpdating = true;
    if (calendar->selectedDate() == date)
        Q_EMIT calendar->clicked(date);
    else
        calendar->setSelectedDate(date);
    m_bUpdating = false;
    Field().update();
}

void CLogFilterView::OnInitialUpdate()
{
    CVelmorantFilterView::OnInitialUpdate();
    CContext* context = Context();
    // A day kept by the screen (the histories) stays; a screen shown for the first time opens on
    // the day of the file written last, else on today.
    QDate date = context ? CLogModel::UnpackDate(context->m_state[0]) : QDate();
    if (!date.isValid())
        date = CLogModel::DateFromLogPath(m_lastLogFile(), m_today());
    ShowDate(date);
    OnFieldCommand(kFieldId, CEN_DATECHANGE);
}

void CLogFilterView::OnUpdate(QObject* sender, int hint, qint64 value)
{
    CVelmorantFilterView::OnUpdate(sender, hint, value);
    if (hint != HINT_SELECTION)
        return;
    if (const CContext* context = Context()) {
        const QDate date = CLogModel::UnpackDate(context->m_state[0]);
        if (date.isValid() && date != GetFieldDate())
            ShowDate(date);
    }
}

void CLogFilterView::OnFieldCommand(int nId, int nCode)
{
    if (nId != kFieldId || nCode != CEN_DATECHANGE || m_bUpdating)
        return;
    CContext* context = Context();
    const QDate date = GetFieldDate();
    if (!context || !date.isValid())
        return;
    const int packed = CLogModel::PackDate(date);
    if (context->m_state[0] == packed)
        return;
    context->m_state[0] = packed;
    Q_EMIT m_doc.UpdateAllViews(this, HINT_REFRESH, 0);
}
