/*
 * Keeps one grid control as the sole content of a widget and ties it to the document, the stored
 * column widths, the commands, printing and help. RebuildGrid replaces the whole control: it saves
 * the old widths, selection and focus, sets m_pGrid to the new grid, fills it, loads the widths
 * and then puts selection and focus back by object. Document signals arrive in OnUpdate, clicks in
 * the grid come back through the owner callbacks, and commands are offered to the grid before the
 * view handles them. m_pGrid can be null before the first rebuild, so the methods test it.
 */
#include "screens/grid/velmorantgridview.h"

#include "model/hints.h"
#include "model/velmorantdoc.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/ui/commands.h"
#include "shell/velmorantapp.h"

#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <tuple>

namespace {

const QString kViewsSection = QStringLiteral("Windows\\Views");
// The message type of a status reply of the Keyvaro.
constexpr int kStatusReplyHint = 1;

// Where a remembered cell was: its object and its column.
struct RememberedCell
{
    // The object rather than the row identifies the cell, because a rebuild or a sort may put the
    // same object on another row. Its index is the raw one from the cell, not the resolved one.
    CObjSpec object;
    int col;
};

using CellKey = std::tuple<int, int, int, int>;

// Orders cells by column, kind, index and field, so that two columns showing the same object still
// get separate keys.
CellKey KeyOf(const CObjSpec& object, int col)
{
    return {col, object.m_nKind, object.m_nIndex, object.m_nField};
}

} // namespace

// The view is the context object of the connection, so Qt drops the connection when the view is
// destroyed and the captured pointer is not used after that. No grid is made here; the first one
// comes with RebuildGrid.
CVelmorantGridView::CVelmorantGridView(CVelmorantDoc& doc, CSettings& settings, QWidget* parent)
    : QWidget(parent), m_doc(doc), m_settings(settings)
{
    setFocusPolicy(Qt::StrongFocus);
    connect(&m_doc, &CVelmorantDoc::UpdateAllViews, this,
            [this](QObject* sender, int hint, qint64 value) { OnUpdate(sender, hint, value); });
}

CVelmorantGridView::CVelmorantGridView(const ScreenViewArgs& args)
    : CVelmorantGridView(args.doc, args.settings)
{
    m_pHost = &args.host;
}

CVelmorantGridView::~CVelmorantGridView()
{
    // Must run while m_pGrid still exists, since the widths are read from the live grid.
    SaveColumnWidths();
    // The grids (a rebuilt one may still wait for its deletion) are deleted as children of the
    // widget after this view's own part is gone: none may reach back into it meanwhile.
    for (CVelmorantGridCtrl* grid : findChildren<CVelmorantGridCtrl*>(Qt::FindDirectChildrenOnly))
        grid->DetachOwner();
}

// --- Building ---

