/*
 * Fills a grid with one row per group and one yes/no column per shown intercom, keeps it current
 * from hints and a timer, and turns a right click into membership changes. Each data cell carries
 * the document object it stands for, and the menu code reads groups and intercoms from those
 * objects, not from grid positions. A right click passes through SelectGroups(),
 * BuildContextMenu(), TrackMenu() and RunMenuCommand(), which asks Pairs() for the memberships to
 * set and writes them to the document. ShownIntercoms() and ShownGroups() bound both the grid and
 * the commands.
 */
#include "screens/intercoms/icomgroupview.h"

#include "link/catalogue/namesel.h"
#include "link/datamgr.h"
#include "link/msgtypes.h"
#include "model/hints.h"
#include "model/keyvaroconfig.h"
#include "model/undo.h"
#include "model/velmorantdoc.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/ui/commands.h"
#include "shell/appservices.h"

#include <QHeaderView>
#include <algorithm>

namespace {

// The name a group has until it is given one, shown in the menu by its number.
const QString kUnnamedGroup(12, QLatin1Char('-'));

// Membership fields run upwards from FLD_GROUP_MEMBER, one per intercom: FLD_GROUP_MEMBER + 3
// belongs to the intercom with index 3. This tests the range of the fields, not whether the
// intercom is shown; callers compare the index with the shown count themselves.
bool IsMemberField(int field)
{
    return field >= FLD_GROUP_MEMBER && field <= FLD_GROUP_MEMBER_LAST;
}

// The sort choice is kept at file level, so it outlasts a view and the next one opens with it.
// OnColumnClick() writes it and FillGrid() applies it; -1 means no column is remembered.
int s_nSortColumn = -1;
bool s_bSortAscending = true;

} // namespace

CIcomGroupView::CIcomGroupView(const ScreenViewArgs& args)
    : CVelmorantGridView(args), m_commands(args.commands), m_dataMgr(args.dataMgr)
{
    setObjectName(QStringLiteral("intercomGroupView"));
    SetColumnWidthValueName(QStringLiteral("IntercomGroupsColumnWidths"));
    connect(&m_timer, &CWndTimer::ticked, this, [this](unsigned int, qint32) { Refresh(); });
}

CIcomGroupView::~CIcomGroupView()
{
    m_timer.Stop();
}

std::unique_ptr<QWidget> CIcomGroupView::Create(const ScreenViewArgs& args)
{
    return std::make_unique<CIcomGroupView>(args);
}

int CIcomGroupView::GetRememberedSortColumn()
{
    return s_nSortColumn;
}

void CIcomGroupView::ForgetRememberedSort()
{
    s_nSortColumn = -1;
    s_bSortAscending = true;
}

int CIcomGroupView::ShownIntercoms() const
{
    return ShownIntercomCount(GetDocument(), Settings().VisibleIntercoms);
}

int CIcomGroupView::ShownGroups() const
{
    // There are never more rows than the document has groups: with 20 configured and 16 in the
    // document the result is 16. std::clamp needs an upper bound not below the lower one, so the
    // object count must not be negative.
    return std::clamp<int>(theKeyvaroConfig().GetNumGroups(), 0, GetDocument().GetObjectCount(OBJ_GROUP));
}

bool CIcomGroupView::IsOnlineAndIdle() const
{
    // A running upload counts as busy even in online mode, so polling pauses until it ends.
    return m_dataMgr.AppState().GetMode() == MODE_ONLINE && !m_dataMgr.IsUploadProgressRunning();
}

// --- Filling ---

