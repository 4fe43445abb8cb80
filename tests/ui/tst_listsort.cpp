/*
 * Checks how list rows are compared, sorted and sized. A sort type is a number whose sign gives
 * the direction, and the comparison table covers it pair by pair; later tests sort whole lists and
 * look at order, stability, item data and selection. The list control sorts on a header click or
 * on SetSortArrow(), and asks a parent that implements IListSortTypeSource for the type, falling
 * back to text. The last two tests cover column widths, which resist ordinary changes by code and
 * give way to a drag or to AutoSizeColumn().
 */
#include "support/guitest.h"

#include "platform/ui/listsort.h"
#include "platform/ui/velmorantlistctrl.h"

#include <QHeaderView>
#include <QLocale>
#include <QTest>
#include <QVBoxLayout>

namespace {

using S = CListCtrlSortClass;

// A page that chooses each column's sort type, as the selection dialogs do.
class CSortingPage final : public QWidget, public IListSortTypeSource
{
public:
    // Returns a positive type in either direction; the list applies the direction itself. Every
    // question is logged so that a test can check how often, and with what, the page was asked.
    int GetSortType(const CVelmorantListCtrl&, int nColumn, bool bAscending) override
    {
        asked.append({nColumn, bAscending});
        return nColumn == 0 ? S::LSDT_INT : S::LSDT_TEXT_EMPTYLAST;
    }
    QList<std::pair<int, bool>> asked;
};

// Reads the rows from top to bottom as they stand now, which makes the result directly comparable
// with an expected order.
QStringList Column(const QTreeWidget& list, int column)
{
    QStringList texts;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        texts.append(list.topLevelItem(i)->text(column));
    return texts;
}

// The values are chosen so that sort types give different results: column 0 is -3, 9, 10, 100 as
// numbers but -3, 10, 100, 9 as text. Column 1 has an empty text and a pair that differs only in
// case. The data 100 to 103 follows the order of insertion and identifies a row after sorting.
void Fill(CVelmorantListCtrl& list)
{
    list.AddColumn(QStringLiteral("#"), 40);
    list.AddColumn(QStringLiteral("Name"), 80);
    list.AddItem({QStringLiteral("10"), QStringLiteral("b")}, 100);
    list.AddItem({QStringLiteral("9"), QString()}, 101);
    list.AddItem({QStringLiteral("100"), QStringLiteral("a")}, 102);
    list.AddItem({QStringLiteral("-3"), QStringLiteral("B")}, 103);
}

} // namespace

class TestListSort : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void compare_data();
    void compare();
    void emptyLastInBothDirections();
    void sortsWithoutATotalOrder();
    void sortKeepsDataSelectionAndCurrent();
    void headerClicksCycleDirection();
    void parentChoosesTheType();
    void listWithoutParentSortsAsText();
    void findItemByData();
    void widthsChangeOnlyByDragOrAutoSize();
    void autoSizeModifiers();
};

