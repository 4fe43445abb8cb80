/*
 * Shows the intercoms' names, baud rates, COM ports and status in a sortable grid and edits them
 * from a context menu. The configuration flags pick one of six column layouts; FillGrid fills the
 * grid from it and restores the remembered sort. Two timers ask the data manager for setup and
 * status while the program is online and no upload is running. OnUpdate takes each message type as
 * a hint and redraws only the columns it touches, at positions counted from the number of extra
 * name columns. A right click goes through selection, title, trimmed menu and choice, and ends as
 * grouped cell edits, a posted command or a jump.
 */
#include "screens/intercoms/icomsetupview.h"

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
#include "shell/screenhost.h"

#include <QHeaderView>
#include <array>
#include <span>

namespace {

using Cmp = GridCompareFunc;
constexpr Cmp kNumber = &CVelmorantGridCtrl::CompareNumber;
constexpr Cmp kText = &CVelmorantGridCtrl::CompareText;
constexpr Cmp kBaud = &CVelmorantGridCtrl::CompareBaudRate;

// Every column shows a field of OBJ_INTERCOM, so a column kind gives only its title, field and
// comparison, plus a cell class or borders where it needs them.
constexpr GridColumnDesc Column(unsigned int title, int field, Cmp compare,
                                GridCellClass cls = GridCellClass::Default, std::uint32_t borders = 0)
{
    return GridColumnDesc{title, borders, OBJ_INTERCOM, field, 0, 0, cls, compare};
}

// The column kinds of the six layouts.
constexpr GridColumnDesc kA = Column(IDS_COLUMN_ICOM_NUMBER, FLD_OBJECT, kNumber);
constexpr GridColumnDesc kN = Column(IDS_COLUMN_NAME, FLD_ICOM_NAME_CURRENT, kText);
constexpr GridColumnDesc kN4 = Column(IDS_COLUMN_NAME4, FLD_ICOM_NAME4, kText);
constexpr GridColumnDesc kN6 = Column(IDS_COLUMN_NAME6, FLD_ICOM_NAME6, kText);
constexpr GridColumnDesc kN8 = Column(IDS_COLUMN_NAME8, FLD_ICOM_NAME8, kText);
constexpr GridColumnDesc kN8W = Column(IDS_COLUMN_NAME8W, FLD_ICOM_NAME16, kText);
constexpr GridColumnDesc kB =
    Column(IDS_COLUMN_BAUD_RATE, FLD_ICOM_BAUD_RATE, kBaud, GridCellClass::BaudRate);
constexpr GridColumnDesc kP = Column(IDS_COLUMN_COM_PORT, FLD_ICOM_COM_PORT, kNumber);
constexpr GridColumnDesc kS =
    Column(IDS_STATUS, FLD_ICOM_STATUS, kText, GridCellClass::Default, GCB_LEFT);
// kOK and kS each open the status part of their layouts, so only these two carry the left border.
constexpr GridColumnDesc kOK =
    Column(IDS_COLUMN_OK, FLD_ICOM_STATUS_OK, kText, GridCellClass::Bool, GCB_LEFT);
constexpr GridColumnDesc kCUR = Column(IDS_ICOM_TYPE_CUR, FLD_ICOM_STATUS_CUR, kText, GridCellClass::Bool);
constexpr GridColumnDesc kNEW = Column(IDS_COLUMN_NEW, FLD_ICOM_STATUS_NEW, kText, GridCellClass::Bool);
constexpr GridColumnDesc kT = Column(IDS_COLUMN_TYPE, FLD_ICOM_STATUS_TYPE, kText);
constexpr GridColumnDesc kSZ = Column(IDS_COLUMN_SIZE, FLD_ICOM_STATUS_SIZE, kNumber);
constexpr GridColumnDesc kST = Column(IDS_STATUS, FLD_ICOM_STATUS_TEXT, kText);

// All six layouts keep one order: number, names from column 1, baud rate, port, then status to the
// end. FillGrid and OnUpdate compute positions from that order, so a column inserted or moved here
// must be matched there and in NameExtraCount.
constexpr std::array kLayout1{kA, kN, kB, kP, kOK, kCUR, kNEW, kT, kSZ, kST};
constexpr std::array kLayout2{kA, kN4, kN6, kN8, kB, kP, kOK, kCUR, kNEW, kT, kSZ, kST};
constexpr std::array kLayout3{kA, kN, kB, kP, kS};
constexpr std::array kLayout4{kA, kN4, kN6, kN8, kB, kP, kS};
constexpr std::array kLayout5{kA, kN4, kN6, kN8, kN8W, kB, kP, kOK, kCUR, kNEW, kT, kSZ, kST};
constexpr std::array kLayout6{kA, kN4, kN6, kN8, kN8W, kB, kP, kS};

struct Layout
{
    // Only a view of the columns: the arrays it points to must live as long as the table.
    std::span<const GridColumnDesc> columns;
    int helpIdOffset;
};

// Indexed by layout number minus one, so the order must match the numbers LayoutFor returns.
const std::array<Layout, CIcomSetupView::kLayoutCount> kLayouts{{
    {kLayout1, 0},
    {kLayout2, 0x100},
    {kLayout3, 0x200},
    {kLayout4, 0x300},
    {kLayout5, 0x400},
    {kLayout6, 0x500},
}};

// Shared by every instance for the life of the process.
int s_nSortColumn = -1;
// Belongs to s_nSortColumn: the two are set, reset and restored together.
bool s_bSortAscending = true;

} // namespace

