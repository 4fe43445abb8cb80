// The grid kit's rules without a window: compare functions, key tables of the yes/no and
// baud-rate cells, the in-place editor's filter and the column-width blob.
#include "common/teststate.h"
#include "model/velmorantdoc.h"
#include "platform/settings.h"
#include "screens/grid/gridcell.h"
#include "screens/grid/velmorantgridctrl.h"
#include "screens/grid/velmorantgridview.h"
#include "ui/support/guitest.h"

#include <QtTest>
#include <algorithm>
#include <numeric>
#include <random>

namespace {

// Sorts the texts as the grid does (object index = position) and returns them in order.
QStringList Sorted(const QStringList& texts, GridCompareFunc fn, bool bAscending)
{
    // The keys stay in place and only the index list is sorted, so the index can serve as the
    // object number and be printed with the text.
    std::vector<GridSortKey> keys;
    for (int i = 0; i < texts.size(); ++i)
        keys.push_back({texts.at(i), i});
    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    // The compare function gets the direction because the descending sort below reads its result
    // the other way round. Blanks and ties must not turn with it: for equal texts of objects 2 and
    // 5 the result is negative with -1 and positive with 1, and object 2 comes first both times.
    const int d = bAscending ? -1 : 1;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int r = fn(keys[static_cast<std::size_t>(a)], keys[static_cast<std::size_t>(b)], d);
        return bAscending ? r < 0 : r > 0;
    });
    QStringList out;
    // The index shows which of two equal texts came first, as in "a@2", "a@5".
    for (int i : order)
        out << QStringLiteral("%1@%2").arg(texts.at(i)).arg(i);
    return out;
}

} // namespace