void CIcomGroupView::FillGrid()
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid)
        return;
    // Both counts are read once, so that the sizes set here and the loops below agree.
    const int intercoms = ShownIntercoms();
    const int groups = ShownGroups();
    const int fixedRows = CVelmorantGridCtrl::kFixedRows;
    grid->SetFixedColumnCount(1);
    grid->SetColumnCount(kFirstMemberColumn + intercoms);
    grid->SetRowCount(fixedRows + groups);

    grid->SetHeaderText(0, vm::LoadString(IDS_COLUMN_GROUP_NUMBER));
    grid->SetColumnCompare(0, &CVelmorantGridCtrl::CompareNumber);
    grid->SetHeaderText(1, vm::LoadString(IDS_COLUMN_GROUP));
    grid->SetColumnCompare(1, &CVelmorantGridCtrl::CompareText);
    for (int r = fixedRows; r < grid->GetRowCount(); ++r) {
        for (const int c : {0, 1}) {
            CVelmorantGridCell& cell = grid->Cell(r, c);
            // The group is stored in the cell because the rows can be sorted: after that a row's
            // position no longer tells which group it shows.
            cell.object = CGroupSpec(r - fixedRows, c == 0 ? FLD_OBJECT : FLD_GROUP_NAME);
            cell.column = CObjSpec(0, 0, 0);
            cell.borders = 0;
            // Group names are typed in mixed case.
            cell.upperCase = false;
        }
        // The group's number is no field that can be set: its cell takes no edit.
        grid->Cell(r, 0).readOnly = true;
    }

    for (int i = 0; i < intercoms; ++i) {
        const int c = kFirstMemberColumn + i;
        // The header shows the intercom's name as it is now, following renames.
        grid->SetHeaderObject(c, CIcomSpec(i, FLD_ICOM_NAME));
        grid->SetColumnCompare(c, &CVelmorantGridCtrl::CompareText);
        for (int r = fixedRows; r < grid->GetRowCount(); ++r) {
            CVelmorantGridCell& cell = grid->Cell(r, c);
            cell.cls = GridCellClass::Bool;
            // Intercom i sits in column 2 + i and in field FLD_GROUP_MEMBER + i. SelectGroups()
            // and Pairs() get the intercom back by subtracting FLD_GROUP_MEMBER, so the two must
            // stay in step.
            cell.object = CGroupSpec(r - fixedRows, FLD_GROUP_MEMBER + i);
            cell.column = CObjSpec(0, 0, 0);
            cell.borders = 0;
        }
    }

    // The remembered column may be gone when fewer intercoms are shown than before. With 4
    // intercoms there are 6 columns, 0 to 5, so a remembered 6 is dropped before it reaches
    // RestoreSort().
    if (s_nSortColumn >= grid->GetColumnCount())
        s_nSortColumn = -1;
    RestoreSort(s_nSortColumn, s_bSortAscending);
    RouteHeaderContextMenu(*this);
    // Sent last, so that whatever handles the refresh finds the cells with their objects set and
    // the sort restored.
    OnUpdate(nullptr, HINT_REFRESH, 0);
}

void CIcomGroupView::OnInitialUpdate()
{
    CVelmorantGridView::OnInitialUpdate();
    // Polling starts here rather than in the constructor, after the base class has done its own
    // initial update.
    m_timer.Start(kPollMs);
}

void CIcomGroupView::OnColumnClick(int column, bool bAscending)
{
    s_nSortColumn = column;
    s_bSortAscending = bAscending;
}

// --- Polling and updates ---

void CIcomGroupView::Refresh()
{
    // A request that comes while offline or during an upload is dropped, not queued; the next tick
    // tries again.
    if (IsOnlineAndIdle())
        m_dataMgr.RequestIntercomGroups();
}

void CIcomGroupView::OnUpdate(QObject* sender, int hint, qint64 value)
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid)
        return;
    if (hint == HINT_REBUILD) {
        // The base class does not get this hint. The groups are asked for at once, without waiting
        // for the next tick.
        RebuildGrid();
        Refresh();
        return;
    }
    CVelmorantGridView::OnUpdate(sender, hint, value);
    // The grid is fetched again in case the base class changed it while handling the hint. A hint
    // with bits above the low 16 is no message type and ends here: 0x10005 is turned away, 0x0005
    // goes on to the comparisons.
    grid = GetGridCtrl();
    if (!grid || (hint & ~0xFFFF) != 0)
        return;
    if (hint == static_cast<int>(MT_GET_ICOM_GROUPS)) {
        // Column 0 holds the group's number, which no answer changes, so redrawing starts at 1.
        for (int c = 1; c < grid->GetColumnCount(); ++c)
            grid->RedrawColumn(c);
    } else if (hint == static_cast<int>(MT_GET_NAMES) && value == kNameCategoryIntercoms) {
        // New intercom names can change the width a column needs. The header is a widget of its
        // own and needs its own repaint to show them.
        for (int c = 0; c < grid->GetColumnCount(); ++c)
            grid->AutoSizeColumn(c);
        grid->horizontalHeader()->viewport()->update();
    }
}

