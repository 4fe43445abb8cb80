/*
 * Fills a grid with a read-only form about one trunk: its two ends, an optional cascaded second
 * trunk and the requests waiting on either side. The trunk index is kept in the host's context for
 * this screen, and drawing, polling, row heights and menus all reach it through GetInspectedTrunk.
 * FillGrid lays out the cells once, and later updates only redraw cells or show and hide rows.
 * While online, a timer started in OnInitialUpdate asks for fresh data, and OnUpdate reacts to the
 * reply. A right click builds a menu as plain data first, which is then shown and carried out
 * separately.
 */
#include "screens/trunks/trunkinspectview.h"

#include "link/datamgr.h"
#include "link/msgtypes.h"
#include "model/context.h"
#include "model/hints.h"
#include "model/keyvaroconfig.h"
#include "model/velmorantdoc.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/ui/commands.h"
#include "shell/trunkoperations.h"
#include "shell/appservices.h"
#include "shell/screenhost.h"
#include "shell/velmorantapp.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPalette>
#include <algorithm>
#include <array>

namespace {

// The inspected trunk, resolved by the view.
constexpr int kInspected = -2;
// Zero marks a value cell that shows the field itself instead of one alpha column of it, so no
// real column field can be asked for through this value.
constexpr int kNoColumn = 0;

// Help areas of the form: rows, columns and the offset added to the screen's help id.
struct HelpArea
{
    // Rows and columns are form indices without the hidden header, and both bounds are inclusive:
    // {13, 21, 3, 3, 32} covers column 3 from the request headings down to row 21.
    int firstRow;
    int lastRow;
    int firstCol;
    int lastCol;
    int offset;
};
// The areas do not overlap, so their order does not matter. They repeat the row and column numbers
// used in FillGrid, and moving a block of the form means changing both.
constexpr std::array<HelpArea, 14> kHelpAreas{{
    {1, 1, 1, 4, 9},
    {3, 3, 1, 4, 10},
    {4, 4, 1, 4, 11},
    {6, 6, 1, 4, 12},
    {8, 8, 1, 4, 13},
    {9, 9, 1, 4, 14},
    {11, 11, 1, 4, 10},
    {11, 11, 6, 9, 15},
    {13, 21, 1, 2, 16},
    {13, 21, 3, 3, 32},
    {13, 21, 4, 4, 40},
    {13, 21, 6, 7, 24},
    {13, 21, 8, 8, 48},
    {13, 21, 9, 9, 56},
}};

// The rows of the cascade block; the spacer below it is a quarter high.
constexpr std::array<int, 3> kCascadeRows{6, 8, 9};
constexpr int kCascadeSpacer = 10;
// Row 13 holds the request headings, so request i sits on row 14 + i.
constexpr int kFirstRequestRow = 14;

COLORREF RefOf(const QColor& c)
{
    return RGBRef(c.red(), c.green(), c.blue());
}

// The layout of the form, cell by cell, on a grid whose first row is the (hidden) header.
class CFormBuilder
{
public:
    explicit CFormBuilder(CVelmorantGridCtrl& grid) : m_grid(grid)
    {
        // The colours are copied into the cells as fixed values, so the form keeps them until it
        // is filled again.
        const QPalette pal = QApplication::palette();
        m_face = RefOf(pal.color(QPalette::Button));
        m_gridLine = RefOf(pal.color(QPalette::Mid));
        m_light = RefOf(pal.color(QPalette::Light));
        m_dark = RefOf(pal.color(QPalette::Shadow));
    }

    CVelmorantGridCell& Cell(int row, int col) { return m_grid.Cell(CTrunkInspectView::GridRowOf(row), col); }

    void Label(int row, int col, unsigned int textId, bool bCentred = false)
    {
        CVelmorantGridCell& cell = Cell(row, col);
        cell.label = vm::LoadString(textId);
        cell.centred = bCentred;
    }

    // Binds a cell to a field instead of giving it a text. The object index is the negative
    // kInspected, which ResolveObjectIndex turns into the current trunk, so inspecting another
    // trunk needs no new layout.
    void Value(int row, int col, int field, int columnField = kNoColumn, bool bCentred = false)
    {
        CVelmorantGridCell& cell = Cell(row, col);
        cell.object = CObjSpec(OBJ_TRUNK, kInspected, field);
        cell.column =
            columnField == kNoColumn ? CObjSpec(0, 0, FLD_OBJECT) : CObjSpec(OBJ_ALPHA, 0, columnField);
        cell.centred = bCentred;
    }