CIcomSetupView::CIcomSetupView(const ScreenViewArgs& args)
    : CVelmorantGridView(args), m_host(args.host), m_commands(args.commands), m_dataMgr(args.dataMgr)
{
    setObjectName(QStringLiteral("intercomSetupView"));
    SetColumnWidthValueName(QStringLiteral("IntercomSetupColumnWidths"));
    // Both timers end in OnTimer, which tells them apart by id.
    connect(&m_setupTimer, &CWndTimer::ticked, this, [this](unsigned int id, qint32) { OnTimer(id); });
    connect(&m_statusTimer, &CWndTimer::ticked, this, [this](unsigned int id, qint32) { OnTimer(id); });
}

CIcomSetupView::~CIcomSetupView()
{
    // Stopped first, so that no tick reaches OnTimer while the view is being taken apart.
    m_setupTimer.Stop();
    m_statusTimer.Stop();
}

std::unique_ptr<QWidget> CIcomSetupView::Create(const ScreenViewArgs& args)
{
    return std::make_unique<CIcomSetupView>(args);
}

// Gives a layout number from 1 to 6. Unicode support counts only together with NewKeyvaro:
// EnhancedStatus alone or with UnicodeSupport gives 1, EnhancedStatus with NewKeyvaro gives 2, and
// all three give 5.
int CIcomSetupView::LayoutFor(std::uint16_t flags)
{
    const bool enhanced = (flags & CKeyvaroConfig::EnhancedStatus) != 0;
    const bool newKeyvaro = (flags & CKeyvaroConfig::NewKeyvaro) != 0;
    const bool unicode = (flags & CKeyvaroConfig::UnicodeSupport) != 0;
    if (!newKeyvaro)
        return enhanced ? 1 : 3;
    if (unicode)
        return enhanced ? 5 : 6;
    return enhanced ? 2 : 4;
}

// The name columns beyond the first: 0 for layouts 1 and 3, 2 for layouts 2 and 4, 3 for layouts 5
// and 6. It must test the flags as LayoutFor does, or the computed baud, port and status columns
// land on the wrong ones.
int CIcomSetupView::NameExtraCount(std::uint16_t flags)
{
    if ((flags & CKeyvaroConfig::NewKeyvaro) == 0)
        return 0;
    return (flags & CKeyvaroConfig::UnicodeSupport) != 0 ? 3 : 2;
}

int CIcomSetupView::GetRememberedSortColumn()
{
    return s_nSortColumn;
}

void CIcomSetupView::ForgetRememberedSort()
{
    s_nSortColumn = -1;
    s_bSortAscending = true;
}

