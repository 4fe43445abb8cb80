// The upload and send progress dialogs, driven notice by notice as the main frame passes them on.
#include "common/fakeuiservices.h"
#include "common/testenv.h"
#include "link/datamgr.h"
#include "link/linkevents.h"
#include "link/sendall.h"
#include "platform/appstate.h"
#include "platform/stringtable.h"
#include "shell/online/dlgsaveasonlineprogress.h"
#include "shell/online/dlgsendprogress.h"
#include "support/dialoglook.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <limits>
#include <memory>

namespace {

using Notices = QList<QPair<qint64, qint64>>;

// Stands in for the running upload that the dialog asks about. The defaults describe an upload in
// progress with a total of 10, so a case sets just the fields that differ.
class CFakeUpload final : public IUploadProgress
{
public:
    bool IsUploadProgressRunning() const override { return running; }
    int GetUploadProgressTotal() const override { return total; }

    bool running = true;
    int total = 10;
};

// Yields no message at all. The fake session drops its source without asking it for anything, so
// the dialog just needs a non-null source to hand over.
class CEmptySource final : public CSendAll
{
public:
    void Reset() override {}
    bool BuildNext(CMessage&) override { return false; }
};

// Records what the dialog asks for and sends no notices back. The test plays the link itself by
// calling the dialog's OnSend methods in the order it wants to check.
class CFakeSession final : public ISendSession
{
public:
    bool StartSendAll(std::unique_ptr<CSendAll> source, SendContent content) override
    {
        // Counts attempts, so a refused start is counted too.
        ++starts;
        // The source is owned by this call and destroyed when it returns; just the fact that it
        // was there is kept.
        startedWithSource = source != nullptr;
        startedContent = content;
        return acceptStart;
    }
    void AbortSession() override { ++aborts; }

    bool acceptStart = true;
    int starts = 0;
    int aborts = 0;
    bool startedWithSource = false;
    // Equal to what most cases send, so it takes the Commands row of sendCallerTexts to show that
    // the dialog passes its content on.
    SendContent startedContent = SendContent::SetupChanges;
};

// Builds the expected state text of a failed dialog: the common prefix, string 2254, followed by
// the reason. After SENDFAIL_EEPROM, for example, the text must equal Failed(2258).
QString Failed(unsigned int reason)
{
    return vm::LoadString(2254) + vm::LoadString(reason);
}

// A send dialog shown as the frame opens it, with its session.
struct SendFixture
{
    explicit SendFixture(unsigned int caption = IDS_SENDCHANGES_CAPTION,
                         unsigned int message = IDS_SENDCHANGES_MESSAGE,
                         SendContent content = SendContent::SetupChanges)
        : dlg(session, std::make_unique<CEmptySource>(), content, caption, message)
    {}
    // Shows the dialog without a nested event loop, so the test can deliver notices by direct
    // calls. Showing is also what starts the send.
    void Open() { dlg.show(); }

    // Must stay above dlg: the dialog's constructor takes a reference to it, and members are built
    // in declaration order and destroyed in reverse, so the session outlives the dialog.
    CFakeSession session;
    CDlgSendProgress dlg;
};

} // namespace

class TestProgressDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and each data row. Both dialogs give up on a progress notice
    // that finds the program out of ONLINE mode, so the mode must be set before any notice is
    // delivered.
    void init() { theAppState().SetMode(MODE_ONLINE); }
    // Runs even after a failed check, so a case that changes the mode itself leaves nothing behind
    // for the next one.
    void cleanup() { theAppState().SetMode(MODE_FILE); }

    void uploadSequence_data();
    void uploadSequence();
    void uploadEndsByButtonOrEsc_data();
    void uploadEndsByButtonOrEsc();
    void uploadModal();

    void sendFiveItems();
    void sendCallerTexts_data();
    void sendCallerTexts();
    void sendFailureCodes_data();
    void sendFailureCodes();
    void sendCompleteAfterFailure();
    void sendNoticesAfterFailure();
    void sendCompleteReportingFailure();
    void sendCancel();
    void sendStartRefused();
    void sendLeavesOnline();
    void sendProgressClamped_data();
    void sendProgressClamped();
    void sendModal();

    void looks();
};

