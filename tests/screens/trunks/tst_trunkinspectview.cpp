// The trunk inspection screen and its trunk pane: the form's labels and values, the cascade block
// and the request rows following the Keyvaro's inspection replies, the polls (online only, never
// during an upload), stepping through the trunks with the history, trunk words from other screens
// and from replies kept inside the trunks shown, and the trunk and intercom menus of the cells.
#include "screens/trunks/support/inspectfixture.h"

#include "link/msgtypes.h"
#include "model/hints.h"
#include "platform/ui/commands.h"
#include "screens/trunks/trunkinspectview.h"
#include "screens/trunks/trunknumbfilterview.h"

#include <QTest>

using trunkstest::CScreenBench;
using Item = CInspectMenu::Item;

namespace {

// Must stay above 5, because CascadedRecord names trunk 5 and one test stores a record under that
// index. The bounds test also derives its edges from it: 9 is the last word that selects a trunk
// and 10 the first that does not.
constexpr int kTrunks = 10;

// Narrows plain ints to the widths CAssign is given: the intercom and type must fit in 8 bits and
// the index in 16, as a larger value would wrap without a warning.
CAssign Resource(int intercom, int type, int index)
{
    return CAssign(static_cast<std::uint8_t>(intercom), static_cast<std::uint8_t>(type),
                   static_cast<std::uint16_t>(index));
}

// An offline setup of ten trunks and four intercoms, with trunk supervision.
void OfflineConfig()
{
    // The configuration is shared by the whole program and the CScreenBench constructor resets it
    // as well. Call this after the bench is built, or the sizes set here are lost, and before
    // CreateDefaultSetup, so that the setup is made with them.
    theKeyvaroConfig() = CKeyvaroConfig();
    theKeyvaroConfig().SetNumTrunks(kTrunks);
    theKeyvaroConfig().SetNumIntercoms(4);
    theKeyvaroConfig().SetFlags(CKeyvaroConfig::TksupvSupport);
}

// The record of trunk 2: from intercom 0 to intercom 1, cascaded with trunk 5 on to intercom 3,
// with 3 requests on the first side and 5 on the other.
CInspect CascadedRecord()
{
    // Trunk and intercom numbers are zero-based here, so trunks 2 and 5 appear on the form as 3
    // and 6. The counts differ on purpose: 5 visible request rows can be neither the first side's
    // 3 nor the sum 8. Only the counts are filled in, not the requests themselves.
    CInspect r;
    r.EndA.Trunk = 2;
    r.EndA.From = Resource(0, 0, 1);
    r.EndA.To = Resource(1, 0, 2);
    r.EndA.RequestCount = 3;
    r.EndB.Trunk = 5;
    r.EndB.From = Resource(1, 0, 3);
    r.EndB.To = Resource(3, 0, 4);
    r.EndB.RequestCount = 5;
    return r;
}

// The trunk pane and the form, built on one bench as the program shows them together. They share
// the bench's screen host, so both work from the same trunk word, and a step in the pane shows up
// in the word that the form reads. Set the word before building this, as the constructor runs the
// initial updates. Declare it after the bench, so that it is destroyed before the document and
// data manager its views use.
struct CInspectScreen
{
    explicit CInspectScreen(CScreenBench& bench)
        : pane(bench.Args(VIEW_TRUNK_INSPECT)), view(bench.Args(VIEW_TRUNK_INSPECT))
    {
        pane.resize(400, 24);
        view.resize(900, 600);
        pane.OnInitialUpdate();
        view.OnInitialUpdate();
    }
    // The tests count rows as the form does, and GridRowOf translates to the grid's own numbering.
    // The answer comes from the grid's hidden flag and not from widget visibility, so it holds
    // although the tests never show a window.
    bool Shown(int formRow) const
    {
        return !view.GetGridCtrl()->IsRowHidden(CTrunkInspectView::GridRowOf(formRow));
    }
    int ShownRequestRows() const
    {
        // Request rows run from form row 14 to the last row. This is only a count, so a test that
        // cares which rows are visible has to check the edge rows too.
        int n = 0;
        for (int r = 14; r < CTrunkInspectView::kRows; ++r)
            n += Shown(r) ? 1 : 0;
        return n;
    }
    QString Text(int formRow, int col) const
    {
        return view.GetGridCtrl()->GetItemText(CTrunkInspectView::GridRowOf(formRow), col);
    }

