// The Intercom Groups screen: its rows and membership columns, the read-only group numbers, the
// headers following renames, the menu's items for each kind of right click (names with "&" and
// "%" shown as they are), Make/Remove/Toggle over a selection as one undo step, the replies'
// redraws, the widths kept over a rebuild and the groups polled from the emulator.
#include "common/teststate.h"
#include "screens/intercoms/support/icomfixture.h"
#include "tools/support/toolslink.h"
#include "ui/support/guitest.h"

#include "link/datamgr.h"
#include "link/msgtypes.h"
#include "model/hints.h"
#include "model/keyvaroconfig.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/ui/commands.h"
#include "screens/intercoms/icomgroupview.h"

#include <QtTest>

using icomtest::CMenuProbe;
using icomtest::CScreenWorld;
using GroupProbe = CMenuProbe<CIcomGroupView>;

namespace {

// A cell by its group (y, -1 for the header row) and grid column (x).
using CellList = QList<QPoint>;

// Membership as a bit mask: bit i stands for intercom i, so 0x5 means intercoms 0 and 2. The tests
// compare whole masks, which also catches a change to an intercom they did not touch.
std::uint32_t Members(const CVelmorantDoc& doc, int group)
{
    return doc.GetGroupMembers(group);
}

} // namespace

// Every test starts from the groups that init() builds and drives a probe of the real view: Open()
// shows it, RightClick() selects cells and picks a menu item, and the result is read from the
// document, the grid text, the posted commands or the recorded undo steps. Cells are written as
// QPoint(column, group), so column 2 + i is intercom i and y counts groups from 0.
class TestIcomGroupView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CVelmorantDoc> m_doc;
    std::unique_ptr<CSettings> m_settings;
    std::unique_ptr<CKYDataMgr> m_dataMgr;
    // Built from references to the document, data manager and settings above, so it has to go
    // before they are replaced or destroyed.
    std::unique_ptr<CScreenWorld> m_world;
    std::unique_ptr<GroupProbe> m_view;

    CVelmorantGridCtrl& Grid() { return *m_view->GetGridCtrl(); }

    // May be called again within a test to show the screen afresh. The old view is destroyed
    // before the new one exists, and the undo recorder is pointed at the new view so that it does
    // not keep the old pointer.
    void Open()
    {
        m_view.reset();
        m_view = std::make_unique<GroupProbe>(m_world->Args(VIEW_INTERCOM_GROUPS));
        m_world->undo.SetView(m_view.get());
        m_view->resize(900, 400);
        m_view->show();
        m_view->OnInitialUpdate();
    }
    // Rows follow the default sort by group number.
    static GridCellId At(const QPoint& p) { return {p.y() + CVelmorantGridCtrl::kFixedRows, p.x()}; }
    // The list must not be empty, because its first cell restarts the selection. The loop then
    // adds the cells one by one, so the selection need not be a rectangle.
    void Select(const CellList& cells)
    {
        Grid().ResetSelection(At(cells.front()));
        for (const QPoint& p : cells)
            Grid().SetCellSelected(At(p), true);
    }
    // Right click at clicked with the cells selected; the item chosen is choice.
    void RightClick(const CellList& selected, const QPoint& clicked, unsigned int choice = 0)
    {
        // An empty list leaves the current selection alone; clicks on a header use this.
        if (!selected.isEmpty())
            Select(selected);
        // Cleared first so that a click that opens no menu leaves it null instead of showing the
        // menu of an earlier click.
        m_view->shown.reset();
        m_view->choice = choice;
        m_view->OnGridContextMenu(At(clicked), QPoint());
    }

