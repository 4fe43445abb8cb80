/*
 * Shows a grid of trunk counters per intercom and lets a double click or the context menu choose
 * the intercom they are read for. The choice is not kept in the view: it is word 0 of the
 * VIEW_TRUNK_SUMMARY context, which Choose writes and GetChosenIntercom reads back. FillGrid gives
 * the counter cells a placeholder index, so a new choice needs a repaint and a new request but no
 * rebuild. The timer drives Refresh, which asks the data manager for a summary, and OnUpdate
 * redraws the counter columns when a summary message is reported. The sort order is static and
 * outlives the view.
 */
#include "screens/trunks/trunksummview.h"

#include "link/datamgr.h"
#include "link/msgtypes.h"
#include "model/context.h"
#include "model/hints.h"
#include "model/velmorantdoc.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/ui/commands.h"
#include "platform/ui/wndtimer.h"
#include "screens/filter/textlist.h"
#include "screens/trunks/trunksummfilterview.h"
#include "shell/appservices.h"
#include "shell/screenhost.h"

#include <QEvent>
#include <QMouseEvent>
#include <QSet>
#include <algorithm>

using namespace trunkmenu;

namespace {

constexpr qint64 kIntercomNameCategory = 7;
// The four counters occupy blocks of NUM_SUMMARY_INTERCOMS fields laid end to end, one field per
// row intercom. IntercomOfCell depends on this equal spacing for its modulo.
constexpr int kCounterBases[] = {FLD_ICOM_SUMMARY, FLD_ICOM_SUMMARY + NUM_SUMMARY_INTERCOMS,
                                 FLD_ICOM_SUMMARY + 2 * NUM_SUMMARY_INTERCOMS,
                                 FLD_ICOM_SUMMARY + 3 * NUM_SUMMARY_INTERCOMS};

// The position of an entry is the column number used in the rest of the code: 0 number, 1 name, 2
// to 5 the counters. The counter entries name only the first field of their block, because
// FillGrid gives each counter cell its own object afterwards.
constexpr std::array<GridColumnDesc, CTrunkSummView::kColumns> kColumnTable{{
    {IDS_COLUMN_ICOM_NUMBER, 0, OBJ_INTERCOM, FLD_OBJECT, 0, 0, GridCellClass::Default,
     &CVelmorantGridCtrl::CompareNumber},
    {IDS_COLUMN_NAME, 0, OBJ_INTERCOM, FLD_ICOM_NAME_CURRENT, 0, 0, GridCellClass::Default,
     &CVelmorantGridCtrl::CompareText},
    {IDS_COLUMN_SUM_TRUNKS, 0, OBJ_INTERCOM, kCounterBases[0], 0, 0, GridCellClass::Default,
     &CVelmorantGridCtrl::CompareNumber},
    {IDS_COLUMN_SUM_ALLOCATED, 0, OBJ_INTERCOM, kCounterBases[1], 0, 0, GridCellClass::Default,
     &CVelmorantGridCtrl::CompareNumber},
    {IDS_COLUMN_SUM_IN_USE, 0, OBJ_INTERCOM, kCounterBases[2], 0, 0, GridCellClass::Default,
     &CVelmorantGridCtrl::CompareNumber},
    {IDS_COLUMN_SUM_MAINTENANCE, 0, OBJ_INTERCOM, kCounterBases[3], 0, 0, GridCellClass::Default,
     &CVelmorantGridCtrl::CompareNumber},
}};

// The placeholder index of the counter cells.
constexpr int kChosenIntercom = -2;

} // namespace

// -1 means that no column is remembered, so the next FillGrid takes its column from the settings.
int CTrunkSummView::s_nSortColumn = -1;
bool CTrunkSummView::s_bSortAscending = true;