// --- Changes ---

void CIcomGroupView::ClearAllChanges()
{
    GetDocument().ClearModified(OBJ_GROUP);
}

bool CIcomGroupView::CanCancelChanges() const
{
    return GetDocument().FindFirstModifiedGroup() >= 0;
}

// --- Context menu ---

std::optional<CIcomGroupView::GroupSelection> CIcomGroupView::SelectGroups(const GridCellId& cell) const
{
    // Tries a header click first, then a single selected cell, then several. The result is empty
    // when the click lands on something no menu applies to, or on a group or intercom beyond the
    // shown counts.
    const CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid || !grid->IsValid(cell))
        return std::nullopt;
    const int intercoms = ShownIntercoms();
    const int groups = ShownGroups();
    const auto memberOf = [intercoms](int field) {
        return IsMemberField(field) && field - FLD_GROUP_MEMBER < intercoms;
    };
    GroupSelection selection;

    // A header stands for its column whatever is selected below it: an intercom's for that
    // intercom in every group, the others for nothing.
    if (cell.row < CVelmorantGridCtrl::kFixedRows) {
        const CObjSpec header = grid->GetHeaderObject(cell.col);
        if (header.m_nKind != OBJ_INTERCOM || header.m_nField != FLD_ICOM_NAME || header.m_nIndex < 0 ||
            header.m_nIndex >= intercoms)
            return std::nullopt;
        selection.nIntercom = header.m_nIndex;
        selection.nGroup = -1;
        return selection;
    }

    const std::vector<GridCellId> cells = grid->GetSelectedCells();
    if (cells.empty())
        return std::nullopt;
    // The clicked cell supplies the group when the selection lies in one row and the intercom when
    // it lies in one column, so it has to be a group's cell itself.
    const CObjSpec& clicked = grid->Cell(cell.row, cell.col).object;
    if (clicked.m_nKind != OBJ_GROUP || clicked.m_nIndex < 0 || clicked.m_nIndex >= groups)
        return std::nullopt;
    const int field = clicked.m_nField;

    if (cells.size() == 1) {
        selection.nGroup = clicked.m_nIndex;
        // The number or name cell of a group stands for every shown intercom in that group.
        if (memberOf(field))
            selection.nIntercom = field - FLD_GROUP_MEMBER;
        else if (field == FLD_OBJECT || field == FLD_GROUP_NAME)
            selection.nIntercom = -1;
        else
            return std::nullopt;
        selection.first = selection.last = cells.front();
        return selection;
    }

    // The corners are worked out from all selected cells, so their order in the list does not
    // matter.
    GridCellId first = cells.front();
    GridCellId last = cells.front();
    for (const GridCellId& c : cells) {
        first = {std::min(first.row, c.row), std::min(first.col, c.col)};
        last = {std::max(last.row, c.row), std::max(last.col, c.col)};
    }
    selection.first = first;
    selection.last = last;
    // Names selected in three rows give group -2 and intercom -1; three cells below intercom 2
    // give -2 and 2; two membership cells in one row give that row's group and -2. Several cells
    // in the number column give no menu.
    if (first.col == last.col) {
        if (field == FLD_GROUP_NAME)
            selection.nIntercom = -1;
        else if (memberOf(field))
            selection.nIntercom = field - FLD_GROUP_MEMBER;
        else
            return std::nullopt;
    } else {
        selection.nIntercom = -2;
    }
    selection.nGroup = first.row == last.row ? clicked.m_nIndex : -2;
    return selection;
}

