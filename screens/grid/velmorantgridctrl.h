// The grid control of the grid screens: a table view over a dense vector of cells that pulls every
// text from the document when it is shown, a fixed header row (the horizontal header) and fixed
// columns, per-column sort, in-place editing with key filters, copy/cut/paste and drag-and-drop
// through the document's edit checks in one undo step, and printing. UI thread only.
#pragma once

#include "screens/grid/gridcell.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QValidator>
#include <functional>
#include <vector>

class CSettings;
class CVelmorantDoc;
class CVelmorantGridCtrl;
class QPainter;
class QPrinter;

// A cell of the grid in the grid's own coordinates: row 0 is the header row, the fixed columns come
// first. (-1, -1) is no cell.
struct GridCellId
{
    int row = -1;
    int col = -1;
    bool IsValid() const { return row >= 0 && col >= 0; }
    friend bool operator==(const GridCellId&, const GridCellId&) = default;
};

// What the grid asks of the view it sits in.
class IGridOwner
{
public:
    virtual ~IGridOwner() = default;
    // The real object of a cell's object index (the screens with a chosen object map negatives).
    virtual int ResolveObjectIndex(int index) { return index; }
    // A key pressed on a valid focus cell; true when the view handled it and the grid does nothing.
    virtual bool OnGridKeyDown(int key, Qt::KeyboardModifiers modifiers)
    {
        Q_UNUSED(key);
        Q_UNUSED(modifiers);
        return false;
    }
    // Enter on the focus cell (item activation); true when it opened a dialog, so no editor opens.
    virtual bool OnGridActivate() { return false; }
    // The grid was sorted by a header click: the column and the new direction.
    virtual void OnGridColumnClick(int column, bool bAscending)
    {
        Q_UNUSED(column);
        Q_UNUSED(bAscending);
    }
    // A right click (or the keyboard's context menu) on a cell, after the selection was settled.
    virtual void OnGridRightClick(const GridCellId& cell, const QPoint& globalPos)
    {
        Q_UNUSED(cell);
        Q_UNUSED(globalPos);
    }
};

// The in-place editor's filter: letters to capitals, digits only (hexadecimal digits with the flag)
// and a length limit. Being a validator, it filters pasted text as well as typed keys.
class CGridEditValidator final : public QValidator
{
    Q_OBJECT

public:
    CGridEditValidator(bool bUpperCase, bool bNumeric, bool bHexadecimal, int nLimit, QObject* parent);
    State validate(QString& input, int& pos) const override;

private:
    bool m_bUpperCase;
    bool m_bNumeric;
    bool m_bHexadecimal;
    int m_nLimit;
};

// The cells and their texts as the view shows them. Rows of the model are the grid's non-fixed
// rows; columns are the grid's columns, the fixed ones included.
class CGridModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    CGridModel(CVelmorantDoc& doc, const CSettings& settings, CVelmorantGridCtrl& grid);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    void Resize(int rows, int cols);
    // One row more at the end, its cells default; the other rows keep their state in the view.
    void AppendRow();
    // Takes one row out; the rows after it move up.
    void RemoveRow(int row);
    CVelmorantGridCell& Cell(int row, int col) { return m_cells[Offset(row, col)]; }
    const CVelmorantGridCell& Cell(int row, int col) const { return m_cells[Offset(row, col)]; }
    void SetHeaderText(int col, const QString& text);
    // A header bound to an object shows the document's text of it instead of its own text.
    void SetHeaderObject(int col, const CObjSpec& object);
    CObjSpec HeaderObject(int col) const;
    QString HeaderText(int col) const;
    // The shown text of a cell (a yes/no cell shows "Y" or "-").
    QString Text(int row, int col) const;
    int ResolvedIndex(const CVelmorantGridCell& cell) const;
    // Puts the rows into the order of the given old row numbers.
    void PermuteRows(const std::vector<int>& order);
    void RefreshAll();

private:
    std::size_t Offset(int row, int col) const
    {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(m_nCols) +
               static_cast<std::size_t>(col);
    }

    CVelmorantDoc& m_doc;
    const CSettings& m_settings;
    CVelmorantGridCtrl& m_grid;
    int m_nRows = 0;
    int m_nCols = 0;
    std::vector<CVelmorantGridCell> m_cells;
    std::vector<QString> m_headers;
    std::vector<CObjSpec> m_headerObjects;
};