    void Face(int row, int firstCol, int lastCol)
    {
        for (int c = firstCol; c <= lastCol; ++c)
            Cell(row, c).background = m_face;
    }

    // The raised 3-D border around the range: each cell gets the raised colours and the flags of
    // the range's outer edges it lies on.
    void RaisedBox(int firstRow, int lastRow, int firstCol, int lastCol)
    {
        // For the range of row 1, columns 1 to 4, cell 1 gets top, bottom and left, cells 2 and 3
        // only top and bottom, and cell 4 top, bottom and right, so the range reads as one box. A
        // single cell gets all four edges.
        for (int r = firstRow; r <= lastRow; ++r) {
            for (int c = firstCol; c <= lastCol; ++c) {
                CVelmorantGridCell& cell = Cell(r, c);
                cell.borderColors = {m_light, m_light, m_dark, m_dark};
                std::uint32_t flags = 0;
                if (r == firstRow)
                    flags |= GCB_TOP;
                if (r == lastRow)
                    flags |= GCB_BOTTOM;
                if (c == firstCol)
                    flags |= GCB_LEFT;
                if (c == lastCol)
                    flags |= GCB_RIGHT;
                cell.borders = flags;
            }
        }
    }

    // Value cells: white, with grid lines on their right and bottom.
    void GridLines(int firstRow, int lastRow, int firstCol, int lastCol)
    {
        // This replaces the background and borders of the cells, so a Face or RaisedBox call on
        // the same cells would have to come afterwards to show.
        const COLORREF white = RGBRef(255, 255, 255);
        for (int r = firstRow; r <= lastRow; ++r) {
            for (int c = firstCol; c <= lastCol; ++c) {
                CVelmorantGridCell& cell = Cell(r, c);
                cell.background = white;
                cell.borderColors = {white, white, m_gridLine, m_gridLine};
                cell.borders = GCB_RIGHT | GCB_BOTTOM;
            }
        }
    }

    // A "From:" or "To:" row: the label in its own box, the resource's intercom, alpha and
    // assignment beside it.
    void EndRow(int row, unsigned int labelId, int field)
    {
        // The box covers column 1 only and the grid lines columns 2 to 4, so neither call
        // overwrites the look the other gave.
        Label(row, 1, labelId);
        Face(row, 1, 1);
        RaisedBox(row, row, 1, 1);
        Value(row, 2, field, FLD_ICOM_NAME_CURRENT);
        Value(row, 3, field, FLD_ALPHA_NAME);
        Value(row, 4, field, FLD_ALPHA_ASSIGNMENT);
        GridLines(row, row, 2, 4);
    }

private:
    CVelmorantGridCtrl& m_grid;
    COLORREF m_face;
    COLORREF m_gridLine;
    COLORREF m_light;
    COLORREF m_dark;
};

// The count comes from the record and drives the number of visible rows, so it is held between 0
// and the rows the form has. A missing record counts as no requests.
int RequestCountOf(const CInspect* record, bool bEndA)
{
    return record ? std::clamp(record->GetRequestCount(bEndA), 0, CInspect::MAX_REQUESTS) : 0;
}

} // namespace

// --- The menu model ---

bool CInspectMenu::Has(Item item) const
{
    return std::any_of(entries.begin(), entries.end(), [item](const Entry& e) { return e.item == item; });
}

// An item that is absent from the menu is treated like a greyed one, which lets RunMenuChoice
// refuse both with one test.
bool CInspectMenu::IsEnabled(Item item) const
{
    return std::any_of(entries.begin(), entries.end(),
                       [item](const Entry& e) { return e.item == item && e.enabled; });
}

// --- The view ---

CTrunkInspectView::CTrunkInspectView(const ScreenViewArgs& args)
    : CVelmorantGridView(args), m_dataMgr(args.dataMgr), m_commands(args.commands)
{
    setObjectName(QStringLiteral("trunkInspectView"));
    SetColumnWidthValueName(QStringLiteral("TrunkInspectColumnWidths"));
    connect(&m_refreshTimer, &CWndTimer::ticked, this, [this](unsigned int, qint32) { Refresh(); });
}

// Stopping the timer first keeps a tick from calling Refresh while the view is being torn down.
CTrunkInspectView::~CTrunkInspectView()
{
    m_refreshTimer.Stop();
}

std::unique_ptr<QWidget> CTrunkInspectView::Create(const ScreenViewArgs& args)
{
    return std::make_unique<CTrunkInspectView>(args);
}

