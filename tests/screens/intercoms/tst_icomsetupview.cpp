// The Intercom Setup screen: its six column layouts with their widths and help ids, the default and
// the remembered sort, the intercoms a right click selects and the menu's title, the menu as the
// screen trims it (ports by range and use, the own port and baud rate checked, ids from bad values
// never made), baud rate and COM port over several intercoms in one undo step, the jumps, and the
// polls and their answers against the emulator.
#include "common/teststate.h"
#include "screens/intercoms/support/icomfixture.h"
#include "tools/support/toolslink.h"
#include "ui/support/guitest.h"

#include "link/datamgr.h"
#include "model/hints.h"
#include "model/keyvaroconfig.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/ui/commands.h"
#include "screens/intercoms/icomsetupview.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QtTest>

using icomtest::CMenuProbe;
using icomtest::CScreenWorld;
using SetupProbe = CMenuProbe<CIcomSetupView>;

namespace {

// The profile section from which the tests read stored column widths. Each layout has its own
// value name in it, ending in the layout number.
const QString kViews = QStringLiteral("Windows\\Views");

// Row 0 of the grid holds the headers, so intercom rows start at 1.
QStringList Headers(const CVelmorantGridCtrl& grid)
{
    QStringList headers;
    for (int c = 0; c < grid.GetColumnCount(); ++c)
        headers << grid.GetItemText(0, c);
    return headers;
}

// The decoder is told how many columns the layout has: 12 for layout 2, 13 for layout 5 with its
// added wide name.
std::vector<int> StoredWidths(const QString& name, int columns)
{
    QByteArray data;
    CProfile::Instance().GetProfileBinary(kViews, name, data);
    return CVelmorantGridView::DecodeColumnWidths(data, columns);
}

} // namespace

// Every test starts from a new document in layout 1 and normally goes through the same steps:
// Setup picks the Keyvaro's abilities, Open builds the view on them, a selection and a right click
// produce a menu. The probe keeps that menu in shown and carries out the command put in choice.
// Effects are then read where they land: in the document, the undo steps, the posted commands or
// the contexts of other screens. The last test uses its own document, linked to the emulator.
class TestIcomSetupView : public QObject
{
    Q_OBJECT

private:
    // The members are declared in order of dependence: the world is built on the document, data
    // manager and settings, and the view on the world. Destruction runs the other way, so the view
    // goes first.
    std::unique_ptr<CVelmorantDoc> m_doc;
    std::unique_ptr<CSettings> m_settings;
    std::unique_ptr<CKYDataMgr> m_dataMgr;
    std::unique_ptr<CScreenWorld> m_world;
    std::unique_ptr<SetupProbe> m_view;

    // The reference holds until the next Setup or Open, as both destroy the view that owns the
    // grid.
    CVelmorantGridCtrl& Grid() { return *m_view->GetGridCtrl(); }

    // The view is dropped before the document and the configuration change under it. Afterwards
    // there is no view, so Open must run before Grid is used.
    void Setup(int layout, int alphaSize = 4)
    {
        m_view.reset();
        icomtest::BuildSetup(*m_doc, icomtest::LayoutFlags(layout), alphaSize);
    }
    void Open()
    {
        // Without this reset the new view would be built while the old one still lived, since
        // make_unique finishes before the assignment destroys the old object.
        m_view.reset();
        m_view = std::make_unique<SetupProbe>(m_world->Args(VIEW_INTERCOM_SETUP));
        // The undo recorder needs the new view before any command runs, as the earlier one is
        // gone.
        m_world->undo.SetView(m_view.get());
        m_view->resize(900, 500);
        m_view->show();
        m_view->OnInitialUpdate();
    }
    // Right click on the cell of intercom i in column col, with the current selection.
    void RightClick(int intercom, int col)
    {
        // Sorting moves the rows, so the row is looked up by intercom at each click. A row of 0
        // would be the header, which means every intercom and not one.
        const int row = icomtest::RowOf(Grid(), intercom);
        QVERIFY(row > 0);
        // Clearing the last menu keeps an earlier click from satisfying a later check.
        m_view->shown.reset();
        m_view->OnGridContextMenu({row, col}, QPoint());
    }
    void SelectIntercoms(std::initializer_list<int> intercoms, int col)
    {
        // The first intercom becomes the start of the new selection and the loop adds the rest.
        // The list must not be empty, because its first element is read.
        Grid().ResetSelection({icomtest::RowOf(Grid(), *intercoms.begin()), col});
        for (int i : intercoms)
            Grid().SetCellSelected({icomtest::RowOf(Grid(), i), col}, true);
    }
    // The number and the first name take columns 0 and 1, and extra name columns push the rest
    // right. Layout 1 has no extra name, so the baud rate is column 2; layout 2 has two and it is
    // column 4.
    int BaudColumn() const { return CIcomSetupView::NameExtraCount(theKeyvaroConfig().GetFlags()) + 2; }

private Q_SLOTS:
    void init()
    {
        // The remembered sort outlives the view, so one test's sort would otherwise decide how the
        // next test's grid opens.
        CIcomSetupView::ForgetRememberedSort();
        m_doc = std::make_unique<CVelmorantDoc>(vm::test::AppState());
        m_settings = std::make_unique<CSettings>();
        m_dataMgr = std::make_unique<CKYDataMgr>(vm::test::AppState());
        m_world = std::make_unique<CScreenWorld>(*m_doc, *m_dataMgr, *m_settings);
        Setup(1);
    }
    void cleanup()
    {
        // The application state is shared by all tests, so a test that stopped while online must
        // not leave that mode behind. Objects then go in reverse order of dependence; the settings
        // stay until init replaces them, when no world refers to them any more.
        vm::test::AppState().SetMode(MODE_FILE);
        m_view.reset();
        m_world.reset();
        m_dataMgr.reset();
        m_doc.reset();
    }