    CTrunkNumbFilterView pane;
    CTrunkInspectView view;
};

} // namespace

// Each test that needs a screen builds its own CScreenBench, so no document, history or link
// carries over from one to the next. Most run offline on a setup from OfflineConfig and store
// records directly in the document; the cascade and poll tests connect to the emulator, where
// records arrive as replies.
class TestTrunkInspectView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formShowsTheRecord();
    void cascadeBlockFollowsTwoReplies();
    void pollsOnlyOnlineAndNotDuringAnUpload();
    void stepsThroughTheTrunksWithHistory();
    void trunkWordsAreBounded_data();
    void trunkWordsAreBounded();
    void contextMenus_data();
    void contextMenus();
    void inspectFromTheCascadeMenuMovesWithHistory();
    void commandsReachTheTrunkOperations();
    void helpAreas_data();
    void helpAreas();
};

void TestTrunkInspectView::formShowsTheRecord()
{
    CScreenBench bench;
    OfflineConfig();
    QVERIFY(bench.doc.CreateDefaultSetup());
    // The word is the zero-based trunk index, while the pane and the form show it plus one: 2 here
    // becomes "Trunk #3" below.
    bench.screens.Word(VIEW_TRUNK_INSPECT, 0) = 2;
    CInspectScreen s(bench);

    QCOMPARE(s.Text(1, 1), QStringLiteral("Trunk"));
    QCOMPARE(s.Text(3, 1), QStringLiteral("From:"));
    QCOMPARE(s.Text(4, 1), QStringLiteral("To:"));
    QCOMPARE(s.Text(6, 1), QStringLiteral("Cascade"));
    QCOMPARE(s.Text(11, 2), QStringLiteral("Requests"));
    QCOMPARE(s.Text(13, 6), QStringLiteral("Alpha"));
    QCOMPARE(s.Text(13, 9), QStringLiteral("L"));
    // An empty record: no cascade, no requests, and the spacer and zero rows never show.
    QVERIFY(!s.view.IsCascadeShown());
    QVERIFY(!s.Shown(6) && !s.Shown(8) && !s.Shown(9) && !s.Shown(10));
    QVERIFY(!s.Shown(11) && !s.Shown(13));
    QCOMPARE(s.ShownRequestRows(), 0);
    QVERIFY(!s.Shown(2) && !s.Shown(7) && !s.Shown(12));
    QVERIFY(s.Shown(1) && s.Shown(3) && s.Shown(4) && s.Shown(5));
    QCOMPARE(s.pane.Field().GetValueText(), QStringLiteral("Trunk #3"));

    // There is no link in this test, so storing the record is followed by an update sent by hand,
    // with the inspection message type as its hint.
    QVERIFY(bench.doc.SetTrunkInspect(2, CascadedRecord()));
    Q_EMIT bench.doc.UpdateAllViews(nullptr, static_cast<int>(MT_GET_TRUNK_INSPECT), 0);
    QCOMPARE(s.Text(1, 2), QStringLiteral("3"));
    QCOMPARE(s.Text(6, 2), QStringLiteral("6"));
    QVERIFY(s.view.IsCascadeShown());
    QVERIFY(s.Shown(6) && s.Shown(8) && s.Shown(9) && s.Shown(10));
    QVERIFY(s.Shown(11) && s.Shown(13));
    // The larger side decides: request rows 14-18.
    QCOMPARE(s.ShownRequestRows(), 5);
    QVERIFY(s.Shown(18) && !s.Shown(19));
    // Column widths: the margins as wide as a row is high, the gap a quarter of that.
    const CVelmorantGridCtrl* grid = s.view.GetGridCtrl();
    // Two translations are needed: GridRowOf gives the grid control's row, and ModelRow turns that
    // into the row number that Qt's rowHeight expects. Comparing with the measured height keeps
    // the test independent of the font. The gap uses integer division, so a row 22 pixels high
    // gives a gap of 5.
    const int rowOne = grid->rowHeight(CVelmorantGridCtrl::ModelRow(CTrunkInspectView::GridRowOf(1)));
    QCOMPARE(grid->columnWidth(0), rowOne);
    QCOMPARE(grid->columnWidth(10), rowOne);
    QCOMPARE(grid->columnWidth(5), rowOne / 4);
    // The name columns as wide as the name length needs, the label columns their labels too.
    QCOMPARE(grid->columnWidth(3), grid->columnWidth(9));
    // Strictly wider than the bare text, so the label also has some room around it. The text is
    // measured with the grid's own font because pixel widths differ between machines.
    QVERIFY(grid->columnWidth(1) > grid->fontMetrics().horizontalAdvance(QStringLiteral("Cascade")));
    QVERIFY(grid->columnWidth(7) > grid->fontMetrics().horizontalAdvance(QStringLiteral("Requests")));
}

