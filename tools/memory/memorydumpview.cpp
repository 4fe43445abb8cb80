/*
 * Shows a page of memory as a grid whose cells hold object specs, so the cells say which address
 * to draw while the bytes stay in the data manager. An address from the filter pane, the menu or a
 * selection goes through GotoAddress, which settles edits, records the address and sends
 * HINT_REFRESH; OnUpdate answers that hint by binding the cells and asking for a read. Stepping
 * keys take the shorter path through ShowPage. Each path settles pending edits before m_nAddress
 * changes, because the change marks carry no page of their own.
 */
#include "tools/memory/memorydumpview.h"

#include "link/datamgr.h"
#include "link/msgtypes.h"
#include "model/context.h"
#include "model/fieldids.h"
#include "model/hints.h"
#include "model/keyvaroconfig.h"
#include "model/objspec.h"
#include "model/velmorantdoc.h"
#include "platform/appstate.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/ui/commands.h"
#include "platform/uiservices.h"
#include "shell/memoryedits.h"
#include "shell/screenhost.h"
#include "tools/memory/memoryhistory.h"

#include <QAbstractItemDelegate>
#include <QFontDatabase>
#include <QHeaderView>
#include <QMainWindow>
#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace {

// Held in 64 bits so that a sum running past the 32-bit top can be compared with it instead of
// wrapping to a small number.
constexpr std::uint64_t kTopAddress = std::numeric_limits<std::uint32_t>::max();
constexpr int kFixedRows = CVelmorantGridCtrl::kFixedRows;
// Column 0 is the row label, columns 1 to 16 are the bytes and column 17 is the text, so byte n of
// a row sits in column n + 1.
constexpr int kLastByteColumn = 16;
// The measuring texts the columns are sized by.
const QString kAddressSample = QStringLiteral("8888 8888");
const QString kTextSample = QStringLiteral("WWWWWWWW WWWWWWWW");
const QString kByteSample = QStringLiteral("88");
constexpr int kExtraWidth = 5;

// Columns 5, 9 and 13 hold bytes 4, 8 and 12 of the row, so the left border splits the bytes into
// fours and sets off the text column.
bool IsGroupStart(int col)
{
    return col == 5 || col == 9 || col == 13 || col == CMemoryDumpView::kTextColumn;
}

QString Hex8(std::uint32_t value)
{
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0'));
}

// Splits the address as the measuring sample does: 0x00401230 becomes "0040 1230".
QString RowLabel(std::uint32_t address)
{
    return QStringLiteral("%1 %2")
        .arg(address >> 16, 4, 16, QLatin1Char('0'))
        .arg(address & 0xFFFF, 4, 16, QLatin1Char('0'));
}

// Turns a cell into plain fixed text that takes no edit. It serves for row labels, for blanks past
// the top address and for the measuring samples.
void Unbind(CVelmorantGridCell& cell, const QString& label)
{
    cell.object = CObjSpec(0, 0, FLD_OBJECT);
    cell.label = label;
    cell.readOnly = true;
}

// No separator first, last or next to another one.
void RemoveLooseSeparators(CPopupMenu& menu)
{
    // One pass is enough: a separator is kept only after an ordinary item, so at most one can be
    // left at the end. For example A, -, -, B, - keeps A, -, B, - and then loses the last. The
    // source items are moved from, so the list must be replaced at the end.
    std::vector<CPopupMenuItem>& items = menu.Items();
    std::vector<CPopupMenuItem> kept;
    for (CPopupMenuItem& item : items) {
        if (item.IsSeparator() && (kept.empty() || kept.back().IsSeparator()))
            continue;
        kept.push_back(std::move(item));
    }
    if (!kept.empty() && kept.back().IsSeparator())
        kept.pop_back();
    items = std::move(kept);
}

} // namespace

// The timer is only connected here; it starts in OnInitialUpdate.
CMemoryDumpView::CMemoryDumpView(const ScreenViewArgs& args)
    : CVelmorantGridView(args), m_dataMgr(args.dataMgr), m_nKind(args.kind)
{
    setObjectName(QStringLiteral("memoryDumpView"));
    SetColumnWidthValueName(QStringLiteral("MemoryDisplayColumnWidths"));
    // Edits are settled once the view is in its frame (FillGrid), where they can be written.
    connect(&m_timer, &CWndTimer::ticked, this, [this] { Refresh(); });
}

// No edits are settled here: that is the work of OnViewLeaving, while the view still has its
// window.
CMemoryDumpView::~CMemoryDumpView()
{
    m_timer.Stop();
}