// Worked out anew on each call, so the grid, the selection and the edits follow the current
// setting and document.
int CIcomSetupView::ShownIntercoms() const
{
    return ShownIntercomCount(GetDocument(), Settings().VisibleIntercoms);
}

// The gate for all polling here: Refresh and OnTimer send nothing offline or while an upload is in
// progress.
bool CIcomSetupView::IsOnlineAndIdle() const
{
    return m_dataMgr.AppState().GetMode() == MODE_ONLINE && !m_dataMgr.IsUploadProgressRunning();
}

// --- Filling ---

void CIcomSetupView::FillGrid()
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid)
        return;
    const CKeyvaroConfig& config = theKeyvaroConfig();
    m_nLayout = LayoutFor(config.GetFlags());
    const Layout& layout = kLayouts[static_cast<std::size_t>(m_nLayout - 1)];
    // The widths of the layout shown before were saved under its own name by the rebuild.
    SetColumnWidthValueName(QStringLiteral("IntercomSetupColumnWidths%1").arg(m_nLayout));
    SetHelpIdOffset(layout.helpIdOffset);

    FillFromColumnTable(layout.columns, ShownIntercoms());
    // The port follows the number, the first name, the extra names and the baud rate: column 3
    // with no extra names, 5 with two, 6 with three.
    const int portCol = NameExtraCount(config.GetFlags()) + 3;
    for (int r = CVelmorantGridCtrl::kFixedRows; r < grid->GetRowCount(); ++r) {
        CVelmorantGridCell& cell = grid->Cell(r, portCol);
        cell.numeric = true;
        cell.hexadecimal = false;
    }

    // A remembered sort is kept as a bare column index. It survives a rebuild while the new layout
    // has that many columns: index 9 fits the ten columns of layout 1 but not the five of layout
    // 3, where the default is chosen again.
    if (s_nSortColumn < 0 || s_nSortColumn >= grid->GetColumnCount()) {
        int column = 1;
        if (Settings().SortIntercomsByIntercomNumber) {
            column = 0;
        } else if (m_nLayout != 1 && m_nLayout != 3) {
            // Layouts with several name columns sort by the one for the current name length: 4
            // uses column 1, 6 column 2, 8 column 3. Length 16 has a column only with Unicode
            // support, otherwise the intercom number is used.
            switch (config.GetAlphaSize()) {
            case 6:
                column = 2;
                break;
            case 8:
                column = 3;
                break;
            case 16:
                column = config.HasFlag(CKeyvaroConfig::UnicodeSupport) ? 4 : 0;
                break;
            default:
                column = 1;
                break;
            }
        }
        s_nSortColumn = column;
        s_bSortAscending = true;
    }
    // Sorts the rows just filled, so it has to come after the fill and the choice of column.
    RestoreSort(s_nSortColumn, s_bSortAscending);
    RouteHeaderContextMenu(*this);
}

void CIcomSetupView::OnInitialUpdate()
{
    CVelmorantGridView::OnInitialUpdate();
    m_setupTimer.Start(kSetupPollMs);
    m_statusTimer.Start(kStatusPollMs);
}

// --- Polling ---

void CIcomSetupView::Refresh()
{
    if (!IsOnlineAndIdle())
        return;
    // A request still pending is not repeated, so slow answers don't pile up requests.
    if (!m_dataMgr.GetScheduler().GetIcomStatusMgr().HasPending())
        m_dataMgr.RequestIntercomStatus();
    // Unlike the timer's setup request, this one also waits until the data manager allows
    // requests.
    if (!m_dataMgr.IsIntercomSetupPending() && m_dataMgr.AreRequestsAllowed())
        m_dataMgr.RequestIntercomSetup();
}

void CIcomSetupView::OnTimer(unsigned int nIDEvent)
{
    if (!IsOnlineAndIdle())
        return;
    if (nIDEvent == m_statusTimer.GetTimerId()) {
        if (!m_dataMgr.GetScheduler().GetIcomStatusMgr().HasPending())
            m_dataMgr.RequestIntercomStatus();
    } else if (nIDEvent == m_setupTimer.GetTimerId()) {
        if (!m_dataMgr.IsIntercomSetupPending())
            m_dataMgr.RequestIntercomSetup();
    }
}

