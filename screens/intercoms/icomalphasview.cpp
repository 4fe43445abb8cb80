/*
 * Shows the document's alphas as grid rows, one per key, and hides the rows outside the intercom
 * and type filter instead of removing them. The key is stored as the object index of a row's
 * cells, so filtering and removal work from the grid alone, while m_shown holds the keys that have
 * a row and must change together with the rows. FillGrid sets up the columns, loads the rows,
 * restores the sort and applies the filter; later changes come as hints to OnUpdate. A timer
 * drives Refresh, which requests the filtered alphas while the system is online and no upload
 * runs.
 */
#include "screens/intercoms/icomalphasview.h"

#include "link/catalogue/namesel.h"
#include "link/datamgr.h"
#include "link/msgtypes.h"
#include "model/assign.h"
#include "model/context.h"
#include "model/hints.h"
#include "model/velmorantdoc.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/ui/commands.h"
#include "shell/appservices.h"
#include "shell/screenhost.h"

#include <QHeaderView>
#include <QScrollBar>
#include <array>
#include <vector>

namespace {

using Cmp = GridCompareFunc;
constexpr Cmp kNumber = &CVelmorantGridCtrl::CompareNumber;
constexpr Cmp kText = &CVelmorantGridCtrl::CompareText;

constexpr GridColumnDesc Column(unsigned int title, int field, Cmp compare)
{
    return GridColumnDesc{title, 0, OBJ_ALPHA, field, 0, 0, GridCellClass::Default, compare};
}

// The order here fixes the column numbers; kNameColumn and kAlphaColumn must be changed with it,
// or the wrong column is redrawn when names arrive.
constexpr std::array<GridColumnDesc, CIcomAlphasView::kColumns> kColumnTable{
    Column(IDS_COLUMN_ICOM_NUMBER, FLD_ALPHA_ICOM, kNumber),
    Column(IDS_COLUMN_NAME, FLD_ICOM_NAME_CURRENT, kText),
    Column(IDS_COLUMN_FN_TYPE, FLD_ALPHA_TYPE, kText),
    Column(IDS_COLUMN_ALPHA_NUMBER, FLD_ALPHA_INDEX, kNumber),
    Column(IDS_COLUMN_ALPHA, FLD_ALPHA_NAME, kText),
};
constexpr int kNameColumn = 1;
constexpr int kAlphaColumn = 4;

// Kept outside the class, so the sort outlives a view and is shared by its instances until
// ForgetRememberedSort. A column of -1 means none is remembered.
int s_nSortColumn = -1;
bool s_bSortAscending = true;

// The top byte of a key is the intercom and the next byte the type: 0x05020010 belongs to intercom
// 5, type 2.
int KeyIntercom(std::uint32_t key)
{
    return static_cast<int>(key >> 24);
}

int KeyType(std::uint32_t key)
{
    return static_cast<int>((key >> 16) & 0xFF);
}

} // namespace

CIcomAlphasView::CIcomAlphasView(const ScreenViewArgs& args)
    : CVelmorantGridView(args), m_host(args.host), m_commands(args.commands), m_dataMgr(args.dataMgr)
{
    setObjectName(QStringLiteral("intercomAlphasView"));
    SetColumnWidthValueName(QStringLiteral("IntercomAlphaColumnWidths"));
    connect(&m_refreshTimer, &CWndTimer::ticked, this, [this](unsigned int, qint32) { Refresh(); });
}

CIcomAlphasView::~CIcomAlphasView()
{
    m_refreshTimer.Stop();
    m_shown.clear();
}

std::unique_ptr<QWidget> CIcomAlphasView::Create(const ScreenViewArgs& args)
{
    return std::make_unique<CIcomAlphasView>(args);
}

int CIcomAlphasView::GetRememberedSortColumn()
{
    return s_nSortColumn;
}

void CIcomAlphasView::ForgetRememberedSort()
{
    s_nSortColumn = -1;
    s_bSortAscending = true;
}

