/*
 * Shows the trunks in a grid, keeps them current while online and lets the user edit their ends,
 * flags and fixed assignments. Two timers ask the data manager for status and definitions; news of
 * replies comes back through OnUpdate, which redraws just the columns concerned. A filter kept in
 * the screen's context hides the rows of trunks that do not use a chosen intercom. The context
 * menu is a copy of a loaded table, cut down to suit the selection, and its MenuSubject carries
 * what was selected on to RunMenuCommand. Edits go to the document through SetCellText, inside an
 * undo group where several writes belong together.
 */
#include "screens/trunks/trunkdefsview.h"

#include "shell/trunkoperations.h"

#include "link/datamgr.h"
#include "link/msgtypes.h"
#include "model/assignment.h"
#include "model/context.h"
#include "model/hints.h"
#include "model/keyvaroconfig.h"
#include "model/undo.h"
#include "model/velmorantdoc.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/ui/commands.h"
#include "platform/ui/wndtimer.h"
#include "platform/uiservices.h"
#include "screens/trunks/trunksummfilterview.h"
#include "shell/appservices.h"
#include "shell/screenhost.h"
#include "shell/velmorantapp.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QScrollBar>
#include <algorithm>

using namespace trunkmenu;

namespace {

// The category code of the intercom names in a names reply's hint.
constexpr qint64 kIntercomNameCategory = 7;

// The first kind and field name the trunk value, the second pair the part of it to show: columns
// 2, 3 and 4 all read end 1, as intercom name, port and alpha. OnUpdate redraws by fixed column
// numbers (1 for the state, 2 and 5 for intercom names, 4, 7, 11 and 13 for alpha names), so
// moving a column here means changing those numbers too.
constexpr std::array<GridColumnDesc, CTrunkDefsView::kColumns> kColumnTable{{
    {IDS_COLUMN_TRUNK_NUMBER, 0, OBJ_TRUNK, FLD_OBJECT, 0, 0, GridCellClass::Default,
     &CVelmorantGridCtrl::CompareNumber},
    {IDS_COLUMN_TRUNK_STATE, 0, OBJ_TRUNK, FLD_TRUNK_STATE, 0, 0, GridCellClass::Default,
     &CVelmorantGridCtrl::CompareText},
    {IDS_COLUMN_ICOM1, GCB_LEFT, OBJ_TRUNK, FLD_TRUNK_END1, OBJ_ALPHA, FLD_ICOM_NAME_CURRENT,
     GridCellClass::Default, &CVelmorantGridCtrl::CompareText},
    {IDS_COLUMN_PORT, 0, OBJ_TRUNK, FLD_TRUNK_END1, OBJ_ALPHA, FLD_ALPHA_ASSIGNMENT, GridCellClass::Default,
     &CVelmorantGridCtrl::CompareText},
    {IDS_COLUMN_ALPHA, 0, OBJ_TRUNK, FLD_TRUNK_END1, OBJ_ALPHA, FLD_ALPHA_NAME, GridCellClass::Default,
     &CVelmorantGridCtrl::CompareText},
    {IDS_COLUMN_ICOM2, GCB_LEFT, OBJ_TRUNK, FLD_TRUNK_END2, OBJ_ALPHA, FLD_ICOM_NAME_CURRENT,
     GridCellClass::Default, &CVelmorantGridCtrl::CompareText},
    {IDS_COLUMN_PORT, 0, OBJ_TRUNK, FLD_TRUNK_END2, OBJ_ALPHA, FLD_ALPHA_ASSIGNMENT, GridCellClass::Default,
     &CVelmorantGridCtrl::CompareText},
    {IDS_COLUMN_ALPHA, 0, OBJ_TRUNK, FLD_TRUNK_END2, OBJ_ALPHA, FLD_ALPHA_NAME, GridCellClass::Default,
     &CVelmorantGridCtrl::CompareText},
    {IDS_COLUMN_CASCADABLE, GCB_LEFT, OBJ_TRUNK, FLD_TRUNK_CASCADABLE, 0, 0, GridCellClass::Bool,
     &CVelmorantGridCtrl::CompareText},
    {IDS_COLUMN_FIXED, 0, OBJ_TRUNK, FLD_TRUNK_FIXED, 0, 0, GridCellClass::Bool,
     &CVelmorantGridCtrl::CompareText},
    {IDS_COLUMN_ASSIGN1, GCB_LEFT, OBJ_TRUNK, FLD_TRUNK_FIXED_ASSIGN1, OBJ_ALPHA, FLD_ALPHA_ASSIGNMENT,
     GridCellClass::Default, &CVelmorantGridCtrl::CompareText},
    {IDS_COLUMN_ALPHA, 0, OBJ_TRUNK, FLD_TRUNK_FIXED_ASSIGN1, OBJ_ALPHA, FLD_ALPHA_NAME,
     GridCellClass::Default, &CVelmorantGridCtrl::CompareText},
    {IDS_COLUMN_ASSIGN2, GCB_LEFT, OBJ_TRUNK, FLD_TRUNK_FIXED_ASSIGN2, OBJ_ALPHA, FLD_ALPHA_ASSIGNMENT,
     GridCellClass::Default, &CVelmorantGridCtrl::CompareText},
    {IDS_COLUMN_ALPHA, 0, OBJ_TRUNK, FLD_TRUNK_FIXED_ASSIGN2, OBJ_ALPHA, FLD_ALPHA_NAME,
     GridCellClass::Default, &CVelmorantGridCtrl::CompareText},
}};

// A range test, which holds as long as the ids of both ends and both fixed assignments lie
// together and the two flag ids lie outside. BuildContextMenu asks this before IsFlagField.
bool IsAssignField(int field)
{
    return field >= FLD_TRUNK_END1 && field <= FLD_TRUNK_FIXED_ASSIGN2;
}

bool IsFlagField(int field)
{
    return field == FLD_TRUNK_CASCADABLE || field == FLD_TRUNK_FIXED;
}

// The names of the commands only the menus know.
constexpr std::pair<const char*, unsigned int> kPopupNames[] = {
    {"ID_POPUP_SELECTED_TRUNK", ID_POPUP_SELECTED_TRUNK},
    {"ID_POPUP_SET_CASCADE_FLAG", ID_POPUP_SET_CASCADE_FLAG},
    {"ID_POPUP_CLEAR_CASCADE_FLAG", ID_POPUP_CLEAR_CASCADE_FLAG},
    {"ID_POPUP_SET_FIXED_FLAG", ID_POPUP_SET_FIXED_FLAG},
    {"ID_POPUP_CLEAR_FIXED_FLAG", ID_POPUP_CLEAR_FIXED_FLAG},
    {"ID_POPUP_SELECTED_INTERCOM", ID_POPUP_SELECTED_INTERCOM},
    {"ID_POPUP_VIEW_TRUNK_DEFINITIONS", ID_POPUP_VIEW_TRUNK_DEFINITIONS},
    {"ID_POPUP_VIEW_TRUNK_SUMMARY", ID_POPUP_VIEW_TRUNK_SUMMARY},
    {"ID_POPUP_VIEW_INTERCOM_SETUP", ID_POPUP_VIEW_INTERCOM_SETUP},
    {"ID_POPUP_VIEW_INTERCOM_STATUS", ID_POPUP_VIEW_INTERCOM_STATUS},
    {"ID_POPUP_VIEW_ALPHAS", ID_POPUP_VIEW_ALPHAS},
    {"ID_POPUP_CHOOSE_NEW_ASSIGNMENT", ID_POPUP_CHOOSE_NEW_ASSIGNMENT},
};

// The trunk menu with every item, in its order, as the menu table gives it (read once).
const Menu& FullTrunkMenu()
{
    // An empty result from a failed load is kept as well, and BuildContextMenu then gives no menu.
    // Callers get a const reference and must copy it before removing items.
    static const Menu menu = LoadMenuTable(QStringLiteral(":/vm/menus/menu138.txt"));
    return menu;
}

// Removes an item and the separator just before it.
void RemoveWithSeparatorBefore(Menu& menu, unsigned int id)
{
    const int pos = Find(menu, id);
    if (pos < 0)
        return;
    // After the removal the entry before still sits at pos - 1, so the separator can be looked up
    // there. With the item at 7 and a separator at 6, both go.
    RemoveAt(menu, pos);
    if (pos > 0 && menu[static_cast<std::size_t>(pos - 1)].id == 0)
        RemoveAt(menu, pos - 1);
}

// Removes a pair of flag items and one separator beside them.
void RemoveFlagPair(Menu& menu, unsigned int set, unsigned int clear)
{
    const int pos = Find(menu, set);
    if (pos < 0)
        return;
    // Once the set item is gone its successor moves to pos. With the clear item directly behind,
    // removing that too leaves pos at the first entry after the pair.
    RemoveAt(menu, pos);
    Remove(menu, clear);
    // One separator goes and the other stays, so that the blocks on both sides of the pair remain
    // parted. The one before is taken only if none follows.
    if (pos < static_cast<int>(menu.size()) && menu[static_cast<std::size_t>(pos)].id == 0)
        RemoveAt(menu, pos);
    else if (pos > 0 && menu[static_cast<std::size_t>(pos - 1)].id == 0)
        RemoveAt(menu, pos - 1);
}

} // namespace

