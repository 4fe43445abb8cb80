/*
 * Checks CUiServicesQt: its message pump, its message boxes and its wait cursor. MessageBox blocks
 * in an event loop of its own, so a test schedules the answer with a timer first and that timer
 * fires while the box is open. The pump test queues real input events through Qt's platform
 * interface, and the help test replaces the URL opener to record what would be opened. Cursor and
 * URL opener are shared by the whole process, so the tests that change them put them back.
 */
#include "support/guitest.h"

#include "platform/settings.h"
#include "platform/ui/help.h"
#include "platform/ui/uiservicesqt.h"

#include <QAction>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <thread>

// Qt's entry point for platform plugins, exported by QtGui: it queues an input event the way the
// windowing system does. Only such events are user input to the event loop, so this is how a test
// shows that the pump holds them back.
class QWindowSystemInterface
{
public:
    // An empty tag, used only as a template argument to select the delivery that queues the event
    // instead of handling it during the call.
    struct AsynchronousDelivery
    {
    };
    // Only declared here: the linker binds the calls to the instantiation inside QtGui, so the
    // class name, the tag and the parameter types must match Qt's own.
    template <typename Delivery>
    static bool handleKeyEvent(QWindow* window, QEvent::Type t, int k, Qt::KeyboardModifiers mods,
                               const QString& text = QString(), bool autorep = false, ushort count = 1);
};

namespace {

// The widget only serves to find its window; the key goes to whichever widget has the focus there.
// The window must have been shown before, since windowHandle() is null until the native window
// exists.
void QueueKey(QWidget& widget, Qt::Key key, Qt::KeyboardModifiers mods, const QString& text)
{
    QWindow* window = widget.window()->windowHandle();
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, QEvent::KeyPress, key, mods, text);
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, QEvent::KeyRelease, key, mods, text);
}

// Answers the next message box: notes its buttons and text, then clicks a button (or presses Escape).
struct BoxAnswer
{
    // Arm appends to this list and does not clear it, so use a fresh BoxAnswer for each box.
    QStringList buttons;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString defaultButton;

    // click: the label of the button to click; empty presses Escape.
    void Arm(const QString& click)
    {
        // Call Arm before MessageBox: the zero timer waits for an event loop, and the next one to
        // run is that of the box. The lambda keeps this pointer, so the object must live until the
        // timer has fired.
        QTimer::singleShot(0, [this, click] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            text = box->text();
            icon = box->icon();
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            QList<QAbstractButton*> list = box->buttons();
            QAbstractButton* target = nullptr;
            for (QAbstractButton* b : list) {
                // Button texts may carry a mnemonic mark, so "&Retry" is stored and compared as
                // "Retry".
                buttons.append(b->text().remove(QLatin1Char('&')));
                if (buttons.last() == click)
                    target = b;
            }
            // A label that matches no button ends in Escape too, so a wrong label shows up as a
            // wrong result instead of a box that stays open.
            if (target)
                target->click();
            else
                QTest::keyClick(box, Qt::Key_Escape);
        });
    }
};

} // namespace

class TestUiServices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pumpHoldsBackUserInput();
    void messageBoxButtons_data();
    void messageBoxButtons();
    void escapeAnswersAsDeclined_data();
    void escapeAnswersAsDeclined();
    void messageBoxF1OpensItsHelp();
    void offThreadBoxIsDeclined();
    void waitCursorNests();
};

