// The Communication Status window: the nine worker counters and the lost connections, with no link,
// growing while connected to the emulator, and after Reset only what came since; one window at a
// time.
#include "common/teststate.h"
#include "tools/commstats/dlgcommstatus.h"
#include "tools/commstats/lostconnections.h"
#include "tools/support/grab.h"
#include "tools/support/toolslink.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <algorithm>

class TestDlgCommStatus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { vm::ResetLostConnectionCount(); }
    void cleanup() { delete CDlgCommStatus::Instance(); }

    void withoutLinkNineZeros();
    void growsWhileConnectedAndResetShowsOnlyNewTraffic();
    void showRestoresTheOneWindow();
};

void TestDlgCommStatus::withoutLinkNineZeros()
{
    // The link configured as "NUL:": nothing opens, the worker rows read 0.
    vm::test::CScopedFakeUi ui;
    CKYDataMgr dm{vm::test::AppState()};
    vm::CountLostConnection();
    vm::CountLostConnection();
    CDlgCommStatus* dlg = CDlgCommStatus::Show(dm);
    QVERIFY(dlg);
    dlg->StopTimer();
    const QStringList labels{"TX OK",    "RX OK", "Timeouts", "Overflow", "Framing",
                             "Checksum", "Misc",  "NAKs",     "CTRL",     "Disconnects"};
    for (int row = 0; row < CDlgCommStatus::ROW_COUNT; ++row) {
        QCOMPARE(dlg->GetLabel(row), labels[row]);
        if (row < COMM_COUNTER_COUNT)
            QCOMPARE(dlg->GetValue(row), QStringLiteral("0"));
    }
    QCOMPARE(dlg->GetValue(CDlgCommStatus::ROW_DISCONNECTS), QStringLiteral("2"));
    QTest::mouseClick(dlg->ResetButton(), Qt::LeftButton);
    QCOMPARE(dlg->GetValue(CDlgCommStatus::ROW_DISCONNECTS), QStringLiteral("0"));
    toolstest::GrabToPng(*dlg, QStringLiteral("commstats_nul"));
}

void TestDlgCommStatus::growsWhileConnectedAndResetShowsOnlyNewTraffic()
{
    toolstest::CToolsLink link;
    QString error;
    QVERIFY2(link.Connect(&error), qPrintable(error));
    CDlgCommStatus* dlg = CDlgCommStatus::Show(link.dm);
    dlg->StopTimer();
    auto tx = [&] { return dlg->GetValue(COUNTER_TX_OK).toULongLong(); };
    auto rx = [&] { return dlg->GetValue(COUNTER_RX_OK).toULongLong(); };

    // The idle polls keep counting; each tick shows more.
    QVERIFY(QTest::qWaitFor(
        [&] {
            dlg->OnTick();
            return tx() >= 20 && rx() >= 20;
        },
        5000));
    const auto before = tx();
    QVERIFY(QTest::qWaitFor(
        [&] {
            dlg->OnTick();
            return tx() > before;
        },
        3000));

    // Reset: what shows next is only what the emulator received since.
    link.dm.ResetCommCounters(); // the same the button does, raced here against the polls
    link.emu.ClearRequests();
    dlg->OnReset();
    const auto sinceReset = tx();
    QVERIFY2(sinceReset < 20, qPrintable(dlg->GetValue(COUNTER_TX_OK)));
    QVERIFY(QTest::qWaitFor(
        [&] {
            dlg->OnTick();
            return tx() > sinceReset;
        },
        3000));
    const auto shown = tx();
    const auto received = static_cast<unsigned long long>(link.emu.Requests().size());
    // Every exchange counted since the reset reached the emulator after it was cleared (give or
    // take the one under way at the moment of the reset).
    QVERIFY2(shown <= received + 1, qPrintable(QStringLiteral("%1 > %2").arg(shown).arg(received)));
    for (int row : {COUNTER_TIMEOUTS, COUNTER_FRAMING, COUNTER_CHECKSUM, COUNTER_NAKS})
        QCOMPARE(dlg->GetValue(row), QStringLiteral("0"));
    toolstest::GrabToPng(*dlg, QStringLiteral("commstats_online"));
}

void TestDlgCommStatus::showRestoresTheOneWindow()
{
    vm::test::CScopedFakeUi ui;
    CKYDataMgr dm{vm::test::AppState()};
    CDlgCommStatus* first = CDlgCommStatus::Show(dm);
    first->showMinimized();
    QCOMPARE(CDlgCommStatus::Show(dm), first);
    QVERIFY(!first->isMinimized());
    const QWidgetList tops = QApplication::topLevelWidgets();
    QCOMPARE(std::count_if(tops.begin(), tops.end(),
                           [](QWidget* w) { return qobject_cast<CDlgCommStatus*>(w) != nullptr; }),
             1);

    // OK closes it for good; the next command makes a new one.
    QPointer<CDlgCommStatus> closed = first;
    first->accept();
    QVERIFY(QTest::qWaitFor([&] { return closed.isNull(); }, 2000));
    QVERIFY(!CDlgCommStatus::Instance());
    CDlgCommStatus* second = CDlgCommStatus::Show(dm);
    QVERIFY(second && second->isVisible());

    // Placed by its top right corner.
    const QRect anchor(100, 80, 900, 30);
    second->PlaceAt(anchor);
    QCOMPARE(second->frameGeometry().top(), anchor.top());
    QCOMPARE(second->frameGeometry().right(), anchor.right());
}

QTEST_MAIN(TestDlgCommStatus)
#include "tst_dlgcommstatus.moc"