// --- The menu model ---

namespace trunkmenu {

// Returns the position, or -1. Id 0 marks separators, so a search for it is refused instead of
// finding the first separator.
int Find(const Menu& menu, unsigned int id)
{
    if (id == 0)
        return -1;
    for (std::size_t i = 0; i < menu.size(); ++i) {
        if (menu[i].id == id)
            return static_cast<int>(i);
    }
    return -1;
}

// A position outside the menu is ignored, which lets callers pass the -1 of a failed Find straight
// in.
void RemoveAt(Menu& menu, int pos)
{
    if (pos >= 0 && pos < static_cast<int>(menu.size()))
        menu.erase(menu.begin() + pos);
}

void Remove(Menu& menu, unsigned int id)
{
    RemoveAt(menu, Find(menu, id));
}

void Grey(Menu& menu, unsigned int id)
{
    if (const int pos = Find(menu, id); pos >= 0)
        menu[static_cast<std::size_t>(pos)].enabled = false;
}

// Turns a placeholder item into a heading: it gets the text and is disabled, so the user cannot
// choose it.
void SetTitle(Menu& menu, unsigned int id, const QString& text)
{
    if (const int pos = Find(menu, id); pos >= 0) {
        menu[static_cast<std::size_t>(pos)].text = text;
        menu[static_cast<std::size_t>(pos)].enabled = false;
    }
}

// Builds a copy without leading, doubled or trailing separators: separator, A, separator,
// separator, B, separator becomes A, separator, B.
void TidySeparators(Menu& menu)
{
    Menu tidy;
    for (const MenuItem& item : menu) {
        if (item.id == 0 && (tidy.empty() || tidy.back().id == 0))
            continue;
        tidy.push_back(item);
    }
    while (!tidy.empty() && tidy.back().id == 0)
        tidy.pop_back();
    menu = std::move(tidy);
}

// Lists disabled items and headings too, so an empty result means that there is nothing but
// separators.
std::vector<unsigned int> Commands(const Menu& menu)
{
    std::vector<unsigned int> ids;
    for (const MenuItem& item : menu) {
        if (item.id != 0)
            ids.push_back(item.id);
    }
    return ids;
}

unsigned int TrackMenu(const Menu& menu, const QPoint& globalPos, QWidget* parent)
{
    QMenu popup(parent);
    for (const MenuItem& item : menu) {
        if (item.id == 0) {
            popup.addSeparator();
            continue;
        }
        QAction* action = popup.addAction(item.text);
        action->setData(item.id);
        action->setEnabled(item.enabled);
        if (item.isDefault)
            popup.setDefaultAction(action);
    }
    // exec blocks until the menu closes and returns null when it is dismissed. That becomes 0,
    // which no real item can have, as 0 is the id of separators.
    const QAction* chosen = popup.exec(globalPos);
    return chosen ? chosen->data().toUInt() : 0u;
}

// Reads one entry per line: a command name, a tab and the text. Blank lines, lines starting with #
// and POPUP lines are skipped, and SEPARATOR gives an entry with id 0. A file that cannot be
// opened gives an empty menu.
Menu LoadMenuTable(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    Menu menu;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        const QString& head = fields.at(0);
        if (head == QLatin1String("POPUP"))
            continue;
        if (head == QLatin1String("SEPARATOR")) {
            menu.push_back({});
            continue;
        }
        unsigned int id = CommandIdFromName(head);
        // The local names are looked up after the general ones and win when both know a name.
        for (const auto& [name, popupId] : kPopupNames) {
            if (head == QLatin1String(name))
                id = popupId;
        }
        // A line that names no command or has no text makes the table unusable.
        if (id == 0 || fields.size() != 2 || fields.at(1).isEmpty())
            return {};
        menu.push_back({id, fields.at(1)});
    }
    return menu;
}