// The Keyvaro reports a cascade for trunk 2 and then none: the block shows from the first reply
// and hides from the second, as do the request rows.
void TestTrunkInspectView::cascadeBlockFollowsTwoReplies()
{
    CScreenBench bench;
    // The emulator gets the same trunks and resources as CascadedRecord before the link opens, so
    // the first inspection reply already carries the cascade. Three requests on the first side
    // against five on the last lead to 5 visible rows again.
    bench.emu.Update([](kyemu::DeviceState& s) {
        kyemu::Inspection insp;
        insp.from = {0, 0, 1};
        insp.to = {1, 0, 2};
        insp.cascadedTrunk = 5;
        insp.cascadedFrom = {1, 0, 3};
        insp.cascadedTo = {3, 0, 4};
        insp.firstFromRequests = {{{0, 0, 7}, 1, 0}, {{0, 0, 8}, 0, 1}, {{0, 0, 9}, 1, 1}};
        insp.lastToRequests = {
            {{3, 0, 7}, 1, 0}, {{3, 0, 8}, 1, 0}, {{3, 0, 9}, 1, 0}, {{3, 0, 10}, 1, 0}, {{3, 0, 11}, 1, 0}};
        s.trunks[2].inspection = insp;
    });
    QString error;
    QVERIFY2(bench.Connect(&error), qPrintable(error));
    bench.screens.Word(VIEW_TRUNK_INSPECT, 0) = 2;
    CInspectScreen s(bench);

    QVERIFY(QTest::qWaitFor([&] { return s.view.IsCascadeShown(); }, 5000));
    QCOMPARE(s.ShownRequestRows(), 5);
    QVERIFY(s.Shown(6) && s.Shown(8) && s.Shown(9) && s.Shown(10) && s.Shown(11) && s.Shown(13));
    QCOMPARE(s.Text(6, 2), QStringLiteral("6"));

    // The whole inspection is replaced, with the cascade and both request lists left at their
    // defaults. The next reply therefore describes a trunk with a From and a To but nothing else.
    bench.emu.Update([](kyemu::DeviceState& st) {
        kyemu::Inspection insp;
        insp.from = {0, 0, 1};
        insp.to = {1, 0, 2};
        st.trunks[2].inspection = insp;
    });
    // Counted after the emulator's state has changed and before the tick, so waiting for one more
    // means a request that is answered from the new state. A request counted here may still have
    // been answered with the cascade.
    const int asked = static_cast<int>(bench.emu.RequestsOfType(MT_GET_TRUNK_INSPECT).size());
    // Emitting the timer's own signal with its configured id runs a refresh at once, without
    // waiting for the real interval.
    Q_EMIT s.view.RefreshTimer().ticked(s.view.RefreshTimer().GetConfiguredId(), 0);
    QVERIFY(bench.emu.WaitForRequests(MT_GET_TRUNK_INSPECT, asked + 1, 5000));
    QVERIFY(QTest::qWaitFor([&] { return !s.view.IsCascadeShown(); }, 5000));
    QVERIFY(!s.Shown(6) && !s.Shown(8) && !s.Shown(9) && !s.Shown(10));
    // The request rows get a wait of their own, so the test does not depend on them hiding in the
    // same pass as the cascade block.
    QVERIFY(QTest::qWaitFor([&] { return s.ShownRequestRows() == 0; }, 2000));
    QVERIFY(!s.Shown(11) && !s.Shown(13));
}

