// The Intercom Status screen: its two layouts, the sort, its menu online and offline, and clearing
// the communication errors of every intercom against the emulator, read back once the Keyvaro has
// cleared them.
#include "common/teststate.h"
#include "screens/intercoms/support/icomfixture.h"
#include "screens/intercoms/support/programframe.h"
#include "tools/support/toolslink.h"
#include "ui/support/guitest.h"

#include "common/fakeuiservices.h"
#include "link/datamgr.h"
#include "model/hints.h"
#include "model/keyvaroconfig.h"
#include "platform/settings.h"
#include "platform/ui/commandgate.h"
#include "platform/ui/commands.h"
#include "platform/ui/commandset.h"
#include "screens/intercoms/icomstatusview.h"
#include "shell/mainframe.h"
#include "shell/velmorantapp.h"

#include <QtTest>
#include <algorithm>
#include <numeric>

using icomtest::CMenuProbe;
using icomtest::CScreenWorld;
using StatusProbe = CMenuProbe<CIcomStatusView>;

// Runs CIcomStatusView through a probe that answers its context menu with a preset choice and
// keeps the menu it showed. init() gives each slot a fresh document, settings, data manager and
// screen world, and Open() builds the view on them, so a slot sets flags or settings first and
// opens after. The program frame test and the emulator test build their own objects and leave the
// fixture's view unopened. Expected headers and menus are single strings joined with "|".
class TestIcomStatusView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CVelmorantDoc> m_doc;
    std::unique_ptr<CSettings> m_settings;
    std::unique_ptr<CKYDataMgr> m_dataMgr;
    std::unique_ptr<CScreenWorld> m_world;
    std::unique_ptr<StatusProbe> m_view;

    CVelmorantGridCtrl& Grid() { return *m_view->GetGridCtrl(); }

    // Builds the view as the program would, with OnInitialUpdate() called by hand after show(). It
    // can be called repeatedly in one slot, which is how layouts() checks what a second view takes
    // over from the first.
    void Open()
    {
        // make_unique would construct the new view before the assignment destroys the old one.
        // Resetting first keeps two views from living on the same world at once.
        m_view.reset();
        m_view = std::make_unique<StatusProbe>(m_world->Args(VIEW_INTERCOM_STATUS));
        m_view->resize(900, 500);
        m_view->show();
        m_view->OnInitialUpdate();
    }