// Mostly calls the kit's functions directly with plain values. One document serves all the tests;
// the colour test gives it a default setup before it uses it.
class TestGridKit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The baud-rate texts come from the string table.
        m_doc = std::make_unique<CVelmorantDoc>(vm::test::AppState());
    }

    void compare_data()
    {
        QTest::addColumn<QString>("kind"); // text, number or baud
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("expected");
        // The empty text and "-" both count as blank, so they tie with each other and keep the
        // order of their objects, 1 before 3.
        const QStringList texts{QStringLiteral("b"), QString(),           QStringLiteral("a"),
                                QStringLiteral("-"), QStringLiteral("b"), QStringLiteral("a")};
        QTest::newRow("text ascending, blanks last, ties by object")
            << "text" << true << texts << QStringList{"a@2", "a@5", "b@0", "b@4", "@1", "-@3"};
        QTest::newRow("text descending, blanks still last, ties still ascending")
            << "text" << false << texts << QStringList{"b@0", "b@4", "a@2", "a@5", "@1", "-@3"};
        // " 2" and "2" have the same value and fall back to object order. "x" has no value and
        // shares the last place with "0", again by object.
        const QStringList numbers{QStringLiteral("10"), QStringLiteral("0"),  QStringLiteral(" 2"),
                                  QStringLiteral("x"),  QStringLiteral("-3"), QStringLiteral("2")};
        QTest::newRow("number ascending, zero and non-numeric last")
            << "number" << true << numbers << QStringList{"-3@4", " 2@2", "2@5", "10@0", "0@1", "x@3"};
        QTest::newRow("number descending, zero and non-numeric last")
            << "number" << false << numbers << QStringList{"10@0", " 2@2", "2@5", "-3@4", "0@1", "x@3"};
        // Baud rates by the rate they stand for, not by the digits they start with.
        const QStringList rates{QStringLiteral("38.4K"), QStringLiteral("2400"), QStringLiteral(" "),
                                QStringLiteral("76.8K"), QStringLiteral("9600")};
        QTest::newRow("baud ascending, no rate last")
            << "baud" << true << rates << QStringList{"2400@1", "9600@4", "38.4K@0", "76.8K@3", " @2"};
        QTest::newRow("baud descending, no rate last")
            << "baud" << false << rates << QStringList{"76.8K@3", "38.4K@0", "9600@4", "2400@1", " @2"};
    }

    void compare()
    {
        QFETCH(QString, kind);
        QFETCH(bool, ascending);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, expected);
        // A kind other than "baud" or "number" is compared as text.
        const GridCompareFunc fn = kind == QLatin1String("baud")     ? &CVelmorantGridCtrl::CompareBaudRate
                                   : kind == QLatin1String("number") ? &CVelmorantGridCtrl::CompareNumber
                                                                     : &CVelmorantGridCtrl::CompareText;
        QCOMPARE(Sorted(texts, fn, ascending), expected);
    }

    // The compare functions are total orders: antisymmetric and transitive on random data.
    void compareIsTotalOrder()
    {
        // The fixed seed gives the same keys in every run, so a failure can be repeated.
        // std::stable_sort needs a consistent order; without one its behaviour is undefined.
        std::mt19937 rng(7);
        const QStringList pool{
            QString(),           QStringLiteral("-"), QStringLiteral("0"),  QStringLiteral("1"),
            QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("12"), QStringLiteral("-4"),
            QStringLiteral("9600"), QStringLiteral("38.4K")};
        std::vector<GridSortKey> keys;
        // With 40 keys drawn from 10 texts and 10 object numbers, equal texts and equal objects
        // turn up often, which brings the tie rule into play.
        for (int i = 0; i < 40; ++i)
            keys.push_back({pool.at(static_cast<int>(rng() % pool.size())), static_cast<int>(rng() % 10)});
        for (GridCompareFunc fn : {&CVelmorantGridCtrl::CompareText, &CVelmorantGridCtrl::CompareNumber,
                                   &CVelmorantGridCtrl::CompareBaudRate}) {
            for (int d : {-1, 1}) {
                for (const GridSortKey& a : keys) {
                    for (const GridSortKey& b : keys) {
                        // The results must mirror each other exactly, not only in sign. Where a
                        // and b are the same key, this also forces the result to be 0.
                        QCOMPARE(fn(a, b, d), -fn(b, a, d));
                        for (const GridSortKey& c : keys) {
                            if (fn(a, b, d) < 0 && fn(b, c, d) < 0)
                                QVERIFY(fn(a, c, d) < 0);
                        }
                    }
                }
            }
        }
    }

    // In the accepted rows the current value is the opposite of the expected one, so a key that
    // did nothing could not pass.
    void boolKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("current");
        QTest::addColumn<int>("expected"); // -1 refused
        QTest::newRow("n") << "n" << true << 0;
        QTest::newRow("N") << "N" << true << 0;
        QTest::newRow("0") << "0" << true << 0;
        QTest::newRow("-") << "-" << true << 0;
        QTest::newRow("Y") << "Y" << false << 1;
        QTest::newRow("y") << "y" << false << 1;
        QTest::newRow("1") << "1" << false << 1;
        QTest::newRow("+") << "+" << false << 1;
        QTest::newRow("space toggles on") << " " << false << 1;
        QTest::newRow("space toggles off") << " " << true << 0;
        // Enter arrives as a carriage return and works like the space bar.
        QTest::newRow("enter toggles") << "\r" << true << 0;
        QTest::newRow("x refused") << "x" << false << -1;
    }

    void boolKeys()
    {
        QFETCH(QString, key);
        QFETCH(bool, current);
        QFETCH(int, expected);
        const std::optional<bool> value = BoolCellKey(key.at(0), current);
        // The -1 keeps a refused key apart from an accepted "no", which is 0.
        QCOMPARE(value ? int(*value) : -1, expected);
    }

    void boolTexts()
    {
        // An empty text counts as "no" and is not an error, so clearing a cell switches it off.
        QCOMPARE(BoolCellText(QString()), std::optional<bool>(false));
        QCOMPARE(BoolCellText(QStringLiteral("Y")), std::optional<bool>(true));
        QCOMPARE(BoolCellText(QStringLiteral("-")), std::optional<bool>(false));
        // Y alone is accepted, so this one is refused for its length and not for its letters.
        QCOMPARE(BoolCellText(QStringLiteral("YY")), std::nullopt);
        QCOMPARE(BoolCellText(QStringLiteral("x")), std::nullopt);
        // The document's text is "1" or "0" while the grid shows "Y" or "-"; these two calls cover
        // the way from the one form to the other.
        QCOMPARE(BoolCellShown(BoolCellValue(QStringLiteral("1"))), QStringLiteral("Y"));
        QCOMPARE(BoolCellShown(BoolCellValue(QStringLiteral("0"))), QStringLiteral("-"));
    }

    // Plus and space step through 9600, 38.4K, 76.8K and back to 9600; minus goes the other way.
    // 2400 lies outside that ring: plus leads from it to 9600 and minus to 76.8K.
    void baudKeys_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected"); // empty: refused
        QTest::newRow("9600 minus") << "9600"
                                    << "-"
                                    << "76.8K";
        QTest::newRow("9600 space") << "9600"
                                    << " "
                                    << "38.4K";
        QTest::newRow("2400 minus") << "2400"
                                    << "-"
                                    << "76.8K";
        QTest::newRow("2400 plus") << "2400"
                                   << "+"
                                   << "9600";
        QTest::newRow("76.8K plus wraps") << "76.8K"
                                          << "+"
                                          << "9600";
        QTest::newRow("38.4K minus") << "38.4K"
                                     << "-"
                                     << "9600";
        // A digit picks the rate that starts with it, whatever the cell shows. In this table it is
        // the one way to reach 2400.
        QTest::newRow("digit 2") << "9600"
                                 << "2"
                                 << "2400";
        QTest::newRow("digit 3") << "9600"
                                 << "3"
                                 << "38.4K";
        QTest::newRow("digit 7") << "9600"
                                 << "7"
                                 << "76.8K";
        QTest::newRow("digit 9") << "2400"
                                 << "9"
                                 << "9600";
        QTest::newRow("other key") << "9600"
                                   << "x"
                                   << "";
        // A cell without a rate can still be given one by minus, while space is refused there.
        QTest::newRow("no rate, minus") << " "
                                        << "-"
                                        << "76.8K";
        QTest::newRow("no rate, space") << " "
                                        << " "
                                        << "";
    }

    void baudKeys()
    {
        QFETCH(QString, shown);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const std::optional<QString> text = BaudCellKey(key.at(0), shown);
        // A refused key gives no value, which is turned into the empty text the table uses for it.
        QCOMPARE(text.value_or(QString()), expected);
    }

    void editFilter_data()
    {
        QTest::addColumn<bool>("upper");
        QTest::addColumn<bool>("numeric");
        QTest::addColumn<bool>("hex");
        // A limit of 0 means any length.
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("result");
        QTest::newRow("upper case") << true << false << false << 0 << "ab1" << true << "AB1";
        QTest::newRow("mixed case") << false << false << false << 0 << "ab1" << true << "ab1";
        QTest::newRow("numeric digits") << false << true << false << 0 << "123" << true << "123";
        QTest::newRow("numeric letter") << false << true << false << 0 << "12a" << false << "12a";
        // The hex rows set both flags: hex adds the letters a to f to the digits that numeric
        // allows. Without the upper flag the case is kept.
        QTest::newRow("hex letter") << false << true << true << 2 << "fA" << true << "fA";
        QTest::newRow("hex non-hex") << false << true << true << 2 << "g" << false << "g";
        // The three letters are all hex digits, so only the length of 3 against a limit of 2
        // refuses this text.
        QTest::newRow("limit") << false << true << true << 2 << "abc" << false << "abc";
    }

    void editFilter()
    {
        QFETCH(bool, upper);
        QFETCH(bool, numeric);
        QFETCH(bool, hex);
        QFETCH(int, limit);
        QFETCH(QString, input);
        QFETCH(bool, accepted);
        QFETCH(QString, result);
        CGridEditValidator validator(upper, numeric, hex, limit, nullptr);
        int pos = 0;
        // The validator may change its argument, as in the upper-case row. The check on the text
        // therefore has to come after this call, and a refused text must come back unchanged.
        QCOMPARE(validator.validate(input, pos) == QValidator::Acceptable, accepted);
        QCOMPARE(input, result);
    }

    void widthBlob_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QList<int>>("widths");
        QTest::newRow("none") << QByteArray() << 3 << QList<int>{};
        // Two bytes make one width, high byte first: 01 2c is 1 * 256 + 44 = 300.
        QTest::newRow("exact") << vm::test::FromHex("00 40 01 2c 00 10") << 3 << QList<int>{64, 300, 16};
        // The fifth byte is half a width and is dropped; the third column then gets no stored
        // width.
        QTest::newRow("five bytes for three columns")
            << vm::test::FromHex("00 40 01 2c 00") << 3 << QList<int>{64, 300};
        QTest::newRow("more than the columns") << vm::test::FromHex("00 40 01 2c") << 1 << QList<int>{64};
        // The limits are 8 and 4000: 0 is raised to 8, and ff ff, which is 65535, is lowered to
        // 4000.
        QTest::newRow("zero and huge are clamped")
            << vm::test::FromHex("00 00 ff ff") << 2 << QList<int>{8, 4000};
    }

    void widthBlob()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, columns);
        QFETCH(QList<int>, widths);
        const std::vector<int> decoded = CVelmorantGridView::DecodeColumnWidths(data, columns);
        QCOMPARE(QList<int>(decoded.begin(), decoded.end()), widths);
    }

    void widthBlobEncodesBigEndian()
    {
        // In hex 64 is 0040, 300 is 012c and 4000 is 0fa0. The spaces are removed so that the
        // expected text can be written in one piece.
        QCOMPARE(
            vm::test::ToHex(CVelmorantGridView::EncodeColumnWidths({64, 300, 4000})).remove(QLatin1Char(' ')),
            QStringLiteral("0040012c0fa0"));
    }

    void colourPrecedence()
    {
        CSettings settings;
        // A fresh setup has no modified fields, which the first check needs.
        QVERIFY(m_doc->CreateDefaultSetup());
        CVelmorantGridCell cell;
        cell.object = CIcomSpec(1, FLD_ICOM_NAME8);
        // No value means that the cell has no colour of its own and is painted with the normal
        // background.
        QCOMPARE(CellBackground(*m_doc, settings, cell, 1, QString()), std::nullopt);
        QVERIFY(m_doc->SetIntercomName(true, 8, QStringLiteral("X"), 1));
        QCOMPARE(CellBackground(*m_doc, settings, cell, 1, QString()),
                 ColorFromRef(settings.ChangedBackground));
        // The name is still modified here, so this shows that read-only wins when both apply.
        cell.readOnly = true;
        QCOMPARE(CellBackground(*m_doc, settings, cell, 1, QString()),
                 ColorFromRef(settings.ReadOnlyBackground));
        // COLORREF keeps blue in the high byte.
        QCOMPARE(ColorFromRef(0xC0FFFF), QColor(0xFF, 0xFF, 0xC0));

        // An inspect cell takes its colour from the shown text alone: "Y", "-" and "*" each have a
        // setting, and other text gives no colour.
        CVelmorantGridCell mark;
        mark.cls = GridCellClass::Inspect;
        mark.object = CTrunkSpec(0, FLD_INSPECT_MARKS + 3);
        QCOMPARE(CellBackground(*m_doc, settings, mark, 0, QStringLiteral("Y")),
                 ColorFromRef(settings.InspectOn));
        QCOMPARE(CellBackground(*m_doc, settings, mark, 0, QStringLiteral("-")),
                 ColorFromRef(settings.InspectOff));
        QCOMPARE(CellBackground(*m_doc, settings, mark, 0, QStringLiteral("*")),
                 ColorFromRef(settings.InspectWait));
        QCOMPARE(CellBackground(*m_doc, settings, mark, 0, QStringLiteral("?")), std::nullopt);
    }

    void parseDecimal()
    {
        // Leading blanks and a sign are accepted and reading stops at the first character that is
        // not a digit. Text without a number gives 0.
        QCOMPARE(ParseDecimalInt(QStringLiteral("  -12x")), -12);
        QCOMPARE(ParseDecimalInt(QStringLiteral("+7")), 7);
        QCOMPARE(ParseDecimalInt(QStringLiteral("abc")), 0);
        // The number is far too large for an int. Only the sign is checked: the result must not
        // turn into 0 or a negative number.
        QVERIFY(ParseDecimalInt(QStringLiteral("99999999999999999999999999")) > 0);
    }

private:
    std::unique_ptr<CVelmorantDoc> m_doc;
};

VM_GUI_TEST_MAIN(TestGridKit)
#include "tst_gridkit.moc"
