// The Intercom Alphas screen: the rows of the alphas of the shown intercoms, filtered by intercom
// and type through the context words and through the filter pane's two lists, rows added and
// deleted one at a time as alphas are set and removed, Ctrl+Shift+Enter opening the type list, the
// menu and its jumps, and the request by category and intercom against the emulator.
#include "common/teststate.h"
#include "screens/intercoms/support/icomfixture.h"
#include "screens/intercoms/support/programframe.h"
#include "tools/support/toolslink.h"
#include "ui/support/guitest.h"

#include "link/datamgr.h"
#include "link/requests/alphamgr.h"
#include "model/assign.h"
#include "model/hints.h"
#include "model/keyvaroconfig.h"
#include "platform/settings.h"
#include "platform/ui/commands.h"
#include "screens/intercoms/icomalphafilterview.h"
#include "screens/intercoms/icomalphasview.h"

#include "common/fakeuiservices.h"
#include "platform/ui/commandgate.h"
#include "platform/ui/commandset.h"
#include "screens/intercoms/icomgroupview.h"
#include "shell/mainframe.h"
#include "shell/velmorantapp.h"

#include <QtTest>
#include <algorithm>

using icomtest::CMenuProbe;
using icomtest::CScreenWorld;
using AlphasProbe = CMenuProbe<CIcomAlphasView>;

