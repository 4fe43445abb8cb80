// The two page kinds of the partial-save sheet: two lists (or two trees), "Available" and "Chosen",
// between which rows move by buttons, double clicks or drag and drop. Every move marks or unmarks
// the object in the document at once; the pages keep no choice of their own.
#pragma once

#include "platform/ui/velmorantlistctrl.h"
#include "platform/ui/velmorantsheet.h"

#include <QBrush>
#include <QColor>
#include <QPoint>
#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>

class CVelmorantDoc;
class CVelmorantTreeCtrl;
class QAbstractItemView;
class QGridLayout;
class QLabel;
class QPalette;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The colours of a row: rows of changed objects stand out on the changed colours of the settings.
struct PartialSaveRowColours
{
    QColor background;
    QColor text;
};
PartialSaveRowColours PartialSaveRowColoursFor(bool bChanged, bool bSelected, const QPalette& palette);

// Paints the rows in PartialSaveRowColoursFor and suppresses the style's own selection look, so that
// a selected changed row still shows as changed.
class CPSRowDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The role of column 0 that says the row's object is modified.
    static constexpr int kChangedRole = Qt::UserRole + 1;

    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// Drag and drop between the two views of a page: a press and a move beyond the drag distance on a
// view with a selection starts it; the image follows the mouse; a release over the other view drops.
class CPSDragTracker final : public QObject
{
    Q_OBJECT

public:
    struct Hooks
    {
        // Whether a drag may start from the view (a press at pos has already been handled).
        std::function<bool(QAbstractItemView&, const QPoint& pos)> canStart;
        // The drop: rows move from the first view to the second.
        std::function<void(QAbstractItemView&, QAbstractItemView&)> drop;
    };

    CPSDragTracker(QAbstractItemView& first, QAbstractItemView& second, Hooks hooks,
                   QObject* parent = nullptr);
    ~CPSDragTracker() override;

    bool IsDragging() const { return m_pSource != nullptr; }
    QAbstractItemView* GetSource() const { return m_pSource; }
    // The image shown while dragging (null when not dragging).
    QWidget* GetDragImage() const;
    // Whether a release at the global position would drop (over the view the drag did not start on).
    bool IsDropTarget(const QPoint& globalPos) const;

    void BeginDrag(QAbstractItemView& source, const QPoint& globalPos);
    void DragMove(const QPoint& globalPos);
    // Drops when the position is over the other view; ends the drag in any case.
    void EndDrag(const QPoint& globalPos);
    // Ends a drag without dropping.
    void CancelDrag();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView* ViewOf(QObject* viewport) const;
    QAbstractItemView* Other(QAbstractItemView* view) const;

    QPointer<QAbstractItemView> m_pFirst;
    QPointer<QAbstractItemView> m_pSecond;
    Hooks m_hooks;
    QAbstractItemView* m_pPressed = nullptr;
    QPoint m_pressPos;
    QAbstractItemView* m_pSource = nullptr;
    std::unique_ptr<QLabel> m_pImage;
};

// The page of a kind of objects (trunks, intercoms, groups, options).
class CPSListDragPage : public CVelmorantPage, public IListSortTypeSource
{
    Q_OBJECT

public:
    // What a page shows: its kind, its columns (the heading and the field of each; column 0 is the
    // number), the fields of kind2 that give a column's text through the key in the object's field
    // (0: the object's own text), the counter text and the sort type of the text columns.
    struct Layout
    {
        int nKind = 0;
        QStringList headings;
        std::vector<int> fields;
        int nKind2 = 0;
        std::vector<int> fields2;
        unsigned int nCounterId = 0;
        int nTextSortType = 0;
    };

    CPSListDragPage(unsigned int nIDTemplate, const QString& caption, CVelmorantDoc& doc, Layout layout,
                    QWidget* parent = nullptr);
    ~CPSListDragPage() override;

    void OnInitDialog() override;
    void OnSetActive() override;
    int GetSortType(const CVelmorantListCtrl& list, int nColumn, bool bAscending) override;

    // The counter text of a list.
    virtual QString FormatSelectionCount(int nSelected, int nTotal) const;
    // Whether the object of the slot has a changed field.
    virtual bool IsObjectChanged(int nIndex) const;
    // Marks or unmarks the object of the slot for the partial save.
    virtual void SetChosen(int nIndex, bool bChosen);

    // Moves the selected rows of source to target (nothing when none is selected).
    void MoveSelectedRows(CVelmorantListCtrl* source, CVelmorantListCtrl* target);
    void OnAdd();
    void OnRemove();
    void OnSelectAll();
    void OnDeselectAll();
    void OnInvertSelection();
    void UpdateCounters();