CTrunkSummView::CTrunkSummView(const ScreenViewArgs& args)
    : CVelmorantGridView(args), m_commands(args.commands), m_dataMgr(args.dataMgr),
      m_pTimer(new CWndTimer(this))
{
    setObjectName(QStringLiteral("trunkSummView"));
    SetColumnWidthValueName(QStringLiteral("TrunkSummaryColumnWidths"));
    connect(m_pTimer, &CWndTimer::ticked, this, [this] { OnTick(); });
}

CTrunkSummView::~CTrunkSummView()
{
    // The timer is a child of the view and is deleted only by the base class destructor, so its
    // ticks are ended here while this part of the object still exists.
    m_pTimer->Stop();
}

std::unique_ptr<QWidget> CTrunkSummView::Create(const ScreenViewArgs& args)
{
    return std::make_unique<CTrunkSummView>(args);
}

CContext* CTrunkSummView::Context(int kind) const
{
    return Host() ? Host()->GetContext(kind) : nullptr;
}

bool CTrunkSummView::IsOnlineAndIdle() const
{
    return GetDocument().AppState().GetMode() == MODE_ONLINE && !m_dataMgr.IsUploadProgressRunning();
}

int CTrunkSummView::GetChosenIntercom() const
{
    const CContext* context = Context(VIEW_TRUNK_SUMMARY);
    if (!context)
        return -1;
    // The word is one higher than the intercom: word 3 gives intercom 2, and word 0 gives -1 for
    // all intercoms. FilterWord first turns a word that names no intercom into 0, so a stale word
    // also ends as -1.
    return CTrunkSummFilterView::FilterWord(context->m_state[0], GetDocument().GetObjectCount(OBJ_INTERCOM)) -
           1;
}

int CTrunkSummView::ResolveObjectIndex(int index)
{
    // Any negative index counts as the placeholder. The result can itself be -1, which selects the
    // summary for all intercoms.
    return index < 0 ? GetChosenIntercom() : index;
}

int CTrunkSummView::IntercomOfCell(const CVelmorantGridCell& cell)
{
    if (cell.object.m_nKind != OBJ_INTERCOM)
        return -1;
    const int field = cell.object.m_nField;
    // A counter cell carries its row's intercom in the field, as its index holds only the
    // placeholder. For FLD_ICOM_SUMMARY + 2 * NUM_SUMMARY_INTERCOMS + 3, the in-use counter of
    // intercom 3, the remainder is 3.
    if (field >= FLD_ICOM_SUMMARY && field <= FLD_ICOM_SUMMARY_LAST)
        return (field - FLD_ICOM_SUMMARY) % NUM_SUMMARY_INTERCOMS;
    return cell.object.m_nIndex;
}

// --- Building ---

void CTrunkSummView::FillGrid()
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid)
        return;
    // Keeps OnUpdate from working on a half-built grid; the refresh at the end makes up for
    // updates dropped meanwhile, so the flag must be cleared before that call.
    m_bFilling = true;
    // BuildContextMenu works out the same count to decide when a selection covers all intercoms,
    // so the two must change together.
    const int rows =
        std::max(0, std::min(Settings().VisibleIntercoms, GetDocument().GetObjectCount(OBJ_INTERCOM)));
    FillFromColumnTable(kColumnTable, rows);
    for (int r = CVelmorantGridCtrl::kFixedRows; r < grid->GetRowCount(); ++r) {
        const int n = r - CVelmorantGridCtrl::kFixedRows;
        for (int c = 1; c < kColumns; ++c)
            grid->Cell(r, c).readOnly = true;
        // Here n comes from the row's position, which matches the intercom only while the grid is
        // unsorted, so this has to stay ahead of RestoreSort. Row intercom 3 in column 4 gets
        // kCounterBases[2] + 3.
        for (int c = 2; c < kColumns; ++c)
            grid->Cell(r, c).object = CObjSpec(OBJ_INTERCOM, kChosenIntercom, kCounterBases[c - 2] + n);
    }
    int column = s_nSortColumn;
    if (column < 0)
        column = Settings().SortIntercomsByIntercomNumber ? 0 : 1;
    s_nSortColumn = column;
    RestoreSort(column, s_bSortAscending);
    // The header click of the restore tells the direction; the column stays as chosen.
    s_nSortColumn = column;
    m_bFilling = false;
    OnUpdate(nullptr, HINT_REFRESH, 0);
}