std::unique_ptr<QWidget> CMemoryDumpView::Create(const ScreenViewArgs& args)
{
    return std::make_unique<CMemoryDumpView>(args);
}

// BindCells copies this answer into the cells, so a changed setting reaches them at the next
// binding.
bool CMemoryDumpView::IsReadOnly() const
{
    return !Settings().AllowMemoryPoke;
}

// Null without a host, and possibly when the host has no context for this kind, so callers test it
// before they build a history on it.
CContext* CMemoryDumpView::Context() const
{
    return Host() ? Host()->GetContext(m_nKind) : nullptr;
}

// While this is false, ConfirmLeavePage and WriteChanges return at once and the marks stay set.
bool CMemoryDumpView::IsInPlace() const
{
    return qobject_cast<const QMainWindow*>(window()) != nullptr;
}

// --- Building ---

void CMemoryDumpView::FillGrid()
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid)
        return;
    grid->SetHeaderSort(false);
    grid->horizontalHeader()->hide();
    grid->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    grid->SetFixedColumnCount(1);
    grid->SetColumnCount(kColumns);
    grid->SetRowCount(kFixedRows + kRows);
    // This pass sets only what does not depend on the address; object, label and the read-only
    // flag belong to BindCells.
    for (int c = 0; c < kColumns; ++c) {
        grid->SetHeaderText(c, QString());
        for (int r = kFixedRows; r < grid->GetRowCount(); ++r) {
            CVelmorantGridCell& cell = grid->Cell(r, c);
            cell.borders = IsGroupStart(c) ? std::uint32_t{GCB_LEFT} : 0u;
            const bool byte = c >= 1 && c <= kLastByteColumn;
            cell.numeric = byte;
            cell.hexadecimal = byte;
            cell.upperCase = false;
            cell.textLimit = byte ? 2 : 0;
        }
    }
    // The columns fit their widest texts in the fixed font.
    for (int c = 0; c < kColumns; ++c) {
        const QString& sample = c == 0 ? kAddressSample : c == kTextColumn ? kTextSample : kByteSample;
        // The samples stand in the first data row just long enough to be measured; BindCells at
        // the end of this method replaces them.
        Unbind(grid->Cell(kFixedRows, c), sample);
    }
    for (int c = 0; c < kColumns; ++c) {
        grid->AutoSizeColumn(c);
        grid->SetColumnWidthClamped(c, grid->columnWidth(c) + kExtraWidth);
    }
    SaveColumnWidths();
    // The row text is drawn from the same bytes the editor changes, so its column is redrawn when
    // an editor closes.
    connect(grid->itemDelegate(), &QAbstractItemDelegate::closeEditor, grid,
            [grid] { grid->RedrawColumn(kTextColumn); });

    // Reopens at the history's current address, which is 0 when the history is empty; without a
    // context m_nAddress keeps its value.
    if (CContext* context = Context())
        m_nAddress = CMemoryGotoHistory(*context).GetCurrentAddress();
    // Marks left from before the view was in its frame are settled before any cell is bound to the
    // new address.
    ConfirmLeavePage(true);
    BindCells();
}

void CMemoryDumpView::BindCells()
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    // A hint can ask for binding before FillGrid has sized the grid; cells outside it must not be
    // touched.
    if (!grid || grid->GetRowCount() < kFixedRows + kRows || grid->GetColumnCount() < kColumns)
        return;
    // Worked out once per binding and copied to the byte cells, so a change of mode needs a new
    // binding to show.
    const bool readOnly = IsReadOnly() || m_dataMgr.AppState().GetMode() == MODE_FILE;
    for (int r = 0; r < kRows; ++r) {
        const int row = CVelmorantGridCtrl::GridRow(r);
        // Addresses past the top of the address space show nothing and take no edit: a page never
        // wraps round to address 0.
        const std::uint64_t start =
            std::uint64_t{m_nAddress} + std::uint64_t{kRowBytes} * static_cast<unsigned>(r);
        if (start > kTopAddress) {
            for (int c = 0; c < kColumns; ++c)
                Unbind(grid->Cell(row, c), QString());
            continue;
        }
        Unbind(grid->Cell(row, 0), RowLabel(static_cast<std::uint32_t>(start)));
        for (int c = 1; c <= kLastByteColumn; ++c) {
            CVelmorantGridCell& cell = grid->Cell(row, c);
            // From page 0xFFFFFFF8, row 0 reaches the top in column 8; column 9 would be
            // 0x100000000 and is blanked. Row 1 would start at 0x100000008, so the whole row was
            // already blanked above.
            const std::uint64_t address = start + static_cast<unsigned>(c - 1);
            if (address > kTopAddress) {
                Unbind(cell, QString());
                continue;
            }
            // The object number is an int, so addresses from 0x80000000 up are stored as negative
            // numbers with the same 32 bits.
            cell.object = CObjSpec(OBJ_CONTROLLER, static_cast<int>(static_cast<std::uint32_t>(address)),
                                   FLD_MEMORY_BYTE);
            // The cell may have been blanked by an earlier page near the top, so its fixed label
            // has to go for the byte to show.
            cell.label.clear();
            // A read gives 255 bytes: the page's last byte is not in the window.
            cell.readOnly = readOnly || (r == kRows - 1 && c == kLastByteColumn);
        }
        CVelmorantGridCell& text = grid->Cell(row, kTextColumn);
        // The text cell carries the address of the row's first byte and stays bound even when the
        // row is cut short at the top.
        text.object =
            CObjSpec(OBJ_CONTROLLER, static_cast<int>(static_cast<std::uint32_t>(start)), FLD_MEMORY_ROW);
        text.label.clear();
        text.readOnly = true;
    }
    grid->viewport()->update();
}

