/*
 * Shows fields of document objects in a Qt table view and lets the user edit, sort, copy, drag and
 * print them. The model reads each text from the document when it is needed, and an accepted edit
 * reaches the document through ValidateEdit or SetBoolValue. The grid counts its header as fixed
 * rows ahead of the data, while the model counts data rows only, so ModelRow and GridRow must
 * convert at each crossing. The owner may be null; while set, it maps object indexes and can take
 * keys and Enter before the grid does.
 */
#include "screens/grid/velmorantgridctrl.h"

#include "model/undo.h"
#include "model/velmorantdoc.h"
#include "platform/settings.h"
#include "platform/ui/commands.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <map>
#include <numeric>
#include <set>

namespace {

// Opens an undo group for its lifetime, so that every cell one operation changes is one step.
class CUndoGroup
{
public:
    CUndoGroup()
    {
        if (IUndoHost* host = GetUndoHost())
            host->GroupUndo(true);
    }
    ~CUndoGroup()
    {
        if (IUndoHost* host = GetUndoHost())
            host->GroupUndo(false);
    }
    // A copy would run the destructor a second time and so end a group that it never opened.
    CUndoGroup(const CUndoGroup&) = delete;
    CUndoGroup& operator=(const CUndoGroup&) = delete;
};

// A lone "-" counts as no content, like an empty text, so CompareText can keep both behind the
// real values.
bool IsBlankText(const QString& text)
{
    return text.isEmpty() || text == QLatin1String("-");
}

// Orders equal keys by object index, lowest first in both directions. Ascending passes d = -1 and
// looks for a negative result, descending passes d = 1 and looks for a positive one, so returning
// d means "a first" in either case.
int TieByObject(const GridSortKey& a, const GridSortKey& b, int d)
{
    if (a.objectIndex < b.objectIndex)
        return d;
    if (a.objectIndex > b.objectIndex)
        return -d;
    return 0;
}

// Two values of cells that sort by what their text stands for; 0 is a cell without one.
int CompareValues(std::int64_t va, std::int64_t vb, const GridSortKey& a, const GridSortKey& b, int d)
{
    // Cells without a value go last in both directions, because the answer is built from d. With
    // va = 0 and vb = 9600, ascending (d = -1) gives 1 and descending (d = 1) gives -1; either way
    // SortItems places b first.
    if (va != vb) {
        if (va == 0)
            return -d;
        if (vb == 0)
            return d;
        // Real values are compared without d; SortItems reverses them itself by testing for a
        // positive result when descending.
        return va < vb ? -1 : 1;
    }
    return TieByObject(a, b, d);
}

// Lines of tab/CRLF text as cells; the empty line after a final line end is no row.
std::vector<QStringList> SplitCellText(const QString& text)
{
    QString normal = text;
    // With the carriage returns gone, CRLF and plain LF text split alike.
    normal.remove(QLatin1Char('\r'));
    QStringList lines = normal.split(QLatin1Char('\n'));
    // Only one empty line is dropped: "a\r\n\r\n" gives two rows, the second with a single empty
    // cell. An empty input gives no rows.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    std::vector<QStringList> rows;
    rows.reserve(static_cast<std::size_t>(lines.size()));
    for (const QString& line : lines)
        rows.push_back(line.split(QLatin1Char('\t')));
    return rows;
}

} // namespace

// --- CGridEditValidator ---

CGridEditValidator::CGridEditValidator(bool bUpperCase, bool bNumeric, bool bHexadecimal, int nLimit,
                                       QObject* parent)
    : QValidator(parent), m_bUpperCase(bUpperCase), m_bNumeric(bNumeric), m_bHexadecimal(bHexadecimal),
      m_nLimit(nLimit)
{}

// Answers only Acceptable or Invalid, so a keystroke that breaks a rule is rejected at once, and
// an empty text passes. The rules look at characters and length, not at the value or its range.
QValidator::State CGridEditValidator::validate(QString& input, int& pos) const
{
    Q_UNUSED(pos);
    // The line edit gets its capitals through the reference. This comes before the length check
    // because upper-casing can lengthen a text, as "ß" becomes "SS".
    if (m_bUpperCase)
        input = input.toUpper();
    if (m_nLimit > 0 && input.size() > m_nLimit)
        return Invalid;
    if (m_bNumeric) {
        for (const QChar ch : std::as_const(input)) {
            const char16_t c = ch.unicode();
            const bool digit = c >= u'0' && c <= u'9';
            const bool hex = (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
            // Hexadecimal letters matter only together with the numeric flag; m_bHexadecimal alone
            // restricts nothing.
            if (!digit && !(m_bHexadecimal && hex))
                return Invalid;
        }
    }
    return Acceptable;
}

// --- CGridModel ---

CGridModel::CGridModel(CVelmorantDoc& doc, const CSettings& settings, CVelmorantGridCtrl& grid)
    : QAbstractTableModel(&grid), m_doc(doc), m_settings(settings), m_grid(grid)
{}

int CGridModel::rowCount(const QModelIndex& parent) const
{
    // Qt passes a valid parent to ask for child rows, and a table has none.
    return parent.isValid() ? 0 : m_nRows;
}

int CGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_nCols;
}

// Goes through the grid so that the owner's mapping applies. Text, background and the changed mark
// use this index, while sorting and FindCell compare the stored one.
int CGridModel::ResolvedIndex(const CVelmorantGridCell& cell) const
{
    return m_grid.ResolveIndex(cell.object.m_nIndex);
}

QString CGridModel::Text(int row, int col) const
{
    const CVelmorantGridCell& cell = Cell(row, col);
    const QString text = ReadCellText(m_doc, cell, ResolvedIndex(cell));
    // Bool cells with an object show the form from BoolCellShown instead of the document's raw
    // text; OfferCharacter relies on this when it compares with "Y". Kind 0 marks a cell without
    // an object.
    if (cell.cls == GridCellClass::Bool && cell.object.m_nKind != 0)
        return BoolCellShown(BoolCellValue(text));
    return text;
}

QVariant CGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_nRows || index.column() >= m_nCols)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::AccessibleTextRole:
        return Text(index.row(), index.column());
    case Qt::BackgroundRole: {
        if (index.column() < m_grid.GetFixedColumnCount())
            return QApplication::palette().color(QPalette::Button);
        const CVelmorantGridCell& cell = Cell(index.row(), index.column());
        const std::optional<QColor> colour =
            CellBackground(m_doc, m_settings, cell, ResolvedIndex(cell), Text(index.row(), index.column()));
        return colour ? QVariant(*colour) : QVariant();
    }
    default:
        return {};
    }
}

QVariant CGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    if (orientation == Qt::Horizontal)
        return HeaderText(section);
    // The fixed column names the row for assistive tools.
    if (section >= 0 && section < m_nRows && m_grid.GetFixedColumnCount() > 0)
        return Text(section, 0);
    return {};
}

Qt::ItemFlags CGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Fixed columns are enabled but not selectable, which keeps them out of the selections that
    // the view makes.
    if (index.column() < m_grid.GetFixedColumnCount())
        return Qt::ItemIsEnabled;
    Qt::ItemFlags f =
        Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    const CVelmorantGridCell& cell = Cell(index.row(), index.column());
    // Only Default cells get the in-place editor. Bool and BaudRate cells change through
    // OfferCharacter, and Inspect cells open no editor, though ValidateEdit still takes text for
    // them from a paste or drop.
    if (!cell.readOnly && cell.cls == GridCellClass::Default && m_grid.IsEditable())
        f |= Qt::ItemIsEditable;
    return f;
}