namespace {

std::uint32_t Key(int intercom, int type, int index)
{
    return CAssign(static_cast<std::uint8_t>(intercom), static_cast<std::uint8_t>(type),
                   static_cast<std::uint16_t>(index))
        .GetKey();
}

using Keys = std::vector<std::uint32_t>;

// The keys of the rows the grid shows, in key order.
Keys VisibleKeys(const CVelmorantGridCtrl& grid)
{
    Keys keys;
    for (int row = CVelmorantGridCtrl::kFixedRows; row < grid.GetRowCount(); ++row) {
        if (!grid.IsRowHidden(row))
            keys.push_back(static_cast<std::uint32_t>(grid.Cell(row, 0).object.m_nIndex));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

int RowOfKey(const CVelmorantGridCtrl& grid, std::uint32_t key)
{
    for (int row = CVelmorantGridCtrl::kFixedRows; row < grid.GetRowCount(); ++row) {
        if (static_cast<std::uint32_t>(grid.Cell(row, 0).object.m_nIndex) == key)
            return row;
    }
    return -1;
}

int ItemOfData(CCoolEdit& field, qint32 data)
{
    const CPopupList* list = field.GetPopupList();
    for (int i = 0; list && i < list->GetItemCount(); ++i) {
        if (list->GetItemData(i) == data)
            return i;
    }
    return -1;
}

} // namespace

class TestIcomAlphasView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CVelmorantDoc> m_doc;
    std::unique_ptr<CSettings> m_settings;
    std::unique_ptr<CKYDataMgr> m_dataMgr;
    std::unique_ptr<CScreenWorld> m_world;
    std::unique_ptr<CIcomAlphaFilterView> m_pane;
    std::unique_ptr<AlphasProbe> m_view;

    CVelmorantGridCtrl& Grid() { return *m_view->GetGridCtrl(); }
    CContext& Words() { return m_world->host.contexts[VIEW_INTERCOM_ALPHAS]; }

    // The screen as the frame shows it: the filter pane first, then the grid.
    void Open(bool bWithPane = false)
    {
        m_view.reset();
        m_pane.reset();
        m_world->host.current = VIEW_INTERCOM_ALPHAS;
        if (bWithPane) {
            m_pane = std::make_unique<CIcomAlphaFilterView>(m_world->Args(VIEW_INTERCOM_ALPHAS));
            m_pane->SetCaption(QStringLiteral("Intercom Alphas for:"));
            m_pane->resize(700, 24);
            m_pane->show();
        }
        m_view = std::make_unique<AlphasProbe>(m_world->Args(VIEW_INTERCOM_ALPHAS));
        m_view->resize(700, 400);
        m_view->show();
        if (m_pane)
            m_pane->OnInitialUpdate();
        m_view->OnInitialUpdate();
    }
    void SetFilter(int intercom, int type)
    {
        Words().m_state[0] = intercom;
        Words().m_state[1] = type;
        m_doc->UpdateAllViews(nullptr, HINT_REFRESH, 0);
    }

private Q_SLOTS:
    void init()
    {
        CIcomAlphasView::ForgetRememberedSort();
        m_doc = std::make_unique<CVelmorantDoc>(vm::test::AppState());
        m_settings = std::make_unique<CSettings>();
        m_dataMgr = std::make_unique<CKYDataMgr>(vm::test::AppState());
        m_world = std::make_unique<CScreenWorld>(*m_doc, *m_dataMgr, *m_settings);
        icomtest::BuildSetup(*m_doc, 0);
        // Intercom 5 lies beyond the shown intercoms: its alpha never gets a row.
        m_settings->VisibleIntercoms = 4;
        QVERIFY(m_doc->SetAlpha(CAssign(0, ASSIGN_PP, 1), QStringLiteral("PPONE")));
        QVERIFY(m_doc->SetAlpha(CAssign(0, ASSIGN_PL, 2), QStringLiteral("PLTWO")));
        QVERIFY(m_doc->SetAlpha(CAssign(1, ASSIGN_PP, 3), QStringLiteral("PPTHREE")));
        QVERIFY(m_doc->SetAlpha(CAssign(2, ASSIGN_IFB, 0), QStringLiteral("IFBZERO")));
        QVERIFY(m_doc->SetAlpha(CAssign(5, ASSIGN_PP, 0), QStringLiteral("HIDDEN")));
    }
    void cleanup()
    {
        vm::test::AppState().SetMode(MODE_FILE);
        m_view.reset();
        m_pane.reset();
        m_world.reset();
        m_dataMgr.reset();
        m_doc.reset();
    }

    void filter_data()
    {
        QTest::addColumn<int>("intercom");
        QTest::addColumn<int>("type");
        QTest::addColumn<Keys>("shown");
        const Keys all{Key(0, ASSIGN_PP, 1), Key(0, ASSIGN_PL, 2), Key(1, ASSIGN_PP, 3),
                       Key(2, ASSIGN_IFB, 0)};
        QTest::newRow("everything") << -1 << -1 << all;
        QTest::newRow("all types of one intercom")
            << 0 << -1 << Keys{Key(0, ASSIGN_PP, 1), Key(0, ASSIGN_PL, 2)};
        QTest::newRow("one type on every intercom")
            << -1 << int(ASSIGN_PP) << Keys{Key(0, ASSIGN_PP, 1), Key(1, ASSIGN_PP, 3)};
        QTest::newRow("one type of one intercom") << 0 << int(ASSIGN_PL) << Keys{Key(0, ASSIGN_PL, 2)};
        QTest::newRow("nothing matches") << 2 << int(ASSIGN_PL) << Keys{};
    }

    // Rows that do not match are hidden, not removed; the filter comes from the context words.
    void filter()
    {
        QFETCH(int, intercom);
        QFETCH(int, type);
        QFETCH(Keys, shown);
        Words().m_state[0] = intercom;
        Words().m_state[1] = type;
        Open();
        QCOMPARE(Grid().GetRowCount(), 1 + 4);
        QCOMPARE(m_view->GetShownAlphas().count(Key(5, ASSIGN_PP, 0)), std::size_t(0));
        QCOMPARE(VisibleKeys(Grid()), shown);
        SetFilter(-1, -1);
        QCOMPARE(VisibleKeys(Grid()).size(), std::size_t(4));
        SetFilter(intercom, type);
        QCOMPARE(VisibleKeys(Grid()), shown);
    }

    // The columns, read-only, sorted by the intercom number until another sort is chosen.
    void columnsAndSort()
    {
        Open();
        QStringList headers;
        for (int c = 0; c < Grid().GetColumnCount(); ++c)
            headers << Grid().GetItemText(0, c);
        QCOMPARE(headers.join(QLatin1Char('|')), QStringLiteral("Icom #|Name|Fn Type|Number|Alpha"));
        const int row = RowOfKey(Grid(), Key(2, ASSIGN_IFB, 0));
        QStringList cells;
        for (int c = 0; c < Grid().GetColumnCount(); ++c)
            cells << Grid().GetItemText(row, c);
        QCOMPARE(cells.join(QLatin1Char('|')),
                 QStringLiteral("3|%1|IFB|1|IFBZERO").arg(Grid().GetItemText(row, 1)));
        for (int c = 1; c < Grid().GetColumnCount(); ++c)
            QVERIFY(Grid().Cell(row, c).readOnly);
        QVERIFY(!Grid().IsEditable());
        QCOMPARE(Grid().GetSortColumn(), 0);
        Grid().OnFixedRowClick(4);
        Open();
        QCOMPARE(Grid().GetSortColumn(), 4);
        QCOMPARE(Grid().GetItemText(1, 4), QStringLiteral("IFBZERO"));
    }

    // The filter pane's lists write the context words, and the grid follows each choice.
    void filterPaneLists()
    {
        QVERIFY(m_doc->SetIntercomName(false, 4, QStringLiteral("ALFA"), 0));
        QVERIFY(m_doc->SetIntercomName(false, 4, QStringLiteral("BRAV"), 1));
        Open(true);
        CCoolEdit& icom = m_pane->IntercomField();
        CCoolEdit& type = m_pane->TypeField();
        QCOMPARE(icom.GetValueText(), QStringLiteral("All Intercoms"));
        QCOMPARE(type.GetValueText(), QStringLiteral("All Types"));
        QCOMPARE(type.m_strExpandedCaption, QStringLiteral("Showing:"));
        // The intercom field at its natural width on the left, the type field after it.
        QCOMPARE(icom.geometry().left(), 0);
        QVERIFY(icom.width() > 0);
        QCOMPARE(type.geometry().left(), icom.geometry().right() + 1);
        QCOMPARE(type.geometry().right(), m_pane->width() - 1);
        QCOMPARE(m_pane->OnHelpHitTest(icom.geometry().center()), quint32(CVelmorantFilterView::kFieldId));
        QCOMPARE(m_pane->OnHelpHitTest(type.geometry().center()),
                 quint32(CIcomAlphaFilterView::kTypeFieldId));

        icom.SetCurSel(ItemOfData(icom, 1));
        QCOMPARE(Words().m_state[0], 1);
        QCOMPARE(VisibleKeys(Grid()), Keys{Key(1, ASSIGN_PP, 3)});
        QCOMPARE(type.geometry().left(), icom.geometry().right() + 1);

        icom.SetCurSel(ItemOfData(icom, 0));
        type.SetCurSel(ItemOfData(type, ASSIGN_PL));
        QCOMPARE(Words().m_state[1], int(ASSIGN_PL));
        QCOMPARE(VisibleKeys(Grid()), Keys{Key(0, ASSIGN_PL, 2)});

        type.SetCurSel(ItemOfData(type, -1));
        icom.SetCurSel(ItemOfData(icom, -1));
        type.SetCurSel(ItemOfData(type, ASSIGN_PP));
        QCOMPARE(Words().m_state[0], -1);
        QCOMPARE(VisibleKeys(Grid()), (Keys{Key(0, ASSIGN_PP, 1), Key(1, ASSIGN_PP, 3)}));

        // Ctrl+Shift+Enter opens the type list.
        QVERIFY(m_pane->HasCmdHandler(ID_ITEM_ACTIVATE));
        QVERIFY(!type.IsPopupOpen());
        QVERIFY(m_pane->OnCmdMsg(ID_ITEM_ACTIVATE));
        QVERIFY(type.IsPopupOpen());
        QVERIFY(!icom.IsPopupOpen());
    }

    // In the program's frame both intercom screens are real, and Ctrl+Shift+Enter (Ctrl+Enter)
    // reaches the alphas filter pane and opens its type (intercom) list.
    void screensInTheFrame()
    {
        icomtest::CProgramFrame program;
        QVERIFY(program.menusLoaded && program.setupCreated);
        // A list of one item does not open: the intercom list needs a named intercom.
        QVERIFY(program.doc.SetIntercomName(false, 4, QStringLiteral("ALFA"), 0));
        CMainFrame& frame = program.Frame();
        CCommandSet& commands = program.commands;
        CCommandGate& gate = program.gate;
        frame.resize(900, 500);
        frame.show();
        frame.ShowScreen(VIEW_INTERCOM_GROUPS, true);
        QVERIFY(qobject_cast<CIcomGroupView*>(frame.GetMainView()));
        frame.ShowScreen(VIEW_INTERCOM_ALPHAS, true);
        QVERIFY(qobject_cast<CIcomAlphasView*>(frame.GetMainView()));
        auto* pane = qobject_cast<CIcomAlphaFilterView*>(frame.GetFilterView());
        QVERIFY(pane);
        gate.UpdatePass();
        QVERIFY(commands.Action(ID_ITEM_ACTIVATE)->isEnabled());
        QVERIFY(gate.Dispatch(ID_FILTER_GO));
        QVERIFY(pane->IntercomField().IsPopupOpen());
        QTest::keyClick(pane->IntercomField().GetPopupList(), Qt::Key_Escape);
        QTRY_VERIFY(!pane->IntercomField().IsPopupOpen());
        QVERIFY(gate.Dispatch(ID_ITEM_ACTIVATE));
        QVERIFY(pane->TypeField().IsPopupOpen());
    }

    // An alpha set adds one row at the end, hidden while the filter excludes it; a removal deletes
    // its row wherever the sort put it and leaves the others as they are.
    void setAndRemovedHints()
    {
        Words().m_state[0] = 0;
        Open();
        Grid().OnFixedRowClick(4);
        Grid().OnFixedRowClick(4);
        QVERIFY(!Grid().GetSortAscending());
        const int rows = Grid().GetRowCount();

        QVERIFY(m_doc->SetAlpha(CAssign(1, ASSIGN_SL, 7), QStringLiteral("SLSEVEN")));
        QCOMPARE(Grid().GetRowCount(), rows + 1);
        QCOMPARE(RowOfKey(Grid(), Key(1, ASSIGN_SL, 7)), rows);
        QVERIFY(Grid().IsRowHidden(rows));
        QVERIFY(m_doc->SetAlpha(CAssign(0, ASSIGN_SL, 8), QStringLiteral("SLEIGHT")));
        QCOMPARE(Grid().GetRowCount(), rows + 2);
        QVERIFY(!Grid().IsRowHidden(rows + 1));
        // A rename keeps the row; one beyond the shown intercoms gets none.
        QVERIFY(m_doc->SetAlpha(CAssign(0, ASSIGN_SL, 8), QStringLiteral("RENAMED")));
        QVERIFY(m_doc->SetAlpha(CAssign(6, ASSIGN_SL, 8), QStringLiteral("FAR")));
        QCOMPARE(Grid().GetRowCount(), rows + 2);
        QCOMPARE(Grid().GetItemText(rows + 1, 4), QStringLiteral("RENAMED"));

        // The first row by the sort goes; the hidden rows after it stay hidden.
        const std::uint32_t first = static_cast<std::uint32_t>(Grid().Cell(1, 0).object.m_nIndex);
        QCOMPARE(first, Key(1, ASSIGN_PP, 3));
        QVERIFY(m_doc->SetAlpha(CAssign::FromKey(first), QString()));
        QCOMPARE(Grid().GetRowCount(), rows + 1);
        QCOMPARE(RowOfKey(Grid(), first), -1);
        QVERIFY(Grid().IsRowHidden(RowOfKey(Grid(), Key(1, ASSIGN_SL, 7))));
        QCOMPARE(VisibleKeys(Grid()),
                 (Keys{Key(0, ASSIGN_PP, 1), Key(0, ASSIGN_PL, 2), Key(0, ASSIGN_SL, 8)}));
        m_doc->UpdateAllViews(nullptr, HINT_ALPHA_REMOVED, Key(3, ASSIGN_PP, 1));
        QCOMPARE(Grid().GetRowCount(), rows + 1);

        // The hidden row shows once the filter takes it in.
        SetFilter(1, -1);
        QCOMPARE(VisibleKeys(Grid()), Keys{Key(1, ASSIGN_SL, 7)});

        // A changed preference keeps the rows of the alphas held; a new setup has none.
        m_doc->UpdateAllViews(nullptr, HINT_REBUILD, 0);
        QCOMPARE(Grid().GetRowCount(), rows + 1);
        QCOMPARE(VisibleKeys(Grid()), Keys{Key(1, ASSIGN_SL, 7)});
        QVERIFY(m_doc->CreateDefaultSetup());
        QCOMPARE(Grid().GetRowCount(), 1);
        QVERIFY(m_view->GetShownAlphas().empty());
    }

    void menu_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("items");
        QTest::newRow("offline") << false
                                 << "Selected intercom: BRAV~|-|View trunk &definitions|View trunk "
                                    "&summary~|View intercom s&etup|View intercom s&tatus~|View &alphas";
        QTest::newRow("online") << true
                                << "Selected intercom: BRAV~|-|View trunk &definitions|View trunk "
                                   "&summary|View intercom s&etup|View intercom s&tatus|View &alphas";
    }