    void layouts_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("headers");
        QTest::addColumn<int>("helpOffset");
        QTest::newRow("1 enhanced") << 1 << "Icom #|Name|Baud Rate|COM Port|OK?|Cur|New|Type|Size|Status"
                                    << 0;
        // The help offset grows by 0x100 per layout, starting at 0 for layout 1, so layout 2 has
        // 0x100 and layout 5 has 0x400.
        QTest::newRow("2 enhanced, new")
            << 2 << "Icom #|Name 4|Name 6|Name 8|Baud Rate|COM Port|OK?|Cur|New|Type|Size|Status" << 0x100;
        QTest::newRow("3 old") << 3 << "Icom #|Name|Baud Rate|COM Port|Status" << 0x200;
        QTest::newRow("4 new") << 4 << "Icom #|Name 4|Name 6|Name 8|Baud Rate|COM Port|Status" << 0x300;
        QTest::newRow("5 enhanced, new, wide")
            << 5 << "Icom #|Name 4|Name 6|Name 8|Name 8W|Baud Rate|COM Port|OK?|Cur|New|Type|Size|Status"
            << 0x400;
        QTest::newRow("6 new, wide") << 6 << "Icom #|Name 4|Name 6|Name 8|Name 8W|Baud Rate|COM Port|Status"
                                     << 0x500;
    }

    // Each layout's columns, their cells, the width value and the help ids over the headers.
    void layouts()
    {
        QFETCH(int, layout);
        QFETCH(QString, headers);
        QFETCH(int, helpOffset);
        Setup(layout);
        Open();
        QCOMPARE(m_view->GetLayout(), layout);
        QCOMPARE(Headers(Grid()).join(QLatin1Char('|')), headers);
        QCOMPARE(Grid().GetRowCount(), 1 + GetVisibleIntercoms());
        QCOMPARE(m_view->GetColumnWidthValueName(),
                 QStringLiteral("IntercomSetupColumnWidths%1").arg(layout));

        const int extra = CIcomSetupView::NameExtraCount(theKeyvaroConfig().GetFlags());
        // From the baud column at extra + 2, the port is one to the right and the status group
        // starts one further. In layout 5, extra is 3, which gives columns 5, 6 and 7.
        const CVelmorantGridCell& port = Grid().Cell(2, extra + 3);
        QCOMPARE(port.object.m_nField, FLD_ICOM_COM_PORT);
        QVERIFY(port.numeric && !port.hexadecimal && !port.readOnly);
        QCOMPARE(Grid().Cell(2, extra + 2).cls, GridCellClass::BaudRate);
        QVERIFY(!Grid().Cell(2, 1).readOnly);
        const CVelmorantGridCell& status = Grid().Cell(2, extra + 4);
        QVERIFY(status.readOnly);
        QVERIFY(status.borders & GCB_LEFT);

        QHeaderView* header = Grid().horizontalHeader();
        // The point lies three pixels inside column 3, at half the header's height, and is then
        // mapped to the view, whose coordinates the hit test takes.
        const QPoint inHeader(header->sectionViewportPosition(3) + 3, header->height() / 2);
        const QPoint pos = header->viewport()->mapTo(m_view.get(), inHeader);
        // The high word is the screen's help id; the low word is the layout's offset plus the
        // column counted from 1. Column 3 in layout 2 gives 0x100 + 4 = 0x104.
        QCOMPARE(m_view->OnHelpHitTest(pos), (CIcomSetupView::kHelpId << 16) + quint32(helpOffset) + 4u);
    }

    void defaultSort_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("alphaSize");
        QTest::addColumn<bool>("byNumber");
        QTest::addColumn<QString>("column");
        // The alpha size picks among the name columns a layout has: 16 takes "Name 8W", 6 takes
        // "Name 6". Layouts 1 and 3 have a single name column, so it is used.
        QTest::newRow("layout 5, wide names") << 5 << 16 << false << "Name 8W";
        QTest::newRow("layout 2, six") << 2 << 6 << false << "Name 6";
        QTest::newRow("layout 2, eight") << 2 << 8 << false << "Name 8";
        QTest::newRow("layout 4, four") << 4 << 4 << false << "Name 4";
        QTest::newRow("layout 1") << 1 << 4 << false << "Name";
        QTest::newRow("layout 3") << 3 << 4 << false << "Name";
        // Sorting by number overrides the alpha size in a layout with many name columns as well as
        // in one with a single name.
        QTest::newRow("layout 5 by number") << 5 << 16 << true << "Icom #";
        QTest::newRow("layout 1 by number") << 1 << 4 << true << "Icom #";
    }

    void defaultSort()
    {
        QFETCH(int, layout);
        QFETCH(int, alphaSize);
        QFETCH(bool, byNumber);
        QFETCH(QString, column);
        Setup(layout, alphaSize);
        QCOMPARE(theKeyvaroConfig().GetAlphaSize(), alphaSize);
        // The setting has to be in place before Open, which is when the view chooses its first
        // sort.
        m_settings->SortIntercomsByIntercomNumber = byNumber;
        Open();
        QCOMPARE(Grid().GetItemText(0, Grid().GetSortColumn()), column);
        QVERIFY(Grid().GetSortAscending());
        // A default sort is remembered just like one the user clicked.
        QCOMPARE(CIcomSetupView::GetRememberedSortColumn(), Grid().GetSortColumn());
    }

    // The last sort chosen holds for the next setup screen, direction included.
    void rememberedSort()
    {
        // The names run against the numbers: ABE belongs to intercom 5 and ZED to intercom 0.
        // Sorted by name ABE comes first, sorted by number ZED would.
        m_doc->SetIntercomName(false, 4, QStringLiteral("ZED"), 0);
        m_doc->SetIntercomName(false, 4, QStringLiteral("ABE"), 5);
        Open();
        // The first click sorts by column 2 ascending, the second on the same column turns the
        // direction around.
        Grid().OnFixedRowClick(2);
        Grid().OnFixedRowClick(2);
        QCOMPARE(Grid().GetSortColumn(), 2);
        QVERIFY(!Grid().GetSortAscending());
        Open();
        QCOMPARE(Grid().GetSortColumn(), 2);
        QVERIFY(!Grid().GetSortAscending());
        // A rebuild keeps it too, and the rows follow it.
        Grid().OnFixedRowClick(1);
        // The rebuild fills the grid anew, so the sort must be applied again after it. The cell
        // texts show that the rows really moved and not just the stored column.
        m_doc->UpdateAllViews(nullptr, HINT_REBUILD, 0);
        QCOMPARE(Grid().GetSortColumn(), 1);
        QVERIFY(Grid().GetSortAscending());
        QCOMPARE(Grid().GetItemText(1, 1), QStringLiteral("ABE"));
        QCOMPARE(Grid().GetItemText(2, 1), QStringLiteral("ZED"));
    }

    // Widths dragged in one layout stay with that layout when the Keyvaro's abilities change.
    void widthsStayWithTheirLayout()
    {
        Setup(2);
        Open();
        Grid().setColumnWidth(3, 123);
        // Changing the flags alone does not touch the open view; the rebuild hint makes it take up
        // the new layout.
        theKeyvaroConfig().SetFlags(icomtest::LayoutFlags(5));
        m_doc->UpdateAllViews(nullptr, HINT_REBUILD, 0);
        QCOMPARE(m_view->GetLayout(), 5);
        // The width of 123 has to be stored under layout 2's name before the columns change.
        // Stored after the switch, it would land in layout 5's value.
        QCOMPARE(StoredWidths(QStringLiteral("IntercomSetupColumnWidths2"), 12).at(3), 123);
        Grid().setColumnWidth(3, 77);
        theKeyvaroConfig().SetFlags(icomtest::LayoutFlags(2));
        m_doc->UpdateAllViews(nullptr, HINT_REBUILD, 0);
        QCOMPARE(m_view->GetLayout(), 2);
        // Back in layout 2, column 3 has its 123 again and not the 77 set meanwhile in layout 5,
        // although both layouts call that column "Name 8".
        QCOMPARE(Grid().columnWidth(3), 123);
        QCOMPARE(StoredWidths(QStringLiteral("IntercomSetupColumnWidths5"), 13).at(3), 77);
    }

    void titles_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<int>("clicked");
        QTest::addColumn<bool>("header");
        QTest::addColumn<QString>("title");
        QTest::newRow("one named") << QList<int>{3} << 3 << false << "Selected intercom: STUDIO";
        // Intercoms are indexed from 0 but shown from 1, so index 4 without a name reads "#5".
        QTest::newRow("one unnamed") << QList<int>{4} << 4 << false << "Selected intercom: #5";
        QTest::newRow("name with an ampersand") << QList<int>{6} << 6 << false << "Selected intercom: R&&D";
        // Neighbouring numbers are joined into a range: indexes 0, 1 and 4 are intercoms 1, 2 and
        // 5, written "1-2, 5".
        QTest::newRow("several rows") << QList<int>{0, 1, 4} << 1 << false << "Selected intercoms: 1-2, 5";
        QTest::newRow("header") << QList<int>{0, 1, 4} << 1 << true << "Selected intercoms: ALL";
    }

    void titles()
    {
        QFETCH(QList<int>, selected);
        QFETCH(int, clicked);
        QFETCH(bool, header);
        QFETCH(QString, title);
        // Intercom 3 gets a name of each size. With the alpha size set to 8 below, the title must
        // show "STUDIO"; "STUD" would mean that the wrong size was read.
        m_doc->SetIntercomName(false, 4, QStringLiteral("STUD"), 3);
        m_doc->SetIntercomName(false, 8, QStringLiteral("STUDIO"), 3);
        m_doc->SetIntercomName(false, 8, QStringLiteral("R&D"), 6);
        theKeyvaroConfig().SetFlags(icomtest::LayoutFlags(2));
        theKeyvaroConfig().SetAlphaSize(8);
        Open();
        const int baud = BaudColumn();
        Grid().ResetSelection({icomtest::RowOf(Grid(), selected.first()), baud});
        for (int i : selected)
            Grid().SetCellSelected({icomtest::RowOf(Grid(), i), baud}, true);
        // Row 0 is the header. The selection made above stays in place, so the header row shows
        // that it is ignored in favour of all intercoms.
        if (header)
            m_view->OnGridContextMenu({0, baud}, QPoint());
        else
            RightClick(clicked, baud);
        QVERIFY(m_view->shown);
        const CPopupMenuItem& first = m_view->shown->Items().front();
        QCOMPARE(first.nID, unsigned(ID_POPUP_SELECTED_INTERCOM));
        QCOMPARE(first.text, title);
        // The first item is a heading and not a command, so it is greyed for every kind of
        // selection.
        QVERIFY(!first.bEnabled);
    }

    // Several cells of one row name that row's intercom; a header and all rows name every intercom.
    void titleOfOneRowAndOfEveryRow()
    {
        Open();
        const int row = icomtest::RowOf(Grid(), 2);
        // Three selected cells lie in one row. Counted by cell they would make a plural title, so
        // the rows must be counted once each.
        Grid().ResetSelection({row, 1});
        Grid().SetCellSelected({row, 2}, true);
        Grid().SetCellSelected({row, 3}, true);
        m_view->OnGridContextMenu({row, 2}, QPoint());
        QVERIFY(m_view->shown);
        QCOMPARE(m_view->shown->Items().front().text, QStringLiteral("Selected intercom: #3"));
        // A right click on a column header, as the user gives it, whatever is selected.
        QHeaderView* header = Grid().horizontalHeader();
        const QPoint p(header->sectionViewportPosition(2) + 3, header->height() / 2);
        // The event is sent to the header's viewport, so the path from the widget to the menu is
        // covered too, which the direct calls to OnGridContextMenu skip.
        QContextMenuEvent event(QContextMenuEvent::Mouse, p, header->viewport()->mapToGlobal(p));
        m_view->shown.reset();
        QApplication::sendEvent(header->viewport(), &event);
        QVERIFY(m_view->shown);
        QCOMPARE(m_view->shown->Items().front().text, QStringLiteral("Selected intercoms: ALL"));
        // With every row selected, a click on an ordinary cell gives the header's title and not a
        // range of numbers.
        Grid().SelectAllVisible();
        m_view->shown.reset();
        m_view->OnGridContextMenu({row, 2}, QPoint());
        QVERIFY(m_view->shown);
        QCOMPARE(m_view->shown->Items().front().text, QStringLiteral("Selected intercoms: ALL"));
    }

    void menu_data()
    {
        QTest::addColumn<int>("intercoms");    // NumIntercoms
        QTest::addColumn<int>("clicked");      // -1: the header
        QTest::addColumn<QList<int>>("ports"); // intercom, port pairs
        QTest::addColumn<int>("baud");         // of the clicked intercom; -1 unchanged
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("items");
        QTest::addColumn<QString>("portItems");
        QTest::addColumn<QString>("baudItems");
        // In the expected texts "~" marks a greyed item, "*" a checked one and "-" a separator.
        // Offline the trunk summary and the intercom status are greyed, while definitions and
        // alphas can still be opened.
        const QString viewsOffline =
            "-|View trunk &definitions|View trunk &summary~|View intercom s&tatus~|View &alphas";
        const QString views =
            "-|View trunk &definitions|View trunk &summary|View intercom s&tatus|View &alphas";
        const QString offline =
            "Selected intercoms: ALL~|-|Select &baud rate|Select COM &port" + ("|" + viewsOffline);
        QString high;
        for (int k = 9; k <= 31; ++k)
            high += QStringLiteral("|COM%1").arg(k);
        // For one intercom out of 31 the offer is COM1 to COM21, before ports used by others are
        // taken out.
        QString range;
        for (int k = 1; k <= 21; ++k)
            range += QStringLiteral("|COM%1").arg(k);
        QTest::newRow("header, 31 intercoms")
            << 31 << -1 << QList<int>{} << -1 << false << offline << "<none>"
            << "9600|38.4K|76.8K";
        QTest::newRow("header, 8 intercoms")
            << 8 << -1 << QList<int>{} << -1 << false << offline << "<none>" + high << "9600|38.4K|76.8K";
        // Intercom 3 has port 2, shown as COM3 and checked. Intercom 6 has port 5, so COM6 is
        // missing from the list. An intercom's own port must stay, or its current choice could not
        // be shown.
        QString own = "<none>|COM1|COM2|COM3*|COM4|COM5|COM7";
        for (int k = 8; k <= 21; ++k)
            own += QStringLiteral("|COM%1").arg(k);
        QTest::newRow("own port checked, used port gone, range")
            << 31 << 3 << QList<int>{3, 2, 6, 5} << 1 << false
            << "Selected intercom: #4~|-|Select &baud rate|Select COM &port" + ("|" + viewsOffline) << own
            << "9600|38.4K*|76.8K";
        QTest::newRow("no port: none checked") << 31 << 3 << QList<int>{} << 0 << true
                                               << "Selected intercom: #4~|-|Select &baud rate|Select COM "
                                                  "&port|-|&Clear changes" +
                                                      ("|" + views)
                                               << "<none>*" + range << "9600|38.4K|76.8K*";
        // Values from a file or the wire that name no item: nothing is checked or removed for them.
        QTest::newRow("ports and rate out of bounds")
            << 31 << 3 << QList<int>{3, 31, 5, 40, 6, -7} << 3 << false
            << "Selected intercom: #4~|-|Select &baud rate|Select COM "
               "&port" +
                   ("|" + viewsOffline)
            << "<none>" + range << "9600|38.4K|76.8K";
    }

    // The menu as this screen shows it.
    void menu()
    {
        QFETCH(int, intercoms);
        QFETCH(int, clicked);
        QFETCH(QList<int>, ports);
        QFETCH(int, baud);
        QFETCH(bool, online);
        QFETCH(QString, items);
        QFETCH(QString, portItems);
        QFETCH(QString, baudItems);
        // The number of intercoms must be set before the default setup is created, as the document
        // is laid out for it.
        theKeyvaroConfig().SetNumIntercoms(static_cast<std::uint16_t>(intercoms));
        m_doc->CreateDefaultSetup();
        // Default ports would count as used and vanish from the list, so every intercom starts
        // without one and just the pairs of the row are in use.
        for (int i = 0; i < m_doc->GetObjectCount(OBJ_INTERCOM); ++i)
            m_doc->SetIntercomComPort(-1, false, i);
        // The list is read two at a time, intercom then port: {3, 2, 6, 5} gives intercom 3 port 2
        // and intercom 6 port 5.
        for (int n = 0; n + 1 < ports.size(); n += 2)
            m_doc->SetIntercomComPort(ports[n + 1], false, ports[n]);
        if (clicked >= 0 && baud >= 0)
            m_doc->SetIntercomBaudRate(baud, false, clicked);
        vm::test::AppState().SetMode(online ? MODE_ONLINE : MODE_FILE);
        Open();
        if (clicked < 0) {
            m_view->OnGridContextMenu({0, 1}, QPoint());
        } else {
            Grid().ResetSelection({icomtest::RowOf(Grid(), clicked), 1});
            RightClick(clicked, 1);
        }
        // The mode goes back before the checks, as a failing one leaves the test at once. The menu
        // in shown keeps the state it was built with.
        vm::test::AppState().SetMode(MODE_FILE);
        QVERIFY(m_view->shown);
        QCOMPARE(icomtest::MenuTexts(m_view->shown->Items()).join(QLatin1Char('|')), items);
        QCOMPARE(
            icomtest::PopupTexts(*m_view->shown, QStringLiteral("Select COM &port")).join(QLatin1Char('|')),
            portItems);
        QCOMPARE(
            icomtest::PopupTexts(*m_view->shown, QStringLiteral("Select &baud rate")).join(QLatin1Char('|')),
            baudItems);
    }

    // A selected change keeps "&Clear changes", which posts the frame's own command; offline it shows
    // greyed, as the frame's Clear Changes runs only online.
    void clearChangesItem()
    {
        Open();
        // Adding 1 modulo 3 gives a rate that differs from the present one and stays within 0 to
        // 2. The true marks it as a change still to be sent, which CanCancelChanges then finds.
        QVERIFY(m_doc->SetIntercomBaudRate((m_doc->GetIntercomBaudRate(2) + 1) % 3, true, 2));
        QVERIFY(m_view->CanCancelChanges());
        const int row = icomtest::RowOf(Grid(), 2);
        Grid().ResetSelection({row, BaudColumn()});
        RightClick(2, BaudColumn());
        QVERIFY(m_view->shown);
        QVERIFY(m_view->shown->Find(ID_EDIT_CANCEL_CHANGES));
        QVERIFY(!m_view->shown->Find(ID_EDIT_CANCEL_CHANGES)->bEnabled);
        // No choice has been set yet, so showing the menu must not post anything.
        QVERIFY(m_world->poster.posted.empty());

        m_view->choice = ID_EDIT_CANCEL_CHANGES;
        vm::test::AppState().SetMode(MODE_ONLINE);
        RightClick(2, BaudColumn());
        QVERIFY(m_view->shown->Find(ID_EDIT_CANCEL_CHANGES)->bEnabled);
        QCOMPARE(m_world->poster.posted, std::vector<unsigned int>{ID_EDIT_CANCEL_CHANGES});
        // The posted command is left to the frame, so the clearing itself is called on the view
        // here.
        m_view->ClearAllChanges();
        QVERIFY(!m_view->CanCancelChanges());
    }

    // "9600" over three selected intercoms is one undo step that restores all three.
    void baudRateOverSelectedRowsIsOneUndoStep()
    {
        // Intercom 2 starts at index 0 like the others but is left out of the selection, to show
        // that an unselected row keeps its rate.
        for (int i : {0, 1, 2, 4})
            QVERIFY(m_doc->SetIntercomBaudRate(0, false, i));
        Open();
        SelectIntercoms({0, 1, 4}, BaudColumn());
        m_view->choice = ID_POPUP_BAUD_9600;
        // The click falls on a row inside the selection, so the command goes to all three
        // intercoms and not just to intercom 1.
        RightClick(1, BaudColumn());
        QVERIFY(m_view->shown);
        // 9600 is baud index 2, the reverse of its first place in the pop-up.
        for (int i : {0, 1, 4})
            QCOMPARE(m_doc->GetIntercomBaudRate(i), 2);
        QCOMPARE(m_doc->GetIntercomBaudRate(2), 0);
        QCOMPARE(m_doc->GetCellText(CIcomSpec(4, FLD_ICOM_BAUD_RATE)), QStringLiteral("9600"));
        QCOMPARE(m_world->undo.steps.size(), std::size_t(1));
        m_world->undo.Undo();
        for (int i : {0, 1, 4})
            QCOMPARE(m_doc->GetIntercomBaudRate(i), 0);

        // A port for all of them: "<none>" is one step as well.
        for (int i : {0, 1, 4})
            QVERIFY(m_doc->SetIntercomComPort(i + 10, false, i));
        m_view->choice = ID_POPUP_COM_PORT_NONE;
        RightClick(1, BaudColumn());
        for (int i : {0, 1, 4})
            QCOMPARE(m_doc->GetIntercomComPort(i), -1);
        // The count is 1 again and not 2, as the earlier undo took its step off the list.
        QCOMPARE(m_world->undo.steps.size(), std::size_t(1));
        m_world->undo.Undo();
        QCOMPARE(m_doc->GetIntercomComPort(4), 14);
    }

    // One intercom to a port: COMk is port k - 1.
    void comPortOfOneIntercom()
    {
        Open();
        Grid().ResetSelection({icomtest::RowOf(Grid(), 2), 1});
        m_view->choice = ID_POPUP_COM_PORT_NONE + 7;
        RightClick(2, 1);
        QCOMPARE(m_doc->GetIntercomComPort(2), 6);
        QVERIFY(m_doc->IsIntercomComPortModified(2));
    }

    void jumps_data()
    {
        QTest::addColumn<unsigned int>("choice");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<int>>("words");
        QTest::addColumn<unsigned int>("posted");
        // The words are what the target screen finds in its context. For intercom index 3 both
        // trunk screens get 4, counted from 1, while the alphas screen gets the index 3 itself,
        // followed by -1.
        QTest::newRow("trunk summary") << unsigned(ID_POPUP_VIEW_TRUNK_SUMMARY) << int(VIEW_TRUNK_SUMMARY)
                                       << QList<int>{4} << unsigned(ID_TRUNK_SUMMARY);
        QTest::newRow("trunk definitions")
            << unsigned(ID_POPUP_VIEW_TRUNK_DEFINITIONS) << int(VIEW_TRUNK_DEFINITIONS) << QList<int>{4}
            << unsigned(ID_TRUNK_DEFINITIONS);
        QTest::newRow("alphas") << unsigned(ID_POPUP_VIEW_ALPHAS) << int(VIEW_INTERCOM_ALPHAS)
                                << QList<int>{3, -1} << unsigned(ID_INTERCOM_ALPHAS);
        QTest::newRow("status") << unsigned(ID_POPUP_VIEW_INTERCOM_STATUS) << int(VIEW_INTERCOM_STATUS)
                                << QList<int>{-1} << unsigned(ID_INTERCOM_STATUS);
    }

    void jumps()
    {
        QFETCH(unsigned int, choice);
        QFETCH(int, kind);
        QFETCH(QList<int>, words);
        QFETCH(unsigned int, posted);
        vm::test::AppState().SetMode(MODE_ONLINE);
        Open();
        vm::test::AppState().SetMode(MODE_FILE);
        Grid().ResetSelection({icomtest::RowOf(Grid(), 3), 1});
        m_view->choice = choice;
        // The trunk summary and the status are greyed offline, so the click is made online for
        // every row.
        vm::test::AppState().SetMode(MODE_ONLINE);
        RightClick(3, 1);
        vm::test::AppState().SetMode(MODE_FILE);
        QCOMPARE(m_world->poster.posted, std::vector<unsigned int>{posted});
        // The contexts are indexed by view kind. The jump must fill the one of the screen it
        // opens, as the posted command carries no intercom.
        const CContext& context = m_world->host.contexts[static_cast<std::size_t>(kind)];
        for (int w = 0; w < words.size(); ++w)
            QCOMPARE(context.m_state[static_cast<std::size_t>(w)], words[w]);
    }

    // The status timer asks for the link status, the setup timer for baud rates, ports and names,
    // only while online and no upload runs.
    void timersPollOnlyOnlineAndIdle()
    {
        Open();
        CRequestScheduler& scheduler = m_dataMgr->GetScheduler();
        const unsigned int setup = m_view->GetSetupTimer().GetTimerId();
        const unsigned int status = m_view->GetStatusTimer().GetTimerId();
        // OnTimer tells the two timers apart by id, so equal ids would make one poll stand for the
        // other.
        QVERIFY(setup != 0 && status != 0 && setup != status);
        // Requests left from opening the view are dropped, so whatever is pending later comes from
        // the timer calls below.
        m_dataMgr->ResetRequestManagers();
        m_view->OnTimer(setup);
        m_view->OnTimer(status);
        QVERIFY(!m_dataMgr->IsIntercomSetupPending() && !scheduler.GetIcomStatusMgr().HasPending());
        vm::test::AppState().SetMode(MODE_ONLINE);
        // An upload fetches the data itself, so a timer firing during it must not add a request.
        m_dataMgr->RequestFullUpload();
        m_view->OnTimer(status);
        QVERIFY(!scheduler.GetIcomStatusMgr().HasPending());
        m_dataMgr->CancelAllRequests();
        QVERIFY(!m_dataMgr->IsIntercomSetupPending());
        // The status timer asks for the status and leaves the setup alone; the setup request
        // appears after its own timer fires.
        m_view->OnTimer(status);
        QVERIFY(scheduler.GetIcomStatusMgr().HasPending());
        QVERIFY(!m_dataMgr->IsIntercomSetupPending());
        m_view->OnTimer(setup);
        QVERIFY(m_dataMgr->IsIntercomSetupPending());
        QVERIFY(scheduler.GetIcomNameMgr(2)->HasPending());
        vm::test::AppState().SetMode(MODE_FILE);
    }

    // Online, the screen asks for the intercoms' setup and status, and shows what the Keyvaro holds.
    void pollsTheKeyvaro()
    {
        // The fixture's view is closed first, as this test opens another one on the linked
        // document.
        m_view.reset();
        toolstest::CToolsLink link;
        // The device is given its values before connecting. Index 2 and port 5 must later appear
        // in the grid as "9600" and "6".
        link.emu.Update([](kyemu::DeviceState& s) {
            s.intercoms[1].baudIndex = 2;
            s.intercoms[1].comPort = 5;
        });
        QString error;
        QVERIFY2(link.Connect(&error), qPrintable(error));
        link.doc.CreateDefaultSetup();
        link.dm.ResetRequestManagers();
        CSettings settings;
        CScreenWorld world(link.doc, link.dm, settings);
        // The emulator's log is emptied before the view exists, so the waits below cannot be met
        // by requests made while connecting.
        link.emu.ClearRequests();
        // Declared after the link, the settings and the world, the view is destroyed before them.
        SetupProbe view(world.Args(VIEW_INTERCOM_SETUP));
        view.resize(800, 300);
        view.show();
        view.OnInitialUpdate();
        QVERIFY(view.GetSetupTimer().IsRunning());
        QCOMPARE(view.GetSetupTimer().GetRepeatInterval(), CIcomSetupView::kSetupPollMs);
        QCOMPARE(view.GetStatusTimer().GetRepeatInterval(), CIcomSetupView::kStatusPollMs);
        QVERIFY(link.emu.WaitForRequest(kyemu::MT_GET_ICOM_BAUD, 3000));
        QVERIFY(link.emu.WaitForRequest(kyemu::MT_GET_ICOM_PORT, 3000));
        QVERIFY(link.emu.WaitForRequest(kyemu::MT_GET_NAMES, 3000));
        CVelmorantGridCtrl& grid = *view.GetGridCtrl();
        const int row = icomtest::RowOf(grid, 1);
        const int extra = CIcomSetupView::NameExtraCount(theKeyvaroConfig().GetFlags());
        // The answers arrive through the event loop some time after the requests, so the cells are
        // checked again and again for up to three seconds.
        QTRY_COMPARE_WITH_TIMEOUT(grid.GetItemText(row, extra + 2), QStringLiteral("9600"), 3000);
        QTRY_COMPARE_WITH_TIMEOUT(grid.GetItemText(row, extra + 3), QStringLiteral("6"), 3000);
    }
};

VM_GUI_TEST_MAIN(TestIcomSetupView)
#include "tst_icomsetupview.moc"
