// The Connection Status dialog: its two states, the count of lost connections, and the close by
// itself ten seconds after the link came back. Its timer is ticked by hand.
#include "common/testenv.h"
#include "link/linkevents.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/ui/help.h"
#include "shell/online/dlgicomstatus.h"
#include "support/dialoglook.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <utility>

namespace {

// A step of a scenario: "lost" and "restored" as the frame switches the dialog, or a link-failure
// code it passes on.
struct Step
{
    enum Kind
    {
        Lost,
        Restored,
        Failure,
    } kind;
    // Read for Failure steps alone; the other kinds leave it at 0.
    int code = 0;
};

// Uses the id of the running timer, so the dialog must be in the restored state. Cases that tick a
// stopped timer pass GetConfiguredId() instead.
void Tick(CDlgIcomStatus& dlg)
{
    dlg.OnTimer(dlg.GetTimer().GetTimerId(), 0);
}

// Finds a button by its object name; the result is null if the dialog has no button of that name.
QPushButton* Button(QWidget& dlg, const char* name)
{
    return dlg.findChild<QPushButton*>(QString::fromLatin1(name));
}

} // namespace

// Lets a data column hold a list of steps, so it has to stand before the first use in addColumn()
// or QFETCH.
Q_DECLARE_METATYPE(QList<Step>)

class TestConnectionStatus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The count is static and outlives each dialog, so without this reset a row would start with
    // the losses of the row before.
    void init() { CDlgIcomStatus::ResetLostConnectionCount(); }

    void counter_data();
    void counter();
    void presentation();
    void closesWhenRestored();
    void keysAndButtons_data();
    void keysAndButtons();
    void modal();
    void helpKey();
    void looks();
};

// The count goes up when a dialog is constructed and on each change from restored to lost.
// Repeating the present state changes nothing.
void TestConnectionStatus::counter_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("state");

    const Step lost{Step::Lost};
    const Step restored{Step::Restored};
    const auto failure = [](int code) { return Step{Step::Failure, code}; };
    // The dialog opens "lost": that is the first link loss.
    QTest::newRow("opened") << QList<Step>{} << 1 << int(CDlgIcomStatus::STATE_LOST);
    QTest::newRow("lost, lost") << QList<Step>{lost} << 1 << int(CDlgIcomStatus::STATE_LOST);
    QTest::newRow("lost, restored, lost")
        << QList<Step>{restored, lost} << 2 << int(CDlgIcomStatus::STATE_LOST);
    QTest::newRow("restored twice") << QList<Step>{restored, restored} << 1
                                    << int(CDlgIcomStatus::STATE_RESTORED);
    QTest::newRow("link lost again, serial")
        << QList<Step>{restored, failure(COMMFAIL_SERIAL_LOST)} << 2 << int(CDlgIcomStatus::STATE_LOST);
    QTest::newRow("link lost again, UDP")
        << QList<Step>{restored, failure(COMMFAIL_UDP_LOST)} << 2 << int(CDlgIcomStatus::STATE_LOST);
    // A plain -2 is treated as a lost link like the named codes above.
    QTest::newRow("link lost again, -2")
        << QList<Step>{restored, failure(-2)} << 2 << int(CDlgIcomStatus::STATE_LOST);
    QTest::newRow("unknown UDP session")
        << QList<Step>{restored, failure(COMMFAIL_UNKNOWN_SESSION)} << 2 << int(CDlgIcomStatus::STATE_LOST);
    QTest::newRow("lost while lost") << QList<Step>{failure(COMMFAIL_SERIAL_LOST)} << 1
                                     << int(CDlgIcomStatus::STATE_LOST);
    // Refusals and transfers of control are failures of another sort: the link is still there, so
    // the state and the count stay as they were.
    QTest::newRow("refused message") << QList<Step>{restored, failure(COMMFAIL_REFUSED)} << 1
                                     << int(CDlgIcomStatus::STATE_RESTORED);
    QTest::newRow("transfer of control")
        << QList<Step>{restored, failure(COMMFAIL_TRANSFER)} << 1 << int(CDlgIcomStatus::STATE_RESTORED);
    // One for opening and one for each of the two later losses make 3.
    QTest::newRow("lost, restored, lost, restored, lost")
        << QList<Step>{restored, lost, restored, lost} << 3 << int(CDlgIcomStatus::STATE_LOST);
}

void TestConnectionStatus::counter()
{
    QFETCH(QList<Step>, steps);
    CDlgIcomStatus dlg;
    dlg.show();
    for (const Step& step : steps) {
        switch (step.kind) {
        case Step::Lost:
            dlg.SetConnected(CDlgIcomStatus::STATE_LOST);
            break;
        case Step::Restored:
            dlg.SetConnected(CDlgIcomStatus::STATE_RESTORED);
            break;
        case Step::Failure:
            dlg.OnCommFailure(step.code);
            break;
        }
    }
    QTEST(CDlgIcomStatus::GetLostConnectionCount(), "count");
    QTEST(dlg.GetConnected(), "state");
    // A second dialog (the next failure being handled) counts on.
    const int before = CDlgIcomStatus::GetLostConnectionCount();
    // The construction alone counts: this dialog is never shown, and the first one still exists.
    CDlgIcomStatus next;
    QCOMPARE(CDlgIcomStatus::GetLostConnectionCount(), before + 1);
    // The reset gives 0 even though two dialogs are in the lost state, since the count is not
    // worked out from them.
    CDlgIcomStatus::ResetLostConnectionCount();
    QCOMPARE(CDlgIcomStatus::GetLostConnectionCount(), 0);
}