// --- Updates ---

void CMemoryDumpView::OnInitialUpdate()
{
    CVelmorantGridView::OnInitialUpdate();
    // From here on Refresh runs at every tick; a view that was only constructed sends no timed
    // requests.
    m_timer.Start(kRefreshIntervalMs);
}

void CMemoryDumpView::Refresh()
{
    // This only sends the request. The answer is announced later by the MT_READ_MEMORY hint, which
    // makes OnUpdate repaint.
    if (m_dataMgr.AppState().GetMode() == MODE_ONLINE && !m_dataMgr.IsUploadProgressRunning())
        m_dataMgr.RequestMemoryRead(m_nAddress);
}

void CMemoryDumpView::OnUpdate(QObject* sender, int hint, qint64 value)
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid)
        return;
    // This hint and the unit change return before the base class sees them.
    if (hint == HINT_REBUILD) {
        RebuildGrid();
        Refresh();
        return;
    }
    if (hint == HINT_MEMORY_UNIT_CHANGING) {
        // The sender switches units only after this hint, so the marks still belong to the unit
        // shown.
        ConfirmLeavePage(true);
        return;
    }
    CVelmorantGridView::OnUpdate(sender, hint, value);
    switch (hint) {
    case HINT_REFRESH:
        // Binds m_nAddress, not the history's entry, so a page reached with the stepping keys
        // stays in place on a refresh from elsewhere.
        BindCells();
        Refresh();
        break;
    case HINT_MEMORY_ADDRESS:
        // The hint value is a signed 64-bit number; the cast takes the 32-bit address back out of
        // it.
        GotoAddress(static_cast<std::uint32_t>(value));
        break;
    case static_cast<int>(MT_READ_MEMORY):
        // The cells are already bound to their addresses, so new bytes need a repaint but no new
        // binding.
        if (value != 0)
            grid->viewport()->update();
        break;
    default:
        break;
    }
}

void CMemoryDumpView::OnViewLeaving()
{
    CVelmorantGridView::OnViewLeaving();
    // IsInPlace must still hold here, so the view has to be told it is leaving before it is taken
    // out of the main window.
    ConfirmLeavePage(true);
}

// --- Moving ---

void CMemoryDumpView::GotoAddress(std::uint32_t address)
{
    // The edits must be settled first: the hint below starts a read of the new page. The history
    // entry must be current before that hint too, since the filter pane takes its address from
    // there.
    ConfirmLeavePage(true);
    m_nAddress = address;
    if (CContext* context = Context())
        CMemoryGotoHistory(*context).Add(address);
    Q_EMIT GetDocument().UpdateAllViews(this, HINT_REFRESH, 0);
}

void CMemoryDumpView::ShowPage(std::uint32_t address)
{
    // No hint is sent and no history entry made, so binding and reading are done here and the
    // address field goes on showing the history's current entry.
    ConfirmLeavePage(true);
    m_nAddress = address;
    BindCells();
    Refresh();
}

