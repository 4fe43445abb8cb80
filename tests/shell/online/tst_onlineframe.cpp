// The online commands and the link-failure dialogs of the real main window, against the Keyvaro
// emulator over UDP: the commands run through their actions, message boxes are answered by the
// UI-services fake and the other dialogs by a script, as a user would answer them.
#include "common/testenv.h"
#include "kyemu/msgtypes.h"
#include "link/linkevents.h"
#include "model/assign.h"
#include "model/undo.h"
#include "model/velmorantdoc.h"
#include "shell/files/dlgfilepicker.h"
#include "shell/online/dlgicomstatus.h"
#include "shell/online/dlgsendprogress.h"
#include "shell/online/exclctlretry.h"
#include "shell/online/timedaridlg.h"
#include "shell/support/onlineframe.h"
#include "ui/support/guitest.h"

#include <QElapsedTimer>
#include <QTest>

using onlinetest::COnlineFrame;

namespace {

// Message boxes answered by a function, which may do what happens meanwhile (a notice arriving
// while the box is open).
class CHookedUi final : public IUiServices
{
public:
    explicit CHookedUi(std::function<MsgResult(const QString&)> answer) : m_answer(std::move(answer)) {}
    MsgResult MessageBox(const QString& text, MsgButtons, MsgIcon, unsigned int) override
    {
        return m_answer(text);
    }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    void Beep() override {}
    void PumpWaitingMessages() override {}

private:
    std::function<MsgResult(const QString&)> m_answer;
};

constexpr int kEditedTrunks[] = {0, 5, 17, 33, 59};

void EditFiveTrunks(CVelmorantDoc& doc)
{
    for (const int t : kEditedTrunks)
        QVERIFY(doc.SetTrunkEnd(
            CAssign(static_cast<std::uint8_t>(t % 4 + 1), ASSIGN_PL, static_cast<std::uint16_t>(100 + t)),
            true, t, true));
}

bool AnyTrunkModified(const CVelmorantDoc& doc)
{
    for (const int t : kEditedTrunks) {
        if (doc.IsTrunkModified(t))
            return true;
    }
    return false;
}

// The session messages the emulator received, in order, with runs of one type shown once.
QList<int> SessionTypes(const kyemu::Emulator& emu)
{
    static const QSet<int> kSession{kyemu::MT_REQUEST_CONTROL, kyemu::MT_BEGIN_UPDATE,
                                    kyemu::MT_SET_TRUNK_DEFS,  kyemu::MT_END_UPDATE,
                                    kyemu::MT_UPDATE_STATUS,   kyemu::MT_RELEASE_CONTROL};
    QList<int> types;
    for (const kyemu::RequestRecord& r : emu.Requests()) {
        if (kSession.contains(r.type) && (types.isEmpty() || types.last() != r.type))
            types.append(r.type);
    }
    return types;
}

// The send dialog is closed with its button once it shows a failure; its state text is kept.
void CloseFailedSend(COnlineFrame& on, QString* state)
{
    on.dialogs.On("CDlgSendProgress", [state](QDialog* dlg) {
        auto* send = static_cast<CDlgSendProgress*>(dlg);
        if (send->IsFailed()) {
            *state = send->GetStateText();
            send->reject();
        }
    });
}

} // namespace

class TestOnlineFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void connectGoesOnlineWithTheFullUpload();
    void sendChangesOfFiveTrunks();
    void deniedControl_data();
    void deniedControl();
    void refusedMessageDuringSend_data();
    void refusedMessageDuringSend();
    void linkLoss_data();
    void linkLoss();
    void linkLossDuringASend();
    void abortChangesRestoresTheKeyvarosValues();
    void closeWhileTheQuestionIsOpen_data();
    void closeWhileTheQuestionIsOpen();
    void sendFile_data();
    void sendFile();
    void anotherUnitOfTheSameSizes();
    void completionClearsOnlySentSetupChanges_data();
    void completionClearsOnlySentSetupChanges();
    void transferNoticeDuringTheFailureQuestion_data();
    void transferNoticeDuringTheFailureQuestion();
};