QString IntercomTitle(const CVelmorantDoc& doc, int nIntercom)
{
    // An intercom without a name is shown by its one-based number, so index 4 reads #5.
    QString name = doc.GetIntercomName(nIntercom, theKeyvaroConfig().GetAlphaSize(), true, false);
    if (name.isEmpty())
        name = QStringLiteral("#%1").arg(nIntercom + 1);
    return vm::LoadString(IDS_SELECTED_INTERCOM).arg(name);
}

} // namespace trunkmenu

// Returns whether the command is one of these three, not whether it was carried out, so the caller
// stops looking for a handler. nArgument is an intercom for clearing allocations and a trunk for
// the maintenance commands; -1 names none.
bool RunTrunkFrameCommand(unsigned int nID, IFrameCommandPoster& commands, int nArgument)
{
    if (nID != ID_TRUNK_CLEAR_ALLOCATIONS && nID != ID_TRUNK_SET_MAINTENANCE_MODE &&
        nID != ID_TRUNK_CLEAR_MAINTENANCE_MODE)
        return false;
    // A disabled command is taken as handled and dropped here, so it goes no further.
    if (CVelmorantApp* app = theApp(); app && !app->IsCommandEnabled(nID))
        return true;
    // The command poster may also be able to run the operation directly, and only then does
    // nArgument reach it. Otherwise the plain command is posted without it.
    auto* actions = dynamic_cast<ITrunkOperations*>(&commands);
    if (!actions) {
        // The frame then asks for the intercom or trunk itself.
        commands.PostCommand(nID);
        return true;
    }
    if (nID == ID_TRUNK_CLEAR_ALLOCATIONS)
        actions->ClearAllocations(nArgument);
    else if (nID == ID_TRUNK_SET_MAINTENANCE_MODE)
        actions->SetMaintenanceMode(nArgument);
    else
        actions->ClearMaintenanceMode(nArgument);
    return true;
}

// --- The view ---

int CTrunkDefsView::s_nSortColumn = -1;
// Static like the sort column, so the order chosen in one view carries over to the next one
// created. A column of -1 leaves the rows in the order of filling.
bool CTrunkDefsView::s_bSortAscending = true;

// The timers are children of the view and tick into it. They are connected here but do not run
// until OnInitialUpdate.
CTrunkDefsView::CTrunkDefsView(const ScreenViewArgs& args)
    : CVelmorantGridView(args), m_commands(args.commands), m_dataMgr(args.dataMgr),
      m_pStatusTimer(new CWndTimer(this)), m_pDefsTimer(new CWndTimer(this))
{
    setObjectName(QStringLiteral("trunkDefsView"));
    SetColumnWidthValueName(QStringLiteral("TrunkDefinitionColumnWidths"));
    connect(m_pStatusTimer, &CWndTimer::ticked, this, [this] { OnStatusTick(); });
    connect(m_pDefsTimer, &CWndTimer::ticked, this, [this] { OnDefinitionsTick(); });
}

CTrunkDefsView::~CTrunkDefsView()
{
    // Stopped by hand because the QObject base deletes its children only after this class's own
    // part is gone, and a tick must not reach the view by then.
    m_pStatusTimer->Stop();
    m_pDefsTimer->Stop();
}