// Gives the 0-based trunk, or -1 when there is no host, no context or no usable index. The
// smallest of three limits counts: with 20 visible trunks, 16 configured and 32 in the document,
// indices 0 to 15 pass and 16 gives -1. Callers must handle -1.
int CTrunkInspectView::GetInspectedTrunk() const
{
    IScreenHost* host = Host();
    CContext* context = host ? host->GetContext(VIEW_TRUNK_INSPECT) : nullptr;
    if (!context)
        return -1;
    const int trunk = context->m_state[0];
    // The word may come from another screen or a reply: only a trunk the screens show is inspected.
    const int count = std::min({Settings().VisibleTrunks, static_cast<int>(theKeyvaroConfig().GetNumTrunks()),
                                GetDocument().GetObjectCount(OBJ_TRUNK)});
    return trunk >= 0 && trunk < count ? trunk : -1;
}

// Any negative index means the inspected trunk, which is how the cells made with kInspected find
// their object. The result can still be -1.
int CTrunkInspectView::ResolveObjectIndex(int index)
{
    return index < 0 ? GetInspectedTrunk() : index;
}

bool CTrunkInspectView::IsOnline() const
{
    return m_dataMgr.AppState().GetMode() == MODE_ONLINE;
}

void CTrunkInspectView::OnInitialUpdate()
{
    CVelmorantGridView::OnInitialUpdate();
    m_refreshTimer.Start(kRefreshMs);
}

// Runs on each timer tick and directly after another trunk is chosen from the menu. It only sends
// the two requests; the form changes when OnUpdate is called with the matching message type.
void CTrunkInspectView::Refresh()
{
    if (!IsOnline() || m_dataMgr.IsUploadProgressRunning())
        return;
    // No trunk is inspected: asking for "trunk -1" would fetch the status of every trunk.
    const int trunk = GetInspectedTrunk();
    if (trunk < 0)
        return;
    m_dataMgr.RequestTrunkInspect(trunk);
    m_dataMgr.RequestTrunkStatus(trunk);
}

// --- Fill ---

