/*
 * Drives CChangedList through Reset, one AddItem or EndRun for each slot, and Finish, then checks
 * the text rows it collects. Walk does this for one kind of slot, and the data-driven runs test
 * feeds it slot patterns whose expected text counts from 1. The other tests cover line wrapping,
 * the optional maximum column, several kinds in one list and a list without a target.
 */
#include "common/testenv.h"
#include "model/changedlist.h"
#include "model/objspec.h"

#include <QTest>

namespace {
// Walks the slots of one kind the way the dialogs do: an item per included slot, a run end per gap.
ChangedListRows Walk(const QList<int>& included, int nMaximum, bool bShowMaximum, bool bWithRows = true)
{
    ChangedListRows rows;
    // The list writes into rows through the pointer, so rows must outlive it; a null pointer runs
    // the same calls with nowhere to write.
    CChangedList list(bWithRows ? &rows : nullptr);
    list.Reset(bShowMaximum, nMaximum);
    for (int slot = 0; slot < nMaximum; ++slot) {
        if (included.contains(slot))
            list.AddItem(CTrunkSpec(slot, FLD_OBJECT), 0);
        else
            list.EndRun();
    }
    // No EndRun follows a run that reaches the last slot, so Finish has to close it, as in the
    // "last only" row.
    list.Finish();
    return rows;
}

QList<int> Range(int first, int last)
{
    QList<int> r;
    for (int i = first; i <= last; ++i)
        r.append(i);
    return r;
}
} // namespace

class TestChangedList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runs_data();
    void runs();
    void wrapsWithoutSplittingRuns();
    void maximumColumnAndKinds();
    void noListWritesNothing();
};

void TestChangedList::runs_data()
{
    QTest::addColumn<QList<int>>("included");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QString>("text");
    // Slot 6 stands alone between the gaps at 5 and 7, so it prints as 7 with no dash; slots 8 to
    // 11 become 9-12.
    QTest::newRow("runs") << (Range(0, 4) + QList<int>{6} + Range(8, 11)) << 31 << "1-5, 7, 9-12";
    QTest::newRow("all") << Range(0, 30) << 31 << "ALL (1-31)";
    QTest::newRow("last only") << QList<int>{30} << 31 << "31";
    QTest::newRow("first and last") << QList<int>{0, 30} << 31 << "1, 31";
    QTest::newRow("all but first") << Range(1, 30) << 31 << "2-31";
    QTest::newRow("single slot kind") << QList<int>{0} << 1 << "ALL (1)";
}

void TestChangedList::runs()
{
    QFETCH(QList<int>, included);
    QFETCH(int, maximum);
    QFETCH(QString, text);
    const ChangedListRows rows = Walk(included, maximum, false);
    QCOMPARE(rows.size(), std::size_t{1});
    // Without the maximum column a row has two cells, and the text is the second.
    QCOMPARE(rows[0].size(), 2);
    QCOMPARE(rows[0][1], text);
}

void TestChangedList::wrapsWithoutSplittingRuns()
{
    // Every other slot of 60: "1, 3, 5, ..." is far longer than one row.
    QList<int> odd;
    for (int i = 0; i < 60; i += 2)
        odd.append(i);
    const ChangedListRows rows = Walk(odd, 60, false);
    QVERIFY(rows.size() > 1);
    QStringList joined;
    for (const QStringList& row : rows) {
        const QString line = row.last();
        QVERIFY2(!line.startsWith(QLatin1Char(' ')), qPrintable(line));
        QVERIFY2(!line.endsWith(QLatin1Char(',')), qPrintable(line));
        joined.append(line);
    }
    // Joining the lines with the separator that wrapping removed must give 1, 3, 5 up to 59 again,
    // so no item is lost, repeated or cut.
    QCOMPARE(joined.join(QStringLiteral(", ")), [&] {
        QStringList all;
        for (int i : odd)
            all.append(QString::number(i + 1));
        return all.join(QStringLiteral(", "));
    }());

    // A 60-character text: the first line ends before the first comma at or after character 23.
    const QString text = QStringLiteral("100-200, 300-400, 500-600, 700-800, 900-950, 960-970, 999999");
    QCOMPARE(text.size(), 60);
    const QStringList lines = CChangedList::WrapItems(text);
    QCOMPARE(lines.size(), 3);
    // The commas sit at indexes 7, 16 and 25; the one at 25 is the first past the limit, so the
    // line holds 25 characters.
    QCOMPARE(lines[0], QStringLiteral("100-200, 300-400, 500-600"));
    QCOMPARE(lines[1], QStringLiteral("700-800, 900-950, 960-970"));
    QCOMPARE(lines[2], QStringLiteral("999999"));
    // A comma that is the 23rd character ends the line there.
    QCOMPARE(CChangedList::WrapItems(QStringLiteral("1234567890123456789012, 5")),
             (QStringList{QStringLiteral("1234567890123456789012"), QStringLiteral("5")}));
}

void TestChangedList::maximumColumnAndKinds()
{
    ChangedListRows rows;
    CChangedList list(&rows);
    list.Reset(true, 999);
    list.AddItem(CTrunkSpec(4, FLD_OBJECT), 0);
    list.Finish();
    // The next kind starts afresh and a kind with no items writes nothing.
    list.Reset(true, 20);
    // EndRun with no open run must leave no trace, so this kind adds no row between the other two.
    list.EndRun();
    list.Finish();
    list.Reset(false, 31);
    list.AddItem(CIcomSpec(2, FLD_OBJECT), 0);
    list.AddItem(CIcomSpec(3, FLD_OBJECT), 0);
    list.Finish();
    QCOMPARE(rows.size(), std::size_t{2});
    // Slot 4 prints as 5, and the maximum takes its own cell before the text.
    QCOMPARE(rows[0].mid(1), (QStringList{QStringLiteral("999"), QStringLiteral("5")}));
    QCOMPARE(rows[1].mid(1), (QStringList{QStringLiteral("3-4")}));
}

void TestChangedList::noListWritesNothing()
{
    QVERIFY(Walk(Range(0, 30), 31, true, false).empty());
}

VM_TEST_MAIN(TestChangedList)
#include "tst_changedlist.moc"