void CTrunkSummView::OnInitialUpdate()
{
    CVelmorantGridView::OnInitialUpdate();
    if (CVelmorantGridCtrl* grid = GetGridCtrl())
        grid->viewport()->installEventFilter(this);
    m_pTimer->Start(kInterval);
}

void CTrunkSummView::OnColumnClick(int column, bool bAscending)
{
    s_nSortColumn = column;
    s_bSortAscending = bAscending;
}

// --- Polling ---

void CTrunkSummView::Refresh()
{
    // While an upload runs or the link is offline the request is simply skipped; a later tick asks
    // again once both conditions hold.
    if (IsOnlineAndIdle())
        m_dataMgr.RequestTrunkSummary(SummaryRequestIndex());
}

// --- Updates ---

void CTrunkSummView::OnUpdate(QObject* sender, int hint, qint64 value)
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid || m_bFilling)
        return;
    if (hint == HINT_REBUILD) {
        RebuildGrid();
        // The grid is fetched again after the rebuild instead of using the earlier pointer, and
        // its viewport needs the filter or double clicks would no longer reach OnGridDblClk.
        if (GetGridCtrl())
            GetGridCtrl()->viewport()->installEventFilter(this);
        Refresh();
        return;
    }
    CVelmorantGridView::OnUpdate(sender, hint, value);
    // Message types use the low 16 bits only; a hint with a higher bit set is left to the base
    // class and must not be compared with them.
    if ((hint & ~0xFFFF) != 0)
        return;
    switch (hint) {
    case MT_GET_TRUNK_SUMMARY:
    case MT_GET_TRUNK_SUMMARY_EXT:
        for (int col = 2; col < grid->GetColumnCount(); ++col)
            grid->RedrawColumn(col);
        break;
    // The value tells which category of names arrived; only intercom names affect this grid.
    case MT_GET_NAMES:
        if (value == kIntercomNameCategory)
            grid->RedrawColumn(1);
        break;
    case MT_CLEAR_ALLOCATIONS:
        Refresh();
        break;
    default:
        break;
    }
}

// --- Choosing an intercom ---

void CTrunkSummView::Choose(int nIntercom)
{
    CContext* context = Context(VIEW_TRUNK_SUMMARY);
    // Choosing the current intercom again must not add a history entry.
    if (!context || nIntercom == GetChosenIntercom())
        return;
    // The history call comes first, while the context still holds the previous choice.
    Host()->PushHistory(*context);
    context->m_state[0] = nIntercom + 1;
    GetDocument().UpdateAllViews(this, HINT_SELECTION, 0);
    // Asks for the new intercom's summary at once instead of waiting up to a second for the next
    // tick.
    Refresh();
    if (CVelmorantGridCtrl* grid = GetGridCtrl())
        grid->viewport()->update();
}

void CTrunkSummView::OnGridDblClk(int row, int col)
{
    const CVelmorantGridCtrl* grid = GetGridCtrl();
    const GridCellId id{row, col};
    if (!grid || !grid->IsValid(id) || row < CVelmorantGridCtrl::kFixedRows)
        return;
    // The intercom is taken from the cell and not from the row number, since sorting changes which
    // row shows which intercom.
    const int n = IntercomOfCell(grid->Cell(row, col));
    if (n >= 0 && n < GetDocument().GetObjectCount(OBJ_INTERCOM))
        Choose(n);
}