void CTrunkInspectView::FillGrid()
{
    // The order matters here: rows and columns must exist before cells are written, labels must be
    // in place before the widths are measured, and the row heights come last because they depend
    // on the record.
    CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid)
        return;
    grid->SetHeaderSort(false);
    grid->SetFixedColumnCount(0);
    grid->SetColumnCount(kColumns);
    // The row index one past the last form row is also the number of grid rows, the hidden header
    // included.
    grid->SetRowCount(GridRowOf(kRows));
    grid->horizontalHeader()->hide();
    // The spacers are a quarter of a normal row high, so the minimum is lowered to let such thin
    // rows through.
    grid->verticalHeader()->setMinimumSectionSize(1);
    grid->setShowGrid(false);

    // The form sits on the window's colour; only its value cells are white.
    QPalette palette = grid->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    grid->setPalette(palette);
    const COLORREF background = RefOf(palette.color(QPalette::Window));
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            CVelmorantGridCell& cell = grid->Cell(GridRowOf(r), c);
            // Each cell starts again from its defaults, so a second fill keeps no label, border or
            // object of the first.
            cell = CVelmorantGridCell{};
            cell.cls = GridCellClass::Inspect;
            cell.readOnly = true;
            cell.background = background;
        }
    }

    CFormBuilder form(*grid);
    form.Label(1, 1, IDS_INSPECT_TRUNK);
    form.Value(1, 2, FLD_INSPECT_TRUNK_A);
    form.Face(1, 1, 4);
    form.RaisedBox(1, 1, 1, 4);
    form.EndRow(3, IDS_INSPECT_FROM, FLD_INSPECT_FROM_A);
    form.EndRow(4, IDS_INSPECT_TO, FLD_INSPECT_TO_A);

    form.Label(6, 1, IDS_INSPECT_CASCADE);
    form.Value(6, 2, FLD_INSPECT_TRUNK_B);
    form.Face(6, 1, 4);
    form.RaisedBox(6, 6, 1, 4);
    form.EndRow(8, IDS_INSPECT_FROM, FLD_INSPECT_FROM_B);
    form.EndRow(9, IDS_INSPECT_TO, FLD_INSPECT_TO_B);

    // The left block belongs to the intercom the trunk starts from, the right block to the one at
    // the far end of the cascade. Each heading pairs that intercom's name with a fixed label.
    form.Value(11, 1, FLD_INSPECT_FROM_A, FLD_ICOM_NAME_CURRENT);
    form.Label(11, 2, IDS_INSPECT_REQUESTS);
    form.Value(11, 6, FLD_INSPECT_CASCADE, FLD_ICOM_NAME_CURRENT);
    form.Label(11, 7, IDS_INSPECT_REQUESTS);
    form.Face(11, 1, 4);
    form.RaisedBox(11, 11, 1, 4);
    form.Face(11, 6, 9);
    form.RaisedBox(11, 11, 6, 9);

    // Both request tables have the same four columns, one starting at column 1 and the other at
    // column 6, with column 5 as the gap between them.
    for (const int first : {1, 6}) {
        form.Label(13, first, IDS_INSPECT_ALPHA);
        form.Label(13, first + 1, IDS_INSPECT_ASGN);
        form.Label(13, first + 2, IDS_INSPECT_T, true);
        form.Label(13, first + 3, IDS_INSPECT_L, true);
        form.Face(13, first, first + 3);
        for (int c = first; c <= first + 3; ++c)
            form.RaisedBox(13, 13, c, c);
    }
    for (int i = 0; i < CInspect::MAX_REQUESTS; ++i) {
        const int r = kFirstRequestRow + i;
        form.Value(r, 1, FLD_INSPECT_REQUEST_A + i, FLD_ALPHA_NAME);
        form.Value(r, 2, FLD_INSPECT_REQUEST_A + i, FLD_ALPHA_ASSIGNMENT);
        // The marks lie in four runs of eight fields, one run per mark column. For request i = 2,
        // columns 3, 4, 8 and 9 show FLD_INSPECT_MARKS plus 2, 10, 18 and 26.
        form.Value(r, 3, FLD_INSPECT_MARKS + i, kNoColumn, true);
        form.Value(r, 4, FLD_INSPECT_MARKS + 8 + i, kNoColumn, true);
        form.Value(r, 6, FLD_INSPECT_REQUEST_B + i, FLD_ALPHA_NAME);
        form.Value(r, 7, FLD_INSPECT_REQUEST_B + i, FLD_ALPHA_ASSIGNMENT);
        form.Value(r, 8, FLD_INSPECT_MARKS + 16 + i, kNoColumn, true);
        form.Value(r, 9, FLD_INSPECT_MARKS + 24 + i, kNoColumn, true);
    }
    form.GridLines(kFirstRequestRow, kRows - 1, 1, 4);
    form.GridLines(kFirstRequestRow, kRows - 1, 6, 9);

    ComputeColumnWidths();
    const int rowOne = RowOneHeight();
    for (int r = 0; r < kRows; ++r)
        SetFormRowHeight(r, rowOne);
    // Rows 2, 5, 7 and 12 are settled here for good. Rows 6 and 8 to 10 belong to ShowCascade, and
    // rows 11, 13 and the request rows to UpdateRowHeights.
    SetFormRowHeight(2, 0);
    SetFormRowHeight(5, rowOne / 4);
    SetFormRowHeight(7, 0);
    SetFormRowHeight(12, 0);
    // The loop above has just given every row full height, so the flag must say the cascade is
    // shown. With a false left from an earlier fill, ShowCascade would return early and leave the
    // block visible.
    m_bCascadeShown = true;
    ShowCascade(false);

    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setFocusPolicy(Qt::NoFocus);
    // No focus frame: no cell is current.
    grid->selectionModel()->clearCurrentIndex();
    grid->SetEditable(false);
    SaveColumnWidths();
    // Applies the record already held, if there is one, so the right rows show without waiting for
    // the next reply.
    OnUpdate(this, HINT_REFRESH, 0);
}

void CTrunkInspectView::LoadColumnWidths()
{
    // The form's widths follow from its row height and the name length, not from the stored
    // value: the gap column is narrower than any stored width may be.
    CVelmorantGridView::LoadColumnWidths();
    ComputeColumnWidths();
}

// The default section size is the unit for the whole form: full rows, quarter-high spacers, the
// outer margins and the gap column all derive from it. Without a grid it is 0.
int CTrunkInspectView::RowOneHeight() const
{
    const CVelmorantGridCtrl* grid = GetGridCtrl();
    return grid ? grid->verticalHeader()->defaultSectionSize() : 0;
}

// Takes a form row and ignores one outside the form. A row shown again must be unhidden as well as
// sized, since a height of 0 hides it rather than shrinking it.
void CTrunkInspectView::SetFormRowHeight(int formRow, int height)
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid || formRow < 0 || formRow >= kRows)
        return;
    const int gridRow = GridRowOf(formRow);
    // A row of no height is hidden, as the table cannot draw a row thinner than its minimum.
    if (height <= 0) {
        grid->SetRowHidden(gridRow, true);
        return;
    }
    grid->SetRowHidden(gridRow, false);
    grid->setRowHeight(CVelmorantGridCtrl::ModelRow(gridRow), height);
}