void TestListSort::compare_data()
{
    // The type is streamed as int with a cast because the value must match the column's type
    // exactly. A minus sign in front asks for descending order.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("result");
    QTest::newRow("int") << int(S::LSDT_INT) << "9"
                         << "10" << -1;
    QTest::newRow("int leading blanks and sign") << int(S::LSDT_INT) << "  -5"
                                                 << "+3" << -1;
    // Reading ends at the first character that is not a digit, so both texts are 12.
    QTest::newRow("int stops at text") << int(S::LSDT_INT) << "12abc"
                                       << "12" << 0;
    QTest::newRow("int no digits is 0") << int(S::LSDT_INT) << "abc"
                                        << "0" << 0;
    // Both values lie outside the int range and are held at its ends. Subtracting them in 32 bits
    // would wrap to -1, so the result must not come from a plain int difference.
    QTest::newRow("int saturates") << int(S::LSDT_INT) << "99999999999"
                                   << "-99999999999" << 1;
    // The difference of two far-apart numbers does not overflow into the wrong sign.
    QTest::newRow("int difference beyond the int range") << int(S::LSDT_INT) << "2147483647"
                                                         << "-2" << 1;
    QTest::newRow("int descending") << -int(S::LSDT_INT) << "9"
                                    << "10" << 1;
    // The difference, -0.5, is cut to a whole number and so counts as 0.
    QTest::newRow("decimal under 1 is equal") << int(S::LSDT_DECIMAL) << "1.2"
                                              << "1.7" << 0;
    // The difference is -0.6, again 0. Cutting each number before subtracting would compare -1
    // with 0 and give another result.
    QTest::newRow("decimal negative under 1 is equal") << int(S::LSDT_DECIMAL) << "-1.5"
                                                       << "-0.9" << 0;
    QTest::newRow("decimal 1 or more apart") << int(S::LSDT_DECIMAL) << "1.0"
                                             << "2.2" << -1;
    QTest::newRow("decimal") << int(S::LSDT_DECIMAL) << "2.5"
                             << "1.2" << 1;
    // The difference is exactly 1, the smallest that counts, and it is reached only if the
    // exponent is read.
    QTest::newRow("decimal exponent") << int(S::LSDT_DECIMAL) << "1e3"
                                      << "999" << 1;
    QTest::newRow("decimal point, any locale") << int(S::LSDT_DECIMAL) << "3.9"
                                               << "3,9" << 0;
    // The difference, 2e300, fits no integer type, so its sign has to be taken before any
    // conversion.
    QTest::newRow("decimal huge") << int(S::LSDT_DECIMAL) << "1e300"
                                  << "-1e300" << 1;
    // Goes by character code: B is 66 and a is 97, so the capital comes first. Without case, in
    // the next row, b follows a.
    QTest::newRow("text is case-sensitive") << int(S::LSDT_TEXT) << "B"
                                            << "a" << -1;
    QTest::newRow("text nocase") << int(S::LSDT_TEXT_NOCASE) << "B"
                                 << "a" << 1;
    QTest::newRow("text nocase equal") << int(S::LSDT_TEXT_NOCASE) << "abc"
                                       << "ABC" << 0;
    QTest::newRow("text descending") << -int(S::LSDT_TEXT) << "a"
                                     << "b" << 1;
    const QLocale locale;
    // Formatted with the default locale, so the rows hold wherever the test runs. The earlier date
    // has the later time of day, 10:00 against 9:00, so comparing the time alone would give the
    // wrong sign.
    const QString early = locale.toString(QDateTime(QDate(2020, 3, 4), QTime(10, 0)), QLocale::ShortFormat);
    const QString late = locale.toString(QDateTime(QDate(2021, 1, 2), QTime(9, 0)), QLocale::ShortFormat);
    QTest::newRow("date") << int(S::LSDT_DATETIME) << early << late << -1;
    QTest::newRow("date descending") << -int(S::LSDT_DATETIME) << early << late << 1;
    // A text that is no date equals every date, which is why this type has no total order;
    // sortsWithoutATotalOrder() relies on that.
    QTest::newRow("date unparsed") << int(S::LSDT_DATETIME) << early << "never" << 0;
    // From here on the types select no comparison. Each must give 0, which leaves the rows in
    // their order.
    QTest::newRow("type 2") << 2 << "a"
                            << "b" << 0;
    QTest::newRow("type 0") << 0 << "a"
                            << "b" << 0;
    QTest::newRow("type out of range") << 99 << "a"
                                       << "b" << 0;
    // The lowest int has no positive counterpart, so removing the sign by negation would overflow.
    QTest::newRow("most negative") << std::numeric_limits<int>::min() << "a"
                                   << "b" << 0;
}

void TestListSort::compare()
{
    QFETCH(int, type);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, result);
    const int got = S::Compare({0, first}, {0, second}, type);
    // Reduces the result to -1, 0 or 1, since only its sign has a meaning for the sort.
    QCOMPARE((got > 0) - (got < 0), result);
}

void TestListSort::emptyLastInBothDirections()
{
    QTreeWidget list;
    for (const char* t : {"b", "", "a"})
        list.addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromLatin1(t)}));
    {
        S sorter(list, 0);
        sorter.Sort(S::LSDT_TEXT_EMPTYLAST);
    }
    QCOMPARE(Column(list, 0), QStringList({"a", "b", ""}));
    {
        S sorter(list, 0);
        sorter.Sort(-S::LSDT_TEXT_EMPTYLAST);
    }
    // Simply reversing the ascending result would put the empty row first; the rule for empty
    // texts has to stay outside the change of direction.
    QCOMPARE(Column(list, 0), QStringList({"b", "a", ""}));
}

