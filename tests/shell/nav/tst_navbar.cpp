/*
 * Drives a navigation bar of stacked, foldable groups with mouse events, stored settings and
 * document updates, and compares what results with expected values. Most cases build a BarFixture,
 * which owns the document, settings, command gate and view, act on the bar, then read group
 * heights, list items or palette rows back. The profile is shared by all cases, so it is cleared
 * before each one; it is also what carries a choice from one view to the next. A restart is
 * imitated by destroying the view and calling Build() again on the same fixture. Values to be read
 * at start must be in the profile before the fixture is constructed.
 */
#include "model/assign.h"
#include "model/hints.h"
#include "model/keyvaroconfig.h"
#include "model/setupfile.h"
#include "model/velmorantdoc.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/ui/commandgate.h"
#include "platform/ui/commands.h"
#include "platform/ui/commandset.h"
#include "platform/ui/help.h"
#include "screens/filter/cooledit.h"
#include "screens/grid/velmorantgridctrl.h"
#include "shell/nav/navbutton.h"
#include "shell/nav/navgroup.h"
#include "shell/nav/navlist.h"
#include "shell/nav/navpalettegroup.h"
#include "shell/nav/velmorantnavview.h"
#include "ui/support/guitest.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QSet>
#include <QTest>
#include <memory>
#include <ranges>

namespace {

const QString kNavBars = QStringLiteral("Windows\\NavBars");
// The order matters, since cases pick a section by index: 0 and 1 for the height cases, 3 for the
// palette's own keys.
const QStringList kGroupSections{"Windows\\NavBars\\Trunk", "Windows\\NavBars\\Intercom",
                                 "Windows\\NavBars\\Diagnostic", "Windows\\NavBars\\AlphaPalette"};
constexpr int kBarHeight = 500;

// Every stored value of the bar goes, so that each case starts as a first start.
void ClearBarSettings()
{
    CProfile& profile = CProfile::Instance();
    for (const QString& section : kGroupSections) {
        profile.RemoveKey(section, QStringLiteral("Height"));
        profile.RemoveKey(section, QStringLiteral("LargeIcons"));
    }
    profile.RemoveKey(kNavBars, QStringLiteral("Width"));
    // These two keys exist for the palette alone: they hold the intercom and type last chosen in
    // it.
    profile.RemoveKey(kGroupSections[3], QStringLiteral("Intercom"));
    profile.RemoveKey(kGroupSections[3], QStringLiteral("FunctionType"));
}

// The set starts empty, so every command is disabled until a case fills it.
class CFakeGate final : public ICommandGate
{
public:
    bool IsCommandEnabled(unsigned int nID) override { return enabled.contains(nID); }
    QSet<unsigned int> enabled;
};

// The frame's place in the routing chain: it runs every command the gate lets through.
class CRecorder final : public QObject, public ICmdTarget
{
public:
    bool OnCmdMsg(unsigned int nID) override
    {
        // The ids are kept in the order they ran, repeats included, so a case can prove both what
        // ran and what did not.
        ran.append(nID);
        return true;
    }
    // Answers true for every id, so this target turns no command down and a difference between two
    // items comes from the gate.
    bool HasCmdHandler(unsigned int) override { return true; }
    QList<unsigned int> ran;
};

CMenuTables Tables()
{
    CMenuTables tables;
    QString error;
    // A failed load ends the whole test program, so no case goes on with half-filled tables and
    // fails later for a reason hard to trace.
    if (!LoadMenuTables(tables, &error))
        qFatal("menu tables: %s", qPrintable(error));
    return tables;
}

// A bar of a fixed size with its own document, settings and command gate.
struct BarFixture
{
    explicit BarFixture(bool bPalette = false, bool bClp = false, bool bPeek = false)
    {
        // The switches are set before Build(), because they decide which groups and items the new
        // view gets.
        settings.EnableAlphaPalette = bPalette;
        settings.AllowCommandLineProtocol = bClp;
        settings.AllowMemoryPeek = bPeek;
        gate.SetGate(&fake);
        gate.Router().SetTarget(CmdRoute::Frame, &recorder);
        Build();
    }
    // Also called by cases that imitate a restart. They reset the view first: the assignment below
    // would otherwise construct the new bar while the old one still exists, and destroy the old
    // one afterwards.
    void Build()
    {
        view = std::make_unique<CVelmorantNavView>(doc, settings, &gate);
        view->resize(200, kBarHeight);
        view->show();
    }
    // Heights run from the top group to the last one, the same order as the parts of an
    // ExpectedHeights() spec.
    QList<int> Heights() const
    {
        QList<int> heights;
        for (const CNavGroup* group : view->GetGroups())
            heights.append(group->GetCurrentHeight());
        return heights;
    }
    // Groups count from the top: without the palette 0 is Trunk, 1 Intercom and 2 Diagnostics.
    CNavGroup* Group(int i) const { return view->GetGroups().at(static_cast<std::size_t>(i)); }