void CTrunkInspectView::ComputeColumnWidths()
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid)
        return;
    const int rowOne = RowOneHeight();
    const int alphaSize = theKeyvaroConfig().GetAlphaSize();
    // Size 16 is measured as 8 wide letters, while other sizes are held between 1 and 16. Size 6
    // gives six letters, and a size of 0 still gives one.
    const int letters = alphaSize == 16 ? 8 : std::clamp(alphaSize, 1, 16);
    // The text margins of a cell come on top of the text itself; a column is never narrower than
    // its labels, so that "Cascade" and "Requests" show whole at the short name lengths.
    const QFontMetrics fm = grid->fontMetrics();
    const int textWidth = fm.horizontalAdvance(QString(letters, QLatin1Char('W'))) + 6;
    for (int c = 0; c < kColumns; ++c) {
        int width = textWidth;
        if (c == 0 || c == kColumns - 1) {
            width = rowOne;
        } else if (c == 5) {
            width = rowOne / 4;
        } else {
            // Rows that are hidden at the moment are measured too, so the columns do not change
            // width when the cascade or the requests appear.
            for (int r = 0; r < kRows; ++r)
                width = std::max(width, fm.horizontalAdvance(grid->Cell(GridRowOf(r), c).label) + 8);
        }
        grid->setColumnWidth(c, std::max(width, 1));
    }
}

// Acts only on a change of state, so frequent replies do not resize rows needlessly. It relies on
// m_bCascadeShown matching the real rows, so other code must not change these heights without
// updating the flag.
void CTrunkInspectView::ShowCascade(bool bShow)
{
    if (bShow == m_bCascadeShown)
        return;
    const int rowOne = RowOneHeight();
    for (const int row : kCascadeRows)
        SetFormRowHeight(row, bShow ? rowOne : 0);
    SetFormRowHeight(kCascadeSpacer, bShow ? rowOne / 4 : 0);
    m_bCascadeShown = bShow;
}

void CTrunkInspectView::UpdateRowHeights()
{
    const int trunk = GetInspectedTrunk();
    const CVelmorantDoc& doc = GetDocument();
    ShowCascade(trunk >= 0 && doc.HasInspectSecondEnd(trunk));
    const CInspect* record = trunk >= 0 ? doc.GetTrunkInspect(trunk) : nullptr;
    // Both tables share the same grid rows, so the longer list decides. With 3 requests on one
    // side and 5 on the other, rows 14 to 18 show and the rest are hidden; with none on either
    // side, the headings in rows 11 and 13 go as well.
    const int n = std::max(RequestCountOf(record, true), RequestCountOf(record, false));
    const int rowOne = RowOneHeight();
    SetFormRowHeight(11, n > 0 ? rowOne : 0);
    SetFormRowHeight(13, n > 0 ? rowOne : 0);
    for (int i = 0; i < CInspect::MAX_REQUESTS; ++i)
        SetFormRowHeight(kFirstRequestRow + i, i < n ? rowOne : 0);
    InvalidateGridView();
}

// --- Updates ---

void CTrunkInspectView::OnUpdate(QObject* sender, int hint, qint64 value)
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid)
        return;
    CVelmorantGridView::OnUpdate(sender, hint, value);
    // View hints and message types share this switch, so their values must differ; two equal case
    // labels would not compile.
    switch (hint) {
    case HINT_REBUILD:
        // A rebuild may bring another alpha size, on which the column widths depend. The row
        // heights are then updated like for the cases below.
        ComputeColumnWidths();
        [[fallthrough]];
    case HINT_REFRESH:
    // Another trunk is inspected: its own record decides the rows at once, not its next reply.
    case HINT_SELECTION:
    case static_cast<int>(MT_GET_TRUNK_INSPECT):
        UpdateRowHeights();
        break;
    case static_cast<int>(MT_GET_TRUNK_STATUS):
        // The status reply does not alter which rows show, so redrawing the cell that holds the
        // inspected trunk is enough.
        grid->RedrawCell({GridRowOf(1), 2});
        break;
    case static_cast<int>(MT_GET_NAMES):
        // Column 1 holds the intercom name of row 11 as well as the alpha names of the requests,
        // so it is redrawn for either category.
        grid->RedrawColumn(1);
        // Intercom names (category 7) show in column 2, alpha names in column 3; column 6 has both.
        grid->RedrawColumn(value == 7 ? 2 : 3);
        grid->RedrawColumn(6);
        break;
    default:
        break;
    }
}

// --- Help ---