void TestOnlineFrame::connectGoesOnlineWithTheFullUpload()
{
    COnlineFrame on;
    QString error;
    QVERIFY2(on.Start(false, &error), qPrintable(error));
    QCOMPARE(on.app->GetMode(), MODE_FILE);
    on.emu.Update([](kyemu::DeviceState& s) {
        s.trunks[42].end1 = {3, 1, 77};
        s.intercoms[2].baudIndex = 3;
    });

    // Unsaved edits are asked about; Cancel stays in FILE mode with them.
    QVERIFY(on.Doc().SetTrunkEnd(CAssign(1, ASSIGN_PL, 5), true, 1, true));
    on.ui->answers = {MsgResult::Cancel};
    QVERIFY(on.Trigger("ID_ONLINE_CONNECT"));
    QCOMPARE(on.ui->Texts(),
             QStringList{"You are about to enter ONLINE mode.\nThere are changes that have not "
                         "been saved to file;\nthey will be lost if you continue."});
    QCOMPARE(on.app->GetMode(), MODE_FILE);

    on.ui->shown.clear();
    on.emu.ClearRequests();
    QVERIFY(on.Trigger("ID_ONLINE_CONNECT"));
    QCOMPARE(on.app->GetMode(), MODE_CONNECTING);
    QTRY_COMPARE_WITH_TIMEOUT(on.app->GetMode(), MODE_ONLINE, 5000);
    QVERIFY(on.WaitIdle());
    QCOMPARE(on.frame->windowTitle(), QStringLiteral("Velmorant - [ONLINE]"));
    // The setup was rebuilt from the Keyvaro and read whole: every trunk, the intercoms' settings.
    QVERIFY(!on.Doc().HasModifiedObjects());
    QVERIFY(*on.Doc().GetTrunkEnd(42, true) == CAssign(3, ASSIGN_PL, 77));
    QVERIFY(on.emu.WaitForRequest(kyemu::MT_GET_TRUNK_DEFS, 0));
    QVERIFY(on.emu.WaitForRequest(kyemu::MT_GET_ICOM_BAUD, 0));
    // Asked once more, and answered OK.
    QCOMPARE(on.ui->shown.size(), 1);
}

void TestOnlineFrame::sendChangesOfFiveTrunks()
{
    COnlineFrame on;
    QString error;
    QVERIFY2(on.Start(true, &error), qPrintable(error));
    EditFiveTrunks(on.Doc());
    // The Keyvaro is still storing the update when the program ends it: it asks for the status.
    on.emu.Update([](kyemu::DeviceState& s) { s.busyAnswers = 1; });
    on.emu.ClearRequests();
    on.dialogs.On("CDlgSendAllList", [](QDialog* dlg) { dlg->accept(); });

    QVERIFY(on.Trigger("ID_ONLINE_SEND_CHANGES"));
    // The progress dialog may come and go between two looks of the script.
    QCOMPARE(on.dialogs.seen.value(0), QStringLiteral("CDlgSendAllList"));
    QCOMPARE(SessionTypes(on.emu),
             (QList<int>{kyemu::MT_REQUEST_CONTROL, kyemu::MT_BEGIN_UPDATE, kyemu::MT_SET_TRUNK_DEFS,
                         kyemu::MT_END_UPDATE, kyemu::MT_UPDATE_STATUS, kyemu::MT_RELEASE_CONTROL}));
    // One message per block of 50 trunks: 0, 5, 17 and 33 travel together, 59 on its own.
    QCOMPARE(on.emu.RequestsOfType(kyemu::MT_SET_TRUNK_DEFS).size(), std::size_t{2});
    const kyemu::DeviceState state = on.emu.State();
    for (const int t : kEditedTrunks)
        QCOMPARE(state.trunks[static_cast<std::size_t>(t)].end1.index, std::uint16_t(100 + t));
    QVERIFY(!on.Doc().HasModifiedObjects());
    QVERIFY(on.ui->Texts().isEmpty());
}

void TestOnlineFrame::deniedControl_data()
{
    QTest::addColumn<bool>("bWaitOut");
    // The countdown runs out, the Keyvaro then grants control and the send completes.
    QTest::newRow("countdown, then granted") << true;
    // Abort in the countdown gives the send up: control was denied.
    QTest::newRow("abort") << false;
}

