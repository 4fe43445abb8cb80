// The dialogs that try again by themselves after ten seconds: Exclusive Control Denied and the
// timed Abort/Retry/Ignore question. Their timers are ticked by hand.
#include "common/fakeuiservices.h"
#include "common/testenv.h"
#include "shell/online/exclctlretry.h"
#include "shell/online/timedaridlg.h"
#include "support/dialoglook.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// One tick of the dialog's own timer, as its CWndTimer would deliver it.
template <typename Dlg> void Tick(Dlg& dlg)
{
    // The id is read from the timer at each tick because the dialog leaves its countdown alone
    // when OnTimer gets another id.
    dlg.OnTimer(dlg.GetTimer().GetTimerId(), 0);
}

QPushButton* Button(QWidget& dlg, const char* name)
{
    // The name must be the button's object name: findChild gives null when nothing matches, and
    // the callers click the result at once.
    return dlg.findChild<QPushButton*>(QString::fromLatin1(name));
}

} // namespace

class TestCountdownDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. One fake serves the whole
    // run, so beeps from earlier dialogs would otherwise spoil the counts of 1 below.
    void init() { m_ui->beeps = 0; }

    void retryCountdown();
    void retryButtons_data();
    void retryButtons();
    void retryModal();

    void ariCountdown();
    void ariButtons_data();
    void ariButtons();
    void ariModal();

    void looks();

private:
    // Built together with the test object, which main creates after the application and the test
    // environment.
    vm::test::CScopedFakeUi m_ui;
};

void TestCountdownDialogs::retryCountdown()
{
    CExclCtlRetry dlg;
    // Showing the dialog starts the countdown, not constructing it.
    QVERIFY(!dlg.GetTimer().IsRunning());
    dlg.show();
    QCOMPARE(m_ui->beeps, 1);
    QVERIFY(dlg.GetTimer().IsRunning());
    QCOMPARE(dlg.GetTimer().GetFirstInterval(), 1000u);
    QCOMPARE(dlg.GetCountdownText(), QStringLiteral("Trying again in 10 seconds..."));

    // A tick of another timer is not the countdown's.
    dlg.OnTimer(dlg.GetTimer().GetTimerId() + 1, 0);
    QCOMPARE(dlg.GetSecondsLeft(), 10);

    // Nine ticks take the count from 10 to 1 and leave the dialog open; the tenth, below, closes
    // it as a retry.
    for (int n = 0; n < 9; ++n)
        Tick(dlg);
    QCOMPARE(dlg.GetCountdownText(), QStringLiteral("Trying again in 1 seconds..."));
    QVERIFY(dlg.isVisible());
    // A QDialog's result stays 0 until it is finished, so 0 means that no answer has been given
    // yet.
    QCOMPARE(dlg.result(), 0);
    Tick(dlg);
    QCOMPARE(dlg.result(), int(CExclCtlRetry::RESULT_RETRY));
    QVERIFY(!dlg.isVisible());
    QVERIFY(!dlg.GetTimer().IsRunning());
    // Still the one beep from showing: neither the ticks nor the expiry adds another.
    QCOMPARE(m_ui->beeps, 1);
}

void TestCountdownDialogs::retryButtons_data()
{
    // Either the object name of the button to click, or Esc or Enter for a key press sent to the
    // dialog itself.
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("result");
    QTest::newRow("Retry Now") << "retryButton" << int(CExclCtlRetry::RESULT_RETRY);
    QTest::newRow("Abort") << "abortButton" << int(CExclCtlRetry::RESULT_ABORT);
    QTest::newRow("Esc") << "Esc" << int(CExclCtlRetry::RESULT_ABORT);
    QTest::newRow("Enter") << "Enter" << int(CExclCtlRetry::RESULT_RETRY);
}

void TestCountdownDialogs::retryButtons()
{
    QFETCH(QString, action);
    CExclCtlRetry dlg;
    dlg.show();
    // One tick before the answer takes the count to 9, the value that the late tick must leave as
    // it is.
    Tick(dlg);
    if (action == QLatin1String("Esc"))
        QTest::keyClick(&dlg, Qt::Key_Escape);
    else if (action == QLatin1String("Enter"))
        QTest::keyClick(&dlg, Qt::Key_Return);
    else
        Button(dlg, action.toLatin1().constData())->click();
    QTEST(dlg.result(), "result");
    QVERIFY(!dlg.GetTimer().IsRunning());
    // A tick that was already on its way changes nothing.
    dlg.OnTimer(dlg.GetTimer().GetConfiguredId(), 0);
    QTEST(dlg.result(), "result");
    QCOMPARE(dlg.GetSecondsLeft(), 9);
}

void TestCountdownDialogs::retryModal()
{
    CExclCtlRetry dlg;
    // The zero delay holds the ticks back until an event loop runs, which is the one exec()
    // starts; called directly, they would come before the dialog is open.
    QTimer::singleShot(0, &dlg, [&] {
        for (int n = 0; n < CExclCtlRetry::kCountdownSeconds; ++n)
            Tick(dlg);
    });
    QCOMPARE(dlg.exec(), int(CExclCtlRetry::RESULT_RETRY));
}

