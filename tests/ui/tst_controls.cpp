/*
 * Exercises the tree control's kinship tests and item walks, the splitter's mouse handling,
 * command routing and pane replacement, and the colour conversion helpers. The tree tests share a
 * small fixed tree and a walk that records the order of visits. The splitter tests show a real
 * window, wait until it is exposed and send mouse events to its handle, because sizes and
 * positions mean little before layout. Routing is observed through panes that write their names to
 * a common log.
 */
#include "support/guitest.h"

#include "platform/ui/colorref.h"
#include "platform/ui/commands.h"
#include "platform/ui/velmorantsplitterwnd.h"
#include "platform/ui/velmoranttreectrl.h"

#include <QPointer>
#include <QSignalSpy>
#include <QSplitterHandle>
#include <QTest>

namespace {

using W = CVelmorantTreeCtrl;

// A tree of two roots: A (a1 (a1x), a2) and B (b1).
struct TreeFixture
{
    // Giving a parent to the constructor appends the item to it, so the order of these lines is
    // the order of the siblings, on which the expected walks depend.
    TreeFixture()
    {
        A = new QTreeWidgetItem(&tree, QStringList{"A"});
        a1 = new QTreeWidgetItem(A, QStringList{"a1"});
        a1x = new QTreeWidgetItem(a1, QStringList{"a1x"});
        a2 = new QTreeWidgetItem(A, QStringList{"a2"});
        B = new QTreeWidgetItem(&tree, QStringList{"B"});
        b1 = new QTreeWidgetItem(B, QStringList{"b1"});
    }

    // Walks from start and returns the item texts in the order visited. The callback says yes only
    // to the item whose text equals accept; the walk's own result goes to found if that is given.
    QStringList Walk(QTreeWidgetItem* start, unsigned int flags, const QString& accept = QString(),
                     QTreeWidgetItem** found = nullptr)
    {
        QStringList visited;
        QTreeWidgetItem* result = tree.WalkItems(
            start,
            [&](W& t, QTreeWidgetItem* item, qintptr value) {
                // The value 42 given to WalkItems must reach the callback unchanged, along with
                // the same tree. Q_ASSERT checks this only in builds that have assertions enabled.
                Q_ASSERT(&t == &tree && value == 42);
                visited.append(item->text(0));
                return item->text(0) == accept;
            },
            42, flags);
        // Written even when the result is null, so a later walk clears what an earlier one left in
        // the same variable.
        if (found)
            *found = result;
        return visited;
    }

    // The tree owns the items and deletes them with itself; the pointers below are only for
    // looking at them.
    CVelmorantTreeCtrl tree;
    QTreeWidgetItem *A, *a1, *a1x, *a2, *B, *b1;
};

// A pane that handles just the commands in runs. It logs each OnCmdMsg call, handled or not, but
// not the update calls. The log is held by reference and must outlive the pane.
class CPane final : public QWidget, public ICmdTarget
{
public:
    CPane(QString name, QStringList& log) : m_name(std::move(name)), m_log(log) {}
    bool OnCmdMsg(unsigned int nID) override
    {
        m_log.append(m_name);
        return runs.contains(nID);
    }
    bool OnUpdateCmdUI(CCmdUI& ui) override
    {
        if (!runs.contains(ui.m_nID))
            return false;
        ui.Enable(true);
        return true;
    }
    QSet<unsigned int> runs;

private:
    QString m_name;
    QStringList& m_log;
};

// Drags the bar of a splitter with two panes so that it ends at x (splitter coordinates).
void DragBar(QSplitter& splitter, int x)
{
    QSplitterHandle* handle = splitter.handle(1);
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    const QPoint global = splitter.mapToGlobal(QPoint(x + grip.x(), grip.y()));
    // The event is built by hand so that it carries the pressed left button; a splitter handle
    // ignores moves without it.
    QMouseEvent move(QEvent::MouseMove, QPointF(handle->mapFromGlobal(global)), QPointF(global), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    // The bar may have moved by now, so the handle's local position is worked out afresh from the
    // global one.
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(global));
}

} // namespace

class TestControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void treeLevelsAndKinship();
    void treeWalks();
    void treeWalkStopsAtFirst();
    void lockedSplitterIgnoresTheMouse();
    void trackableSplitterKeepsItsLeftLimit();
    void doubleClickAsksForNavigationBar();
    void splitterRoutesToEveryPane();
    void replaceViewKeepsSizes();
    void colorRefConversion_data();
    void colorRefConversion();
};

void TestControls::treeLevelsAndKinship()
{
    TreeFixture f;
    // Levels count from 1 at the roots, and a null item has level 0.
    QCOMPARE(f.tree.GetItemLevel(f.A), 1);
    QCOMPARE(f.tree.GetItemLevel(f.a1), 2);
    QCOMPARE(f.tree.GetItemLevel(f.a1x), 3);
    QCOMPARE(f.tree.GetItemLevel(nullptr), 0);
    QVERIFY(f.tree.IsParentOf(f.A, f.a1));
    // A parent is the direct parent only, while an ancestor may be any number of levels up. An
    // item is not its own ancestor.
    QVERIFY(!f.tree.IsParentOf(f.A, f.a1x));
    QVERIFY(f.tree.IsAncestorOf(f.A, f.a1x));
    QVERIFY(!f.tree.IsAncestorOf(f.a1x, f.A));
    QVERIFY(!f.tree.IsAncestorOf(f.A, f.A));
    QVERIFY(!f.tree.IsAncestorOf(f.B, f.a1x));
    // Roots count as having the same parent although no visible item is above them; a null item
    // shares a parent with nothing.
    QVERIFY(f.tree.HaveSameParent(f.A, f.B));
    QVERIFY(f.tree.HaveSameParent(f.a1, f.a2));
    QVERIFY(!f.tree.HaveSameParent(f.a1, f.b1));
    QVERIFY(!f.tree.HaveSameParent(nullptr, f.b1));
}

void TestControls::treeWalks()
{
    TreeFixture f;
    // Starting at the invisible root and skipping it covers both roots in a single walk.
    QTreeWidgetItem* roots = f.tree.invisibleRootItem();
    // Without the depth flag the walk goes level by level: both roots, then all their children,
    // then a1x.
    QCOMPARE(f.Walk(roots, W::WALK_SKIP_START), QStringList({"A", "B", "a1", "a2", "b1", "a1x"}));
    QCOMPARE(f.Walk(roots, W::WALK_SKIP_START | W::WALK_DEPTH_FIRST),
             QStringList({"A", "a1", "a1x", "a2", "B", "b1"}));
    QCOMPARE(f.Walk(f.A, 0), QStringList({"A", "a1", "a2", "a1x"}));
    QCOMPARE(f.Walk(f.A, W::WALK_DEPTH_FIRST), QStringList({"A", "a1", "a1x", "a2"}));
    // A leaf that is itself skipped leaves nothing to visit, and a null start is an empty walk as
    // well.
    QCOMPARE(f.Walk(f.a1x, W::WALK_SKIP_START), QStringList());
    QCOMPARE(f.Walk(nullptr, 0), QStringList());
}

void TestControls::treeWalkStopsAtFirst()
{
    TreeFixture f;
    QTreeWidgetItem* found = nullptr;
    // Going level by level, a2 comes before a1x, so a1x is never visited. Depth first, the walk
    // below meets a1x first and never gets to a2.
    QCOMPARE(f.Walk(f.A, W::WALK_STOP_AT_FIRST, QStringLiteral("a2"), &found),
             QStringList({"A", "a1", "a2"}));
    QCOMPARE(found, f.a2);
    QCOMPARE(f.Walk(f.A, W::WALK_STOP_AT_FIRST | W::WALK_DEPTH_FIRST, QStringLiteral("a1x"), &found),
             QStringList({"A", "a1", "a1x"}));
    QCOMPARE(found, f.a1x);
    // The start item is put to the callback too, so the walk can end at once.
    QCOMPARE(f.Walk(f.A, W::WALK_STOP_AT_FIRST, QStringLiteral("A"), &found), QStringList({"A"}));
    QCOMPARE(found, f.A);
    // Without the stop flag the walk visits everything and gives no item.
    QCOMPARE(f.Walk(f.A, 0, QStringLiteral("a1"), &found).size(), 4);
    QCOMPARE(found, nullptr);
}