    void menu()
    {
        QFETCH(bool, online);
        QFETCH(QString, items);
        QVERIFY(m_doc->SetIntercomName(false, 4, QStringLiteral("BRAV"), 1));
        Open();
        const int row = RowOfKey(Grid(), Key(1, ASSIGN_PP, 3));
        Grid().ResetSelection({row, 3});
        m_view->choice = ID_POPUP_VIEW_TRUNK_SUMMARY;
        vm::test::AppState().SetMode(online ? MODE_ONLINE : MODE_FILE);
        m_view->OnGridContextMenu({row, 3}, QPoint());
        vm::test::AppState().SetMode(MODE_FILE);
        QVERIFY(m_view->shown);
        QCOMPARE(icomtest::MenuTexts(m_view->shown->Items()).join(QLatin1Char('|')), items);
        QCOMPARE(m_world->poster.posted, std::vector<unsigned int>{ID_TRUNK_SUMMARY});
        QCOMPARE(m_world->host.contexts[VIEW_TRUNK_SUMMARY].m_state[0], 2);

        // A selection over two rows opens no menu.
        m_view->shown.reset();
        Grid().SetCellSelected({RowOfKey(Grid(), Key(0, ASSIGN_PP, 1)), 3}, true);
        m_view->OnGridContextMenu({row, 3}, QPoint());
        QVERIFY(!m_view->shown);
    }