// --- Upload ---------------------------------------------------------------------------------------

void TestProgressDialogs::uploadSequence_data()
{
    // The total the fake reports when the dialog is built; the totals inside the notices may
    // differ from it.
    QTest::addColumn<int>("openTotal");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("online");
    QTest::addColumn<Notices>("notices");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("range");
    // Otherwise 1 when the upload ended and 2 when the program left ONLINE mode.
    QTest::addColumn<int>("result"); // 0: still open
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("button");

    const QString uploading = QStringLiteral("Uploading ...");
    const QString cancel = QStringLiteral("Cancel");
    const QString ok = QStringLiteral("OK");
    QTest::newRow("in order") << 10 << true << true << Notices{{3, 10}, {7, 10}} << 7 << 10 << 0 << uploading
                              << cancel;
    // The bar keeps the highest position so far: 5, 2, 4, 6, 0 must show 5, 5, 5, 6, 6. A position
    // of 0 with a real total does not end the upload, unlike the closing notice {0, 0}.
    QTest::newRow("out of order never back")
        << 10 << true << true << Notices{{5, 10}, {2, 10}, {4, 10}, {6, 10}, {0, 10}} << 6 << 10 << 0
        << uploading << cancel;
    // 15 of 10 is limited to 10, and the later 9 is then a step back and has no effect.
    QTest::newRow("above the total") << 10 << true << true << Notices{{4, 10}, {15, 10}, {9, 10}} << 10 << 10
                                     << 0 << uploading << cancel;
    // Cut to 32 bits before being limited, this value would become -1, which is the code for an
    // abort by the user.
    QTest::newRow("huge position") << 10 << true << true << Notices{{std::numeric_limits<qint64>::max(), 10}}
                                   << 10 << 10 << 0 << uploading << cancel;
    // With no total at opening, the first usable one sets the range. It stays at 8 although the
    // next notice says 20.
    QTest::newRow("total unknown at opening")
        << 0 << true << true << Notices{{2, 8}, {3, 20}} << 3 << 8 << 0 << uploading << cancel;
    // The whole notice is dropped, not just its total: the position stays 0 instead of moving to
    // 3.
    QTest::newRow("negative total ignored")
        << 10 << true << true << Notices{{3, -5}} << 0 << 10 << 0 << uploading << cancel;
    // {0, 0} fills the bar from 3 to 10 and closes the dialog, even though the fake still reports
    // a running upload.
    QTest::newRow("ended by the closing notice")
        << 10 << true << true << Notices{{3, 10}, {0, 0}} << 10 << 10 << 1 << uploading << cancel;
    // Once the upload no longer runs, an ordinary notice ends the dialog too, with the bar at 10
    // rather than at the 3 it carries.
    QTest::newRow("upload over") << 10 << false << true << Notices{{3, 10}} << 10 << 10 << 1 << uploading
                                 << cancel;
    QTest::newRow("left ONLINE") << 10 << true << false << Notices{{3, 10}} << 0 << 10 << 2 << uploading
                                 << cancel;
    // A negative position is a failure code. The bar falls from 3 back to 0, and the dialog stays
    // open with an OK button so that the reason can be read.
    QTest::newRow("link lost") << 10 << true << true << Notices{{3, 10}, {-2, 10}} << 0 << 10 << 0
                               << Failed(2262) << ok;
    QTest::newRow("aborted by the user")
        << 10 << true << true << Notices{{-1, 10}} << 0 << 10 << 0 << Failed(2261) << ok;
    QTest::newRow("refused request") << 10 << true << true << Notices{{-3, 10}} << 0 << 10 << 0
                                     << Failed(2263) << ok;
    // The -1 does not replace the reason given by -2, the 5 does not move the bar, and the closing
    // notice does not close the dialog.
    QTest::newRow("first failure stays, later notices ignored")
        << 10 << true << true << Notices{{-2, 10}, {-1, 10}, {5, 10}, {0, 0}} << 0 << 10 << 0 << Failed(2262)
        << ok;
}

