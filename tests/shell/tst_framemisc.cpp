// The main frame's smaller commands against the emulated Keyvaro over UDP: maintenance mode,
// logging on and off (and the link leaving the user's Off alone), the log file that cannot be
// written, Error Information with its check box, the diagnostic screens and windows, and the
// Configuration sheet's link that asks for none or cannot be opened.
#include "common/fakeuiservices.h"
#include "kyemu/emulator.h"
#include "kyemu/msgtypes.h"
#include "link/datamgr.h"
#include "model/fieldids.h"
#include "model/hints.h"
#include "model/keyvaroconfig.h"
#include "model/objspec.h"
#include "model/velmorantdoc.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/ui/commandgate.h"
#include "platform/ui/commands.h"
#include "platform/ui/commandset.h"
#include "screens/select/pickers.h"
#include "shell/config/preferencessheet.h"
#include "shell/files/extmessagebox.h"
#include "shell/files/support/dialogdriver.h"
#include "shell/frame_misc.h"
#include "shell/mainframe.h"
#include "shell/online/dlgicomstatus.h"
#include "shell/online/dlgsendprogress.h"
#include "shell/velmorantapp.h"
#include "tools/commstats/dlgcommstatus.h"
#include "tools/console/cmdlineview.h"
#include "tools/log/logfilterview.h"
#include "tools/log/logmodel.h"
#include "tools/log/logview.h"
#include "tools/status/dlgkyversion.h"
#include "tools/status/kystatusview.h"
#include "ui/support/guitest.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

using filestest::WhenModal;
using vm::test::CScopedFakeUi;

namespace {

const QString kCommSection = QStringLiteral("Settings\\Communication");
const QString kStartupSection = QStringLiteral("Settings\\Startup and Shutdown");

void SpinEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Ends whatever modal window is still open after a few seconds, so that a send that never
// completes fails the case instead of hanging it.
class CModalGuard
{
public:
    explicit CModalGuard(int ms = 8000)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                m_bFired = true;
                dlg->done(QDialog::Rejected);
            }
        });
        m_timer.start(ms);
    }
    bool Fired() const { return m_bFired; }

private:
    QTimer m_timer;
    bool m_bFired = false;
};

} // namespace

class TestFrameMisc : public QObject
{
    Q_OBJECT

private:
    bool Run(unsigned int nID) { return m_app->CommandGate()->Dispatch(nID); }
    CVelmorantDoc& Doc() const { return m_frame->GetDocument(); }
    CKYDataMgr& DataMgr() const { return m_app->DataMgr(); }

    // Sets or clears maintenance mode on one trunk through the menu command, the picker and the
    // mode-change progress; false when the picker or the progress did not run to the end.
    bool ChangeTrunkMode(unsigned int nID, int trunk)
    {
        bool bPicked = false;
        const auto picker = WhenModal([&](QWidget* w) {
            auto* dlg = qobject_cast<CDlgTrunkSelect*>(w);
            if (!dlg)
                return;
            const int index = dlg->GetCombo()->findData(trunk);
            if (index < 0)
                return;
            dlg->GetCombo()->setCurrentIndex(index);
            Q_EMIT dlg->GetCombo()->activated(index);
            bPicked = true;
            dlg->accept();
        });
        // The progress may end before a watch would see it: its window is looked at as it closes.
        int nProgressResult = -1;
        QString progressState;
        CModalGuard guard;
        const QMetaObject::Connection shown =
            connect(qApp, &QApplication::focusChanged, this, [&](QWidget*, QWidget* now) {
                auto* send = now ? qobject_cast<CDlgSendProgress*>(now->window()) : nullptr;
                if (send && nProgressResult == -1) {
                    nProgressResult = 0;
                    connect(send, &QDialog::finished, this, [&, send](int result) {
                        nProgressResult = result;
                        progressState = send->GetStateText();
                    });
                }
            });
        const bool bRan = Run(nID);
        disconnect(shown);
        if (nProgressResult != CDlgSendProgress::RESULT_COMPLETE)
            qWarning("the mode-change progress ended with %d: %s", nProgressResult,
                     qPrintable(progressState));
        return bRan && bPicked && nProgressResult == CDlgSendProgress::RESULT_COMPLETE && !guard.Fired();
    }