bool CMemoryDumpView::OnGridKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    CVelmorantGridCtrl* grid = GetGridCtrl();
    // Alt is let through because it changes what the stepping keys do; with Shift or Ctrl the key
    // is not taken.
    if (!grid || (modifiers & (Qt::ShiftModifier | Qt::ControlModifier)))
        return false;
    const GridCellId focus = grid->GetFocusCell();
    if (!grid->IsValid(focus))
        return false;
    // The focus row is turned into 0 to 15, as the arrows move the page only from its edge rows.
    // At the ends of memory the address comes back unchanged and the key still counts as handled.
    const std::optional<std::uint32_t> next = SteppedMemoryAddress(
        m_nAddress, key, (modifiers & Qt::AltModifier) != 0, CVelmorantGridCtrl::ModelRow(focus.row));
    if (!next)
        return false;
    ShowPage(*next);
    return true;
}

std::optional<std::uint32_t> CMemoryDumpView::GetSelectionAddress() const
{
    const CVelmorantGridCtrl* grid = GetGridCtrl();
    if (!grid)
        return std::nullopt;
    std::vector<GridCellId> cells = grid->GetSelectedCells();
    if (cells.size() != 4)
        return std::nullopt;
    // The order of the selection is not relied on; after sorting, the cells must lie in one row at
    // consecutive columns, such as 5, 6, 7, 8.
    std::ranges::sort(cells, {}, &GridCellId::col);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].row != cells[0].row || cells[i].col != cells[0].col + static_cast<int>(i))
            return std::nullopt;
    }
    // A run that takes in the row label or the text column is not four bytes.
    if (cells.front().col < 1 || cells.back().col > kLastByteColumn)
        return std::nullopt;
    std::array<QString, 4> texts;
    // The texts come from the cells as the grid gives them, so a cell whose text is not a
    // hexadecimal byte yields no address.
    for (std::size_t i = 0; i < cells.size(); ++i)
        texts[i] = grid->GetItemText(cells[i].row, cells[i].col);
    return AddressFromByteTexts(texts, theKeyvaroConfig().HasFlag(CKeyvaroConfig::NewKeyvaro));
}

bool CMemoryDumpView::OnGridActivate()
{
    const std::optional<std::uint32_t> address = GetSelectionAddress();
    if (!address)
        return false;
    GotoAddress(*address);
    return true;
}

// --- Settling the edits ---

void CMemoryDumpView::RemoveMemoryUndo()
{
    // The host need not keep an edit history; without one, or without a host, nothing is done.
    if (auto* history = dynamic_cast<IMemoryEditHistory*>(Host()))
        history->RemoveMemoryEdits();
}

void CMemoryDumpView::ConfirmLeavePage(bool bAsk)
{
    // The answer does not hold the caller back: Cancel drops the edits, and the move goes on
    // either way.
    if (m_dataMgr.GetChangedMarks().CountSet() == 0 || !IsInPlace())
        return;
    if (bAsk) {
        const MsgResult answer =
            UiServices().MessageBox(vm::LoadString(IDS_MEMORY_NOT_WRITTEN), MsgButtons::OkCancel,
                                    MsgIcon::Exclamation, IDS_MEMORY_NOT_WRITTEN);
        if (answer != MsgResult::Ok) {
            // Their undo records go too: replayed later they would edit whatever unit and page the
            // screen shows then.
            m_dataMgr.ClearMemoryChanges();
            RemoveMemoryUndo();
            InvalidateGridView();
            return;
        }
    }
    WriteChanges();
}

// False covers both nothing to send and a refused request. Once past the first test, the edits and
// their undo records are gone whatever the result.
bool CMemoryDumpView::WriteChanges()
{
    if (!IsInPlace() || m_dataMgr.GetChangedMarks().CountSet() == 0)
        return false;
    // The address and the bytes go with the request now; the marks are cleared with it.
    const bool queued = m_dataMgr.RequestMemoryWrite(m_dataMgr.GetWindowBase());
    if (!queued) {
        // Kept, the marks would be taken for the bytes of whatever page is read next.
        UiServices().MessageBox(vm::LoadString(IDS_MEMORY_WRITE_REFUSED), MsgButtons::Ok,
                                MsgIcon::Exclamation, IDS_MEMORY_WRITE_REFUSED);
        m_dataMgr.ClearMemoryChanges();
    }
    RemoveMemoryUndo();
    InvalidateGridView();
    return queued;
}

bool CMemoryDumpView::CanCancelChanges() const
{
    return m_dataMgr.GetChangedMarks().CountSet() > 0;
}

void CMemoryDumpView::ClearAllChanges()
{
    m_dataMgr.ClearMemoryChanges();
    RemoveMemoryUndo();
}

// --- Context menu and commands ---