void CVelmorantGridView::RebuildGrid()
{
    // Filled before the old grid is dropped and used after the new one is filled. Both lists hold
    // copies, so nothing here points into the old grid's cells.
    std::vector<RememberedCell> selected;
    std::optional<RememberedCell> focus;
    GridCellId focusPlace;
    if (m_pGrid) {
        // The widths the user set survive the rebuild under the value the old layout used.
        SaveColumnWidths();
        // An open editor is closed before focus and selection are read and before the grid is
        // hidden.
        m_pGrid->EndEditing();
        focusPlace = m_pGrid->GetFocusCell();
        // A focus on the header row is not remembered, because Cell exists for non-fixed rows
        // alone; the optional then stays empty and no focus is restored below.
        if (m_pGrid->IsValid(focusPlace) && focusPlace.row >= CVelmorantGridCtrl::kFixedRows)
            focus = RememberedCell{m_pGrid->Cell(focusPlace.row, focusPlace.col).object, focusPlace.col};
        for (const GridCellId& cell : m_pGrid->GetSelectedCells())
            selected.push_back({m_pGrid->Cell(cell.row, cell.col).object, cell.col});
        // The old grid may be the caller (a hint sent while it pastes): it goes once control returns.
        m_pGrid->hide();
        // Until the deferred deletion runs, the old grid is still a child of this view next to the
        // new one. That is why the destructor walks all child grids instead of using m_pGrid.
        m_pGrid->deleteLater();
        m_pGrid = nullptr;
    }

    auto* grid = new CVelmorantGridCtrl(m_doc, m_settings, this, this);
    // Painting stays off until filling, widths and selection are complete; the matching call near
    // the end must be reached on each path.
    grid->setUpdatesEnabled(false);
    grid->setGeometry(rect());
    grid->setFrameShape(QFrame::StyledPanel);
    grid->setFrameShadow(QFrame::Sunken);
    grid->SetHeaderSort(true);
    grid->SetAllowDragDrop(m_settings.AllowDragDrop);
    grid->SetEditable(!IsReadOnly());
    grid->SetSortColumn(0, true);
    // Read before the next line sets the default to 1, otherwise the real default width would be
    // lost. The columns get their actual widths from LoadColumnWidths.
    m_nDefaultColumnWidth = grid->horizontalHeader()->defaultSectionSize();
    grid->horizontalHeader()->setDefaultSectionSize(1);
    m_pGrid = grid;

    // Needs m_pGrid to be set already, as the filling code and LoadColumnWidths reach the grid
    // through that member. The widths come second because they depend on the column count, and
    // automatic sizing depends on the texts.
    FillGrid();
    LoadColumnWidths();

    // Selection and focus go back to their objects, wherever the rebuild placed them.
    if (!selected.empty() || focus) {
        std::map<CellKey, int> rowOf;
        // One pass builds the lookup, so each remembered cell costs a map search instead of a walk
        // over the grid. If two rows carry the same key, emplace keeps the first, the upper row.
        for (int row = CVelmorantGridCtrl::kFixedRows; row < grid->GetRowCount(); ++row)
            for (int col = 0; col < grid->GetColumnCount(); ++col)
                rowOf.emplace(KeyOf(grid->Cell(row, col).object, col), row);
        if (focus) {
            // An object that no longer has a row is skipped silently; the same holds for the
            // selected cells below.
            if (const auto it = rowOf.find(KeyOf(focus->object, focus->col)); it != rowOf.end())
                grid->SetFocusCell({it->second, focus->col});
        }
        for (const RememberedCell& cell : selected) {
            if (const auto it = rowOf.find(KeyOf(cell.object, cell.col)); it != rowOf.end())
                grid->SetCellSelected({it->second, cell.col}, true);
        }
    }

    grid->setUpdatesEnabled(true);
    grid->verticalScrollBar()->setValue(0);
    grid->horizontalScrollBar()->setValue(0);
    // Comes after both scroll bars are set to zero, so a rebuild starts at the top left unless
    // there was a focus cell to bring into view.
    if (focus)
        grid->scrollTo(grid->currentIndex());
    grid->show();
    grid->setFocus();
}

// Sets up one column per table entry and one row per object, then has the texts refreshed through
// OnUpdate. Does nothing without a grid, and a negative object count gives just the header row.
void CVelmorantGridView::FillFromColumnTable(std::span<const GridColumnDesc> table, int nObjects)
{
    CVelmorantGridCtrl* grid = m_pGrid;
    if (!grid)
        return;
    const int fixedRows = CVelmorantGridCtrl::kFixedRows;
    const int cols = static_cast<int>(table.size());
    grid->SetFixedColumnCount(1);
    grid->SetColumnCount(cols);
    // Rows and columns are sized before any cell is touched, because the cells lie in one vector
    // and a reference taken earlier could dangle after a resize.
    grid->SetRowCount(fixedRows + std::max(nObjects, 0));
    const int rows = grid->GetRowCount();
    const bool readOnlyScreen = IsReadOnly();
    for (int c = 0; c < cols; ++c) {
        const GridColumnDesc& d = table[static_cast<std::size_t>(c)];
        grid->SetHeaderText(c, vm::LoadString(d.titleId));
        grid->SetColumnCompare(c, d.compare);
        // Depends on the column alone, so it is worked out once per column. Fixed columns are not
        // marked read-only here, even on a read-only screen.
        const bool readOnly =
            c >= grid->GetFixedColumnCount() && (IsReadOnlyField(d.objectField) || readOnlyScreen);
        for (int r = fixedRows; r < rows; ++r) {
            CVelmorantGridCell& cell = grid->Cell(r, c);
            cell.cls = d.cellClass;
            cell.readOnly = readOnly;
            // The object index counts from the first row under the header: with one header row,
            // grid row 1 gets object 0 and grid row 5 gets object 4.
            cell.object = CObjSpec(d.objectKind, r - fixedRows, d.objectField);
            cell.column = CObjSpec(d.columnKind, 0, d.columnField);
            cell.borders = d.borders;
        }
    }
    OnUpdate(nullptr, HINT_REFRESH, 0);
}

