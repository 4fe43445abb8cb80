/*
 * Checks the text form of a bit set: runs of set bits become ranges joined by ", ", optionally
 * broken into lines. Make loads a list from bit numbers; format then compares whole texts from a
 * data table, lines splits the wrapped text, and walkAndEdits moves through the bits and changes
 * them. The list keeps its last text apart from the bits: an edit given false leaves that text
 * old, and GetText given false returns it as it stands. So the flags and the order of the calls
 * decide what a check proves.
 */
#include "screens/filter/textlist.h"

#include "common/testenv.h"

#include <QTest>
#include <vector>

namespace {

// Reset comes first because it fixes the number of bits and clears them; bits loaded before it
// would be lost.
CTextList Make(unsigned nSize, const std::vector<unsigned>& bits)
{
    CTextList list;
    list.Reset(nSize);
    list.SetFromList(bits.data(), static_cast<unsigned>(bits.size()), false);
    return list;
}

const std::vector<unsigned> kRuns{0, 1, 2, 3, 6, 8, 9, 10, 11};
// With 1 added to each bit this reads 1-4, 7, 9-12, 14, 20-29, which is 23 characters: too long
// for width 15, so it has to wrap.
const std::vector<unsigned> kLong{0, 1, 2, 3, 6, 8, 9, 10, 11, 13, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28};

} // namespace

class TestTextList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void format_data();
    void format();
    void lines();
    void walkAndEdits();
};

void TestTextList::format_data()
{
    QTest::addColumn<unsigned>("size");
    QTest::addColumn<std::vector<unsigned>>("bits");
    QTest::addColumn<bool>("oneBased");
    QTest::addColumn<unsigned>("width");
    QTest::addColumn<QString>("text");
    QTest::newRow("one-based runs") << 32u << kRuns << true << 0u << "1-4, 7, 9-12";
    QTest::newRow("zero-based runs") << 32u << kRuns << false << 0u << "0-3, 6, 8-11";
    QTest::newRow("empty set") << 32u << std::vector<unsigned>{} << true << 0u << "";
    QTest::newRow("no bits at all") << 0u << std::vector<unsigned>{} << true << 0u << "";
    QTest::newRow("single and last bit") << 10u << std::vector<unsigned>{9} << true << 0u << "10";
    QTest::newRow("every bit") << 5u << std::vector<unsigned>{0, 1, 2, 3, 4} << false << 0u << "0-4";
    QTest::newRow("width below 15 does not wrap") << 32u << kLong << true << 10u << "1-4, 7, 9-12, 14, 20-29";
    // The break comes after the ", " of the line it ends.
    QTest::newRow("width 15 wraps") << 32u << kLong << true << 15u << "1-4, 7, 9-12, \r\n14, 20-29";
    // Each range takes 9 characters, 11 with its ", ", so two do not fit in 15 and the break falls
    // between them.
    QTest::newRow("a run longer than the line stays whole")
        << 2000u << std::vector<unsigned>{1000, 1001, 1500, 1501} << true << 15u
        << "1001-1002, \r\n1501-1502";
}

void TestTextList::format()
{
    QFETCH(unsigned, size);
    QFETCH(std::vector<unsigned>, bits);
    QFETCH(bool, oneBased);
    QFETCH(unsigned, width);
    QFETCH(QString, text);
    CTextList list = Make(size, bits);
    list.SetOneBased(oneBased, false);
    list.SetWidth(width, false);
    QString got;
    list.GetText(got);
    QCOMPARE(got, text);
    QCOMPARE(list.CountSet(), unsigned(bits.size()));
    // Widths from 1 to 14 are stored as 0, which means no wrapping.
    QCOMPARE(list.GetWidth(), width < 15 ? 0u : width);

    // The copying constructor formats at once.
    CBitArray set(size);
    set.SetFromList(bits);
    CTextList copy(set);
    // Given false, this need not renew the text; SetWidth without the flag does, and GetText with
    // false relies on that.
    copy.SetOneBased(oneBased, false);
    copy.SetWidth(width);
    copy.GetText(got, false);
    QCOMPARE(got, text);
}

void TestTextList::lines()
{
    CTextList list = Make(32, kLong);
    // A refused GetLine must leave its output as it was, so the variable starts with a known text.
    QString line = QStringLiteral("untouched");
    // Without wrapping there are no lines, not even the first.
    QVERIFY(!list.GetLine(0, line));
    QCOMPARE(line, QStringLiteral("untouched"));

    list.SetWidth(15, false);
    QVERIFY(list.GetLine(0, line));
    QCOMPARE(line, QStringLiteral("1-4, 7, 9-12, "));
    QVERIFY(list.GetLine(1, line));
    QCOMPARE(line, QStringLiteral("14, 20-29"));
    QVERIFY(!list.GetLine(2, line));
    QVERIFY(!list.GetLine(-1, line));
    // Asking for lines leaves the text whole.
    QString text;
    list.GetText(text, false);
    QCOMPARE(text, QStringLiteral("1-4, 7, 9-12, \r\n14, 20-29"));

    list.SetLineSeparator(false);
    list.GetText(text, false);
    QCOMPARE(text, QStringLiteral("1-4, 7, 9-12, \n14, 20-29"));
    QVERIFY(list.GetLine(1, line, false));
    QCOMPARE(line, QStringLiteral("14, 20-29"));

    // A short text is one line.
    CTextList small = Make(32, {4});
    small.SetWidth(20);
    QVERIFY(small.GetLine(0, line));
    QCOMPARE(line, QStringLiteral("5"));
    QVERIFY(!small.GetLine(1, line));
}

void TestTextList::walkAndEdits()
{
    CTextList list = Make(16, {3, 4, 15});
    QCOMPARE(list.GetSize(), 16u);
    QCOMPARE(list.FindFirst(), 3);
    QCOMPARE(list.FindNext(), 4);
    QCOMPARE(list.FindNext(), 15);
    QCOMPARE(list.FindNext(), -1);
    QCOMPARE(list.FindNext(), -1);

    QString text;
    // The set has bits 0 to 15, so 16 and 100000 are ignored. The 16 in the text is bit 15 counted
    // from one.
    list.SetAt(16, true);
    list.SetAt(100000, true);
    list.GetText(text, false);
    QCOMPARE(text, QStringLiteral("4-5, 16"));
    // Bit 5 is set but the text stays old; the next edit renews it from bits 3, 5 and 15.
    list.SetAt(5, true, false);
    list.GetText(text, false);
    QCOMPARE(text, QStringLiteral("4-5, 16"));
    list.SetAt(4, false);
    list.GetText(text, false);
    QCOMPARE(text, QStringLiteral("4, 6, 16"));

    // A list longer than the set changes nothing.
    const std::vector<unsigned> tooMany(17, 1);
    list.SetFromList(tooMany.data(), static_cast<unsigned>(tooMany.size()));
    QCOMPARE(list.CountSet(), 3u);

    list.Reset(4);
    QCOMPARE(list.GetSize(), 4u);
    QCOMPARE(list.CountSet(), 0u);
    list.GetText(text, false);
    QVERIFY(text.isEmpty());
    QCOMPARE(list.FindFirst(), -1);
}

VM_TEST_MAIN(TestTextList)
#include "tst_textlist.moc"