void TestOnlineFrame::deniedControl()
{
    QFETCH(bool, bWaitOut);
    COnlineFrame on;
    QString error;
    QVERIFY2(on.Start(true, &error), qPrintable(error));
    EditFiveTrunks(on.Doc());
    on.emu.Update([](kyemu::DeviceState& s) { s.controlRefusals = 1; });
    on.emu.ClearRequests();

    QStringList countdown;
    on.dialogs.On("CDlgSendAllList", [](QDialog* dlg) { dlg->accept(); });
    on.dialogs.On("CExclCtlRetry", [&countdown, bWaitOut](QDialog* dlg) {
        auto* retry = static_cast<CExclCtlRetry*>(dlg);
        countdown.append(retry->GetCountdownText());
        // Ticked by hand: no test waits ten seconds.
        for (int tick = 0; tick < (bWaitOut ? 10 : 3) && retry->isVisible(); ++tick) {
            retry->OnTimer(retry->GetTimer().GetTimerId(), 0);
            countdown.append(retry->GetCountdownText());
        }
        if (retry->isVisible())
            retry->reject();
    });
    QString failure;
    CloseFailedSend(on, &failure);

    QVERIFY(on.Trigger("ID_ONLINE_SEND_CHANGES"));
    QCOMPARE(countdown.value(0), QStringLiteral("Trying again in 10 seconds..."));
    QCOMPARE(countdown.value(3), QStringLiteral("Trying again in 7 seconds..."));
    if (bWaitOut) {
        QVERIFY(on.dialogs.seen.contains(QStringLiteral("CExclCtlRetry")));
        QVERIFY(failure.isEmpty());
        QCOMPARE(on.emu.RequestsOfType(kyemu::MT_REQUEST_CONTROL).size(), std::size_t{2});
        QCOMPARE(on.emu.RequestsOfType(kyemu::MT_SET_TRUNK_DEFS).size(), std::size_t{2});
        QVERIFY(!AnyTrunkModified(on.Doc()));
    } else {
        QCOMPARE(failure, QStringLiteral("FAILED:  Velmorant was denied exclusive control"));
        QCOMPARE(on.emu.RequestsOfType(kyemu::MT_SET_TRUNK_DEFS).size(), std::size_t{0});
        QVERIFY(AnyTrunkModified(on.Doc()));
    }
}

void TestOnlineFrame::refusedMessageDuringSend_data()
{
    QTest::addColumn<int>("nAnswer");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("bStillModified");
    QTest::newRow("abort") << int(CTimedARIDlg::RESULT_ABORT)
                           << QStringLiteral("FAILED:  the operation was aborted by the user") << true;
    // The refused reply is taken and the send goes on; the Keyvaro never stored the refused
    // messages, so the send is no success and the flags stay.
    QTest::newRow("ignore") << int(CTimedARIDlg::RESULT_IGNORE) << QStringLiteral("FAILED:  reason unknown")
                            << true;
}

void TestOnlineFrame::refusedMessageDuringSend()
{
    QFETCH(int, nAnswer);
    QFETCH(QString, failure);
    QFETCH(bool, bStillModified);
    COnlineFrame on;
    QString error;
    QVERIFY2(on.Start(true, &error), qPrintable(error));
    EditFiveTrunks(on.Doc());
    on.emu.ArmFault(kyemu::MT_SET_TRUNK_DEFS, kyemu::Fault::Nak, kyemu::FAULT_FOREVER);

    QString description;
    int questions = 0;
    on.dialogs.On("CDlgSendAllList", [](QDialog* dlg) { dlg->accept(); });
    on.dialogs.On("CTimedARIDlg", [&](QDialog* dlg) {
        auto* question = static_cast<CTimedARIDlg*>(dlg);
        description = question->GetErrorDescription();
        ++questions;
        question->done(nAnswer);
    });
    QString shown;
    CloseFailedSend(on, &shown);

    QVERIFY(on.Trigger("ID_ONLINE_SEND_CHANGES"));
    QVERIFY(questions >= 1);
    QCOMPARE(description,
             QStringLiteral("A NAK was received for message type 9 (0x09).\nThis could indicate a "
                            "mismatch in capabilities\nbetween Velmorant and the Keyvaro."));
    QCOMPARE(shown, failure);
    QCOMPARE(AnyTrunkModified(on.Doc()), bStillModified);
    // Control was given back either way.
    QTRY_VERIFY_WITH_TIMEOUT(!on.emu.RequestsOfType(kyemu::MT_RELEASE_CONTROL).empty(), 3000);
}