void CIcomSetupView::OnUpdate(QObject* sender, int hint, qint64 value)
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid)
        return;
    // A rebuild can change the layout and so the column positions, so it redoes the whole grid,
    // asks for fresh data and skips the base class's handling.
    if (hint == HINT_REBUILD) {
        RebuildGrid();
        Refresh();
        return;
    }
    CVelmorantGridView::OnUpdate(sender, hint, value);
    grid = GetGridCtrl();
    // Message types fit in the low 16 bits; a hint with any higher bit set is none and stops here.
    if (!grid || (hint & ~0xFFFF) != 0)
        return;
    // With two extra names, baud rate is column 4, port column 5, status column 6 to the last, and
    // names columns 1 to 3.
    const int extra = NameExtraCount(theKeyvaroConfig().GetFlags());
    const auto redraw = [grid](int first, int last) {
        for (int c = first; c <= last && c < grid->GetColumnCount(); ++c)
            grid->RedrawColumn(c);
    };
    switch (static_cast<std::uint32_t>(hint)) {
    case MT_GET_PORT_STATUS:
    case MT_GET_ICOM_STATUS_EXT:
        redraw(extra + 4, grid->GetColumnCount() - 1);
        break;
    case MT_GET_ICOM_PORT:
        redraw(extra + 3, extra + 3);
        break;
    case MT_GET_ICOM_BAUD:
        redraw(extra + 2, extra + 2);
        break;
    case MT_GET_NAMES:
        if (value == kNameCategoryIntercoms)
            redraw(1, extra + 1);
        break;
    default:
        break;
    }
}

// Only remembers the choice, for FillGrid to restore after the next rebuild or in another instance
// of the view.
void CIcomSetupView::OnColumnClick(int column, bool bAscending)
{
    s_nSortColumn = column;
    s_bSortAscending = bAscending;
}

// --- Changes ---

void CIcomSetupView::ClearAllChanges()
{
    GetDocument().ClearModified(OBJ_INTERCOM);
}

bool CIcomSetupView::CanCancelChanges() const
{
    return GetDocument().FindFirstModifiedIntercom() >= 0;
}

// --- Context menu ---

CPopupMenu CIcomSetupView::BuildContextMenu(const IcomSelection& selection) const
{
    CPopupMenu menu;
    // On failure the menu goes back as it stands; OnGridContextMenu shows nothing when it has no
    // items.
    if (!CPopupMenu::Load(QStringLiteral("menu133.txt"), menu, nullptr))
        return menu;
    const CVelmorantDoc& doc = GetDocument();
    ApplyIntercomMenuTitle(menu, doc, selection, ShownIntercoms());

    menu.RemoveItem(ID_INTERCOM_CLEAR_ERRORS);
    menu.RemoveItem(ID_TRUNK_CLEAR_ALLOCATIONS);
    if (m_dataMgr.AppState().GetMode() != MODE_ONLINE) {
        menu.EnableItem(ID_POPUP_VIEW_TRUNK_SUMMARY, false);
        menu.EnableItem(ID_POPUP_VIEW_INTERCOM_STATUS, false);
        if (!HasSelectedChanges()) {
            // The item and the separator after it, so that no two separators follow each other.
            menu.RemoveItem(ID_EDIT_CANCEL_CHANGES);
            // Position 5 counts in the menu as trimmed so far, so a change to the removals above
            // or to the item order in menu133.txt changes what this takes out.
            menu.RemoveAt(5);
        } else {
            // The frame's Clear Changes runs only online: offered here it would do nothing.
            menu.EnableItem(ID_EDIT_CANCEL_CHANGES, false);
        }
    }
    menu.RemoveItem(ID_POPUP_VIEW_INTERCOM_SETUP);

    const CKeyvaroConfig& config = theKeyvaroConfig();
    // The loop uses i both as a zero-based port and as an intercom index, so one limit serves
    // both.
    const int intercoms = std::min<int>(config.GetNumIntercoms(), kMenuComPorts);
    const int chosen = selection.nIntercom;
    for (int i = 0; i < intercoms; ++i) {
        if (chosen < 0) {
            menu.RemoveItem(ComPortCommand(i));
            continue;
        }
        if (i < config.GetFirstComPort() || i > config.GetLastComPort())
            menu.RemoveItem(ComPortCommand(i));
        // A port outside the menu's names no item (ComPortCommand gives 0, which matches none).
        const int port = doc.GetIntercomComPort(i);
        if (i == chosen)
            menu.CheckItem(ComPortCommand(port), true);
        else if (port >= 0)
            menu.RemoveItem(ComPortCommand(port));
    }
    if (chosen >= 0) {
        // An index outside 0 to 2 gives 0, and then no rate is checked.
        if (const unsigned int baud = BaudRateCommand(doc.GetIntercomBaudRate(chosen)))
            menu.CheckItem(baud, true);
    }
    return menu;
}