// Brings back a stored sort by simulating a header click, so the sorting takes the same path as a
// click by the user. A click sorts a new column ascending and toggles the current one, so the
// state before it is arranged to give the wanted direction. For column 3 descending, column 3 is
// first set as ascending and the click flips it. For ascending, a current column 3 is first unset,
// so that the click sees it as new. A negative column means column 0.
void CVelmorantGridView::RestoreSort(int column, bool bAscending)
{
    if (!m_pGrid)
        return;
    const int col = column < 0 ? 0 : column;
    if (!bAscending)
        m_pGrid->SetSortColumn(col, true);
    else if (m_pGrid->GetSortColumn() == col)
        m_pGrid->SetSortColumn(-1, true);
    m_pGrid->OnFixedRowClick(col);
}

// --- Column widths ---

QByteArray CVelmorantGridView::EncodeColumnWidths(const std::vector<int>& widths)
{
    // Two bytes per column, high byte first, in column order: a width of 300 is 0x012C and is
    // stored as 0x01, 0x2C. Widths outside 0 to 65535 are clamped to fit.
    QByteArray data;
    data.reserve(static_cast<qsizetype>(widths.size() * 2));
    for (int w : widths) {
        const auto v = static_cast<quint16>(std::clamp(w, 0, 0xFFFF));
        data.append(static_cast<char>(v >> 8));
        data.append(static_cast<char>(v & 0xFF));
    }
    return data;
}

// Reads back what EncodeColumnWidths wrote. The result may be shorter than nColumns when fewer
// widths were stored; surplus widths and an odd last byte are ignored.
std::vector<int> CVelmorantGridView::DecodeColumnWidths(const QByteArray& data, int nColumns)
{
    std::vector<int> widths;
    const int stored = static_cast<int>(data.size() / 2);
    for (int c = 0; c < std::min(stored, nColumns); ++c) {
        // The casts to unsigned char matter: where char is signed, a byte such as 0xC8 would be
        // extended to a negative number and spoil the sum.
        const int w =
            (static_cast<unsigned char>(data[2 * c]) << 8) | static_cast<unsigned char>(data[2 * c + 1]);
        // Clamped on reading, so a stored width of 3 comes back as 8 and one of 5000 as 4000.
        widths.push_back(
            std::clamp(w, CVelmorantGridCtrl::kMinColumnWidth, CVelmorantGridCtrl::kMaxColumnWidth));
    }
    return widths;
}

void CVelmorantGridView::LoadColumnWidths()
{
    if (!m_pGrid)
        return;
    QByteArray data;
    // Records which value this grid's widths belong to. SaveColumnWidths writes to that name even
    // if m_strColumnWidthValue has changed by then.
    m_strGridWidthValue = m_strColumnWidthValue;
    CProfile::Instance().GetProfileBinary(kViewsSection, m_strColumnWidthValue, data);
    const int cols = m_pGrid->GetColumnCount();
    const std::vector<int> widths = DecodeColumnWidths(data, cols);
    for (int c = 0; c < cols; ++c) {
        // Columns without a stored width are sized to their content: with three widths stored for
        // five columns, columns 3 and 4 are sized automatically, and with none stored all are.
        if (c < static_cast<int>(widths.size()))
            m_pGrid->SetColumnWidthClamped(c, widths[static_cast<std::size_t>(c)]);
        else
            m_pGrid->AutoSizeColumn(c);
    }
}