void TestProgressDialogs::uploadSequence()
{
    QFETCH(int, openTotal);
    QFETCH(bool, running);
    QFETCH(bool, online);
    // The alias is needed here: QFETCH is a macro, and the comma inside the written-out pair type
    // would split its arguments.
    QFETCH(Notices, notices);

    CFakeUpload upload;
    upload.total = openTotal;
    upload.running = running;
    CDlgSaveAsOnlineProgress dlg(upload);
    dlg.show();
    QCOMPARE(dlg.GetPosition(), 0);
    // The mode changes after the dialog has opened, so it is the next notice that finds the
    // program out of ONLINE mode.
    if (!online)
        theAppState().SetMode(MODE_FILE);
    for (const auto& [done, total] : notices)
        dlg.OnUploadProgress(done, total);

    QTEST(dlg.GetPosition(), "position");
    QTEST(dlg.GetRange(), "range");
    QTEST(dlg.result(), "result");
    QFETCH(int, result);
    // A result of 0 is also what QDialog gives for a plain rejection, so visibility is checked as
    // well to tell an open dialog from a closed one.
    QCOMPARE(dlg.isVisible(), result == 0);
    QTEST(dlg.GetStateText(), "state");
    QTEST(dlg.GetButtonText(), "button");
    QCOMPARE(dlg.IsFailed(), dlg.GetButtonText() == QStringLiteral("OK"));
}

void TestProgressDialogs::uploadEndsByButtonOrEsc_data()
{
    QTest::addColumn<bool>("failFirst");
    QTest::addColumn<bool>("byEsc");
    QTest::newRow("Cancel") << false << false;
    QTest::newRow("Esc") << false << true;
    QTest::newRow("OK after a failure") << true << false;
    QTest::newRow("Esc after a failure") << true << true;
}

void TestProgressDialogs::uploadEndsByButtonOrEsc()
{
    QFETCH(bool, failFirst);
    QFETCH(bool, byEsc);
    CFakeUpload upload;
    CDlgSaveAsOnlineProgress dlg(upload);
    dlg.show();
    dlg.OnUploadProgress(4, 10);
    if (failFirst)
        dlg.OnUploadProgress(-2, 10);
    if (byEsc)
        QTest::keyClick(&dlg, Qt::Key_Escape);
    else
        dlg.findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    // The OK shown after a failure is the same button under another text, and it must not report
    // success: all four rows end as cancelled.
    QCOMPARE(dlg.result(), int(CDlgSaveAsOnlineProgress::RESULT_CANCELLED));
    QVERIFY(!dlg.isVisible());
}

void TestProgressDialogs::uploadModal()
{
    CFakeUpload upload;
    CDlgSaveAsOnlineProgress dlg(upload);
    // A zero timer fires once an event loop runs, which here is the one inside exec(). It has to
    // be set up first, because exec() blocks until the notices close the dialog.
    QTimer::singleShot(0, &dlg, [&] {
        dlg.OnUploadProgress(5, 10);
        upload.running = false;
        dlg.OnUploadProgress(0, 0);
    });
    QCOMPARE(dlg.exec(), int(CDlgSaveAsOnlineProgress::RESULT_FINISHED));
    QCOMPARE(dlg.GetPosition(), 10);
}

// --- Send -----------------------------------------------------------------------------------------