    // "View alphas" on another intercom's row records the old filter and shows that intercom's
    // alphas of every type; on the intercom already chosen it does nothing.
    void viewAlphasJump()
    {
        QVERIFY(m_doc->SetIntercomName(false, 4, QStringLiteral("ALFA"), 0));
        Words().m_state[0] = -1;
        Words().m_state[1] = ASSIGN_PP;
        Open(true);
        const int row = RowOfKey(Grid(), Key(0, ASSIGN_PP, 1));
        Grid().ResetSelection({row, 4});
        m_view->choice = ID_POPUP_VIEW_ALPHAS;
        m_view->OnGridContextMenu({row, 4}, QPoint());
        QCOMPARE(m_world->host.pushed.size(), std::size_t(1));
        QCOMPARE(m_world->host.pushed.front().m_state[0], -1);
        QCOMPARE(m_world->host.pushed.front().m_state[1], int(ASSIGN_PP));
        QCOMPARE(Words().m_state[0], 0);
        QCOMPARE(Words().m_state[1], -1);
        QCOMPARE(VisibleKeys(Grid()), (Keys{Key(0, ASSIGN_PP, 1), Key(0, ASSIGN_PL, 2)}));
        QCOMPARE(m_pane->IntercomField().GetValueText(), QStringLiteral("ALFA"));
        QCOMPARE(m_pane->TypeField().GetValueText(), QStringLiteral("All Types"));
        QVERIFY(m_world->poster.posted.empty());

        m_view->OnGridContextMenu({RowOfKey(Grid(), Key(0, ASSIGN_PL, 2)), 4}, QPoint());
        QCOMPARE(m_world->host.pushed.size(), std::size_t(1));
    }