quint32 CTrunkInspectView::HelpIdOfCell(int formRow, int formCol)
{
    // An area puts the screen's id in the upper 16 bits and its own offset in the lower ones. Row
    // 15, column 3 matches the area with offset 32; a gap such as column 5 gives the plain screen
    // id.
    for (const HelpArea& area : kHelpAreas) {
        if (formRow >= area.firstRow && formRow <= area.lastRow && formCol >= area.firstCol &&
            formCol <= area.lastCol)
            return (kHelpId << 16) + static_cast<quint32>(area.offset);
    }
    return kHelpId;
}

quint32 CTrunkInspectView::OnHelpHitTest(const QPoint& pos) const
{
    const CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid)
        return kHelpId;
    // The position is relative to this view, while the grid looks up cells relative to its
    // viewport, so it is translated first. The fixed header row is then taken off to get a form
    // row.
    const QPoint local = grid->viewport()->mapFrom(this, pos);
    const GridCellId cell = grid->CellOf(grid->indexAt(local));
    if (!grid->IsValid(cell))
        return kHelpId;
    return HelpIdOfCell(cell.row - CVelmorantGridCtrl::kFixedRows, cell.col);
}

// --- Commands ---

bool CTrunkInspectView::HasCmdHandler(unsigned int nID)
{
    switch (nID) {
    case ID_TRUNK_SET_MAINTENANCE_MODE:
    case ID_TRUNK_CLEAR_MAINTENANCE_MODE:
    case ID_TRUNK_CLEAR_ALLOCATIONS:
        // Only a frame with the trunk operations runs them; elsewhere they stay disabled.
        return dynamic_cast<ITrunkOperations*>(Host()) != nullptr;
    default:
        return CVelmorantGridView::HasCmdHandler(nID);
    }
}

bool CTrunkInspectView::OnCmdMsg(unsigned int nID)
{
    switch (nID) {
    case ID_TRUNK_SET_MAINTENANCE_MODE:
    case ID_TRUNK_CLEAR_MAINTENANCE_MODE:
    case ID_TRUNK_CLEAR_ALLOCATIONS: {
        CVelmorantApp* app = theApp();
        // A disabled command is reported as handled although nothing is done, so it does not reach
        // the base class.
        if (app && !app->IsCommandEnabled(nID))
            return true;
        auto* operations = dynamic_cast<ITrunkOperations*>(Host());
        if (!operations)
            return true;
        if (nID == ID_TRUNK_SET_MAINTENANCE_MODE)
            operations->SetMaintenanceMode(GetInspectedTrunk());
        else if (nID == ID_TRUNK_CLEAR_MAINTENANCE_MODE)
            operations->ClearMaintenanceMode(GetInspectedTrunk());
        else
            operations->ClearAllocations(-1);
        return true;
    }
    default:
        return CVelmorantGridView::OnCmdMsg(nID);
    }
}

// --- Context menu ---

CInspectMenu CTrunkInspectView::BuildTrunkMenu(int trunk) const
{
    CInspectMenu menu;
    // The trunk comes from the Keyvaro's record: only one the screens show gets a menu.
    const int count = std::min({Settings().VisibleTrunks, static_cast<int>(theKeyvaroConfig().GetNumTrunks()),
                                GetDocument().GetObjectCount(OBJ_TRUNK)});
    if (trunk < 0 || trunk >= count)
        return menu;
    using Item = CInspectMenu::Item;
    // Kind, target and title are filled in before it is known whether any item applies. When none
    // does, the empty menu at the end discards them, so no popup with only a title appears.
    menu.kind = CInspectMenu::Kind::Trunk;
    menu.target = trunk;
    menu.title = vm::LoadString(IDS_SELECTED_TRUNK).arg(QStringLiteral("#%1").arg(trunk + 1));
    const bool bOnline = IsOnline();
    const bool bMaintenance =
        Settings().AllowMaintenanceMode && theKeyvaroConfig().HasFlag(CKeyvaroConfig::TksupvSupport);
    // The frame runs the maintenance and allocation items; without it they are greyed.
    const bool bOperations = dynamic_cast<ITrunkOperations*>(Host()) != nullptr;
    if (bMaintenance) {
        const bool bInMaintenance = GetDocument().IsTrunkInMaintenance(trunk) != 0;
        // At most one of the pair is enabled, depending on the trunk's present mode, and both are
        // greyed while offline. The last value of an entry asks for a separator above it.
        menu.entries.push_back({Item::SetMaintenance, bOperations && bOnline && !bInMaintenance, true});
        menu.entries.push_back({Item::ClearMaintenance, bOperations && bOnline && bInMaintenance, false});
    }
    // The trunk already on screen is not offered for inspection. Without maintenance support, its
    // menu therefore has no entries at all.
    if (trunk != GetInspectedTrunk())
        menu.entries.push_back({Item::InspectTrunk, !bMaintenance || bOnline, true});
    if (menu.entries.empty())
        return {};
    return menu;
}