// Paints a cell: its background by the colour precedence, its text, its borders; opens the
// in-place editor with the cell's limits; shows the whole text as a tip when it is cut short.
class CGridDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    CGridDelegate(CVelmorantGridCtrl& grid, const CSettings& settings);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Draws the cell's borders inside rect (one-pixel lines on its edges).
    static void DrawBorders(QPainter& painter, const CVelmorantGridCell& cell, const QRect& rect);

private:
    CVelmorantGridCtrl& m_grid;
    const CSettings& m_settings;
};

class CVelmorantGridCtrl final : public QTableView
{
    Q_OBJECT

public:
    static constexpr int kFixedRows = 1;
    // The range stored column widths are clamped to, so that no column hides for good.
    static constexpr int kMinColumnWidth = 8;
    static constexpr int kMaxColumnWidth = 4000;

    CVelmorantGridCtrl(CVelmorantDoc& doc, const CSettings& settings, IGridOwner* owner,
                       QWidget* parent = nullptr);
    ~CVelmorantGridCtrl() override;
    // The owner is going: the grid reaches back into it no more and takes no further edit (an
    // editor still open commits nothing while the widgets are torn down).
    void DetachOwner();

    // --- The one place where grid rows and model rows meet ---
    static int ModelRow(int gridRow) { return gridRow - kFixedRows; }
    static int GridRow(int modelRow) { return modelRow + kFixedRows; }
    QModelIndex IndexOf(const GridCellId& cell) const;
    GridCellId CellOf(const QModelIndex& index) const;

    CVelmorantDoc& Doc() { return m_doc; }
    const CVelmorantDoc& Doc() const { return m_doc; }
    // The object index a cell's address names, as the view resolves it.
    int ResolveIndex(int index) const;

    // --- Layout ---
    // Rows and columns count the fixed ones; there is always the one header row.
    void SetRowCount(int nRows);
    void SetColumnCount(int nCols);
    void SetFixedColumnCount(int nFixed);
    int GetRowCount() const;
    int GetColumnCount() const;
    int GetFixedColumnCount() const { return m_nFixedCols; }
    bool IsFixedCell(const GridCellId& cell) const;
    bool IsValid(const GridCellId& cell) const;
    // A cell of a non-fixed row; the header row has none.
    CVelmorantGridCell& Cell(int row, int col);
    const CVelmorantGridCell& Cell(int row, int col) const;
    void SetHeaderText(int col, const QString& text);
    // Binds a header cell to an object, whose text it then shows (kind 0: its own text again).
    void SetHeaderObject(int col, const CObjSpec& object);
    // The header cell's object; kind 0 for a header with a text of its own.
    CObjSpec GetHeaderObject(int col) const;
    // Appends one non-fixed row with default cells and returns its grid row.
    int AppendRow();
    // Deletes one non-fixed row; the other rows keep their selection and hidden state.
    bool DeleteRow(int row);
    QString GetItemText(int row, int col) const;
    CGridModel& Model() { return *m_pModel; }
    const CGridModel& Model() const { return *m_pModel; }
    void SetRowHidden(int row, bool bHidden);
    bool IsRowHidden(int row) const;
    void SetColumnWidthClamped(int col, int width);
    // Header and cells of a column, as wide as the widest text needs.
    void AutoSizeColumn(int col);

    // --- Sorting ---
    void SetColumnCompare(int col, GridCompareFunc fn);
    void SetSortColumn(int col, bool bAscending);
    int GetSortColumn() const { return m_nSortColumn; }
    bool GetSortAscending() const { return m_bSortAscending; }
    void SetHeaderSort(bool bOn) { m_bHeaderSort = bOn; }
    bool IsSorting() const { return m_bSorting; }
    // Sorts the rows by a column; the selection and the focus stay on the same objects.
    void SortItems(int col, bool bAscending);
    // A header click: ascending on a new column, toggling on the sort column.
    void OnFixedRowClick(int col);
    static int CompareText(const GridSortKey& a, const GridSortKey& b, int d);
    static int CompareNumber(const GridSortKey& a, const GridSortKey& b, int d);
    // By the rate a baud-rate text stands for ("38.4K" above "9600"); a text naming none sorts last.
    static int CompareBaudRate(const GridSortKey& a, const GridSortKey& b, int d);