void TestOnlineFrame::linkLoss_data()
{
    QTest::addColumn<bool>("bEdits");
    // "restore": the emulator comes back; "cancel": the user gives up in Connection Status.
    QTest::addColumn<QString>("ending");
    // The answer to the question about unsent edits (Yes keep, No discard, Cancel go on waiting).
    QTest::addColumn<int>("nKeep");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("bEditsKept");

    QTest::newRow("restored") << false << "restore" << int(MsgResult::Ok) << int(MODE_ONLINE) << false;
    QTest::newRow("restored with edits")
        << true << "restore" << int(MsgResult::Ok) << int(MODE_ONLINE) << true;
    QTest::newRow("cancel") << false << "cancel" << int(MsgResult::Ok) << int(MODE_FILE) << false;
    QTest::newRow("cancel, keep edits") << true << "cancel" << int(MsgResult::Yes) << int(MODE_FILE) << true;
    QTest::newRow("cancel, discard edits")
        << true << "cancel" << int(MsgResult::No) << int(MODE_FILE) << false;
    QTest::newRow("cancel, then wait")
        << true << "cancel" << int(MsgResult::Cancel) << int(MODE_ONLINE) << true;
}

void TestOnlineFrame::linkLoss()
{
    QFETCH(bool, bEdits);
    QFETCH(QString, ending);
    QFETCH(int, nKeep);
    QFETCH(int, mode);
    QFETCH(bool, bEditsKept);
    COnlineFrame on;
    QString error;
    QVERIFY2(on.Start(true, &error), qPrintable(error));
    if (bEdits)
        EditFiveTrunks(on.Doc());
    CDlgIcomStatus::ResetLostConnectionCount();

    QStringList texts;
    bool bCancelled = false;
    on.ui->answers = {static_cast<MsgResult>(nKeep)};
    on.dialogs.On("CDlgIcomStatus", [&](QDialog* dlg) {
        auto* status = static_cast<CDlgIcomStatus*>(dlg);
        if (texts.isEmpty() || texts.last() != status->GetText())
            texts.append(status->GetText());
        if (status->GetConnected() == CDlgIcomStatus::STATE_RESTORED) {
            // Its ten seconds, ticked by hand.
            status->OnTimer(status->GetTimer().GetTimerId(), 0);
            return;
        }
        if (ending == QLatin1String("cancel") && !bCancelled) {
            bCancelled = true;
            status->reject();
            if (status->isVisible())
                on.emu.Revive(true); // the user chose to go on waiting
            return;
        }
        if (!on.emu.IsAlive())
            on.emu.Revive(true);
    });

    on.emu.Kill();
    QTRY_VERIFY_WITH_TIMEOUT(!on.dialogs.seen.isEmpty() && !on.frame->GetConnectionDialog(), 10000);
    QCOMPARE(on.dialogs.seen, QStringList{"CDlgIcomStatus"});
    const QString lost =
        QStringLiteral("Warning: Lost connection with the Keyvaro. Velmorant will automatically try "
                       "to reconnect in the background, or press 'Cancel' to enter file mode.");
    const QString restored = QStringLiteral(
        "Warning: Lost contact with the Keyvaro, but the connection was automatically restored.");
    QCOMPARE(texts.value(0), lost);
    QCOMPARE(texts.size() > 1 && texts.last() == restored, mode == MODE_ONLINE);
    QCOMPARE(CDlgIcomStatus::GetLostConnectionCount(), 1);
    QCOMPARE(on.app->GetMode(), static_cast<AppMode>(mode));
    QCOMPARE(AnyTrunkModified(on.Doc()), bEditsKept);
    if (mode == MODE_FILE)
        QCOMPARE(on.frame->windowTitle(), QStringLiteral("Velmorant - [Untitled]"));
    // Only the question about unsent edits is asked, and only when there are some to lose.
    QCOMPARE(on.ui->shown.size(), ending == QLatin1String("cancel") && bEdits ? 1 : 0);
    if (!on.ui->shown.isEmpty())
        QVERIFY(
            on.ui->shown.front().text.startsWith(QLatin1String("There are changes that have not been sent")));
    if (bEditsKept && mode == MODE_FILE)
        QCOMPARE(on.Doc().GetTrunkEnd(17, true)->GetIndex(), 117);
}