std::unique_ptr<QWidget> CTrunkDefsView::Create(const ScreenViewArgs& args)
{
    return std::make_unique<CTrunkDefsView>(args);
}

CContext* CTrunkDefsView::Context(int kind) const
{
    // Null before the view has a host, so callers test the result.
    return Host() ? Host()->GetContext(kind) : nullptr;
}

bool CTrunkDefsView::IsOnline() const
{
    return GetDocument().AppState().GetMode() == MODE_ONLINE;
}

bool CTrunkDefsView::IsBusy() const
{
    return m_dataMgr.IsUploadProgressRunning();
}

int CTrunkDefsView::VisibleTrunkRows() const
{
    // Serves both as the number of rows in the grid and as the upper bound for trunk indexes in
    // the menu code. A negative setting counts as 0.
    return std::max(0, std::min(Settings().VisibleTrunks, GetDocument().GetObjectCount(OBJ_TRUNK)));
}

// --- Building ---

void CTrunkDefsView::FillGrid()
{
    // While the flag is set OnUpdate returns at once, so that hints raised during filling or
    // sorting do not touch a half-built grid. It must be cleared before the refresh at the end,
    // which would otherwise be ignored and leave the filter unapplied.
    m_bFilling = true;
    FillFromColumnTable(kColumnTable, VisibleTrunkRows());
    if (s_nSortColumn >= 0)
        RestoreSort(s_nSortColumn, s_bSortAscending);
    m_bFilling = false;
    OnUpdate(nullptr, HINT_REFRESH, 0);
}

void CTrunkDefsView::OnInitialUpdate()
{
    CVelmorantGridView::OnInitialUpdate();
    m_pStatusTimer->Start(kStatusInterval);
    m_pDefsTimer->Start(kDefinitionsInterval);
}

void CTrunkDefsView::OnColumnClick(int column, bool bAscending)
{
    // Kept for FillGrid, which restores the order after a rebuild.
    s_nSortColumn = column;
    s_bSortAscending = bAscending;
}

// --- Polling ---

void CTrunkDefsView::PollTrunkStatus()
{
    // A tick is skipped while an earlier status request is still pending, so slow replies do not
    // pile up requests. The next tick tries again.
    if (!IsOnline() || IsBusy() || !m_dataMgr.AreRequestsAllowed() ||
        m_dataMgr.GetScheduler().GetTrunkStatusMgr().HasPending())
        return;
    // Flags every trunk and wakes the worker.
    m_dataMgr.RequestTrunkStatus(-1);
}

void CTrunkDefsView::RequestDefinitions()
{
    // Skipped offline, during an upload, or while earlier definition requests are still waiting.
    if (!IsOnline() || IsBusy() || m_dataMgr.GetScheduler().GetTrunkDefsMgr().HasPending())
        return;
    m_dataMgr.RequestTrunkDefs();
}

void CTrunkDefsView::OnStatusTick()
{
    PollTrunkStatus();
}

void CTrunkDefsView::OnDefinitionsTick()
{
    RequestDefinitions();
}

void CTrunkDefsView::Refresh()
{
    PollTrunkStatus();
    RequestDefinitions();
}

// --- The filter ---

int CTrunkDefsView::GetFilterIntercom() const
{
    const CContext* context = Context(VIEW_TRUNK_DEFINITIONS);
    if (!context)
        return -1;
    // The context keeps the intercom one higher than its index, as RunMenuCommand stores it:
    // intercom 4 is held as 5. A filter word of 0 thus comes out as -1, no filter.
    return CTrunkSummFilterView::FilterWord(context->m_state[0], GetDocument().GetObjectCount(OBJ_INTERCOM)) -
           1;
}

void CTrunkDefsView::ApplyFilter()
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid)
        return;
    CWaitCursor wait;
    const int filter = GetFilterIntercom();
    grid->setUpdatesEnabled(false);
    for (int row = CVelmorantGridCtrl::kFixedRows; row < grid->GetRowCount(); ++row) {
        bool bShow = true;
        if (filter >= 0) {
            const CVelmorantGridCell& cell = grid->Cell(row, 0);
            // The trunk index comes from the cell and not from the row number, since sorting moves
            // trunks to other rows.
            bShow = GetDocument().TrunkUsesIntercom(cell.object.m_nIndex, filter);
        }
        // True when the row is hidden but should show, or shows but should be hidden; rows already
        // right are left alone.
        if (grid->IsRowHidden(row) == bShow)
            grid->SetRowHidden(row, !bShow);
    }
    grid->setUpdatesEnabled(true);
    grid->viewport()->update();
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->value());
}

// --- Updates ---