    // --- Focus and selection (hidden rows are never part of a selection walk) ---
    GridCellId GetFocusCell() const;
    void SetFocusCell(const GridCellId& cell);
    bool IsCellSelected(const GridCellId& cell) const;
    void SetCellSelected(const GridCellId& cell, bool bSelected);
    void ResetSelection(const GridCellId& cell);
    // The selected non-fixed cells of visible rows, row by row.
    std::vector<GridCellId> GetSelectedCells() const;
    void SelectAllVisible();

    // --- Finding and drawing ---
    // The first non-fixed cell bound to object; column must match too unless its kind is 0 or its
    // field FLD_ANY_COLUMN.
    GridCellId FindCell(const CObjSpec& object, const CObjSpec& column) const;
    void RedrawColumn(int col);
    void RedrawCell(const GridCellId& cell);
    // n rows at the height of the header row; a negative n all rows.
    int GetWantedHeight(int n) const;
    QRect GetCellRect(const GridCellId& cell) const;

    // --- Editing ---
    // The document's checks and apply for a text entered into or pasted onto a cell; non-zero when
    // applied.
    int ValidateEdit(const GridCellId& cell, const QString& text);
    // A yes/no cell's new value, written as "1" or "0".
    int SetBoolValue(const GridCellId& cell, bool bValue);
    bool IsEditable() const { return m_bEditable; }
    void SetEditable(bool bEditable) { m_bEditable = bEditable; }
    void EndEditing();
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }

    // --- Clipboard ---
    // The selected cells of visible rows as tab-separated lines, each ending in CR LF.
    QString GetSelectedText() const;
    void CopySelectedText();
    void CutSelectedText();
    // Pastes tab/CRLF text with its first cell at cell, one line per visible row; one undo step.
    void PasteTextToGrid(const GridCellId& cell, const QString& text);
    void PasteFromClipboard();

    // --- Drag and drop ---
    void SetAllowDragDrop(bool bAllow);
    // Set while a drop that moves cells within this grid is pasted.
    bool IsDropMove() const { return m_bDropMove; }
    // The drop of text at cell: a paste, and for a move within this grid the source cells outside
    // the pasted range are cleared, all in one undo step. False when refused.
    bool DropText(const GridCellId& cell, const QString& text, bool bMoveWithinGrid);

    // --- Commands ---
    bool OnCmdMsg(unsigned int nID);
    bool HasCmdHandler(unsigned int nID) const;

    // --- Printing ---
    struct PrintPage
    {
        std::vector<int> rows; // grid rows of the page, the header row not counted
    };
    // The pages of the visible rows for a page of pageHeight units (grid pixels) under a page
    // header and above a footer of lineHeight each.
    std::vector<PrintPage> Paginate(int pageHeight, int lineHeight) const;
    // Prints every visible row, the header row repeated on each page, under title in bold with its
    // rule and above "Page n of m". Returns the number of pages.
    int Print(QPrinter& printer, const QString& title);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Offers a typed character to the focus cell by its class; true when the key was used up
    // (applied or refused), false to let the in-place editor open with it.
    bool OfferCharacter(const GridCellId& cell, QChar ch);
    void OnRightClick(const GridCellId& cell, const QPoint& globalPos);
    void DrawPrintPage(QPainter& painter, const PrintPage& page, const QString& title, int pageNo,
                       int pageCount, const QRect& area, int lineHeight);

    CVelmorantDoc& m_doc;
    const CSettings& m_settings;
    IGridOwner* m_pOwner;
    bool m_bDetached = false;
    CGridModel* m_pModel;
    int m_nFixedCols = 1;
    std::vector<GridCompareFunc> m_compare;
    int m_nSortColumn = -1;
    bool m_bSortAscending = true;
    bool m_bHeaderSort = true;
    bool m_bSorting = false;
    bool m_bEditable = true;
    bool m_bAllowDragDrop = false;
    bool m_bDropMove = false;
};