bool CGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid())
        return false;
    // The model stores no text itself: ValidateEdit writes to the document, and its 0 for a
    // refusal becomes false for Qt.
    return m_grid.ValidateEdit(m_grid.CellOf(index), value.toString()) != 0;
}

// Keeps the cells that lie in both the old and the new size and default-constructs the rest. An
// unchanged size returns early, because a model reset would clear the view's selection and focus
// for nothing.
void CGridModel::Resize(int rows, int cols)
{
    rows = std::max(rows, 0);
    cols = std::max(cols, 0);
    if (rows == m_nRows && cols == m_nCols)
        return;
    beginResetModel();
    std::vector<CVelmorantGridCell> cells(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
    // Cells lie row by row, so a new column count moves them: going from 2 to 3 columns shifts
    // cell (1, 0) from offset 2 to 3. Cell() still reads with the old counts, so m_nRows and
    // m_nCols may change only after this loop.
    for (int r = 0; r < std::min(rows, m_nRows); ++r)
        for (int c = 0; c < std::min(cols, m_nCols); ++c)
            cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) +
                  static_cast<std::size_t>(c)] = Cell(r, c);
    m_cells = std::move(cells);
    m_headers.resize(static_cast<std::size_t>(cols));
    m_headerObjects.resize(static_cast<std::size_t>(cols), CObjSpec(0, 0, FLD_OBJECT));
    m_nRows = rows;
    m_nCols = cols;
    endResetModel();
}

// The title shows only while the column has no header object, because HeaderText prefers the
// object's text.
void CGridModel::SetHeaderText(int col, const QString& text)
{
    if (col < 0 || col >= m_nCols)
        return;
    m_headers[static_cast<std::size_t>(col)] = text;
    Q_EMIT headerDataChanged(Qt::Horizontal, col, col);
}

// Growing the vector may move it in memory, so a reference obtained from Cell() before this call
// must not be used after it.
void CGridModel::AppendRow()
{
    beginInsertRows({}, m_nRows, m_nRows);
    m_cells.resize(m_cells.size() + static_cast<std::size_t>(m_nCols));
    ++m_nRows;
    endInsertRows();
}

// The rows behind the removed one move up by one, so row numbers and cell references from there on
// no longer hold. A row out of range is ignored.
void CGridModel::RemoveRow(int row)
{
    if (row < 0 || row >= m_nRows)
        return;
    beginRemoveRows({}, row, row);
    const auto first = m_cells.begin() + static_cast<std::ptrdiff_t>(Offset(row, 0));
    m_cells.erase(first, first + m_nCols);
    --m_nRows;
    endRemoveRows();
}

void CGridModel::SetHeaderObject(int col, const CObjSpec& object)
{
    if (col < 0 || col >= m_nCols)
        return;
    m_headerObjects[static_cast<std::size_t>(col)] = object;
    Q_EMIT headerDataChanged(Qt::Horizontal, col, col);
}

CObjSpec CGridModel::HeaderObject(int col) const
{
    return col >= 0 && col < m_nCols ? m_headerObjects[static_cast<std::size_t>(col)]
                                     : CObjSpec(0, 0, FLD_OBJECT);
}

QString CGridModel::HeaderText(int col) const
{
    if (col < 0 || col >= m_nCols)
        return {};
    const CObjSpec& object = m_headerObjects[static_cast<std::size_t>(col)];
    // Read whenever it is shown, so that it follows the object (a rename) without a refill.
    if (object.m_nKind != 0)
        return m_doc.GetCellText(object);
    return m_headers[static_cast<std::size_t>(col)];
}

// order[r] names the old row that belongs at r, so it must hold each row exactly once. Persistent
// indexes are not moved along; SortItems therefore clears the selection and the current index
// before the call and sets them again from its own record.
void CGridModel::PermuteRows(const std::vector<int>& order)
{
    Q_EMIT layoutAboutToBeChanged();
    std::vector<CVelmorantGridCell> cells(m_cells.size());
    for (int r = 0; r < m_nRows; ++r) {
        const auto from = Offset(order[static_cast<std::size_t>(r)], 0);
        std::copy_n(m_cells.begin() + static_cast<std::ptrdiff_t>(from), m_nCols,
                    cells.begin() + static_cast<std::ptrdiff_t>(Offset(r, 0)));
    }
    m_cells = std::move(cells);
    Q_EMIT layoutChanged();
}

// Makes the view read the cells from the document again. An empty grid has no corner indexes to
// report.
void CGridModel::RefreshAll()
{
    if (m_nRows > 0 && m_nCols > 0)
        Q_EMIT dataChanged(index(0, 0), index(m_nRows - 1, m_nCols - 1));
}

// --- CGridDelegate ---

CGridDelegate::CGridDelegate(CVelmorantGridCtrl& grid, const CSettings& settings)
    : QStyledItemDelegate(&grid), m_grid(grid), m_settings(settings)
{}

// Draws the whole cell without the base class, so style features not handled here do not appear.
// The background is chosen in this order: fixed, selected, the colour from CellBackground, then
// the palette's base.
void CGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const
{
    const GridCellId id = m_grid.CellOf(index);
    const bool fixed = m_grid.IsFixedCell(id);
    const CVelmorantGridCell& cell = m_grid.Cell(id.row, id.col);
    const CGridModel& model = m_grid.Model();
    const QString text = model.Text(index.row(), index.column());
    const bool selected = !fixed && (option.state & QStyle::State_Selected);

    QColor background = option.palette.color(QPalette::Base);
    if (fixed) {
        background = option.palette.color(QPalette::Button);
    } else if (selected) {
        background = option.palette.color(QPalette::Highlight);
    } else if (const std::optional<QColor> c =
                   CellBackground(m_grid.Doc(), m_settings, cell, model.ResolvedIndex(cell), text)) {
        background = *c;
    }
    painter->fillRect(option.rect, background);

    QColor foreground = option.palette.color(fixed ? QPalette::ButtonText : QPalette::Text);
    if (selected) {
        // The highlight has replaced the colour from CellBackground, so a changed cell that can be
        // edited is told apart by its text colour instead.
        const bool changed = !cell.readOnly && IsCellChanged(m_grid.Doc(), cell, model.ResolvedIndex(cell));
        foreground = changed ? ColorFromRef(m_settings.ChangedHighlightText)
                             : option.palette.color(QPalette::HighlightedText);
    }
    painter->setPen(foreground);
    // One line at its baseline: no text layout per cell, eliding only what does not fit.
    const QFontMetrics& fm = option.fontMetrics;
    // Three pixels of margin on each side. helpEvent subtracts the same 6, so a tip appears for
    // exactly the texts that are elided here; change both together.
    const int width = option.rect.width() - 6;
    if (!text.isEmpty() && width > 0) {
        const QString shown =
            fm.horizontalAdvance(text) > width ? fm.elidedText(text, Qt::ElideRight, width) : text;
        // Centres the span from ascent to descent: with a height of 20, an ascent of 12 and a
        // descent of 4, the baseline lies 14 below the top and the text fills 2 to 18.
        const int baseline = option.rect.top() + (option.rect.height() + fm.ascent() - fm.descent()) / 2;
        painter->save();
        // Glyphs can reach beyond their advance width, as slanted ones do, and would otherwise
        // paint into the next cell.
        painter->setClipRect(option.rect);
        const int x = cell.centred
                          ? option.rect.left() + (option.rect.width() - fm.horizontalAdvance(shown)) / 2
                          : option.rect.left() + 3;
        painter->drawText(QPoint(x, baseline), shown);
        painter->restore();
    }

    // A grid without selection (a fixed form) shows no focus frame either.
    if (option.state & QStyle::State_HasFocus && !fixed &&
        m_grid.selectionMode() != QAbstractItemView::NoSelection) {
        painter->setPen(QPen(option.palette.color(QPalette::Text), 1, Qt::DotLine));
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    // Borders come last, so the background and the focus frame cannot cover them.
    if (!fixed)
        DrawBorders(*painter, cell, option.rect);
}

// Shared by the screen and DrawPrintPage, so it works from its arguments alone. The colours lie in
// the order left, top, right, bottom.
void CGridDelegate::DrawBorders(QPainter& painter, const CVelmorantGridCell& cell, const QRect& rect)
{
    if (cell.borders == 0 || rect.width() <= 0 || rect.height() <= 0)
        return;
    painter.save();
    const auto line = [&](COLORREF colour, QPoint from, QPoint to) {
        // Width 0 makes a cosmetic pen, one device pixel wide at any scale, so borders stay thin
        // under the scaling that Print applies.
        painter.setPen(QPen(ColorFromRef(colour), 0));
        painter.drawLine(from, to);
    };
    const int left = rect.left();
    const int top = rect.top();
    // QRect's right() and bottom() are the last pixels inside: with left 10 and width 50, right is
    // 59. The lines therefore stay within the cell.
    const int right = rect.right();
    const int bottom = rect.bottom();
    if (cell.borders & GCB_LEFT)
        line(cell.borderColors[0], {left, top}, {left, bottom});
    if (cell.borders & GCB_TOP)
        line(cell.borderColors[1], {left, top}, {right, top});
    if (cell.borders & GCB_RIGHT)
        line(cell.borderColors[2], {right, top}, {right, bottom});
    if (cell.borders & GCB_BOTTOM)
        line(cell.borderColors[3], {left, bottom}, {right, bottom});
    painter.restore();
}

QWidget* CGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    Q_UNUSED(option);
    const GridCellId id = m_grid.CellOf(index);
    const CVelmorantGridCell& cell = m_grid.Cell(id.row, id.col);
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->setObjectName(QStringLiteral("gridInPlaceEdit"));
    // The validator is a child of the editor and is deleted with it. The limit is cut to 32767
    // before the cast, because a very large unsigned value could turn negative as an int.
    editor->setValidator(
        new CGridEditValidator(cell.upperCase, cell.numeric, cell.hexadecimal,
                               static_cast<int>(std::min<std::uint32_t>(cell.textLimit, 32767)), editor));
    if (cell.textLimit > 0)
        editor->setMaxLength(static_cast<int>(std::min<std::uint32_t>(cell.textLimit, 32767)));
    return editor;
}

void CGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit)
        return;
    // Only the first time: a key that opened the editor has already replaced the text.
    if (edit->property("vmFilled").toBool())
        return;
    // Qt calls this again for an open editor when the model reports changed data, as RefreshAll
    // does; the flag then keeps what the user has typed.
    edit->setProperty("vmFilled", true);
    edit->setText(index.data(Qt::EditRole).toString());
    edit->selectAll();
}

// A text that ValidateEdit refuses is dropped without a message, and the cell goes on showing the
// document's value.
void CGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        model->setData(index, edit->text(), Qt::EditRole);
}

bool CGridDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                              const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    // A title tip only for a text that the cell cuts short.
    if (option.fontMetrics.horizontalAdvance(text) > option.rect.width() - 6)
        QToolTip::showText(event->globalPos(), text, view, option.rect);
    else
        QToolTip::hideText();
    return true;
}

// --- CVelmorantGridCtrl ---

CVelmorantGridCtrl::CVelmorantGridCtrl(CVelmorantDoc& doc, const CSettings& settings, IGridOwner* owner,
                                       QWidget* parent)
    : QTableView(parent), m_doc(doc), m_settings(settings), m_pOwner(owner),
      m_pModel(new CGridModel(doc, settings, *this))
{
    setObjectName(QStringLiteral("velmorantGrid"));
    setModel(m_pModel);
    // setItemDelegate takes no ownership; the delegate, like the model, is deleted as a child of
    // the grid.
    setItemDelegate(new CGridDelegate(*this, settings));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // AnyKeyPressed lets the base class open the editor for a typed character once keyPressEvent
    // has handed the key on.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setAttribute(Qt::WA_InputMethodEnabled);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Paginate and DrawPrintPage read this same height, so a change here also alters how many rows
    // fit on a printed page.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    // Otherwise the style's minimum section size could override a narrower width from
    // SetColumnWidthClamped.
    horizontalHeader()->setMinimumSectionSize(1);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &CVelmorantGridCtrl::OnFixedRowClick);
    SetAllowDragDrop(false);
}

CVelmorantGridCtrl::~CVelmorantGridCtrl() = default;

// From here on ResolveIndex returns indexes unmapped, which could name another object, so
// m_bDetached makes ValidateEdit refuse text, including that of an editor that commits late.
void CVelmorantGridCtrl::DetachOwner()
{
    m_pOwner = nullptr;
    m_bDetached = true;
}

int CVelmorantGridCtrl::ResolveIndex(int index) const
{
    return m_pOwner ? m_pOwner->ResolveObjectIndex(index) : index;
}

// Header cells have no model index, so callers check for row >= kFixedRows before they rely on the
// result.
QModelIndex CVelmorantGridCtrl::IndexOf(const GridCellId& cell) const
{
    return m_pModel->index(ModelRow(cell.row), cell.col);
}

// An invalid index, such as indexAt returns for empty space, gives a default GridCellId, which the
// event handlers sort out with IsValid.
GridCellId CVelmorantGridCtrl::CellOf(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    return {GridRow(index.row()), index.column()};
}

// nRows includes the header, so anything up to kFixedRows leaves no data rows.
void CVelmorantGridCtrl::SetRowCount(int nRows)
{
    m_pModel->Resize(std::max(nRows, kFixedRows) - kFixedRows, m_pModel->columnCount());
}

void CVelmorantGridCtrl::SetColumnCount(int nCols)
{
    nCols = std::max(nCols, 0);
    m_pModel->Resize(m_pModel->rowCount(), nCols);
    // Must stay as long as the column count, since SortItems indexes it without a check of its
    // own. New columns start with a null function, which means CompareText.
    m_compare.resize(static_cast<std::size_t>(nCols), nullptr);
    if (m_nSortColumn >= nCols)
        m_nSortColumn = -1;
}

// The number is not compared with the column count, so code that builds a range from m_nFixedCols
// has to check that a column is left, as SelectAllVisible does.
void CVelmorantGridCtrl::SetFixedColumnCount(int nFixed)
{
    m_nFixedCols = std::max(nFixed, 0);
}

int CVelmorantGridCtrl::GetRowCount() const
{
    return GridRow(m_pModel->rowCount());
}

int CVelmorantGridCtrl::GetColumnCount() const
{
    return m_pModel->columnCount();
}

// Header rows count as valid here. Code that goes on to Cell() must also rule out rows below
// kFixedRows, because the model has no cells for them.
bool CVelmorantGridCtrl::IsValid(const GridCellId& cell) const
{
    return cell.row >= 0 && cell.row < GetRowCount() && cell.col >= 0 && cell.col < GetColumnCount();
}

bool CVelmorantGridCtrl::IsFixedCell(const GridCellId& cell) const
{
    return cell.row < kFixedRows || cell.col < m_nFixedCols;
}

CVelmorantGridCell& CVelmorantGridCtrl::Cell(int row, int col)
{
    return m_pModel->Cell(ModelRow(row), col);
}

