/*
 * Fills the intercom status grid from one of two column tables and keeps it current through two
 * poll timers and the update hints. A tick or a Refresh asks the data manager for data and draws
 * nothing; the drawing comes later, when OnUpdate gets a message type as its hint and repaints the
 * columns fed by it. The column positions in the tables and the column numbers in OnUpdate
 * therefore belong together. The sort lives in file-level variables, so it outlives the view. Both
 * ways of clearing errors, command and context menu, end in ClearCommErrors.
 */
#include "screens/intercoms/icomstatusview.h"

#include "link/catalogue/namesel.h"
#include "link/datamgr.h"
#include "link/msgtypes.h"
#include "model/hints.h"
#include "model/keyvaroconfig.h"
#include "model/velmorantdoc.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/ui/commands.h"
#include "shell/appservices.h"
#include "shell/velmorantapp.h"

#include <array>
#include <span>

namespace {

using Cmp = GridCompareFunc;
constexpr Cmp kNumber = &CVelmorantGridCtrl::CompareNumber;
constexpr Cmp kText = &CVelmorantGridCtrl::CompareText;

// Fixes the object kind and leaves the two numbers after the field at 0, so a table row states
// just title, field, comparison and, where needed, class and borders.
constexpr GridColumnDesc Column(unsigned int title, int field, Cmp compare,
                                GridCellClass cls = GridCellClass::Default, std::uint32_t borders = 0)
{
    return GridColumnDesc{title, borders, OBJ_INTERCOM, field, 0, 0, cls, compare};
}

constexpr GridColumnDesc kNumberColumn = Column(IDS_COLUMN_ICOM_NUMBER, FLD_OBJECT, kNumber);
constexpr GridColumnDesc kNameColumn = Column(IDS_COLUMN_NAME, FLD_ICOM_NAME_CURRENT, kText);
// The four error columns address consecutive fields from FLD_ICOM_COMM_ERRORS, so offsets 0 to 3
// must keep step with the order of those fields in the model.
constexpr GridColumnDesc kErrorsTo = Column(IDS_COLUMN_ERRORS_TO, FLD_ICOM_COMM_ERRORS + 0, kNumber);
constexpr GridColumnDesc kBerTo = Column(IDS_COLUMN_BER_TO, FLD_ICOM_COMM_ERRORS + 1, kNumber);
constexpr GridColumnDesc kErrorsFrom = Column(IDS_COLUMN_ERRORS_FROM, FLD_ICOM_COMM_ERRORS + 2, kNumber);
constexpr GridColumnDesc kBerFrom = Column(IDS_COLUMN_BER_FROM, FLD_ICOM_COMM_ERRORS + 3, kNumber);

// Columns 2 to 5 hold the error figures and the status starts at 6, as in layout 2. OnUpdate
// redraws by these positions, so a column inserted before them means changing its ranges too.
constexpr std::array kLayout1{
    kNumberColumn,
    kNameColumn,
    kErrorsTo,
    kBerTo,
    kErrorsFrom,
    kBerFrom,
    Column(IDS_STATUS, FLD_ICOM_STATUS, kText, GridCellClass::Default, GCB_LEFT),
};
constexpr std::array kLayout2{
    kNumberColumn,
    kNameColumn,
    kErrorsTo,
    kBerTo,
    kErrorsFrom,
    kBerFrom,
    Column(IDS_COLUMN_OK, FLD_ICOM_STATUS_OK, kText, GridCellClass::Bool, GCB_LEFT),
    Column(IDS_ICOM_TYPE_CUR, FLD_ICOM_STATUS_CUR, kText, GridCellClass::Bool),
    Column(IDS_COLUMN_NEW, FLD_ICOM_STATUS_NEW, kText, GridCellClass::Bool),
    Column(IDS_COLUMN_TYPE, FLD_ICOM_STATUS_TYPE, kText),
    Column(IDS_COLUMN_SIZE, FLD_ICOM_STATUS_SIZE, kNumber),
    Column(IDS_STATUS, FLD_ICOM_STATUS_TEXT, kText),
};

// The first column of the link status, in both layouts.
constexpr int kFirstStatusColumn = 6;

// Shared by every view of this class; -1 makes FillGrid pick the default column.
int s_nSortColumn = -1;
bool s_bSortAscending = true;

} // namespace

CIcomStatusView::CIcomStatusView(const ScreenViewArgs& args)
    : CVelmorantGridView(args), m_host(args.host), m_commands(args.commands), m_dataMgr(args.dataMgr)
{
    setObjectName(QStringLiteral("intercomStatusView"));
    SetColumnWidthValueName(QStringLiteral("IntercomStatusColumnWidths"));
    // Both timers reach the same handler, which tells them apart by their id.
    connect(&m_statusTimer, &CWndTimer::ticked, this, [this](unsigned int id, qint32) { OnTimer(id); });
    connect(&m_errorTimer, &CWndTimer::ticked, this, [this](unsigned int id, qint32) { OnTimer(id); });
}