    CVelmorantListCtrl* GetAvailableList() const { return m_pAvailable; }
    CVelmorantListCtrl* GetChosenList() const { return m_pChosen; }
    // The list the selection buttons act on: the one that last had the focus.
    CVelmorantListCtrl* GetActiveList() const { return m_pActive; }
    void SetActiveList(CVelmorantListCtrl* list);
    QLabel* GetAvailableCounter() const { return m_pAvailableCount; }
    QLabel* GetChosenCounter() const { return m_pChosenCount; }
    QPushButton* GetAddButton() const { return m_pAdd; }
    QPushButton* GetRemoveButton() const { return m_pRemove; }
    CPSDragTracker* GetDragTracker() const { return m_pDrag; }
    bool IsBusy() const { return m_bBusy; }

protected:
    // Adds the page's own controls below the selection buttons.
    virtual void AddExtraControls(QGridLayout& layout, int nRow);
    bool eventFilter(QObject* watched, QEvent* event) override;

    CVelmorantDoc& m_doc;
    const Layout m_layout;

private:
    void FillLists();
    void SelectAllRows(int nHow);

    CVelmorantListCtrl* m_pAvailable = nullptr;
    CVelmorantListCtrl* m_pChosen = nullptr;
    CVelmorantListCtrl* m_pActive = nullptr;
    QLabel* m_pAvailableCount = nullptr;
    QLabel* m_pChosenCount = nullptr;
    QPushButton* m_pAdd = nullptr;
    QPushButton* m_pRemove = nullptr;
    QPushButton* m_pSelectAll = nullptr;
    QPushButton* m_pDeselectAll = nullptr;
    QPushButton* m_pInvert = nullptr;
    CPSDragTracker* m_pDrag = nullptr;
    bool m_bBusy = false;
};

// The page of the alpha categories: a tree of intercoms and their assignment types.
class CPSTreeDragPage : public CVelmorantPage
{
    Q_OBJECT

public:
    // The roles of an item: its address (intercom << 24 | type << 16; the root 0, an intercom item
    // type 0xFF) and, apart from it so that no count can reach the address, the number of alphas
    // of a type item (0 for the others).
    static constexpr int kDataRole = Qt::UserRole;
    static constexpr int kCountRole = Qt::UserRole + 1;
    // The levels of the items.
    static constexpr int LEVEL_ROOT = 1;
    static constexpr int LEVEL_INTERCOM = 2;
    static constexpr int LEVEL_TYPE = 3;

    CPSTreeDragPage(unsigned int nIDTemplate, const QString& caption, QWidget* parent = nullptr);
    ~CPSTreeDragPage() override;

    void OnInitDialog() override;
    void OnSetActive() override;

    virtual QString FormatSelectionCount(const QTreeWidget& tree) const = 0;
    // Marks or unmarks what the item stands for; nLevel is its level in the tree.
    virtual void SetChosen(quint32 itemData, int nLevel, bool bChosen) = 0;

    // Copies the selected item of source with its subtree to target and removes it (and every
    // ancestor left without alphas) from source.
    void MoveSelectedItem(CVelmorantTreeCtrl* source, CVelmorantTreeCtrl* target);
    void OnAdd();
    void OnRemove();
    void UpdateCounters();

    // The alphas counted in the item and everything below it.
    static qint64 CountAlphas(const QTreeWidgetItem* item);
    static qint64 CountAlphas(const QTreeWidget& tree);
    static quint32 ItemData(const QTreeWidgetItem& item);

    CVelmorantTreeCtrl* GetAvailableTree() const { return m_pAvailable; }
    CVelmorantTreeCtrl* GetChosenTree() const { return m_pChosen; }
    CVelmorantTreeCtrl* GetActiveTree() const { return m_pActive; }
    QLabel* GetAvailableCounter() const { return m_pAvailableCount; }
    QLabel* GetChosenCounter() const { return m_pChosenCount; }
    QPushButton* GetAddButton() const { return m_pAdd; }
    QPushButton* GetRemoveButton() const { return m_pRemove; }
    CPSDragTracker* GetDragTracker() const { return m_pDrag; }

protected:
    // Fills the available tree (and moves what starts chosen); runs once, with the page.
    virtual void FillTrees() = 0;
    // Whether the intercom items are ordered by their texts after a move.
    virtual bool SortIntercomsByText() const = 0;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // An item of the level with its text, data and count, under parent (a root item when null),
    // placed after the last sibling with a smaller data.
    static QTreeWidgetItem* InsertItem(QTreeWidget& tree, QTreeWidgetItem* parent, const QString& text,
                                       quint32 data, qint64 count);
    static QTreeWidgetItem* FindItem(const QTreeWidget& tree, int nLevel, quint32 data);
    void SortIntercomItems(QTreeWidget& tree) const;

private:
    QTreeWidgetItem* CopyItem(CVelmorantTreeCtrl& source, QTreeWidgetItem* item, CVelmorantTreeCtrl& target,
                              QTreeWidgetItem* targetParent);

    CVelmorantTreeCtrl* m_pAvailable = nullptr;
    CVelmorantTreeCtrl* m_pChosen = nullptr;
    CVelmorantTreeCtrl* m_pActive = nullptr;
    QLabel* m_pAvailableCount = nullptr;
    QLabel* m_pChosenCount = nullptr;
    QPushButton* m_pAdd = nullptr;
    QPushButton* m_pRemove = nullptr;
    CPSDragTracker* m_pDrag = nullptr;
    bool m_bBusy = false;
};