CPopupMenu CMemoryDumpView::BuildContextMenu() const
{
    CPopupMenu menu;
    if (!CPopupMenu::Load(QStringLiteral("menu135.txt"), menu, nullptr))
        return menu;
    // Item 0 only marks the base of the numbering.
    menu.RemoveItem(ID_MEMORY_HISTORY_0);
    int shown = 0;
    CContext* context = Context();
    for (int k = 1; k <= CMemoryGotoHistory::kEntries; ++k) {
        const unsigned int nID = ID_MEMORY_HISTORY_0 + static_cast<unsigned>(k);
        // Entries beyond the count, or all of them without a context, lose their menu items.
        if (!context || k > CMemoryGotoHistory(*context).GetCount()) {
            menu.RemoveItem(nID);
            continue;
        }
        const std::uint32_t entry = CMemoryGotoHistory(*context).GetEntry(k);
        // The label counts from 0: entry 1, the newest, is shown as 0 and entry 11 as 10.
        menu.SetItemText(nID, vm::LoadString(IDS_MEMORY_HISTORY_ITEM).arg(k - 1).arg(Hex8(entry)));
        // Compared with the page shown, not the history's index, so after stepping away no entry
        // is checked unless its address matches.
        menu.CheckItem(nID, entry == m_nAddress);
        ++shown;
    }
    if (shown == 0)
        menu.RemoveItem(ID_MEMORY_HISTORY_TITLE);
    else
        menu.EnableItem(ID_MEMORY_HISTORY_TITLE, false);
    if (m_dataMgr.GetChangedMarks().CountSet() == 0)
        menu.RemoveItem(ID_MEMORY_WRITE_CHANGES);
    if (const std::optional<std::uint32_t> address = GetSelectionAddress())
        menu.SetItemText(ID_MEMORY_GOTO, vm::LoadString(IDS_MEMORY_GOTO_ITEM).arg(Hex8(*address)));
    else
        menu.RemoveItem(ID_MEMORY_GOTO);
    // Has to come last, since the removals above can leave separators side by side or at an end.
    RemoveLooseSeparators(menu);
    return menu;
}

void CMemoryDumpView::RunMenuCommand(unsigned int nID)
{
    if (nID == ID_MEMORY_GOTO) {
        // The selection is read again instead of being passed along from the menu, so an address
        // that is no longer formed does nothing.
        if (const std::optional<std::uint32_t> address = GetSelectionAddress())
            GotoAddress(*address);
    } else if (nID > ID_MEMORY_HISTORY_0 &&
               nID <= ID_MEMORY_HISTORY_0 + static_cast<unsigned>(CMemoryGotoHistory::kEntries)) {
        CContext* context = Context();
        // The history items are 32860 to 32870, for k from 1 to 11, which keeps them apart from
        // the write item at 32872.
        const int k = static_cast<int>(nID - ID_MEMORY_HISTORY_0);
        if (context && k <= CMemoryGotoHistory(*context).GetCount())
            GotoAddress(CMemoryGotoHistory(*context).GetEntry(k));
    } else if (nID == ID_MEMORY_WRITE_CHANGES) {
        WriteChanges();
    }
}

void CMemoryDumpView::OnGridContextMenu(const GridCellId& cell, const QPoint& globalPos)
{
    // The menu depends on the selection, the history and the marks, not on the cell clicked.
    Q_UNUSED(cell);
    const CPopupMenu menu = BuildContextMenu();
    if (menu.Items().empty())
        return;
    if (const unsigned int nID = TrackPopupMenu(menu, globalPos, this))
        RunMenuCommand(nID);
}

bool CMemoryDumpView::HasCmdHandler(unsigned int nID)
{
    // Must name the same commands that OnCmdMsg handles itself.
    return nID == ID_DIAGNOSTICS_WRITE_MEMORY_CHANGES || nID == ID_ITEM_ACTIVATE ||
           CVelmorantGridView::HasCmdHandler(nID);
}

bool CMemoryDumpView::OnCmdMsg(unsigned int nID)
{
    switch (nID) {
    case ID_DIAGNOSTICS_WRITE_MEMORY_CHANGES:
        // The command gate's rule, asked again: the state may have changed since it was posted.
        if (m_dataMgr.AppState().GetMode() == MODE_ONLINE && Settings().AllowMemoryPoke)
            WriteChanges();
        return true;
    case ID_ITEM_ACTIVATE:
        // The command counts as handled even when the selection forms no address.
        OnGridActivate();
        return true;
    default:
        return CVelmorantGridView::OnCmdMsg(nID);
    }
}