void CTrunkDefsView::OnUpdate(QObject* sender, int hint, qint64 value)
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid || m_bFilling)
        return;
    // The rebuild replaces what a redraw would do, so the base class is not told; Refresh then
    // asks for fresh data without waiting for the timers.
    if (hint == HINT_REBUILD) {
        RebuildGrid();
        Refresh();
        return;
    }
    CVelmorantGridView::OnUpdate(sender, hint, value);
    if (hint == HINT_REFRESH) {
        ApplyFilter();
        return;
    }
    // The message types below fit in the low 16 bits. A hint with higher bits set is of another
    // sort and must not reach the switch.
    if ((hint & ~0xFFFF) != 0)
        return;
    switch (hint) {
    case MT_GET_TRUNK_DEFS:
        // New definitions leave the trunk number and state alone, so redrawing starts at column 2.
        for (int col = 2; col < grid->GetColumnCount(); ++col)
            grid->RedrawColumn(col);
        break;
    case MT_GET_TRUNK_STATUS:
        grid->RedrawColumn(1);
        break;
    case MT_GET_NAMES:
        // The hint's value tells which names arrived: intercom names stand in columns 2 and 5,
        // alpha names in 4, 7, 11 and 13.
        if (value == kIntercomNameCategory) {
            grid->RedrawColumn(2);
            grid->RedrawColumn(5);
        } else {
            for (int col : {4, 7, 11, 13})
                grid->RedrawColumn(col);
        }
        break;
    case MT_CLEAR_ALLOCATIONS:
        // Clearing allocations can change trunk states, so they are asked for at once and not at
        // the next tick.
        PollTrunkStatus();
        break;
    default:
        break;
    }
}

// --- Selection ---

int CTrunkDefsView::GetSelectedObjectIndex() const
{
    const CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid)
        return -1;
    const std::vector<GridCellId> selected = grid->GetSelectedCells();
    // Several selected cells are fine as long as they share a row. A selection across rows names
    // no single trunk and gives -1.
    if (selected.empty() || std::any_of(selected.begin(), selected.end(),
                                        [&](const GridCellId& c) { return c.row != selected.front().row; }))
        return -1;
    const GridCellId focus = grid->GetFocusCell();
    if (!grid->IsValid(focus) || focus.row < CVelmorantGridCtrl::kFixedRows)
        return -1;
    // Taken from the cell, as the row number says nothing about the trunk once the grid is sorted.
    return grid->Cell(focus.row, focus.col).object.m_nIndex;
}

// --- Changes ---

bool CTrunkDefsView::CanCancelChanges() const
{
    return IsOnline() && GetDocument().FindFirstModifiedTrunk() >= 0;
}

void CTrunkDefsView::ClearAllChanges()
{
    GetDocument().ClearModified(OBJ_TRUNK);
}

// --- Commands ---

bool CTrunkDefsView::HasCmdHandler(unsigned int nID)
{
    // Must agree with what OnCmdMsg handles; a command added to one belongs in the other.
    switch (nID) {
    case ID_TRUNK_CLEAR_ALLOCATIONS:
    case ID_TRUNK_SET_MAINTENANCE_MODE:
    case ID_TRUNK_CLEAR_MAINTENANCE_MODE:
    case ID_ITEM_ACTIVATE:
        return true;
    default:
        return CVelmorantGridView::HasCmdHandler(nID);
    }
}

bool CTrunkDefsView::OnCmdMsg(unsigned int nID)
{
    if (nID == ID_ITEM_ACTIVATE) {
        // The command counts as handled even if the focused cell cannot be edited.
        OnItemActivate();
        return true;
    }
    // Run from the main menu there is no clicked subject, so -1 goes along as the argument.
    if (RunTrunkFrameCommand(nID, m_commands, -1))
        return true;
    return CVelmorantGridView::OnCmdMsg(nID);
}

bool CTrunkDefsView::OnGridActivate()
{
    return OnItemActivate();
}

// --- Context menu ---