    CVelmorantDoc doc{vm::test::AppState()};
    CSettings settings;
    // Must stay above the gate, which is built from it: members are initialised in the order they
    // are declared.
    CCommandSet commands{Tables()};
    CCommandGate gate{commands};
    CFakeGate fake;
    CRecorder recorder;
    // Declared last so that it is destroyed first, while the document, settings and gate it was
    // given still exist.
    std::unique_ptr<CVelmorantNavView> view;
};

// "F" a folded group, "R" the rest of the bar below the others' headers, with a +n or -n.
QList<int> ExpectedHeights(const QString& spec, int header)
{
    const QStringList parts = spec.split(QLatin1Char(','));
    QList<int> heights;
    for (const QString& part : parts) {
        // R is what remains after one header for each other group. With a header of 20 and three
        // parts it is 500 - 20 * 2 = 460.
        int value =
            part.startsWith(QLatin1Char('F')) ? header : kBarHeight - header * (int(parts.size()) - 1);
        // The sign is part of the number, so "F+25" adds 25 and "R-25" takes 25 away. With a
        // header of 20, "F,F+25,R-25" gives 20, 45 and 435, which again makes 500.
        if (part.size() > 1)
            value += part.mid(1).toInt();
        heights.append(value);
    }
    return heights;
}

// "click:n", "drag:n:dy" (a press on the header of group n moved by dy and released).
void RunAction(BarFixture& bar, const QString& action)
{
    const QStringList parts = action.split(QLatin1Char(':'));
    CNavButton* header = bar.Group(parts.at(1).toInt())->GetHeader();
    const QPoint press(30, 10);
    // The third part is read for a drag alone, since "click:n" has just two parts and at(2) would
    // be out of range.
    const int dy = parts.at(0) == QLatin1String("drag") ? parts.at(2).toInt() : 0;
    QTest::mousePress(header, Qt::LeftButton, {}, press);
    if (dy != 0)
        QTest::mouseMove(header, press + QPoint(0, dy));
    QTest::mouseRelease(header, Qt::LeftButton, {}, press + QPoint(0, dy));
}

} // namespace

class TestNavBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each data row too, so heights stored by one row cannot reach the
    // next.
    void init() { ClearBarSettings(); }

    // With nothing stored every group shows its header only, but the last fills the bar.
    void firstStart()
    {
        BarFixture bar;
        const int header = bar.view->GetHeaderHeight();
        QCOMPARE(bar.Heights(), ExpectedHeights("F,F,R", header));
        // Running top edge: each group has to begin exactly where the one above ended, and the
        // last has to end at the bottom of the bar.
        int top = 0;
        for (const CNavGroup* group : bar.view->GetGroups()) {
            QCOMPARE(group->y(), top);
            QCOMPARE(group->width(), 200);
            top += group->height();
        }
        QCOMPARE(top, kBarHeight);
        // The label need not match the section name: the section ends in "Diagnostic", while the
        // header reads "Diagnostics".
        QCOMPARE(bar.Group(0)->GetHeader()->text(), QStringLiteral("Trunk"));
        QCOMPARE(bar.Group(2)->GetHeader()->text(), QStringLiteral("Diagnostics"));
        QVERIFY(!bar.view->GetPaletteGroup());
    }

    // Each row starts from the first start's "F,F,R". The offsets in an expected spec add up to
    // zero, because the groups trade height among themselves and the bar stays at 500.
    void openFoldDrag_data()
    {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("heights");
        QTest::newRow("open the folded top group") << QStringList{"click:0"} << "R,F,F";
        QTest::newRow("fold the top group: the one below takes it")
            << QStringList{"click:0", "click:0"} << "F,R,F";
        // Opening a group takes the whole spare height from the one that had it, so one group at a
        // time is open after a click.
        QTest::newRow("open the middle group") << QStringList{"click:1"} << "F,R,F";
        QTest::newRow("fold the middle group: the one above takes it")
            << QStringList{"click:1", "click:1"} << "R,F,F";
        // The last group has nothing below it, so its height goes to the group above.
        QTest::newRow("fold the last group") << QStringList{"click:2"} << "F,R,F";
        // Five pixels are still within the button's drag threshold, so this acts as a click and
        // opens the group.
        QTest::newRow("moved 5 pixels is a click") << QStringList{"drag:0:5"} << "R,F,F";
        // A drag up takes height from the groups above. Here the one above is down to its header
        // and has nothing to give, so the layout does not change.
        QTest::newRow("drag up with the groups above folded") << QStringList{"drag:1:-40"} << "F,F,R";
        // The first 5 of the 30 pixels go to the drag threshold, which leaves 25 to move from the
        // last group to the middle one.
        QTest::newRow("drag the last header down") << QStringList{"drag:2:30"} << "F,F+25,R-25";
        QTest::newRow("drag down further than the group can give")
            << QStringList{"drag:2:" + QString::number(kBarHeight)} << "F,R,F";
        // 45 pixels less the threshold leave 40, taken from the open top group and given to the
        // group whose header is dragged.
        QTest::newRow("drag up into an open group") << QStringList{"click:0", "drag:1:-45"} << "R-40,F+40,F";
        // The middle group is folded and gives nothing, so it keeps its height and is moved up,
        // while the top group pays the full 85 - 5 = 80.
        QTest::newRow("drag up through two groups") << QStringList{"click:0", "drag:2:-85"} << "R-80,F,F+80";
    }
    void openFoldDrag()
    {
        QFETCH(QStringList, actions);
        QFETCH(QString, heights);
        BarFixture bar;
        for (const QString& action : actions)
            RunAction(bar, action);
        const int header = bar.view->GetHeaderHeight();
        QCOMPARE(bar.Heights(), ExpectedHeights(heights, header));
        // The groups stay stacked without a gap, and each height the trading changed is stored (the
        // last group's takes the rest of the bar in any case).
        int top = 0;
        // The position is checked against the current heights, so a group that changed its height
        // without its neighbours being moved shows up here.
        for (const CNavGroup* group : bar.view->GetGroups()) {
            QCOMPARE(group->y(), top);
            top += group->GetCurrentHeight();
        }
        QCOMPARE(top, kBarHeight);
        // A height that was never stored is skipped, because the key is absent until trading
        // writes it. For the others the stored number must equal the height on screen.
        for (const CNavGroup* group : bar.view->GetGroups())
            if (group != bar.view->GetLastGroup() &&
                CProfile::Instance().HasKey(group->GetSection(), QStringLiteral("Height")))
                QCOMPARE(
                    CProfile::Instance().GetProfileInt(group->GetSection(), QStringLiteral("Height"), -1),
                    group->GetCurrentHeight());
    }

    // Stored heights are read back, clamped to what a group can be.
    void storedHeights_data()
    {
        QTest::addColumn<QString>("stored");
        // The header height is not known when the rows are made, so -1 stands in for it and
        // storedHeights() puts in the real value.
        QTest::addColumn<int>("trunk"); // -1: folded
        QTest::newRow("kept") << "120" << 120;
        // A group is never lower than its header, so negative, too small and unreadable values all
        // end as a folded group.
        QTest::newRow("negative") << "-500" << -1;
        QTest::newRow("below the header") << "3" << -1;
        QTest::newRow("not a number") << "tall" << -1;
    }
    void storedHeights()
    {
        QFETCH(QString, stored);
        QFETCH(int, trunk);
        // Written as text so that a row can store something that is no number, and before the
        // fixture, whose constructor builds the bar that reads it.
        CProfile::Instance().WriteProfileString(kGroupSections[0], QStringLiteral("Height"), stored);
        BarFixture bar;
        const int header = bar.view->GetHeaderHeight();
        QCOMPARE(bar.Group(0)->GetCurrentHeight(), trunk < 0 ? header : trunk);
        // The arithmetic still works: a click folds or opens and the bar stays whole.
        RunAction(bar, "click:0");
        // Whatever was stored, no group may fall below its header and the sum must be the bar's
        // 500, or the groups would overlap or leave a gap.
        int sum = 0;
        for (int h : bar.Heights()) {
            QVERIFY(h >= header);
            sum += h;
        }
        QCOMPARE(sum, kBarHeight);
    }

    void hugeStoredHeightIsCapped()
    {
        // The value still fits a 32-bit int, but two such heights added make 4,000,000,000, beyond
        // the limit of 2,147,483,647. The cap keeps sums of heights in range.
        CProfile::Instance().WriteProfileInt(kGroupSections[1], QStringLiteral("Height"), 2000000000);
        QCOMPARE(CNavGroup::ReadStoredHeight(kGroupSections[1], 20), CNavGroup::kMaxHeight);
    }

    // The icon size is chosen per list and kept for the next start.
    void largeIconsKeptPerList()
    {
        BarFixture bar;
        CNavList* trunk = bar.view->GetList(CVelmorantNavView::kTrunkListId);
        QVERIFY(trunk->IsLargeIcons());
        // Made without a parent, so the test owns the menu and has to delete it.
        std::unique_ptr<QMenu> menu(trunk->MakeContextMenu(nullptr));
        QCOMPARE(menu->actions().size(), 1);
        // The single entry offers the size not in use: small while the icons are large, and the
        // other way round after the switch.
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("&Small icons"));
        menu->actions().first()->trigger();
        QVERIFY(!trunk->IsLargeIcons());
        // Four rows of 32 pixels and 24 more make 152. The next check shows the same step of 32
        // between item 0 and item 1.
        QCOMPARE(trunk->GetWantedHeight(-1), 32 * 4 + 24);
        QCOMPARE(trunk->GetItemRect(1).topLeft(), QPoint(CNavList::kSmallLeft, CNavList::kSmallTop + 32));

        // The old bar has to go before the new one is built; the new one can then learn the icon
        // size from the profile.
        bar.view.reset();
        bar.Build();
        QVERIFY(!bar.view->GetList(CVelmorantNavView::kTrunkListId)->IsLargeIcons());
        // The other two lists stay large, which shows that the choice is stored for each list and
        // not for the bar.
        QVERIFY(bar.view->GetList(CVelmorantNavView::kIntercomListId)->IsLargeIcons());
        QVERIFY(bar.view->GetList(CVelmorantNavView::kDiagnosticsListId)->IsLargeIcons());
        std::unique_ptr<QMenu> back(
            bar.view->GetList(CVelmorantNavView::kTrunkListId)->MakeContextMenu(nullptr));
        QCOMPARE(back->actions().first()->text(), QStringLiteral("&Large icons"));
        // With large icons a row takes 72 pixels, so four of them and 32 more make 320.
        QCOMPARE(bar.view->GetList(CVelmorantNavView::kIntercomListId)->GetWantedHeight(-1), 72 * 4 + 32);
    }

    void diagnosticsItems_data()
    {
        QTest::addColumn<bool>("clp");
        QTest::addColumn<bool>("peek");
        QTest::addColumn<QStringList>("items");
        // The first and last items are always present. The two optional ones go between them, so
        // the index of "View Log File" depends on the switches.
        QTest::newRow("neither") << false << false << QStringList{"KY Status", "View Log File"};
        QTest::newRow("command line")
            << true << false << QStringList{"KY Status", "Command Line", "View Log File"};
        QTest::newRow("memory") << false << true
                                << QStringList{"KY Status", "Examine Memory", "View Log File"};
        QTest::newRow("both") << true << true
                              << QStringList{"KY Status", "Command Line", "Examine Memory", "View Log File"};
    }
    void diagnosticsItems()
    {
        QFETCH(bool, clp);
        QFETCH(bool, peek);
        QFETCH(QStringList, items);
        auto texts = [](const CNavList& list) {
            QStringList out;
            for (int i = 0; i < list.GetItemCount(); ++i)
                out.append(list.GetItemText(i));
            return out;
        };
        BarFixture bar(false, clp, peek);
        QCOMPARE(texts(*bar.view->GetDiagnosticsList()), items);
        // Changed restrictions show at once after a rebuild.
        bar.settings.AllowCommandLineProtocol = !clp;
        bar.settings.AllowMemoryPeek = !peek;
        Q_EMIT bar.doc.UpdateAllViews(nullptr, HINT_REBUILD, 0);
        // Two items are fixed and each switch adds one. With both switches flipped, n items become
        // 6 - n: 2 become 4, 3 stay 3 and 4 become 2.
        QCOMPARE(texts(*bar.view->GetDiagnosticsList()).size(), 6 - items.size());
    }

    // A gated item shows the "not allowed" cursor and its click runs nothing; an allowed one runs.
    void gatedItem()
    {
        BarFixture bar(false, true, true);
        // Status alone is allowed; Examine Memory is in the list because of the setting, but its
        // command stays disabled.
        bar.fake.enabled = {ID_DIAGNOSTICS_STATUS};
        // The Diagnostics group, the last, is open at the first start.
        QVERIFY(bar.Group(2)->GetCurrentHeight() > 300);
        // With both switches on, status is item 0 and Examine Memory item 2. The mouse events
        // below rely on these positions.
        CNavList* list = bar.view->GetDiagnosticsList();
        QCOMPARE(list->GetItemData(2), unsigned(ID_DIAGNOSTICS_EXAMINE_MEMORY));
        // Mouse events go to the viewport, the child widget that shows a scroll area's contents;
        // the item rectangles are in its coordinates.
        QWidget* viewport = list->viewport();
        const QPoint memory = list->GetItemRect(2).center();
        const QPoint status = list->GetItemRect(0).center();
        QTest::mouseMove(viewport, memory);
        QCOMPARE(list->GetHotItem(), 2);
        QCOMPARE(viewport->cursor().shape(), Qt::ForbiddenCursor);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, memory);
        QTest::mouseMove(viewport, status);
        QCOMPARE(viewport->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, status);
        // The command may run after the click has returned, so the test waits up to two seconds
        // for the first one.
        QTRY_COMPARE_WITH_TIMEOUT(bar.recorder.ran.size(), 1, 2000);
        // Leaves time for a second, late command, so that the comparison below would also notice
        // one from the gated click.
        QTest::qWait(20);
        QCOMPARE(bar.recorder.ran, QList<unsigned int>{ID_DIAGNOSTICS_STATUS});
    }

    void helpHitTests()
    {
        BarFixture bar;
        // Opens the Trunk group, which is folded at first, so that its items and the space below
        // them have room.
        RunAction(bar, "click:0");
        CNavList* trunk = bar.view->GetList(CVelmorantNavView::kTrunkListId);
        const QPoint onItem = trunk->GetItemRect(1).center();
        // On an item the help id comes from the command the item runs.
        QCOMPARE(ContextHelpIdAt(trunk->viewport(), onItem), HID_BASE_COMMAND + ID_TRUNK_SUMMARY);
        // Ten pixels below the last item there is no command to explain, so the id of the group is
        // expected.
        const QPoint empty(5, trunk->GetItemRect(3).bottom() + 10);
        QCOMPARE(ContextHelpIdAt(trunk->viewport(), empty),
                 HID_BASE_RESOURCE + CVelmorantNavView::kTrunkGroupId);
        // A group's geometry is in the bar's coordinates, so the point can go to the bar's own hit
        // test unchanged.
        const QPoint onDiagnostics = bar.Group(2)->geometry().center();
        QCOMPARE(bar.view->OnHelpHitTest(onDiagnostics),
                 HID_BASE_RESOURCE + CVelmorantNavView::kDiagnosticsGroupId);
    }

    void widthStoredOnClose_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("stored");
        QTest::newRow("wide") << 230 << 230;
        // A width below the minimum is raised to 160 when stored, though the bar itself was made
        // 90 wide.
        QTest::newRow("narrow") << 90 << 160;
    }
    void widthStoredOnClose()
    {
        QFETCH(int, width);
        QFETCH(int, stored);
        BarFixture bar;
        bar.view->resize(width, kBarHeight);
        bar.view->StoreWidth();
        // The width goes to both the profile and the settings object, and the two must agree.
        QCOMPARE(CProfile::Instance().GetProfileInt(kNavBars, QStringLiteral("Width"), -1), stored);
        QCOMPARE(bar.settings.NavBarWidth, stored);
    }

    // The palette shows the alphas of one intercom and type; other alphas never join it, and a
    // renamed alpha keeps its one row.
    void alphaPalette()
    {
        BarFixture bar(true);
        QFile file(vm::test::FixturePath(QStringLiteral("setupfile/golden-sample-full.vmq")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        CFileDescription desc;
        // The description is read first because reading the contents needs it.
        QCOMPARE(ReadSetupFileDescription(file, desc), SETUP_FILE_OK);
        QCOMPARE(ReadSetupFile(file, desc, bar.doc, file.fileName(), true, false), SETUP_FILE_OK);
        // The test sends the hint itself, so that the palette takes up the alphas just read.
        Q_EMIT bar.doc.UpdateAllViews(nullptr, HINT_FILE_LOADED, 0);

        CNavPaletteGroup* palette = bar.view->GetPaletteGroup();
        QVERIFY(palette);
        QCOMPARE(bar.view->GetGroups().size(), std::size_t(4));
        QCOMPARE(palette->GetMinHeight(), 3 * bar.view->GetHeaderHeight());
        // Choose the intercom and type of the document's first alpha.
        QVERIFY(!bar.doc.GetAlphaMap().empty());
        // Choosing by an alpha that exists makes sure that at least one row is expected. The key
        // is copied out, so later edits of the map do not disturb it.
        const CAssign first = CAssign::FromKey(bar.doc.GetAlphaMap().begin()->first);
        palette->GetIntercomChooser()->SelectItemByData(first.GetIntercom());
        palette->GetTypeChooser()->SelectItemByData(first.GetType());
        QCOMPARE(palette->GetCurrentIntercom(), first.GetIntercom());
        QCOMPARE(palette->GetCurrentType(), first.GetType());
        // Counted from the document independently of the palette: an alpha belongs when both its
        // intercom and its type match.
        int expected = 0;
        for (const auto& [key, alpha] : bar.doc.GetAlphaMap()) {
            const CAssign k = CAssign::FromKey(key);
            expected += k.GetIntercom() == first.GetIntercom() && k.GetType() == first.GetType() ? 1 : 0;
        }
        QCOMPARE(palette->GetShownAlphaCount(), expected);
        // The grid has one row more than there are alphas shown, hence the + 1 in all the row
        // counts below.
        QCOMPARE(palette->GetGrid()->GetRowCount(), expected + 1);

        // No hint is sent from here on: SetAlpha() by itself must bring the grid up to date.
        QVERIFY(bar.doc.SetAlpha(first, QStringLiteral("RENAMED")));
        QCOMPARE(palette->GetGrid()->GetRowCount(), expected + 1);
        // Number 900 must not be in the sample file already, or this would be a rename and the row
        // count would not grow.
        const CAssign added(first.GetIntercom(), first.GetType(), 900);
        QVERIFY(bar.doc.SetAlpha(added, QStringLiteral("NEW")));
        QCOMPARE(palette->GetGrid()->GetRowCount(), expected + 2);
        QVERIFY(palette->IsShown(added.GetKey()));
        // Picks an intercom that is sure to differ from the shown one: 1 when that is 0, otherwise
        // 0.
        const int other = first.GetIntercom() == 0 ? 1 : 0;
        // The document may refuse this alpha, so the count is checked just when it was accepted;
        // the row of the added alpha is still there, hence + 2.
        if (bar.doc.SetAlpha(CAssign(static_cast<std::uint8_t>(other), first.GetType(), 901),
                             QStringLiteral("ELSE")))
            QCOMPARE(palette->GetGrid()->GetRowCount(), expected + 2);
        // An empty text removes the alpha, and its row goes with it.
        QVERIFY(bar.doc.SetAlpha(added, QString()));
        QCOMPARE(palette->GetGrid()->GetRowCount(), expected + 1);
        QVERIFY(!palette->IsShown(added.GetKey()));

        // A new choice is kept for the next start, and the grid follows it.
        CCoolEdit* intercoms = palette->GetIntercomChooser();
        QVERIFY(intercoms->GetPopupList()->GetItemCount() >= 2);
        const int second = intercoms->GetPopupList()->GetItemData(1);
        // Choosing stores the intercom at once, without waiting for the bar to close.
        intercoms->SetCurSel(1);
        QCOMPARE(palette->GetCurrentIntercom(), second);
        QCOMPARE(CProfile::Instance().GetProfileInt(kGroupSections[3], QStringLiteral("Intercom"), -1),
                 second);
        // The type chosen earlier still applies, so each key in the document has to match the new
        // intercom and the old type to be shown.
        for (std::uint32_t key : bar.doc.GetAlphaMap() | std::views::keys)
            QCOMPARE(palette->IsShown(key), CAssign::FromKey(key).GetIntercom() == second &&
                                                CAssign::FromKey(key).GetType() == first.GetType());
        bar.view.reset();
        bar.Build();
        QCOMPARE(bar.view->GetPaletteGroup()->GetCurrentIntercom(), second);
    }
};

// The moc file is included below because the Q_OBJECT class is declared in this source and not in
// a header.
VM_GUI_TEST_MAIN(TestNavBar)
#include "tst_navbar.moc"
