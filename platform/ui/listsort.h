// Sorts the rows of a list by the text of one column, compared as integers, decimals, text, text
// without case, text with empty entries last, or dates. Lives for one sort; rows must not be added or
// removed while it exists.
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class QTreeWidget;
class QTreeWidgetItem;

class CListCtrlSortClass
{
public:
    // Sort data types; a negative value sorts descending.
    enum SortDataType : int
    {
        LSDT_INT = 1,
        LSDT_DECIMAL = 3,
        LSDT_TEXT = 4,
        LSDT_TEXT_NOCASE = 5,
        LSDT_TEXT_EMPTYLAST = 6,
        LSDT_DATETIME = 7,
    };

    // One row: its own data and the text of the sort column.
    struct CSortItem
    {
        qintptr data = 0;
        QString text;
    };

    // Takes every row of the list with the text of the column.
    CListCtrlSortClass(QTreeWidget& list, int nColumn);
    virtual ~CListCtrlSortClass() = default;
    CListCtrlSortClass(const CListCtrlSortClass&) = delete;
    CListCtrlSortClass& operator=(const CListCtrlSortClass&) = delete;

    // Orders the list's rows by Compare with the sort parameter; equal rows keep their order, and so
    // do the selection and the current row.
    void Sort(int nSortParam);

    // Below 0, 0 or above 0 as the first row sorts before, with or after the second. The direction is
    // the sign of the parameter, the type its magnitude; empty texts of LSDT_TEXT_EMPTYLAST end last
    // in either direction; an unknown type compares everything as equal.
    static int Compare(const CSortItem& first, const CSortItem& second, int nSortParam);

    // The role of the rows' own data in column 0.
    static constexpr int kItemDataRole = Qt::UserRole;

private:
    QTreeWidget& m_list;
    QList<QTreeWidgetItem*> m_rows;
    QList<CSortItem> m_items;
};