bool CTrunkSummView::eventFilter(QObject* watched, QEvent* event)
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    if (grid && watched == grid->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const GridCellId cell = grid->CellOf(grid->indexAt(mouse->position().toPoint()));
        if (cell.IsValid()) {
            OnGridDblClk(cell.row, cell.col);
            // A double click on a valid cell is consumed even when it chooses nothing, so the grid
            // does not handle it as well.
            return true;
        }
    }
    return CVelmorantGridView::eventFilter(watched, event);
}

// --- Context menu ---

Menu CTrunkSummView::BuildContextMenu(const GridCellId& clicked, int* pIntercom) const
{
    const CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid || !grid->IsValid(clicked) || clicked.row < CVelmorantGridCtrl::kFixedRows)
        return {};
    const std::vector<GridCellId> selected = grid->GetSelectedCells();
    if (selected.empty())
        return {};
    const CVelmorantDoc& doc = GetDocument();
    const int count = std::max(0, std::min(Settings().VisibleIntercoms, doc.GetObjectCount(OBJ_INTERCOM)));
    QSet<int> set;
    int nIntercom = -1;
    // A cell without an object yields -1, which the menu takes as all intercoms.
    const auto ofCell = [&](const CVelmorantGridCell& cell) {
        if (cell.object.m_nKind == 0)
            return -1;
        return IntercomOfCell(cell);
    };
    bool oneRow = true;
    for (const GridCellId& id : selected)
        oneRow = oneRow && id.row == selected.front().row;
    // A single selected cell decides by itself; with several cells in one row the clicked cell
    // does. Cells from several rows are gathered into a set below.
    if (selected.size() == 1 || oneRow) {
        const CVelmorantGridCell& cell = selected.size() == 1
                                             ? grid->Cell(selected.front().row, selected.front().col)
                                             : grid->Cell(clicked.row, clicked.col);
        if (cell.object.m_nKind != 0 && cell.object.m_nKind != OBJ_INTERCOM)
            return {};
        nIntercom = ofCell(cell);
    } else {
        nIntercom = -2;
        for (const GridCellId& id : selected) {
            const CVelmorantGridCell& cell = grid->Cell(id.row, id.col);
            const int n = cell.object.m_nKind == OBJ_INTERCOM ? IntercomOfCell(cell) : -1;
            if (n >= 0 && n < count)
                set.insert(n);
        }
        // A selection that covers each visible intercom is treated as all: with 8 rows, 8
        // different intercoms turn -2 into -1.
        if (set.size() == count)
            nIntercom = -1;
    }
    if (nIntercom >= count)
        return {};

    QString title;
    if (nIntercom >= 0) {
        title = IntercomTitle(doc, nIntercom);
    } else if (nIntercom == -1) {
        title = vm::LoadString(IDS_SELECTED_INTERCOMS_ALL);
    } else {
        CTextList text;
        text.Reset(static_cast<unsigned>(count));
        for (int n : set)
            text.SetAt(static_cast<unsigned>(n), true, false);
        QString range;
        text.GetText(range);
        title = vm::LoadString(IDS_SELECTED_INTERCOMS_SET).arg(range);
    }

    const auto item = [](unsigned int id, unsigned int textId) {
        return MenuItem{id, vm::LoadString(textId)};
    };
    Menu menu{
        MenuItem{ID_POPUP_SELECTED_INTERCOM, title, false},
        {},
        item(ID_TRUNK_CLEAR_ALLOCATIONS, IDS_MENU_CLEAR_ALLOCATIONS_SHORT),
        {},
        item(ID_POPUP_VIEW_TRUNK_DEFINITIONS, IDS_MENU_VIEW_TRUNK_DEFINITIONS),
        item(ID_POPUP_VIEW_TRUNK_SUMMARY, IDS_MENU_VIEW_TRUNK_SUMMARY),
        item(ID_POPUP_VIEW_INTERCOM_SETUP, IDS_MENU_VIEW_INTERCOM_SETUP),
        item(ID_POPUP_VIEW_INTERCOM_STATUS, IDS_MENU_VIEW_INTERCOM_STATUS),
        item(ID_POPUP_VIEW_ALPHAS, IDS_MENU_VIEW_ALPHAS),
    };
    // Viewing the summary is the default entry online. Offline, the entries that are greyed stay
    // in the menu so that its layout does not change.
    if (doc.AppState().GetMode() == MODE_ONLINE) {
        menu[static_cast<std::size_t>(Find(menu, ID_POPUP_VIEW_TRUNK_SUMMARY))].isDefault = true;
    } else {
        Grey(menu, ID_POPUP_VIEW_TRUNK_SUMMARY);
        Grey(menu, ID_POPUP_VIEW_INTERCOM_STATUS);
        Grey(menu, ID_TRUNK_CLEAR_ALLOCATIONS);
    }
    // Written only when a menu is returned; on the earlier empty returns the caller's value stays
    // untouched.
    if (pIntercom)
        *pIntercom = nIntercom;
    return menu;
}

