/*
 * Checks the plain records for intercom link status, error counters, summary values and the two
 * ends of an inspected trunk. The tests build records directly and need no document: they look at
 * the default values, at whether the comparison operators notice a changed member, and at the
 * accessors that turn a code into text or an index into a value. Tests with a _data partner run
 * once per row of that table, with the row's values read back by QFETCH. Each test makes its own
 * records, so their order does not matter.
 */
#include "common/testenv.h"
#include "model/statusrecords.h"

#include <QTest>

// Qt Test runs the private slots and pairs a slot with the one of the same name plus _data. As
// Q_OBJECT stands in a .cpp, the .moc include at the end of the file is needed for the class to
// link.
class TestStatusRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void intercomTypeText_data();
    void intercomTypeText();
    void statusText_data();
    void statusText();
    void commStatComparesEveryMember();
    void countersCompare();
    void summaryValueIndexes();
    void inspectComparesBothEnds_data();
    void inspectComparesBothEnds();
    void inspectRequestBytes();
};

void TestStatusRecords::defaults()
{
    const CCommErrs errs;
    QCOMPARE(errs.ErrorsTo + errs.BitErrorRateTo + errs.ErrorsFrom + errs.BitErrorRateFrom, 0);
    const CCommStat stat;
    // 127 is a start value without a type text of its own. With OK at 0 it makes GetText() return
    // a bare "-", as the last row of statusText_data expects.
    QCOMPARE(stat.TypeCode, 127);
    QCOMPARE(stat.OK, 0);
    QVERIFY(stat.Text.isEmpty());
    const CInspect inspect;
    // No trunk is -1 and not 0, because 0 is a real trunk index; inspectRequestBytes relies on
    // this when it sets end B's trunk to 0.
    QCOMPARE(inspect.EndA.Trunk, -1);
    QCOMPARE(inspect.EndB.Trunk, -1);
    QVERIFY(inspect.EndA.From.IsNone());
    QVERIFY(inspect.EndB.Requests[7].IsNone());
    QCOMPARE(inspect.GetRequestCount(true), 0);
}

void TestStatusRecords::intercomTypeText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << QStringLiteral("MR4100");
    QTest::newRow("5") << 5 << QStringLiteral("ORVEN-MR");
    QTest::newRow("6") << 6 << QStringLiteral("PALVO");
    QTest::newRow("7") << 7 << QStringLiteral("Morvik");
    QTest::newRow("8") << 8 << QStringLiteral("?");
    QTest::newRow("9") << 9 << QStringLiteral("-");
    QTest::newRow("10") << 10 << QStringLiteral("Cut");
    QTest::newRow("12") << 12 << QStringLiteral("-");
    QTest::newRow("13") << 13 << QStringLiteral("Cur");
    QTest::newRow("14") << 14 << QStringLiteral("Old");
    QTest::newRow("15") << 15 << QStringLiteral("-");
    // The lookup has to cope with codes it has no text for on both sides of its range: 127 and -1
    // read "-", just as the gaps 9, 12 and 15 do.
    QTest::newRow("unknown") << 127 << QStringLiteral("-");
    QTest::newRow("negative") << -1 << QStringLiteral("-");
}

void TestStatusRecords::intercomTypeText()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(IntercomTypeText(code), text);
}

void TestStatusRecords::statusText_data()
{
    QTest::addColumn<int>("ok");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("ok") << 1 << 0 << QStringLiteral("OK MR4100");
    // OK counts as set for any non-zero value, so 0x80 must give the same prefix as 1.
    QTest::newRow("ok, any non-zero") << 0x80 << 4 << QStringLiteral("OK ORVEN");
    QTest::newRow("ok, unknown type") << 1 << 127 << QStringLiteral("OK -");
    QTest::newRow("bad") << 0 << 10 << QStringLiteral("Bad Cut");
    QTest::newRow("bad, code without text") << 0 << 9 << QStringLiteral("Bad -");
    // The default code is a case apart: without OK, code 9 still gives "Bad -", but 127 drops the
    // "Bad" and gives "-".
    QTest::newRow("not ok, unknown type") << 0 << 127 << QStringLiteral("-");
}

void TestStatusRecords::statusText()
{
    QFETCH(int, ok);
    QFETCH(int, code);
    QFETCH(QString, text);
    CCommStat stat;
    stat.OK = ok;
    stat.TypeCode = code;
    // The free text is set to show that the two getters are independent: GetText() builds its
    // result from OK and TypeCode, while GetStatusText() returns this string unchanged.
    stat.Text = QStringLiteral("link text");
    QCOMPARE(stat.GetText(), text);
    QCOMPARE(stat.GetStatusText(), QStringLiteral("link text"));
}

void TestStatusRecords::commStatComparesEveryMember()
{
    CCommStat base;
    base.OK = 1;
    base.Size = 0x1234;
    base.Text = QStringLiteral("abc");
    CCommStat copy;
    copy = base;
    QVERIFY(copy == base);

    // Changes one member in a fresh copy of base and reports whether operator== noticed. The new
    // value must differ from the one in base, or the check fails for the wrong reason; a member
    // added to CCommStat needs a line below.
    const auto differs = [&](auto change) {
        CCommStat other = base;
        change(other);
        return !(other == base);
    };
    QVERIFY(differs([](CCommStat& s) { s.OK = 0; }));
    QVERIFY(differs([](CCommStat& s) { s.Cur = 1; }));
    QVERIFY(differs([](CCommStat& s) { s.New = 1; }));
    QVERIFY(differs([](CCommStat& s) { s.TypeCode = 3; }));
    QVERIFY(differs([](CCommStat& s) { s.Size = 0; }));
    QVERIFY(differs([](CCommStat& s) { s.Extra1 = 1; }));
    QVERIFY(differs([](CCommStat& s) { s.Extra2 = 1; }));
    QVERIFY(differs([](CCommStat& s) { s.Text = QStringLiteral("abd"); }));
}