// Decimals closer than 1 compare equal and unreadable dates equal to everything, so neither type is
// a total order: the sort must still end, keep every row once and stay stable.
void TestListSort::sortsWithoutATotalOrder()
{
    const QLocale locale;
    for (const int type : {int(S::LSDT_DECIMAL), -int(S::LSDT_DECIMAL), int(S::LSDT_DATETIME)}) {
        QTreeWidget list;
        for (int i = 0; i < 301; ++i) {
            // 37 and 101 have no common divisor, so 101 rows in a row get 101 different keys in
            // scattered order. With 301 rows every key occurs two or three times.
            const int key = (i * 37) % 101;
            QString text;
            // The decimals run from 0.0 to 30.0 in steps of 0.3. So 0.0 equals 0.9 and 0.9 equals
            // 1.8, yet 0.0 is less than 1.8, a contradiction the sort must survive. For dates,
            // every third row is unreadable.
            if (std::abs(type) == S::LSDT_DECIMAL)
                text = QString::number(key * 0.3, 'f', 1);
            else if (i % 3 == 0)
                text = QStringLiteral("never");
            else
                text = locale.toString(QDateTime(QDate(2020, 1, 1).addDays(key), QTime(12, 0)),
                                       QLocale::ShortFormat);
            auto* row = new QTreeWidgetItem(QStringList{text});
            // Tags the row with its number. It is stored as qintptr because it is read back as
            // that type below.
            row->setData(0, S::kItemDataRole, QVariant::fromValue(qintptr(i)));
            list.addTopLevelItem(row);
        }
        {
            S sorter(list, 0);
            sorter.Sort(type);
        }
        QCOMPARE(list.topLevelItemCount(), 301);
        QList<int> seen(301, 0);
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            ++seen[list.topLevelItem(i)->data(0, S::kItemDataRole).value<qintptr>()];
        // One for each tag means that no row was lost, doubled or parted from its data.
        QCOMPARE(seen, QList<int>(301, 1));
    }
    // Where the decimals do form an order, it is kept; those closer than 1 keep their order.
    QTreeWidget list;
    for (const char* t : {"3.5", "1.2", "2.9", "10.0", "-4.1"})
        list.addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromLatin1(t)}));
    {
        S sorter(list, 0);
        sorter.Sort(S::LSDT_DECIMAL);
    }
    // 3.5 and 2.9 are 0.6 apart and count as equal, so 3.5 stays ahead as it was inserted.
    QCOMPARE(Column(list, 0), QStringList({"-4.1", "1.2", "3.5", "2.9", "10.0"}));
    {
        S sorter(list, 0);
        sorter.Sort(-S::LSDT_DECIMAL);
    }
    // The equal pair is not turned round in descending order: 3.5 is still ahead of 2.9.
    QCOMPARE(Column(list, 0), QStringList({"10.0", "3.5", "2.9", "1.2", "-4.1"}));
}

void TestListSort::sortKeepsDataSelectionAndCurrent()
{
    CVelmorantListCtrl list;
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    Fill(list);
    QTreeWidgetItem* nine = list.topLevelItem(1);
    QTreeWidgetItem* hundred = list.topLevelItem(2);
    // Making an item current also selects it in this mode, so together with the next line two rows
    // are selected.
    list.setCurrentItem(nine);
    hundred->setSelected(true);
    {
        S sorter(list, 0);
        sorter.Sort(S::LSDT_INT);
    }
    QCOMPARE(Column(list, 0), QStringList({"-3", "9", "10", "100"}));
    QCOMPARE(CVelmorantListCtrl::GetItemData(*list.topLevelItem(0)), qintptr(103));
    // Compared by pointer: the sort must move the item objects themselves, since replacing them
    // would leave callers with dangling pointers.
    QCOMPARE(list.currentItem(), nine);
    QCOMPARE(list.selectedItems().size(), 2);
    QVERIFY(hundred->isSelected() && nine->isSelected());
    // Equal keys keep their order.
    {
        S sorter(list, 1);
        sorter.Sort(S::LSDT_TEXT_NOCASE);
    }
    // The sort starts from the order the first one left, where -3 with B stands above 10 with b.
    // That is why B comes first here, although b was inserted earlier.
    QCOMPARE(Column(list, 1), QStringList({"", "a", "B", "b"}));
}