Menu CTrunkDefsView::BuildContextMenu(const GridCellId& clicked, MenuSubject* out) const
{
    const CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid || !grid->IsValid(clicked) || clicked.row < CVelmorantGridCtrl::kFixedRows)
        return {};
    const std::vector<GridCellId> selected = grid->GetSelectedCells();
    if (selected.empty())
        return {};
    const CVelmorantDoc& doc = GetDocument();
    const CVelmorantGridCell& cell = grid->Cell(clicked.row, clicked.col);
    const int field = cell.object.m_nField;
    MenuSubject s;
    s.column = clicked.col;
    const int trunkRows = VisibleTrunkRows();
    const auto validTrunk = [&](int trunk) { return trunk >= 0 && trunk < trunkRows; };

    // With one selected cell the subject is that cell, even if the click landed on another.
    if (selected.size() == 1) {
        const CVelmorantGridCell& one = grid->Cell(selected.front().row, selected.front().col);
        if (one.object.m_nKind != OBJ_TRUNK || !validTrunk(one.object.m_nIndex))
            return {};
        s.trunk = one.object.m_nIndex;
        s.rows = {selected.front().row};
        s.column = selected.front().col;
        if (IsAssignField(one.object.m_nField)) {
            // The top byte of the value is the intercom index: 0x05010203 gives 5. An index beyond
            // the visible intercoms is reset to -1 further down.
            const std::uint32_t key = doc.GetTrunkFieldValue(one.object);
            s.intercom = static_cast<int>(key >> 24);
            s.assignColumn = true;
        } else if (IsFlagField(one.object.m_nField)) {
            s.flagField = one.object.m_nField;
        }
    } else {
        // Finds the box around the selection. A single column of flags acts on its selected rows,
        // a single row offers just its trunk, and a wider block leaves the subject without a
        // trunk.
        int minRow = selected.front().row, maxRow = minRow;
        int minCol = selected.front().col, maxCol = minCol;
        for (const GridCellId& id : selected) {
            minRow = std::min(minRow, id.row);
            maxRow = std::max(maxRow, id.row);
            minCol = std::min(minCol, id.col);
            maxCol = std::max(maxCol, id.col);
        }
        if (minCol == maxCol && IsFlagField(field)) {
            s.flagField = field;
            // Only the selected cells of the clicked column: hidden rows are never selected.
            for (const GridCellId& id : selected) {
                if (id.col == clicked.col)
                    s.rows.push_back(id.row);
            }
            if (s.rows.size() == 1 && validTrunk(cell.object.m_nIndex))
                s.trunk = cell.object.m_nIndex;
        } else if (minRow == maxRow && cell.object.m_nKind == OBJ_TRUNK && validTrunk(cell.object.m_nIndex)) {
            s.trunk = cell.object.m_nIndex;
            s.rows = {clicked.row};
        }
    }

    const bool online = IsOnline();
    // A copy, since the steps below remove and disable entries and the cached table must stay
    // whole for the next click.
    Menu menu = FullTrunkMenu();
    if (menu.empty())
        return {};
    // 4. The assignment picker and Clear Changes only where they act.
    if (!s.assignColumn)
        RemoveWithSeparatorBefore(menu, ID_POPUP_CHOOSE_NEW_ASSIGNMENT);
    if (!online || !HasSelectedChanges())
        RemoveWithSeparatorBefore(menu, ID_EDIT_CANCEL_CHANGES);
    // 5. The intercom block.
    const int visibleIntercoms = std::min(Settings().VisibleIntercoms, doc.GetObjectCount(OBJ_INTERCOM));
    if (s.intercom >= 0 && s.intercom < visibleIntercoms) {
        SetTitle(menu, ID_POPUP_SELECTED_INTERCOM, IntercomTitle(doc, s.intercom));
        if (!online) {
            Grey(menu, ID_TRUNK_CLEAR_ALLOCATIONS);
            Grey(menu, ID_POPUP_VIEW_INTERCOM_STATUS);
            Grey(menu, ID_POPUP_VIEW_TRUNK_SUMMARY);
        }
    } else {
        s.intercom = -1;
        // Takes out the entry before the heading and the nine from the heading on. The index stays
        // the same because each removal pulls the next entry up. The count of ten is tied to the
        // menu table, so adding an item to the intercom block there means raising it here.
        const int from = Find(menu, ID_POPUP_SELECTED_INTERCOM) - 1;
        for (int i = 0; i < 10 && from >= 0; ++i)
            RemoveAt(menu, from);
    }
    // 6. The flags of the clicked column.
    const bool oneTrunk = s.trunk >= 0 && s.rows.size() == 1;
    if (s.flagField == FLD_TRUNK_FIXED) {
        // For one trunk the choice that would change nothing is greyed. Setting the fixed flag
        // also needs at least one valid fixed assignment.
        if (oneTrunk) {
            if (doc.GetTrunkFixed(s.trunk)) {
                Grey(menu, ID_POPUP_SET_FIXED_FLAG);
            } else {
                Grey(menu, ID_POPUP_CLEAR_FIXED_FLAG);
                const CAssign* a1 = doc.GetTrunkFixedAssign(s.trunk, true);
                const CAssign* a2 = doc.GetTrunkFixedAssign(s.trunk, false);
                if (!(a1 && a1->IsValid()) && !(a2 && a2->IsValid()))
                    Grey(menu, ID_POPUP_SET_FIXED_FLAG);
            }
        } else {
            // For several trunks only clearing is offered, because the test for a valid assignment
            // above covers a single trunk.
            Grey(menu, ID_POPUP_SET_FIXED_FLAG);
        }
    } else if (s.flagField == FLD_TRUNK_CASCADABLE && oneTrunk) {
        // For several trunks both items stay enabled, as their flags may differ.
        Grey(menu, doc.GetTrunkCascadable(s.trunk) ? ID_POPUP_SET_CASCADE_FLAG : ID_POPUP_CLEAR_CASCADE_FLAG);
    }
    if (s.flagField != FLD_TRUNK_CASCADABLE)
        RemoveFlagPair(menu, ID_POPUP_SET_CASCADE_FLAG, ID_POPUP_CLEAR_CASCADE_FLAG);
    if (s.flagField != FLD_TRUNK_FIXED)
        RemoveFlagPair(menu, ID_POPUP_SET_FIXED_FLAG, ID_POPUP_CLEAR_FIXED_FLAG);
    // 7. The trunk block.
    if (s.trunk >= 0) {
        // The heading counts from one: trunk index 11 reads #12.
        SetTitle(menu, ID_POPUP_SELECTED_TRUNK,
                 vm::LoadString(IDS_SELECTED_TRUNK).arg(QStringLiteral("#%1").arg(s.trunk + 1)));
        if (Settings().AllowMaintenanceMode && theKeyvaroConfig().HasFlag(CKeyvaroConfig::TksupvSupport)) {
            if (online) {
                Grey(menu, doc.IsTrunkInMaintenance(s.trunk) ? ID_TRUNK_SET_MAINTENANCE_MODE
                                                             : ID_TRUNK_CLEAR_MAINTENANCE_MODE);
            } else {
                Grey(menu, ID_TRUNK_SET_MAINTENANCE_MODE);
                Grey(menu, ID_TRUNK_CLEAR_MAINTENANCE_MODE);
                Grey(menu, ID_TRUNK_INSPECT);
            }
        } else {
            Remove(menu, ID_TRUNK_SET_MAINTENANCE_MODE);
            Remove(menu, ID_TRUNK_CLEAR_MAINTENANCE_MODE);
            // The two maintenance items must go first, so that this takes the entry which then
            // follows the heading.
            RemoveAt(menu, Find(menu, ID_POPUP_SELECTED_TRUNK) + 1);
        }
    } else {
        // The loop runs through last itself, so it also takes the entry after Inspect: with
        // Inspect at 5, last is 6 and entries 0 to 6 go.
        const int last = Find(menu, ID_TRUNK_INSPECT) + 1;
        for (int i = 0; i <= last; ++i)
            RemoveAt(menu, 0);
    }
    // Comes last, because the removals above can leave separators at the ends or side by side.
    TidySeparators(menu);
    // Written only when a menu was built; on the earlier returns the caller's subject keeps its
    // defaults.
    if (out)
        *out = s;
    return menu;
}