// Three phases on one connection: during an upload, connected but not online, and online and idle.
// Requests left over from one phase would falsify the counts of the next, so the link has to
// settle between them.
void TestTrunkInspectView::pollsOnlyOnlineAndNotDuringAnUpload()
{
    CScreenBench bench;
    QString error;
    QVERIFY2(bench.Connect(&error), qPrintable(error));
    bench.screens.Word(VIEW_TRUNK_INSPECT, 0) = 1;
    CInspectScreen s(bench);
    QVERIFY(s.view.RefreshTimer().IsRunning());
    QCOMPARE(s.view.RefreshTimer().GetRepeatInterval(), CTrunkInspectView::kRefreshMs);
    // The wait for a first request has to come before Settle, which would also succeed if the
    // screen had not asked for anything yet.
    QVERIFY(bench.emu.WaitForRequest(MT_GET_TRUNK_INSPECT, 5000));
    QVERIFY(bench.Settle(MT_GET_TRUNK_INSPECT));

    // While an upload runs the ticks queue no inspection.
    QVERIFY(bench.dm.AreRequestsAllowed());
    bench.dm.RequestFullUpload();
    QVERIFY(bench.dm.IsUploadProgressRunning());
    for (int i = 0; i < 3; ++i)
        Q_EMIT s.view.RefreshTimer().ticked(s.view.RefreshTimer().GetConfiguredId(), 0);
    // The inspection and state managers are asked one by one because the upload may have requests
    // of its own queued, which a total count would include.
    QVERIFY(!bench.dm.GetScheduler().GetTrunkInspectMgr().HasPending());
    QVERIFY(!bench.dm.GetScheduler().GetTrunkStatusMgr().HasPending());
    // The next phase expects a total of zero pending requests, so the upload must be over and its
    // traffic gone first.
    QVERIFY(QTest::qWaitFor([&] { return !bench.dm.IsUploadProgressRunning(); }, 10000));
    QVERIFY(bench.Settle(MT_GET_TRUNK_INSPECT));

    // The link is up but the program is not online: the ticks queue nothing (checked before the
    // link's next status reply makes the program online again).
    bench.appState.SetMode(MODE_CONNECTING);
    for (int i = 0; i < 3; ++i)
        Q_EMIT s.view.RefreshTimer().ticked(s.view.RefreshTimer().GetConfiguredId(), 0);
    QCOMPARE(bench.dm.CountPendingRequests(), 0);
    bench.appState.SetMode(MODE_ONLINE);

    // Online again without an upload: each tick asks for the inspected trunk and its state.
    bench.emu.ClearRequests();
    Q_EMIT s.view.RefreshTimer().ticked(s.view.RefreshTimer().GetConfiguredId(), 0);
    QVERIFY(bench.emu.WaitForRequest(MT_GET_TRUNK_INSPECT, 5000));
    QVERIFY(bench.emu.WaitForRequest(MT_GET_TRUNK_STATUS, 5000));
    const auto inspects = bench.emu.RequestsOfType(MT_GET_TRUNK_INSPECT);
    QVERIFY(!inspects.empty());
    const QByteArray payload = inspects.front().payload;
    QVERIFY(payload.size() >= 2);
    // The payload starts with the trunk index, high byte first, so trunk 1 arrives as the bytes 0
    // and 1. The casts matter where char is signed: the low byte of trunk 200 would otherwise be
    // read as -56.
    QCOMPARE((static_cast<unsigned char>(payload[0]) << 8) | static_cast<unsigned char>(payload[1]), 1);
}

