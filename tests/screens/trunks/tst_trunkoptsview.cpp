// The trunk allocation options screen: the four-row table with trunk supervision and the time-out
// alone without it, the time-out's "(min)" or "(sec)" title chosen at each fill while the tables stay
// as they are, the read-only rows under dynamic allocation, the options asked for online only, and
// Clear Changes offered only with a pending change.
#include "screens/trunks/support/inspectfixture.h"

#include "link/msgtypes.h"
#include "model/hints.h"
#include "screens/support/griddriver.h"
#include "screens/trunks/trunkoptsview.h"

#include <QHeaderView>
#include <QTest>

using trunkstest::CScreenBench;

namespace {

void Configure(bool bTksupv, bool bMinSec)
{
    theKeyvaroConfig() = CKeyvaroConfig();
    theKeyvaroConfig().SetNumTrunks(10);
    theKeyvaroConfig().SetFlags(bTksupv ? CKeyvaroConfig::TksupvSupport : 0);
    theKeyvaroConfig().SetCapabilities(bMinSec ? CKeyvaroConfig::MinSecTimeout : 0);
}

struct COptsScreen
{
    explicit COptsScreen(CScreenBench& bench) : view(bench.Args(VIEW_TRUNK_OPTIONS))
    {
        view.resize(500, 300);
        view.OnInitialUpdate();
        view.show();
    }
    CVelmorantGridCtrl& Grid() const { return *view.GetGridCtrl(); }
    QStringList Titles() const
    {
        QStringList out;
        for (int r = 1; r < Grid().GetRowCount(); ++r)
            out.append(Grid().GetItemText(r, 0));
        return out;
    }

    CTrunkOptsView view;
};

} // namespace

class TestTrunkOptsView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tableForms_data();
    void tableForms();
    void dynamicAllocationMakesRowsReadOnly();
    void headerClickDoesNotSort();
    void optionsAskedOnlineOnly();
    void clearChangesOnlyWithAChange();
};

void TestTrunkOptsView::tableForms_data()
{
    QTest::addColumn<bool>("tksupv");
    QTest::addColumn<bool>("minSec");
    QTest::addColumn<bool>("allocInSeconds");
    QTest::addColumn<QStringList>("titles");
    const QString rest[] = {QStringLiteral("Auto Clear Allocations"),
                            QStringLiteral("Dynamic Allocation Mode"),
                            QStringLiteral("Wait for Talk Key Mode")};
    const auto four = [&](const QString& timeout) { return QStringList{timeout, rest[0], rest[1], rest[2]}; };
    const QString sec = QStringLiteral("Allocation Timeout (sec)");
    const QString min = QStringLiteral("Allocation Timeout (min)");
    QTest::newRow("no supervision") << false << true << true << QStringList{sec};
    QTest::newRow("no supervision, no seconds") << false << false << false << QStringList{sec};
    QTest::newRow("supervision, seconds asked and offered") << true << true << true << four(sec);
    QTest::newRow("supervision, seconds offered, not asked") << true << true << false << four(min);
    QTest::newRow("supervision, seconds asked, not offered") << true << false << true << four(min);
}

// Each fill chooses its own title; a later fill with other settings is not held by an earlier one.
void TestTrunkOptsView::tableForms()
{
    QFETCH(bool, tksupv);
    QFETCH(bool, minSec);
    QFETCH(bool, allocInSeconds);
    QFETCH(QStringList, titles);
    CScreenBench bench;
    for (const bool first : {true, false}) {
        // First the opposite choice, then the one under test, in the same process.
        const bool seconds = first ? !allocInSeconds : allocInSeconds;
        Configure(tksupv, first ? !minSec : minSec);
        QVERIFY(bench.doc.CreateDefaultSetup());
        bench.settings.AllocInSeconds = seconds;
        COptsScreen s(bench);
        if (first)
            continue;
        QCOMPARE(s.Titles(), titles);
        QCOMPARE(s.Grid().GetColumnCount(), 2);
        QCOMPARE(s.Grid().GetItemText(0, 0), QStringLiteral("Option"));
        QCOMPARE(s.Grid().GetItemText(0, 1), QStringLiteral("Value"));
        QCOMPARE(s.Grid().GetFixedColumnCount(), 1);
        QVERIFY(s.Grid().Cell(1, 1).numeric);
        QVERIFY(!s.Grid().Cell(1, 1).hexadecimal);
        for (int r = 2; r < s.Grid().GetRowCount(); ++r)
            QCOMPARE(s.Grid().Cell(r, 1).cls, GridCellClass::Bool);
        // The constant tables keep their own titles whatever the fills chose.
        QCOMPARE(CTrunkOptsView::OptionTable(true)[0].titleId, unsigned(IDS_ROW_TIMEOUT_MIN));
        QCOMPARE(CTrunkOptsView::OptionTable(false)[0].titleId, unsigned(IDS_ROW_TIMEOUT_SEC));
        QCOMPARE(s.view.OnHelpHitTest(QPoint(-5, -5)), quint32(CTrunkOptsView::kHelpId));
    }
}