bool CIcomAlphasView::MatchesFilter(std::uint32_t key, int nIntercom, int nType)
{
    // -1 matches anything, and both tests must pass. With intercom 5 and type -1, key 0x05020010
    // matches; with intercom 5 and type 3 it does not.
    return (nIntercom == -1 || nIntercom == KeyIntercom(key)) && (nType == -1 || nType == KeyType(key));
}

int CIcomAlphasView::ShownIntercoms() const
{
    return ShownIntercomCount(GetDocument(), Settings().VisibleIntercoms);
}

bool CIcomAlphasView::IsOnlineAndIdle() const
{
    return m_dataMgr.AppState().GetMode() == MODE_ONLINE && !m_dataMgr.IsUploadProgressRunning();
}

CContext* CIcomAlphasView::Context() const
{
    // This is the context of the alphas screen itself, whichever screen is current.
    return m_host.GetContext(VIEW_INTERCOM_ALPHAS);
}

int CIcomAlphasView::FilterIntercom() const
{
    const CContext* context = Context();
    return context ? context->m_state[0] : -1;
}

int CIcomAlphasView::FilterType() const
{
    const CContext* context = Context();
    return context ? context->m_state[1] : -1;
}

// --- Rows ---

bool CIcomAlphasView::IsShowable(std::uint32_t key) const
{
    // Intercoms count from 0, so with 4 shown, keys of intercoms 0 to 3 can have a row. The
    // document must still hold the alpha as well.
    return GetDocument().GetAlpha(key) && KeyIntercom(key) < ShownIntercoms();
}

void CIcomAlphasView::SetUpRow(int row, std::uint32_t key)
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    for (int c = 0; c < kColumns; ++c) {
        const GridColumnDesc& d = kColumnTable[static_cast<std::size_t>(c)];
        CVelmorantGridCell& cell = grid->Cell(row, c);
        // Reads the fixed column count, so FillGrid has to set that before any row is loaded. The
        // cells receive an address to read from, not a text.
        cell.readOnly = c >= grid->GetFixedColumnCount();
        // A key with intercom 128 or above turns negative as an int; casting the index back to 32
        // bits unsigned restores it exactly.
        cell.object = CObjSpec(OBJ_ALPHA, static_cast<int>(key), d.objectField);
        cell.column = CObjSpec(0, 0, 0);
    }
}

bool CIcomAlphasView::AddAlphaRow(std::uint32_t key)
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    // False covers a key that already has a row as well as one that may not be shown; OnUpdate
    // looks in m_shown to tell the two apart.
    if (!grid || m_shown.count(key) != 0 || !IsShowable(key))
        return false;
    m_shown.insert(key);
    const int row = grid->AppendRow();
    SetUpRow(row, key);
    // A row outside the filter is still added, hidden, so a later filter change can reveal it
    // without asking the document again.
    grid->SetRowHidden(row, !MatchesFilter(key, FilterIntercom(), FilterType()));
    return true;
}

bool CIcomAlphasView::RemoveAlphaRow(std::uint32_t key)
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid || m_shown.erase(key) == 0)
        return false;
    // Sorting moves rows, so the row is searched by its key and no row number is remembered.
    for (int row = CVelmorantGridCtrl::kFixedRows; row < grid->GetRowCount(); ++row) {
        if (static_cast<std::uint32_t>(grid->Cell(row, 0).object.m_nIndex) == key)
            return grid->DeleteRow(row);
    }
    return false;
}

void CIcomAlphasView::ReloadRows()
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid)
        return;
    grid->setUpdatesEnabled(false);
    // The set is emptied along with the rows; a key left behind would make AddAlphaRow refuse that
    // alpha later. This method neither sorts nor filters, so its callers do both afterwards.
    m_shown.clear();
    std::vector<std::uint32_t> keys;
    for (const auto& [key, alpha] : GetDocument().GetAlphaMap()) {
        if (IsShowable(key))
            keys.push_back(key);
    }
    // One resize for all the rows: the rows appended one by one are the hints' business.
    grid->SetRowCount(CVelmorantGridCtrl::kFixedRows);
    grid->SetRowCount(CVelmorantGridCtrl::kFixedRows + static_cast<int>(keys.size()));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        m_shown.insert(keys[i]);
        SetUpRow(CVelmorantGridCtrl::kFixedRows + static_cast<int>(i), keys[i]);
    }
    grid->setUpdatesEnabled(true);
}