void TestTrunkInspectView::stepsThroughTheTrunksWithHistory()
{
    CScreenBench bench;
    OfflineConfig();
    QVERIFY(bench.doc.CreateDefaultSetup());
    // Fewer visible trunks than the ten configured, so the steps must stop at index 3, the limit
    // of the setting, and not at index 9.
    bench.settings.VisibleTrunks = 4;
    bench.screens.Word(VIEW_TRUNK_INSPECT, 0) = 2;
    CInspectScreen s(bench);
    QVERIFY(s.pane.HasCmdHandler(ID_FILTER_NEXT) && s.pane.HasCmdHandler(ID_FILTER_PREVIOUS));

    // The command counts as handled even when no step is possible, as the second call shows. The
    // history receives the context as it was before the move, hence the old word 2 in its last
    // entry.
    QVERIFY(s.pane.OnCmdMsg(ID_FILTER_NEXT));
    QCOMPARE(bench.screens.Word(VIEW_TRUNK_INSPECT, 0), 3);
    QCOMPARE(bench.screens.history.size(), 1);
    QCOMPARE(bench.screens.history.last().m_state[0], 2);
    QCOMPARE(s.pane.Field().GetValueText(), QStringLiteral("Trunk #4"));
    // The last visible trunk: no step, no history.
    QVERIFY(s.pane.OnCmdMsg(ID_FILTER_NEXT));
    QCOMPARE(bench.screens.Word(VIEW_TRUNK_INSPECT, 0), 3);
    QCOMPARE(bench.screens.history.size(), 1);

    // The word is changed behind the pane's back, without a history entry. Previous must read it
    // afresh: working from the 3 it showed last, the pane would step to 2 instead of staying at 0.
    bench.screens.Word(VIEW_TRUNK_INSPECT, 0) = 0;
    QVERIFY(s.pane.OnCmdMsg(ID_FILTER_PREVIOUS));
    QCOMPARE(bench.screens.Word(VIEW_TRUNK_INSPECT, 0), 0);
    QCOMPARE(bench.screens.history.size(), 1);
    bench.screens.Word(VIEW_TRUNK_INSPECT, 0) = 1;
    QVERIFY(s.pane.OnCmdMsg(ID_FILTER_PREVIOUS));
    QCOMPARE(bench.screens.Word(VIEW_TRUNK_INSPECT, 0), 0);
    QCOMPARE(bench.screens.history.size(), 2);

    // A choice from the list is a move too.
    s.pane.Field().SetCurSel(2);
    // Position 2 of the list gives word 2, so the list starts at the first trunk with no entry for
    // "all" before it. The move adds the third history entry.
    QCOMPARE(bench.screens.Word(VIEW_TRUNK_INSPECT, 0), 2);
    QCOMPARE(bench.screens.history.size(), 3);
}

// Pairs a trunk word with the trunk the screen should inspect, where -1 means none. A word out of
// range is not pulled back to the nearest trunk: 10 gives -1 and not 9.
void TestTrunkInspectView::trunkWordsAreBounded_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("inspected");
    QTest::newRow("first") << 0 << 0;
    QTest::newRow("last visible") << kTrunks - 1 << kTrunks - 1;
    QTest::newRow("past the trunks") << kTrunks << -1;
    QTest::newRow("far past") << 5000 << -1;
    QTest::newRow("all-intercoms word") << -1 << -1;
    QTest::newRow("negative") << -7 << -1;
}

void TestTrunkInspectView::trunkWordsAreBounded()
{
    QFETCH(int, word);
    QFETCH(int, inspected);
    CScreenBench bench;
    OfflineConfig();
    QVERIFY(bench.doc.CreateDefaultSetup());
    bench.screens.Word(VIEW_TRUNK_INSPECT, 0) = word;
    CInspectScreen s(bench);
    QCOMPARE(s.view.GetInspectedTrunk(), inspected);
    // A negative index such as -2 stands for the inspected trunk, whereas 4 is passed through
    // unchanged, even when the screen inspects nothing.
    QCOMPARE(s.view.ResolveObjectIndex(-2), inspected);
    QCOMPARE(s.view.ResolveObjectIndex(4), 4);
    // A record naming trunks beyond the configured ones offers no menu for them.
    if (inspected >= 0) {
        // The record belongs to a valid trunk but names 4000 as the cascaded one, far past the ten
        // configured. The cascade row must offer no menu then, since its commands would act on a
        // trunk that does not exist.
        CInspect r = CascadedRecord();
        r.EndA.Trunk = inspected;
        r.EndB.Trunk = 4000;
        QVERIFY(bench.doc.SetTrunkInspect(inspected, r));
        QVERIFY(!s.view.BuildContextMenu(6, 1).IsShown());
    } else {
        QVERIFY(!s.view.BuildContextMenu(1, 1).IsShown());
    }
}