CIcomStatusView::~CIcomStatusView()
{
    m_statusTimer.Stop();
    m_errorTimer.Stop();
}

std::unique_ptr<QWidget> CIcomStatusView::Create(const ScreenViewArgs& args)
{
    return std::make_unique<CIcomStatusView>(args);
}

int CIcomStatusView::LayoutFor(std::uint16_t flags)
{
    return (flags & CKeyvaroConfig::EnhancedStatus) != 0 ? 2 : 1;
}

int CIcomStatusView::GetRememberedSortColumn()
{
    return s_nSortColumn;
}

void CIcomStatusView::ForgetRememberedSort()
{
    s_nSortColumn = -1;
    s_bSortAscending = true;
}

int CIcomStatusView::ShownIntercoms() const
{
    return ShownIntercomCount(GetDocument(), Settings().VisibleIntercoms);
}

bool CIcomStatusView::IsOnlineAndIdle() const
{
    // A running upload counts as not idle, so polling pauses while the timers keep ticking.
    return m_dataMgr.AppState().GetMode() == MODE_ONLINE && !m_dataMgr.IsUploadProgressRunning();
}

// --- Filling ---

void CIcomStatusView::FillGrid()
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid)
        return;
    // Chosen afresh at each fill, as the ability flags may differ from those of the last one. The
    // width name must follow it before the columns are filled, or widths of the 7-column table
    // would meet the 12-column one.
    m_nLayout = LayoutFor(theKeyvaroConfig().GetFlags());
    SetColumnWidthValueName(QStringLiteral("IntercomStatusColumnWidths%1").arg(m_nLayout));
    SetHelpIdOffset(m_nLayout == 1 ? 0x100 : 0);
    if (m_nLayout == 1)
        FillFromColumnTable(kLayout1, ShownIntercoms());
    else
        FillFromColumnTable(kLayout2, ShownIntercoms());

    // A remembered column can be out of range after a layout change: column 9 of layout 2 does not
    // exist among the 7 of layout 1, so the default takes over.
    if (s_nSortColumn < 0 || s_nSortColumn >= grid->GetColumnCount()) {
        s_nSortColumn = Settings().SortIntercomsByIntercomNumber ? 0 : 1;
        s_bSortAscending = true;
    }
    RestoreSort(s_nSortColumn, s_bSortAscending);
    RouteHeaderContextMenu(*this);
}

void CIcomStatusView::OnInitialUpdate()
{
    CVelmorantGridView::OnInitialUpdate();
    // The timers run whether or not the link is online; OnTimer drops the ticks that come at the
    // wrong moment.
    m_statusTimer.Start(kStatusPollMs);
    m_errorTimer.Start(kErrorPollMs);
}

// --- Polling ---

void CIcomStatusView::ReadErrors()
{
    CRequestScheduler& scheduler = m_dataMgr.GetScheduler();
    // A batch still pending is not asked for again, so a slow link does not pile up requests at
    // every tick.
    if (!scheduler.GetIcomErrorsMgr().HasPending() && m_dataMgr.AreRequestsAllowed())
        m_dataMgr.RequestIntercomErrors();
}

void CIcomStatusView::Refresh()
{
    if (!IsOnlineAndIdle())
        return;
    // Asks for status and errors together, where a timer tick asks for one of them.
    if (!m_dataMgr.GetScheduler().GetIcomStatusMgr().HasPending())
        m_dataMgr.RequestIntercomStatus();
    ReadErrors();
}

void CIcomStatusView::OnTimer(unsigned int nIDEvent)
{
    if (!IsOnlineAndIdle())
        return;
    if (nIDEvent == m_statusTimer.GetTimerId()) {
        if (!m_dataMgr.GetScheduler().GetIcomStatusMgr().HasPending())
            m_dataMgr.RequestIntercomStatus();
    } else if (nIDEvent == m_errorTimer.GetTimerId()) {
        ReadErrors();
    }
}