void CIcomSetupView::OnGridContextMenu(const GridCellId& cell, const QPoint& globalPos)
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid)
        return;
    const std::optional<IcomSelection> selection = SelectIntercoms(*grid, cell, ShownIntercoms());
    // A selection that yields no title names no intercom, so no menu opens.
    if (!selection || IntercomMenuTitle(GetDocument(), *selection, ShownIntercoms()).isEmpty())
        return;
    const CPopupMenu menu = BuildContextMenu(*selection);
    if (menu.Items().empty())
        return;
    if (const unsigned int nID = TrackMenu(menu, globalPos))
        RunMenuCommand(nID, *selection);
}

unsigned int CIcomSetupView::TrackMenu(const CPopupMenu& menu, const QPoint& pos)
{
    return TrackPopupMenu(menu, pos, this);
}

// Writes one text into a field of each intercom whose bit is set and tells whether any cell
// changed. The set alone decides, not nIntercom, so a caller must have the bits filled in.
bool CIcomSetupView::SetSelectedField(const IcomSelection& selection, int field, const QString& text)
{
    // Keeps the loop within both the shown intercoms and the bits the set has.
    const int shown = std::min<int>(ShownIntercoms(), static_cast<int>(selection.set.GetSize()));
    int changes = 0;
    IUndoHost* undo = GetUndoHost();
    // Brackets the edits so that they undo as one step; the closing call must be reached on every
    // path, so don't return from inside the loop.
    if (undo)
        undo->GroupUndo(true);
    for (int i = 0; i < shown; ++i) {
        if (selection.set.GetBit(static_cast<unsigned>(i)))
            changes +=
                GetDocument().SetCellText(CIcomSpec(i, field), text, true, CObjSpec(0, 0, 1)) != 0 ? 1 : 0;
    }
    if (undo)
        undo->GroupUndo(false);
    return changes > 0;
}

void CIcomSetupView::RunMenuCommand(unsigned int nID, const IcomSelection& selection)
{
    if (nID >= ID_POPUP_BAUD_9600 && nID <= ID_POPUP_BAUD_76800) {
        // The ids run against the index: 9600 is 32876, and 32878 - 32876 gives index 2.
        const int index = static_cast<int>(ID_POPUP_BAUD_76800 - nID);
        if (SetSelectedField(selection, FLD_ICOM_BAUD_RATE, BaudRateText(index)))
            InvalidateGridView();
        return;
    }
    if (nID >= ID_POPUP_COM_PORT_NONE && nID <= ID_POPUP_COM_PORT_NONE + kMenuComPorts) {
        const int port = static_cast<int>(nID - ID_POPUP_COM_PORT_NONE);
        if (SetSelectedField(selection, FLD_ICOM_COM_PORT, QString::number(port)))
            InvalidateGridView();
        return;
    }
    if (nID == ID_EDIT_CANCEL_CHANGES) {
        m_commands.PostCommand(ID_EDIT_CANCEL_CHANGES);
        return;
    }
    // Whatever is left is tried as a jump; an id that is no jump is ignored.
    RunIntercomJump(nID, selection.nIntercom, m_host, m_commands);
}