// Each row gives a cell in form rows and columns, the mode and setting, and the menu expected
// there. The target is a zero-based trunk or intercom depending on the kind, and -1 where there is
// no menu. The two item lists name what must be usable and what must be greyed; they need not be
// complete.
void TestTrunkInspectView::contextMenus_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("maintenance"); // AllowMaintenanceMode
    QTest::addColumn<int>("kind");         // CInspectMenu::Kind
    QTest::addColumn<int>("target");
    QTest::addColumn<QList<int>>("enabled");
    QTest::addColumn<QList<int>>("disabled");
    // The enum values travel through the data table as ints, types that QFETCH can read without
    // registering the enums as metatypes.
    const auto k = [](CInspectMenu::Kind kind) { return static_cast<int>(kind); };
    const auto items = [](std::initializer_list<Item> list) {
        QList<int> out;
        for (const Item item : list)
            out.append(static_cast<int>(item));
        return out;
    };
    // The inspected trunk (2) is not in maintenance.
    QTest::newRow("Trunk row, online, allowed")
        << 1 << 2 << true << true << k(CInspectMenu::Kind::Trunk) << 2 << items({Item::SetMaintenance})
        << items({Item::ClearMaintenance});
    QTest::newRow("Trunk row, offline, allowed")
        << 1 << 1 << false << true << k(CInspectMenu::Kind::Trunk) << 2 << items({})
        << items({Item::SetMaintenance, Item::ClearMaintenance});
    // The inspected trunk's menu has only the maintenance items to offer, so without the setting
    // no menu remains. The cascade row keeps its menu in that case, because it can still offer the
    // inspection.
    QTest::newRow("Trunk row, not allowed")
        << 1 << 1 << true << false << k(CInspectMenu::Kind::None) << -1 << items({}) << items({});
    QTest::newRow("Cascade row, online")
        << 6 << 3 << true << true << k(CInspectMenu::Kind::Trunk) << 5
        << items({Item::SetMaintenance, Item::InspectTrunk}) << items({Item::ClearMaintenance});
    QTest::newRow("Cascade row, offline") << 6 << 3 << false << true << k(CInspectMenu::Kind::Trunk) << 5
                                          << items({}) << items({Item::SetMaintenance, Item::InspectTrunk});
    // Offline, the inspect item stays enabled here, while the row before expects it greyed: it is
    // greyed together with the maintenance items when the setting puts them in the menu.
    QTest::newRow("Cascade row, no maintenance") << 6 << 4 << false << false << k(CInspectMenu::Kind::Trunk)
                                                 << 5 << items({Item::InspectTrunk}) << items({});
    QTest::newRow("From row") << 3 << 2 << true << true << k(CInspectMenu::Kind::Intercom) << 0
                              << items({Item::ClearAllocations, Item::ViewTrunkSummary, Item::ViewAlphas})
                              << items({});
    // Offline, the jumps to the definitions, setup and alphas stay usable, while summary, status
    // and clearing allocations are greyed. The target 3 comes from the To of the cascaded trunk,
    // not from the inspected one.
    QTest::newRow("second To row, offline")
        << 9 << 4 << false << true << k(CInspectMenu::Kind::Intercom) << 3
        << items({Item::ViewTrunkDefinitions, Item::ViewIntercomSetup, Item::ViewAlphas})
        << items({Item::ViewTrunkSummary, Item::ViewIntercomStatus, Item::ClearAllocations});
    QTest::newRow("requests, first side") << 15 << 1 << true << true << k(CInspectMenu::Kind::Intercom) << 0
                                          << items({Item::ViewIntercomStatus}) << items({});
    // On a request row the column picks the side. Left of the gap it is the From intercom of the
    // first trunk, 0. Right of it, with a cascade, it is the To intercom of the cascaded trunk, 3,
    // and not intercom 1 where the first trunk ends.
    QTest::newRow("requests, last side of a cascade")
        << 15 << 8 << true << true << k(CInspectMenu::Kind::Intercom) << 3
        << items({Item::ViewIntercomStatus}) << items({});
    QTest::newRow("empty row") << 2 << 2 << true << true << k(CInspectMenu::Kind::None) << -1 << items({})
                               << items({});
    QTest::newRow("margin column") << 3 << 0 << true << true << k(CInspectMenu::Kind::None) << -1 << items({})
                                   << items({});
    QTest::newRow("gap column") << 15 << 5 << true << true << k(CInspectMenu::Kind::None) << -1 << items({})
                                << items({});
}