void CIcomStatusView::OnUpdate(QObject* sender, int hint, qint64 value)
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid)
        return;
    // A rebuild takes the place of the base handling, and the data is asked for at once instead of
    // at the next tick.
    if (hint == HINT_REBUILD) {
        RebuildGrid();
        Refresh();
        return;
    }
    CVelmorantGridView::OnUpdate(sender, hint, value);
    // Taken again after the base call instead of relying on the pointer from before it.
    grid = GetGridCtrl();
    // Message types fit in the low 16 bits. A hint of 0x10000 keeps a bit after the mask and ends
    // here; 0x00FF leaves 0 and goes on.
    if (!grid || (hint & ~0xFFFF) != 0)
        return;
    const auto redraw = [grid](int first, int last) {
        for (int c = first; c <= last && c < grid->GetColumnCount(); ++c)
            grid->RedrawColumn(c);
    };
    switch (static_cast<std::uint32_t>(hint)) {
    case MT_GET_PORT_ERRORS:
        redraw(2, 5);
        break;
    case MT_GET_PORT_STATUS:
    case MT_GET_ICOM_STATUS_EXT:
        redraw(kFirstStatusColumn, grid->GetColumnCount() - 1);
        break;
    case MT_GET_NAMES:
        // For this message the value is the name category; names of other kinds leave the name
        // column alone.
        if (value == kNameCategoryIntercoms)
            redraw(1, 1);
        break;
    case MT_CLEAR_PORT_ERRORS:
        // The cleared counters are read back at once rather than at the next tick.
        if (m_dataMgr.AppState().GetMode() == MODE_ONLINE && !m_dataMgr.IsUploadProgressRunning())
            ReadErrors();
        break;
    default:
        break;
    }
}

void CIcomStatusView::OnColumnClick(int column, bool bAscending)
{
    s_nSortColumn = column;
    s_bSortAscending = bAscending;
}

// --- Clearing the errors ---

void CIcomStatusView::ClearCommErrors()
{
    if (!m_dataMgr.AreRequestsAllowed())
        return;
    CRequestScheduler& scheduler = m_dataMgr.GetScheduler();
    // The context is refreshed before anything is queued, and the worker is woken last, when its
    // work is already waiting.
    scheduler.RefreshRequestContext();
    // Every intercom, whatever is selected.
    scheduler.GetClearIcomErrorsMgr().AddAll();
    scheduler.WakeWorker();
}

bool CIcomStatusView::IsCommandAllowed(unsigned int nID) const
{
    // With an application object its command gate decides; without one, being online is enough.
    if (CVelmorantApp* app = theApp())
        return app->IsCommandEnabled(nID);
    return m_dataMgr.AppState().GetMode() == MODE_ONLINE;
}

bool CIcomStatusView::HasCmdHandler(unsigned int nID)
{
    return nID == ID_INTERCOM_CLEAR_ERRORS || CVelmorantGridView::HasCmdHandler(nID);
}

bool CIcomStatusView::OnCmdMsg(unsigned int nID)
{
    if (nID == ID_INTERCOM_CLEAR_ERRORS) {
        if (IsCommandAllowed(nID))
            ClearCommErrors();
        // Reported as handled even when the gate refused it, so a refused command does not travel
        // on to the base class.
        return true;
    }
    return CVelmorantGridView::OnCmdMsg(nID);
}

// --- Context menu ---

CPopupMenu CIcomStatusView::BuildContextMenu(const IcomSelection& selection) const
{
    CPopupMenu menu;
    if (!CPopupMenu::Load(QStringLiteral("menu133.txt"), menu, nullptr))
        return menu;
    ApplyIntercomMenuTitle(menu, GetDocument(), selection, ShownIntercoms());
    // The baud-rate and COM-port pop-ups and the separator after them.
    for (int n = 0; n < 3; ++n)
        menu.RemoveAt(2);
    // The three removals above go by position and count on the menu as loaded; from here entries
    // go by id, so their order is free.
    menu.RemoveItem(ID_POPUP_VIEW_INTERCOM_STATUS);
    menu.RemoveItem(ID_TRUNK_CLEAR_ALLOCATIONS);
    menu.RemoveItem(ID_EDIT_CANCEL_CHANGES);
    if (m_dataMgr.AppState().GetMode() != MODE_ONLINE) {
        menu.EnableItem(ID_POPUP_VIEW_TRUNK_SUMMARY, false);
        menu.EnableItem(ID_INTERCOM_CLEAR_ERRORS, false);
    }
    return menu;
}

void CIcomStatusView::OnGridContextMenu(const GridCellId& cell, const QPoint& globalPos)
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid)
        return;
    const std::optional<IcomSelection> selection = SelectIntercoms(*grid, cell, ShownIntercoms());
    // Checked before the menu is built: a click that yields no selection, or a selection without a
    // title, opens nothing.
    if (!selection || IntercomMenuTitle(GetDocument(), *selection, ShownIntercoms()).isEmpty())
        return;
    const CPopupMenu menu = BuildContextMenu(*selection);
    if (menu.Items().empty())
        return;
    if (const unsigned int nID = TrackMenu(menu, globalPos))
        RunMenuCommand(nID, *selection);
}

unsigned int CIcomStatusView::TrackMenu(const CPopupMenu& menu, const QPoint& pos)
{
    return TrackPopupMenu(menu, pos, this);
}

void CIcomStatusView::RunMenuCommand(unsigned int nID, const IcomSelection& selection)
{
    if (nID == ID_INTERCOM_CLEAR_ERRORS) {
        // The selection plays no part here; the jumps below use its intercom number.
        ClearCommErrors();
        return;
    }
    RunIntercomJump(nID, selection.nIntercom, m_host, m_commands);
}