void CTrunkDefsView::OnGridContextMenu(const GridCellId& cell, const QPoint& globalPos)
{
    if (!Host())
        return;
    MenuSubject subject;
    const Menu menu = BuildContextMenu(cell, &subject);
    if (Commands(menu).empty())
        return;
    // A tracker, if set, stands in for the popup and returns the chosen id in the same way, with 0
    // for none.
    const unsigned int chosen = m_menuTracker ? m_menuTracker(menu) : TrackMenu(menu, globalPos, window());
    if (chosen != 0)
        RunMenuCommand(chosen, subject);
}

void CTrunkDefsView::SetFlags(const MenuSubject& subject, bool bSet)
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid || !IsFlagField(subject.flagField))
        return;
    // The group makes the changes of several rows one undo step. It must be closed again below,
    // even if no cell was changed.
    IUndoHost* undo = GetUndoHost();
    if (undo)
        undo->GroupUndo(true);
    bool bChanged = false;
    for (int row : subject.rows) {
        // The rows were noted when the menu was built, and updates may have arrived while it was
        // open. Each cell is therefore tested again for being visible, selected and still of the
        // same flag.
        const GridCellId id{row, subject.column};
        if (!grid->IsValid(id) || row < CVelmorantGridCtrl::kFixedRows || grid->IsRowHidden(row) ||
            !grid->IsCellSelected(id))
            continue;
        const CVelmorantGridCell& cell = grid->Cell(row, subject.column);
        if (cell.object.m_nKind != OBJ_TRUNK || cell.object.m_nField != subject.flagField)
            continue;
        // The |= evaluates the call for each row, even after an earlier one has reported a change;
        // a short-circuiting || would stop writing there.
        bChanged |= GetDocument().SetCellText(CObjSpec(OBJ_TRUNK, cell.object.m_nIndex, subject.flagField),
                                              bSet ? QStringLiteral("1") : QStringLiteral("0"), true,
                                              CObjSpec(0, 0, 1)) != 0;
    }
    if (undo)
        undo->GroupUndo(false);
    if (bChanged)
        grid->viewport()->update();
}

void CTrunkDefsView::RunMenuCommand(unsigned int nID, const MenuSubject& s)
{
    CContext* own = Context(VIEW_TRUNK_DEFINITIONS);
    switch (nID) {
    case ID_POPUP_VIEW_TRUNK_DEFINITIONS:
        // Choosing the intercom already filtered by does nothing, which keeps the history free of
        // repeats. PushHistory must come before the assignment, so that it is given the old
        // filter.
        if (own && s.intercom >= 0 && s.intercom != GetFilterIntercom()) {
            Host()->PushHistory(*own);
            own->m_state[0] = s.intercom + 1;
            GetDocument().UpdateAllViews(this, HINT_SELECTION, 0);
            ApplyFilter();
            Refresh();
        }
        break;
    case ID_POPUP_VIEW_TRUNK_SUMMARY:
        // The summary's context holds the intercom one higher than its index, like this screen's
        // own filter. It is set before the command is posted, so that it is in place when the
        // summary opens.
        if (CContext* summary = Context(VIEW_TRUNK_SUMMARY))
            summary->m_state[0] = s.intercom + 1;
        m_commands.PostCommand(ID_TRUNK_SUMMARY);
        break;
    case ID_POPUP_VIEW_INTERCOM_SETUP:
        m_commands.PostCommand(ID_INTERCOM_SETUP);
        break;
    case ID_POPUP_VIEW_INTERCOM_STATUS:
        m_commands.PostCommand(ID_INTERCOM_STATUS);
        break;
    case ID_POPUP_VIEW_ALPHAS:
        // This context takes the index as it is, without the 1 added for the trunk screens.
        if (CContext* alphas = Context(VIEW_INTERCOM_ALPHAS)) {
            alphas->m_state[0] = s.intercom;
            alphas->m_state[1] = -1;
        }
        m_commands.PostCommand(ID_INTERCOM_ALPHAS);
        break;
    case ID_EDIT_CANCEL_CHANGES:
        m_commands.PostCommand(ID_EDIT_CANCEL_CHANGES);
        break;
    case ID_TRUNK_INSPECT:
        // The trunk is checked again, since the visible count may have changed while the menu was
        // open.
        if (s.trunk < 0 || s.trunk >= VisibleTrunkRows())
            break;
        if (CContext* inspect = Context(VIEW_TRUNK_INSPECT))
            inspect->m_state[0] = s.trunk;
        m_commands.PostCommand(ID_TRUNK_INSPECT);
        break;
    case ID_TRUNK_SET_MAINTENANCE_MODE:
    case ID_TRUNK_CLEAR_MAINTENANCE_MODE:
        RunTrunkFrameCommand(nID, m_commands, s.trunk);
        break;
    case ID_TRUNK_CLEAR_ALLOCATIONS:
        RunTrunkFrameCommand(nID, m_commands, s.intercom);
        break;
    case ID_POPUP_SET_CASCADE_FLAG:
    case ID_POPUP_SET_FIXED_FLAG:
        SetFlags(s, true);
        break;
    case ID_POPUP_CLEAR_CASCADE_FLAG:
    case ID_POPUP_CLEAR_FIXED_FLAG:
        SetFlags(s, false);
        break;
    case ID_POPUP_CHOOSE_NEW_ASSIGNMENT:
        OnItemActivate();
        break;
    default:
        break;
    }
}