void TestTrunkInspectView::contextMenus()
{
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(bool, online);
    QFETCH(bool, maintenance);
    QFETCH(int, kind);
    QFETCH(int, target);
    QFETCH(QList<int>, enabled);
    QFETCH(QList<int>, disabled);
    CScreenBench bench;
    OfflineConfig();
    QVERIFY(bench.doc.CreateDefaultSetup());
    bench.settings.AllowMaintenanceMode = maintenance;
    bench.screens.Word(VIEW_TRUNK_INSPECT, 0) = 2;
    QVERIFY(bench.doc.SetTrunkInspect(2, CascadedRecord()));
    // Online is only the program's mode here: no link is opened, as the greying of the items
    // follows the mode.
    if (online)
        bench.appState.SetMode(MODE_ONLINE);
    CInspectScreen s(bench);

    const CInspectMenu menu = s.view.BuildContextMenu(row, col);
    QCOMPARE(static_cast<int>(menu.kind), kind);
    QCOMPARE(menu.IsShown(), kind != static_cast<int>(CInspectMenu::Kind::None));
    // Where no menu is expected the test ends here, so the target and item lists of those rows are
    // not compared.
    if (!menu.IsShown())
        return;
    QCOMPARE(menu.target, target);
    for (const int item : enabled)
        QVERIFY2(menu.IsEnabled(static_cast<Item>(item)), qPrintable(QString::number(item)));
    // A greyed item must be present and disabled. Checking IsEnabled alone would also accept an
    // item missing from the menu.
    for (const int item : disabled)
        QVERIFY2(menu.Has(static_cast<Item>(item)) && !menu.IsEnabled(static_cast<Item>(item)),
                 qPrintable(QString::number(item)));
    // The inspected trunk's own menu never offers to inspect it.
    if (menu.kind == CInspectMenu::Kind::Trunk && menu.target == 2)
        QVERIFY(!menu.Has(Item::InspectTrunk));
    if (menu.kind == CInspectMenu::Kind::Trunk)
        QCOMPARE(menu.title, QStringLiteral("Selected Trunk: #%1").arg(target + 1));
    if (menu.kind == CInspectMenu::Kind::Intercom) {
        QVERIFY(!menu.Has(Item::SetMaintenance) && !menu.Has(Item::InspectTrunk));
        QVERIFY(menu.title.startsWith(QStringLiteral("Selected intercom: ")));
    }
}

void TestTrunkInspectView::inspectFromTheCascadeMenuMovesWithHistory()
{
    CScreenBench bench;
    OfflineConfig();
    QVERIFY(bench.doc.CreateDefaultSetup());
    bench.screens.Word(VIEW_TRUNK_INSPECT, 0) = 2;
    QVERIFY(bench.doc.SetTrunkInspect(2, CascadedRecord()));
    CInspectScreen s(bench);

    // The bench is offline and AllowMaintenanceMode keeps its default, the case in which the
    // cascade row's inspect item is enabled. With the setting on it would be greyed and the choice
    // would do nothing.
    s.view.RunMenuChoice(s.view.BuildContextMenu(6, 1), Item::InspectTrunk);
    QCOMPARE(bench.screens.Word(VIEW_TRUNK_INSPECT, 0), 5);
    QCOMPARE(bench.screens.history.size(), 1);
    QCOMPARE(bench.screens.history.last().m_state[0], 2);
    QCOMPARE(s.pane.Field().GetValueText(), QStringLiteral("Trunk #6"));
    // Trunk 5 has no record of its own yet: the block hides.
    QVERIFY(!s.view.IsCascadeShown());

    // The jumps of the intercom menu set the target screen's word and post its command.
    QVERIFY(bench.doc.SetTrunkInspect(5, CascadedRecord()));
    const CInspectMenu icom = s.view.BuildContextMenu(9, 2);
    QCOMPARE(icom.target, 3);
    s.view.RunMenuChoice(icom, Item::ViewTrunkDefinitions);
    s.view.RunMenuChoice(icom, Item::ViewAlphas);
    // The two screens read their words differently. For the definitions 0 means all intercoms, so
    // intercom 3 is stored as 4, while the alphas screen takes the index 3 itself and gets -1 in
    // its second word.
    QCOMPARE(bench.screens.Word(VIEW_TRUNK_DEFINITIONS, 0), 4);
    QCOMPARE(bench.screens.Word(VIEW_INTERCOM_ALPHAS, 0), 3);
    QCOMPARE(bench.screens.Word(VIEW_INTERCOM_ALPHAS, 1), -1);
    QCOMPARE(bench.poster.posted, (QList<unsigned int>{ID_TRUNK_DEFINITIONS, ID_INTERCOM_ALPHAS}));
    // A greyed item does nothing: offline, no summary jump.
    s.view.RunMenuChoice(icom, Item::ViewTrunkSummary);
    QCOMPARE(bench.poster.posted.size(), 2);
}

