// The trunk summary screen: its rows and sort, the counters of the chosen intercom (the last
// configured one and all intercoms included) fetched from the emulator, the double click, the
// reduced intercom menu and its commands.
#include "link/msgtypes.h"
#include "model/hints.h"
#include "platform/profile.h"
#include "platform/ui/commands.h"
#include "screens/support/trunkscreens.h"
#include "screens/trunks/trunksummview.h"
#include "tools/support/toolslink.h"
#include "ui/support/guitest.h"

#include <QtTest>

using namespace trunkmenu;
using trunktest::CFakeFrame;
using trunktest::CFakeHost;

namespace {

// Zero-based grid column of the "# Allocated" counter; the number and the name take columns 0 and
// 1, and "# Trunks" takes 2.
constexpr int kAllocatedCol = 3;

// The menu as one line: "[title]", "-" after a greyed item, "*" after the default one.
QString MenuLine(const Menu& menu)
{
    // Flattening the menu lets one string comparison check texts, order, separators, greying and
    // the default item together. A greyed default item would end in "-*", since the dash is
    // appended first.
    QStringList parts;
    for (const MenuItem& item : menu) {
        // An item with id 0 is a separator and becomes "|".
        if (item.id == 0) {
            parts << QStringLiteral("|");
            continue;
        }
        // The title's text goes into the brackets unchanged, while command texts lose their "&"
        // accelerator marks so that expected strings can be plain.
        QString text = item.id == ID_POPUP_SELECTED_INTERCOM ? QStringLiteral("[%1]").arg(item.text)
                                                             : QString(item.text).remove(QLatin1Char('&'));
        // A disabled title gets no dash, so the expected lines say nothing about its enabled
        // state.
        if (!item.enabled && item.id != ID_POPUP_SELECTED_INTERCOM)
            text += QLatin1Char('-');
        if (item.isDefault)
            text += QLatin1Char('*');
        parts << text;
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

// Runs the summary view against a real document and data manager, with a fake host that holds the
// per-view contexts and a fake frame that logs commands. Two numberings meet here: grid objects
// and menu commands use a zero-based intercom index, while the context word is one-based, with 0
// for all intercoms.
class TestTrunkSummView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CSettings> m_settings;
    std::unique_ptr<CVelmorantDoc> m_doc;
    std::unique_ptr<CKYDataMgr> m_dataMgr;
    CFakeHost m_host;
    CFakeFrame m_frame;
    std::unique_ptr<CTrunkSummView> m_view;

    CVelmorantGridCtrl& Grid() { return *m_view->GetGridCtrl(); }
    // The chosen intercom in the view's own context, returned by reference so that a test can set
    // it before a fill as well as read it after a click.
    int& Word() { return m_host.contexts[VIEW_TRUNK_SUMMARY].m_state[0]; }
    std::unique_ptr<CTrunkSummView> MakeView(CVelmorantDoc& doc, CKYDataMgr& dataMgr)
    {
        auto view = std::make_unique<CTrunkSummView>(
            ScreenViewArgs{m_host, doc, m_frame, dataMgr, *m_settings, VIEW_TRUNK_SUMMARY});
        view->resize(700, 300);
        view->show();
        view->OnInitialUpdate();
        return view;
    }
    // Finds a row by the zero-based intercom index stored in its first cell, so callers don't
    // depend on the current sort. The search starts below the header; -1 means that no row shows
    // that intercom.
    int RowOf(int intercom)
    {
        for (int row = 1; row < Grid().GetRowCount(); ++row) {
            if (Grid().Cell(row, 0).object.m_nIndex == intercom)
                return row;
        }
        return -1;
    }
    // Texts of one column from top to bottom without the header, so comparing them checks the row
    // order too.
    QStringList Column(int col)
    {
        QStringList texts;
        for (int row = 1; row < Grid().GetRowCount(); ++row)
            texts << Grid().GetItemText(row, col);
        return texts;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and data row. Stored column widths, the
    // configuration, the application mode and the remembered sort live outside this object, so
    // they are put back here before a view is built.
    void init()
    {
        CProfile::Instance().RemoveKey(QStringLiteral("Windows\\Views"),
                                       QStringLiteral("TrunkSummaryColumnWidths"));
        theKeyvaroConfig() = CKeyvaroConfig();
        vm::test::AppState().SetMode(MODE_FILE);
        CTrunkSummView::ForgetSort();
        m_settings = std::make_unique<CSettings>();
        m_doc = std::make_unique<CVelmorantDoc>(vm::test::AppState());
        QVERIFY(m_doc->CreateDefaultSetup());
        // Fills both objects, so settings and document must exist by now. It leaves five
        // intercoms, of which the one with index 4 has no name.
        trunktest::BuildTrunkSetup(*m_doc, *m_settings);
        m_dataMgr = std::make_unique<CKYDataMgr>(vm::test::AppState());
        m_host = CFakeHost();
        m_host.current = VIEW_TRUNK_SUMMARY;
        m_frame.log.clear();
        m_view = MakeView(*m_doc, *m_dataMgr);
    }

    void cleanup()
    {
        // The view goes first because it was built on the data manager and the document.
        m_view.reset();
        m_dataMgr.reset();
        m_doc.reset();
        vm::test::AppState().SetMode(MODE_FILE);
    }

    void rowsSortedByNameOrNumber()
    {
        QCOMPARE(Grid().GetColumnCount(), CTrunkSummView::kColumns);
        const QStringList titles{"Icom #", "Name", "# Trunks", "# Allocated", "# In-Use", "# Maintenance"};
        for (int c = 0; c < CTrunkSummView::kColumns; ++c)
            QCOMPARE(Grid().GetItemText(0, c), titles.at(c));
        // By name, the unnamed intercom comes last rather than first.
        QCOMPARE(Column(1), (QStringList{"CAMS", "EDIT", "MCR", "STUDIO", ""}));
        // Nothing reported yet.
        QCOMPARE(Column(2), QStringList(5, QStringLiteral("-")));
        for (int c = 1; c < CTrunkSummView::kColumns; ++c)
            QVERIFY(Grid().Cell(1, c).readOnly);
        // The remembered sort wins over the setting; without one the setting decides.
        m_settings->SortIntercomsByIntercomNumber = true;
        m_view = MakeView(*m_doc, *m_dataMgr);
        QCOMPARE(Column(1), (QStringList{"CAMS", "EDIT", "MCR", "STUDIO", ""}));
        CTrunkSummView::ForgetSort();
        m_view = MakeView(*m_doc, *m_dataMgr);
        QCOMPARE(Column(0), (QStringList{"1", "2", "3", "4", "5"}));
    }

    // The counters of the chosen intercom come from its own summary, the last configured
    // intercom's too; all intercoms (and a word left by a jump over several) read the Keyvaro's
    // own summary. Each tick asks again, and a cleared allocation at once.
    void countersOfTheChosenIntercom()
    {
        m_view.reset();
        toolstest::CToolsLink link(kyemu::Preset::Small); // four intercoms
        kyemu::SummaryTable own{};
        // Entries are indexed by intercom and hold trunks, allocated, in use and maintenance in
        // column order. A zero shows as "-", so {7, 2, 0, 1} reads 7, 2, -, 1.
        own[0] = {3, 1, 1, 0};
        own[2] = {7, 2, 0, 1};
        kyemu::SummaryTable wide{};
        wide[1] = {9, 0, 4, 2};
        link.emu.Update([&](kyemu::DeviceState& s) {
            s.summaries[3] = own;
            // The index one past the last intercom, 4 here, holds the summary for all intercoms;
            // index 3 belongs to the fourth intercom alone.
            s.summaries[s.NumIntercoms()] = wide;
        });
        QString error;
        QVERIFY2(link.Connect(&error), qPrintable(error));
        // Idle means no upload running and no request pending. Waiting for it keeps earlier
        // traffic out of the request count taken further down.
        const auto idle = [&] {
            return !link.dm.IsUploadProgressRunning() && link.dm.GetScheduler().CountPendingRequests() == 0;
        };
        QVERIFY(QTest::qWaitFor(idle, 5000));
        QVERIFY(link.doc.CreateDefaultSetup());
        m_settings->VisibleIntercoms = 31;
        m_settings->SortIntercomsByIntercomNumber = true;
        Word() = 4; // the last configured intercom
        m_view = MakeView(link.doc, link.dm);
        QCOMPARE(Grid().GetRowCount(), 1 + 4);
        const auto summaryRequests = [&] { return link.emu.Log().OfType(kyemu::MT_GET_TRUNK_SUMMARY_EXT); };
        QVERIFY(QTest::qWaitFor([&] { return Grid().GetItemText(RowOf(2), 2) == "7"; }, 5000));
        // The request carries the zero-based index: word 4 asks for 3. For word 0 or a negative
        // word the payload is 4, the number of intercoms.
        QCOMPARE(summaryRequests().back().payload, QByteArray(1, '\3'));
        QCOMPARE(Column(2), (QStringList{"3", "-", "7", "-"}));
        QCOMPARE(Column(3), (QStringList{"1", "-", "2", "-"}));
        QCOMPARE(Column(5), (QStringList{"-", "-", "1", "-"}));

        for (int word : {0, -2}) {
            Word() = word;
            m_view->OnTick();
            QVERIFY(QTest::qWaitFor([&] { return Grid().GetItemText(RowOf(1), 2) == "9"; }, 5000));
            QCOMPARE(summaryRequests().back().payload, QByteArray(1, '\4'));
            QCOMPARE(Column(4), (QStringList{"-", "4", "-", "-"}));
        }

        QVERIFY(QTest::qWaitFor(idle, 5000));
        // Baseline for counting: two ticks must bring it to asked + 2, and the document update
        // then to asked + 3 without another OnTick call.
        const auto asked = summaryRequests().size();
        m_view->OnTick();
        m_view->OnTick();
        QVERIFY(QTest::qWaitFor([&] { return summaryRequests().size() == asked + 2; }, 5000));
        // The message type itself serves as the update hint.
        link.doc.UpdateAllViews(nullptr, static_cast<int>(MT_CLEAR_ALLOCATIONS), 0);
        QVERIFY(QTest::qWaitFor([&] { return summaryRequests().size() == asked + 3; }, 5000));
        QVERIFY(QTest::qWaitFor(idle, 5000));
        // The view uses the document and data manager of the local link, so it must go before they
        // leave scope.
        m_view.reset();
    }

    void doubleClickChoosesTheRowsIntercom()
    {
        const int row = RowOf(4); // the unnamed fifth
        m_view->OnGridDblClk(row, kAllocatedCol);
        // Index 4 is stored as word 5.
        QCOMPARE(Word(), 5);
        QCOMPARE(m_host.log, QStringList{"push 1:0"});
        // The intercom already chosen, or the header: nothing.
        m_view->OnGridDblClk(RowOf(4), 1);
        m_view->OnGridDblClk(0, 2);
        QCOMPARE(m_host.log.size(), 1);
        // A real double click on the counter of the second intercom's row.
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        // visualRect gives viewport coordinates, so the double click is sent to the viewport and
        // not to the grid widget.
        const QRect rect = Grid().visualRect(Grid().IndexOf({RowOf(1), kAllocatedCol}));
        QTest::mouseDClick(Grid().viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(Word(), 2);
        QCOMPARE(m_host.log.size(), 2);
    }

    void contextMenu_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QList<QPoint>>("cells"); // (intercom, column), the first clicked
        QTest::addColumn<QString>("menu");
        // %1 and %2 take the marks of the summary and status items. Online the summary is the
        // default item; offline both are greyed and there is no default.
        const QString views =
            ", |, View trunk definitions, View trunk summary%1, View intercom setup, View intercom "
            "status%2, View alphas";
        const QString on = "Clear trunk allocations" + views.arg("*", "");
        const QString off = "Clear trunk allocations-" + views.arg("-", "-");
        QTest::newRow("allocated of MCR")
            << true << QList<QPoint>{{2, kAllocatedCol}} << "[Selected intercom: MCR], |, " + on;
        // Two cells of one row count as a single intercom, so the title still shows its name.
        QTest::newRow("two counters of MCR")
            << true << QList<QPoint>{{2, kAllocatedCol}, {2, 4}} << "[Selected intercom: MCR], |, " + on;
        QTest::newRow("offline") << false << QList<QPoint>{{4, 1}} << "[Selected intercom: #5], |, " + off;
        // Indexes 0, 1 and 3 become the numbers 1, 2 and 4, and neighbours are joined into a
        // range: "1-2, 4".
        QTest::newRow("three rows") << true << QList<QPoint>{{0, 2}, {1, 2}, {3, 2}}
                                    << "[Selected intercoms: 1-2, 4], |, " + on;
        QTest::newRow("every row") << true << QList<QPoint>{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}
                                   << "[Selected intercoms: ALL], |, " + on;
    }

    void contextMenu()
    {
        QFETCH(bool, online);
        QFETCH(QList<QPoint>, cells);
        QFETCH(QString, menu);
        vm::test::AppState().SetMode(online ? MODE_ONLINE : MODE_FILE);
        // Selection starts at the clicked cell, which is also the one the menu is built for; the
        // loop then adds the rest.
        Grid().ResetSelection({RowOf(cells.front().x()), cells.front().y()});
        for (const QPoint& p : cells)
            Grid().SetCellSelected({RowOf(p.x()), p.y()}, true);
        QCOMPARE(MenuLine(m_view->BuildContextMenu({RowOf(cells.front().x()), cells.front().y()}, nullptr)),
                 menu);
    }

    void menuCommands()
    {
        vm::test::AppState().SetMode(MODE_ONLINE);
        Grid().ResetSelection({RowOf(2), kAllocatedCol});
        // A start value that no intercom has, so the 2 checked below must have been written by
        // BuildContextMenu.
        int chosen = -9;
        QVERIFY(!m_view->BuildContextMenu({RowOf(2), kAllocatedCol}, &chosen).empty());
        QCOMPARE(chosen, 2);
        // Stands in for the popup and returns the picked command at once, so the context menu
        // handler runs through without user input.
        m_view->SetMenuTracker(
            [](const Menu&) { return static_cast<unsigned int>(ID_POPUP_VIEW_TRUNK_SUMMARY); });
        m_view->OnGridContextMenu({RowOf(2), kAllocatedCol}, {});
        QCOMPARE(Word(), 3);
        // The frame receives the index unchanged, "clear 2", whereas the definitions' context
        // below stores it one-based as 3.
        m_view->RunMenuCommand(ID_TRUNK_CLEAR_ALLOCATIONS, 2);
        m_view->RunMenuCommand(ID_POPUP_VIEW_TRUNK_DEFINITIONS, 2);
        QCOMPARE(m_host.contexts[VIEW_TRUNK_DEFINITIONS].m_state[0], 3);
        // A set of intercoms is all of them for the definitions' filter.
        m_view->RunMenuCommand(ID_POPUP_VIEW_TRUNK_DEFINITIONS, -2);
        QCOMPARE(m_host.contexts[VIEW_TRUNK_DEFINITIONS].m_state[0], 0);
        // Sent as a plain command, without an intercom, the clear reaches the frame as -1,
        // although MCR is selected and chosen.
        QVERIFY(m_view->OnCmdMsg(ID_TRUNK_CLEAR_ALLOCATIONS));
        QCOMPARE(m_frame.log, (QStringList{"clear 2", QStringLiteral("post %1").arg(ID_TRUNK_DEFINITIONS),
                                           QStringLiteral("post %1").arg(ID_TRUNK_DEFINITIONS), "clear -1"}));
    }
};

VM_GUI_TEST_MAIN(TestTrunkSummView)
#include "tst_trunksummview.moc"
