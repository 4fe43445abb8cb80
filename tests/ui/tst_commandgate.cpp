#include "support/guitest.h"

#include "platform/ui/commandgate.h"
#include "platform/ui/commandset.h"
#include "platform/ui/uiservicesqt.h"

#include <QAction>
#include <QEventLoop>
#include <QMainWindow>
#include <QMenu>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

class CFakeGate final : public ICommandGate
{
public:
    bool IsCommandEnabled(unsigned int nID) override
    {
        ++calls;
        return enabled.contains(nID);
    }
    QSet<unsigned int> enabled;
    int calls = 0;
};

// A routing target that logs what it is offered and runs or decides what it is told to.
class CTarget final : public QObject, public ICmdTarget
{
public:
    CTarget(QString name, QStringList& log) : m_name(std::move(name)), m_log(log) {}

    bool OnCmdMsg(unsigned int nID) override
    {
        m_log.append(m_name);
        if (!runs.contains(nID))
            return false;
        ran.append(nID);
        return true;
    }
    bool HasCmdHandler(unsigned int nID) override { return runs.contains(nID); }
    bool OnUpdateCmdUI(CCmdUI& ui) override
    {
        ++updates;
        const auto it = deciders.find(ui.m_nID);
        return it != deciders.end() && (*it)(ui);
    }

    QSet<unsigned int> runs;
    QList<unsigned int> ran;
    QHash<unsigned int, std::function<bool(CCmdUI&)>> deciders;
    int updates = 0;

private:
    QString m_name;
    QStringList& m_log;
};

CMenuTables Tables()
{
    CMenuTables tables;
    QString error;
    if (!LoadMenuTables(tables, &error))
        qFatal("menu tables: %s", qPrintable(error));
    return tables;
}

// Lets the event loop block once, so that it reports being idle.
void RunIdle(int ms = 10)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

class TestCommandGate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void routingOrder();
    void destroyedTargetLeavesItsPlace();
    void targetsDecideBeforeTheGate();
    void passSetsOnlyChangedStates();
    void passRunsWhenIdleWithoutBusyLoop();
    void passNeverRunsReentrantly();
    void passRunsBeforeWatchedMenuOpens();
    void disabledCommandIsNeverDispatched();
    void commandWithoutHandlerIsDisabled();
    void acceleratorRunsThroughTheGate();
    void commandIsHeldDuringSynchronousWait();

private:
    std::unique_ptr<CCommandSet> m_set;
    std::unique_ptr<CCommandGate> m_gate;
    CFakeGate m_fake;
    QStringList m_log;
    std::unique_ptr<CTarget> m_view, m_doc, m_frame, m_app;
};

void TestCommandGate::init()
{
    m_set = std::make_unique<CCommandSet>(Tables());
    m_gate = std::make_unique<CCommandGate>(*m_set);
    m_fake = CFakeGate();
    m_gate->SetGate(&m_fake);
    m_log.clear();
    m_view = std::make_unique<CTarget>(QStringLiteral("view"), m_log);
    m_doc = std::make_unique<CTarget>(QStringLiteral("doc"), m_log);
    m_frame = std::make_unique<CTarget>(QStringLiteral("frame"), m_log);
    m_app = std::make_unique<CTarget>(QStringLiteral("app"), m_log);
    m_gate->Router().SetActiveView(m_view.get(), m_doc.get());
    m_gate->Router().SetTarget(CmdRoute::Frame, m_frame.get());
    m_gate->Router().SetTarget(CmdRoute::Application, m_app.get());
}

void TestCommandGate::cleanup()
{
    m_gate.reset();
    m_set.reset();
}

void TestCommandGate::routingOrder()
{
    m_fake.enabled = {ID_FILE_NEW, ID_APP_ABOUT};
    m_app->runs = {ID_FILE_NEW};
    QVERIFY(m_gate->Dispatch(ID_FILE_NEW));
    QCOMPARE(m_log, QStringList({"view", "doc", "frame", "app"}));

    // The first target that runs the command ends the route.
    m_log.clear();
    m_doc->runs = {ID_FILE_NEW};
    m_frame->runs = {ID_FILE_NEW};
    QVERIFY(m_gate->Dispatch(ID_FILE_NEW));
    QCOMPARE(m_log, QStringList({"view", "doc"}));
    QCOMPARE(m_doc->ran, QList<unsigned int>{ID_FILE_NEW});
    QVERIFY(m_frame->ran.isEmpty());

    m_log.clear();
    m_app->runs = {ID_APP_ABOUT};
    QVERIFY(m_gate->Dispatch(ID_APP_ABOUT));
    QCOMPARE(m_log, QStringList({"view", "doc", "frame", "app"}));
}

