/*
 * A tree widget used as a flat list, with its own rules for column widths and sorting. A width
 * change arrives as sectionResized, and OnSectionResized undoes it unless the user is dragging or
 * SizeColumn has announced it; m_bTracking, m_bSizing and m_bRestoring tell these cases apart. A
 * heading click goes to SetSortArrow, which settles column and direction, and then to SortItems,
 * which asks a parent widget for the data type and hands the rows to CListCtrlSortClass.
 */
#include "platform/ui/velmorantlistctrl.h"

#include "platform/ui/listsort.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <algorithm>
#include <limits>

namespace {
constexpr int kGrowBy = 20;
constexpr int kHeadingChars = 128;
// Fitting a column to its rows may cut the heading well below the style's minimum section.
constexpr int kMinColumnWidth = 10;
} // namespace

CVelmorantListCtrl::CVelmorantListCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(0);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    QHeaderView* h = header();
    // Stretching or automatic resize modes would change widths without a drag, and
    // OnSectionResized would undo them.
    h->setStretchLastSection(false);
    h->setSectionResizeMode(QHeaderView::Interactive);
    h->setMinimumSectionSize(kMinColumnWidth);
    h->setSectionsClickable(true);
    h->setSectionsMovable(true);
    h->setSortIndicatorShown(false);
    // The tree view fits a column on a divider double-click by itself; here the list decides how.
    disconnect(h, &QHeaderView::sectionHandleDoubleClicked, this, nullptr);
    connect(h, &QHeaderView::sectionHandleDoubleClicked, this, &CVelmorantListCtrl::OnHandleDoubleClicked);
    connect(h, &QHeaderView::sectionClicked, this, &CVelmorantListCtrl::SetSortArrow);
    connect(h, &QHeaderView::sectionResized, this, &CVelmorantListCtrl::OnSectionResized);
    connect(h, &QHeaderView::sectionMoved, this, [this] { viewport()->update(); });
    // Mouse events of the header arrive at its viewport, so the filter that detects a drag must
    // sit there.
    h->viewport()->installEventFilter(this);
}

int CVelmorantListCtrl::AddColumn(const QString& heading, int nWidth, Qt::Alignment alignment)
{
    const int column = columnCount();
    setColumnCount(column + 1);
    headerItem()->setText(column, heading);
    headerItem()->setTextAlignment(column, alignment | Qt::AlignVCenter);
    // A negative width leaves the header's default. The width goes through SizeColumn because a
    // direct resize would be reverted.
    if (nWidth >= 0)
        SizeColumn(column, nWidth);
    return column;
}

QTreeWidgetItem* CVelmorantListCtrl::AddItem(const QStringList& texts, qintptr data)
{
    auto* item = new QTreeWidgetItem(texts);
    SetItemData(*item, data);
    // The alignment is copied once, so columns must be added before the rows; a later column does
    // not align the rows already there.
    for (int c = 0; c < columnCount(); ++c)
        item->setTextAlignment(c, Qt::Alignment(headerItem()->textAlignment(c)));
    addTopLevelItem(item);
    return item;
}

qintptr CVelmorantListCtrl::GetItemData(const QTreeWidgetItem& item)
{
    // A row whose data was never set gives 0.
    return item.data(0, CListCtrlSortClass::kItemDataRole).value<qintptr>();
}

void CVelmorantListCtrl::SetItemData(QTreeWidgetItem& item, qintptr data)
{
    item.setData(0, CListCtrlSortClass::kItemDataRole, QVariant::fromValue(data));
}

void CVelmorantListCtrl::LockRedraw()
{
    // A switch, not a count: one UnlockRedraw ends any number of LockRedraw calls. AutoSizeColumn
    // uses the pair, so redraw is on again after it.
    setUpdatesEnabled(false);
    header()->setUpdatesEnabled(false);
}

void CVelmorantListCtrl::UnlockRedraw()
{
    header()->setUpdatesEnabled(true);
    setUpdatesEnabled(true);
}

int CVelmorantListCtrl::FindItemByData(qintptr data) const
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (GetItemData(*topLevelItem(i)) == data)
            return i;
    }
    return -1;
}

void CVelmorantListCtrl::AutoSizeColumn(int nColumn, bool bShift, bool bControl, bool bAlt)
{
    if (nColumn < 0 || nColumn >= columnCount())
        return;
    LockRedraw();
    // The hint is -1 when there are no rows to measure, hence the lower bound of 0.
    const int rowsWidth = std::max(0, sizeHintForColumn(nColumn));
    bool grow = true;
    if (bShift) {
        SizeColumn(nColumn, rowsWidth);
        grow = false;
    } else {
        // The three spaces are part of the measured text, so they count in textWidth below.
        const QString heading = headerItem()->text(nColumn).left(kHeadingChars) + QStringLiteral("   ");
        const int textWidth = fontMetrics().horizontalAdvance(heading);
        if (bControl) {
            SizeColumn(nColumn, textWidth + (bAlt ? 0 : kGrowBy));
            grow = false;
        } else {
            SizeColumn(nColumn, std::max(rowsWidth, header()->sectionSizeHint(nColumn)));
            // With a text width of 85 and a fitted width of 90, the spare 5 is below 20 and the
            // column grows to 110. Rows 200 wide leave 115 to spare, and the width stays 200.
            grow = !bAlt && GetColumnWidth(nColumn) - textWidth < kGrowBy;
        }
    }
    // The last column grows only when the rows already reach past the right edge.
    if (grow && nColumn == columnCount() - 1)
        grow = topLevelItemCount() > 0 && header()->length() - header()->offset() > viewport()->width();
    if (grow)
        SizeColumn(nColumn, GetColumnWidth(nColumn) + kGrowBy);
    UnlockRedraw();
    header()->viewport()->update();
}