void TestProgressDialogs::sendFiveItems()
{
    SendFixture f;
    QCOMPARE(f.dlg.GetStateText(), vm::LoadString(2249));
    QCOMPARE(f.session.starts, 0);
    f.Open();
    QCOMPARE(f.session.starts, 1);
    QVERIFY(f.session.startedWithSource);
    f.dlg.hide();
    f.dlg.show();
    QCOMPARE(f.session.starts, 1); // started once, on opening

    f.dlg.OnSendInitializing();
    QCOMPARE(f.dlg.GetStateText(), QStringLiteral("Initializing..."));
    f.dlg.OnSendSending(5);
    QCOMPARE(f.dlg.GetStateText(), QStringLiteral("Sending Changes..."));
    QString seen;
    // The first count fixes the range at itself plus one, here 5 + 1 = 6, and the position is the
    // range minus what is left. So 5 left gives 1/6 and 0 left gives 6/6.
    for (int left = 5; left >= 0; --left) {
        f.dlg.OnSendProgress(left);
        seen += QStringLiteral("%1/%2 ").arg(f.dlg.GetPosition()).arg(f.dlg.GetRange());
    }
    QCOMPARE(seen, QStringLiteral("1/6 2/6 3/6 4/6 5/6 6/6 "));

    f.dlg.OnSendWaiting();
    QCOMPARE(f.dlg.GetStateText(), QStringLiteral("Waiting..."));
    QVERIFY(!f.dlg.IsCancelAvailable());
    // The Keyvaro is storing the update: Esc gives nothing up.
    QTest::keyClick(&f.dlg, Qt::Key_Escape);
    QVERIFY(f.dlg.isVisible());
    QCOMPARE(f.session.aborts, 0);

    // A return of 0 means the dialog took the completion as success; the failure cases below
    // expect a value other than 0.
    QCOMPARE(f.dlg.OnSendComplete(SENDCOMPLETE_SETUP_SENT), 0);
    QCOMPARE(f.dlg.result(), int(CDlgSendProgress::RESULT_COMPLETE));
    QVERIFY(!f.dlg.isVisible());
    QCOMPARE(f.session.aborts, 0);
}

void TestProgressDialogs::sendCallerTexts_data()
{
    QTest::addColumn<unsigned int>("caption");
    QTest::addColumn<unsigned int>("message");
    QTest::addColumn<SendContent>("content");
    QTest::addColumn<QString>("captionText");
    QTest::addColumn<QString>("messageText");
    QTest::newRow("Send Changes") << IDS_SENDCHANGES_CAPTION << IDS_SENDCHANGES_MESSAGE
                                  << SendContent::SetupChanges << "Send Progress"
                                  << "Please wait while the changes are being sent to the Keyvaro.";
    QTest::newRow("Send File") << IDS_SENDFILE_CAPTION << IDS_SENDFILE_MESSAGE << SendContent::SetupChanges
                               << "Send File"
                               << "Please wait while the file is being sent to the Keyvaro.";
    QTest::newRow("Maintenance mode")
        << IDS_MAINTMODE_CAPTION << IDS_MAINTMODE_MESSAGE << SendContent::Commands << "Maintenance Mode"
        << "Please wait while the selected trunk modes are being changed.";
}

void TestProgressDialogs::sendCallerTexts()
{
    QFETCH(unsigned int, caption);
    QFETCH(unsigned int, message);
    QFETCH(SendContent, content);
    SendFixture f(caption, message, content);
    f.Open();
    QTEST(f.dlg.windowTitle(), "captionText");
    QTEST(f.dlg.GetMessageText(), "messageText");
    QCOMPARE(f.session.startedContent, content);
    // The text on opening has no dots. "Initializing..." appears once the link's own notice
    // arrives, as sendFiveItems checks.
    QCOMPARE(f.dlg.GetStateText(), QStringLiteral("Initializing"));
    QCOMPARE(f.dlg.GetButtonText(), QStringLiteral("Cancel"));
}

