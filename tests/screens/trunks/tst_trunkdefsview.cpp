// The trunk definitions screen over a small setup: its columns and texts, the intercom filter with
// hidden rows out of every selection, the context menu as a table over selections, modes and
// maintenance support, flag commands in one undo step, the pickers of an end cell, the jumps and
// commands, and the polls against the emulator.
#include "link/msgtypes.h"
#include "model/hints.h"
#include "platform/profile.h"
#include "platform/stringtable.h"
#include "platform/ui/commands.h"
#include "screens/support/trunkscreens.h"
#include "screens/trunks/trunksummfilterview.h"
#include "tools/support/toolslink.h"
#include "ui/support/guitest.h"

#include <QtTest>
#include <map>
#include <set>

using namespace trunkmenu;
using trunktest::CFakeFrame;
using trunktest::CFakeHost;
using trunktest::CStepCounter;

namespace {

constexpr int kStateCol = 1;
constexpr int kIcom1Col = 2;
constexpr int kPort1Col = 3;
constexpr int kPort2Col = 6;
constexpr int kCascadeCol = 8;
constexpr int kFixedCol = 9;
constexpr int kAsgn1Col = 10;

CAssign PP(int icom, int index)
{
    return CAssign(static_cast<std::uint8_t>(icom), ASSIGN_PP, static_cast<std::uint16_t>(index));
}

// The menu as one line: "[title]" for a disabled title, a trailing "-" for a greyed item, "|" for
// a separator.
QString MenuLine(const Menu& menu)
{
    static const std::map<unsigned int, const char*> names{
        {ID_TRUNK_SET_MAINTENANCE_MODE, "maint"},
        {ID_TRUNK_CLEAR_MAINTENANCE_MODE, "normal"},
        {ID_TRUNK_INSPECT, "inspect"},
        {ID_POPUP_SET_CASCADE_FLAG, "setcascade"},
        {ID_POPUP_CLEAR_CASCADE_FLAG, "clearcascade"},
        {ID_POPUP_SET_FIXED_FLAG, "setfixed"},
        {ID_POPUP_CLEAR_FIXED_FLAG, "clearfixed"},
        {ID_TRUNK_CLEAR_ALLOCATIONS, "clearalloc"},
        {ID_POPUP_VIEW_TRUNK_DEFINITIONS, "defs"},
        {ID_POPUP_VIEW_TRUNK_SUMMARY, "summary"},
        {ID_POPUP_VIEW_INTERCOM_SETUP, "setup"},
        {ID_POPUP_VIEW_INTERCOM_STATUS, "status"},
        {ID_POPUP_VIEW_ALPHAS, "alphas"},
        {ID_EDIT_CANCEL_CHANGES, "clearchanges"},
        {ID_POPUP_CHOOSE_NEW_ASSIGNMENT, "choose"},
    };
    QStringList parts;
    for (const MenuItem& item : menu) {
        if (item.id == 0) {
            parts << QStringLiteral("|");
        } else if (item.id == ID_POPUP_SELECTED_TRUNK || item.id == ID_POPUP_SELECTED_INTERCOM) {
            parts << QStringLiteral("[%1]").arg(item.text) + (item.enabled ? QStringLiteral("+") : QString());
        } else {
            const auto it = names.find(item.id);
            parts << QString::fromLatin1(it != names.end() ? it->second : "?") +
                         (item.enabled ? QString() : QStringLiteral("-"));
        }
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

class TestTrunkDefsView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CSettings> m_settings;
    std::unique_ptr<CVelmorantDoc> m_doc;
    std::unique_ptr<CKYDataMgr> m_dataMgr;
    std::unique_ptr<CStepCounter> m_undo;
    CFakeHost m_host;
    CFakeFrame m_frame;
    std::unique_ptr<CTrunkDefsView> m_view;

    ScreenViewArgs Args(int kind = VIEW_TRUNK_DEFINITIONS)
    {
        return ScreenViewArgs{m_host, *m_doc, m_frame, *m_dataMgr, *m_settings, kind};
    }
    CVelmorantGridCtrl& Grid() { return *m_view->GetGridCtrl(); }
    void Open()
    {
        m_view.reset();
        m_view = std::make_unique<CTrunkDefsView>(Args());
        m_view->resize(900, 400);
        m_view->show();
        m_view->OnInitialUpdate();
    }
    int& FilterWord() { return m_host.contexts[VIEW_TRUNK_DEFINITIONS].m_state[0]; }
    // The grid row that shows a trunk.
    int RowOf(int trunk)
    {
        for (int row = 1; row < Grid().GetRowCount(); ++row) {
            if (Grid().Cell(row, 0).object.m_nIndex == trunk)
                return row;
        }
        return -1;
    }
    // Selects the cells of a column in the rows of the trunks; the first is the focus cell.
    void Select(int col, std::initializer_list<int> trunks)
    {
        bool first = true;
        for (int trunk : trunks) {
            const GridCellId cell{RowOf(trunk), col};
            if (first) {
                Grid().ResetSelection(cell);
                Grid().SetFocusCell(cell);
                first = false;
            }
            Grid().SetCellSelected(cell, true);
        }
    }
    std::vector<int> ShownTrunks()
    {
        std::vector<int> trunks;
        for (int row = 1; row < Grid().GetRowCount(); ++row) {
            if (!Grid().IsRowHidden(row))
                trunks.push_back(Grid().Cell(row, 0).object.m_nIndex);
        }
        std::sort(trunks.begin(), trunks.end());
        return trunks;
    }

private Q_SLOTS:
    void init()
    {
        CProfile::Instance().RemoveKey(QStringLiteral("Windows\\Views"),
                                       QStringLiteral("TrunkDefinitionColumnWidths"));
        theKeyvaroConfig() = CKeyvaroConfig();
        vm::test::AppState().SetMode(MODE_FILE);
        CTrunkDefsView::ForgetSort();
        m_settings = std::make_unique<CSettings>();
        m_doc = std::make_unique<CVelmorantDoc>(vm::test::AppState());
        QVERIFY(m_doc->CreateDefaultSetup());
        trunktest::BuildTrunkSetup(*m_doc, *m_settings);
        m_dataMgr = std::make_unique<CKYDataMgr>(vm::test::AppState());
        m_undo = std::make_unique<CStepCounter>(*m_doc);
        m_host = CFakeHost();
        m_frame.log.clear();
        Open();
    }

    void cleanup()
    {
        m_view.reset();
        m_undo.reset();
        m_dataMgr.reset();
        m_doc.reset();
        vm::test::AppState().SetMode(MODE_FILE);
    }

    void columnsAndTexts()
    {
        QCOMPARE(Grid().GetColumnCount(), CTrunkDefsView::kColumns);
        QCOMPARE(Grid().GetRowCount(), 1 + 6);
        const QStringList titles{"Trunk #", "State",       "Icom 1", "Port",   "Alpha", "Icom 2", "Port",
                                 "Alpha",   "Cascadable?", "Fixed",  "Asgn 1", "Alpha", "Asgn 2", "Alpha"};
        for (int c = 0; c < CTrunkDefsView::kColumns; ++c)
            QCOMPARE(Grid().GetItemText(0, c), titles.at(c));
        const int row1 = RowOf(0);
        QCOMPARE(Grid().GetItemText(row1, 0), QStringLiteral("1"));
        QCOMPARE(Grid().GetItemText(row1, kIcom1Col), QStringLiteral("STUDIO"));
        QCOMPARE(Grid().GetItemText(row1, kPort1Col), FormatAssignment(PP(0, 0)));
        QCOMPARE(Grid().GetItemText(row1, kPort1Col + 1), QStringLiteral("PGM OUT"));
        QCOMPARE(Grid().GetItemText(row1, kPort2Col - 1), QStringLiteral("MCR"));
        QCOMPARE(Grid().GetItemText(row1, kPort2Col), FormatAssignment(PP(2, 4)));
        QCOMPARE(Grid().GetItemText(row1, kCascadeCol), QStringLiteral("-"));
        QCOMPARE(Grid().GetItemText(RowOf(5), kCascadeCol), QStringLiteral("Y"));
        QCOMPARE(Grid().GetItemText(RowOf(4), kAsgn1Col), FormatAssignment(CAssign(0, ASSIGN_PL, 0)));
        QCOMPARE(Grid().GetItemText(RowOf(4), kAsgn1Col + 1), QStringLiteral("TALK 1"));
        // Number and state are the Keyvaro's; every definition column is edited here.
        QVERIFY(Grid().Cell(row1, kStateCol).readOnly);
        for (int c = kIcom1Col; c < CTrunkDefsView::kColumns; ++c)
            QVERIFY2(!Grid().Cell(row1, c).readOnly, qPrintable(QString::number(c)));
        QCOMPARE(Grid().Cell(row1, kCascadeCol).cls, GridCellClass::Bool);
        QCOMPARE(m_view->GetHelpId(), 0x28015u);
    }

    void filterHidesRows_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<std::vector<int>>("shown");
        const std::vector<int> all{0, 1, 2, 3, 4, 5};
        QTest::newRow("all intercoms") << 0 << all;
        QTest::newRow("MCR") << 3 << std::vector<int>{0, 1, 4};
        QTest::newRow("the unnamed fifth") << 5 << std::vector<int>{2};
        // Words left by jumps over several intercoms, or past the setup's intercoms: all of them.
        QTest::newRow("several intercoms") << -2 << all;
        QTest::newRow("any intercom") << -1 << all;
        QTest::newRow("past the intercoms") << 99 << all;
    }

    void filterHidesRows()
    {
        QFETCH(int, word);
        QFETCH(std::vector<int>, shown);
        FilterWord() = word;
        m_doc->UpdateAllViews(nullptr, HINT_REFRESH, 0);
        QCOMPARE(ShownTrunks(), shown);
        QCOMPARE(Grid().GetRowCount(), 7); // hidden, not removed
        // Hidden rows are out of every selection.
        Grid().SelectAllVisible();
        std::set<int> selectedRows;
        for (const GridCellId& cell : Grid().GetSelectedCells())
            selectedRows.insert(Grid().Cell(cell.row, 0).object.m_nIndex);
        QCOMPARE(std::vector<int>(selectedRows.begin(), selectedRows.end()), shown);
    }

    // The pane above the screen: it shows the word's intercom ("All Intercoms" for a negative
    // word) and a choice in it filters the rows and is recorded on the back history.
    void paneFiltersTheScreen()
    {
        CTrunkSummFilterView pane(Args());
        pane.resize(300, 24);
        FilterWord() = -2;
        pane.OnInitialUpdate();
        QCOMPARE(pane.Field().GetValueText(), QStringLiteral("All Intercoms"));
        CPopupList* list = pane.Field().GetPopupList();
        int mcr = -1;
        for (int i = 0; i < list->GetItemCount(); ++i) {
            if (list->GetItemData(i) == 2)
                mcr = i;
        }
        QVERIFY(mcr >= 0);
        pane.Field().SetCurSel(mcr);
        QCOMPARE(FilterWord(), 3);
        QCOMPARE(m_host.log, QStringList{"push 0:-2"});
        QCOMPARE(ShownTrunks(), (std::vector<int>{0, 1, 4}));
        // Chosen from the open list with Enter, as the user does.
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QVERIFY(pane.OnCmdMsg(ID_FILTER_GO));
        QVERIFY(pane.Field().IsPopupOpen());
        for (int i = 0; i < list->GetItemCount(); ++i) {
            if (list->GetItemData(i) == 1)
                list->setCurrentItem(list->topLevelItem(i));
        }
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return !pane.Field().IsPopupOpen(); }, 2000));
        QCOMPARE(FilterWord(), 2);
        QCOMPARE(ShownTrunks(), (std::vector<int>{2, 5}));
        QCOMPARE(pane.Field().GetValueText(), QStringLiteral("CAMS"));
        // Shown again with a word past the intercoms: the first entry, all intercoms.
        FilterWord() = 40;
        pane.OnUpdate(nullptr, HINT_SELECTION, 0);
        QCOMPARE(pane.Field().GetCurSelData(), -1);
    }

    void contextMenu_data()
    {
        QTest::addColumn<QString>("mode");
        // Bit 0: the AllowMaintenanceMode setting, bit 1: the Keyvaro's TksupvSupport.
        QTest::addColumn<int>("maintenance");
        QTest::addColumn<int>("col");
        QTest::addColumn<QList<int>>("trunks"); // selected, the first clicked
        QTest::addColumn<QString>("menu");
        const QString t2 = "[Selected Trunk: #2]";
        QTest::newRow("state cell, no maintenance")
            << "file" << 0 << kStateCol << QList<int>{1} << t2 + " | inspect";
        QTest::newRow("state cell, online")
            << "online" << 3 << kStateCol << QList<int>{1} << t2 + " | maint normal- | inspect";
        // Trunk 4 is in maintenance (its state set by the test).
        QTest::newRow("state cell of a trunk in maintenance")
            << "online" << 3 << kStateCol << QList<int>{3}
            << "[Selected Trunk: #4] | maint- normal | inspect";
        QTest::newRow("state cell, online, not allowed")
            << "online" << 2 << kStateCol << QList<int>{1} << t2 + " | inspect";
        QTest::newRow("state cell, online, no trunk supervision")
            << "online" << 1 << kStateCol << QList<int>{1} << t2 + " | inspect";
        QTest::newRow("state cell, offline")
            << "file" << 3 << kStateCol << QList<int>{1} << t2 + " | maint- normal- | inspect-";
        QTest::newRow("port of the unnamed fifth, offline")
            << "file" << 0 << kPort2Col << QList<int>{2}
            << "[Selected Trunk: #3] | inspect | [Selected intercom: #5] | clearalloc- | defs summary- setup "
               "status- alphas | choose";
        QTest::newRow("port of MCR, online")
            << "online" << 0 << kPort1Col << QList<int>{1}
            << t2 + " | inspect | [Selected intercom: MCR] | clearalloc | defs summary setup status alphas | "
                    "choose";
        QTest::newRow("four fixed cells")
            << "online" << 0 << kFixedCol << QList<int>{0, 1, 2, 5} << "setfixed- clearfixed";
        QTest::newRow("fixed cell, no fixed assignment")
            << "file" << 0 << kFixedCol << QList<int>{0}
            << "[Selected Trunk: #1] | inspect | setfixed- clearfixed-";
        QTest::newRow("fixed cell, a fixed assignment")
            << "file" << 0 << kFixedCol << QList<int>{4}
            << "[Selected Trunk: #5] | inspect | setfixed clearfixed-";
        QTest::newRow("cascade cell of a cascadable trunk")
            << "file" << 0 << kCascadeCol << QList<int>{5}
            << "[Selected Trunk: #6] | inspect | setcascade- clearcascade";
        QTest::newRow("three cascade cells")
            << "file" << 0 << kCascadeCol << QList<int>{0, 1, 5} << "setcascade clearcascade";
        QTest::newRow("a row of a trunk without ends")
            << "file" << 0 << kPort1Col << QList<int>{3} << "[Selected Trunk: #4] | inspect | choose";
    }

    void contextMenu()
    {
        QFETCH(QString, mode);
        QFETCH(int, maintenance);
        QFETCH(int, col);
        QFETCH(QList<int>, trunks);
        QFETCH(QString, menu);
        vm::test::AppState().SetMode(mode == "online" ? MODE_ONLINE : MODE_FILE);
        QVERIFY(m_doc->SetTrunkState(3, CTrunk::STATE_MAINTENANCE));
        m_settings->AllowMaintenanceMode = (maintenance & 1) != 0;
        theKeyvaroConfig().SetFlags((maintenance & 2) != 0 ? CKeyvaroConfig::TksupvSupport : 0);
        bool first = true;
        for (int trunk : trunks) {
            const GridCellId cell{RowOf(trunk), col};
            if (first) {
                Grid().ResetSelection(cell);
                Grid().SetFocusCell(cell);
            }
            Grid().SetCellSelected(cell, true);
            first = false;
        }
        CTrunkDefsView::MenuSubject subject;
        QCOMPARE(MenuLine(m_view->BuildContextMenu({RowOf(trunks.front()), col}, &subject)), menu);
    }

    // Clear Changes is offered only online, where it acts, for a selected changed cell.
    void clearChangesOnlyWhereItActs()
    {
        QVERIFY(
            m_doc->SetCellText(CObjSpec(OBJ_TRUNK, 1, FLD_TRUNK_CASCADABLE), "1", false, CObjSpec(0, 0, 1)));
        Select(kCascadeCol, {1});
        QVERIFY(!m_view->CanCancelChanges());
        QVERIFY(!Commands(m_view->BuildContextMenu({RowOf(1), kCascadeCol}, nullptr)).empty());
        QVERIFY(
            !MenuLine(m_view->BuildContextMenu({RowOf(1), kCascadeCol}, nullptr)).contains("clearchanges"));
        vm::test::AppState().SetMode(MODE_ONLINE);
        QVERIFY(m_view->CanCancelChanges());
        QVERIFY(
            MenuLine(m_view->BuildContextMenu({RowOf(1), kCascadeCol}, nullptr)).endsWith("| clearchanges"));
        m_view->ClearAllChanges();
        QVERIFY(!m_view->CanCancelChanges());
    }

    // A flag command over the selected cells of visible rows, one undo step; the hidden rows stay.
    void flagCommandIsOneUndoStep()
    {
        FilterWord() = 3; // MCR: trunks 1, 2 and 5 shown
        m_doc->UpdateAllViews(nullptr, HINT_REFRESH, 0);
        Grid().ResetSelection({1, kCascadeCol});
        for (int row = 1; row < Grid().GetRowCount(); ++row)
            Grid().SetCellSelected({row, kCascadeCol}, true);
        unsigned int offered = 0;
        m_view->SetMenuTracker([&](const Menu& menu) {
            offered = Find(menu, ID_POPUP_SET_CASCADE_FLAG) >= 0 ? 1 : 0;
            return static_cast<unsigned int>(ID_POPUP_SET_CASCADE_FLAG);
        });
        m_view->OnGridContextMenu({RowOf(0), kCascadeCol}, {});
        QCOMPARE(offered, 1u);
        const auto cascadable = [this] {
            std::vector<int> v;
            for (int t = 0; t < 6; ++t)
                v.push_back(m_doc->GetTrunkCascadable(t));
            return v;
        };
        QCOMPARE(cascadable(), (std::vector<int>{1, 1, 0, 0, 1, 1}));
        QCOMPARE(m_undo->steps.size(), std::size_t{1});
        m_undo->Undo();
        QCOMPARE(cascadable(), (std::vector<int>{0, 0, 0, 0, 0, 1}));
    }

    // Enter on an end cell: the picker for this end's intercom, the other end's left out; the
    // choice is written, Cancel writes nothing.
    void itemActivateOnAnEndCell()
    {
        struct Asked
        {
            CAssign preset;
            int intercom, type, exclude;
        };
        std::vector<Asked> asked;
        bool accept = true;
        int icomAsked = -2, icomExcluded = -2;
        m_view->SetChoosers(
            [&](int preset, int exclude) {
                icomAsked = preset;
                icomExcluded = exclude;
                return CDlgSelectIcom::Result{accept, 1};
            },
            [&](const CAssign& preset, int intercom, int type, int exclude) {
                asked.push_back({preset, intercom, type, exclude});
                return CDlgSelectAssign::Result{accept, PP(2, 11)};
            });

        QVERIFY(m_doc->SetAlpha(PP(2, 11), QStringLiteral("VT 12")));
        Select(kPort1Col, {1});
        accept = false;
        QVERIFY(m_view->OnCmdMsg(ID_ITEM_ACTIVATE));
        QCOMPARE(m_doc->GetTrunkEnd(1, true)->GetKey(), PP(2, 1).GetKey());
        QVERIFY(m_undo->steps.empty());
        accept = true;
        QVERIFY(m_view->OnGridActivate());
        QCOMPARE(asked.size(), std::size_t{2});
        QCOMPARE(asked.back().preset.GetKey(), PP(2, 1).GetKey());
        QCOMPARE(asked.back().intercom, 2);
        QCOMPARE(asked.back().type, 0);
        QCOMPARE(asked.back().exclude, 3);
        QCOMPARE(m_doc->GetTrunkEnd(1, true)->GetKey(), PP(2, 11).GetKey());
        QCOMPARE(m_undo->steps.size(), std::size_t{1});

        // The intercom column asks for an intercom.
        Select(kIcom1Col, {1});
        QVERIFY(m_view->OnGridActivate());
        QCOMPARE(icomAsked, 2);
        QCOMPARE(icomExcluded, 3);
        QCOMPARE(m_doc->GetTrunkEnd(1, true)->GetIntercom(), 1);

        // A fixed assignment of a trunk with neither ends nor fixed assignments: nothing to choose in.
        asked.clear();
        Select(kAsgn1Col, {3});
        QVERIFY(!m_view->OnGridActivate());
        QVERIFY(asked.empty());
        // Two cells selected: no picker.
        Select(kPort1Col, {0, 1});
        QVERIFY(!m_view->OnGridActivate());
        QVERIFY(asked.empty());
    }

    void menuCommands()
    {
        vm::test::AppState().SetMode(MODE_ONLINE);
        CTrunkDefsView::MenuSubject subject;
        Select(kPort2Col, {1}); // trunk 2, end 2 on EDIT (index 3)
        QVERIFY(!m_view->BuildContextMenu({RowOf(1), kPort2Col}, &subject).empty());
        QCOMPARE(subject.trunk, 1);
        QCOMPARE(subject.intercom, 3);

        m_view->RunMenuCommand(ID_TRUNK_CLEAR_ALLOCATIONS, subject);
        m_view->RunMenuCommand(ID_TRUNK_SET_MAINTENANCE_MODE, subject);
        m_view->RunMenuCommand(ID_TRUNK_INSPECT, subject);
        m_view->RunMenuCommand(ID_POPUP_VIEW_TRUNK_SUMMARY, subject);
        m_view->RunMenuCommand(ID_POPUP_VIEW_ALPHAS, subject);
        QCOMPARE(m_frame.log,
                 (QStringList{"clear 3", "maint 1", QStringLiteral("post %1").arg(ID_TRUNK_INSPECT),
                              QStringLiteral("post %1").arg(ID_TRUNK_SUMMARY),
                              QStringLiteral("post %1").arg(ID_INTERCOM_ALPHAS)}));
        QCOMPARE(m_host.contexts[VIEW_TRUNK_INSPECT].m_state[0], 1);
        QCOMPARE(m_host.contexts[VIEW_TRUNK_SUMMARY].m_state[0], 4);
        QCOMPARE(m_host.contexts[VIEW_INTERCOM_ALPHAS].m_state[0], 3);
        QCOMPARE(m_host.contexts[VIEW_INTERCOM_ALPHAS].m_state[1], -1);

        // The jump to this screen filters it, with the old filter on the back history.
        m_view->RunMenuCommand(ID_POPUP_VIEW_TRUNK_DEFINITIONS, subject);
        QCOMPARE(FilterWord(), 4);
        QCOMPARE(m_host.log, QStringList{"push 0:0"});
        QCOMPARE(ShownTrunks(), (std::vector<int>{1, 5}));
        // Already filtered by it: nothing more.
        m_view->RunMenuCommand(ID_POPUP_VIEW_TRUNK_DEFINITIONS, subject);
        QCOMPARE(m_host.log.size(), 1);

        // A trunk past the visible ones is never inspected.
        m_frame.log.clear();
        subject.trunk = 6;
        m_view->RunMenuCommand(ID_TRUNK_INSPECT, subject);
        QVERIFY(m_frame.log.isEmpty());

        // The menu-bar commands let the frame ask.
        QVERIFY(m_view->HasCmdHandler(ID_TRUNK_CLEAR_ALLOCATIONS));
        QVERIFY(m_view->OnCmdMsg(ID_TRUNK_CLEAR_ALLOCATIONS));
        QVERIFY(m_view->OnCmdMsg(ID_TRUNK_CLEAR_MAINTENANCE_MODE));
        QCOMPARE(m_frame.log, (QStringList{"clear -1", "normal -1"}));
    }

    void sortIsRemembered()
    {
        Grid().OnFixedRowClick(kIcom1Col);
        Grid().OnFixedRowClick(kIcom1Col);
        QCOMPARE(CTrunkDefsView::RememberedSortColumn(), kIcom1Col);
        Open();
        QCOMPARE(Grid().GetSortColumn(), kIcom1Col);
        QVERIFY(!Grid().GetSortAscending());
        // Descending by name: STUDIO first, the trunk without ends last.
        QCOMPARE(Grid().Cell(1, 0).object.m_nIndex, 0);
        QCOMPARE(Grid().Cell(6, 0).object.m_nIndex, 3);
    }

    // A rebuild (a new setup) keeps the filter.
    void rebuildKeepsTheFilter()
    {
        FilterWord() = 2; // CAMS
        m_doc->UpdateAllViews(nullptr, HINT_REBUILD, 0);
        QCOMPARE(ShownTrunks(), (std::vector<int>{2, 5}));
    }

    // Against the emulator, with the timers ticked by hand: the state poll asks for every trunk
    // only online, not during an upload and not while the last poll's requests are pending; the
    // definitions the same.
    void pollsOnlyOnlineIdleAndNothingPending()
    {
        m_view.reset();
        toolstest::CToolsLink link(kyemu::Preset::Full);
        QString error;
        QVERIFY2(link.Connect(&error), qPrintable(error));
        const auto idle = [&] {
            return !link.dm.IsUploadProgressRunning() && link.dm.GetScheduler().CountPendingRequests() == 0;
        };
        const auto count = [&](std::uint16_t type) { return link.emu.Log().CountOfType(type); };
        // Nothing pending is not yet nothing on the way: the last request taken may still be
        // travelling, so the counts must also hold still before they are read.
        const auto settle = [&] {
            if (!QTest::qWaitFor(idle, 5000))
                return false;
            for (int i = 0; i < 50; ++i) {
                const int states = count(kyemu::MT_GET_TRUNK_STATUS);
                const int defs = count(kyemu::MT_GET_TRUNK_DEFS);
                QTest::qWait(100);
                if (idle() && states == count(kyemu::MT_GET_TRUNK_STATUS) &&
                    defs == count(kyemu::MT_GET_TRUNK_DEFS))
                    return true;
            }
            return false;
        };
        QVERIFY(settle());
        CTrunkDefsView view(
            ScreenViewArgs{m_host, link.doc, m_frame, link.dm, *m_settings, VIEW_TRUNK_DEFINITIONS});
        view.RebuildGrid();
        QVERIFY(settle());
        const int states = count(kyemu::MT_GET_TRUNK_STATUS);
        const int defs = count(kyemu::MT_GET_TRUNK_DEFS);

        view.OnStatusTick();
        QVERIFY(settle());
        const int perPoll = count(kyemu::MT_GET_TRUNK_STATUS) - states;
        QVERIFY(perPoll >= 2); // 999 trunks take more than one request
        QCOMPARE(count(kyemu::MT_GET_TRUNK_DEFS), defs);

        // The first reply comes late: the rest of the poll is pending meanwhile.
        link.emu.ArmFault(kyemu::MT_GET_TRUNK_STATUS, kyemu::Fault::Delay, 1, 400);
        int before = count(kyemu::MT_GET_TRUNK_STATUS);
        view.OnStatusTick();
        QVERIFY(link.emu.Log().WaitForRequests(kyemu::MT_GET_TRUNK_STATUS, before + 1, 3000));
        view.OnStatusTick();
        view.OnStatusTick();
        QVERIFY(settle());
        QCOMPARE(count(kyemu::MT_GET_TRUNK_STATUS) - before, perPoll);

        // The definitions: one round however often the timer ticks while it runs.
        link.emu.ArmFault(kyemu::MT_GET_TRUNK_DEFS, kyemu::Fault::Delay, 1, 400);
        before = count(kyemu::MT_GET_TRUNK_DEFS);
        view.OnDefinitionsTick();
        QVERIFY(link.emu.Log().WaitForRequests(kyemu::MT_GET_TRUNK_DEFS, before + 1, 3000));
        view.OnDefinitionsTick();
        QVERIFY(settle());
        const int perRound = count(kyemu::MT_GET_TRUNK_DEFS) - before;
        QVERIFY(perRound >= 1);
        view.OnDefinitionsTick();
        QVERIFY(settle());
        QCOMPARE(count(kyemu::MT_GET_TRUNK_DEFS) - before, 2 * perRound);

        // During an upload, or not online though the link would take requests, a tick flags
        // nothing (the worker cannot have taken what was never flagged).
        CRequestScheduler& scheduler = link.dm.GetScheduler();
        QVERIFY(!scheduler.GetTrunkStatusMgr().HasPending());
        link.dm.RequestFullUpload();
        QVERIFY(link.dm.IsUploadProgressRunning());
        view.OnStatusTick();
        QVERIFY(!scheduler.GetTrunkStatusMgr().HasPending());
        QVERIFY(settle());
        link.appState.SetMode(MODE_CONNECTING);
        view.OnStatusTick();
        view.OnDefinitionsTick();
        QVERIFY(!scheduler.GetTrunkStatusMgr().HasPending());
        QVERIFY(!scheduler.GetTrunkDefsMgr().HasPending());
        link.appState.SetMode(MODE_ONLINE);
    }
};

VM_GUI_TEST_MAIN(TestTrunkDefsView)
#include "tst_trunkdefsview.moc"