private Q_SLOTS:
    void init()
    {
        // The remembered sort is static and outlives the view. Without this, a test that sorted by
        // name would leave the next one with rows in another order, and At() would address the
        // wrong groups.
        CIcomGroupView::ForgetRememberedSort();
        m_doc = std::make_unique<CVelmorantDoc>(vm::test::AppState());
        m_settings = std::make_unique<CSettings>();
        m_dataMgr = std::make_unique<CKYDataMgr>(vm::test::AppState());
        m_world = std::make_unique<CScreenWorld>(*m_doc, *m_dataMgr, *m_settings);
        icomtest::BuildSetup(*m_doc, 0);
        // Eight groups and twelve intercoms, of which five are shown: the grid gets 1 + 8 rows and
        // 2 + 5 columns, and "all shown intercoms" is the mask 0x1F, not 0xFFF.
        theKeyvaroConfig().SetNumGroups(8);
        theKeyvaroConfig().SetNumIntercoms(12);
        m_settings->VisibleIntercoms = 5;
        QVERIFY(m_doc->CreateDefaultSetup());
        QVERIFY(m_doc->SetIntercomName(false, 4, QStringLiteral("ALFA"), 0));
        QVERIFY(m_doc->SetIntercomName(false, 4, QStringLiteral("BRAV"), 1));
        // The name carries both a menu mnemonic sign and a QString::arg placeholder, so a menu
        // text built carelessly would lose or replace part of it.
        QVERIFY(m_doc->SetIntercomName(false, 4, QStringLiteral("X&%1"), 2));
        QVERIFY(m_doc->SetGroupName(false, 1, QStringLiteral("STUDIO")));
        // A new group is named by twelve "-"; one without a name is blank.
        m_doc->SetGroupName(false, 3, QString(12, QLatin1Char('-')));
        QCOMPARE(m_doc->GetGroupName(3, true), QString(12, QLatin1Char('-')));
        m_doc->SetGroupName(false, 2, QString());
        QCOMPARE(m_doc->GetGroupName(2, true), QString());
        QVERIFY(m_doc->SetGroupName(false, 4, QStringLiteral("A&B %2 50%")));
        // STUDIO starts with ALFA (bit 0) as its only member; the masks expected in the later
        // tests build on this.
        QVERIFY(m_doc->MergeGroupMembers(1, 0x1));
    }
    void cleanup()
    {
        // The application state is shared by all tests, and a failed check leaves its test at
        // once, possibly while online. The mode is therefore put back here, before the view and
        // the objects it uses are taken down in order.
        vm::test::AppState().SetMode(MODE_FILE);
        m_view.reset();
        m_world.reset();
        m_dataMgr.reset();
        m_doc.reset();
    }

    // One row per group and one column per shown intercom, headed by its name; the group numbers
    // take no edit, the names are typed in mixed case.
    void rowsColumnsAndCells()
    {
        Open();
        QCOMPARE(Grid().GetRowCount(), 1 + 8);
        QCOMPARE(Grid().GetColumnCount(), 2 + 5);
        QCOMPARE(Grid().GetItemText(0, 0), QStringLiteral("Group #"));
        QCOMPARE(Grid().GetItemText(0, 1), QStringLiteral("Group"));
        // Compared with the document's own cell text, so the unnamed intercoms 3 and 4 are covered
        // without spelling out their default name.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(Grid().GetItemText(0, 2 + i), m_doc->GetCellText(CIcomSpec(i, FLD_ICOM_NAME)));
        QCOMPARE(Grid().GetItemText(0, 3), QStringLiteral("BRAV"));
        QCOMPARE(Grid().GetSortColumn(), 0);
        // Group 1 sits in grid row 2, below the header row. Its column 2 is ALFA, a member shown
        // as "Y", and column 3 is BRAV, shown as "-".
        QCOMPARE(Grid().GetItemText(At({1, 1}).row, 1), QStringLiteral("STUDIO"));
        QCOMPARE(Grid().GetItemText(At({2, 1}).row, 2), QStringLiteral("Y"));
        QCOMPARE(Grid().GetItemText(At({3, 1}).row, 3), QStringLiteral("-"));
        QVERIFY(Grid().Cell(At({5, 1}).row, 5).cls == GridCellClass::Bool);

        const GridCellId number = At({0, 2});
        QVERIFY(Grid().Cell(number.row, 0).readOnly);
        QVERIFY(!(Grid().Model().flags(Grid().IndexOf(number)) & Qt::ItemIsEditable));
        // ValidateEdit returns 0 for a refused edit. The cell still reads "3", since group 2 is
        // numbered from one on the screen.
        QCOMPARE(Grid().ValidateEdit(number, QStringLiteral("7")), 0);
        QCOMPARE(Grid().GetItemText(number.row, 0), QStringLiteral("3"));

        const GridCellId name = At({1, 2});
        QVERIFY(!Grid().Cell(name.row, 1).readOnly);
        QVERIFY(Grid().Model().flags(Grid().IndexOf(name)) & Qt::ItemIsEditable);
        // An accepted edit returns nonzero and reaches the document at once, with its lower case
        // letters kept. It also counts as a change that can be cancelled until ClearAllChanges.
        QVERIFY(Grid().ValidateEdit(name, QStringLiteral("Studio B")) != 0);
        QCOMPARE(m_doc->GetGroupName(2, true), QStringLiteral("Studio B"));
        QVERIFY(m_view->CanCancelChanges());
        m_view->ClearAllChanges();
        QVERIFY(!m_view->CanCancelChanges());

        // A chosen sort is kept for the next time the screen is shown.
        Grid().OnFixedRowClick(1);
        Open();
        QCOMPARE(Grid().GetSortColumn(), 1);
        QCOMPARE(CIcomGroupView::GetRememberedSortColumn(), 1);
    }

    // A membership column's header shows its intercom's name as it is now.
    void headerFollowsRename()
    {
        Open();
        QVERIFY(m_doc->SetIntercomName(true, 4, QStringLiteral("CAM3"), 2));
        QCOMPARE(Grid().GetItemText(0, 4), QStringLiteral("CAM3"));
        // Column 4 is intercom 2. Clearing its name must bring back a default text, never an empty
        // header.
        QVERIFY(m_doc->SetIntercomName(true, 4, QString(), 2));
        QCOMPARE(Grid().GetItemText(0, 4), m_doc->GetCellText(CIcomSpec(2, FLD_ICOM_NAME)));
        QVERIFY(!Grid().GetItemText(0, 4).isEmpty());
    }

    // Each row gives the selected cells, the clicked cell, whether a membership is changed
    // beforehand, the mode, and the expected item texts joined by "|". An empty text means that no
    // menu opens.
    void menu_data()
    {
        QTest::addColumn<CellList>("selected");
        QTest::addColumn<QPoint>("clicked");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("items");
        // The three items offered when the click covers more than one membership. A single
        // membership cell gets only the item that would change it: Remove for a member, Make for a
        // non-member.
        const QString all =
            QStringLiteral("&Make %1 members of %2|&Remove %1 from %2|&Toggle the membership state "
                           "of %1 for %2");
        QTest::newRow("member") << CellList{{2, 1}} << QPoint(2, 1) << false << false
                                << "&Remove ALFA from STUDIO";
        QTest::newRow("non-member") << CellList{{3, 1}} << QPoint(3, 1) << false << false
                                    << "&Make BRAV a member of STUDIO";
        QTest::newRow("group name") << CellList{{1, 1}} << QPoint(1, 1) << false << false
                                    << all.arg("ALL intercoms", "STUDIO");
        // Nothing is selected here, so menu() selects the group's name cell itself before the
        // click.
        QTest::newRow("group number")
            << CellList{} << QPoint(0, 1) << false << false << all.arg("ALL intercoms", "STUDIO");
        QTest::newRow("intercom header") << CellList{} << QPoint(2, -1) << false << false
                                         << "&Make ALFA a member of ALL groups|&Remove ALFA from ALL "
                                            "groups|&Toggle the membership state of "
                                            "ALFA for ALL groups";
        QTest::newRow("name header") << CellList{} << QPoint(1, -1) << false << false << "";
        QTest::newRow("unnamed group")
            << CellList{{1, 2}} << QPoint(1, 2) << false << false << all.arg("ALL intercoms", "group #3");
        QTest::newRow("twelve dashes")
            << CellList{{1, 3}} << QPoint(1, 3) << false << false << all.arg("ALL intercoms", "group #4");
        // Column 6 is intercom 4, shown as #5 because unnamed intercoms and groups are numbered
        // from one.
        QTest::newRow("unnamed intercom")
            << CellList{{6, 1}} << QPoint(6, 1) << false << false << "&Make intercom #5 a member of STUDIO";
        // Each "&" of a name is doubled so that the menu draws it, while "%1" and "%2" inside the
        // names stay as typed.
        QTest::newRow("& and %") << CellList{{4, 4}} << QPoint(4, 4) << false << false
                                 << "&Make X&&%1 a member of A&&B %2 50%";
        QTest::newRow("rectangle") << CellList{{2, 1}, {3, 1}, {2, 2}, {3, 2}} << QPoint(2, 1) << false
                                   << false << all.arg("the selected intercoms", "the selected groups");
        QTest::newRow("one column")
            << CellList{{2, 1}, {2, 2}} << QPoint(2, 1) << false << false
            << "&Make ALFA a member of the selected groups|&Remove ALFA from the selected "
               "groups|&Toggle the membership state of ALFA for the selected groups";
        QTest::newRow("one row") << CellList{{2, 1}, {3, 1}} << QPoint(2, 1) << false << false
                                 << all.arg("the selected intercoms", "STUDIO");
        QTest::newRow("names of two groups") << CellList{{1, 1}, {1, 2}} << QPoint(1, 1) << false << false
                                             << all.arg("ALL intercoms", "the selected groups");
        QTest::newRow("changed, online") << CellList{{5, 1}} << QPoint(5, 1) << true << true
                                         << "&Remove intercom #4 from STUDIO|-|&Clear changes";
        QTest::newRow("changed, offline")
            << CellList{{5, 1}} << QPoint(5, 1) << true << false << "&Remove intercom #4 from STUDIO";
    }

    void menu()
    {
        QFETCH(CellList, selected);
        QFETCH(QPoint, clicked);
        QFETCH(bool, changed);
        QFETCH(bool, online);
        QFETCH(QString, items);
        // Makes intercom 3 a member of STUDIO, which is grid column 5. The menu then offers
        // Remove, and online also "Clear changes".
        if (changed)
            QVERIFY(m_doc->SetCellText(CGroupSpec(1, FLD_GROUP_MEMBER + 3), QStringLiteral("1"), false,
                                       CObjSpec(0, 0, 1)) != 0);
        Open();
        // Online only around the click: the view is opened before it and the mode is put back
        // straight after.
        vm::test::AppState().SetMode(online ? MODE_ONLINE : MODE_FILE);
        if (selected.isEmpty() && clicked.y() >= 0)
            Grid().ResetSelection(At({1, clicked.y()}));
        RightClick(selected, clicked, online ? unsigned{ID_EDIT_CANCEL_CHANGES} : 0u);
        vm::test::AppState().SetMode(MODE_FILE);
        QCOMPARE(m_view->shown ? icomtest::MenuTexts(m_view->shown->Items()).join(QLatin1Char('|'))
                               : QString(),
                 items);
        // Choosing "Clear changes" posts the command to the frame; offline no item is chosen, so
        // nothing may be posted.
        QCOMPARE(m_world->poster.posted,
                 online ? std::vector<unsigned int>{ID_EDIT_CANCEL_CHANGES} : std::vector<unsigned int>{});
    }

    // Toggle over two groups and three intercoms inverts exactly those six memberships, and one
    // Undo restores them all.
    void toggleOverSelectionIsOneUndoStep()
    {
        // Group 2 holds intercoms 1 and 2, the opposite of group 1 within the three selected
        // columns. Toggling bits 0 to 2 gives 0x1 ^ 0x7 = 0x6 for group 1 and 0x6 ^ 0x7 = 0x1 for
        // group 2.
        QVERIFY(m_doc->MergeGroupMembers(2, 0x6));
        Open();
        const std::uint32_t group0 = Members(*m_doc, 0);
        RightClick({{2, 1}, {3, 1}, {4, 1}, {2, 2}, {3, 2}, {4, 2}}, {3, 2}, CIcomGroupView::CMD_TOGGLE);
        QVERIFY(m_view->shown);
        QCOMPARE(Members(*m_doc, 1), 0x6u);
        QCOMPARE(Members(*m_doc, 2), 0x1u);
        QCOMPARE(Members(*m_doc, 0), group0);
        QCOMPARE(Grid().GetItemText(At({3, 1}).row, 3), QStringLiteral("Y"));
        QCOMPARE(m_world->undo.steps.size(), std::size_t(1));
        m_world->undo.Undo();
        QCOMPARE(Members(*m_doc, 1), 0x1u);
        QCOMPARE(Members(*m_doc, 2), 0x6u);
    }

    // Make and Remove change only what differs: nothing at all is no undo step.
    void makeAndRemoveChangeOnlyWhatDiffers()
    {
        Open();
        // The default group holds every intercom already.
        RightClick({{1, 0}}, {1, 0}, CIcomGroupView::CMD_MAKE);
        QVERIFY(m_view->shown);
        QVERIFY(m_world->undo.steps.empty());
        RightClick({{1, 1}}, {1, 1}, CIcomGroupView::CMD_MAKE);
        // From 0x1 to 0x1F: ALFA was a member already, so the step holds four changes, not five.
        QCOMPARE(Members(*m_doc, 1), 0x1Fu);
        QCOMPARE(m_world->undo.steps.size(), std::size_t(1));
        QCOMPARE(m_world->undo.steps.back()->GetCount(), 4);
        // The intercom's header: Remove takes it out of every group that holds it.
        RightClick({}, {3, -1}, CIcomGroupView::CMD_REMOVE);
        // Column 3 is intercom 1, bit 0x2, so 0x1F becomes 0x1D. The default group loses the same
        // bit, and both changes share one undo step.
        QCOMPARE(Members(*m_doc, 1), 0x1Du);
        QCOMPARE(Members(*m_doc, 0) & 0x2u, 0u);
        QCOMPARE(m_world->undo.steps.size(), std::size_t(2));
        // The names of two groups selected: every shown intercom of both.
        RightClick({{1, 2}, {1, 5}}, {1, 2}, CIcomGroupView::CMD_MAKE);
        QCOMPARE(Members(*m_doc, 2), 0x1Fu);
        QCOMPARE(Members(*m_doc, 5), 0x1Fu);
        // Group 3 lies between the two selected groups and must stay empty: the selection is taken
        // cell by cell, not as a range.
        QCOMPARE(Members(*m_doc, 3), 0u);
    }

    // A groups reply redraws; an intercom-names reply sizes every column to its contents.
    void namesReplyResizesColumns()
    {
        Open();
        // Far too narrow for its text, so any resize to the contents shows as a larger width.
        Grid().setColumnWidth(3, 10);
        m_doc->UpdateAllViews(nullptr, static_cast<int>(MT_GET_ICOM_GROUPS), 0);
        QCOMPARE(Grid().columnWidth(3), 10);
        // The message type alone does not decide: a names reply with the argument 3 leaves the
        // widths alone, and only the one with 7 resizes.
        m_doc->UpdateAllViews(nullptr, static_cast<int>(MT_GET_NAMES), 3);
        QCOMPARE(Grid().columnWidth(3), 10);
        m_doc->UpdateAllViews(nullptr, static_cast<int>(MT_GET_NAMES), 7);
        QVERIFY(Grid().columnWidth(3) > 10);
    }

    // Widths the user set survive a rebuild and are stored under the screen's value.
    void widthsSurviveRebuild()
    {
        Open();
        Grid().setColumnWidth(1, 123);
        m_doc->UpdateAllViews(nullptr, HINT_REBUILD, 0);
        QCOMPARE(Grid().columnWidth(1), 123);
        QByteArray stored;
        // Read while the view is still open, so the widths have to be stored by the time of the
        // rebuild, not only when the screen closes. Seven is the column count, 2 + 5, and entry 1
        // is the group name column.
        CProfile::Instance().GetProfileBinary(QStringLiteral("Windows\\Views"),
                                              QStringLiteral("IntercomGroupsColumnWidths"), stored);
        QCOMPARE(CVelmorantGridView::DecodeColumnWidths(stored, 7).at(1), 123);
    }

    // The screen's timer polls the groups only while online; the replies fill the grid.
    void groupsPolledFromTheKeyvaro()
    {
        {
            Open();
            QCOMPARE(m_view->GetTimer().GetRepeatInterval(), CIcomGroupView::kPollMs);
            // Drops whatever is already queued, so that a pending request afterwards could only
            // come from Refresh().
            m_dataMgr->ResetRequestManagers();
            m_view->Refresh();
            QVERIFY(!m_dataMgr->GetScheduler().GetIcomGroupMgr().HasPending());
            m_view.reset();
        }
        // The online half uses the link's own document and data manager instead of the fixture's,
        // which is why the fixture's view is closed first.
        toolstest::CToolsLink link;
        link.emu.Update([](kyemu::DeviceState& s) {
            s.groups[1].name = QStringLiteral("Booth");
            s.groups[1].SetMembers(0x5);
        });
        QString error;
        QVERIFY2(link.Connect(&error), qPrintable(error));
        // The upload's requests still on their way are answered before the screen asks.
        QVERIFY(link.Settle(kyemu::MT_GET_ICOM_GROUPS));
        // Replaces what the upload brought. "Booth" can then reach the grid only through the reply
        // to the poll.
        link.doc.CreateDefaultSetup();
        CSettings settings;
        CScreenWorld world(link.doc, link.dm, settings);
        GroupProbe view(world.Args(VIEW_INTERCOM_GROUPS));
        view.resize(600, 300);
        view.show();
        view.RebuildGrid();
        CVelmorantGridCtrl& grid = *view.GetGridCtrl();
        QCOMPARE(grid.GetRowCount(), 1 + theKeyvaroConfig().GetNumGroups());
        // Forgets the requests of the connection, so the check below sees only those made from
        // Refresh() on.
        link.emu.ClearRequests();
        view.Refresh();
        // The reply comes through the event loop, so this waits up to three seconds. Group 1 is
        // row 2, and its mask 0x5 reads "Y", "-", "Y" in columns 2 to 4. Those cells are checked
        // without a further wait, so the members must arrive no later than the name.
        QTRY_COMPARE_WITH_TIMEOUT(grid.GetItemText(2, 1), QStringLiteral("Booth"), 3000);
        QVERIFY(!link.emu.RequestsOfType(kyemu::MT_GET_ICOM_GROUPS).empty());
        QCOMPARE(grid.GetItemText(2, 2), QStringLiteral("Y"));
        QCOMPARE(grid.GetItemText(2, 3), QStringLiteral("-"));
        QCOMPARE(grid.GetItemText(2, 4), QStringLiteral("Y"));
    }
};

// The class with Q_OBJECT is declared in a .cpp, so its moc output has to be included here or the
// program does not link.
VM_GUI_TEST_MAIN(TestIcomGroupView)
#include "tst_icomgroupview.moc"