void TestCommandGate::destroyedTargetLeavesItsPlace()
{
    m_fake.enabled = {ID_FILE_NEW};
    m_app->runs = {ID_FILE_NEW};
    m_view.reset();
    m_gate->Dispatch(ID_FILE_NEW);
    QCOMPARE(m_log, QStringList({"doc", "frame", "app"}));
    QCOMPARE(m_gate->Router().Chain().size(), 3);
    m_log.clear();
    m_gate->Router().ClearTarget(CmdRoute::Frame);
    m_gate->Dispatch(ID_FILE_NEW);
    QCOMPARE(m_log, QStringList({"doc", "app"}));
}

void TestCommandGate::targetsDecideBeforeTheGate()
{
    // The navigation bar item is always enabled and shows a check, whatever the gate says.
    m_frame->deciders.insert(ID_VIEW_NAVIGATION_BAR, [](CCmdUI& ui) {
        ui.Enable(true);
        ui.SetCheck(1);
        return true;
    });
    // A bar item only sets its check; the gate decides whether it is enabled.
    m_frame->runs = {ID_VIEW_TOOLBAR};
    m_frame->deciders.insert(ID_VIEW_TOOLBAR, [](CCmdUI& ui) {
        ui.SetCheck(0);
        return true;
    });
    m_gate->UpdatePass();
    QAction* nav = m_set->Action(ID_VIEW_NAVIGATION_BAR);
    QAction* toolbar = m_set->Action(ID_VIEW_TOOLBAR);
    QVERIFY(nav->isEnabled());
    QVERIFY(nav->isCheckable() && nav->isChecked());
    QVERIFY(!toolbar->isEnabled());
    QVERIFY(toolbar->isCheckable() && !toolbar->isChecked());
    m_fake.enabled = {ID_VIEW_TOOLBAR};
    m_gate->UpdatePass();
    QVERIFY(toolbar->isEnabled());

    // A view that decides first shadows the frame.
    m_view->deciders.insert(ID_VIEW_NAVIGATION_BAR, [](CCmdUI& ui) {
        ui.Enable(false);
        return true;
    });
    m_gate->UpdatePass();
    QVERIFY(!nav->isEnabled());
}

void TestCommandGate::passSetsOnlyChangedStates()
{
    m_fake.enabled = {ID_FILE_NEW, ID_FILE_OPEN, ID_EDIT_UNDO};
    m_app->runs = m_fake.enabled;
    QCOMPARE(m_gate->UpdatePass(), 3);
    QVERIFY(m_set->Action(ID_FILE_OPEN)->isEnabled());
    QVERIFY(!m_set->Action(ID_FILE_MERGE)->isEnabled());

    QList<std::shared_ptr<QSignalSpy>> spies;
    for (QAction* a : m_set->Actions())
        spies.append(std::make_shared<QSignalSpy>(a, &QAction::changed));
    const int gateCalls = m_fake.calls;
    QCOMPARE(m_gate->UpdatePass(), 0);
    QVERIFY(m_fake.calls > gateCalls);
    for (const auto& spy : spies)
        QCOMPARE(spy->count(), 0);

    m_fake.enabled.remove(ID_EDIT_UNDO);
    QCOMPARE(m_gate->UpdatePass(), 1);
    int changed = 0;
    for (qsizetype i = 0; i < spies.size(); ++i) {
        if (spies.at(i)->count() > 0) {
            ++changed;
            QCOMPARE(m_set->Actions().at(i), m_set->Action(ID_EDIT_UNDO));
        }
    }
    QCOMPARE(changed, 1);
}

void TestCommandGate::passRunsWhenIdleWithoutBusyLoop()
{
    m_fake.enabled = {ID_FILE_MERGE};
    m_frame->runs = {ID_FILE_MERGE};
    RunIdle();
    QVERIFY(m_set->Action(ID_FILE_MERGE)->isEnabled());

    // An idle loop blocks: a few passes at most, not one per spin.
    const int before = m_frame->updates;
    RunIdle(150);
    const int passes = (m_frame->updates - before) / int(m_set->Actions().size());
    QVERIFY2(passes <= 5, qPrintable(QString::number(passes)));
}

void TestCommandGate::passNeverRunsReentrantly()
{
    int depth = 0;
    int maxDepth = 0;
    int nestedResult = -1;
    m_frame->deciders.insert(ID_FILE_SAVE, [&](CCmdUI&) {
        maxDepth = std::max(maxDepth, ++depth);
        // As if the handler showed a box: its event loop blocks and reports idle.
        RunIdle(20);
        nestedResult = m_gate->UpdatePass();
        --depth;
        return false;
    });
    m_gate->UpdatePass();
    QCOMPARE(maxDepth, 1);
    QCOMPARE(nestedResult, 0);
    RunIdle();
    QCOMPARE(maxDepth, 1);
}