QString CIcomGroupView::IntercomText(int nIntercom) const
{
    // -1 has to be tested before the other negative values, which all read as "selected".
    if (nIntercom == -1)
        return vm::LoadString(IDS_MENU_ALL_INTERCOMS);
    if (nIntercom < 0)
        return vm::LoadString(IDS_MENU_SELECTED_INTERCOMS);
    const QString name =
        GetDocument().GetIntercomName(nIntercom, theKeyvaroConfig().GetAlphaSize(), true, false);
    if (name.isEmpty())
        return vm::LoadString(IDS_INTERCOM_NUMBER).arg(nIntercom + 1);
    return MenuTextOf(name);
}

QString CIcomGroupView::GroupText(int nGroup) const
{
    if (nGroup == -1)
        return vm::LoadString(IDS_MENU_ALL_GROUPS);
    if (nGroup < 0)
        return vm::LoadString(IDS_MENU_SELECTED_GROUPS);
    const QString name = GetDocument().GetGroupName(nGroup, true);
    // A name of twelve dashes counts as no name. Indexes start at 0 and the text at 1, so group 4
    // shows as number 5.
    if (name.isEmpty() || name == kUnnamedGroup)
        return vm::LoadString(IDS_MENU_GROUP_NUMBER).arg(nGroup + 1);
    return MenuTextOf(name);
}

CPopupMenu CIcomGroupView::BuildContextMenu(const GroupSelection& selection) const
{
    const int g = selection.nGroup;
    const int i = selection.nIntercom;
    const QString icom = IntercomText(i);
    const QString group = GroupText(g);
    // Both names go in at once: a "%2" in the intercom's name stays as it is.
    const auto text = [&](unsigned int id) { return vm::LoadString(id).arg(icom, group); };
    CPopupMenu menu;
    const auto add = [&menu](unsigned int nID, const QString& itemText) {
        CPopupMenuItem item;
        item.nID = nID;
        item.text = itemText;
        menu.Items().push_back(std::move(item));
    };
    const QString make = text(i >= 0 ? IDS_MENU_MAKE_MEMBER : IDS_MENU_MAKE_MEMBERS);
    if (g >= 0 && i >= 0) {
        // Only the item that changes something.
        if (GetDocument().IsGroupMember(g, i) == 0)
            add(CMD_MAKE, make);
        else
            add(CMD_REMOVE, text(IDS_MENU_REMOVE_MEMBER));
    } else {
        // Several memberships can differ from one another, so all three commands are offered and
        // RunMenuCommand() skips the ones that already fit.
        add(CMD_MAKE, make);
        add(CMD_REMOVE, text(IDS_MENU_REMOVE_MEMBER));
        add(CMD_TOGGLE, text(IDS_MENU_TOGGLE_MEMBER));
    }
    if (HasSelectedChanges() && m_dataMgr.AppState().GetMode() == MODE_ONLINE) {
        // A default-made item is a separator, as Parse() makes for a SEPARATOR line.
        menu.Items().push_back(CPopupMenuItem{});
        add(ID_EDIT_CANCEL_CHANGES, vm::LoadString(IDS_MENU_CLEAR_CHANGES));
    }
    return menu;
}

void CIcomGroupView::OnGridContextMenu(const GridCellId& cell, const QPoint& globalPos)
{
    // The same choice builds the menu and runs the command. TrackMenu() returns 0 when the menu is
    // closed without a choice, and then nothing runs.
    const std::optional<GroupSelection> selection = SelectGroups(cell);
    if (!selection)
        return;
    const CPopupMenu menu = BuildContextMenu(*selection);
    if (const unsigned int nID = TrackMenu(menu, globalPos))
        RunMenuCommand(nID, *selection);
}

unsigned int CIcomGroupView::TrackMenu(const CPopupMenu& menu, const QPoint& pos)
{
    return TrackPopupMenu(menu, pos, this);
}