void CVelmorantListCtrl::SetSortArrow(int nColumn)
{
    // With column 2 ascending, a click on 2 gives descending and a click on 3 gives ascending.
    // After ClearSortColumn this step is skipped, so a kept descending order applies to the next
    // column clicked.
    if (m_nSortColumn >= 0)
        m_bAscending = m_nSortColumn == nColumn ? !m_bAscending : true;
    if (nColumn < 0) {
        m_nSortColumn = -1;
        m_bAscending = true;
        header()->setSortIndicatorShown(false);
    } else {
        m_nSortColumn = nColumn;
        // This sets the arrow; the rows are ordered by SortItems below. For a negative column
        // SortItems returns at once and the rows stay as they are.
        header()->setSortIndicator(nColumn, m_bAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
        header()->setSortIndicatorShown(true);
    }
    SortItems();
}

void CVelmorantListCtrl::SortItems()
{
    if (m_nSortColumn < 0 || m_nSortColumn >= columnCount())
        return;
    // Text is the type when no parent supplies one.
    int type = CListCtrlSortClass::LSDT_TEXT;
    if (IListSortTypeSource* source = FindSortTypeSource())
        type = source->GetSortType(*this, m_nSortColumn, m_bAscending);
    // The smallest int has no positive counterpart, so negating it below would overflow. Type 0 is
    // unknown to Compare, which leaves the order unchanged.
    if (type == std::numeric_limits<int>::min())
        type = 0;
    CListCtrlSortClass sorter(*this, m_nSortColumn);
    // The sign carries the direction: LSDT_INT becomes 1 ascending and -1 descending. A source
    // that returns a negative type reverses both.
    sorter.Sort(m_bAscending ? type : -type);
}

int CVelmorantListCtrl::GetColumnWidth(int nColumn) const
{
    return header()->sectionSize(nColumn);
}

void CVelmorantListCtrl::SetColumnWidth(int nColumn, int nWidth)
{
    // Takes effect during a drag; otherwise OnSectionResized puts the old width back before this
    // returns.
    header()->resizeSection(nColumn, nWidth);
}

bool CVelmorantListCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == header()->viewport()) {
        // The filter runs before the header handles the press, so m_bTracking is set before the
        // first resize of a drag. The release of any button clears it.
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            m_bTracking = true;
        else if (event->type() == QEvent::MouseButtonRelease)
            m_bTracking = false;
    }
    return QTreeWidget::eventFilter(watched, event);
}

void CVelmorantListCtrl::OnSectionResized(int logical, int oldSize, int newSize)
{
    Q_UNUSED(newSize);
    // m_bRestoring stops the recursion: resizing back emits sectionResized again. Going from 100
    // to 150 calls this with oldSize 100, and the nested call for the way back ends here.
    if (m_bRestoring || m_bTracking || header()->isSectionHidden(logical))
        return;
    // The list's own sizing is allowed exactly one change.
    if (m_bSizing) {
        m_bSizing = false;
        return;
    }
    const QScopedValueRollback restoring(m_bRestoring, true);
    header()->resizeSection(logical, oldSize);
}

void CVelmorantListCtrl::OnHandleDoubleClicked(int logical)
{
    // The signal carries no modifiers, so the current keyboard state is read.
    const Qt::KeyboardModifiers mods = QGuiApplication::keyboardModifiers();
    AutoSizeColumn(logical, mods.testFlag(Qt::ShiftModifier), mods.testFlag(Qt::ControlModifier),
                   mods.testFlag(Qt::AltModifier));
}

void CVelmorantListCtrl::SizeColumn(int nColumn, int nWidth)
{
    m_bSizing = true;
    header()->resizeSection(nColumn, nWidth);
    // The slot clears the flag on a change, but resizeSection emits nothing when the width is
    // already nWidth. Left set, the flag would let a later outside change through.
    m_bSizing = false;
}

IListSortTypeSource* CVelmorantListCtrl::FindSortTypeSource() const
{
    // Searched anew for each sort, starting above the list. The nearest source wins, and the
    // search ends with the enclosing window.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* source = dynamic_cast<IListSortTypeSource*>(w))
            return source;
        if (w->isWindow())
            break;
    }
    return nullptr;
}