void TestCountdownDialogs::ariCountdown()
{
    CTimedARIDlg dlg;
    const QString description = QStringLiteral("A NAK was received for message type 66 (0x42).");
    dlg.SetErrorDescription(description);
    dlg.show();
    QCOMPARE(m_ui->beeps, 1);
    QCOMPARE(dlg.GetErrorDescription(), description);
    QCOMPARE(dlg.GetTimer().GetFirstInterval(), 1000u);
    QCOMPARE(dlg.GetCountdownText(), QStringLiteral("Trying again in 10 seconds..."));
    Tick(dlg);
    QCOMPARE(dlg.GetCountdownText(), QStringLiteral("Trying again in 9 seconds..."));
    // With the tick above this makes nine, so one second is left and the dialog is still open; the
    // next tick retries.
    for (int n = 0; n < 8; ++n)
        Tick(dlg);
    QVERIFY(dlg.isVisible());
    Tick(dlg);
    QCOMPARE(dlg.result(), int(CTimedARIDlg::RESULT_RETRY));
    QVERIFY(!dlg.GetTimer().IsRunning());
}

void TestCountdownDialogs::ariButtons_data()
{
    QTest::addColumn<bool>("ignoreAllowed");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("result"); // 0: still open

    // Each action gets one row with Ignore allowed and one without; the tag keeps the row names
    // apart.
    for (bool allowed : {true, false}) {
        const char* tag = allowed ? "" : ", Ignore not allowed";
        QTest::addRow("Abort%s", tag) << allowed << "abortButton" << int(CTimedARIDlg::RESULT_ABORT);
        QTest::addRow("Retry%s", tag) << allowed << "retryButton" << int(CTimedARIDlg::RESULT_RETRY);
        QTest::addRow("Enter%s", tag) << allowed << "Enter" << int(CTimedARIDlg::RESULT_RETRY);
        // Clicking a disabled button does nothing in Qt, so without Ignore the dialog stays open
        // with result 0.
        QTest::addRow("Ignore%s", tag)
            << allowed << "ignoreButton" << (allowed ? int(CTimedARIDlg::RESULT_IGNORE) : 0);
        // Esc and closing the window both count as Ignore, so they too are refused when Ignore is
        // not allowed.
        QTest::addRow("Esc%s", tag) << allowed << "Esc" << (allowed ? int(CTimedARIDlg::RESULT_IGNORE) : 0);
        QTest::addRow("window closed%s", tag)
            << allowed << "close" << (allowed ? int(CTimedARIDlg::RESULT_IGNORE) : 0);
    }
}

void TestCountdownDialogs::ariButtons()
{
    QFETCH(bool, ignoreAllowed);
    QFETCH(QString, action);
    QFETCH(int, result);
    CTimedARIDlg dlg;
    dlg.SetIgnoreAllowed(ignoreAllowed);
    dlg.show();
    QCOMPARE(dlg.IsIgnoreEnabled(), ignoreAllowed);
    if (action == QLatin1String("Esc"))
        QTest::keyClick(&dlg, Qt::Key_Escape);
    else if (action == QLatin1String("Enter"))
        QTest::keyClick(&dlg, Qt::Key_Return);
    else if (action == QLatin1String("close"))
        dlg.close();
    else
        Button(dlg, action.toLatin1().constData())->click();
    QCOMPARE(dlg.result(), result);
    // A refused action must leave the question both visible and counting, so that the timed retry
    // can still end it; an accepted one hides it and stops the timer.
    QCOMPARE(dlg.isVisible(), result == 0);
    QCOMPARE(dlg.GetTimer().IsRunning(), result == 0);
}

void TestCountdownDialogs::ariModal()
{
    CTimedARIDlg dlg;
    dlg.SetErrorDescription(QStringLiteral("refused"));
    // Queued for the loop inside exec(), which would otherwise wait for an answer, since nothing
    // ticks the countdown by hand here.
    QTimer::singleShot(0, &dlg, [&] { Button(dlg, "abortButton")->click(); });
    QCOMPARE(dlg.exec(), int(CTimedARIDlg::RESULT_ABORT));
}

void TestCountdownDialogs::looks()
{
    CExclCtlRetry retry;
    retry.show();
    QCOMPARE(onlinetest::LookFaults(retry, QStringLiteral("exclusive-control")), QStringList());

    CTimedARIDlg ari;
    // Three lines of text together with a disabled Ignore button are the state whose look is
    // checked.
    ari.SetErrorDescription(
        QStringLiteral("A NAK was received for message type 66 (0x42).\nThis could indicate a "
                       "mismatch in capabilities\nbetween Velmorant and the Keyvaro."));
    ari.SetIgnoreAllowed(false);
    ari.show();
    QCOMPARE(onlinetest::LookFaults(ari, QStringLiteral("communications-error")), QStringList());
}

int main(int argc, char** argv)
{
    // The application object must exist before any widget is made, and so before the tests run.
    QApplication app(argc, argv);
    vm::test::InitTestEnvironment();
    TestCountdownDialogs tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_countdowndialogs.moc"