private Q_SLOTS:
    void init()
    {
        // The chosen sort outlives the view, so a column clicked in one slot or data row would
        // otherwise decide the sort of the next.
        CIcomStatusView::ForgetRememberedSort();
        m_doc = std::make_unique<CVelmorantDoc>(vm::test::AppState());
        m_settings = std::make_unique<CSettings>();
        m_dataMgr = std::make_unique<CKYDataMgr>(vm::test::AppState());
        m_world = std::make_unique<CScreenWorld>(*m_doc, *m_dataMgr, *m_settings);
        icomtest::BuildSetup(*m_doc, 0);
    }
    void cleanup()
    {
        // The view goes before the world, data manager and document it was built on. The order is
        // the reverse of init() and has to stay so.
        m_view.reset();
        m_world.reset();
        m_dataMgr.reset();
        m_doc.reset();
        // The application state is shared between slots. A failed check returns from its slot at
        // once, possibly while still online, but cleanup() runs in either case and puts the mode
        // back.
        vm::test::AppState().SetMode(MODE_FILE);
    }

    void layouts_data()
    {
        QTest::addColumn<std::uint16_t>("flags");
        QTest::addColumn<QString>("headers");
        QTest::addColumn<QString>("widths");
        QTest::addColumn<int>("helpOffset");
        // The help offset is what the plain layout adds to the context of a cell: layouts()
        // expects 0x100 + 2 = 0x102 in the low word here and 2 for the same cell in the enhanced
        // layout.
        QTest::newRow("plain") << std::uint16_t(0)
                               << "Icom #|Name|Errors To|BER To|Errors From|BER From|Status"
                               << "IntercomStatusColumnWidths1" << 0x100;
        QTest::newRow("enhanced")
            << std::uint16_t(CKeyvaroConfig::EnhancedStatus)
            << "Icom #|Name|Errors To|BER To|Errors From|BER From|OK?|Cur|New|Type|Size|Status"
            << "IntercomStatusColumnWidths2" << 0;
    }

    void layouts()
    {
        QFETCH(std::uint16_t, flags);
        QFETCH(QString, headers);
        QFETCH(QString, widths);
        QFETCH(int, helpOffset);
        theKeyvaroConfig().SetFlags(flags);
        Open();
        QStringList shown;
        for (int c = 0; c < Grid().GetColumnCount(); ++c)
            shown << Grid().GetItemText(0, c);
        QCOMPARE(shown.join(QLatin1Char('|')), headers);
        QCOMPARE(m_view->GetColumnWidthValueName(), widths);
        QCOMPARE(Grid().Cell(1, 2).object.m_nField, FLD_ICOM_COMM_ERRORS);
        QCOMPARE(Grid().Cell(1, 5).object.m_nField, FLD_ICOM_COMM_ERRORS_LAST);
        QVERIFY(Grid().Cell(1, 1).readOnly);
        QVERIFY(Grid().Cell(1, 6).borders & GCB_LEFT);
        const QRect cell = Grid().GetCellRect({2, 1});
        const QPoint pos = Grid().viewport()->mapTo(m_view.get(), cell.center());
        QCOMPARE(m_view->OnHelpHitTest(pos), (CIcomStatusView::kHelpId << 16) + quint32(helpOffset) + 2u);
        // Sorted by name unless the setting asks for the intercom number; a chosen sort is kept.
        QCOMPARE(Grid().GetSortColumn(), 1);
        // A click on header 3 sorts by that column, and the view opened next still has it.
        Grid().OnFixedRowClick(3);
        Open();
        QCOMPARE(Grid().GetSortColumn(), 3);
        // With the remembered column 3 dropped, the next view falls back to its default sort,
        // which the setting moves from column 1, the name, to column 0, the number.
        CIcomStatusView::ForgetRememberedSort();
        m_settings->SortIntercomsByIntercomNumber = true;
        Open();
        QCOMPARE(Grid().GetSortColumn(), 0);
    }

    void menu_data()
    {
        // The two item strings differ only in the trailing "~" of the clear command and of the
        // trunk summary: both carry it offline and lose it online.
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("items");
        QTest::newRow("offline") << false
                                 << "Selected intercom: #3~|-|&Clear communication errors~|-|View trunk "
                                    "&definitions|View trunk &summary~|View intercom s&etup|View &alphas";
        QTest::newRow("online") << true
                                << "Selected intercom: #3~|-|&Clear communication errors|-|View trunk "
                                   "&definitions|View trunk &summary|View intercom s&etup|View &alphas";
    }

    void menu()
    {
        QFETCH(bool, online);
        QFETCH(QString, items);
        Open();
        // The rows are sorted by name, so the row of an intercom has to be looked up. Index 2 is
        // 0-based and appears as "#3" in the menu's first item.
        const int row = icomtest::RowOf(Grid(), 2);
        Grid().ResetSelection({row, 2});
        // The choice must be set before the menu opens, as the probe answers with it. The popup's
        // own id is chosen, but the command posted is ID_INTERCOM_SETUP, so the check at the end
        // covers that translation too.
        m_view->choice = ID_POPUP_VIEW_INTERCOM_SETUP;
        vm::test::AppState().SetMode(online ? MODE_ONLINE : MODE_FILE);
        m_view->OnGridContextMenu({row, 2}, QPoint());
        // The items are read after the mode is back to MODE_FILE, so the online row passes only if
        // the menu settled its item states while it was being shown.
        vm::test::AppState().SetMode(MODE_FILE);
        QVERIFY(m_view->shown);
        QCOMPARE(icomtest::MenuTexts(m_view->shown->Items()).join(QLatin1Char('|')), items);
        QCOMPARE(m_world->poster.posted, std::vector<unsigned int>{ID_INTERCOM_SETUP});
    }

    // Offline the command clears nothing; it is the screen's own command.
    void clearCommandOffline()
    {
        Open();
        QVERIFY(m_view->HasCmdHandler(ID_INTERCOM_CLEAR_ERRORS));
        // True means the command was handled, not that anything was sent; the empty clear queue
        // below shows that.
        QVERIFY(m_view->OnCmdMsg(ID_INTERCOM_CLEAR_ERRORS));
        QVERIFY(!m_dataMgr->GetScheduler().GetClearIcomErrorsMgr().HasPending());
    }

    // The timers' ticks poll only while online and no upload runs.
    void timersPollOnlyOnlineAndIdle()
    {
        Open();
        QCOMPARE(m_view->GetStatusTimer().GetRepeatInterval(), CIcomStatusView::kStatusPollMs);
        QCOMPARE(m_view->GetErrorTimer().GetRepeatInterval(), CIcomStatusView::kErrorPollMs);
        const unsigned int status = m_view->GetStatusTimer().GetTimerId();
        const unsigned int errors = m_view->GetErrorTimer().GetTimerId();
        // OnTimer() gets nothing but an id, so the two ids must differ for a tick to reach the
        // right poll.
        QVERIFY(status != 0 && errors != 0 && status != errors);
        CRequestScheduler& scheduler = m_dataMgr->GetScheduler();
        // Fires both timer handlers by hand instead of waiting for their intervals, and tells
        // whether either one left a request pending.
        const auto tick = [&] {
            m_view->OnTimer(status);
            m_view->OnTimer(errors);
            return scheduler.GetIcomStatusMgr().HasPending() || scheduler.GetIcomErrorsMgr().HasPending();
        };
        // Drops what opening the view may have queued, so that a pending request below can only
        // come from a tick.
        m_dataMgr->ResetRequestManagers();
        QVERIFY(!tick());
        vm::test::AppState().SetMode(MODE_ONLINE);
        m_dataMgr->RequestFullUpload();
        QVERIFY(m_dataMgr->IsUploadProgressRunning());
        QVERIFY(!tick());
        // Ends the upload and empties the queues. The timers are then fired one by one, which
        // shows that the status tick asks for the status alone and leaves the error counters to
        // the other timer.
        m_dataMgr->CancelAllRequests();
        QVERIFY(!m_dataMgr->IsUploadProgressRunning());
        m_view->OnTimer(status);
        QVERIFY(scheduler.GetIcomStatusMgr().HasPending());
        QVERIFY(!scheduler.GetIcomErrorsMgr().HasPending());
        m_view->OnTimer(errors);
        QVERIFY(scheduler.GetIcomErrorsMgr().HasPending());
    }

    // In the program's frame, the Intercom menu's command reaches the screen while it is shown and
    // online, and asks for the clear.
    void clearCommandThroughTheFrame()
    {
        icomtest::CProgramFrame program;
        QVERIFY(program.menusLoaded && program.setupCreated);
        CMainFrame& frame = program.Frame();
        CCommandSet& commands = program.commands;
        CCommandGate& gate = program.gate;
        CAppState& state = program.state;
        CKYDataMgr& dm = program.dm;
        frame.ShowScreen(VIEW_INTERCOM_STATUS, true);
        QVERIFY(qobject_cast<CIcomStatusView*>(frame.GetMainView()));
        // An action's enabled state changes only when the gate makes its pass, so a pass is needed
        // after each change of mode before isEnabled() means anything.
        gate.UpdatePass();
        QVERIFY(!commands.Action(ID_INTERCOM_CLEAR_ERRORS)->isEnabled());

        state.SetMode(MODE_ONLINE);
        // Clears requests queued on the way online, so the pending clear found after Dispatch() is
        // the command's own.
        dm.ResetRequestManagers();
        gate.UpdatePass();
        QVERIFY(commands.Action(ID_INTERCOM_CLEAR_ERRORS)->isEnabled());
        QVERIFY(gate.Dispatch(ID_INTERCOM_CLEAR_ERRORS));
        QVERIFY(dm.GetScheduler().GetClearIcomErrorsMgr().HasPending());
        state.SetMode(MODE_FILE);
    }

    // "Clear communication errors" on one intercom clears every intercom's counters (shown as "-"), and the
    // cleared counters are read back as soon as the Keyvaro answers, without waiting for the error timer.
    void clearErrorsOfEveryIntercomAndReadBack()
    {
        toolstest::CToolsLink link;
        // The first counter differs for each intercom: 10 + i gives 11 for index 1, the value
        // awaited below in the "Errors To" column.
        link.emu.Update([](kyemu::DeviceState& s) {
            for (std::size_t i = 0; i < s.intercoms.size(); ++i)
                s.intercoms[i].errors = kyemu::PortErrors{static_cast<std::uint8_t>(10 + i), 3, 4, 5};
        });
        QString error;
        QVERIFY2(link.Connect(&error), qPrintable(error));
        link.doc.CreateDefaultSetup();
        link.dm.ResetRequestManagers();
        CSettings settings;
        CScreenWorld world(link.doc, link.dm, settings);
        StatusProbe view(world.Args(VIEW_INTERCOM_STATUS));
        view.resize(800, 300);
        view.show();
        // The grid without the timers: every read of the counters below is one the screen asked for.
        view.RebuildGrid();
        CVelmorantGridCtrl& grid = *view.GetGridCtrl();
        const int intercoms = theKeyvaroConfig().GetNumIntercoms();
        QCOMPARE(grid.GetRowCount(), 1 + intercoms);
        const int row = icomtest::RowOf(grid, 1);
        QTRY_COMPARE_WITH_TIMEOUT(grid.GetItemText(row, 2), QStringLiteral("11"), 3000);
        // The first read must be finished before the log is emptied. A late counter request could
        // otherwise follow the clear in the log and pass for the read-back.
        QTRY_VERIFY_WITH_TIMEOUT(!link.dm.GetScheduler().GetIcomErrorsMgr().HasPending(), 3000);

        link.emu.ClearRequests();
        grid.ResetSelection({row, 2});
        // One row is selected, yet as many clear requests as there are intercoms are awaited.
        view.choice = ID_INTERCOM_CLEAR_ERRORS;
        view.OnGridContextMenu({row, 2}, QPoint());
        QVERIFY(view.shown);
        QVERIFY(link.emu.WaitForRequests(kyemu::MT_CLEAR_PORT_ERRORS, intercoms, 3000));
        // The read-back runs on this thread once the clear replies are handled: spin the loop.
        const auto readBack = [&link] {
            const kyemu::RequestLog::Records log = link.emu.Requests();
            const auto clear = std::find_if(log.begin(), log.end(), [](const kyemu::RequestRecord& r) {
                return r.type == kyemu::MT_CLEAR_PORT_ERRORS;
            });
            // The search starts at the first clear request, so an earlier read does not count.
            // While there is no clear in the log, the range is empty and any_of gives false, which
            // keeps the wait going.
            return std::any_of(clear, log.end(), [](const kyemu::RequestRecord& r) {
                return r.type == kyemu::MT_GET_PORT_ERRORS && r.replied;
            });
        };
        QVERIFY(QTest::qWaitFor(readBack, 3000));
        std::vector<int> cleared;
        // Byte 1 of the payload is the 0-based intercom number. It passes through unsigned char so
        // that a value above 127 cannot turn negative.
        for (const kyemu::RequestRecord& r : link.emu.RequestsOfType(kyemu::MT_CLEAR_PORT_ERRORS))
            cleared.push_back(static_cast<unsigned char>(r.payload.at(1)));
        // The order of the requests does not matter, so the numbers are sorted and compared with
        // 0, 1, 2 and so on. This also finds an intercom cleared twice in place of another: 0, 0,
        // 2 differs from 0, 1, 2.
        std::sort(cleared.begin(), cleared.end());
        std::vector<int> all(static_cast<std::size_t>(intercoms));
        std::iota(all.begin(), all.end(), 0);
        QCOMPARE(cleared, all);
        // The macro evaluates its expression again on each try, so the row is looked up afresh
        // should the sort move it when the counters change.
        for (int i = 0; i < intercoms; ++i)
            QTRY_COMPARE_WITH_TIMEOUT(grid.GetItemText(icomtest::RowOf(grid, i), 2), QStringLiteral("-"),
                                      3000);
    }
};

VM_GUI_TEST_MAIN(TestIcomStatusView)
#include "tst_icomstatusview.moc"