void TestCommandGate::passRunsBeforeWatchedMenuOpens()
{
    QMenu menu;
    QMenu* sub = menu.addMenu(QStringLiteral("sub"));
    sub->addAction(m_set->Action(ID_FILE_PRINT));
    m_gate->WatchMenu(menu);
    m_fake.enabled = {ID_FILE_PRINT};
    m_frame->runs = {ID_FILE_PRINT};
    Q_EMIT sub->aboutToShow();
    QVERIFY(m_set->Action(ID_FILE_PRINT)->isEnabled());
    m_fake.enabled.clear();
    Q_EMIT menu.aboutToShow();
    QVERIFY(!m_set->Action(ID_FILE_PRINT)->isEnabled());
}

void TestCommandGate::disabledCommandIsNeverDispatched()
{
    m_frame->runs = {ID_FILE_MERGE};
    m_fake.enabled = {ID_FILE_MERGE};
    m_gate->UpdatePass();
    QAction* merge = m_set->Action(ID_FILE_MERGE);
    QVERIFY(merge->isEnabled());

    // The gate closed after the last pass: the still enabled action is triggered, and dropped.
    m_fake.enabled.clear();
    merge->trigger();
    QVERIFY(m_frame->ran.isEmpty());
    QVERIFY(!merge->isEnabled());

    m_gate->PostCommand(ID_FILE_MERGE);
    QVERIFY(!m_gate->Dispatch(ID_FILE_MERGE));
    QCoreApplication::processEvents();
    QVERIFY(m_frame->ran.isEmpty());

    // A command without an action goes the same way.
    m_frame->runs.insert(40100);
    QVERIFY(!m_gate->Dispatch(40100));
    m_frame->deciders.insert(40100, [](CCmdUI& ui) {
        ui.Enable();
        return true;
    });
    QVERIFY(m_gate->Dispatch(40100));

    m_fake.enabled = {ID_FILE_MERGE};
    m_gate->UpdatePass();
    merge->trigger();
    QCOMPARE(m_frame->ran, (QList<unsigned int>{40100, ID_FILE_MERGE}));
}

void TestCommandGate::commandWithoutHandlerIsDisabled()
{
    // The gate opens it, but nothing in the chain would run it.
    m_fake.enabled = {ID_FILE_SAVE};
    m_gate->UpdatePass();
    QAction* save = m_set->Action(ID_FILE_SAVE);
    QVERIFY(!save->isEnabled());
    save->trigger();
    QVERIFY(!m_gate->Dispatch(ID_FILE_SAVE));
    QVERIFY(m_log.isEmpty());

    // A handler that lands anywhere in the chain opens it on the next pass.
    m_view->runs = {ID_FILE_SAVE};
    m_gate->UpdatePass();
    QVERIFY(save->isEnabled());
    QVERIFY(m_gate->Dispatch(ID_FILE_SAVE));
    QCOMPARE(m_view->ran, QList<unsigned int>{ID_FILE_SAVE});

    // Its target gone, it closes again; the gate still has the last word while one is there.
    m_view.reset();
    m_gate->UpdatePass();
    QVERIFY(!save->isEnabled());
    m_frame->runs = {ID_FILE_SAVE};
    m_fake.enabled.clear();
    m_gate->UpdatePass();
    QVERIFY(!save->isEnabled());

    // A target that decides the state itself needs no handler of its own here.
    m_doc->deciders.insert(ID_FILE_SAVE_AS, [](CCmdUI& ui) {
        ui.Enable(true);
        return true;
    });
    m_gate->UpdatePass();
    QVERIFY(m_set->Action(ID_FILE_SAVE_AS)->isEnabled());
}

void TestCommandGate::acceleratorRunsThroughTheGate()
{
    QMainWindow window;
    m_set->AddShortcutsTo(window);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    m_frame->runs = {ID_FILTER_GO, ID_FILE_NEW};
    m_fake.enabled = {ID_FILTER_GO, ID_FILE_NEW};
    m_gate->UpdatePass();

    QTest::keyClick(&window, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(m_frame->ran, (QList<unsigned int>{ID_FILTER_GO, ID_FILE_NEW}));

    // Enabled in the window, closed at the gate: the key does nothing.
    m_fake.enabled.clear();
    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(m_frame->ran.size(), 2);
}

void TestCommandGate::commandIsHeldDuringSynchronousWait()
{
    CUiServicesQt services;
    m_frame->runs = {ID_VIEW_REFRESH};
    m_fake.enabled = {ID_VIEW_REFRESH};
    m_gate->PostCommand(ID_VIEW_REFRESH);
    services.PumpWaitingMessages();
    QVERIFY(m_frame->ran.isEmpty());
    QVERIFY(!IsPumpingMessages());
    // Once the event loop is idle the held command runs, after asking the gate again.
    RunIdle();
    RunIdle();
    QCOMPARE(m_frame->ran, QList<unsigned int>{ID_VIEW_REFRESH});

    m_fake.enabled.clear();
    m_gate->PostCommand(ID_VIEW_REFRESH);
    services.PumpWaitingMessages();
    RunIdle();
    RunIdle();
    QCOMPARE(m_frame->ran.size(), 1);
}

VM_GUI_TEST_MAIN(TestCommandGate)
#include "tst_commandgate.moc"