const CVelmorantGridCell& CVelmorantGridCtrl::Cell(int row, int col) const
{
    return m_pModel->Cell(ModelRow(row), col);
}

void CVelmorantGridCtrl::SetHeaderText(int col, const QString& text)
{
    m_pModel->SetHeaderText(col, text);
    // The remembered order is dropped with the old title, so the next click on this header sorts
    // ascending.
    if (col == m_nSortColumn)
        m_nSortColumn = -1;
}

void CVelmorantGridCtrl::SetHeaderObject(int col, const CObjSpec& object)
{
    m_pModel->SetHeaderObject(col, object);
}

CObjSpec CVelmorantGridCtrl::GetHeaderObject(int col) const
{
    return m_pModel->HeaderObject(col);
}

// Returns the grid row of the new last row, ready for Cell(). The number holds only until rows are
// sorted or removed.
int CVelmorantGridCtrl::AppendRow()
{
    m_pModel->AppendRow();
    return GetRowCount() - 1;
}

bool CVelmorantGridCtrl::DeleteRow(int row)
{
    if (row < kFixedRows || row >= GetRowCount())
        return false;
    m_pModel->RemoveRow(ModelRow(row));
    return true;
}

QString CVelmorantGridCtrl::GetItemText(int row, int col) const
{
    if (!IsValid({row, col}))
        return {};
    if (row < kFixedRows)
        return m_pModel->HeaderText(col);
    return m_pModel->Text(ModelRow(row), col);
}

void CVelmorantGridCtrl::SetRowHidden(int row, bool bHidden)
{
    if (row < kFixedRows || row >= GetRowCount())
        return;
    QTableView::setRowHidden(ModelRow(row), bHidden);
    if (bHidden) {
        // A hidden row keeps no selection: nothing reaches it through a range command.
        const QModelIndex first = m_pModel->index(ModelRow(row), 0);
        const QModelIndex last = m_pModel->index(ModelRow(row), GetColumnCount() - 1);
        selectionModel()->select(QItemSelection(first, last), QItemSelectionModel::Deselect);
    }
}

// Header rows and rows outside the grid count as visible, so a loop that skips hidden rows needs
// its own end check, as in PasteTextToGrid.
bool CVelmorantGridCtrl::IsRowHidden(int row) const
{
    return row >= kFixedRows && row < GetRowCount() && QTableView::isRowHidden(ModelRow(row));
}

void CVelmorantGridCtrl::SetColumnWidthClamped(int col, int width)
{
    setColumnWidth(col, std::clamp(width, kMinColumnWidth, kMaxColumnWidth));
}

// Hidden rows are measured too, so their text fits when they are shown again. The 8 extra pixels
// cover the 6 of margin that paint takes off: a 50-pixel text asks for 58 and has 52 to draw in.
// The clamp can still cut the result.
void CVelmorantGridCtrl::AutoSizeColumn(int col)
{
    if (col < 0 || col >= GetColumnCount())
        return;
    const QFontMetrics fm = fontMetrics();
    const QFontMetrics hfm = horizontalHeader()->fontMetrics();
    int width = hfm.horizontalAdvance(m_pModel->HeaderText(col)) + 16;
    for (int r = 0; r < m_pModel->rowCount(); ++r)
        width = std::max(width, fm.horizontalAdvance(m_pModel->Text(r, col)) + 8);
    SetColumnWidthClamped(col, width);
}

// --- Sorting ---

int CVelmorantGridCtrl::CompareText(const GridSortKey& a, const GridSortKey& b, int d)
{
    if (a.text != b.text) {
        // Blank texts go last in both directions: "B", "" and "A" sort to A, B, "" ascending and
        // to B, A, "" descending. An empty text and "-" differ but are both blank, so they fall
        // through to the object index.
        const bool blankA = IsBlankText(a.text);
        const bool blankB = IsBlankText(b.text);
        if (blankA && !blankB)
            return -d;
        if (blankB && !blankA)
            return d;
        // Plain comparison by character code, so "B" comes before "a" and "10" before "9"; columns
        // of numbers need CompareNumber.
        if (!blankA)
            return a.text < b.text ? -1 : 1;
    }
    return TieByObject(a, b, d);
}

// Compares by value; a value of 0 is taken as no number and goes last.
int CVelmorantGridCtrl::CompareNumber(const GridSortKey& a, const GridSortKey& b, int d)
{
    return CompareValues(ParseDecimalInt(a.text), ParseDecimalInt(b.text), a, b, d);
}

// Compares the rates that the texts stand for, because as plain texts 115200 would come before
// 9600.
int CVelmorantGridCtrl::CompareBaudRate(const GridSortKey& a, const GridSortKey& b, int d)
{
    return CompareValues(BaudRateValue(BaudRateFromText(a.text)), BaudRateValue(BaudRateFromText(b.text)), a,
                         b, d);
}

// Has to follow SetColumnCount, because a column that does not exist yet is silently ignored. A
// null function brings back CompareText.
void CVelmorantGridCtrl::SetColumnCompare(int col, GridCompareFunc fn)
{
    if (col >= 0 && col < static_cast<int>(m_compare.size()))
        m_compare[static_cast<std::size_t>(col)] = fn;
}

// Moves no rows. It only sets what the next header click compares with: a click on the same column
// reverses the direction recorded here.
void CVelmorantGridCtrl::SetSortColumn(int col, bool bAscending)
{
    m_nSortColumn = col;
    m_bSortAscending = bAscending;
}

void CVelmorantGridCtrl::SortItems(int col, bool bAscending)
{
    if (col < 0 || col >= GetColumnCount())
        return;
    // Commits the editor while its index still names the right cell; once the rows have moved, its
    // text would go to another object.
    EndEditing();
    m_nSortColumn = col;
    m_bSortAscending = bAscending;
    const int rows = m_pModel->rowCount();
    if (rows < 2)
        return;

    // The selection and the focus follow their objects, not their places.
    struct Remembered
    {
        int objectRow;
        int col;
    };
    std::vector<Remembered> selected;
    for (const GridCellId& cell : GetSelectedCells())
        selected.push_back({ModelRow(cell.row), cell.col});
    const GridCellId focus = GetFocusCell();
    std::vector<char> hidden(static_cast<std::size_t>(rows));
    // The view keeps the hidden state by row position, not by content, so it is noted here and set
    // again at each row's new place.
    for (int r = 0; r < rows; ++r)
        hidden[static_cast<std::size_t>(r)] = QTableView::isRowHidden(r) ? 1 : 0;

    GridCompareFunc fn = m_compare[static_cast<std::size_t>(col)];
    if (!fn)
        fn = &CompareText;
    // Each cell's text is read once for the whole sort.
    std::vector<GridSortKey> keys(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r)
        keys[static_cast<std::size_t>(r)] = {m_pModel->Text(r, col), m_pModel->Cell(r, col).object.m_nIndex};
    std::vector<int> order(static_cast<std::size_t>(rows));
    std::iota(order.begin(), order.end(), 0);
    const int d = bAscending ? -1 : 1;
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        const int result = fn(keys[static_cast<std::size_t>(x)], keys[static_cast<std::size_t>(y)], d);
        // Descending uses the same functions with the test reversed. Turning an ascending result
        // round instead would put blank cells first and reverse the order of ties.
        return bAscending ? result < 0 : result > 0;
    });

    // order leads from new rows to old ones, and this is its inverse. With order {2, 0, 1}, old
    // row 2 is now row 0, old row 0 is row 1 and old row 1 is row 2.
    std::vector<int> newRowOf(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r)
        newRowOf[static_cast<std::size_t>(order[static_cast<std::size_t>(r)])] = r;
    // This drops the current index along with the selection, so that neither points to a wrong row
    // after PermuteRows.
    selectionModel()->clear();
    m_pModel->PermuteRows(order);
    for (int r = 0; r < rows; ++r)
        QTableView::setRowHidden(r,
                                 hidden[static_cast<std::size_t>(order[static_cast<std::size_t>(r)])] != 0);
    QItemSelection selection;
    for (const Remembered& s : selected) {
        const QModelIndex index = m_pModel->index(newRowOf[static_cast<std::size_t>(s.objectRow)], s.col);
        selection.select(index, index);
    }
    if (focus.IsValid() && focus.row >= kFixedRows) {
        const QModelIndex index =
            m_pModel->index(newRowOf[static_cast<std::size_t>(ModelRow(focus.row))], focus.col);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
    selectionModel()->select(selection, QItemSelectionModel::Select);
}