// The link goes while the Keyvaro stores a send; the user gives up in Connection Status and keeps
// the edits: the send ends as failed by the lost link, and the edits stay marked in FILE mode.
void TestOnlineFrame::linkLossDuringASend()
{
    COnlineFrame on;
    QString error;
    QVERIFY2(on.Start(true, &error), qPrintable(error));
    EditFiveTrunks(on.Doc());
    on.emu.Update([](kyemu::DeviceState& s) { s.busyAnswers = 1000; });
    on.ui->answers = {MsgResult::Yes};

    on.dialogs.On("CDlgSendAllList", [](QDialog* dlg) { dlg->accept(); });
    QString failure;
    on.dialogs.On("CDlgSendProgress", [&](QDialog* dlg) {
        auto* send = static_cast<CDlgSendProgress*>(dlg);
        if (send->IsFailed()) {
            failure = send->GetStateText();
            send->reject();
        } else if (on.emu.IsAlive() && !on.emu.RequestsOfType(kyemu::MT_UPDATE_STATUS).empty()) {
            on.emu.Kill();
        }
    });
    on.dialogs.On("CDlgIcomStatus", [](QDialog* dlg) { dlg->reject(); });

    QVERIFY(on.Trigger("ID_ONLINE_SEND_CHANGES"));
    QVERIFY(on.dialogs.seen.contains(QStringLiteral("CDlgIcomStatus")));
    QCOMPARE(failure, QStringLiteral("FAILED:  lost communication with the Keyvaro"));
    QCOMPARE(on.app->GetMode(), MODE_FILE);
    QVERIFY(AnyTrunkModified(on.Doc()));
    QCOMPARE(on.frame->windowTitle(), QStringLiteral("Velmorant - [Untitled]"));
}

void TestOnlineFrame::abortChangesRestoresTheKeyvarosValues()
{
    COnlineFrame on;
    QString error;
    QVERIFY2(on.Start(true, &error), qPrintable(error));
    const CAssign keyvaros = *on.Doc().GetTrunkEnd(17, true);
    EditFiveTrunks(on.Doc());
    QVERIFY(!(*on.Doc().GetTrunkEnd(17, true) == keyvaros));

    on.ui->answers = {MsgResult::Cancel};
    QVERIFY(on.Trigger("ID_ONLINE_ABORT_CHANGES"));
    QVERIFY(AnyTrunkModified(on.Doc()));

    on.ui->shown.clear();
    QVERIFY(on.Trigger("ID_ONLINE_ABORT_CHANGES"));
    QCOMPARE(on.ui->Texts(), QStringList{"All changes that have not been sent to the Keyvaro will be lost."});
    QVERIFY(!on.Doc().HasModifiedObjects());
    // The screens get the Keyvaro's own values back, not the ones typed.
    QTRY_VERIFY_WITH_TIMEOUT(*on.Doc().GetTrunkEnd(17, true) == keyvaros, 5000);
    QVERIFY(on.WaitIdle());
    for (const int t : kEditedTrunks)
        QCOMPARE(on.Doc().GetTrunkEnd(t, true)->GetIndex(),
                 int(on.emu.State().trunks[std::size_t(t)].end1.index));
}

void TestOnlineFrame::closeWhileTheQuestionIsOpen_data()
{
    QTest::addColumn<bool>("bWindow");
    QTest::newRow("the window closes") << true;
    QTest::newRow("the link closes") << false;
}

void TestOnlineFrame::closeWhileTheQuestionIsOpen()
{
    QFETCH(bool, bWindow);
    COnlineFrame on;
    QString error;
    QVERIFY2(on.Start(true, &error), qPrintable(error));
    EditFiveTrunks(on.Doc());
    on.emu.ArmFault(kyemu::MT_SET_TRUNK_DEFS, kyemu::Fault::Nak, kyemu::FAULT_FOREVER);

    qint64 closeMs = -1;
    bool bQuestionEnded = false;
    on.dialogs.On("CDlgSendAllList", [](QDialog* dlg) { dlg->accept(); });
    on.dialogs.On("CTimedARIDlg", [&](QDialog* dlg) {
        if (closeMs >= 0)
            return;
        QPointer<QDialog> question = dlg;
        QElapsedTimer clock;
        clock.start();
        if (bWindow) {
            on.ui->defaultAnswer = MsgResult::Ok; // "changes not sent": exit anyway
            QVERIFY(on.frame->close());
            on.DataMgr().Close();
        } else {
            on.DataMgr().Close();
        }
        closeMs = clock.elapsed();
        // The question closes by itself: there is no one left to answer.
        bQuestionEnded = QTest::qWaitFor([&question] { return !question || !question->isVisible(); }, 3000);
    });
    on.dialogs.On("CDlgSendProgress", [&](QDialog* dlg) {
        if (closeMs >= 0)
            dlg->reject();
    });

    QVERIFY(on.Trigger("ID_ONLINE_SEND_CHANGES"));
    QVERIFY(closeMs >= 0);
    QVERIFY2(closeMs < 1000, qPrintable(QString::number(closeMs)));
    QVERIFY(bQuestionEnded);
    QVERIFY(!on.DataMgr().IsOpen());
    QVERIFY(AnyTrunkModified(on.Doc()));
}