CInspectMenu CTrunkInspectView::BuildIntercomMenu(int intercom) const
{
    CInspectMenu menu;
    // The index comes from a record and may be negative when an end has no intercom, so it is
    // checked here once for every caller.
    const int visible =
        std::min(Settings().VisibleIntercoms, static_cast<int>(theKeyvaroConfig().GetNumIntercoms()));
    if (intercom < 0 || intercom >= visible)
        return menu;
    using Item = CInspectMenu::Item;
    menu.kind = CInspectMenu::Kind::Intercom;
    menu.target = intercom;
    QString name = GetDocument().GetIntercomName(intercom, theKeyvaroConfig().GetAlphaSize(), true, false);
    // An intercom without a name is shown by its number counted from 1, so index 4 becomes "#5".
    if (name.isEmpty())
        name = QStringLiteral("#%1").arg(intercom + 1);
    menu.title = vm::LoadString(IDS_SELECTED_INTERCOM).arg(name);
    const bool bOnline = IsOnline();
    const bool bOperations = dynamic_cast<ITrunkOperations*>(Host()) != nullptr;
    // Offline, only the definitions, setup and alphas items stay enabled. Clearing allocations
    // also needs a host that offers the trunk operations.
    menu.entries = {
        {Item::ClearAllocations, bOperations && bOnline, true},
        {Item::ViewTrunkDefinitions, true, true},
        {Item::ViewTrunkSummary, bOnline, false},
        {Item::ViewIntercomSetup, true, false},
        {Item::ViewIntercomStatus, bOnline, false},
        {Item::ViewAlphas, true, false},
    };
    return menu;
}

CInspectMenu CTrunkInspectView::BuildContextMenu(int formRow, int formCol) const
{
    const int trunk = GetInspectedTrunk();
    static const CInspect kEmpty;
    const CInspect* found = trunk >= 0 ? GetDocument().GetTrunkInspect(trunk) : nullptr;
    // With no trunk or no record, an empty record is read instead, which spares the cases below a
    // null check. Whatever indices it yields still pass the range checks of the two menu builders.
    const CInspect& record = found ? *found : kEmpty;
    const bool bLeft = formCol >= 1 && formCol <= 4;
    const bool bRight = formCol >= 6 && formCol <= 9;
    if (formRow >= 11 && formRow <= 21) {
        if (bLeft)
            return BuildIntercomMenu(record.EndA.From.GetIntercom());
        if (bRight) {
            // The right block stands for the far end of the connection: the second trunk's
            // destination when there is a cascade, otherwise the destination of the first trunk.
            const CAssign& last = record.EndB.Trunk >= 0 ? record.EndB.To : record.EndA.To;
            return BuildIntercomMenu(last.GetIntercom());
        }
        return {};
    }
    if (formRow < 1 || formRow > 9 || !bLeft)
        return {};
    switch (formRow) {
    case 1:
        return BuildTrunkMenu(record.EndA.Trunk);
    case 6:
        return BuildTrunkMenu(record.EndB.Trunk);
    case 3:
        return BuildIntercomMenu(record.EndA.From.GetIntercom());
    case 4:
        return BuildIntercomMenu(record.EndA.To.GetIntercom());
    case 8:
        return BuildIntercomMenu(record.EndB.From.GetIntercom());
    case 9:
        return BuildIntercomMenu(record.EndB.To.GetIntercom());
    default:
        return {};
    }
}

// Does nothing when the host or the context is missing. The word is used as an array index without
// a check, so callers must pass a valid one.
void CTrunkInspectView::SetContextWord(int kind, int word, int value)
{
    if (IScreenHost* host = Host()) {
        if (CContext* context = host->GetContext(kind))
            context->m_state[static_cast<std::size_t>(word)] = value;
    }
}