void CVelmorantGridCtrl::OnFixedRowClick(int col)
{
    if (!m_bHeaderSort || col < 0 || col >= GetColumnCount())
        return;
    m_bSorting = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A new column starts ascending, and a click on the same one reverses it. The direction is
    // settled before the owner is told, so a SetSortColumn call made from there does not alter it.
    const bool ascending = col != m_nSortColumn || !m_bSortAscending;
    if (m_pOwner)
        m_pOwner->OnGridColumnClick(col, ascending);
    SortItems(col, ascending);
    QApplication::restoreOverrideCursor();
    viewport()->update();
    m_bSorting = false;
}

// --- Focus and selection ---

GridCellId CVelmorantGridCtrl::GetFocusCell() const
{
    return CellOf(currentIndex());
}

// NoUpdate moves the focus without touching the selection. An invalid cell or a header cell
// removes the focus.
void CVelmorantGridCtrl::SetFocusCell(const GridCellId& cell)
{
    if (!IsValid(cell) || cell.row < kFixedRows) {
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    selectionModel()->setCurrentIndex(IndexOf(cell), QItemSelectionModel::NoUpdate);
    scrollTo(IndexOf(cell));
}

bool CVelmorantGridCtrl::IsCellSelected(const GridCellId& cell) const
{
    return IsValid(cell) && cell.row >= kFixedRows && !IsRowHidden(cell.row) &&
           selectionModel()->isSelected(IndexOf(cell));
}

void CVelmorantGridCtrl::SetCellSelected(const GridCellId& cell, bool bSelected)
{
    // Hidden rows can be deselected but not selected, in keeping with SetRowHidden.
    if (!IsValid(cell) || IsFixedCell(cell) || (bSelected && IsRowHidden(cell.row)))
        return;
    selectionModel()->select(IndexOf(cell),
                             bSelected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

// clearSelection leaves the current index in place, so for an invalid or fixed cell the selection
// goes but the focus stays.
void CVelmorantGridCtrl::ResetSelection(const GridCellId& cell)
{
    selectionModel()->clearSelection();
    if (IsValid(cell) && !IsFixedCell(cell)) {
        selectionModel()->setCurrentIndex(IndexOf(cell), QItemSelectionModel::Select);
    }
}

std::vector<GridCellId> CVelmorantGridCtrl::GetSelectedCells() const
{
    // The result is a copy in row, then column order, without fixed or hidden cells.
    // PasteFromClipboard finds the top row by this order, and loops that write cells do not walk a
    // live selection.
    QModelIndexList indexes = selectionModel()->selectedIndexes();
    std::vector<GridCellId> cells;
    cells.reserve(static_cast<std::size_t>(indexes.size()));
    for (const QModelIndex& index : std::as_const(indexes)) {
        const GridCellId cell = CellOf(index);
        if (!IsFixedCell(cell) && !IsRowHidden(cell.row))
            cells.push_back(cell);
    }
    std::sort(cells.begin(), cells.end(), [](const GridCellId& a, const GridCellId& b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    });
    return cells;
}

void CVelmorantGridCtrl::SelectAllVisible()
{
    QItemSelection selection;
    const int cols = GetColumnCount();
    if (cols <= m_nFixedCols)
        return;
    int start = -1;
    const int rows = m_pModel->rowCount();
    // The extra pass with r == rows counts as not visible and closes the last run. With 6 rows and
    // row 2 hidden, this selects rows 0 to 1 and 3 to 5 as two ranges.
    for (int r = 0; r <= rows; ++r) {
        const bool visible = r < rows && !QTableView::isRowHidden(r);
        if (visible && start < 0)
            start = r;
        if (!visible && start >= 0) {
            selection.select(m_pModel->index(start, m_nFixedCols), m_pModel->index(r - 1, cols - 1));
            start = -1;
        }
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// --- Finding and drawing ---

GridCellId CVelmorantGridCtrl::FindCell(const CObjSpec& object, const CObjSpec& column) const
{
    // A column of kind 0 or with FLD_ANY_COLUMN matches whatever column the cell has. The first
    // match by row, then column, wins, hidden rows included, and objects are compared by stored
    // index, before ResolveIndex.
    const bool anyColumn = column.m_nKind == 0 || column.m_nField == FLD_ANY_COLUMN;
    const int rows = m_pModel->rowCount();
    const int cols = GetColumnCount();
    for (int r = 0; r < rows; ++r) {
        for (int c = m_nFixedCols; c < cols; ++c) {
            const CVelmorantGridCell& cell = m_pModel->Cell(r, c);
            if (cell.object == object && (anyColumn || cell.column == column))
                return {GridRow(r), c};
        }
    }
    return {};
}

// Repainting is enough to show new document values, because paint reads the texts afresh.
void CVelmorantGridCtrl::RedrawColumn(int col)
{
    if (col < 0 || col >= GetColumnCount())
        return;
    horizontalHeader()->viewport()->update();
    const int x = columnViewportPosition(col);
    viewport()->update(QRect(x, 0, columnWidth(col), viewport()->height()));
}

void CVelmorantGridCtrl::RedrawCell(const GridCellId& cell)
{
    if (IsValid(cell) && cell.row >= kFixedRows)
        viewport()->update(visualRect(IndexOf(cell)));
}

// A negative n asks for the whole grid with its header, otherwise for n rows. Each is counted at
// the header's height, or at the default row height while the header has none; n = 5 at 20 pixels
// gives 100.
int CVelmorantGridCtrl::GetWantedHeight(int n) const
{
    if (GetRowCount() == 0)
        return n < 0 ? 0 : -n;
    const int rowHeight = horizontalHeader()->height() > 0 ? horizontalHeader()->height()
                                                           : verticalHeader()->defaultSectionSize();
    const int count = n < 0 ? GetRowCount() : n;
    return count * rowHeight;
}

// The result is in the grid widget's coordinates, not the viewport's, hence the shift by the
// position of the header or the viewport.
QRect CVelmorantGridCtrl::GetCellRect(const GridCellId& cell) const
{
    if (!IsValid(cell))
        return {};
    if (cell.row < kFixedRows) {
        const QHeaderView* h = horizontalHeader();
        return QRect(h->sectionViewportPosition(cell.col), 0, h->sectionSize(cell.col), h->height())
            .translated(h->pos());
    }
    return visualRect(IndexOf(cell)).translated(viewport()->pos());
}

// --- Editing ---

int CVelmorantGridCtrl::ValidateEdit(const GridCellId& cell, const QString& text)
{
    // Text from the editor, a paste, a cut or a drop arrives here, so these guards cannot lean on
    // the model's flags: a paste also reaches cells that open no editor. A result of 0 means that
    // the text was refused.
    if (m_bDetached || !IsValid(cell) || IsFixedCell(cell) || !m_bEditable)
        return 0;
    const CVelmorantGridCell& c = Cell(cell.row, cell.col);
    if (c.readOnly || c.object.m_nKind == 0)
        return 0;
    int result = 0;
    switch (c.cls) {
    case GridCellClass::Bool: {
        // Text that does not read as a Bool value leaves the cell as it is instead of counting as
        // false.
        const std::optional<bool> value = BoolCellText(text);
        if (!value)
            return 0;
        return SetBoolValue(cell, *value);
    }
    case GridCellClass::BaudRate:
        // The check only filters; what goes on to the document is the text as it came in.
        if (BaudRateFromText(text) < 0)
            return 0;
        [[fallthrough]];
    case GridCellClass::Default:
    case GridCellClass::Inspect: {
        // The document needs the resolved index, so the object is rebuilt from the stored one. The
        // column is passed on as stored.
        const CObjSpec object(c.object.m_nKind, ResolveIndex(c.object.m_nIndex), c.object.m_nField);
        result = m_doc.SetCellText(object, text, true, c.column);
        break;
    }
    }
    RedrawCell(cell);
    return result;
}

// Writes "1" or "0", not the letter that the cell shows. It makes no checks of its own:
// ValidateEdit and OfferCharacter test for a read-only cell before they call it.
int CVelmorantGridCtrl::SetBoolValue(const GridCellId& cell, bool bValue)
{
    const CVelmorantGridCell& c = Cell(cell.row, cell.col);
    const CObjSpec object(c.object.m_nKind, ResolveIndex(c.object.m_nIndex), c.object.m_nField);
    const int result =
        m_doc.SetCellText(object, bValue ? QStringLiteral("1") : QStringLiteral("0"), true, c.column);
    RedrawCell(cell);
    return result;
}

void CVelmorantGridCtrl::EndEditing()
{
    if (!IsEditing())
        return;
    if (QWidget* editor = indexWidget(currentIndex()); editor) {
        // These are the signals that a delegate sends when the user finishes an edit. The commit
        // has to come first, since closing gives up the editor and its text.
        Q_EMIT itemDelegate()->commitData(editor);
        Q_EMIT itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
        return;
    }
    // The editor of an index that is not current: find it through the focus.
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus)) {
        Q_EMIT itemDelegate()->commitData(focus);
        Q_EMIT itemDelegate()->closeEditor(focus, QAbstractItemDelegate::NoHint);
    }
}

// Returns true when the key is used up and no editor may open, which includes cells that cannot be
// edited. Enter arrives as '\r' and a double click as a space, so these share one path with typed
// keys for Bool and BaudRate cells.
bool CVelmorantGridCtrl::OfferCharacter(const GridCellId& cell, QChar ch)
{
    const CVelmorantGridCell& c = Cell(cell.row, cell.col);
    if (!m_bEditable || c.readOnly)
        return true;
    switch (c.cls) {
    case GridCellClass::Bool: {
        const bool current = m_pModel->Text(ModelRow(cell.row), cell.col) == QLatin1String("Y");
        // No result means that the key has no meaning for the present value; it is used up all the
        // same.
        if (const std::optional<bool> value = BoolCellKey(ch, current))
            SetBoolValue(cell, *value);
        return true;
    }
    case GridCellClass::BaudRate: {
        if (const std::optional<QString> text = BaudCellKey(ch, m_pModel->Text(ModelRow(cell.row), cell.col)))
            ValidateEdit(cell, *text);
        return true;
    }
    case GridCellClass::Default:
    case GridCellClass::Inspect:
        break;
    }
    // In a numeric cell "g" is used up here, while "f" passes if the cell is hexadecimal. '\r' is
    // let through so that Enter can open the editor.
    if (c.numeric && ch != QLatin1Char('\r')) {
        const char16_t u = ch.unicode();
        const bool digit = u >= u'0' && u <= u'9';
        const bool hex = (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        // Refused before any editor opens.
        if (!digit && !(c.hexadecimal && hex))
            return true;
    }
    return false;
}

void CVelmorantGridCtrl::keyPressEvent(QKeyEvent* event)
{
    const GridCellId focus = GetFocusCell();
    // The order matters: with an open editor or no focus cell the key goes straight to the base
    // class, then the owner has first choice, then come Enter and characters. What is left, such
    // as the arrow keys, goes to the view.
    if (IsEditing() || !IsValid(focus)) {
        QTableView::keyPressEvent(event);
        return;
    }
    if (m_pOwner && m_pOwner->OnGridKeyDown(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
        event->accept();
        // A picker opened by the activation is the whole answer to Enter: no editor as well.
        if (m_pOwner && m_pOwner->OnGridActivate())
            return;
        if (IsFixedCell(focus))
            return;
        if (!OfferCharacter(focus, QLatin1Char('\r')))
            edit(currentIndex());
        return;
    }
    const QString text = event->text();
    // Shift stays allowed for capitals, while Ctrl, Alt and Meta mark shortcuts that must not be
    // taken as input.
    const bool printable = text.size() == 1 && text.at(0).isPrint() &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (printable && !IsFixedCell(focus)) {
        if (OfferCharacter(focus, text.at(0))) {
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void CVelmorantGridCtrl::mousePressEvent(QMouseEvent* event)
{
    const GridCellId cell = CellOf(indexAt(event->position().toPoint()));
    // The press is swallowed so that the base class does not change the selection; OnRightClick
    // decides about that on release.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    // A click on the fixed column selects the row.
    if (event->button() == Qt::LeftButton && IsValid(cell) && cell.col < m_nFixedCols &&
        GetColumnCount() > m_nFixedCols) {
        const QModelIndex first = m_pModel->index(ModelRow(cell.row), m_nFixedCols);
        const QModelIndex last = m_pModel->index(ModelRow(cell.row), GetColumnCount() - 1);
        const auto flags = (event->modifiers() & Qt::ControlModifier) ? QItemSelectionModel::Select
                                                                      : QItemSelectionModel::ClearAndSelect;
        selectionModel()->select(QItemSelection(first, last), flags);
        // Set with NoUpdate after the selection, so that moving the focus to the first normal
        // column leaves the whole row selected.
        selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void CVelmorantGridCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        OnRightClick(CellOf(indexAt(event->position().toPoint())), event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void CVelmorantGridCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    // The mouse's menu comes from the button release; the keyboard's from the view's command.
    event->accept();
}

void CVelmorantGridCtrl::OnRightClick(const GridCellId& cell, const QPoint& globalPos)
{
    if (IsValid(cell)) {
        // A click in a fixed column counts as one on the nearest normal cell. If that is already
        // selected, the selection stays, so a menu command can act on several cells.
        const GridCellId clamped{std::max(cell.row, kFixedRows), std::max(cell.col, m_nFixedCols)};
        if (IsValid(clamped) && !IsCellSelected(clamped))
            ResetSelection(clamped);
    }
    // The owner gets the cell as clicked, not the clamped one, and an invalid one for a click on
    // empty space.
    if (m_pOwner)
        m_pOwner->OnGridRightClick(cell, globalPos);
}

void CVelmorantGridCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    const GridCellId cell = CellOf(indexAt(event->position().toPoint()));
    if (IsValid(cell) && !IsFixedCell(cell) && event->button() == Qt::LeftButton) {
        const GridCellClass cls = Cell(cell.row, cell.col).cls;
        // These classes have no in-place editor, so a double click acts like the space key.
        if (cls == GridCellClass::Bool || cls == GridCellClass::BaudRate) {
            OfferCharacter(cell, QLatin1Char(' '));
            event->accept();
            return;
        }
    }
    QTableView::mouseDoubleClickEvent(event);
}

void CVelmorantGridCtrl::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    // Keyboard use needs a current cell, because keyPressEvent leaves everything to the base class
    // while there is none.
    if (!currentIndex().isValid() && GetRowCount() > kFixedRows && GetColumnCount() > m_nFixedCols)
        ResetSelection({kFixedRows, m_nFixedCols});
}

void CVelmorantGridCtrl::inputMethodEvent(QInputMethodEvent* event)
{
    // A composition goes into the in-place editor of the focus cell.
    const GridCellId focus = GetFocusCell();
    // The flags keep a composition from opening an editor where typing is not possible. The event
    // that starts it is sent on to the new editor, since its text would otherwise be lost.
    if (!IsEditing() && IsValid(focus) && !IsFixedCell(focus) &&
        (m_pModel->flags(currentIndex()) & Qt::ItemIsEditable)) {
        edit(currentIndex());
        if (QWidget* editor = indexWidget(currentIndex())) {
            QApplication::sendEvent(editor, event);
            return;
        }
    }
    QTableView::inputMethodEvent(event);
}

// --- Clipboard ---

QString CVelmorantGridCtrl::GetSelectedText() const
{
    const std::vector<GridCellId> cells = GetSelectedCells();
    if (cells.empty())
        return {};
    int minCol = cells.front().col;
    int maxCol = minCol;
    std::set<std::pair<int, int>> chosen;
    std::set<int> rows;
    for (const GridCellId& c : cells) {
        minCol = std::min(minCol, c.col);
        maxCol = std::max(maxCol, c.col);
        chosen.insert({c.row, c.col});
        rows.insert(c.row);
    }
    QString text;
    // Covers the rectangle around the selection, with empty fields for unselected cells so that
    // columns line up when pasted. With x at (1, 2), y at (3, 3) and row 2 visible, the lines are
    // x and a tab, a lone tab, then a tab and y.
    for (int row = *rows.begin(); row <= *rows.rbegin(); ++row) {
        if (IsRowHidden(row))
            continue;
        for (int col = minCol; col <= maxCol; ++col) {
            if (col > minCol)
                text += QLatin1Char('\t');
            if (chosen.count({row, col}))
                text += GetItemText(row, col);
        }
        text += QLatin1String("\r\n");
    }
    return text;
}

void CVelmorantGridCtrl::CopySelectedText()
{
    const QString text = GetSelectedText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void CVelmorantGridCtrl::CutSelectedText()
{
    if (!m_bEditable)
        return;
    // Copying comes first, since the loop below empties the same cells. Read-only cells are copied
    // but not cleared.
    CopySelectedText();
    CUndoGroup group;
    for (const GridCellId& cell : GetSelectedCells()) {
        if (!Cell(cell.row, cell.col).readOnly)
            ValidateEdit(cell, QString());
    }
}

void CVelmorantGridCtrl::PasteTextToGrid(const GridCellId& cell, const QString& text)
{
    if (!m_bEditable || !IsValid(cell))
        return;
    const std::vector<QStringList> lines = SplitCellText(text);
    CUndoGroup group;
    int row = std::max(cell.row, kFixedRows);
    const int col0 = std::max(cell.col, m_nFixedCols);
    for (const QStringList& line : lines) {
        // Hidden rows are stepped over, not filled: three lines pasted at row 4 with row 5 hidden
        // go to rows 4, 6 and 7. DropText repeats this walk to find its targets, so the two must
        // stay alike.
        while (row < GetRowCount() && IsRowHidden(row))
            ++row;
        if (row >= GetRowCount())
            break;
        // Fields beyond the last column are dropped, and a cell that refuses its text does not
        // stop the others.
        for (int i = 0; i < line.size() && col0 + i < GetColumnCount(); ++i) {
            const GridCellId target{row, col0 + static_cast<int>(i)};
            if (!Cell(target.row, target.col).readOnly)
                ValidateEdit(target, line.at(i));
        }
        ++row;
    }
    viewport()->update();
}

void CVelmorantGridCtrl::PasteFromClipboard()
{
    GridCellId at = GetFocusCell();
    const std::vector<GridCellId> cells = GetSelectedCells();
    // The paste starts at the top left corner of the rectangle around the selection, matching
    // GetSelectedText: for (2, 5) and (3, 4) that is (2, 4). The focus cell serves only when
    // nothing is selected.
    if (!cells.empty()) {
        at = cells.front();
        for (const GridCellId& c : cells)
            at.col = std::min(at.col, c.col);
    }
    if (IsValid(at))
        PasteTextToGrid(at, QApplication::clipboard()->text());
}

// --- Drag and drop ---

void CVelmorantGridCtrl::SetAllowDragDrop(bool bAllow)
{
    m_bAllowDragDrop = bAllow;
    setDragEnabled(bAllow);
    setAcceptDrops(bAllow);
    viewport()->setAcceptDrops(bAllow);
    setDragDropMode(bAllow ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

// A drag carries the same tab and CRLF text as the clipboard, so a drop can be handled like a
// paste. An empty selection starts no drag.
void CVelmorantGridCtrl::startDrag(Qt::DropActions supportedActions)
{
    const QString text = GetSelectedText();
    if (text.isEmpty())
        return;
    auto* mime = new QMimeData;
    mime->setText(text);
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // What another program does with the text never changes the source: only a drop into this
    // grid moves (dropEvent clears the source there).
    drag->exec(supportedActions & (Qt::CopyAction | Qt::MoveAction), Qt::MoveAction);
}

void CVelmorantGridCtrl::dragEnterEvent(QDragEnterEvent* event)
{
    if (m_bAllowDragDrop && m_bEditable && event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CVelmorantGridCtrl::dragMoveEvent(QDragMoveEvent* event)
{
    const GridCellId cell = CellOf(indexAt(event->position().toPoint()));
    // Checked again on each move, so that the pointer shows whether the cell below it would take
    // the drop.
    if (m_bAllowDragDrop && m_bEditable && event->mimeData()->hasText() && IsValid(cell) &&
        !IsFixedCell(cell) && !Cell(cell.row, cell.col).readOnly)
        event->acceptProposedAction();
    else
        event->ignore();
}

void CVelmorantGridCtrl::dropEvent(QDropEvent* event)
{
    const GridCellId cell = CellOf(indexAt(event->position().toPoint()));
    const bool move = event->source() == this && event->dropAction() == Qt::MoveAction;
    if (DropText(cell, event->mimeData()->text(), move)) {
        // A source elsewhere that offered a move learns here that its text was copied, and so has
        // no reason to delete it.
        event->setDropAction(move ? Qt::MoveAction : Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// True means that the drop was taken, not that each cell changed; single cells can still refuse
// their text.
bool CVelmorantGridCtrl::DropText(const GridCellId& cell, const QString& text, bool bMoveWithinGrid)
{
    if (!m_bAllowDragDrop || !m_bEditable || !IsValid(cell) || IsFixedCell(cell) ||
        Cell(cell.row, cell.col).readOnly)
        return false;
    // Noted before the paste, so that nothing set off by the writes can alter which cells are
    // cleared.
    const std::vector<GridCellId> sources = bMoveWithinGrid ? GetSelectedCells() : std::vector<GridCellId>{};
    // PasteTextToGrid opens a group of its own, but the clearing runs after that one has ended;
    // this outer group spans both.
    CUndoGroup group;
    m_bDropMove = bMoveWithinGrid;
    // The cells the paste reaches, for the move's clearing.
    std::set<std::pair<int, int>> targets;
    {
        const std::vector<QStringList> lines = SplitCellText(text);
        int row = cell.row;
        for (const QStringList& line : lines) {
            while (row < GetRowCount() && IsRowHidden(row))
                ++row;
            if (row >= GetRowCount())
                break;
            for (int i = 0; i < line.size() && cell.col + i < GetColumnCount(); ++i)
                targets.insert({row, cell.col + static_cast<int>(i)});
            ++row;
        }
    }
    PasteTextToGrid(cell, text);
    if (bMoveWithinGrid) {
        // A cell that was just pasted into must not be cleared. Moving rows 3 and 4 down by one
        // writes to rows 4 and 5, so only row 3 is emptied; clearing row 4 too would delete the
        // moved text.
        for (const GridCellId& source : sources) {
            if (!targets.count({source.row, source.col}) && !Cell(source.row, source.col).readOnly)
                ValidateEdit(source, QString());
        }
    }
    m_bDropMove = false;
    return true;
}

// --- Commands ---

bool CVelmorantGridCtrl::HasCmdHandler(unsigned int nID) const
{
    // Copying and selecting work in a grid that is not editable; cutting and pasting count as not
    // handled there.
    switch (nID) {
    case ID_EDIT_COPY:
    case ID_EDIT_SELECT_ALL:
        return true;
    case ID_EDIT_CUT:
    case ID_EDIT_PASTE:
        return m_bEditable;
    default:
        return false;
    }
}

bool CVelmorantGridCtrl::OnCmdMsg(unsigned int nID)
{
    if (!HasCmdHandler(nID))
        return false;
    switch (nID) {
    case ID_EDIT_COPY:
        CopySelectedText();
        break;
    case ID_EDIT_CUT:
        CutSelectedText();
        break;
    case ID_EDIT_PASTE:
        PasteFromClipboard();
        break;
    case ID_EDIT_SELECT_ALL:
        SelectAllVisible();
        break;
    default:
        return false;
    }
    return true;
}

// --- Printing ---

std::vector<CVelmorantGridCtrl::PrintPage> CVelmorantGridCtrl::Paginate(int pageHeight, int lineHeight) const
{
    const int rowHeight = std::max(verticalHeader()->defaultSectionSize(), 1);
    // Page header, the grid's header row and the footer take their lines on every page.
    const int perPage = std::max((pageHeight - 3 * lineHeight - rowHeight) / rowHeight, 1);
    std::vector<PrintPage> pages;
    PrintPage page;
    for (int row = kFixedRows; row < GetRowCount(); ++row) {
        if (IsRowHidden(row))
            continue;
        page.rows.push_back(row);
        if (static_cast<int>(page.rows.size()) == perPage) {
            pages.push_back(std::move(page));
            page = {};
        }
    }
    // A grid without visible rows still yields one page, with the title and the header row. Rows
    // that fill the last page exactly add no empty one.
    if (!page.rows.empty() || pages.empty())
        pages.push_back(std::move(page));
    return pages;
}

int CVelmorantGridCtrl::Print(QPrinter& printer, const QString& title)
{
    QPainter painter;
    // A result of 0 means that painting could not start; otherwise the page count is returned.
    if (!painter.begin(&printer))
        return 0;
    const QRect pageRect = printer.pageLayout().paintRectPixels(printer.resolution());
    int totalWidth = 0;
    for (int c = 0; c < GetColumnCount(); ++c)
        totalWidth += columnWidth(c);
    // Column widths are screen pixels, taken as 96 to the inch. At 600 dpi the scale is 6.25; if
    // the columns add up to 1000 and the page is 4800 wide, it falls to 4.8 so that they fit.
    const double dpiScale = printer.resolution() / 96.0;
    const double scale =
        totalWidth > 0 ? std::min(dpiScale, pageRect.width() / static_cast<double>(totalWidth)) : dpiScale;
    // The painter scales whatever is drawn from here on, so the page is measured in the grid's own
    // units: 4800 device pixels at a scale of 4.8 are 1000 units.
    const QRect area(0, 0, static_cast<int>(pageRect.width() / scale),
                     static_cast<int>(pageRect.height() / scale));
    painter.scale(scale, scale);
    painter.setFont(font());
    // The metrics are in printer pixels and are brought back to 96 per inch: 100 at 600 dpi
    // becomes 16, plus 4 for spacing. Paginate and DrawPrintPage must get the same line height, or
    // the rows would not fit the space reserved for them.
    const int lineHeight =
        QFontMetrics(font(), painter.device()).height() * 96 / std::max(printer.resolution(), 1) + 4;
    const std::vector<PrintPage> pages =
        Paginate(area.height(), std::max(lineHeight, fontMetrics().height() + 4));
    const int count = static_cast<int>(pages.size());
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            printer.newPage();
        DrawPrintPage(painter, pages[static_cast<std::size_t>(i)], title, i + 1, count, area,
                      std::max(lineHeight, fontMetrics().height() + 4));
    }
    painter.end();
    return count;
}

void CVelmorantGridCtrl::DrawPrintPage(QPainter& painter, const PrintPage& page, const QString& title,
                                       int pageNo, int pageCount, const QRect& area, int lineHeight)
{
    painter.setBackgroundMode(Qt::TransparentMode);
    // The page header: the title in bold over a rule.
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    painter.setFont(bold);
    painter.setPen(Qt::black);
    const QRect headerRect(area.left(), area.top(), area.width(), lineHeight);
    painter.drawText(headerRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    painter.drawLine(headerRect.bottomLeft(), headerRect.bottomRight());
    painter.setFont(font());

    const int rowHeight = std::max(verticalHeader()->defaultSectionSize(), 1);
    // Title, gap and footer take about two and a half lines, within the three that Paginate
    // reserves. drawRow shares y and moves it down after each row.
    int y = headerRect.bottom() + lineHeight / 2;
    const auto drawRow = [&](int row) {
        int x = area.left();
        for (int col = 0; col < GetColumnCount(); ++col) {
            const int w = columnWidth(col);
            const QRect rect(x, y, w, rowHeight);
            // This test also guards the calls to Cell() below, since the header row has no cells
            // in the model.
            const bool fixed = row < kFixedRows || col < m_nFixedCols;
            if (fixed) {
                painter.fillRect(rect, QColor(0xE0, 0xE0, 0xE0));
            } else {
                const CVelmorantGridCell& cell = Cell(row, col);
                if (const std::optional<QColor> c = CellBackground(
                        m_doc, m_settings, cell, m_pModel->ResolvedIndex(cell), GetItemText(row, col)))
                    painter.fillRect(rect, *c);
            }
            painter.setPen(QColor(0xC0, 0xC0, 0xC0));
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
            painter.setPen(Qt::black);
            const QRect textRect = rect.adjusted(3, 0, -3, 0);
            painter.drawText(
                textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                painter.fontMetrics().elidedText(GetItemText(row, col), Qt::ElideRight, textRect.width()));
            // Drawn after the grey grid line, so that the cell's own borders stay visible over it.
            if (!fixed)
                CGridDelegate::DrawBorders(painter, Cell(row, col), rect);
            x += w;
        }
        y += rowHeight;
    };
    drawRow(0);
    for (int row : page.rows)
        drawRow(row);

    // Measured from the bottom of the page, so the footer keeps its place when the last page has
    // few rows.
    const QRect footerRect(area.left(), area.bottom() - lineHeight, area.width(), lineHeight);
    painter.setPen(Qt::black);
    painter.drawText(footerRect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                     QStringLiteral("Page %1 of %2").arg(pageNo).arg(pageCount));
}