std::vector<std::pair<int, int>> CIcomGroupView::Pairs(const GroupSelection& selection) const
{
    std::vector<std::pair<int, int>> pairs;
    const int intercoms = ShownIntercoms();
    const int groups = ShownGroups();
    // With -2 on either side the choice cannot be written as two ranges, so the cells of the
    // selected rectangle are walked instead.
    if (selection.nGroup == -2 || selection.nIntercom == -2) {
        const CVelmorantGridCtrl* grid = GetGridCtrl();
        if (!grid || !grid->IsValid(selection.first) || !grid->IsValid(selection.last))
            return pairs;
        for (int row = selection.first.row; row <= selection.last.row; ++row) {
            for (int col = selection.first.col; col <= selection.last.col; ++col) {
                // The rectangle may hold cells that are not selected: picking (2,3) and (4,5)
                // spans nine cells, of which two count.
                if (!grid->IsCellSelected({row, col}))
                    continue;
                const CObjSpec& object = grid->Cell(row, col).object;
                const int g = object.m_nIndex;
                if (object.m_nKind != OBJ_GROUP || g < 0 || g >= groups)
                    continue;
                if (IsMemberField(object.m_nField)) {
                    // A name cell inside a selection of several columns adds nothing, because
                    // nIntercom is then -2. This keeps a pair from being listed twice, which would
                    // make Toggle undo itself.
                    if (const int i = object.m_nField - FLD_GROUP_MEMBER; i < intercoms)
                        pairs.emplace_back(g, i);
                } else if (object.m_nField == FLD_GROUP_NAME && selection.nIntercom == -1) {
                    // Names selected in several rows: "ALL intercoms" of each of those groups.
                    for (int i = 0; i < intercoms; ++i)
                        pairs.emplace_back(g, i);
                }
            }
        }
        return pairs;
    }
    // Gives a half-open range: with a count of 8, 3 becomes 3 to 4 and -1 becomes 0 to 8. An index
    // that has fallen out, such as 9, gives 9 to 8, which the loops below treat as empty.
    const auto range = [](int chosen, int count) {
        return chosen >= 0 ? std::pair(chosen, std::min(chosen + 1, count)) : std::pair(0, count);
    };
    const auto [g0, g1] = range(selection.nGroup, groups);
    const auto [i0, i1] = range(selection.nIntercom, intercoms);
    for (int g = g0; g < g1; ++g)
        for (int i = i0; i < i1; ++i)
            pairs.emplace_back(g, i);
    return pairs;
}

bool CIcomGroupView::RunMenuCommand(unsigned int nID, const GroupSelection& selection)
{
    // The frame carries this command out later, so no membership has changed yet and the result is
    // false.
    if (nID == ID_EDIT_CANCEL_CHANGES) {
        m_commands.PostCommand(ID_EDIT_CANCEL_CHANGES);
        return false;
    }
    if (nID != CMD_MAKE && nID != CMD_REMOVE && nID != CMD_TOGGLE)
        return false;
    // Checked before the undo group opens, so that a range the grid no longer has leaves no empty
    // undo step.
    if ((selection.nGroup == -2 || selection.nIntercom == -2) &&
        (!GetGridCtrl() || !GetGridCtrl()->IsValid(selection.first) ||
         !GetGridCtrl()->IsValid(selection.last)))
        return false;
    const std::vector<std::pair<int, int>> pairs = Pairs(selection);
    CVelmorantDoc& doc = GetDocument();
    int changes = 0;
    IUndoHost* undo = GetUndoHost();
    // Everything up to GroupUndo(false) becomes one undo step. Each opening call needs its closing
    // one, so the loop must not return early.
    if (undo)
        undo->GroupUndo(true);
    for (const auto& [g, i] : pairs) {
        // Each membership is read just before it is set, and one that already fits is not written.
        // For the states 1, 0, 1 Make writes the second, Remove writes the first and third, and
        // Toggle writes all three.
        const bool member = doc.IsGroupMember(g, i) != 0;
        const CGroupSpec spec(g, FLD_GROUP_MEMBER + i);
        if (member && nID != CMD_MAKE)
            changes += doc.SetCellText(spec, QStringLiteral("0"), true, CObjSpec(0, 0, 1)) != 0 ? 1 : 0;
        else if (!member && nID != CMD_REMOVE)
            changes += doc.SetCellText(spec, QStringLiteral("1"), true, CObjSpec(0, 0, 1)) != 0 ? 1 : 0;
    }
    if (undo)
        undo->GroupUndo(false);
    if (changes > 0 && GetGridCtrl() && GetGridCtrl()->updatesEnabled())
        InvalidateGridView();
    return changes > 0;
}