void TestOnlineFrame::sendFile_data()
{
    QTest::addColumn<bool>("bSend");
    QTest::newRow("sent") << true;
    // The file's values are dropped, and the Keyvaro's own are read back.
    QTest::newRow("list cancelled") << false;
}

void TestOnlineFrame::sendFile()
{
    QFETCH(bool, bSend);
    COnlineFrame on;
    QString error;
    QVERIFY2(on.Start(true, &error), qPrintable(error));

    // A file whose trunks differ from the Keyvaro's.
    const QString path = QStringLiteral(VM_FIXTURES_DIR "/setupfile/golden-sample-full.vmq");
    on.emu.ClearRequests();

    on.dialogs.On("CDlgOpenFile", [&path](QDialog* dlg) {
        auto* picker = static_cast<CDlgFilePicker*>(dlg);
        QCOMPARE(picker->windowTitle(), QStringLiteral("Send"));
        picker->selectFile(path);
        dlg->accept();
    });
    // Shown when the file's configuration record differs from the Keyvaro's in any detail.
    on.dialogs.On("CDlgFileDescription", [](QDialog* dlg) { dlg->accept(); });
    int nModified = 0;
    on.dialogs.On("CDlgSendAllList", [bSend, &on, &nModified](QDialog* dlg) {
        for (int t = 0; t < 60; ++t)
            nModified += on.Doc().IsTrunkModified(t) ? 1 : 0;
        if (bSend)
            dlg->accept();
        else
            dlg->reject();
    });
    QVERIFY(on.Trigger("ID_ONLINE_SEND_FILE"));
    QCOMPARE(on.dialogs.seen.value(0), QStringLiteral("CDlgOpenFile"));
    QVERIFY(on.dialogs.seen.contains(QStringLiteral("CDlgSendAllList")));
    QVERIFY(on.ui->Texts().isEmpty());
    QVERIFY(!on.Doc().HasModifiedObjects());
    QVERIFY(on.WaitIdle());
    // The file's values arrived as pending changes.
    QVERIFY(nModified > 0);
    const kyemu::DeviceState state = on.emu.State();
    if (bSend)
        QVERIFY(!on.emu.RequestsOfType(kyemu::MT_SET_TRUNK_DEFS).empty());
    else
        QVERIFY(on.emu.RequestsOfType(kyemu::MT_SET_TRUNK_DEFS).empty());
    // Sent or dropped, the setup shows what the Keyvaro has.
    for (int t = 0; t < 60; ++t)
        QCOMPARE(on.Doc().GetTrunkEnd(t, true)->GetIndex(), int(state.trunks[std::size_t(t)].end1.index));
}

// The link turned to another Keyvaro with the same sizes: its setup replaces the old unit's, the
// unsent edits and the undo history of the old one go, and nothing of them reaches the new unit.
void TestOnlineFrame::anotherUnitOfTheSameSizes()
{
    COnlineFrame on;
    QString error;
    QVERIFY2(on.Start(true, &error), qPrintable(error));
    kyemu::Emulator other(kyemu::Preset::Small);
    other.Update([](kyemu::DeviceState& s) { s.trunks[17].end1 = {2, 1, 222}; });
    QVERIFY2(other.StartUdp(&error), qPrintable(error));
    QVERIFY(other.UdpAddress() != on.emu.UdpAddress());
    EditFiveTrunks(on.Doc());
    on.frame->GetHistory().PushUndo(
        std::make_unique<CUndoObject>(CObjSpec(), CObjSpec(), QStringLiteral("x"), true));
    QVERIFY(on.frame->GetHistory().CanUndo());

    const CSettings& settings = on.app->Settings();
    QVERIFY(on.app->ConfigureComm(QStringLiteral("NET:"), settings.BaudRate, other.UdpAddress(),
                                  static_cast<std::uint16_t>(settings.UDPTxPort),
                                  static_cast<std::uint16_t>(settings.UDPRxPort)));
    QTRY_COMPARE_WITH_TIMEOUT(on.app->GetMode(), MODE_ONLINE, 5000);
    QVERIFY(on.WaitIdle());
    QVERIFY(*on.Doc().GetTrunkEnd(17, true) == CAssign(2, ASSIGN_PL, 222));
    QVERIFY(!on.Doc().HasModifiedObjects());
    QVERIFY(!on.frame->GetHistory().CanUndo());
    QVERIFY(other.RequestsOfType(kyemu::MT_SET_TRUNK_DEFS).empty());
    QVERIFY(other.WaitForRequest(kyemu::MT_GET_ICOM_BAUD, 0));
}