void TestListSort::headerClicksCycleDirection()
{
    CVelmorantListCtrl list;
    Fill(list);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QHeaderView* header = list.header();
    const auto click = [&](int column) {
        // The middle of the section, away from the dividers, where a press would begin a resize
        // instead of a sort.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    click(0);
    QCOMPARE(list.GetSortColumn(), 0);
    QVERIFY(list.IsSortAscending());
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    // Text order without a parent to ask: "-3" < "10" < "100" < "9".
    QCOMPARE(Column(list, 0), QStringList({"-3", "10", "100", "9"}));
    click(0);
    QVERIFY(!list.IsSortAscending());
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(Column(list, 0), QStringList({"9", "100", "10", "-3"}));
    click(0);
    QVERIFY(list.IsSortAscending());
    // Another column starts ascending and takes the arrow.
    click(0);
    // Column 0 is descending at this point, so an ascending result shows that the new column did
    // not inherit the direction.
    click(1);
    QCOMPARE(list.GetSortColumn(), 1);
    QVERIFY(list.IsSortAscending());
    QCOMPARE(header->sortIndicatorSection(), 1);
    // -1 stands for no sorted column and takes the arrow away.
    list.SetSortArrow(-1);
    QCOMPARE(list.GetSortColumn(), -1);
    QVERIFY(!header->isSortIndicatorShown());
}

void TestListSort::parentChoosesTheType()
{
    CSortingPage page;
    // A plain widget between list and page: the list must look further up than its direct parent
    // to find the page.
    auto* box = new QWidget(&page);
    auto* list = new CVelmorantListCtrl(box);
    Fill(*list);
    list->SetSortArrow(0);
    QCOMPARE(Column(*list, 0), QStringList({"-3", "9", "10", "100"}));
    // Naming the column that is already sorted reverses it, just as a second header click does.
    list->SetSortArrow(0);
    QCOMPARE(Column(*list, 0), QStringList({"100", "10", "9", "-3"}));
    list->SetSortArrow(1);
    QCOMPARE(Column(*list, 1), QStringList({"B", "a", "b", ""}));
    // One question for each sort, with the direction already switched for the second. The
    // parentheses keep the commas of the list out of the macro's argument parsing.
    QCOMPARE(page.asked, (QList<std::pair<int, bool>>{{0, true}, {0, false}, {1, true}}));
}

void TestListSort::listWithoutParentSortsAsText()
{
    CVelmorantListCtrl list;
    Fill(list);
    list.SetSortArrow(1);
    // Plain text puts the empty row first, unlike the type that CSortingPage chooses for this
    // column.
    QCOMPARE(Column(list, 1), QStringList({"", "B", "a", "b"}));
}

void TestListSort::findItemByData()
{
    CVelmorantListCtrl list;
    Fill(list);
    QCOMPARE(list.FindItemByData(102), 2);
    QCOMPARE(list.FindItemByData(7), -1);
    list.SetSortArrow(0);
    list.SetSortArrow(0);
    QCOMPARE(Column(list, 0), QStringList({"9", "100", "10", "-3"}));
    // The result is a position in the current order, not a lasting handle: the row with data 102
    // was at 2 before the sort and is at 1 after it. Unknown data gives -1.
    QCOMPARE(list.FindItemByData(102), 1);
}

void TestListSort::widthsChangeOnlyByDragOrAutoSize()
{
    CVelmorantListCtrl list;
    Fill(list);
    QCOMPARE(list.GetColumnWidth(0), 40);
    QCOMPARE(list.GetColumnWidth(1), 80);
    // Ignored without an error: the width stays at the 40 given when the column was added.
    list.SetColumnWidth(0, 200);
    QCOMPARE(list.GetColumnWidth(0), 40);
    list.resizeColumnToContents(1);
    QCOMPARE(list.GetColumnWidth(1), 80);

    // The user's drag of a divider changes it.
    list.resize(400, 200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QHeaderView* header = list.header();
    // The last pixel of the section, 39 for a width of 40, lies within the zone where the header
    // takes a press as the start of a resize.
    const int divider = header->sectionViewportPosition(0) + header->sectionSize(0) - 1;
    const int y = header->height() / 2;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(divider, y));
    // Built by hand so that it reports the left button as held down; the header ends the drag on a
    // move without a pressed button.
    QMouseEvent move(QEvent::MouseMove, QPointF(divider + 30, y),
                     header->viewport()->mapToGlobal(QPointF(divider + 30, y)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &move);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(divider + 30, y));
    // 40 plus the 30 pixels dragged. This becomes the new fixed width, which the next call by code
    // again cannot change.
    QCOMPARE(list.GetColumnWidth(0), 70);
    list.SetColumnWidth(0, 10);
    QCOMPARE(list.GetColumnWidth(0), 70);
}

void TestListSort::autoSizeModifiers()
{
    CVelmorantListCtrl list;
    list.resize(600, 200);
    list.AddColumn(QStringLiteral("Instances Included"), 30);
    list.AddColumn(QStringLiteral("Rest"), 30);
    list.AddItem({QStringLiteral("1"), QStringLiteral("x")}, 1);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // The three trailing blanks belong to the measured text; they are the margin that the Ctrl
    // rule adds to the heading.
    const int text = list.fontMetrics().horizontalAdvance(QStringLiteral("Instances Included   "));
    // The tree view declares this function protected, while the base class has it public. The call
    // is virtual, so the cast still reaches the tree view's own measurement.
    const int rows = static_cast<QAbstractItemView&>(list).sizeHintForColumn(0);

    // No modifier on a column whose rows are narrower than its heading: heading plus about 20.
    list.AutoSizeColumn(0, false, false, false);
    QVERIFY2(list.GetColumnWidth(0) >= text + 20, qPrintable(QString::number(list.GetColumnWidth(0))));
    QVERIFY(list.GetColumnWidth(0) <= list.header()->sectionSizeHint(0) + 20);
    // Shift fits the rows only, cutting the heading.
    list.AutoSizeColumn(0, true, false, false);
    QCOMPARE(list.GetColumnWidth(0), rows);
    QVERIFY(rows < text);
    // Ctrl: the heading text plus 20, or without the 20 when Alt is down too.
    list.AutoSizeColumn(0, false, true, false);
    QCOMPARE(list.GetColumnWidth(0), text + 20);
    list.AutoSizeColumn(0, false, true, true);
    QCOMPARE(list.GetColumnWidth(0), text);
    // Alt alone does not grow.
    list.AutoSizeColumn(0, false, false, true);
    // Takes the wider of rows and heading, as without modifiers, but leaves out the extra 20.
    QCOMPARE(list.GetColumnWidth(0), std::max(rows, list.header()->sectionSizeHint(0)));
    // The last column does not grow while the rows end inside the list.
    list.AutoSizeColumn(1, false, false, false);
    QCOMPARE(list.GetColumnWidth(1), std::max(static_cast<QAbstractItemView&>(list).sizeHintForColumn(1),
                                              list.header()->sectionSizeHint(1)));
    // The widths stay fixed afterwards.
    const int fitted = list.GetColumnWidth(0);
    list.SetColumnWidth(0, 5);
    QCOMPARE(list.GetColumnWidth(0), fitted);

    // A double-click on the divider sizes through the list's own rules.
    QHeaderView* header = list.header();
    QTest::mouseDClick(
        header->viewport(), Qt::LeftButton, Qt::ControlModifier,
        QPoint(header->sectionViewportPosition(0) + header->sectionSize(0) - 1, header->height() / 2));
    // Ctrl held during the double-click must give the same width as the direct call with that
    // flag; the header's own sizing to contents would not.
    QCOMPARE(list.GetColumnWidth(0), text + 20);
}

VM_GUI_TEST_MAIN(TestListSort)
#include "tst_listsort.moc"