void TestTrunkOptsView::dynamicAllocationMakesRowsReadOnly()
{
    CScreenBench bench;
    Configure(true, false);
    QVERIFY(bench.doc.CreateDefaultSetup());
    QVERIFY(bench.doc.SetAllocationTimeout(7, false));
    COptsScreen s(bench);
    const auto readOnly = [&](int row) { return s.Grid().Cell(row, 1).readOnly; };
    QVERIFY(!readOnly(1) && !readOnly(2) && !readOnly(3) && !readOnly(4));
    QCOMPARE(s.Grid().GetItemText(1, 1), QStringLiteral("7"));

    // The Keyvaro reports dynamic allocation on.
    QVERIFY(bench.doc.SetDynamicAllocationMode(1, false));
    Q_EMIT bench.doc.UpdateAllViews(nullptr, HINT_OPTIONS_2, 0);
    QVERIFY(readOnly(1) && readOnly(2));
    QVERIFY(!readOnly(3) && !readOnly(4));
    QCOMPARE(s.Grid().ValidateEdit({1, 1}, QStringLiteral("9")), 0);
    QCOMPARE(s.Grid().GetItemText(1, 1), QStringLiteral("7"));

    // Switched off in the grid: editable again after the next refresh.
    QVERIFY(s.Grid().SetBoolValue({3, 1}, false) != 0);
    Q_EMIT bench.doc.UpdateAllViews(nullptr, HINT_REFRESH, 0);
    QVERIFY(!readOnly(1) && !readOnly(2));
    screentest::CGridDriver driver(&s.Grid());
    QString error;
    QVERIFY2(driver.TypeIntoCell(0, 1, QStringLiteral("12"), &error), qPrintable(error));
    QCOMPARE(bench.doc.GetAllocationTimeout(), 12);
    // The time-out takes digits only.
    driver.TypeIntoCell(0, 1, QStringLiteral("A"), &error);
    QCOMPARE(bench.doc.GetAllocationTimeout(), 12);
    QCOMPARE(s.Grid().GetItemText(1, 1), QStringLiteral("12"));

    // One help topic per row: the row below the header row is topic 2.
    const QRect rowOne = s.Grid().GetCellRect({1, 1});
    QCOMPARE(s.view.OnHelpHitTest(s.Grid().mapTo(&s.view, rowOne.center())),
             (CTrunkOptsView::kHelpId << 16) + 2);
}

void TestTrunkOptsView::headerClickDoesNotSort()
{
    CScreenBench bench;
    Configure(true, false);
    QVERIFY(bench.doc.CreateDefaultSetup());
    COptsScreen s(bench);
    const QStringList before = s.Titles();
    s.Grid().horizontalHeader()->sectionClicked(0);
    s.Grid().horizontalHeader()->sectionClicked(0);
    QCOMPARE(s.Titles(), before);
}

void TestTrunkOptsView::optionsAskedOnlineOnly()
{
    CScreenBench bench;
    QString error;
    QVERIFY2(bench.Connect(&error), qPrintable(error));
    COptsScreen s(bench);
    QCOMPARE(s.view.RefreshTimer().GetRepeatInterval(), CTrunkOptsView::kRefreshMs);
    QVERIFY(bench.Settle(MT_GET_OPTIONS_2));
    const auto tick = [&] {
        Q_EMIT s.view.RefreshTimer().ticked(s.view.RefreshTimer().GetConfiguredId(), 0);
    };

    // The link is up but the program is not online: the ticks queue nothing (checked before the
    // link's next status reply makes the program online again).
    bench.appState.SetMode(MODE_CONNECTING);
    tick();
    tick();
    QCOMPARE(bench.dm.CountPendingRequests(), 0);

    // Online, with no pending test: each tick asks again, the supervision blocks included.
    bench.appState.SetMode(MODE_ONLINE);
    bench.emu.ClearRequests();
    for (int i = 0; i < 2; ++i) {
        tick();
        QVERIFY(bench.emu.WaitForRequests(MT_GET_OPTIONS_2, i + 1, 5000));
    }
    QVERIFY(!bench.emu.RequestsOfType(MT_GET_OPTIONS_1).empty());
}

void TestTrunkOptsView::clearChangesOnlyWithAChange()
{
    CScreenBench bench;
    Configure(true, false);
    QVERIFY(bench.doc.CreateDefaultSetup());
    COptsScreen s(bench);
    QVERIFY(!s.view.CanCancelChanges());
    QVERIFY(bench.doc.SetWaitForTalkKeyMode(1, true));
    QVERIFY(s.view.CanCancelChanges());
    s.view.ClearAllChanges();
    QVERIFY(!s.view.CanCancelChanges());
}

QTEST_MAIN(TestTrunkOptsView)
#include "tst_trunkoptsview.moc"