void TestOnlineFrame::completionClearsOnlySentSetupChanges_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("bCleared");
    QTest::newRow("setup sent") << int(SENDCOMPLETE_SETUP_SENT) << true;
    // The maintenance-mode commands carry no setup change.
    QTest::newRow("commands sent") << int(SENDCOMPLETE_COMMANDS_SENT) << false;
    QTest::newRow("failed") << int(SENDCOMPLETE_FAILED) << false;
}

void TestOnlineFrame::completionClearsOnlySentSetupChanges()
{
    QFETCH(int, code);
    QFETCH(bool, bCleared);
    COnlineFrame on;
    QString error;
    QVERIFY2(on.Start(true, &error), qPrintable(error));
    EditFiveTrunks(on.Doc());
    // The notice of a send whose dialog has gone.
    on.frame->OnLinkMessage(UWM_SEND_COMPLETE, code, 0);
    QCOMPARE(AnyTrunkModified(on.Doc()), !bCleared);
}

void TestOnlineFrame::transferNoticeDuringTheFailureQuestion_data()
{
    QTest::addColumn<bool>("bEdits");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("mode");
    const QString follow =
        QStringLiteral("A transfer of control has occurred in the Keyvaro!\nChoose RETRY to attempt to "
                       "connect to the sibling, or\nchoose CANCEL to enter FILE mode");
    const QString lost =
        follow + QStringLiteral("\n\nThere are changes that will be LOST if you cannot re-connect!");
    const QString now =
        QStringLiteral("A transfer of control has occurred. Velmorant is now\n communicating with the "
                       "new Active Keyvaro.");
    QTest::newRow("retry: told afterwards")
        << false << int(MsgResult::Retry) << QStringList{follow, now} << int(MODE_ONLINE);
    QTest::newRow("retry with edits")
        << true << int(MsgResult::Retry) << QStringList{lost, now} << int(MODE_ONLINE);
    QTest::newRow("cancel: dropped") << false << int(MsgResult::Cancel) << QStringList{follow}
                                     << int(MODE_FILE);
}

void TestOnlineFrame::transferNoticeDuringTheFailureQuestion()
{
    QFETCH(bool, bEdits);
    QFETCH(int, answer);
    QFETCH(QStringList, texts);
    QFETCH(int, mode);
    COnlineFrame on;
    QString error;
    QVERIFY2(on.Start(true, &error), qPrintable(error));
    if (bEdits)
        EditFiveTrunks(on.Doc());
    QStringList shown;
    CMainFrame* frame = on.frame;
    SetUiServices(std::make_unique<CHookedUi>([&](const QString& text) {
        shown.append(text);
        if (shown.size() == 1) {
            // The status reply of the new unit announces the handover while the question is open.
            frame->OnLinkMessage(UWM_TRANSFER_OF_CONTROL, 0, 0);
            return static_cast<MsgResult>(answer);
        }
        return MsgResult::Ok;
    }));
    frame->OnLinkMessage(UWM_COMM_FAILURE, COMMFAIL_TRANSFER, 0);
    SetUiServices(std::make_unique<vm::test::CFakeUiServices>());
    QCOMPARE(shown, texts);
    QCOMPARE(on.app->GetMode(), static_cast<AppMode>(mode));
    QVERIFY(!on.DataMgr().IsPaused());
}

VM_GUI_TEST_MAIN(TestOnlineFrame)
#include "tst_onlineframe.moc"