void TestProgressDialogs::sendFailureCodes_data()
{
    QTest::addColumn<qint64>("code");
    QTest::addColumn<QString>("reason");
    QTest::newRow("0") << qint64(0) << "Velmorant was denied exclusive control";
    QTest::newRow("1") << qint64(1) << "Velmorant has lost exclusive control";
    QTest::newRow("2") << qint64(2) << "the send changes state machine has been corrupted";
    QTest::newRow("3") << qint64(3) << "EEPROM failure in Keyvaro";
    QTest::newRow("4") << qint64(4) << "reason unknown";
    QTest::newRow("5") << qint64(5) << "reason unknown";
    QTest::newRow("6") << qint64(6) << "the operation was aborted by the user";
    QTest::newRow("7") << qint64(7) << "lost communication with the Keyvaro";
    QTest::newRow("99") << qint64(99) << "reason unknown";
    QTest::newRow("-1") << qint64(-1) << "reason unknown";
    // Cut to 32 bits this code would be 0 and would wrongly read as denied exclusive control.
    QTest::newRow("beyond 32 bits") << (qint64(1) << 32) << "reason unknown";
}

void TestProgressDialogs::sendFailureCodes()
{
    QFETCH(qint64, code);
    SendFixture f;
    f.Open();
    f.dlg.OnSendSending(3);
    f.dlg.OnSendProgress(2);
    // Waiting takes Cancel away, so the failure that follows has to bring the button back, or the
    // user could not close the dialog.
    f.dlg.OnSendWaiting();
    f.dlg.OnSendFailed(code);
    QFETCH(QString, reason);
    // The prefix is written out, with its two spaces, instead of using Failed(), so this case also
    // checks the wording of the loaded strings.
    QCOMPARE(f.dlg.GetStateText(), QStringLiteral("FAILED:  ") + reason);
    QCOMPARE(f.dlg.GetButtonText(), QStringLiteral("OK"));
    QVERIFY(f.dlg.IsCancelAvailable()); // shown and enabled again after the wait
    QVERIFY(f.dlg.IsFailed());
    QVERIFY(f.dlg.isVisible());
}

void TestProgressDialogs::sendCompleteAfterFailure()
{
    SendFixture f;
    f.Open();
    f.dlg.OnSendFailed(SENDFAIL_EEPROM);
    // The session gives control back afterwards; its completion must not read as success.
    QVERIFY(f.dlg.OnSendComplete(SENDCOMPLETE_SETUP_SENT) != 0);
    QVERIFY(f.dlg.isVisible());
    QCOMPARE(f.dlg.result(), 0);
    QCOMPARE(f.dlg.GetStateText(), Failed(2258));
    QCOMPARE(f.dlg.GetButtonText(), QStringLiteral("OK"));
    QVERIFY(f.dlg.OnSendComplete(SENDCOMPLETE_FAILED) != 0);

    f.dlg.findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    QCOMPARE(f.dlg.result(), int(CDlgSendProgress::RESULT_CANCELLED));
    // Closing a failed dialog still aborts the session. The count covers the whole case, so
    // neither the failure nor the two completions caused an abort of their own.
    QCOMPARE(f.session.aborts, 1);
}

void TestProgressDialogs::sendNoticesAfterFailure()
{
    SendFixture f;
    f.Open();
    // 4 left makes the range 5 and the position 1. Had the later notice with 0 left been taken,
    // the position would be 5.
    f.dlg.OnSendProgress(4);
    QCOMPARE(f.dlg.GetPosition(), 1);
    f.dlg.OnSendFailed(SENDFAIL_LOST_CONTROL);
    // The first reason must stay: the text checked below is the one for lost control, not for lost
    // communication.
    f.dlg.OnSendFailed(SENDFAIL_LOST_COMMUNICATION);
    f.dlg.OnSendInitializing();
    f.dlg.OnSendSending(2);
    f.dlg.OnSendProgress(0);
    f.dlg.OnSendWaiting();
    QCOMPARE(f.dlg.GetStateText(), Failed(2256));
    QCOMPARE(f.dlg.GetPosition(), 1);
    QVERIFY(f.dlg.IsCancelAvailable());
    QVERIFY(f.dlg.isVisible());
}