void TestUiServices::pumpHoldsBackUserInput()
{
    CUiServicesQt services;
    QWidget window;
    auto* edit = new QLineEdit(&window);
    int commands = 0;
    auto* action = new QAction(&window);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    window.addAction(action);
    connect(action, &QAction::triggered, this, [&] { ++commands; });
    bool posted = false;
    window.show();
    window.activateWindow();
    // Keys reach the line edit, and shortcuts the action, only while the window is active, so both
    // this wait and the focus are needed before the first key.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    edit->setFocus();

    // Without the exclusion one pass of the loop delivers a queued key at once.
    QueueKey(*edit, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QCoreApplication::processEvents();
    QCOMPARE(edit->text(), QStringLiteral("x"));

    // Two kinds of input wait in the queue: the letter would make the text "xa", and Ctrl+N would
    // raise commands to 1.
    QueueKey(*edit, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QueueKey(*edit, Qt::Key_N, Qt::ControlModifier, QString());
    QMetaObject::invokeMethod(
        this, [&] { posted = true; }, Qt::QueuedConnection);
    services.PumpWaitingMessages();
    // Posted work runs; the key press and the accelerator wait for the event loop.
    QVERIFY(posted);
    QCOMPARE(edit->text(), QStringLiteral("x"));
    QCOMPARE(commands, 0);
    // Held back does not mean lost: once the normal loop runs, both keys arrive.
    QTRY_COMPARE(edit->text(), QStringLiteral("xa"));
    QTRY_COMPARE(commands, 1);
}

void TestUiServices::messageBoxButtons_data()
{
    // Each row names the button set, its labels, the label to click and the expected result. The
    // first label has a second role as the expected default button.
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QString>("click");
    QTest::addColumn<int>("result");
    QTest::newRow("ok") << int(MsgButtons::Ok) << QStringList{"OK"} << "OK" << int(MsgResult::Ok);
    QTest::newRow("ok cancel") << int(MsgButtons::OkCancel) << QStringList{"OK", "Cancel"} << "Cancel"
                               << int(MsgResult::Cancel);
    QTest::newRow("yes no") << int(MsgButtons::YesNo) << QStringList{"Yes", "No"} << "Yes"
                            << int(MsgResult::Yes);
    QTest::newRow("yes no cancel") << int(MsgButtons::YesNoCancel) << QStringList{"Yes", "No", "Cancel"}
                                   << "No" << int(MsgResult::No);
    QTest::newRow("retry cancel") << int(MsgButtons::RetryCancel) << QStringList{"Retry", "Cancel"} << "Retry"
                                  << int(MsgResult::Retry);
    QTest::newRow("abort retry ignore")
        << int(MsgButtons::AbortRetryIgnore) << QStringList{"Abort", "Retry", "Ignore"} << "Ignore"
        << int(MsgResult::Ignore);
}

void TestUiServices::messageBoxButtons()
{
    QFETCH(int, buttons);
    QFETCH(QStringList, labels);
    QFETCH(QString, click);
    QFETCH(int, result);
    CUiServicesQt services;
    BoxAnswer answer;
    answer.Arm(click);
    const MsgResult got =
        services.MessageBox(QStringLiteral("Question?"), MsgButtons(buttons), MsgIcon::Exclamation, 0);
    QCOMPARE(int(got), result);
    QCOMPARE(answer.text, QStringLiteral("Question?"));
    QCOMPARE(answer.icon, QMessageBox::Warning);
    // Count and membership are compared, not order, because Qt arranges the buttons by the
    // platform's layout rules.
    QCOMPARE(answer.buttons.size(), labels.size());
    for (const QString& l : labels)
        QVERIFY2(answer.buttons.contains(l), qPrintable(answer.buttons.join(QLatin1Char(','))));
    // The first button is the default one, as the program's questions expect.
    QCOMPARE(answer.defaultButton.remove(QLatin1Char('&')), labels.first());
}

// The expected answer is Cancel where the box has such a button, and No for the plain yes/no
// question.
void TestUiServices::escapeAnswersAsDeclined_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("result");
    QTest::newRow("ok cancel") << int(MsgButtons::OkCancel) << int(MsgResult::Cancel);
    QTest::newRow("yes no") << int(MsgButtons::YesNo) << int(MsgResult::No);
    QTest::newRow("yes no cancel") << int(MsgButtons::YesNoCancel) << int(MsgResult::Cancel);
}

void TestUiServices::escapeAnswersAsDeclined()
{
    QFETCH(int, buttons);
    QFETCH(int, result);
    CUiServicesQt services;
    BoxAnswer answer;
    answer.Arm(QString());
    // A second way out: if Escape leaves the box open, this asks it to close after half a second,
    // so the test need not hang inside MessageBox. With no modal box left it does nothing.
    QTimer::singleShot(500, [] {
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    QCOMPARE(int(services.MessageBox(QStringLiteral("Sure?"), MsgButtons(buttons), MsgIcon::Question, 0)),
             result);
}

void TestUiServices::messageBoxF1OpensItsHelp()
{
    CUiServicesQt services;
    QList<QUrl> opened;
    // Records the URL instead of opening it. The lambda refers to the local list, so the opener is
    // reset once the box has returned.
    CHelp::SetUrlOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    theSettings().LaunchHelp = true;
    theSettings().PopupHelpID = false;
    QTimer::singleShot(0, [] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box)
            return;
        box->activateWindow();
        // F1 is sent only to an active box, but the click below happens either way, so MessageBox
        // returns even when activation fails.
        if (QTest::qWaitForWindowActive(box))
            QTest::keyClick(box, Qt::Key_F1);
        qobject_cast<QMessageBox*>(box)->buttons().first()->click();
    });
    services.MessageBox(QStringLiteral("Could not open file"), MsgButtons::Ok, MsgIcon::Stop, 2153);
    CHelp::SetUrlOpener({});
    QCOMPARE(opened.size(), 1);
    QVERIFY(opened.first().isLocalFile());
    QCOMPARE(opened.first().fileName(), QStringLiteral("messages.html"));
    QCOMPARE(opened.first().fragment(), QStringLiteral("messages"));
}

void TestUiServices::offThreadBoxIsDeclined()
{
    CUiServicesQt services;
    // Expects the warning as well as silencing it: QTest fails the test if the message never
    // comes.
    QTest::ignoreMessage(QtWarningMsg, "message box asked off the UI thread: Retry?");
    // Starts as Ok, which a Retry/Cancel box has no button for, so the final Cancel must come from
    // the call.
    MsgResult result = MsgResult::Ok;
    std::thread worker([&] {
        result = services.MessageBox(QStringLiteral("Retry?"), MsgButtons::RetryCancel, MsgIcon::Question, 0);
    });
    // The UI thread is blocked here, so the call has to return without any help from it.
    worker.join();
    QCOMPARE(result, MsgResult::Cancel);
}

void TestUiServices::waitCursorNests()
{
    // A cursor someone else set stays when the program's wait cursor ends, even after one End too many.
    QApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
    {
        // The inner scope ends the services before the last cursor check, which puts their
        // destructor under test.
        CUiServicesQt services;
        services.BeginWaitCursor();
        services.BeginWaitCursor();
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // With two Begins open, the first End leaves one and the wait cursor stays; the second
        // brings back the cross; the third finds nothing open and must not remove the cross.
        services.EndWaitCursor();
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        services.EndWaitCursor();
        services.EndWaitCursor();
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
        // Left open: the services end it when they go.
        services.BeginWaitCursor();
    }
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
    // Removes the test's own cursor. The null check after it shows that the services left no extra
    // entry on Qt's override stack.
    QApplication::restoreOverrideCursor();
    QVERIFY(!QApplication::overrideCursor());
}

VM_GUI_TEST_MAIN(TestUiServices)
#include "tst_uiservices.moc"