    // The timer's ticks ask only while online and no upload runs.
    void refreshOnlyOnline()
    {
        Open();
        QCOMPARE(m_view->GetRefreshTimer().GetRepeatInterval(), CIcomAlphasView::kRefreshMs);
        CRequestScheduler& scheduler = m_dataMgr->GetScheduler();
        const auto pending = [&] {
            for (int category = 0; category < CAssign::NUM_TYPES; ++category) {
                if (CAlphaMgr* mgr = scheduler.GetAlphaMgr(category); mgr && mgr->HasPending())
                    return true;
            }
            return false;
        };
        m_dataMgr->ResetRequestManagers();
        m_view->Refresh();
        QVERIFY(!pending());
        vm::test::AppState().SetMode(MODE_ONLINE);
        m_view->Refresh();
        QVERIFY(pending());
    }

    // Online, the screen asks the Keyvaro for the alphas of the chosen type of the chosen intercom
    // only, and the rows come as the replies are handled.
    void requestsByCategoryAndIntercom()
    {
        toolstest::CToolsLink link;
        link.emu.Update([](kyemu::DeviceState& s) {
            s.alphas[{1, ASSIGN_PL}] = QStringList{QStringLiteral("PLA"), QStringLiteral("PLB")};
            s.alphas[{1, ASSIGN_PP}] = QStringList{QStringLiteral("PPA")};
            s.alphas[{2, ASSIGN_PL}] = QStringList{QStringLiteral("OTHER")};
        });
        QString error;
        QVERIFY2(link.Connect(&error), qPrintable(error));
        // The upload's requests still on their way are answered before the screen asks.
        QVERIFY(link.Settle(kyemu::MT_GET_NAMES));
        link.doc.CreateDefaultSetup();
        CSettings settings;
        CScreenWorld world(link.doc, link.dm, settings);
        world.host.current = VIEW_INTERCOM_ALPHAS;
        world.host.contexts[VIEW_INTERCOM_ALPHAS].m_state[0] = 1;
        world.host.contexts[VIEW_INTERCOM_ALPHAS].m_state[1] = ASSIGN_PL;
        AlphasProbe view(world.Args(VIEW_INTERCOM_ALPHAS));
        view.resize(600, 300);
        view.show();
        view.RebuildGrid();
        link.emu.ClearRequests();
        view.Refresh();
        QTRY_COMPARE_WITH_TIMEOUT(VisibleKeys(*view.GetGridCtrl()),
                                  (Keys{Key(1, ASSIGN_PL, 0), Key(1, ASSIGN_PL, 1)}), 3000);
        QCOMPARE(link.doc.GetAlphaCount(), 2);
        const auto requests = link.emu.RequestsOfType(kyemu::MT_GET_NAMES);
        QVERIFY(!requests.empty());
        for (const kyemu::RequestRecord& r : requests) {
            QCOMPARE(static_cast<unsigned char>(r.payload.at(0)), 1u);
            QCOMPARE(static_cast<unsigned char>(r.payload.at(1)) >> 4, unsigned(ASSIGN_PL));
        }
        QCOMPARE(view.GetGridCtrl()->GetItemText(RowOfKey(*view.GetGridCtrl(), Key(1, ASSIGN_PL, 1)), 4),
                 QStringLiteral("PLB"));
    }
};

VM_GUI_TEST_MAIN(TestIcomAlphasView)
#include "tst_icomalphasview.moc"