void TestStatusRecords::countersCompare()
{
    CCommErrs a;
    CCommErrs b;
    QVERIFY(!(a != b));
    b.BitErrorRateFrom = 1;
    QVERIFY(a != b);

    CSummary s;
    CSummary t;
    QVERIFY(!(s != t));
    t.SetValue(CSummary::SUM_MAINTENANCE, 7);
    QVERIFY(s != t);
}

void TestStatusRecords::summaryValueIndexes()
{
    CSummary s;
    s.SetValue(CSummary::SUM_TRUNKS, 1);
    // The largest 32-bit value must come back unchanged, so the values have to stay unsigned from
    // SetValue to GetValue.
    s.SetValue(CSummary::SUM_IN_USE, 0xFFFFFFFFu);
    // Writes to index 4 and -1 are dropped and reads there give 0. The untouched value at index 1
    // must still be 0 afterwards.
    s.SetValue(4, 9);
    s.SetValue(-1, 9);
    QCOMPARE(s.GetValue(0), 1u);
    QCOMPARE(s.GetValue(1), 0u);
    QCOMPARE(s.GetValue(2), 0xFFFFFFFFu);
    QCOMPARE(s.GetValue(4), 0u);
    QCOMPARE(s.GetValue(-1), 0u);
}

void TestStatusRecords::inspectComparesBothEnds_data()
{
    // The numbers select a case in the switch of inspectComparesBothEnds. A row without a case
    // would leave the two records equal and fail its final check.
    QTest::addColumn<int>("change");
    QTest::newRow("end A trunk") << 0;
    QTest::newRow("end B trunk") << 1;
    QTest::newRow("end A from") << 2;
    QTest::newRow("end B to") << 3;
    QTest::newRow("end A count") << 4;
    QTest::newRow("end B count") << 5;
    QTest::newRow("end A last request") << 6;
    QTest::newRow("end B request T") << 7;
    QTest::newRow("end A request L") << 8;
}

void TestStatusRecords::inspectComparesBothEnds()
{
    QFETCH(int, change);
    CInspect base;
    base.EndA.Trunk = 4;
    base.EndA.To = CAssign(1, ASSIGN_PL, 3);
    base.EndB.Trunk = 9;
    base.EndB.To = CAssign(2, ASSIGN_IFB, 5);
    base.EndA.RequestCount = 2;
    base.EndA.Requests[0] = CAssign(3, ASSIGN_PP, 0);

    CInspect other;
    other = base;
    QVERIFY(other == base);
    switch (change) {
    case 0:
        other.EndA.Trunk = 5;
        break;
    case 1:
        other.EndB.Trunk = -1;
        break;
    case 2:
        other.EndA.From = CAssign(0, ASSIGN_PP, 0);
        break;
    case 3:
        other.EndB.To = CAssign(2, ASSIGN_IFB, 6);
        break;
    case 4:
        other.EndA.RequestCount = 3;
        break;
    case 5:
        other.EndB.RequestCount = 1;
        break;
    case 6:
        // Slot 7 lies beyond the RequestCount of 2, so the comparison must look at the request
        // slots whatever the count says.
        other.EndA.Requests[7] = CAssign(0, ASSIGN_SL, 1);
        break;
    case 7:
        other.EndB.T[3] = 1;
        break;
    case 8:
        other.EndA.L[0] = 2;
        break;
    }
    QVERIFY(!(other == base));
}

void TestStatusRecords::inspectRequestBytes()
{
    CInspect inspect;
    // One array is filled at each end to show which end the flag picks: true reads end A, false
    // end B. Index 7 of T therefore gives 8 for true and 0 for false.
    inspect.EndA.T = {1, 2, 3, 4, 5, 6, 7, 8};
    inspect.EndB.L = {11, 12, 13, 14, 15, 16, 17, 18};
    inspect.EndB.RequestCount = 8;
    QCOMPARE(inspect.GetRequestT(0, true), std::uint8_t{1});
    QCOMPARE(inspect.GetRequestT(7, true), std::uint8_t{8});
    QCOMPARE(inspect.GetRequestT(7, false), std::uint8_t{0});
    QCOMPARE(inspect.GetRequestL(7, false), std::uint8_t{18});
    // The index is checked at both limits: 8 is one past the last entry and -1 lies before the
    // first, and both give 0 instead of reading outside the array.
    QCOMPARE(inspect.GetRequestT(8, true), std::uint8_t{0});
    QCOMPARE(inspect.GetRequestL(-1, false), std::uint8_t{0});
    QCOMPARE(inspect.GetRequestCount(false), 8);

    // The cascade row: end B's "to" only when there is a cascaded trunk.
    inspect.EndA.To = CAssign(1, ASSIGN_PP, 1);
    inspect.EndB.To = CAssign(2, ASSIGN_PP, 2);
    QCOMPARE(inspect.GetCascadeTo(), CAssign(1, ASSIGN_PP, 1));
    // Until here end B's trunk is still the default -1, so end A's "to" was returned. Trunk 0
    // already counts as a cascaded trunk.
    inspect.EndB.Trunk = 0;
    QCOMPARE(inspect.GetCascadeTo(), CAssign(2, ASSIGN_PP, 2));
}

VM_TEST_MAIN(TestStatusRecords)
#include "tst_statusrecords.moc"