void CVelmorantGridView::SaveColumnWidths()
{
    // A grid without columns writes nothing, so it cannot replace stored widths with an empty
    // value.
    if (!m_pGrid || m_pGrid->GetColumnCount() == 0)
        return;
    std::vector<int> widths;
    for (int c = 0; c < m_pGrid->GetColumnCount(); ++c)
        widths.push_back(m_pGrid->columnWidth(c));
    // Under the value the grid's layout was loaded from: a screen that switches layouts names the
    // new value before it rebuilds.
    const QString& name = m_strGridWidthValue.isEmpty() ? m_strColumnWidthValue : m_strGridWidthValue;
    CProfile::Instance().WriteProfileBinary(kViewsSection, name, EncodeColumnWidths(widths));
}

// --- Updates ---

void CVelmorantGridView::OnUpdate(QObject* sender, int hint, qint64 value)
{
    Q_UNUSED(sender);
    Q_UNUSED(value);
    if (!m_pGrid)
        return;
    // Both viewports are updated because the header is a widget of its own and is not repainted
    // with the cells.
    if (hint == HINT_REFRESH || hint == HINT_REBUILD) {
        Refresh();
        m_pGrid->viewport()->update();
        m_pGrid->horizontalHeader()->viewport()->update();
        return;
    }
    if ((hint & ~0xFFFF) != 0)
        return;
    if (hint == kStatusReplyHint)
        Refresh();
}

// Builds the grid on the first call alone; a later call keeps the existing grid and just refreshes
// it.
void CVelmorantGridView::OnInitialUpdate()
{
    if (!m_pGrid)
        RebuildGrid();
    Refresh();
}

void CVelmorantGridView::OnViewLeaving()
{
    EndInPlaceEdit();
    SaveColumnWidths();
}

void CVelmorantGridView::OnColumnClick(int column, bool bAscending)
{
    Q_UNUSED(column);
    Q_UNUSED(bAscending);
}

void CVelmorantGridView::OnGridColumnClick(int column, bool bAscending)
{
    OnColumnClick(column, bAscending);
}

// --- Context menu ---

void CVelmorantGridView::OnGridContextMenu(const GridCellId& cell, const QPoint& globalPos)
{
    Q_UNUSED(cell);
    Q_UNUSED(globalPos);
}

// The position passed in is dropped in favour of GetContextMenuPoint, so mouse and keyboard menus
// are placed by the same rule.
void CVelmorantGridView::OnGridRightClick(const GridCellId& cell, const QPoint& globalPos)
{
    Q_UNUSED(globalPos);
    OnGridContextMenu(cell, GetContextMenuPoint(cell));
}

// Gives the cursor position when it lies on the cell, otherwise the middle of the cell, so that a
// menu opened by keyboard appears at its cell. For a cell 51 pixels wide from screen x 100,
// right() is 150 and the menu opens at x 125. Without a valid cell the cursor position is used.
QPoint CVelmorantGridView::GetContextMenuPoint(const GridCellId& cell) const
{
    const QPoint cursor = QCursor::pos();
    if (!m_pGrid || !m_pGrid->IsValid(cell))
        return cursor;
    const QRect local = m_pGrid->GetCellRect(cell);
    const QRect screen(m_pGrid->mapToGlobal(local.topLeft()), local.size());
    if (screen.contains(cursor))
        return cursor;
    return {(screen.left() + screen.right()) / 2, (screen.top() + screen.bottom()) / 2};
}

void CVelmorantGridView::ShowKeyboardContextMenu()
{
    if (!m_pGrid)
        return;
    const GridCellId focus = m_pGrid->GetFocusCell();
    // No menu opens without a valid focus cell or when that cell has an empty rectangle, as there
    // would be no place to show it.
    if (!m_pGrid->IsValid(focus) || m_pGrid->GetCellRect(focus).isEmpty())
        return;
    OnGridContextMenu(focus, GetContextMenuPoint(focus));
}

// --- Changes ---