void TestControls::lockedSplitterIgnoresTheMouse()
{
    // The splitter is locked from the start: SetTrackable is not called until the end of the test.
    CVelmorantSplitterWnd splitter(Qt::Vertical);
    splitter.addWidget(new QWidget);
    splitter.addWidget(new QWidget);
    splitter.resize(300, 400);
    splitter.setSizes({100, 300});
    splitter.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splitter));
    QCOMPARE(splitter.handle(1)->cursor().shape(), Qt::ArrowCursor);
    // Read back after the window is shown, because the handle takes its share of the 400 pixels
    // and the sizes may differ from those requested.
    const QList<int> before = splitter.sizes();
    QSplitterHandle* handle = splitter.handle(1);
    QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
    // Moves 80 pixels downwards, the direction in which the bar of a vertical splitter would
    // travel.
    QMouseEvent move(QEvent::MouseMove, QPointF(handle->rect().center() + QPoint(0, 80)),
                     QPointF(handle->mapToGlobal(handle->rect().center() + QPoint(0, 80))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton);
    QCOMPARE(splitter.sizes(), before);
    splitter.SetTrackable(true);
    QCOMPARE(splitter.handle(1)->cursor().shape(), Qt::SplitVCursor);
}

void TestControls::trackableSplitterKeepsItsLeftLimit()
{
    CVelmorantSplitterWnd splitter(Qt::Horizontal);
    splitter.SetTrackable(true);
    splitter.addWidget(new QWidget);
    splitter.addWidget(new QWidget);
    splitter.resize(800, 300);
    splitter.setSizes({200, 600});
    splitter.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splitter));
    // A drag to 50 stops at the limit, while the later drag to 300 ends exactly there, so the
    // limit holds back only what lies to its left.
    DragBar(splitter, 50);
    QCOMPARE(splitter.sizes().at(0), CVelmorantSplitterWnd::kMinTrackLeft);
    DragBar(splitter, 300);
    QCOMPARE(splitter.sizes().at(0), 300);
    // Code may still hide the pane, as hiding the navigation bar does.
    splitter.setChildrenCollapsible(true);
    splitter.setSizes({0, 800});
    QCOMPARE(splitter.sizes().at(0), 0);
}

void TestControls::doubleClickAsksForNavigationBar()
{
    CVelmorantSplitterWnd splitter(Qt::Horizontal);
    splitter.addWidget(new QWidget);
    splitter.addWidget(new QWidget);
    splitter.resize(600, 200);
    splitter.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splitter));
    QSignalSpy asked(&splitter, &CVelmorantSplitterWnd::CommandRequested);
    const auto doubleClick = [&] {
        QTest::mouseDClick(splitter.handle(1), Qt::LeftButton, {}, splitter.handle(1)->rect().center());
    };
    // A double click asks for the command only when the splitter is trackable and the toggle is
    // on. The first two attempts each lack one of these, and the single count of 0 covers both.
    splitter.SetDblClickToggles(true);
    doubleClick(); // locked: ignored
    splitter.SetTrackable(true);
    splitter.SetDblClickToggles(false);
    doubleClick();
    QCOMPARE(asked.count(), 0);
    splitter.SetDblClickToggles(true);
    doubleClick();
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.first().first().toUInt(), unsigned(ID_VIEW_NAVIGATION_BAR));
}