void CIcomAlphasView::ApplyFilter()
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid)
        return;
    const int intercom = FilterIntercom();
    const int type = FilterType();
    grid->setUpdatesEnabled(false);
    for (int row = CVelmorantGridCtrl::kFixedRows; row < grid->GetRowCount(); ++row) {
        const auto key = static_cast<std::uint32_t>(grid->Cell(row, 0).object.m_nIndex);
        const bool hidden = !MatchesFilter(key, intercom, type);
        // Only rows whose state differs are touched, which spares the grid needless work when the
        // filter barely changes.
        if (grid->IsRowHidden(row) != hidden)
            grid->SetRowHidden(row, hidden);
    }
    grid->setUpdatesEnabled(true);
    grid->viewport()->update();
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->value());
}

// --- Filling ---

void CIcomAlphasView::FillGrid()
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid)
        return;
    grid->SetFixedColumnCount(1);
    grid->SetColumnCount(kColumns);
    grid->SetRowCount(CVelmorantGridCtrl::kFixedRows);
    for (int c = 0; c < kColumns; ++c) {
        const GridColumnDesc& d = kColumnTable[static_cast<std::size_t>(c)];
        grid->SetHeaderText(c, vm::LoadString(d.titleId));
        grid->SetColumnCompare(c, d.compare);
    }
    ReloadRows();
    RestoreSort(s_nSortColumn, s_bSortAscending);
    // Called directly, with no sender, to apply the filter to the fresh rows of this view without
    // disturbing the others.
    OnUpdate(nullptr, HINT_REFRESH, 0);
}

void CIcomAlphasView::OnInitialUpdate()
{
    CVelmorantGridView::OnInitialUpdate();
    m_refreshTimer.Start(kRefreshMs);
}

void CIcomAlphasView::OnColumnClick(int column, bool bAscending)
{
    // Stores the choice for the next FillGrid; the sorting is not done here.
    s_nSortColumn = column;
    s_bSortAscending = bAscending;
}

// --- Polling and updates ---

void CIcomAlphasView::Refresh()
{
    if (!IsOnlineAndIdle())
        return;
    const int intercom = FilterIntercom();
    const int type = FilterType();
    // A word from the history that names nothing asks for nothing.
    if (intercom < -1 || intercom >= ShownIntercoms() || type < -1 || type >= CAssign::NUM_TYPES)
        return;
    m_dataMgr.RequestAlphas(type, intercom);
}

void CIcomAlphasView::OnUpdate(QObject* sender, int hint, qint64 value)
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid)
        return;
    CVelmorantGridView::OnUpdate(sender, hint, value);
    // The pointer is fetched again because the base handler may have rebuilt the grid, and the old
    // one must not be used after that.
    grid = GetGridCtrl();
    if (!grid)
        return;
    switch (hint) {
    case HINT_REFRESH:
        ApplyFilter();
        return;
    case HINT_ALPHA_SET: {
        const auto key = static_cast<std::uint32_t>(value);
        if (AddAlphaRow(key))
            InvalidateGridView();
        else if (m_shown.count(key) != 0)
            // A renamed alpha keeps its row; the cell reads the new name when it is drawn.
            grid->viewport()->update();
        return;
    }
    case HINT_ALPHA_REMOVED:
        if (RemoveAlphaRow(static_cast<std::uint32_t>(value)))
            InvalidateGridView();
        return;
    case HINT_REBUILD:
    case HINT_ALPHAS_LOADED:
        // The rows follow what the document holds now: none after a rebuild for going online (they
        // come back as the alphas arrive), all of them after a changed preference or a file read.
        ReloadRows();
        // Reloading puts the rows in the order of the document's map, so the current sort is
        // applied again. The filter comes last and works on the final row positions.
        if (grid->GetSortColumn() >= 0)
            grid->SortItems(grid->GetSortColumn(), grid->GetSortAscending());
        ApplyFilter();
        return;
    default:
        break;
    }
    if (hint == static_cast<int>(MT_GET_NAMES))
        grid->RedrawColumn(value == kNameCategoryIntercoms ? kNameColumn : kAlphaColumn);
}