bool CVelmorantGridView::HasSelectedChanges() const
{
    if (!m_pGrid)
        return false;
    for (const GridCellId& id : m_pGrid->GetSelectedCells()) {
        const CVelmorantGridCell& cell = m_pGrid->Cell(id.row, id.col);
        // The same test as in ClearSelectedChanges, read-only cells left out, so the dialog offers
        // the selected items first just when that choice would clear something.
        if (!cell.readOnly && IsCellChanged(m_doc, cell, m_pGrid->ResolveIndex(cell.object.m_nIndex)))
            return true;
    }
    return false;
}

void CVelmorantGridView::ClearSelectedChanges()
{
    if (!m_pGrid)
        return;
    for (const GridCellId& id : m_pGrid->GetSelectedCells()) {
        const CVelmorantGridCell& cell = m_pGrid->Cell(id.row, id.col);
        const int index = m_pGrid->ResolveIndex(cell.object.m_nIndex);
        // The flag is cleared on the resolved object, since the index in the cell may be a
        // placeholder that the view maps to a real one.
        if (!cell.readOnly && IsCellChanged(m_doc, cell, index))
            m_doc.SetFieldModified(CObjSpec(cell.object.m_nKind, index, cell.object.m_nField), false);
    }
}

std::optional<CVelmorantGridView::ClearChoice> CVelmorantGridView::ChooseClearChanges(bool bSelectedPreset)
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("clearChangesDialog"));
    dialog.setWindowTitle(tr("Clear Changes"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* selectedItems = new QRadioButton(tr("Selected items"), &dialog);
    // Radio buttons under the same parent exclude each other, so checking one is enough and the
    // result can be read from the first button alone.
    auto* allItems = new QRadioButton(tr("All items"), &dialog);
    (bSelectedPreset ? selectedItems : allItems)->setChecked(true);
    layout->addWidget(selectedItems);
    layout->addWidget(allItems);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return selectedItems->isChecked() ? ClearChoice::SelectedItems : ClearChoice::AllItems;
}

// Returns false when there is no grid or the dialog was cancelled, with nothing changed in either
// case; true means that the chosen changes were cleared.
bool CVelmorantGridView::CancelChanges()
{
    if (!m_pGrid)
        return false;
    const std::optional<ClearChoice> choice = ChooseClearChanges(HasSelectedChanges());
    if (!choice)
        return false;
    if (*choice == ClearChoice::AllItems)
        ClearAllChanges();
    else
        ClearSelectedChanges();
    Refresh();
    // The pointer is tested again because clearing goes through the document, and the grid may not
    // be the same one as before.
    if (m_pGrid && m_pGrid->updatesEnabled())
        m_pGrid->viewport()->update();
    return true;
}

// --- What the frame asks of the view ---

void CVelmorantGridView::EndInPlaceEdit()
{
    if (m_pGrid)
        m_pGrid->EndEditing();
}

void CVelmorantGridView::SelectGridCell(const CObjSpec& object, const CObjSpec& column, bool bRestoreFocus)
{
    if (!m_pGrid)
        return;
    const GridCellId cell = m_pGrid->FindCell(object, column);
    if (!cell.IsValid())
        return;
    if (bRestoreFocus) {
        // With bRestoreFocus the cell becomes the whole selection and the focus; otherwise it is
        // added to the selection, so that repeated calls can build up a set of cells.
        m_pGrid->ResetSelection(cell);
        m_pGrid->SetFocusCell(cell);
    } else {
        m_pGrid->SetCellSelected(cell, true);
    }
}

void CVelmorantGridView::InvalidateGridView()
{
    if (m_pGrid) {
        m_pGrid->viewport()->update();
        m_pGrid->horizontalHeader()->viewport()->update();
    }
}

bool CVelmorantGridView::IsDropMove() const
{
    return m_pGrid && m_pGrid->IsDropMove();
}

// --- Commands ---

bool CVelmorantGridView::HasCmdHandler(unsigned int nID)
{
    if (m_pGrid && m_pGrid->HasCmdHandler(nID))
        return true;
    switch (nID) {
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_DIRECT:
    case ID_FILE_PRINT_PREVIEW:
    case ID_ITEM_CONTEXT_MENU:
        return true;
    default:
        return false;
    }
}

bool CVelmorantGridView::OnCmdMsg(unsigned int nID)
{
    // The grid comes first, so a command it handles does not reach the view's own cases.
    if (m_pGrid && m_pGrid->OnCmdMsg(nID))
        return true;
    switch (nID) {
    case ID_FILE_PRINT:
        PrintWithDialog(true);
        return true;
    case ID_FILE_PRINT_DIRECT:
        PrintWithDialog(false);
        return true;
    case ID_FILE_PRINT_PREVIEW:
        PrintPreview();
        return true;
    case ID_ITEM_CONTEXT_MENU:
        ShowKeyboardContextMenu();
        return true;
    default:
        return false;
    }
}

// --- Printing ---

QString CVelmorantGridView::GetPrintTitle() const
{
    QString title = window() ? window()->windowTitle() : QString();
    QString description;
    if (QWidget* top = window()) {
        for (QWidget* child : top->findChildren<QWidget*>()) {
            // The cast finds the pane by its interface, whatever its widget class. The search ends
            // at the first match, even if that description is empty, and the title then stays the
            // window title alone.
            if (const auto* pane = dynamic_cast<const IScreenDescription*>(child)) {
                description = pane->GetDescription();
                break;
            }
        }
    }
    if (!description.isEmpty()) {
        if (!title.isEmpty())
            title += QStringLiteral(" - ");
        title += description;
    }
    return title;
}

int CVelmorantGridView::PrintGrid(QPrinter& printer)
{
    // Printer setup is left to the callers; this is the shared step for printing and preview. It
    // returns the page count, 0 without a grid.
    return m_pGrid ? m_pGrid->Print(printer, GetPrintTitle()) : 0;
}

void CVelmorantGridView::PrintWithDialog(bool bDialog)
{
    if (!m_pGrid)
        return;
    QPrinter printer(QPrinter::HighResolution);
    if (bDialog) {
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
    }
    PrintGrid(printer);
}

void CVelmorantGridView::PrintPreview()
{
    if (!m_pGrid)
        return;
    CVelmorantApp* app = theApp();
    if (app)
        app->SetPrintPreview(true);
    {
        // The inner block destroys the dialog and then the printer before the preview flag is
        // reset below.
        QPrinter printer(QPrinter::HighResolution);
        QPrintPreviewDialog preview(&printer, this);
        // Qt emits this whenever the preview needs its pages, so the grid may be printed several
        // times while the dialog is open.
        connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintGrid(*p); });
        preview.exec();
    }
    if (app)
        app->SetPrintPreview(false);
}