void TestProgressDialogs::sendCompleteReportingFailure()
{
    // A refused message was taken as it was: the link ends the send as failed without a failure
    // notice of its own.
    SendFixture f;
    f.Open();
    f.dlg.OnSendProgress(0);
    f.dlg.OnSendWaiting();
    // SENDCOMPLETE_FAILED carries no reason, so the dialog falls back on string 2263, the same one
    // it shows when the start is refused.
    QVERIFY(f.dlg.OnSendComplete(SENDCOMPLETE_FAILED) != 0);
    QVERIFY(f.dlg.isVisible());
    QCOMPARE(f.dlg.GetStateText(), Failed(2263));
    QVERIFY(f.dlg.IsCancelAvailable());

    SendFixture commands(IDS_MAINTMODE_CAPTION, IDS_MAINTMODE_MESSAGE, SendContent::Commands);
    commands.Open();
    // A send of commands completes with a code of its own, which must count as success just like
    // the one for a setup.
    QCOMPARE(commands.dlg.OnSendComplete(SENDCOMPLETE_COMMANDS_SENT), 0);
    QCOMPARE(commands.dlg.result(), int(CDlgSendProgress::RESULT_COMPLETE));
}

void TestProgressDialogs::sendCancel()
{
    SendFixture f;
    f.Open();
    f.dlg.OnSendSending(3);
    QTest::keyClick(&f.dlg, Qt::Key_Escape);
    // Before the waiting stage Esc does give the send up, and the session is told exactly once.
    QCOMPARE(f.session.aborts, 1);
    QCOMPARE(f.dlg.result(), int(CDlgSendProgress::RESULT_CANCELLED));

    SendFixture g;
    g.Open();
    g.dlg.findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    QCOMPARE(g.session.aborts, 1);
    QCOMPARE(g.dlg.result(), int(CDlgSendProgress::RESULT_CANCELLED));
}

void TestProgressDialogs::sendStartRefused()
{
    // Another send still runs, or the link is not ready: the dialog must not wait for notices that
    // never come.
    CFakeSession session;
    // Has to be set before show(), because that is when the dialog asks the session to start.
    session.acceptStart = false;
    CDlgSendProgress dlg(session, std::make_unique<CEmptySource>(), SendContent::SetupChanges,
                         IDS_SENDCHANGES_CAPTION, IDS_SENDCHANGES_MESSAGE);
    dlg.show();
    QVERIFY(dlg.IsFailed());
    QCOMPARE(dlg.GetStateText(), Failed(2263));
    QCOMPARE(dlg.GetButtonText(), QStringLiteral("OK"));
    // A completion that arrives now cannot belong to this dialog's send, so it must not turn the
    // failure into success.
    QVERIFY(dlg.OnSendComplete(SENDCOMPLETE_SETUP_SENT) != 0);
}

void TestProgressDialogs::sendLeavesOnline()
{
    SendFixture f;
    f.Open();
    f.dlg.OnSendProgress(5);
    QCOMPARE(f.dlg.GetPosition(), 1);
    theAppState().SetMode(MODE_FILE);
    // The mode change shows up with this notice. With 4 left the bar would move to 2 of 6, but it
    // goes back to 0 and the dialog closes as cancelled.
    f.dlg.OnSendProgress(4);
    QCOMPARE(f.dlg.GetPosition(), 0);
    QCOMPARE(f.dlg.result(), int(CDlgSendProgress::RESULT_CANCELLED));
    QVERIFY(!f.dlg.isVisible());
}

void TestProgressDialogs::sendProgressClamped_data()
{
    QTest::addColumn<QList<qint64>>("remaining");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("range");
    // A negative count is read as 0 left, so the range is 0 + 1 = 1 and the bar is full at once.
    QTest::newRow("negative first") << QList<qint64>{-3} << 1 << 1;
    // 4 left sets the range to 5; -1 then counts as 0 left and fills it.
    QTest::newRow("negative later") << QList<qint64>{4, -1} << 5 << 5;
    // 2 left sets the range to 3, and it does not grow afterwards. 3 - 9 would be -6, so the
    // position stops at 0.
    QTest::newRow("more left than at first") << QList<qint64>{2, 9} << 0 << 3;
    // Adding one to this count would overflow qint64. The outcome must be as if one less than the
    // largest int were left: range at that maximum, position 1.
    QTest::newRow("huge") << QList<qint64>{std::numeric_limits<qint64>::max()} << 1
                          << std::numeric_limits<int>::max();
}