// --- Context menu ---

CPopupMenu CIcomAlphasView::BuildContextMenu(int nIntercom) const
{
    CPopupMenu menu;
    // An empty menu tells OnGridContextMenu to show nothing.
    if (!CPopupMenu::Load(QStringLiteral("menu133.txt"), menu, nullptr))
        return menu;
    IcomSelection selection;
    selection.nIntercom = nIntercom;
    if (!ApplyIntercomMenuTitle(menu, GetDocument(), selection, ShownIntercoms()))
        return CPopupMenu();
    // The baud-rate and COM-port pop-ups and the separator after them, the commands that do not
    // concern alphas, and the separator that followed those.
    for (int i = 0; i < 3; ++i)
        menu.RemoveAt(2);
    menu.RemoveItem(ID_INTERCOM_CLEAR_ERRORS);
    menu.RemoveItem(ID_TRUNK_CLEAR_ALLOCATIONS);
    menu.RemoveItem(ID_EDIT_CANCEL_CHANGES);
    // Position 2 is the leftover separator only after the removals above, so this sequence depends
    // on the item order in the menu file.
    menu.RemoveAt(2);
    if (m_dataMgr.AppState().GetMode() != MODE_ONLINE) {
        menu.EnableItem(ID_POPUP_VIEW_TRUNK_SUMMARY, false);
        menu.EnableItem(ID_POPUP_VIEW_INTERCOM_STATUS, false);
    }
    return menu;
}

void CIcomAlphasView::OnGridContextMenu(const GridCellId& cell, const QPoint& globalPos)
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid || !grid->IsValid(cell) || cell.row < CVelmorantGridCtrl::kFixedRows)
        return;
    const std::vector<GridCellId> selected = grid->GetSelectedCells();
    // A selection spanning several rows gets no menu, since the commands apply to one intercom. An
    // empty selection passes, and the clicked cell decides.
    for (const GridCellId& other : selected) {
        if (other.row != selected.front().row)
            return;
    }
    const CVelmorantGridCell& clicked = grid->Cell(cell.row, cell.col);
    if (clicked.object.m_nKind != OBJ_ALPHA)
        return;
    const int intercom = KeyIntercom(static_cast<std::uint32_t>(clicked.object.m_nIndex));
    const CPopupMenu menu = BuildContextMenu(intercom);
    if (menu.Items().empty())
        return;
    // A result of 0 means nothing was chosen.
    if (const unsigned int nID = TrackMenu(menu, globalPos))
        RunMenuCommand(nID, intercom);
}

unsigned int CIcomAlphasView::TrackMenu(const CPopupMenu& menu, const QPoint& pos)
{
    return TrackPopupMenu(menu, pos, this);
}

void CIcomAlphasView::RunMenuCommand(unsigned int nID, int nIntercom)
{
    if (nID != ID_POPUP_VIEW_ALPHAS) {
        RunIntercomJump(nID, nIntercom, m_host, m_commands);
        return;
    }
    CContext* context = Context();
    // If the screen already filters by this intercom, nothing happens: the type filter stays and
    // no history entry is added.
    if (!context || context->m_state[0] == nIntercom)
        return;
    // The context is pushed before its words change, so the history receives the filter the user
    // is leaving.
    m_host.PushHistory(*context);
    context->m_state[0] = nIntercom;
    // The type is opened to all, so the jump shows the intercom's alphas of each type, whatever
    // was filtered before.
    context->m_state[1] = -1;
    // The filter pane shows the new choice; the refresh applies it here and asks for its alphas.
    GetDocument().UpdateAllViews(this, HINT_SELECTION, 0);
    GetDocument().UpdateAllViews(this, HINT_REFRESH, 0);
}