void TestConnectionStatus::presentation()
{
    CDlgIcomStatus dlg;
    dlg.show();
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Connection Status"));
    QCOMPARE(dlg.GetText(), vm::LoadString(2433));
    QVERIFY(!dlg.IsOkShown());
    QVERIFY(dlg.IsCancelShown());
    // The default button and the focus move together with the visible button, so that Enter acts
    // on the button the user sees.
    QVERIFY(Button(dlg, "cancelButton")->isDefault());
    QVERIFY(!Button(dlg, "okButton")->isDefault());
    QCOMPARE(dlg.focusWidget(), Button(dlg, "cancelButton"));
    const auto* icon = dlg.findChild<QLabel*>(QStringLiteral("statusIcon"));
    // Kept as an image so that later checks compare pixels: the restored icon must differ, and the
    // lost one must come back unchanged.
    const QImage lostIcon = icon->pixmap().toImage();
    // Measured in device-independent pixels, so the check also holds on a scaled display.
    QCOMPARE(icon->pixmap().deviceIndependentSize().toSize(), QSize(32, 32));

    dlg.SetConnected(CDlgIcomStatus::STATE_RESTORED);
    QCOMPARE(dlg.GetText(),
             QStringLiteral(
                 "Warning: Lost contact with the Keyvaro, but the connection was automatically restored."));
    QVERIFY(dlg.IsOkShown());
    QVERIFY(!dlg.IsCancelShown());
    QVERIFY(Button(dlg, "okButton")->isDefault());
    QVERIFY(!Button(dlg, "cancelButton")->isDefault());
    QCOMPARE(dlg.focusWidget(), Button(dlg, "okButton"));
    QCOMPARE(icon->pixmap().deviceIndependentSize().toSize(), QSize(32, 32));
    QVERIFY(icon->pixmap().toImage() != lostIcon);
    // Both buttons stand in one place.
    QCOMPARE(Button(dlg, "okButton")->geometry().right(), Button(dlg, "cancelButton")->geometry().right());

    // Going back to lost must undo everything the restored state changed.
    dlg.SetConnected(CDlgIcomStatus::STATE_LOST);
    QCOMPARE(dlg.GetText(), vm::LoadString(2433));
    QVERIFY(dlg.IsCancelShown());
    QVERIFY(!dlg.IsOkShown());
    QCOMPARE(icon->pixmap().toImage(), lostIcon);
}

void TestConnectionStatus::closesWhenRestored()
{
    CDlgIcomStatus dlg;
    dlg.show();
    // The countdown belongs to the restored state; a dialog just opened is lost and must wait for
    // the user or the link.
    QVERIFY(!dlg.GetTimer().IsRunning());
    // No tick closes the dialog while the link is lost.
    dlg.OnTimer(dlg.GetTimer().GetConfiguredId(), 0);
    QVERIFY(dlg.isVisible());

    dlg.SetConnected(CDlgIcomStatus::STATE_RESTORED);
    QVERIFY(dlg.GetTimer().IsRunning());
    // The interval is checked without waiting for it: ten seconds are 10000 ms, and the tick is
    // sent by hand.
    QCOMPARE(dlg.GetTimer().GetFirstInterval(), CDlgIcomStatus::kRestoredCloseMs);
    QCOMPARE(CDlgIcomStatus::kRestoredCloseMs, 10000u);
    // An id one higher than the dialog's own must be ignored, or a foreign timer could close the
    // dialog early.
    dlg.OnTimer(dlg.GetTimer().GetTimerId() + 1, 0); // another timer's tick
    QVERIFY(dlg.isVisible());

    // Lost again before the time ran out: only a new restore closes it.
    dlg.SetConnected(CDlgIcomStatus::STATE_LOST);
    QVERIFY(!dlg.GetTimer().IsRunning());
    // The stopped timer has no running id to ask for, so the configured one is used to imitate a
    // tick that was already on its way.
    dlg.OnTimer(dlg.GetTimer().GetConfiguredId(), 0);
    QVERIFY(dlg.isVisible());

    // A new restore starts the timer again, and its tick closes the dialog with RESULT_RESTORED.
    dlg.SetConnected(CDlgIcomStatus::STATE_RESTORED);
    Tick(dlg);
    QCOMPARE(dlg.result(), int(CDlgIcomStatus::RESULT_RESTORED));
    QVERIFY(!dlg.isVisible());
    QVERIFY(!dlg.GetTimer().IsRunning());
}

