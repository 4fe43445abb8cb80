// The program's list control: rows with columns under a header that shows a sort arrow, a sort order
// chosen by the parent, column widths that change only by the user's drag or by the list's own
// auto-sizing (a double-click on a divider), and header sections that may be dragged.
#pragma once

#include <QTreeWidget>

class CVelmorantListCtrl;

// The widget that holds a list decides how each of its columns sorts.
class IListSortTypeSource
{
public:
    virtual ~IListSortTypeSource() = default;
    // A CListCtrlSortClass sort data type for the column.
    virtual int GetSortType(const CVelmorantListCtrl& list, int nColumn, bool bAscending) = 0;
};

class CVelmorantListCtrl : public QTreeWidget
{
    Q_OBJECT

public:
    explicit CVelmorantListCtrl(QWidget* parent = nullptr);

    // Appends a column with its heading and width (-1: the header's default).
    int AddColumn(const QString& heading, int nWidth = -1, Qt::Alignment alignment = Qt::AlignLeft);
    // Appends a row with the texts of its columns and its own data.
    QTreeWidgetItem* AddItem(const QStringList& texts, qintptr data);

    static qintptr GetItemData(const QTreeWidgetItem& item);
    static void SetItemData(QTreeWidgetItem& item, qintptr data);

    virtual void LockRedraw();
    virtual void UnlockRedraw();
    // The index of the first row whose data is data, -1 when none.
    virtual int FindItemByData(qintptr data) const;
    // Fits a column: to its rows with Shift; to its heading (plus 20 pixels without Alt) with Ctrl;
    // otherwise to heading and rows, growing by 20 pixels more when that leaves less than 20 pixels
    // beyond the heading text (the last column only when the rows reach past the right edge).
    virtual void AutoSizeColumn(int nColumn, bool bShift, bool bControl, bool bAlt);
    // A click on a heading: the same column again inverts the direction, another one sorts it
    // ascending; a negative column removes the arrow. Then sorts.
    virtual void SetSortArrow(int nColumn);
    // No sort column, the direction kept: the next SetSortArrow sorts its column in that direction.
    void ClearSortColumn() { m_nSortColumn = -1; }
    // Sorts by the current column and direction, of the type the parent chooses (text without one).
    virtual void SortItems();

    int GetSortColumn() const { return m_nSortColumn; }
    bool IsSortAscending() const { return m_bAscending; }
    int GetColumnWidth(int nColumn) const;
    // A width change the list refuses unless it comes from the user's drag or its own auto-sizing.
    void SetColumnWidth(int nColumn, int nWidth);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnSectionResized(int logical, int oldSize, int newSize);
    void OnHandleDoubleClicked(int logical);
    void SizeColumn(int nColumn, int nWidth);
    IListSortTypeSource* FindSortTypeSource() const;

    int m_nSortColumn = -1;
    bool m_bAscending = true;
    bool m_bTracking = false;
    bool m_bSizing = false;
    bool m_bRestoring = false;
};