void CTrunkInspectView::RunMenuChoice(const CInspectMenu& menu, CInspectMenu::Item item)
{
    using Item = CInspectMenu::Item;
    if (!menu.IsEnabled(item))
        return;
    // What the target means depends on the menu: a trunk index for the inspect and maintenance
    // items, an intercom index for the others.
    const int target = menu.target;
    auto* operations = dynamic_cast<ITrunkOperations*>(Host());
    switch (item) {
    case Item::ViewTrunkSummary:
        // The summary and definitions screens get the intercom counted from 1, so index 3 is
        // stored as 4, whereas the alphas screen below gets the 0-based index. The word is written
        // before the command is posted, so it is in place when the command runs.
        SetContextWord(VIEW_TRUNK_SUMMARY, 0, target + 1);
        m_commands.PostCommand(ID_TRUNK_SUMMARY);
        break;
    case Item::ViewTrunkDefinitions:
        SetContextWord(VIEW_TRUNK_DEFINITIONS, 0, target + 1);
        m_commands.PostCommand(ID_TRUNK_DEFINITIONS);
        break;
    case Item::ViewIntercomSetup:
        m_commands.PostCommand(ID_INTERCOM_SETUP);
        break;
    case Item::ViewIntercomStatus:
        m_commands.PostCommand(ID_INTERCOM_STATUS);
        break;
    case Item::ViewAlphas:
        SetContextWord(VIEW_INTERCOM_ALPHAS, 0, target);
        SetContextWord(VIEW_INTERCOM_ALPHAS, 1, -1);
        m_commands.PostCommand(ID_INTERCOM_ALPHAS);
        break;
    case Item::InspectTrunk: {
        IScreenHost* host = Host();
        CContext* context = host ? host->GetContext(VIEW_TRUNK_INSPECT) : nullptr;
        // The inspected trunk is compared again because it can change while the popup is open.
        if (!context || target == GetInspectedTrunk())
            break;
        // The history must be pushed before the word changes, otherwise it would record the new
        // trunk instead of the one being left.
        host->PushHistory(*context);
        context->m_state[0] = target;
        Q_EMIT GetDocument().UpdateAllViews(this, HINT_SELECTION, 0);
        // Asks for the new trunk's data at once instead of waiting for the next timer tick.
        Refresh();
        break;
    }
    case Item::SetMaintenance:
        if (operations)
            operations->SetMaintenanceMode(target);
        break;
    case Item::ClearMaintenance:
        if (operations)
            operations->ClearMaintenanceMode(target);
        break;
    case Item::ClearAllocations:
        if (operations)
            operations->ClearAllocations(target);
        break;
    }
}

void CTrunkInspectView::OnGridContextMenu(const GridCellId& cell, const QPoint& globalPos)
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid || !grid->IsValid(cell))
        return;
    // The menu is built once and kept for the whole time the popup is open. A reply that arrives
    // meanwhile can change the record, but the choice still acts on the target named in the title.
    const CInspectMenu menu = BuildContextMenu(cell.row - CVelmorantGridCtrl::kFixedRows, cell.col);
    if (!menu.IsShown())
        return;
    using Item = CInspectMenu::Item;
    const auto textOf = [](Item item) {
        switch (item) {
        case Item::SetMaintenance:
            return vm::LoadString(IDS_MENU_SET_MAINTENANCE);
        case Item::ClearMaintenance:
            return vm::LoadString(IDS_MENU_CLEAR_MAINTENANCE);
        case Item::InspectTrunk:
            return vm::LoadString(IDS_MENU_INSPECT_TRUNK);
        case Item::ClearAllocations:
            return vm::LoadString(IDS_MENU_CLEAR_ALLOCATIONS);
        case Item::ViewTrunkDefinitions:
            return vm::LoadString(IDS_MENU_VIEW_TRUNK_DEFINITIONS);
        case Item::ViewTrunkSummary:
            return vm::LoadString(IDS_MENU_VIEW_TRUNK_SUMMARY);
        case Item::ViewIntercomSetup:
            return vm::LoadString(IDS_MENU_VIEW_INTERCOM_SETUP);
        case Item::ViewIntercomStatus:
            return vm::LoadString(IDS_MENU_VIEW_INTERCOM_STATUS);
        case Item::ViewAlphas:
            return vm::LoadString(IDS_MENU_VIEW_ALPHAS);
        }
        return QString();
    };
    QMenu popup(this);
    popup.setObjectName(QStringLiteral("trunkInspectMenu"));
    popup.addAction(menu.title)->setEnabled(false);
    for (const CInspectMenu::Entry& entry : menu.entries) {
        if (entry.separatorBefore)
            popup.addSeparator();
        QAction* action = popup.addAction(textOf(entry.item));
        // The item travels in the action's data. The title action carries none, so the validity
        // test after the popup closes accepts only real items, and a dismissed popup gives a null
        // action.
        action->setData(static_cast<int>(entry.item));
        action->setEnabled(entry.enabled);
    }
    const QAction* chosen = popup.exec(globalPos);
    if (chosen && chosen->data().isValid())
        RunMenuChoice(menu, static_cast<Item>(chosen->data().toInt()));
}