void TestConnectionStatus::keysAndButtons_data()
{
    QTest::addColumn<bool>("restored");
    QTest::addColumn<QString>("action");
    // A still open dialog has the result 0, so neither RESULT_ value may be 0.
    QTest::addColumn<int>("result"); // 0: still open
    QTest::newRow("lost: Cancel") << false << "cancelButton" << int(CDlgIcomStatus::RESULT_CANCEL);
    QTest::newRow("lost: Esc") << false << "Esc" << int(CDlgIcomStatus::RESULT_CANCEL);
    // Enter presses the default button, which is Cancel in this state.
    QTest::newRow("lost: Enter") << false << "Enter" << int(CDlgIcomStatus::RESULT_CANCEL);
    // Even accept() ends as a cancel here, because nothing has been restored that could be
    // confirmed.
    QTest::newRow("lost: OK command") << false << "accept" << int(CDlgIcomStatus::RESULT_CANCEL);
    QTest::newRow("lost: window closed") << false << "close" << int(CDlgIcomStatus::RESULT_CANCEL);
    QTest::newRow("restored: OK") << true << "okButton" << int(CDlgIcomStatus::RESULT_RESTORED);
    QTest::newRow("restored: Enter") << true << "Enter" << int(CDlgIcomStatus::RESULT_RESTORED);
    // Once restored, the ways to cancel are all ignored: the dialog stays until OK, Enter or its
    // timer closes it.
    QTest::newRow("restored: Esc") << true << "Esc" << 0;
    QTest::newRow("restored: cancel command") << true << "reject" << 0;
    QTest::newRow("restored: window closed") << true << "close" << 0;
}

void TestConnectionStatus::keysAndButtons()
{
    QFETCH(bool, restored);
    QFETCH(QString, action);
    QFETCH(int, result);
    CDlgIcomStatus dlg;
    dlg.show();
    if (restored)
        dlg.SetConnected(CDlgIcomStatus::STATE_RESTORED);
    // Keys go to the dialog, other words name a call on it, and whatever is left is taken as the
    // object name of a button to click.
    if (action == QLatin1String("Esc"))
        QTest::keyClick(&dlg, Qt::Key_Escape);
    else if (action == QLatin1String("Enter"))
        QTest::keyClick(&dlg, Qt::Key_Return);
    else if (action == QLatin1String("accept"))
        dlg.accept();
    else if (action == QLatin1String("reject"))
        dlg.reject();
    else if (action == QLatin1String("close"))
        dlg.close();
    else
        Button(dlg, action.toLatin1().constData())->click();
    QCOMPARE(dlg.result(), result);
    // Ties the two together: a dialog with a result must be hidden, and one without must still be
    // shown.
    QCOMPARE(dlg.isVisible(), result == 0);
}

void TestConnectionStatus::modal()
{
    // As the frame runs it: on the heap, switched by link events while its modal loop runs.
    auto dlg = std::make_unique<CDlgIcomStatus>();
    // The zero timer fires once exec() runs its event loop, so the steps arrive while the dialog
    // is modal. Called directly before exec(), they would not test that.
    QTimer::singleShot(0, dlg.get(), [&] {
        dlg->OnCommFailure(COMMFAIL_SERIAL_LOST);
        dlg->SetConnected(CDlgIcomStatus::STATE_RESTORED);
        Tick(*dlg);
    });
    QCOMPARE(dlg->exec(), int(CDlgIcomStatus::RESULT_RESTORED));
    // The failure came while the dialog was already lost, so the 1 from construction stays.
    QCOMPARE(CDlgIcomStatus::GetLostConnectionCount(), 1);
}

void TestConnectionStatus::helpKey()
{
    QList<QUrl> opened;
    // Takes the place of the real opener, so that no browser starts and the address can be
    // examined. It holds a reference to the local list.
    CHelp::SetUrlOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    // Help must be allowed to start, and not as a popup, for the key to reach the opener.
    // exchange() hands back the old values for restoring.
    const bool launch = std::exchange(theSettings().LaunchHelp, true);
    const bool popup = std::exchange(theSettings().PopupHelpID, false);
    CDlgIcomStatus dlg;
    dlg.show();
    QTest::keyClick(&dlg, Qt::Key_F1);
    // Everything is put back before the first check, because a failed QCOMPARE returns at once.
    // The opener would then outlive the list it refers to, and later cases would run with changed
    // settings.
    CHelp::SetUrlOpener({});
    theSettings().LaunchHelp = launch;
    theSettings().PopupHelpID = popup;
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first().fileName(), QStringLiteral("connection-status.html"));
    QVERIFY(dlg.isVisible());
}

// Both states are examined, since text, icon and button differ between them. The list of faults is
// compared with an empty one, so a failure prints what is wrong.
void TestConnectionStatus::looks()
{
    CDlgIcomStatus dlg;
    dlg.show();
    QCOMPARE(onlinetest::LookFaults(dlg, QStringLiteral("connection-lost")), QStringList());
    dlg.SetConnected(CDlgIcomStatus::STATE_RESTORED);
    QCOMPARE(onlinetest::LookFaults(dlg, QStringLiteral("connection-restored")), QStringList());
}

int main(int argc, char** argv)
{
    // Has to exist before the first widget is made.
    QApplication app(argc, argv);
    vm::test::InitTestEnvironment();
    TestConnectionStatus tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_connectionstatus.moc"