void TestControls::splitterRoutesToEveryPane()
{
    // Declared before the splitter, which owns the panes and deletes them, so the log is still
    // there while they exist.
    QStringList log;
    CVelmorantSplitterWnd outer(Qt::Horizontal);
    auto* nav = new CPane(QStringLiteral("nav"), log);
    auto* inner = new CVelmorantSplitterWnd(Qt::Vertical);
    auto* filter = new CPane(QStringLiteral("filter"), log);
    auto* main = new CPane(QStringLiteral("main"), log);
    outer.addWidget(nav);
    outer.addWidget(inner);
    inner->addWidget(filter);
    inner->addWidget(main);
    // When nobody handles the command, each pane is asked once, from left to right and down into
    // the nested splitter.
    QVERIFY(!outer.OnCmdMsg(ID_FILTER_NEXT));
    QCOMPARE(log, QStringList({"nav", "filter", "main"}));
    log.clear();
    filter->runs = {ID_FILTER_NEXT};
    main->runs = {ID_FILTER_NEXT};
    // The first pane to handle the command ends the search: main would run it too but is not
    // asked.
    QVERIFY(outer.OnCmdMsg(ID_FILTER_NEXT));
    QCOMPARE(log, QStringList({"nav", "filter"}));
    CCmdUI ui(ID_FILTER_NEXT);
    QVERIFY(outer.OnUpdateCmdUI(ui));
    QCOMPARE(ui.Enabled(), std::optional<bool>(true));
    // No pane runs this command, so the update is reported as unhandled.
    CCmdUI none(ID_FILTER_GO);
    QVERIFY(!outer.OnUpdateCmdUI(none));
}

void TestControls::replaceViewKeepsSizes()
{
    CVelmorantSplitterWnd splitter(Qt::Vertical);
    splitter.addWidget(new QWidget);
    // The QPointer becomes null when the widget is deleted, which lets the test see the moment of
    // deletion.
    QPointer<QWidget> old = new QWidget;
    splitter.addWidget(old);
    splitter.resize(300, 400);
    splitter.setSizes({40, 360});
    splitter.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splitter));
    const QList<int> sizes = splitter.sizes();
    auto* view = new QWidget;
    QCOMPARE(splitter.ReplaceView(1, view), view);
    QCOMPARE(splitter.widget(1), view);
    QCOMPARE(splitter.sizes(), sizes);
    // The old view outlives the call that replaced it.
    QVERIFY(old);
    // A deferred delete waits for the event loop, and none runs inside this test, so the pending
    // ones are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!old);
    QWidget spare;
    // Index 5 lies beyond the two panes, and a null view cannot replace anything; both calls give
    // null.
    QCOMPARE(splitter.ReplaceView(5, &spare), nullptr);
    QCOMPARE(splitter.ReplaceView(0, nullptr), nullptr);
}

VM_GUI_TEST_MAIN(TestControls)
void TestControls::colorRefConversion_data()
{
    QTest::addColumn<quint32>("colorRef");
    QTest::addColumn<QColor>("color");
    QTest::newRow("red is the low byte") << quint32{0x0000FF} << QColor(255, 0, 0);
    QTest::newRow("green") << quint32{0x00FF00} << QColor(0, 255, 0);
    QTest::newRow("blue is the third byte") << quint32{0xFF0000} << QColor(0, 0, 255);
    QTest::newRow("command text yellow") << quint32{0x00FFFF} << QColor(255, 255, 0);
    QTest::newRow("changed background") << quint32{0xC0FFFF} << QColor(255, 255, 0xC0);
    // Three different bytes reveal any swap: 0x56 is the lowest and becomes red, 0x34 green and
    // 0x12 blue.
    QTest::newRow("mixed") << quint32{0x123456} << QColor(0x56, 0x34, 0x12);
}

void TestControls::colorRefConversion()
{
    QFETCH(quint32, colorRef);
    QFETCH(QColor, color);
    QCOMPARE(vm::ColorFromColorRef(colorRef), color);
    QCOMPARE(vm::ColorFromColorRef(colorRef | 0xFF000000u), color); // the top byte is not a colour
    // The way back must leave the top byte zero, or the result would differ from the value in the
    // row.
    QCOMPARE(vm::ColorRefFromColor(color), colorRef);
}

#include "tst_controls.moc"