void CTrunkSummView::OnGridContextMenu(const GridCellId& cell, const QPoint& globalPos)
{
    if (!Host())
        return;
    int nIntercom = -1;
    const Menu menu = BuildContextMenu(cell, &nIntercom);
    if (menu.empty())
        return;
    // An installed tracker replaces the real popup and supplies the command itself; 0 means
    // nothing was chosen.
    const unsigned int chosen = m_menuTracker ? m_menuTracker(menu) : TrackMenu(menu, globalPos, window());
    if (chosen != 0)
        RunMenuCommand(chosen, nIntercom);
}

void CTrunkSummView::RunMenuCommand(unsigned int nID, int nIntercom)
{
    // A set of intercoms stands for all of them wherever a single word is kept.
    const int word = nIntercom >= 0 ? nIntercom + 1 : 0;
    switch (nID) {
    case ID_POPUP_VIEW_TRUNK_SUMMARY:
        // Going through the word turns a set (-2) into -1, so Choose never stores a negative word.
        Choose(word - 1);
        break;
    case ID_POPUP_VIEW_TRUNK_DEFINITIONS:
        // The word is set before the command is posted, so the definitions screen finds it in
        // place when it opens.
        if (CContext* defs = Context(VIEW_TRUNK_DEFINITIONS))
            defs->m_state[0] = word;
        m_commands.PostCommand(ID_TRUNK_DEFINITIONS);
        break;
    case ID_POPUP_VIEW_INTERCOM_SETUP:
        m_commands.PostCommand(ID_INTERCOM_SETUP);
        break;
    case ID_POPUP_VIEW_INTERCOM_STATUS:
        m_commands.PostCommand(ID_INTERCOM_STATUS);
        break;
    case ID_POPUP_VIEW_ALPHAS:
        if (CContext* alphas = Context(VIEW_INTERCOM_ALPHAS)) {
            // A set of intercoms is all of them there too.
            alphas->m_state[0] = std::max(nIntercom, -1);
            alphas->m_state[1] = -1;
        }
        m_commands.PostCommand(ID_INTERCOM_ALPHAS);
        break;
    case ID_TRUNK_CLEAR_ALLOCATIONS:
        RunTrunkFrameCommand(nID, m_commands, nIntercom);
        break;
    default:
        break;
    }
}

// --- Commands ---

bool CTrunkSummView::HasCmdHandler(unsigned int nID)
{
    return nID == ID_TRUNK_CLEAR_ALLOCATIONS || CVelmorantGridView::HasCmdHandler(nID);
}

bool CTrunkSummView::OnCmdMsg(unsigned int nID)
{
    // A command routed from the frame has no clicked row, so it is run with -1, for all intercoms.
    if (RunTrunkFrameCommand(nID, m_commands, -1))
        return true;
    return CVelmorantGridView::OnCmdMsg(nID);
}