    CScopedFakeUi m_ui;
    kyemu::Emulator m_emu{kyemu::Preset::Small};
    std::unique_ptr<CVelmorantApp> m_app;
    CMainFrame* m_frame = nullptr;
    QString m_logFolder;

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_emu.StartUdp(&error), qPrintable(error));
        CProfile& profile = CProfile::Instance();
        profile.WriteProfileString(kCommSection, QStringLiteral("ComPort"), QStringLiteral("NET:"));
        profile.WriteProfileString(kCommSection, QStringLiteral("IPAddress"), m_emu.UdpAddress());
        profile.WriteProfileInt(kStartupSection, QStringLiteral("AutoConnect"), 1);
        profile.WriteProfileInt(kStartupSection, QStringLiteral("ConfirmExit"), 0);
        m_logFolder = QDir(vm::test::TempDir()).filePath(QStringLiteral("framemisc-logs"));
        QDir(m_logFolder).removeRecursively();

        m_app = std::make_unique<CVelmorantApp>(theDataMgr());
        QVERIFY(m_app->InitInstance());
        m_frame = qobject_cast<CMainFrame*>(m_app->GetMainWnd());
        QVERIFY(m_frame);
        m_app->Settings().AllowMaintenanceMode = true;
        m_app->Settings().SetLogFileDirectory(m_logFolder);
        QTRY_COMPARE_WITH_TIMEOUT(m_app->GetMode(), MODE_ONLINE, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(DataMgr().CountPendingRequests() == 0, 10000);
        QVERIFY(theKeyvaroConfig().HasFlag(CKeyvaroConfig::TksupvSupport));
    }

    void cleanupTestCase()
    {
        if (m_app) {
            m_frame->CloseWithoutQuestions();
            m_app->ExitInstance();
        }
        m_app.reset();
        m_emu.Stop();
    }

    void init()
    {
        m_ui->shown.clear();
        m_ui->answers.clear();
        m_ui->defaultAnswer = MsgResult::Ok;
    }

    // Two trunks go into maintenance and one comes back; the setup edits made meanwhile stay marked
    // as changes, since the trunk modes carry none of them.
    void maintenanceModeKeepsTheOtherEdits()
    {
        QCOMPARE(m_app->GetMode(), MODE_ONLINE);
        Doc().SetFieldModified(CTrunkSpec(5, FLD_TRUNK_END1), true);
        Doc().SetFieldModified(CTrunkSpec(9, FLD_TRUNK_END2), true);
        QVERIFY(Doc().HasModifiedObjects());

        m_emu.ClearRequests();
        QVERIFY(ChangeTrunkMode(ID_TRUNK_SET_MAINTENANCE_MODE, 2));
        QVERIFY(ChangeTrunkMode(ID_TRUNK_SET_MAINTENANCE_MODE, 7));
        kyemu::DeviceState state = m_emu.State();
        QVERIFY(state.trunks[2].state & kyemu::TRUNK_MAINTENANCE);
        QVERIFY(state.trunks[7].state & kyemu::TRUNK_MAINTENANCE);
        QVERIFY(!(state.trunks[5].state & kyemu::TRUNK_MAINTENANCE));
        QCOMPARE(m_emu.RequestsOfType(kyemu::MT_SET_TRUNK_MODE).size(), std::size_t{2});
        // Nothing of the setup went out with them.
        QVERIFY(m_emu.RequestsOfType(kyemu::MT_SET_TRUNK_DEFS).empty());
        QCOMPARE(DataMgr().GetLastSendResult(), SENDCOMPLETE_COMMANDS_SENT);

        QVERIFY(ChangeTrunkMode(ID_TRUNK_CLEAR_MAINTENANCE_MODE, 2));
        state = m_emu.State();
        QVERIFY(!(state.trunks[2].state & kyemu::TRUNK_MAINTENANCE));
        QVERIFY(state.trunks[7].state & kyemu::TRUNK_MAINTENANCE);

        QVERIFY(Doc().IsFieldModified(CTrunkSpec(5, FLD_TRUNK_END1)));
        QVERIFY(Doc().IsFieldModified(CTrunkSpec(9, FLD_TRUNK_END2)));
        QCOMPARE(Doc().FindFirstModifiedTrunk(), 5);
        Doc().ClearAllModified();
    }

    // Clear Allocations asks the Keyvaro to clear the chosen intercom's allocations, or everyone's
    // in one request.
    void clearAllocations_data()
    {
        QTest::addColumn<int>("intercom");
        QTest::addColumn<int>("wire"); // the intercom byte of the request
        QTest::newRow("intercom 2") << 2 << 2;
        QTest::newRow("all") << int(CDlgItemSelect::ITEM_ALL) << 31;
    }

    void clearAllocations()
    {
        QFETCH(int, intercom);
        QFETCH(int, wire);
        QTRY_VERIFY_WITH_TIMEOUT(DataMgr().CountPendingRequests() == 0, 5000);
        m_emu.ClearRequests();
        bool bPicked = false;
        const auto picker = WhenModal([&](QWidget* w) {
            auto* dlg = qobject_cast<CDlgIcomSelect*>(w);
            if (!dlg)
                return;
            const int index = dlg->GetCombo()->findData(intercom);
            if (index < 0)
                return;
            dlg->GetCombo()->setCurrentIndex(index);
            Q_EMIT dlg->GetCombo()->activated(index);
            bPicked = true;
            dlg->accept();
        });
        QVERIFY(Run(ID_TRUNK_CLEAR_ALLOCATIONS));
        QVERIFY(bPicked);
        QVERIFY(m_emu.WaitForRequest(kyemu::MT_CLEAR_ALLOCATIONS, 5000));
        QTRY_VERIFY_WITH_TIMEOUT(DataMgr().CountPendingRequests() == 0, 5000);
        const std::vector<kyemu::RequestRecord> sent = m_emu.RequestsOfType(kyemu::MT_CLEAR_ALLOCATIONS);
        QCOMPARE(sent.size(), std::size_t{1});
        QVERIFY(!sent.front().payload.isEmpty());
        QCOMPARE(int(static_cast<unsigned char>(sent.front().payload.at(0))), wire);
    }

    // A link lost while the trunk modes go out fails the progress, and Connection Status shows
    // until the Keyvaro answers again; the setup stays ONLINE and requests flow afterwards.
    void maintenanceModeOverALostLink()
    {
        QTRY_VERIFY_WITH_TIMEOUT(DataMgr().CountPendingRequests() == 0, 5000);
        m_emu.ArmFault(kyemu::MT_SET_TRUNK_MODE, kyemu::Fault::Delay, 1, 1500);
        bool bFailedShown = false;
        bool bRestored = false;
        std::unique_ptr<filestest::CModalWatch> progress;
        const auto picker = WhenModal([&](QWidget* w) {
            auto* dlg = qobject_cast<CDlgTrunkSelect*>(w);
            if (!dlg)
                return;
            const int index = dlg->GetCombo()->findData(11);
            dlg->GetCombo()->setCurrentIndex(index);
            Q_EMIT dlg->GetCombo()->activated(index);
            progress = WhenModal([&](QWidget* shown) {
                auto* send = qobject_cast<CDlgSendProgress*>(shown);
                if (!send)
                    return;
                m_emu.Kill();
                QTRY_VERIFY_WITH_TIMEOUT(send->IsFailed(), 15000);
                bFailedShown = send->GetStateText().contains(QStringLiteral("FAILED"));
                send->reject();
            });
            dlg->accept();
        });
        // Connection Status brings the Keyvaro back and, once it answers, is closed without its
        // closing delay.
        QTimer statusWatch;
        statusWatch.setInterval(10);
        QObject::connect(&statusWatch, &QTimer::timeout, [&] {
            auto* status = qobject_cast<CDlgIcomStatus*>(QApplication::activeModalWidget());
            if (!status || !status->isVisible())
                return;
            if (!m_emu.IsAlive()) {
                m_emu.Revive();
            } else if (status->GetConnected() == CDlgIcomStatus::STATE_RESTORED) {
                bRestored = true;
                status->OnTimer(status->GetTimer().GetTimerId(), 0);
            }
        });
        statusWatch.start();
        CModalGuard guard(40000);
        QVERIFY(Run(ID_TRUNK_SET_MAINTENANCE_MODE));
        QTRY_VERIFY_WITH_TIMEOUT(bRestored && !QApplication::activeModalWidget(), 30000);
        QVERIFY(!guard.Fired());
        QVERIFY(bFailedShown);
        QCOMPARE(m_app->GetMode(), MODE_ONLINE);
        // Requests flow again.
        QTRY_VERIFY_WITH_TIMEOUT(DataMgr().GetSessionState() == SESSION_READY, 10000);
        m_emu.ClearRequests();
        DataMgr().RequestFirmwareVersion();
        QVERIFY(m_emu.WaitForRequest(kyemu::MT_GET_FIRMWARE_VERSION, 5000));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->IsControllerPresent(), 5000);
    }

    // A picker answered with Cancel sends nothing.
    void cancelledPickerSendsNothing()
    {
        m_emu.ClearRequests();
        const auto cancel = WhenModal([](QWidget* w) {
            if (auto* dlg = qobject_cast<QDialog*>(w))
                dlg->reject();
        });
        QVERIFY(Run(ID_TRUNK_SET_MAINTENANCE_MODE));
        SpinEventLoop(100);
        QVERIFY(m_emu.RequestsOfType(kyemu::MT_SET_TRUNK_MODE).empty());
    }

    // Logging On sets the clock, switches logging on and asks for it back; Off switches it off.
    // Records that arrive after Off are fetched but do not switch logging on again.
    void loggingOnAndOff()
    {
        m_emu.ClearRequests();
        QVERIFY(Run(ID_DIAGNOSTICS_LOGGING_ON));
        QCOMPARE(m_app->GetLogging(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(m_emu.State().logging, 5000);
        QVERIFY(m_emu.WaitForRequest(kyemu::MT_GET_LOGGING, 5000));
        QCOMPARE(m_emu.RequestsOfType(kyemu::MT_SET_CLOCK).size(), std::size_t{1});
        QVERIFY(!m_app->IsCommandEnabled(ID_DIAGNOSTICS_LOGGING_ON));
        // "Enable Logging" shows its check mark while logging is on.
        QAction* toggle = m_app->Commands()->Action(ID_DIAGNOSTICS_TOGGLE_LOGGING);
        QVERIFY(toggle);
        // The check mark follows at the next update pass.
        QTRY_VERIFY_WITH_TIMEOUT((m_app->CommandGate()->UpdatePass(), toggle->isChecked()), 5000);

        m_emu.ClearRequests();
        QVERIFY(Run(ID_DIAGNOSTICS_TOGGLE_LOGGING));
        QCOMPARE(m_app->GetLogging(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!m_emu.State().logging, 5000);
        QVERIFY(m_emu.WaitForRequest(kyemu::MT_GET_LOGGING, 5000));
        // The clock is set only when logging goes on.
        QVERIFY(m_emu.RequestsOfType(kyemu::MT_SET_CLOCK).empty());
        QTRY_VERIFY_WITH_TIMEOUT((m_app->CommandGate()->UpdatePass(), !toggle->isChecked()), 5000);

        m_emu.ClearRequests();
        m_emu.Update([](kyemu::DeviceState& s) {
            s.logRecords.push_back(QStringLiteral("261219 101500 TRUNK 12 ALLOCATED AFTER OFF"));
        });
        QTRY_COMPARE_WITH_TIMEOUT(m_emu.State().deliveredLogRecords.size(), std::size_t{1}, 5000);
        // A few more polls see no record waiting; logging stays off.
        QTRY_VERIFY_WITH_TIMEOUT(m_emu.RequestsOfType(kyemu::MT_STATUS).size() +
                                         m_emu.RequestsOfType(kyemu::MT_LINK_CONTROL_UDP).size() >=
                                     3,
                                 5000);
        SpinEventLoop(50);
        QCOMPARE(m_app->GetLogging(), 0);
        QVERIFY(!m_emu.State().logging);
        for (const kyemu::RequestRecord& request : m_emu.RequestsOfType(kyemu::MT_SET_LOGGING))
            QCOMPARE(request.payload, QByteArray(1, '\0'));

        // The user's On holds again.
        QVERIFY(Run(ID_DIAGNOSTICS_TOGGLE_LOGGING));
        QTRY_VERIFY_WITH_TIMEOUT(m_emu.State().logging, 5000);
        QVERIFY(!m_app->IsLoggingHeldOff());
    }

    // A record whose file cannot be written is told once, and is not announced to the log viewer
    // as written.
    void logRecordThatCannotBeWritten()
    {
        // A plain file where the folder should be: nothing can be created below it.
        const QString blocker = QDir(vm::test::TempDir()).filePath(QStringLiteral("framemisc-blocker"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        m_app->Settings().SetLogFileDirectory(blocker + QStringLiteral("/logs"));
        QSignalSpy hints(&Doc(), &CVelmorantDoc::UpdateAllViews);

        QVERIFY(!m_frame->WriteLogRecord(QStringLiteral("261219 101501 TRUNK 3 RELEASED")));
        m_emu.Update([](kyemu::DeviceState& s) {
            s.logRecords.push_back(QStringLiteral("261219 101502 TRUNK 4 RELEASED"));
            s.logRecords.push_back(QStringLiteral("261219 101503 TRUNK 5 RELEASED"));
        });
        QTRY_COMPARE_WITH_TIMEOUT(m_emu.State().deliveredLogRecords.size(), std::size_t{3}, 5000);
        SpinEventLoop(100);
        QCOMPARE(m_ui->shown.size(), 1);
        QVERIFY2(m_ui->shown.front().text.contains(QStringLiteral("framemisc-blocker")),
                 qPrintable(m_ui->shown.front().text));
        for (const QList<QVariant>& hint : hints)
            QVERIFY(hint.at(1).toInt() != kyemu::MT_GET_LOG);

        // Written again once the folder can be made.
        m_app->Settings().SetLogFileDirectory(m_logFolder);
        QVERIFY(m_frame->WriteLogRecord(QStringLiteral("261219 101504 TRUNK 6 RELEASED")));
        QVERIFY(QFile::exists(QDir(m_logFolder).filePath(QStringLiteral("20261219.KYL"))));
    }

    // Error Information shows the waiting error; the ticked box suppresses it and a box opened
    // again starts ticked; the command closes once nothing waits.
    void errorInformationWithSuppression()
    {
        CAppServices& services = m_app->Services();
        services.SetErrorSuppressed(8, false);
        for (const bool tick : {true, false}) {
            services.ReportValidationError(8, QStringLiteral("Error eight."), false);
            QVERIFY(m_app->IsCommandEnabled(ID_HELP_ERROR_INFORMATION));
            bool bShown = false;
            const auto answer = WhenModal([&](QWidget* w) {
                auto* box = qobject_cast<CExtMessageBoxDlg*>(w);
                if (!box)
                    return;
                bShown = true;
                QVERIFY(box->CheckBox());
                // Ticked when opened for an error suppressed before.
                QCOMPARE(box->CheckBox()->isChecked(), !tick);
                if (box->CheckBox()->isChecked() != tick)
                    box->CheckBox()->click();
                box->Button(IDOK)->click();
            });
            QVERIFY(Run(ID_HELP_ERROR_INFORMATION));
            QVERIFY(bShown);
            QCOMPARE(services.IsErrorSuppressed(8), tick);
            QCOMPARE(m_app->Settings().IsErrorSuppressed(8), tick);
            QCOMPARE(services.GetLastErrorNumber(), -1);
            QVERIFY(!m_app->IsCommandEnabled(ID_HELP_ERROR_INFORMATION));
        }
    }

    // The status screen asks for both units' link status and error counters on its timers while
    // ONLINE, and for nothing in FILE mode; a clear of the counters is followed by a new request.
    void statusScreen()
    {
        QVERIFY(Run(ID_DIAGNOSTICS_STATUS));
        auto* view = qobject_cast<CKYStatusView*>(m_frame->GetMainView());
        QVERIFY(view);
        QCOMPARE(view->GetGridCtrl()->GetRowCount(), CVelmorantGridCtrl::kFixedRows + CKYStatusView::kRows);
        QCOMPARE(view->GetGridCtrl()->GetColumnCount(), CKYStatusView::kColumns);
        QVERIFY(view->GetStatusTimer().IsRunning());
        QVERIFY(view->GetErrorsTimer().IsRunning());
        // Ticked by hand from here.
        view->GetStatusTimer().Stop();
        view->GetErrorsTimer().Stop();
        const auto tick = [](CWndTimer& timer) { Q_EMIT timer.ticked(timer.GetTimerId(), 0); };

        m_app->SetMode(MODE_FILE);
        QTRY_VERIFY_WITH_TIMEOUT(DataMgr().CountPendingRequests() == 0, 5000);
        m_emu.ClearRequests();
        tick(view->GetStatusTimer());
        tick(view->GetErrorsTimer());
        QVERIFY(!m_emu.WaitForRequest(kyemu::MT_GET_PORT_STATUS, 300));
        QVERIFY(m_emu.RequestsOfType(kyemu::MT_GET_PORT_ERRORS).empty());
        m_app->SetMode(MODE_ONLINE);

        tick(view->GetStatusTimer());
        QVERIFY(m_emu.WaitForRequest(kyemu::MT_GET_PORT_STATUS, 5000));
        tick(view->GetErrorsTimer());
        QVERIFY(m_emu.WaitForRequests(kyemu::MT_GET_PORT_ERRORS, 2, 5000));

        // The standby's counters cleared, then read again without a tick.
        QTRY_VERIFY_WITH_TIMEOUT(DataMgr().CountPendingRequests() == 0, 5000);
        m_emu.ClearRequests();
        QVERIFY(Run(ID_DIAGNOSTICS_CLEAR_STANDBY_ERRORS));
        QVERIFY(m_emu.WaitForRequest(kyemu::MT_CLEAR_PORT_ERRORS, 5000));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                bool bCleared = false;
                for (const kyemu::RequestRecord& request : m_emu.Requests()) {
                    if (request.type == kyemu::MT_CLEAR_PORT_ERRORS)
                        bCleared = true;
                    else if (bCleared && request.type == kyemu::MT_GET_PORT_ERRORS)
                        return true;
                }
                return false;
            }(),
            5000);

        // The context menu offers the two clears and the version.
        const std::unique_ptr<QMenu> menu = view->MakeContextMenu();
        QList<unsigned int> ids;
        for (const QAction* action : menu->actions())
            ids.append(action->isSeparator() ? 0u : action->data().toUInt());
        QCOMPARE(ids, (QList<unsigned int>{ID_DIAGNOSTICS_CLEAR_ERRORS, ID_DIAGNOSTICS_CLEAR_STANDBY_ERRORS,
                                           0, ID_DIAGNOSTICS_VERSION}));
    }

    // The version dialog shows the firmware text the Keyvaro reported.
    void keyvaroVersion()
    {
        const QString firmware = m_emu.State().firmwareVersion;
        QVERIFY(!firmware.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(Doc().GetFirmwareVersion(), firmware, 5000);
        QString shown;
        const auto answer = WhenModal([&](QWidget* w) {
            if (auto* dlg = qobject_cast<CDlgKYVersion*>(w)) {
                shown = dlg->VersionLabel()->text();
                dlg->accept();
            }
        });
        QVERIFY(Run(ID_DIAGNOSTICS_VERSION));
        QCOMPARE(shown, firmware);
    }

    // One Communication Status window: the command brings the open one back; its counts grow while
    // the link runs.
    void communicationStatus()
    {
        QVERIFY(!CDlgCommStatus::Instance());
        QVERIFY(Run(ID_VIEW_COMMUNICATION_STATUS));
        QPointer<CDlgCommStatus> dlg = CDlgCommStatus::Instance();
        QVERIFY(dlg);
        QVERIFY(dlg->isVisible());
        dlg->StopTimer();
        const QRect anchor = m_frame->GetMiscCommands().CommunicationStatusAnchor();
        QCOMPARE(dlg->frameGeometry().top(), anchor.top());

        dlg->OnTick();
        const qulonglong before = dlg->GetValue(COUNTER_RX_OK).toULongLong();
        QTRY_VERIFY_WITH_TIMEOUT((dlg->OnTick(), dlg->GetValue(COUNTER_RX_OK).toULongLong() > before), 5000);

        dlg->showMinimized();
        QVERIFY(Run(ID_VIEW_COMMUNICATION_STATUS));
        QCOMPARE(CDlgCommStatus::Instance(), dlg.data());
        QVERIFY(!dlg->isMinimized());
        dlg->close();
        QTRY_VERIFY(!dlg);
        QVERIFY(!CDlgCommStatus::Instance());
    }

    // The log screen opens on the day of the file written last; Ctrl+PgDn and Ctrl+PgUp step the
    // day across the year's end, and the date pane follows.
    void logScreen()
    {
        QVERIFY(m_frame->WriteLogRecord(QStringLiteral("261231 235900 TRUNK 1 RELEASED")));
        m_frame->GetContext(VIEW_LOG)->m_state[0] = -1;
        QVERIFY(Run(ID_DIAGNOSTICS_VIEW_LOG_FILE));
        auto* filter = qobject_cast<CLogFilterView*>(m_frame->GetFilterView());
        auto* view = qobject_cast<CLogView*>(m_frame->GetMainView());
        QVERIFY(filter && view);
        const QDate last(2026, 12, 31);
        QCOMPARE(filter->GetFieldDate(), last);
        QCOMPARE(m_frame->GetContext(VIEW_LOG)->m_state[0], CLogModel::PackDate(last));
        QCOMPARE(view->Model().GetRecordCount(), qint64{1});

        QVERIFY(Run(ID_FILTER_NEXT));
        QCOMPARE(filter->GetFieldDate(), QDate(2027, 1, 1));
        QCOMPARE(m_frame->GetContext(VIEW_LOG)->m_state[0], CLogModel::PackDate(QDate(2027, 1, 1)));
        QCOMPARE(view->Model().GetRecordCount(), qint64{0});
        QVERIFY(Run(ID_FILTER_PREVIOUS));
        QCOMPARE(filter->GetFieldDate(), last);
        QCOMPARE(view->Model().GetRecordCount(), qint64{1});
        // The day before is on the back history.
        QVERIFY(Run(ID_VIEW_GO_BACK));
        QCOMPARE(m_frame->GetContext(VIEW_LOG)->m_state[0], CLogModel::PackDate(QDate(2027, 1, 1)));
        QCOMPARE(filter->GetFieldDate(), QDate(2027, 1, 1));
    }

    // The console is a screen of its own when the restrictions allow it.
    void consoleScreen()
    {
        m_app->Settings().AllowCommandLineProtocol = false;
        QVERIFY(!Run(ID_DIAGNOSTICS_COMMAND_LINE_PROTOCOL));
        m_app->Settings().AllowCommandLineProtocol = true;
        QVERIFY(Run(ID_DIAGNOSTICS_COMMAND_LINE_PROTOCOL));
        QCOMPARE(m_frame->GetCurrentScreen(), int(VIEW_COMMAND_LINE));
        QVERIFY(qobject_cast<CCmdLineView*>(m_frame->GetMainView()));
    }

    // The Configuration sheet with "NUL:": no link, FILE mode, and the setup with its changes stays
    // without a question. A port that cannot be opened starts a new setup, after asking when there
    // are changes; Cancel keeps them. The stored link stays the one to use.
    void configurationWithoutLink_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("changes");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("kept");

        const QString notSaved =
            QStringLiteral("The link to the Keyvaro could not be opened, so a new setup is "
                           "started in FILE mode.\nThere are changes that have not been "
                           "saved to file;\nthey will be lost if you continue.");
        const int ok = static_cast<int>(MsgResult::Ok);
        const int cancel = static_cast<int>(MsgResult::Cancel);
        QTest::newRow("NUL: with changes") << "NUL:" << true << ok << "" << true;
        QTest::newRow("nul: without changes") << "nul:" << false << ok << "" << true;
        QTest::newRow("failed port without changes")
            << "/dev/no-such-keyvaro-tty" << false << ok << "" << false;
        QTest::newRow("failed port, changes kept")
            << "/dev/no-such-keyvaro-tty" << true << cancel << notSaved << true;
        QTest::newRow("failed port, changes dropped")
            << "/dev/no-such-keyvaro-tty" << true << ok << notSaved << false;
    }

    void configurationWithoutLink()
    {
        QFETCH(QString, port);
        QFETCH(bool, changes);
        QFETCH(int, answer);
        QFETCH(QString, question);
        QFETCH(bool, kept);

        // A setup of its own, recognisable after the sheet: trunk 3 carries a value of its own.
        QVERIFY(Doc().CreateDefaultSetup());
        const int defaultTimeout = Doc().GetAllocationTimeout();
        const int ownTimeout = defaultTimeout == 5 ? 6 : 5;
        QVERIFY(Doc().SetAllocationTimeout(ownTimeout, false));
        Doc().ClearAllModified();
        if (changes)
            Doc().SetFieldModified(CTrunkSpec(3, FLD_TRUNK_END1), true);
        // The port's own message comes first.
        m_ui->answers = {static_cast<MsgResult>(answer)};
        if (port.startsWith(QLatin1Char('/')))
            m_ui->answers.prepend(MsgResult::Ok);
        const QString storedPort = m_app->Settings().ComPort;

        CPreferencesSheet::ResetLastPage();
        bool bApplied = false;
        const auto sheet = WhenModal([&](QWidget* w) {
            auto* dlg = qobject_cast<CPreferencesSheet*>(w);
            if (!dlg)
                return;
            auto* type = dlg->findChild<QComboBox*>(QStringLiteral("connectionType"));
            if (!type)
                return;
            type->setEditText(port);
            bApplied = true;
            dlg->accept();
        });
        CModalGuard guard;
        QVERIFY(Run(ID_VIEW_CONFIGURATION));
        QVERIFY(bApplied);
        QVERIFY(!guard.Fired());

        QCOMPARE(m_app->GetMode(), MODE_FILE);
        QVERIFY(!DataMgr().IsOpen());
        QStringList expected;
        if (port.startsWith(QLatin1Char('/')))
            expected.append(QStringLiteral("Could not open the specified COM port."));
        if (!question.isEmpty())
            expected.append(question);
        QCOMPARE(m_ui->Texts(), expected);
        QCOMPARE(Doc().GetAllocationTimeout() == ownTimeout, kept);
        QCOMPARE(Doc().HasModifiedObjects(), changes && kept);
        // "NUL:" is stored as asked; a port that failed leaves the stored link.
        QCOMPARE(m_app->Settings().ComPort, port.startsWith(QLatin1Char('/')) ? storedPort : port);
    }
};

VM_GUI_TEST_MAIN(TestFrameMisc)
#include "tst_framemisc.moc"