// --- Choosing a new intercom or assignment ---

bool CTrunkDefsView::OnItemActivate()
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    // False tells the caller that the cell offers nothing to choose; true means it was dealt with,
    // even if the user cancelled.
    if (!grid || grid->GetSelectedCells().size() > 1)
        return false;
    const GridCellId focus = grid->GetFocusCell();
    if (!grid->IsValid(focus) || focus.row < CVelmorantGridCtrl::kFixedRows)
        return false;
    const CVelmorantGridCell cell = grid->Cell(focus.row, focus.col);
    const int field = cell.object.m_nField;
    if (cell.object.m_nKind != OBJ_TRUNK || !IsAssignField(field))
        return false;
    CVelmorantDoc& doc = GetDocument();
    const int trunk = cell.object.m_nIndex;
    const int intercoms = doc.GetObjectCount(OBJ_INTERCOM);
    // Gives -1 when there is no assignment or its intercom lies beyond the document's count.
    const auto intercomOf = [intercoms](const CAssign* a) {
        return a && a->GetIntercom() < intercoms ? a->GetIntercom() : -1;
    };
    // nA is the intercom on the edited side and nB the one on the other side. The dialogs leave nB
    // out, so that the user cannot pick the same intercom for both.
    int nA = -1;
    int nB = -1;
    int restriction = -1;
    const bool bEnd = field == FLD_TRUNK_END1 || field == FLD_TRUNK_END2;
    const bool bFirst = field == FLD_TRUNK_END1 || field == FLD_TRUNK_FIXED_ASSIGN1;
    if (bEnd) {
        nA = intercomOf(doc.GetTrunkEnd(trunk, bFirst));
        nB = intercomOf(doc.GetTrunkEnd(trunk, !bFirst));
        // A trunk end is held to assignment type 0; for a fixed assignment the type stays open.
        restriction = 0;
    } else {
        nA = intercomOf(doc.GetTrunkFixedAssign(trunk, bFirst));
        nB = intercomOf(doc.GetTrunkFixedAssign(trunk, !bFirst));
        // A side without a fixed assignment borrows the intercoms of the trunk's ends, both of
        // them, so that nA and nB come from the same pair.
        if (nA < 0) {
            nA = intercomOf(doc.GetTrunkEnd(trunk, bFirst));
            nB = intercomOf(doc.GetTrunkEnd(trunk, !bFirst));
        }
        // With no end either, there is no intercom whose alphas could be listed.
        if (nA < 0)
            return false;
    }

    // The column decides the dialog: the intercom name picks an intercom alone, while port and
    // alpha pick a full assignment.
    if (cell.column.m_nField == FLD_ICOM_NAME_CURRENT) {
        const CDlgSelectIcom::Result result =
            m_chooseIntercom ? m_chooseIntercom(nA, nB) : CDlgSelectIcom::Run(&doc, nA, nB, this);
        // An accepted dialog can still return -1. The document takes the one-based number as text,
        // so index 4 is written as 5.
        if (result.bAccepted && result.nIntercom >= 0)
            doc.SetCellText(cell.object, QString::number(result.nIntercom + 1), true, cell.column);
        return true;
    }
    if (cell.column.m_nField != FLD_ALPHA_NAME && cell.column.m_nField != FLD_ALPHA_ASSIGNMENT)
        return false;
    // Starts from the present value, then the known intercom and type are laid over it so that the
    // preset agrees with what the dialog is fixed to.
    CAssign preset = CAssign::FromKey(doc.GetFieldValue(cell.object));
    if (nA >= 0)
        preset.SetIntercom(static_cast<std::uint8_t>(nA));
    if (restriction >= 0)
        preset.SetType(static_cast<std::uint8_t>(restriction));
    const CDlgSelectAssign::Result result =
        m_chooseAssign ? m_chooseAssign(preset, nA, restriction, nB)
                       : CDlgSelectAssign::Run(&doc, preset, nA, restriction, nB, this);
    if (!result.bAccepted)
        return true;
    IUndoHost* undo = GetUndoHost();
    // Up to two writes follow, and the group lets one undo take back both.
    if (undo)
        undo->GroupUndo(true);
    bool bWrite = true;
    // Only a trunk end can arrive here without an intercom, as fixed assignments returned above.
    // The intercom is written first and then the assignment on it; if the first write is refused,
    // the second is left out.
    if (nA < 0) {
        bWrite = doc.SetCellText(cell.object, QString::number(result.assign.GetIntercom() + 1), true,
                                 CObjSpec(OBJ_ALPHA, 0, FLD_ICOM_NAME_CURRENT)) != 0;
    }
    if (bWrite)
        doc.SetCellText(cell.object, FormatAssignment(result.assign), true,
                        CObjSpec(OBJ_ALPHA, 0, FLD_ALPHA_ASSIGNMENT));
    if (undo)
        undo->GroupUndo(false);
    grid->viewport()->update();
    return true;
}