void TestProgressDialogs::sendProgressClamped()
{
    QFETCH(QList<qint64>, remaining);
    SendFixture f;
    f.Open();
    for (qint64 n : remaining)
        f.dlg.OnSendProgress(n);
    QTEST(f.dlg.GetPosition(), "position");
    QTEST(f.dlg.GetRange(), "range");
    QVERIFY(f.dlg.isVisible());
}

void TestProgressDialogs::sendModal()
{
    SendFixture f;
    // exec() shows the dialog, and so starts the send, before its loop lets this timer fire. The
    // notices therefore reach a send already under way, as in the program.
    QTimer::singleShot(0, &f.dlg, [&] {
        f.dlg.OnSendInitializing();
        f.dlg.OnSendSending(1);
        f.dlg.OnSendProgress(1);
        f.dlg.OnSendProgress(0);
        f.dlg.OnSendWaiting();
        f.dlg.OnSendComplete(SENDCOMPLETE_SETUP_SENT);
    });
    QCOMPARE(f.dlg.exec(), int(CDlgSendProgress::RESULT_COMPLETE));
    QCOMPARE(f.session.starts, 1);
    QCOMPARE(f.session.aborts, 0);
}

// --- Looks ----------------------------------------------------------------------------------------

void TestProgressDialogs::looks()
{
    CFakeUpload upload;
    CDlgSaveAsOnlineProgress up(upload);
    up.show();
    up.OnUploadProgress(6, 10);
    QCOMPARE(onlinetest::LookFaults(up, QStringLiteral("upload-running")), QStringList());
    // The same dialog goes on from running to failed, so the longer text and the changed button
    // are checked in a layout already in use.
    up.OnUploadProgress(-2, 10);
    QCOMPARE(onlinetest::LookFaults(up, QStringLiteral("upload-failed")), QStringList());

    for (unsigned int caption : {IDS_SENDCHANGES_CAPTION, IDS_SENDFILE_CAPTION, IDS_MAINTMODE_CAPTION}) {
        SendFixture f(caption, caption == IDS_SENDCHANGES_CAPTION ? IDS_SENDCHANGES_MESSAGE
                               : caption == IDS_SENDFILE_CAPTION  ? IDS_SENDFILE_MESSAGE
                                                                  : IDS_MAINTMODE_MESSAGE);
        f.Open();
        f.dlg.OnSendSending(5);
        f.dlg.OnSendProgress(3);
        QCOMPARE(onlinetest::LookFaults(f.dlg, QStringLiteral("send-%1").arg(caption)), QStringList());
    }
    SendFixture f;
    f.Open();
    f.dlg.OnSendProgress(0);
    f.dlg.OnSendWaiting();
    // Taken while the button is hidden, to compare with the size once the failure shows it again.
    const QSize waitingSize = f.dlg.size();
    QCOMPARE(onlinetest::LookFaults(f.dlg, QStringLiteral("send-waiting")), QStringList());
    f.dlg.OnSendFailed(SENDFAIL_STATE_CORRUPTED);
    QCOMPARE(onlinetest::LookFaults(f.dlg, QStringLiteral("send-failed")), QStringList());
    QCOMPARE(f.dlg.size().height(), waitingSize.height()); // the hidden button keeps its place
}

// Written by hand instead of using QTEST_MAIN, because the test environment and the fake UI
// services must be in place before the first case runs. The fake is destroyed before the
// application object, being declared after it.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    vm::test::InitTestEnvironment();
    vm::test::CScopedFakeUi ui;
    TestProgressDialogs tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_progressdialogs.moc"