void TestTrunkInspectView::commandsReachTheTrunkOperations()
{
    CScreenBench bench;
    OfflineConfig();
    QVERIFY(bench.doc.CreateDefaultSetup());
    // Both the setting and the online mode are needed: without them the menu items used below
    // would be absent or greyed, and a greyed choice is ignored.
    bench.settings.AllowMaintenanceMode = true;
    bench.appState.SetMode(MODE_ONLINE);
    bench.screens.Word(VIEW_TRUNK_INSPECT, 0) = 2;
    QVERIFY(bench.doc.SetTrunkInspect(2, CascadedRecord()));
    CInspectScreen s(bench);
    for (const unsigned int nID :
         {ID_TRUNK_SET_MAINTENANCE_MODE, ID_TRUNK_CLEAR_MAINTENANCE_MODE, ID_TRUNK_CLEAR_ALLOCATIONS}) {
        QVERIFY(s.view.HasCmdHandler(nID));
        QVERIFY(s.view.OnCmdMsg(nID));
    }
    // The menu items act on their own trunk and intercom.
    s.view.RunMenuChoice(s.view.BuildContextMenu(6, 1), Item::SetMaintenance);
    s.view.RunMenuChoice(s.view.BuildContextMenu(9, 1), Item::ClearAllocations);
    // The first three entries come from the commands: maintenance acts on the inspected trunk 2,
    // and clearing allocations passes -1 because no intercom was picked. The last two come from
    // the menus and carry the target of the clicked cell, trunk 5 and intercom 3.
    const QList<QPair<QString, int>> expected{{QStringLiteral("set"), 2},
                                              {QStringLiteral("clear"), 2},
                                              {QStringLiteral("alloc"), -1},
                                              {QStringLiteral("set"), 5},
                                              {QStringLiteral("alloc"), 3}};
    QCOMPARE(bench.screens.operations, expected);
}

void TestTrunkInspectView::helpAreas_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<quint32>("id");
    // The screen's help id is moved up 16 bits, which leaves the low half for the number of the
    // area. Cells outside every area, in the margin or the gap, give the plain id without the
    // shift.
    const quint32 base = CTrunkInspectView::kHelpId << 16;
    QTest::newRow("trunk") << 1 << 3 << base + 9;
    QTest::newRow("from") << 3 << 1 << base + 10;
    QTest::newRow("requests title left") << 11 << 4 << base + 10;
    // The title row of the requests is split by column: column 4 shares the area of the From row,
    // while column 7 has a different one.
    QTest::newRow("requests title right") << 11 << 7 << base + 15;
    QTest::newRow("alpha header") << 13 << 2 << base + 16;
    QTest::newRow("T mark") << 20 << 3 << base + 32;
    QTest::newRow("last L mark") << 21 << 9 << base + 56;
    QTest::newRow("margin") << 3 << 0 << quint32(CTrunkInspectView::kHelpId);
    QTest::newRow("gap") << 15 << 5 << quint32(CTrunkInspectView::kHelpId);
}

void TestTrunkInspectView::helpAreas()
{
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(quint32, id);
    // The mapping is static and depends only on the cell, so this test needs neither a bench nor a
    // setup.
    QCOMPARE(CTrunkInspectView::HelpIdOfCell(row, col), id);
}

// Supplies main with the application object that the widgets and timers need. The moc file
// included after it is required because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(TestTrunkInspectView)
#include "tst_trunkinspectview.moc"