// --- Help ---

quint32 CVelmorantGridView::OnHelpHitTest(const QPoint& pos) const
{
    const quint32 screenId = GetHelpId();
    if (!m_pGrid)
        return screenId;
    const QPoint local = m_pGrid->mapFrom(this, pos);
    GridCellId cell;
    const QHeaderView* header = m_pGrid->horizontalHeader();
    const QPoint inHeader = header->mapFrom(m_pGrid, local);
    // The header is tested first, as it lies outside the grid's viewport and indexAt would not
    // find it. Each position is mapped into the widget it is tested against.
    if (header->rect().contains(inHeader)) {
        const int col = header->logicalIndexAt(inHeader.x());
        if (col >= 0)
            cell = {0, col};
    } else {
        cell = m_pGrid->CellOf(m_pGrid->indexAt(m_pGrid->viewport()->mapFrom(m_pGrid, local)));
    }
    if (!m_pGrid->IsValid(cell))
        return screenId;
    return (screenId << 16) + static_cast<quint32>(m_nHelpIdOffset) + static_cast<quint32>(cell.col) + 1u;
}

bool CVelmorantGridView::OnCommandHelp()
{
    CHelp::WinHelp(GetHelpId(), HelpCommand::Context);
    return true;
}

// --- Window ---

void CVelmorantGridView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // There is no layout manager here, so the grid has to be resized by hand; RebuildGrid sets the
    // same geometry for a new one.
    if (m_pGrid)
        m_pGrid->setGeometry(rect());
}

void CVelmorantGridView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The view accepts focus itself and passes it on, so that keys go to the grid.
    if (m_pGrid)
        m_pGrid->setFocus();
}
