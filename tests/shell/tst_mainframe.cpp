/*
 * Drives the main frame the way a user and the link would, with commands through the gate, keys,
 * mouse clicks and link messages, and then looks at panes, histories, profile keys and message
 * boxes. Application, command set, gate and document are made once and shared; init puts their
 * state back and builds a new frame before each test. By default a frame gets title-only screens,
 * and tests that need more pass a table with logging views or the program's own. Message boxes go
 * to a fake UI, whose answers have to be queued before the call that asks. The last test starts
 * the whole program against the emulator over UDP.
 */
#include "common/fakeuiservices.h"
#include "kyemu/emulator.h"
#include "kyemu/msgtypes.h"
#include "link/comm.h"
#include "link/datamgr.h"
#include "link/linkevents.h"
#include "link/msgtypes.h"
#include "link/requests/misctable.h"
#include "model/hints.h"
#include "model/keyvaroconfig.h"
#include "model/velmorantdoc.h"
#include "platform/appstate.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/ui/commandgate.h"
#include "platform/ui/commands.h"
#include "platform/ui/commandset.h"
#include "platform/ui/velmorantsplitterwnd.h"
#include "screens/grid/velmorantgridview.h"
#include "screens/filter/velmorantfilterview.h"
#include "shell/mainframe.h"
#include "shell/nav/navbutton.h"
#include "shell/nav/navgroup.h"
#include "shell/nav/navlist.h"
#include "shell/nav/velmorantnavview.h"
#include "shell/screentable.h"
#include "shell/screentitleview.h"
#include "shell/screenview.h"
#include "shell/statusbar.h"
#include "shell/uimessages.h"
#include "shell/velmorantapp.h"
#include "ui/support/guitest.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QEventLoop>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <climits>
#include <future>
#include <memory>

using vm::test::CScopedFakeUi;

namespace {

const QString kWindowSection = QStringLiteral("Windows\\Application");
const QString kNavBarsSection = QStringLiteral("Windows\\NavBars");
const QString kBarsSection = QStringLiteral("Windows\\ToolBars");
const QString kCommSection = QStringLiteral("Settings\\Communication");
const QString kStartupSection = QStringLiteral("Settings\\Startup and Shutdown");

// Lets the event loop wait, as the running program's does, for ms milliseconds.
void SpinEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // Unlike a plain processEvents, exec lets the dispatcher block when there is nothing to do.
    // The frame's update pass hangs on that moment, so tests that rely on the pass have to come
    // through here.
    loop.exec();
}

// The pop-ups of menu 128 with every item; "-" is a separator.
const QStringList kTrunkMenu{"&Definitions",
                             "&Summary",
                             "&Inspect",
                             "&Options",
                             "-",
                             "Clear &Allocations...",
                             "-",
                             "Set &Maintenance Mode...",
                             "&Clear Maintenance Mode..."};
// Order and separators count here: rebuildMenu takes entries away by index as well as by text, and
// entry 9 is the separator in front of "&Write Memory Changes".
const QStringList kDiagnosticsMenu{"&Keyvaro Status",
                                   "Command Line &Protocol",
                                   "E&xamine Keyvaro Memory",
                                   "&View Log File",
                                   "-",
                                   "Keyvaro &Version...",
                                   "-",
                                   "&Clear Keyvaro Communication Errors",
                                   "Clear &Standby Communication Errors",
                                   "-",
                                   "&Write Memory Changes",
                                   "-",
                                   "&Enable Logging"};
// The pop-ups whose items depend on none of the switches in rebuildMenu, in menu-bar order with
// Trunk and Diagnostics left out.
const QList<QStringList> kFixedMenus{
    {"&New", "&Open...", "-", "&Merge...", "-", "&Save", "Save &As...", "&Partial Save...", "-", "P&rint...",
     "Print Pre&view", "Print S&etup...", "-", "E&xit"},
    {"&Connect", "-", "&Load File...", "Send &File...", "-", "&Send Changes...", "&Abort Changes"},
    {"&Undo", "&Redo", "-", "C&ancel Changes...", "-", "Cu&t", "&Copy", "&Paste"},
    {"&Toolbar", "&Status Bar", "&Navigation Bar", "-", "&Refresh", "-", "Go &Back", "Go &Forward", "-",
     "&Configuration...", "SN&MP Configuration"},
    {"&Setup", "S&tatus", "&Alphas", "&Groups", "-", "&Refresh Alphas", "-", "&Clear Communication Errors"},
    {"&Help Topics", "Using Help", "-", "&Release Notes...", "-", "&Error Information...", "-",
     "&About Velmorant..."},
};

QStringList MenuTexts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Takes the commands of the chain for itself: every command is enabled, and what runs is logged.
class CCommandRecorder final : public QObject, public ICmdTarget
{
public:
    bool OnCmdMsg(unsigned int nID) override
    {
        ran.append(nID);
        return true;
    }
    bool OnUpdateCmdUI(CCmdUI& ui) override
    {
        ui.Enable(true);
        return true;
    }
    // The commands in order of arrival. Tests compare it with a list of one entry, so a command
    // delivered twice fails as surely as one that never came.
    QList<unsigned int> ran;
};

// A grid screen's main view that logs what the frame asks of it, and keeps what it was built with.
class CLoggingGridView final : public QWidget, public IScreenView
{
public:
    explicit CLoggingGridView(const ScreenViewArgs& args) : m_args(args) {}
    ~CLoggingGridView() override { Log("deleted"); }

    void OnInitialUpdate() override { Log("initial update"); }
    void OnViewLeaving() override { Log("leaving"); }
    bool CanCancelChanges() const override { return s_bCanCancel; }
    bool CancelChanges() override
    {
        Log("changes cancelled");
        return s_bCancelled;
    }
    void EndInPlaceEdit() override { Log("edit ended"); }
    void SelectGridCell(const CObjSpec&, const CObjSpec&, bool bRestoreFocus) override
    {
        Log(bRestoreFocus ? "cell focused" : "cell selected");
    }
    void InvalidateGridView() override { Log("invalidated"); }
    bool IsDropMove() const override { return s_bDropMove; }
    int GetSelectedObjectIndex() const override { return s_nSelected; }

    const ScreenViewArgs& Args() const { return m_args; }

    static std::unique_ptr<QWidget> Create(const ScreenViewArgs& args)
    {
        return std::make_unique<CLoggingGridView>(args);
    }

    // The log and the switches below are static because the frame makes and deletes the views
    // itself: a test has no view to talk to before the frame is built, nor after a screen has
    // gone. They outlive a test, so a test that sets a switch sets it back, and one that reads the
    // log clears it first.
    static inline QStringList s_log;
    // -1 means that no single object is chosen.
    static inline int s_nSelected = -1;
    static inline bool s_bCanCancel = false;
    static inline bool s_bCancelled = false;
    static inline bool s_bDropMove = false;

private:
    // Each entry starts with the screen's kind, as in "0 leaving", so the calls to two views in
    // turn can be told apart in one list.
    void Log(const char* what) const { s_log.append(QStringLiteral("%1 %2").arg(m_args.kind).arg(what)); }
    // The struct is copied, but viewArgs compares the objects its members refer to by address.
    const ScreenViewArgs m_args;
};

// A screen whose views cannot be made.
std::unique_ptr<QWidget> NoView(const ScreenViewArgs&)
{
    return nullptr;
}

// The screen table with every screen title-only: the frame's own behaviour, whatever views the
// program's screens have.
ScreenTable TitleOnlyScreens()
{
    // A copy is changed, so the program's own table stays whole for the tests that ask for its
    // real views.
    ScreenTable screens = TheScreenTable();
    for (ScreenDesc& desc : screens) {
        desc.createFilterView = &CScreenTitleView::Create;
        desc.createMainView = &CScreenTitleView::Create;
    }
    return screens;
}

} // namespace

class TestMainFrame : public QObject
{
    Q_OBJECT

private:
    // The frame belongs to m_frame, and the next call deletes it; a reference from an earlier call
    // must not be used after that.
    CMainFrame& NewFrame(const ScreenTable& screens = TitleOnlyScreens())
    {
        // The old frame goes before the new one is built. Assignment alone would construct the new
        // frame first, and for a moment two frames would share one gate and one document.
        m_frame.reset();
        m_frame = std::make_unique<CMainFrame>(FrameServices{*m_app, *m_commands, *m_gate, *m_doc}, screens);
        return *m_frame;
    }

    // Shown at a normal size, active, laid out.
    CMainFrame& ShownFrame()
    {
        CSettings& s = m_app->Settings();
        // A rectangle 700 wide and 500 high at (40, 50), in place before the frame is built. With
        // nothing stored, ShowFrame would open the window maximised, and the tests that measure or
        // resize panes need a normal one.
        s.Top = 50, s.Left = 40, s.Bottom = 550, s.Right = 740;
        CMainFrame& frame = NewFrame();
        frame.ShowFrame();
        frame.activateWindow();
        // QVERIFY returns without a value and cannot be used in a function that returns a
        // reference, so a failure is only logged here. A test that depends on the active window
        // checks it again.
        if (!QTest::qWaitForWindowActive(&frame))
            qWarning("the frame did not become active");
        QCoreApplication::processEvents();
        return frame;
    }

    // Goes through the gate, so a command that is not enabled is refused: the result is false, as
    // for Go Back with an empty back history.
    bool Run(unsigned int nID) { return m_gate->Dispatch(nID); }

    CScopedFakeUi m_ui;
    std::unique_ptr<CVelmorantApp> m_app;
    std::unique_ptr<CCommandSet> m_commands;
    std::unique_ptr<CCommandGate> m_gate;
    std::unique_ptr<CVelmorantDoc> m_doc;
    // Declared last because the frame is built on the four objects above; members are destroyed in
    // reverse order, so it would go first even without the explicit resets.
    std::unique_ptr<CMainFrame> m_frame;

private Q_SLOTS:
    void initTestCase()
    {
        // The application works on the one data manager that theDataMgr() returns, so tests may
        // reach it either way.
        m_app = std::make_unique<CVelmorantApp>(theDataMgr());
        CMenuTables tables;
        QString error;
        QVERIFY2(LoadMenuTables(tables, &error), qPrintable(error));
        // The tables are moved into the command set and are empty for other uses afterwards;
        // accelerators_data loads its own.
        m_commands = std::make_unique<CCommandSet>(std::move(tables));
        m_gate = std::make_unique<CCommandGate>(*m_commands);
        m_gate->SetGate(m_app.get());
        m_doc = std::make_unique<CVelmorantDoc>(m_app->DataMgr().AppState());
    }

    void init()
    {
        // A frame that closed in an earlier test may have stored its rectangle, pane width and
        // bars. Without these removals the next frame would open with them.
        CProfile& profile = CProfile::Instance();
        for (const char* key : {"Top", "Bottom", "Left", "Right", "Maximized"})
            profile.RemoveKey(kWindowSection, QLatin1String(key));
        for (const char* key : {"Width", "Visible"})
            profile.RemoveKey(kNavBarsSection, QLatin1String(key));
        for (const char* key : {"State", "StatusBar"})
            profile.RemoveKey(kBarsSection, QLatin1String(key));
        // The settings in memory are a separate object from the profile, so removing the keys
        // above would not bring back their defaults.
        m_app->Settings() = CSettings();
        m_app->SetLogging(-1);
        m_app->SetControllerPresent(false);
        m_app->SetPrintPreview(false);
        m_app->SetMode(MODE_FILE);
        theKeyvaroConfig().SetFlags(0);
        // A new setup drops the group names and modified marks that an earlier test put into the
        // shared document.
        QVERIFY(m_doc->CreateDefaultSetup());
        m_ui->shown.clear();
        m_ui->answers.clear();
        m_ui->defaultAnswer = MsgResult::Ok;
        // Built last, so the frame starts from the state set above.
        NewFrame();
    }

    void cleanup()
    {
        m_frame.reset();
        // The recorders are locals of the test functions, so the route must not keep one for the
        // next test.
        m_gate->Router().ClearTarget(CmdRoute::Document);
        // Widgets given to deleteLater are destroyed now and not in the middle of the next test,
        // where their log entries would be mixed with its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void cleanupTestCase()
    {
        // The frame goes first because it uses the other four, the gate goes before the command
        // set it was built on, and the application goes last.
        m_frame.reset();
        m_gate.reset();
        m_commands.reset();
        m_doc.reset();
        m_app.reset();
    }

    // --- Menu ----------------------------------------------------------------------------------------

    void rebuildMenu_data()
    {
        QTest::addColumn<bool>("bPeek");
        QTest::addColumn<bool>("bPoke");
        QTest::addColumn<bool>("bCommandLine");
        QTest::addColumn<bool>("bMaintenance");
        QTest::addColumn<bool>("bTksupv");
        // Each of the 32 combinations gets a row, with peek in bit 0 up to tksupv in bit 4. Row
        // 19, binary 10011, has peek, poke and tksupv: "&Write Memory Changes" stays, but the
        // maintenance items go because bit 3 is clear.
        for (int bits = 0; bits < 32; ++bits) {
            QTest::addRow("peek %d poke %d clp %d maint %d tksupv %d", bits & 1, (bits >> 1) & 1,
                          (bits >> 2) & 1, (bits >> 3) & 1, (bits >> 4) & 1)
                << bool(bits & 1) << bool(bits & 2) << bool(bits & 4) << bool(bits & 8) << bool(bits & 16);
        }
    }

    // The removals as the menu's own rules word them: by command and by position in the full menu.
    void rebuildMenu()
    {
        QFETCH(bool, bPeek);
        QFETCH(bool, bPoke);
        QFETCH(bool, bCommandLine);
        QFETCH(bool, bMaintenance);
        QFETCH(bool, bTksupv);

        QStringList diagnostics = kDiagnosticsMenu;
        QStringList trunk = kTrunkMenu;
        // Writing memory needs peek as well as poke, so the item and the separator before it go
        // when either is off. Examining memory needs peek alone.
        if (!(bPeek && bPoke)) {
            diagnostics.removeOne("&Write Memory Changes");
            // Makes sure that entry 9 is the separator before it is removed by index. The order
            // matters: "E&xamine Keyvaro Memory" stands at index 2, and taking it out first would
            // move the separator to 8.
            QCOMPARE(diagnostics.at(9), QStringLiteral("-"));
            diagnostics.removeAt(9);
            if (!bPeek)
                diagnostics.removeOne("E&xamine Keyvaro Memory");
        }
        if (!bCommandLine)
            diagnostics.removeOne("Command Line &Protocol");
        // Maintenance needs both the setting and the Keyvaro's flag. Once the two items are gone,
        // the separator that stood before them is the last entry, hence removeLast.
        if (!(bMaintenance && bTksupv)) {
            trunk.removeOne("Set &Maintenance Mode...");
            trunk.removeOne("&Clear Maintenance Mode...");
            trunk.removeLast();
        }

        CSettings& s = m_app->Settings();
        s.AllowMemoryPeek = bPeek;
        s.AllowMemoryPoke = bPoke;
        s.AllowCommandLineProtocol = bCommandLine;
        s.AllowMaintenanceMode = bMaintenance;
        theKeyvaroConfig().SetFlags(bTksupv ? CKeyvaroConfig::TksupvSupport : 0);
        const auto menuCount = [&] {
            return m_frame->menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size();
        };
        // Counted before the rebuild, because the bar must own as many pop-ups afterwards. A
        // rebuild that left the old ones behind would add to them each time.
        const qsizetype nMenus = menuCount();
        // A QPointer becomes null when its object is destroyed, which tells a deleted pop-up from
        // one that was only taken off the bar.
        QList<QPointer<QMenu>> old;
        for (const QAction* action : m_frame->menuBar()->actions())
            old.append(action->menu());
        m_frame->RebuildMenu();
        // Carries out deletions put off with deleteLater, so the checks below see the final state.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The old pop-ups are gone.
        for (const QPointer<QMenu>& menu : old)
            QVERIFY(!menu);
        QCOMPARE(menuCount(), nMenus);
        QStringList titles;
        for (const QAction* action : m_frame->menuBar()->actions())
            titles.append(action->text());
        QCOMPARE(titles, (QStringList{"&File", "&Online", "&Edit", "&View", "&Trunk", "&Intercom",
                                      "&Diagnostics", "&Help"}));
        const auto menuAt = [&](int i) { return m_frame->menuBar()->actions().at(i)->menu(); };
        QCOMPARE(MenuTexts(*menuAt(4)), trunk);
        QCOMPARE(MenuTexts(*menuAt(6)), diagnostics);
        // Positions 4 and 6 were compared above. With those two left out of kFixedMenus, position
        // 5 of the bar is entry 4 there, and position 7 is entry 5.
        for (int i : {0, 1, 2, 3, 5, 7})
            QCOMPARE(MenuTexts(*menuAt(i)), kFixedMenus.at(i < 4 ? i : i == 5 ? 4 : 5));
    }

    // The keys of every accelerator reach their command, also those without a menu item.
    void accelerators_data()
    {
        QTest::addColumn<unsigned int>("nID");
        QTest::addColumn<QKeySequence>("keys");
        CMenuTables tables;
        QVERIFY(LoadMenuTables(tables, nullptr));
        // The rows go by key sequence and not by command, so a command with two accelerators is
        // tried with both.
        for (const AcceleratorDesc& a : tables.accelerators) {
            for (const QKeySequence& keys : a.sequences)
                QTest::addRow("%s %s", qPrintable(CommandName(a.nID)), qPrintable(keys.toString()))
                    << a.nID << keys;
        }
    }

    void accelerators()
    {
        QFETCH(unsigned int, nID);
        QFETCH(QKeySequence, keys);
        CMainFrame& frame = ShownFrame();
        QVERIFY(QApplication::activeWindow() == &frame);
        CCommandRecorder recorder;
        m_gate->Router().SetTarget(CmdRoute::Document, &recorder);
        // The recorder enables all commands it is asked about, and this pass carries that over to
        // the actions. Without it, the shortcut of an action still disabled would not fire.
        m_gate->UpdatePass();

        const QKeyCombination key = keys[0];
        Qt::KeyboardModifiers modifiers = key.keyboardModifiers();
        // Key_Enter is the key on the keypad; the main one is Key_Return. A real press of it
        // carries KeypadModifier, which keyClick does not add by itself, so the shortcut might not
        // match.
        if (key.key() == Qt::Key_Enter)
            modifiers |= Qt::KeypadModifier;
        // The key goes to the widget that has the focus, as a real one would, and to the frame
        // when there is none.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &frame, key.key(),
                        modifiers);
        QCOMPARE(recorder.ran, QList<unsigned int>{nID});
    }

    // --- Screens -------------------------------------------------------------------------------------

    void screenTitles_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        // Indexed by the kind of screen, so the order has to follow the VIEW_ constants; entry 8,
        // for example, is the title of VIEW_MEMORY.
        const QStringList titles{"Trunk Definitions for:", "Trunk Summary for:", "Trunk Allocation Options",
                                 "Trunk Inspection for:",  "Intercom Setup",     "Intercom Status",
                                 "Intercom Alphas for:",   "Intercom Groups",    "Keyvaro Memory:",
                                 "Command Line Protocol",  "Keyvaro Status",     "Keyvaro Log for:"};
        for (int kind = 0; kind < NUM_VIEWS; ++kind)
            QTest::addRow("%d", kind) << kind << titles.at(kind);
    }

    void screenTitles()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        m_frame->ShowScreen(kind, true);
        QCOMPARE(m_frame->GetCurrentScreen(), kind);
        QWidget* filterPane = m_frame->GetFilterView();
        QWidget* mainPane = m_frame->GetMainView();
        QVERIFY(filterPane && mainPane);
        // A built screen's filter pane shows the title in its field; its main view is a screen view.
        if (auto* filter = qobject_cast<CScreenTitleView*>(filterPane)) {
            QCOMPARE(filter->GetCaption(), title);
        } else {
            auto* pane = qobject_cast<CVelmorantFilterView*>(filterPane);
            QVERIFY(pane);
            QCOMPARE(pane->Field().m_strCollapsedCaption, title);
        }
        if (auto* main = qobject_cast<CScreenTitleView*>(mainPane)) {
            QCOMPARE(main->GetCaption(), title);
            QCOMPARE(main->GetKind(), kind);
        } else {
            QVERIFY(dynamic_cast<IScreenView*>(mainPane));
        }
        QCOMPARE(m_frame->GetInnerSplitter()->widget(0), filterPane);
        QCOMPARE(m_frame->GetInnerSplitter()->widget(1), mainPane);
        // Two and no more: the panes of the screen shown before must have left the splitter.
        QCOMPARE(m_frame->GetInnerSplitter()->count(), 2);
        // The screens still without views of their own show their title in both panes.
        if (auto* main = qobject_cast<CScreenTitleView*>(mainPane)) {
            auto* filter = qobject_cast<CScreenTitleView*>(filterPane);
            QVERIFY(filter);
            QCOMPARE(filter->GetCaption(), title);
            QCOMPARE(main->GetCaption(), title);
            QCOMPARE(main->GetKind(), kind);
        }

        // The screen's context starts with its own kind; the trunk lists and the inspection
        // screen with every word 0, the others with -1.
        const CContext* context = m_frame->GetContext(kind);
        QVERIFY(context);
        QCOMPARE(context->m_nKind, kind);
        const int word =
            (kind == VIEW_TRUNK_DEFINITIONS || kind == VIEW_TRUNK_SUMMARY || kind == VIEW_TRUNK_INSPECT) ? 0
                                                                                                         : -1;
        // The log screen's panes put the day they show into the first word.
        for (std::size_t w = kind == VIEW_LOG ? 1 : 0; w < context->m_state.size(); ++w)
            QCOMPARE(context->m_state[w], word);
    }

    void switchAndHistory()
    {
        CMainFrame& frame = *m_frame;
        const CFrameHistory& history = frame.GetHistory();
        QSignalSpy updates(m_doc.get(), &CVelmorantDoc::UpdateAllViews);

        // The screen shown is only refreshed, and no history is recorded.
        QWidget* first = frame.GetMainView();
        // A new frame opens on this very screen, so the call names the screen already shown.
        frame.SwitchScreen(VIEW_TRUNK_DEFINITIONS);
        QCOMPARE(frame.GetMainView(), first);
        QCOMPARE(updates.size(), 2);
        // The hint is the signal's second argument. The refresh comes first and the selection
        // after it.
        QCOMPARE(updates.at(0).at(1).toInt(), HINT_REFRESH);
        QCOMPARE(updates.at(1).at(1).toInt(), HINT_SELECTION);
        QCOMPARE(history.GetBackStack().GetCount(), 0);

        // Another screen: the state left behind goes onto the back history.
        frame.GetContext(VIEW_TRUNK_DEFINITIONS)->m_state[0] = 5;
        // The first word was set to 5 just before, so the state put on the stack here can be told
        // from a new context. It has to equal the context kept for the screen that was left.
        frame.SwitchScreen(VIEW_INTERCOM_SETUP);
        QCOMPARE(frame.GetCurrentScreen(), int(VIEW_INTERCOM_SETUP));
        QVERIFY(frame.GetMainView() != first);
        QCOMPARE(history.GetBackStack().GetCount(), 1);
        QCOMPARE(*history.GetBackStack().Top(), *frame.GetContext(VIEW_TRUNK_DEFINITIONS));

        frame.GetContext(VIEW_INTERCOM_SETUP)->m_state[0] = 7;
        frame.SwitchScreen(VIEW_MEMORY);
        QCOMPARE(history.GetBackStack().GetCount(), 2);

        // Back twice and forward twice walk the same screens and states.
        const auto where = [&] {
            // Joins the screen's kind and the first word of its context, so one comparison covers
            // both: "4:7" is the intercom setup with the 7 written above.
            return QStringLiteral("%1:%2")
                .arg(frame.GetCurrentScreen())
                .arg(frame.GetContext(frame.GetCurrentScreen())->m_state[0]);
        };
        QCOMPARE(where(), QStringLiteral("8:-1"));
        QVERIFY(Run(ID_VIEW_GO_BACK));
        QCOMPARE(where(), QStringLiteral("4:7"));
        QVERIFY(Run(ID_VIEW_GO_BACK));
        QCOMPARE(where(), QStringLiteral("0:5"));
        // A third step back has nowhere to go and is refused. It must not disturb the forward
        // history, which holds the two states the earlier steps left.
        QVERIFY(!Run(ID_VIEW_GO_BACK));
        QCOMPARE(history.GetForwardStack().GetCount(), 2);
        QVERIFY(Run(ID_VIEW_GO_FORWARD));
        QCOMPARE(where(), QStringLiteral("4:7"));
        QVERIFY(Run(ID_VIEW_GO_FORWARD));
        QCOMPARE(where(), QStringLiteral("8:-1"));
        QVERIFY(!Run(ID_VIEW_GO_FORWARD));
        QCOMPARE(qobject_cast<CScreenTitleView*>(frame.GetMainView())->GetKind(), int(VIEW_MEMORY));

        // A new move after Go Back empties the forward history.
        QVERIFY(Run(ID_VIEW_GO_BACK));
        frame.SwitchScreen(VIEW_TRUNK_OPTIONS);
        QCOMPARE(history.GetForwardStack().GetCount(), 0);
    }

    // The menu's screen commands, accelerators and navigation items show their screens.
    void screenCommands_data()
    {
        QTest::addColumn<unsigned int>("command");
        QTest::addColumn<int>("kind");
        QTest::newRow("definitions") << unsigned{ID_TRUNK_DEFINITIONS} << int(VIEW_TRUNK_DEFINITIONS);
        QTest::newRow("summary") << unsigned{ID_TRUNK_SUMMARY} << int(VIEW_TRUNK_SUMMARY);
        QTest::newRow("options") << unsigned{ID_TRUNK_OPTIONS} << int(VIEW_TRUNK_OPTIONS);
        QTest::newRow("inspection") << unsigned{ID_TRUNK_INSPECT} << int(VIEW_TRUNK_INSPECT);
        QTest::newRow("intercom setup") << unsigned{ID_INTERCOM_SETUP} << int(VIEW_INTERCOM_SETUP);
        QTest::newRow("intercom status") << unsigned{ID_INTERCOM_STATUS} << int(VIEW_INTERCOM_STATUS);
        QTest::newRow("alphas") << unsigned{ID_INTERCOM_ALPHAS} << int(VIEW_INTERCOM_ALPHAS);
        QTest::newRow("groups") << unsigned{ID_INTERCOM_GROUPS} << int(VIEW_INTERCOM_GROUPS);
        QTest::newRow("keyvaro status") << unsigned{ID_DIAGNOSTICS_STATUS} << int(VIEW_STATUS);
        QTest::newRow("log file") << unsigned{ID_DIAGNOSTICS_VIEW_LOG_FILE} << int(VIEW_LOG);
    }

    void screenCommands()
    {
        QFETCH(unsigned int, command);
        QFETCH(int, kind);
        // Some screens are refused in FILE mode, the trunk summary among them, so the commands are
        // tried online.
        m_app->SetMode(MODE_ONLINE);
        // Starts from a screen other than the wanted one. If that were shown already, the command
        // would just refresh it, and the check below would pass without any switch.
        m_frame->SwitchScreen(kind == VIEW_LOG ? VIEW_TRUNK_DEFINITIONS : VIEW_LOG);
        QVERIFY(Run(command));
        QCOMPARE(m_frame->GetCurrentScreen(), kind);
        m_app->SetMode(MODE_FILE);
    }

    // Inspect takes the one trunk chosen on the screen shown; without one it keeps the last.
    void inspectTakesTheChosenTrunk()
    {
        ScreenTable screens = TheScreenTable();
        screens[VIEW_TRUNK_DEFINITIONS].createMainView = &CLoggingGridView::Create;
        CMainFrame& frame = NewFrame(screens);
        m_app->SetMode(MODE_ONLINE);
        // The logging view now reports object 7 as chosen, and Inspect has to carry that number
        // into the first word of the inspection screen's context.
        CLoggingGridView::s_nSelected = 7;
        QVERIFY(Run(ID_TRUNK_INSPECT));
        QCOMPARE(frame.GetCurrentScreen(), int(VIEW_TRUNK_INSPECT));
        QCOMPARE(frame.GetContext(VIEW_TRUNK_INSPECT)->m_state[0], 7);
        // The choice is asked of the view on show, so the screen with the logging view must be
        // back before the case without a choice is tried.
        frame.SwitchScreen(VIEW_TRUNK_DEFINITIONS);
        CLoggingGridView::s_nSelected = -1;
        QVERIFY(Run(ID_TRUNK_INSPECT));
        QCOMPARE(frame.GetContext(VIEW_TRUNK_INSPECT)->m_state[0], 7);
        m_app->SetMode(MODE_FILE);
    }

    // A kind outside 0-11 (a context made by default has kind -1) shows and records nothing.
    void badKinds_data()
    {
        // The nearest values on either side of the range, then both ends of int. Such a kind has
        // to be refused before it is used as an index for a screen or a context.
        QTest::addColumn<int>("kind");
        QTest::newRow("-1") << -1;
        QTest::newRow("12") << 12;
        QTest::newRow("INT_MIN") << INT_MIN;
        QTest::newRow("INT_MAX") << INT_MAX;
    }

    // Ctrl+Enter reaches the filter pane above the screen, whose calendar opens as if clicked.
    void filterGoOpensTheFilterList()
    {
        // The title-only screens have no calendar to open, so this frame gets the program's own
        // table.
        CMainFrame& frame = NewFrame(TheScreenTable());
        frame.ShowFrame();
        frame.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        frame.ShowScreen(VIEW_LOG, true);
        auto* pane = qobject_cast<CVelmorantFilterView*>(frame.GetFilterView());
        QVERIFY(pane);
        // Run after the log screen is in place, so the state of the commands is that of its filter
        // pane and not of the screen before.
        m_gate->UpdatePass();
        QVERIFY(Run(ID_FILTER_GO));
        QTRY_VERIFY(pane->Field().IsPopupOpen());
        // The key goes to the pop-up itself, since an open pop-up takes the keyboard. Closing it
        // here keeps it from lasting into the next test.
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!pane->Field().IsPopupOpen());
    }

    // Ctrl+PgDn on the inspection screen reaches its trunk pane through the frame, and Go Back
    // returns to the trunk inspected before the step.
    void inspectionStepsWithHistory()
    {
        CMainFrame& frame = NewFrame(TheScreenTable());
        frame.ShowScreen(VIEW_TRUNK_INSPECT, true);
        frame.GetContext(VIEW_TRUNK_INSPECT)->m_state[0] = 0;
        m_gate->UpdatePass();
        // The frame has no trunk pane of its own; the command has to find the one in the filter
        // pane on show, which moves the context on from trunk 0 to 1.
        QVERIFY(Run(ID_FILTER_NEXT));
        QCOMPARE(frame.GetContext(VIEW_TRUNK_INSPECT)->m_state[0], 1);
        QVERIFY(Run(ID_FILTER_NEXT));
        QCOMPARE(frame.GetContext(VIEW_TRUNK_INSPECT)->m_state[0], 2);
        // Steps within one screen are recorded like a change of screen. Go Back therefore stays on
        // the inspection screen, and only the trunk changes, from 2 to 1.
        QVERIFY(Run(ID_VIEW_GO_BACK));
        QCOMPARE(frame.GetCurrentScreen(), int(VIEW_TRUNK_INSPECT));
        QCOMPARE(frame.GetContext(VIEW_TRUNK_INSPECT)->m_state[0], 1);
        // Counts from the restored trunk: 1 goes to 0. Had the pane kept the 2 it showed before Go
        // Back, the result would be 1.
        QVERIFY(Run(ID_FILTER_PREVIOUS));
        QCOMPARE(frame.GetContext(VIEW_TRUNK_INSPECT)->m_state[0], 0);
    }

    void badKinds()
    {
        QFETCH(int, kind);
        QWidget* shown = m_frame->GetMainView();
        m_frame->SwitchScreen(kind);
        m_frame->ShowScreen(kind, true);
        // The same widget must still be there; a screen rebuilt in place would give another
        // pointer.
        QCOMPARE(m_frame->GetMainView(), shown);
        QCOMPARE(m_frame->GetCurrentScreen(), int(VIEW_TRUNK_DEFINITIONS));
        QCOMPARE(m_frame->GetHistory().GetBackStack().GetCount(), 0);
        // There is no context for such a kind, so a caller with a kind it has not checked must
        // test for null.
        QVERIFY(!m_frame->GetContext(kind));
        // A history entry of such a kind is not restored either.
        m_frame->GetHistory().RestoreContext(CContext());
        QCOMPARE(m_frame->GetMainView(), shown);
    }

    void historyKeepsTwoHundred()
    {
        // The loop makes 201 switches and leaves the states 0 to 200 behind, one more than the
        // history keeps. The oldest, 0, drops out, so the top holds 200 and the last entry,
        // At(199), holds 1. The two screens alternate because a switch to the screen already shown
        // records nothing.
        for (int i = 0; i <= 200; ++i) {
            m_frame->GetContext(m_frame->GetCurrentScreen())->m_state[0] = i;
            m_frame->SwitchScreen(m_frame->GetCurrentScreen() == VIEW_TRUNK_DEFINITIONS
                                      ? VIEW_INTERCOM_SETUP
                                      : VIEW_TRUNK_DEFINITIONS);
        }
        const CStack<CContext>& back = m_frame->GetHistory().GetBackStack();
        QCOMPARE(back.GetCount(), 200);
        QCOMPARE(back.Top()->m_state[0], 200);
        QCOMPARE(back.At(199).m_state[0], 1);
    }

    // Leaving a grid screen takes the value being typed, then tells the view it goes; the new
    // screen's views are updated once they are in their panes. The undo records reach the grid of
    // the screen shown through the histories.
    void leavingGridScreen()
    {
        ScreenTable screens = TheScreenTable();
        screens[VIEW_TRUNK_DEFINITIONS].createMainView = &CLoggingGridView::Create;
        screens[VIEW_TRUNK_SUMMARY].createMainView = &CLoggingGridView::Create;
        // Cleared before the frame is built: the list may still hold entries of earlier tests, and
        // the first view logs while the frame is being constructed.
        CLoggingGridView::s_log.clear();
        CMainFrame& frame = NewFrame(screens);
        QCOMPARE(CLoggingGridView::s_log, QStringList{"0 initial update"});

        CLoggingGridView::s_log.clear();
        // This is the history of the living frame, which hands the grid calls on to the view it
        // shows; the view is not named by the caller.
        IUndoHost* undo = GetUndoHost();
        QVERIFY(undo);
        undo->SelectGridCell(CObjSpec(), CObjSpec(), true);
        undo->InvalidateGridView();
        CLoggingGridView::s_bDropMove = true;
        QVERIFY(undo->IsDropMove());
        CLoggingGridView::s_bDropMove = false;
        QVERIFY(!undo->IsDropMove());
        CLoggingGridView::s_bCanCancel = true;
        QVERIFY(frame.CanCancelChanges());
        CLoggingGridView::s_bCanCancel = false;
        QVERIFY(!frame.CanCancelChanges());
        frame.SwitchScreen(VIEW_TRUNK_SUMMARY);
        // The old view is not deleted within the switch but by this event, which is why "0
        // deleted" comes last, after the new view's initial update. Without this call the entry
        // would be missing from the comparison.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(CLoggingGridView::s_log, (QStringList{"0 cell focused", "0 invalidated", "0 edit ended",
                                                       "0 leaving", "1 initial update", "0 deleted"}));

        // A screen without a grid view takes no grid calls.
        CLoggingGridView::s_log.clear();
        frame.SwitchScreen(VIEW_TRUNK_OPTIONS);
        undo->SelectGridCell(CObjSpec(), CObjSpec(), false);
        // Switched on although no logging view is shown any more: the false below then comes from
        // the lack of a grid and not from the flag.
        CLoggingGridView::s_bDropMove = true;
        QVERIFY(!undo->IsDropMove());
        CLoggingGridView::s_bDropMove = false;
        QVERIFY(!frame.CanCancelChanges());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(CLoggingGridView::s_log, (QStringList{"1 edit ended", "1 leaving", "1 deleted"}));
    }

    // A view reaches the frame only through what it is built with: the screens and their history,
    // the document, the frame's command queue, the data manager and the settings.
    void viewArgs()
    {
        ScreenTable screens = TheScreenTable();
        // Both panes get the logging view, so the arguments of the filter pane can be read in the
        // same way as those of the main view.
        screens[VIEW_TRUNK_SUMMARY].createFilterView = &CLoggingGridView::Create;
        screens[VIEW_TRUNK_SUMMARY].createMainView = &CLoggingGridView::Create;
        CMainFrame& frame = NewFrame(screens);
        frame.SwitchScreen(VIEW_TRUNK_SUMMARY);
        auto* filter = dynamic_cast<CLoggingGridView*>(frame.GetFilterView());
        auto* main = dynamic_cast<CLoggingGridView*>(frame.GetMainView());
        QVERIFY(filter && main && filter != main);
        for (const CLoggingGridView* view : {filter, main}) {
            const ScreenViewArgs& args = view->Args();
            // Addresses are compared here and below, as equal contents would not do: a view has to
            // work on the frame, document and settings that all others use.
            QCOMPARE(&args.host, static_cast<IScreenHost*>(&frame));
            QCOMPARE(&args.doc, m_doc.get());
            QCOMPARE(&args.commands, static_cast<IFrameCommandPoster*>(&frame));
            QCOMPARE(&args.dataMgr, &theDataMgr());
            QCOMPARE(&args.settings, &m_app->Settings());
            QCOMPARE(args.kind, int(VIEW_TRUNK_SUMMARY));
        }

        // The host: the view's own context, the history of its moves, a jump to another screen.
        IScreenHost& host = main->Args().host;
        QCOMPARE(host.GetCurrentScreen(), int(VIEW_TRUNK_SUMMARY));
        QCOMPARE(host.GetActiveView(), static_cast<IScreenView*>(main));
        CContext* context = host.GetContext(VIEW_TRUNK_SUMMARY);
        QCOMPARE(context, frame.GetContext(VIEW_TRUNK_SUMMARY));
        const CFrameHistory& history = frame.GetHistory();
        const int backBefore = history.GetBackStack().GetCount();
        // Pushed before it is changed, as a view has to do it: the entry keeps its 0 while the
        // context itself goes on to 3.
        host.PushHistory(*context);
        context->m_state[0] = 3;
        QCOMPARE(history.GetBackStack().GetCount(), backBefore + 1);
        QCOMPARE(history.GetBackStack().Top()->m_state[0], 0);
        // Leaving the screen pushes its state as well, so the top entry now holds the 3.
        host.SwitchScreen(VIEW_INTERCOM_SETUP);
        QCOMPARE(frame.GetCurrentScreen(), int(VIEW_INTERCOM_SETUP));
        QCOMPARE(history.GetBackStack().Top()->m_state[0], 3);

        // A command asked for by a view runs through the gate once the view has returned.
        QVERIFY(!m_frame->GetToolBar()->isHidden());
        // Posting only queues the command. A view may ask for one that replaces the view itself,
        // so it must not run until the view's code has returned. The toolbar is therefore still
        // there on the next line and goes away with processEvents.
        static_cast<IFrameCommandPoster&>(frame).PostCommand(ID_VIEW_TOOLBAR);
        QVERIFY(!m_frame->GetToolBar()->isHidden());
        QCoreApplication::processEvents();
        QVERIFY(m_frame->GetToolBar()->isHidden());
    }

    // A screen whose views cannot be made is not shown; the screen shown stays.
    void viewNotMade()
    {
        ScreenTable screens = TheScreenTable();
        screens[VIEW_LOG].createMainView = &NoView;
        screens[VIEW_STATUS].createFilterView = &NoView;
        CMainFrame& frame = NewFrame(screens);
        QWidget* shown = frame.GetMainView();
        // One of the two screens lacks its main view and the other its filter view. In either case
        // both old panes have to stay, so the frame cannot take the first pane out before it has
        // the second.
        for (int kind : {VIEW_LOG, VIEW_STATUS}) {
            frame.SwitchScreen(kind);
            QCOMPARE(frame.GetCurrentScreen(), int(VIEW_TRUNK_DEFINITIONS));
            QCOMPARE(frame.GetMainView(), shown);
            QCOMPARE(frame.GetInnerSplitter()->count(), 2);
        }
    }

    // Edit/Cancel Changes asks the view; only changes it discarded empty undo and redo.
    void cancelChanges_data()
    {
        QTest::addColumn<bool>("bCanCancel");
        QTest::addColumn<bool>("bCancelled");
        QTest::addColumn<QStringList>("log");
        // Each row starts with one edit on the undo stack; 0 means that it was dropped, 1 that it
        // can still be undone.
        QTest::addColumn<int>("undoLeft");
        QTest::newRow("cancelled") << true << true << QStringList{"0 changes cancelled"} << 0;
        QTest::newRow("dialog cancelled") << true << false << QStringList{"0 changes cancelled"} << 1;
        // The view would say that it cancelled, but it is not asked, because it has nothing to
        // cancel. The log stays empty and the undo entry survives.
        QTest::newRow("nothing to cancel") << false << true << QStringList{} << 1;
    }

    void cancelChanges()
    {
        QFETCH(bool, bCanCancel);
        QFETCH(bool, bCancelled);
        QFETCH(QStringList, log);
        QFETCH(int, undoLeft);
        ScreenTable screens = TheScreenTable();
        screens[VIEW_TRUNK_DEFINITIONS].createMainView = &CLoggingGridView::Create;
        CMainFrame& frame = NewFrame(screens);
        m_app->DataMgr().AppState().SetMode(MODE_ONLINE);
        // This edit makes the single undo entry that the rows are about.
        QVERIFY(m_doc->SetCellText(CGroupSpec(1, FLD_GROUP_NAME), QStringLiteral("G1"), true, CObjSpec()));
        QCOMPARE(frame.GetHistory().GetUndoStack().GetCount(), 1);

        CLoggingGridView::s_bCanCancel = bCanCancel;
        CLoggingGridView::s_bCancelled = bCancelled;
        CLoggingGridView::s_log.clear();
        // The command is enabled just when the view can cancel. A cancel that the user broke off
        // still counts as run, so the second row expects true as well.
        QCOMPARE(Run(ID_EDIT_CANCEL_CHANGES), bCanCancel);
        // Put back before the remaining checks, because a failed one returns at once and the
        // switches are static.
        CLoggingGridView::s_bCanCancel = false;
        CLoggingGridView::s_bCancelled = false;
        QCOMPARE(CLoggingGridView::s_log, log);
        QCOMPARE(frame.GetHistory().GetUndoStack().GetCount(), undoLeft);
    }

    void filterPaneHeight()
    {
        CMainFrame& frame = ShownFrame();
        // The pane takes its height from the menu bar: the bar's preferred height plus 4 pixels.
        QCOMPARE(frame.GetFilterHeight(), frame.menuBar()->sizeHint().height() + 4);
        QCOMPARE(frame.GetInnerSplitter()->widget(0)->height(), frame.GetFilterHeight());
        // The 120 pixels more must all go to the screen below; the filter pane keeps its height.
        frame.resize(frame.width(), frame.height() + 120);
        QCoreApplication::processEvents();
        QCOMPARE(frame.GetInnerSplitter()->widget(0)->height(), frame.GetFilterHeight());
        // The bar under the filter pane cannot be dragged, as that height is fixed. The one beside
        // the navigation pane can be dragged and also takes a double-click.
        QVERIFY(!frame.GetInnerSplitter()->IsTrackable());
        QVERIFY(frame.GetOuterSplitter()->IsTrackable());
        QVERIFY(frame.GetOuterSplitter()->DblClickToggles());
    }

    // --- Undo ----------------------------------------------------------------------------------------

    void groupedEditIsOneUndo()
    {
        const auto names = [&] {
            QStringList texts;
            for (int i = 1; i <= 10; ++i)
                texts.append(m_doc->GetCellText(CGroupSpec(i, FLD_GROUP_NAME)).trimmed());
            return texts;
        };
        const QStringList before = names();
        QStringList pasted;
        IUndoHost* host = GetUndoHost();
        QCOMPARE(host, static_cast<IUndoHost*>(&m_frame->GetHistory()));
        QVERIFY(!m_app->IsCommandEnabled(ID_EDIT_UNDO));
        // Edits made between this call and GroupUndo(false) are gathered into one entry. The group
        // has to be closed before the stack is counted; then ten edits give one entry, and a
        // single Undo brings all ten names back.
        host->GroupUndo(true);
        for (int i = 1; i <= 10; ++i) {
            pasted.append(QStringLiteral("G%1").arg(i));
            QVERIFY(m_doc->SetCellText(CGroupSpec(i, FLD_GROUP_NAME), pasted.last(), true, CObjSpec()));
        }
        host->GroupUndo(false);
        QCOMPARE(names(), pasted);
        QCOMPARE(m_frame->GetHistory().GetUndoStack().GetCount(), 1);

        QVERIFY(m_app->IsCommandEnabled(ID_EDIT_UNDO));
        QVERIFY(Run(ID_EDIT_UNDO));
        QCOMPARE(names(), before);
        // The one entry has been used, so there is nothing more to undo and the command is off
        // again.
        QVERIFY(!m_app->IsCommandEnabled(ID_EDIT_UNDO));
        QVERIFY(Run(ID_EDIT_REDO));
        QCOMPARE(names(), pasted);
    }

    // --- Caption -------------------------------------------------------------------------------------

    void caption()
    {
        QCOMPARE(m_frame->windowTitle(), QStringLiteral("Velmorant - [Untitled]"));
        QCOMPARE(m_frame->GetFileTitle(), QStringLiteral("Untitled"));
        m_frame->UpdateTitle(QStringLiteral("ONLINE"));
        QCOMPARE(m_frame->windowTitle(), QStringLiteral("Velmorant - [ONLINE]"));

        // A file whose name holds the modified mark shows as it is.
        m_frame->show();
        m_frame->UpdateTitle(QStringLiteral("a[*]b"));
        // The native window exists once the frame has been shown, and its title is needed below.
        QVERIFY(m_frame->windowHandle());
        // Qt takes "[*]" in a title as the place of its modified mark and removes it.
        // windowTitle() returns the text as it was set, so only the native window's title tells
        // whether the three characters arrive on the screen.
        QCOMPARE(m_frame->windowHandle()->title(), QStringLiteral("Velmorant - [a[*]b]"));
    }

    // --- Navigation pane -----------------------------------------------------------------------------

    void navigationPane()
    {
        CMainFrame& frame = ShownFrame();
        CVelmorantSplitterWnd* outer = frame.GetOuterSplitter();
        QAction* toggle = m_commands->Action(ID_VIEW_NAVIGATION_BAR);
        const auto navWidth = [&] { return outer->sizes().value(0); };
        const CProfile& profile = CProfile::Instance();

        // With nothing stored the pane opens 160 wide, which is also the least width that is ever
        // stored in this test.
        QCOMPARE(navWidth(), 160);
        QVERIFY(frame.IsNavigationVisible());

        // Hiding keeps the width the user gave the pane; showing brings it back.
        outer->setSizes({250, outer->width() - 250});
        QCOMPARE(navWidth(), 250);
        QVERIFY(Run(ID_VIEW_NAVIGATION_BAR));
        QVERIFY(!frame.IsNavigationVisible());
        QVERIFY(frame.GetNavigationPane()->isHidden());
        QVERIFY(!outer->IsTrackable());
        // The width from before the hiding has to be stored. A hidden pane counts as 0 in the
        // splitter's sizes, so the frame must read it first.
        QCOMPARE(profile.GetProfileInt(kNavBarsSection, "Width", -1), 250);
        QCOMPARE(profile.GetProfileInt(kNavBarsSection, "Visible", -1), 0);
        // The action's check mark follows in an update pass and not in the command itself, so the
        // pass is run by hand before the mark is read.
        m_gate->UpdatePass();
        QVERIFY(toggle->isEnabled());
        QVERIFY(!toggle->isChecked());

        // Resizing the window leaves the pane's width alone.
        frame.resize(frame.width() + 100, frame.height());
        // Shown again in a window that is now 100 pixels wider: the pane must come back at 250 and
        // not in proportion.
        QVERIFY(Run(ID_VIEW_NAVIGATION_BAR));
        QCoreApplication::processEvents();
        QCOMPARE(navWidth(), 250);
        QVERIFY(outer->IsTrackable());
        QCOMPARE(profile.GetProfileInt(kNavBarsSection, "Visible", -1), 1);
        m_gate->UpdatePass();
        QVERIFY(toggle->isChecked());
        // The same with the pane visible and the window 150 pixels narrower; the screen gives up
        // the space.
        frame.resize(frame.width() - 150, frame.height());
        QCoreApplication::processEvents();
        QCOMPARE(navWidth(), 250);

        // A pane narrower than 160 is stored as 160.
        outer->setSizes({100, outer->width() - 100});
        QVERIFY(Run(ID_VIEW_NAVIGATION_BAR));
        QCOMPARE(profile.GetProfileInt(kNavBarsSection, "Width", -1), 160);
        QVERIFY(Run(ID_VIEW_NAVIGATION_BAR));
        QCoreApplication::processEvents();
        QCOMPARE(navWidth(), 160);

        // A double-click on the bar toggles the pane as the command does.
        QTest::mouseDClick(outer->handle(1), Qt::LeftButton);
        // handle(1) is the bar between the first and the second pane; the splitter's handle 0 is
        // always hidden. The wait allows for a toggle carried out after the mouse event.
        QTRY_VERIFY(frame.GetNavigationPane()->isHidden());
        QVERIFY(!frame.IsNavigationVisible());
    }

    void navigationStartsAsSaved()
    {
        // Both values have to be set before the frame is built, as a start would find them in the
        // loaded settings.
        m_app->Settings().NavBarVisible = false;
        m_app->Settings().NavBarWidth = 300;
        CMainFrame& frame = ShownFrame();
        QVERIFY(frame.GetNavigationPane()->isHidden());
        // Starting hidden does not overwrite the stored width.
        QCOMPARE(m_app->Settings().NavBarWidth, 300);
        QVERIFY(Run(ID_VIEW_NAVIGATION_BAR));
        QCoreApplication::processEvents();
        QCOMPARE(frame.GetOuterSplitter()->sizes().value(0), 300);

        // The lower bound also holds on reading: a stored 20 and a negative -5 both give 160,
        // while the settings themselves are not asked to be right.
        m_app->Settings().NavBarWidth = 20;
        QCOMPARE(frame.GetNavBarWidth(), 160);
        m_app->Settings().NavBarWidth = -5;
        QCOMPARE(frame.GetNavBarWidth(), 160);
    }

    // The navigation pane is the bar: an item's click goes to the routing chain through the command
    // gate, a refused item shows the "not allowed" cursor, and the bar's width is stored as the
    // frame closes.
    void navigationBarCommands()
    {
        CMainFrame& frame = ShownFrame();
        auto* bar = qobject_cast<CVelmorantNavView*>(frame.GetNavigationPane());
        QVERIFY(bar);
        // Clicking the header opens the first group. The rows can be hit only once they are in
        // view, so the next check waits until item 3 lies inside the viewport.
        QTest::mouseClick(bar->GetGroups().at(0)->GetHeader(), Qt::LeftButton);
        CNavList* list = bar->GetList(CVelmorantNavView::kTrunkListId);
        QTRY_VERIFY(list->GetItemRect(3).bottom() < list->viewport()->height());
        // An item carries the ID of its command as data, which is what ends up in the routing
        // chain.
        QCOMPARE(list->GetItemData(1), unsigned(ID_TRUNK_SUMMARY));
        const QPoint summary = list->GetItemRect(1).center();
        // Offline, Summary is refused.
        QTest::mouseMove(list->viewport(), summary);
        QCOMPARE(list->viewport()->cursor().shape(), Qt::ForbiddenCursor);

        CCommandRecorder recorder;
        m_gate->Router().SetTarget(CmdRoute::Document, &recorder);
        // The cursor is chosen as the mouse comes onto an item. Going to item 0 and back makes the
        // bar ask again, now that the recorder enables the command.
        QTest::mouseMove(list->viewport(), list->GetItemRect(0).center());
        QTest::mouseMove(list->viewport(), summary);
        QCOMPARE(list->viewport()->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, summary);
        QTRY_COMPARE(recorder.ran, QList<unsigned int>{ID_TRUNK_SUMMARY});
        m_gate->Router().ClearTarget(CmdRoute::Document);

        frame.GetOuterSplitter()->setSizes({230, frame.GetOuterSplitter()->width() - 230});
        // Closing has to store the width the pane has at that moment, 230, although it was neither
        // hidden nor toggled.
        QVERIFY(frame.CloseWithoutQuestions());
        QCOMPARE(CProfile::Instance().GetProfileInt(kNavBarsSection, "Width", -1), 230);
    }

    // --- Window rectangle, bars, close ---------------------------------------------------------------

    void savedWindowRect_data()
    {
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("bottom");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");
        QTest::addColumn<QRect>("expected"); // null: maximised

        // The edges are stored with bottom and right just past the last pixel, so sizes are plain
        // differences: 500 - 20 gives 480 and 400 - 10 gives 390.
        QTest::newRow("valid") << 10 << 400 << 20 << 500 << QRect(20, 10, 480, 390);
        QTest::newRow("nothing stored") << -1 << -1 << -1 << -1 << QRect();
        // A stored window has to be more than 100 pixels in both directions: 100 is refused, and
        // 101 in the next row is accepted.
        QTest::newRow("height 100") << 10 << 110 << 20 << 500 << QRect();
        QTest::newRow("height 101") << 10 << 111 << 20 << 500 << QRect(20, 10, 480, 101);
        QTest::newRow("width 100") << 10 << 400 << 20 << 120 << QRect();
        QTest::newRow("negative top") << -5 << 400 << 20 << 500 << QRect();
        QTest::newRow("right of every screen") << 10 << 400 << 100000 << 100500 << QRect();
        QTest::newRow("below every screen") << 100000 << 100400 << 20 << 500 << QRect();
        // From 780 on, just 20 pixels would show on a screen of 800, too few to take hold of the
        // window. The next row still shows 200 by 100 pixels and is kept.
        QTest::newRow("a sliver on screen") << 10 << 400 << 780 << 1200 << QRect();
        QTest::newRow("partly on screen") << 700 << 1000 << 600 << 1000 << QRect(600, 700, 400, 300);
        QTest::newRow("top near INT_MAX") << INT_MAX - 50 << INT_MAX << 20 << 500 << QRect();
        // INT_MIN - INT_MAX does not fit an int, and signed overflow is undefined, so the size
        // must not be taken as a plain int difference before the edges are known to be sane. The
        // rows around it try the other edges.
        QTest::newRow("top INT_MAX") << INT_MAX << INT_MIN << 20 << 500 << QRect();
        QTest::newRow("bottom INT_MAX") << 10 << INT_MAX << 20 << 500 << QRect();
        QTest::newRow("right INT_MAX") << 10 << 400 << 0 << INT_MAX << QRect();
        QTest::newRow("bottom INT_MIN") << 10 << INT_MIN << 20 << 500 << QRect();
        // Larger than the largest screen: its backing store alone would take gigabytes.
        QTest::newRow("200000 square") << 0 << 200000 << 0 << 200000 << QRect();
        // One pixel more than the screen is enough to refuse the rectangle, here in width and in
        // the next row in height.
        QTest::newRow("wider than the screen") << 10 << 400 << 0 << 801 << QRect();
        QTest::newRow("taller than the screen") << 0 << 801 << 10 << 400 << QRect();
    }

    void savedWindowRect()
    {
        QFETCH(int, top);
        QFETCH(int, bottom);
        QFETCH(int, left);
        QFETCH(int, right);
        QFETCH(QRect, expected);
        // The rows are written for the test platform's one screen of 800 pixels each way.
        QCOMPARE(QGuiApplication::screens().size(), 1);
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 800));
        const std::optional<QRect> rect = CMainFrame::SavedWindowRect(top, bottom, left, right);
        // No rectangle is the sign to open maximised; the rows write that as a null QRect, and
        // value_or turns one into the other.
        QCOMPARE(rect.value_or(QRect()), expected);

        // The same edges then go through a real start, to see that ShowFrame follows the answer of
        // SavedWindowRect.
        CSettings& s = m_app->Settings();
        s.Top = top, s.Bottom = bottom, s.Left = left, s.Right = right;
        m_frame->ShowFrame();
        QCOMPARE(m_frame->isMaximized(), expected.isNull());
        // The window cannot be smaller than its bars and panes need.
        if (!expected.isNull())
            QCOMPARE(m_frame->geometry(),
                     expected.united(QRect(expected.topLeft(), m_frame->minimumSizeHint())));
    }

    void restartKeepsBarsAndGeometry()
    {
        CMainFrame& first = ShownFrame();
        QVERIFY(!first.isMaximized());
        first.setGeometry(100, 80, 600, 400);
        QVERIFY(Run(ID_VIEW_TOOLBAR));
        QVERIFY(first.GetToolBar()->isHidden());
        QVERIFY(Run(ID_VIEW_STATUS_BAR));
        QVERIFY(first.GetStatusBar()->isHidden());
        // With the confirmation off and no changes in the document, close asks nothing and cannot
        // be held up by a box.
        m_app->Settings().ConfirmExit = false;
        QVERIFY(first.close());

        const CProfile& profile = CProfile::Instance();
        QCOMPARE(profile.GetProfileInt(kWindowSection, "Top", -1), 80);
        // The stored edges are position plus size: 80 + 400 gives 480, and 100 + 600 gives 700 for
        // the right edge. Reading them back as differences returns the same size.
        QCOMPARE(profile.GetProfileInt(kWindowSection, "Bottom", -1), 480);
        QCOMPARE(profile.GetProfileInt(kWindowSection, "Left", -1), 100);
        QCOMPARE(profile.GetProfileInt(kWindowSection, "Right", -1), 700);

        // A restart reads the profile again.
        m_app->LoadSettings();
        // This deletes the first frame, so what the second one shows can only come from the
        // settings just loaded.
        CMainFrame& second = NewFrame();
        second.ShowFrame();
        QVERIFY(!second.isMaximized());
        QCOMPARE(second.geometry(), QRect(100, 80, 600, 400));
        QVERIFY(second.GetToolBar()->isHidden());
        QVERIFY(second.GetStatusBar()->isHidden());

        // Closed maximised, the window keeps the rectangle it has when not maximised; the
        // toolbar's place survives as well.
        QVERIFY(Run(ID_VIEW_TOOLBAR));
        second.addToolBar(Qt::LeftToolBarArea, second.GetToolBar());
        second.showMaximized();
        // Both are awaited, since the state and the geometry may change at different times. Closed
        // too early, the frame would still have its normal rectangle, and the test would show
        // nothing.
        QTRY_VERIFY(second.isMaximized() && second.geometry() != QRect(100, 80, 600, 400));
        // The settings were loaded again since the last close, so the question has to be turned
        // off once more.
        m_app->Settings().ConfirmExit = false;
        QVERIFY(second.close());
        QCOMPARE(profile.GetProfileInt(kWindowSection, "Top", -1), 80);
        QCOMPARE(profile.GetProfileInt(kWindowSection, "Right", -1), 700);

        QCOMPARE(profile.GetProfileInt(kWindowSection, "Maximized", -1), 1);

        // ... and opens maximised again, over that rectangle.
        m_app->LoadSettings();
        CMainFrame& third = NewFrame();
        third.ShowFrame();
        QVERIFY(third.isMaximized());
        QVERIFY(!third.GetToolBar()->isHidden());
        QCOMPARE(third.toolBarArea(third.GetToolBar()), Qt::LeftToolBarArea);
        third.showNormal();
        // The normal rectangle must have been given to the window although it opened maximised;
        // otherwise showNormal would have nothing to return to.
        QTRY_COMPARE(third.geometry(), QRect(100, 80, 600, 400));
        m_app->Settings().ConfirmExit = false;
        QVERIFY(third.close());
        // The flag is written at each of these closes and not just set: a window closed in its
        // normal state takes the 1 back to 0.
        QCOMPARE(profile.GetProfileInt(kWindowSection, "Maximized", -1), 0);
    }

    void restartFromMaximised()
    {
        // A first start: nothing stored, the frame opens maximised and was never shown normal.
        CMainFrame& first = NewFrame();
        first.ShowFrame();
        QTRY_VERIFY(first.isMaximized());
        m_app->Settings().ConfirmExit = false;
        QVERIFY(first.close());

        // Not Qt's rectangle for a window never shown normal, but a sane one on the screen.
        const QRect sane = CMainFrame::DefaultNormalRect();
        // This is the rectangle for the test platform's one screen, 800 pixels each way.
        QCOMPARE(sane, QRect(100, 100, 600, 600));
        const CProfile& profile = CProfile::Instance();
        QCOMPARE(profile.GetProfileInt(kWindowSection, "Maximized", -1), 1);
        QCOMPARE(profile.GetProfileInt(kWindowSection, "Top", -1), sane.top());
        // Top plus height, 700, and not QRect::bottom(), which is one less for historical reasons
        // and would make the window shrink by a pixel at each restart.
        QCOMPARE(profile.GetProfileInt(kWindowSection, "Bottom", -1), sane.top() + sane.height());
        QCOMPARE(profile.GetProfileInt(kWindowSection, "Left", -1), sane.left());
        QCOMPARE(profile.GetProfileInt(kWindowSection, "Right", -1), sane.left() + sane.width());

        // The next start opens maximised again; made normal, it takes the sane rectangle.
        m_app->LoadSettings();
        CMainFrame& second = NewFrame();
        second.ShowFrame();
        QTRY_VERIFY(second.isMaximized());
        second.showNormal();
        // The stored edges lead back to the same rectangle, so a window that was maximised from
        // its first start still has a usable normal size.
        QTRY_COMPARE(second.geometry(), sane);
    }

    void savePositionOff()
    {
        CMainFrame& frame = ShownFrame();
        m_app->Settings().SavePosition = false;
        m_app->Settings().ConfirmExit = false;
        QVERIFY(frame.close());
        // The setting covers the window's rectangle alone; the state of the bars is stored all the
        // same.
        QVERIFY(!CProfile::Instance().HasKey(kWindowSection, QStringLiteral("Top")));
        QVERIFY(CProfile::Instance().HasKey(kBarsSection, QStringLiteral("State")));
    }

    void commFailure_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("code");
        QTest::addColumn<MsgResult>("answer");
        QTest::addColumn<QString>("message"); // empty: none
        QTest::addColumn<int>("modeAfter");
        QTest::addColumn<bool>("bNewSetup");

        const QString noKeyvaro = QStringLiteral("Unable to contact a Keyvaro, entering FILE mode.");
        const QString standby = QStringLiteral(
            "The Keyvaro specified in Preferences is in standby.\n Press RETRY to attempt to connect to its "
            "sibling, or CANCEL to enter FILE mode.");
        QTest::newRow("file mode hears nothing") << int(MODE_FILE) << int(COMMFAIL_SERIAL_LOST)
                                                 << MsgResult::Ok << QString() << int(MODE_FILE) << false;
        QTest::newRow("connecting, serial lost") << int(MODE_CONNECTING) << int(COMMFAIL_SERIAL_LOST)
                                                 << MsgResult::Ok << noKeyvaro << int(MODE_FILE) << true;
        QTest::newRow("connecting, UDP lost") << int(MODE_CONNECTING) << int(COMMFAIL_UDP_LOST)
                                              << MsgResult::Ok << noKeyvaro << int(MODE_FILE) << true;
        QTest::newRow("connecting, unknown session") << int(MODE_CONNECTING) << int(COMMFAIL_UNKNOWN_SESSION)
                                                     << MsgResult::Ok << noKeyvaro << int(MODE_FILE) << true;
        // Retry keeps the program connecting and the document as it is.
        QTest::newRow("connecting, standby, Retry")
            << int(MODE_CONNECTING) << int(COMMFAIL_TRANSFER) << MsgResult::Retry << standby
            << int(MODE_CONNECTING) << false;
        // Cancel ends as the other failed connects do, with FILE mode and a new setup.
        QTest::newRow("connecting, standby, Cancel")
            << int(MODE_CONNECTING) << int(COMMFAIL_TRANSFER) << MsgResult::Cancel << standby
            << int(MODE_FILE) << true;
    }

    // A failed connect ends in FILE mode with a fresh setup; FILE mode never shows link failures.
    void commFailure()
    {
        QFETCH(int, mode);
        QFETCH(int, code);
        QFETCH(MsgResult, answer);
        QFETCH(QString, message);
        QFETCH(int, modeAfter);
        QFETCH(bool, bNewSetup);

        CMainFrame& frame = ShownFrame();
        // Leaves a mark in the document, which tells afterwards whether the setup was made anew:
        // the mark survives just where the old one is kept.
        m_doc->SetFieldModified(CGroupSpec(1, FLD_GROUP_NAME), true);
        m_app->SetMode(static_cast<AppMode>(mode));
        // Set to present beforehand, so a failure that is acted on can be seen to clear it. In
        // FILE mode the message is ignored and the value stays.
        m_app->SetControllerPresent(true);
        // The box is answered within the call below, so its answer has to be queued first.
        m_ui->answers = {answer};

        frame.OnLinkMessage(UWM_COMM_FAILURE, code, 0);
        QCOMPARE(m_ui->Texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(int(m_app->GetMode()), modeAfter);
        QCOMPARE(m_doc->HasModifiedObjects(), !bNewSetup);
        QCOMPARE(m_app->IsControllerPresent(), mode == MODE_FILE);
        if (bNewSetup)
            QCOMPARE(frame.windowTitle(), QStringLiteral("Velmorant - [Untitled]"));
    }

    void refusedMessageIsSentAgain_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("online") << int(MODE_ONLINE);
        QTest::newRow("file") << int(MODE_FILE);
    }

    void refusedMessageIsSentAgain()
    {
        QFETCH(int, mode);
        CMainFrame& frame = ShownFrame();
        m_app->SetMode(static_cast<AppMode>(mode));
        CMessage request(MT_SET_TRUNK_DEFS);
        CMessage reply(MT_SET_TRUNK_DEFS);
        reply.SetFlagA(true);
        // Nothing is shown, and the refusal is never taken as the Keyvaro's answer.
        QCOMPARE(frame.OnRefusedMessage(CDualMessage(request, reply)), 1);
        // The question the worker asks through the link's notices gets the same answer.
        const auto question = std::make_shared<CRefusedQuestion>(CDualMessage(request, reply));
        // The question is dealt with on this thread while the worker blocks in Wait, so the future
        // is polled below and events keep running. A blocking get() would leave both threads
        // waiting for each other.
        auto answer = std::async(std::launch::async, [&] {
            m_app->LinkEvents().AskRefusedMessage(question);
            return question->Wait();
        });
        QTRY_VERIFY(answer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready);
        QCOMPARE(answer.get(), 1);
        QVERIFY(m_ui->Texts().isEmpty());
    }

    void uploadFailureIsTold_data()
    {
        // A positive wParam is an upload in progress and 0 its end, and neither is told. Of the
        // negative codes -1 and -2 have words of their own; the rest, as -3 and -7 show, share
        // "reason unknown".
        QTest::addColumn<qint64>("wParam");
        QTest::addColumn<qint64>("lParam");
        QTest::addColumn<QString>("message"); // empty: none
        QTest::newRow("progress") << qint64(3) << qint64(10) << QString();
        QTest::newRow("finished") << qint64(0) << qint64(0) << QString();
        QTest::newRow("link lost") << qint64(-2) << qint64(10)
                                   << QStringLiteral("FAILED:  lost communication with the Keyvaro");
        QTest::newRow("cancelled") << qint64(-1) << qint64(10)
                                   << QStringLiteral("FAILED:  the operation was aborted by the user");
        QTest::newRow("refused") << qint64(-3) << qint64(10) << QStringLiteral("FAILED:  reason unknown");
        QTest::newRow("other") << qint64(-7) << qint64(10) << QStringLiteral("FAILED:  reason unknown");
    }

    // With no upload dialog open, an upload that cannot be completed is reported to the user.
    void uploadFailureIsTold()
    {
        QFETCH(qint64, wParam);
        QFETCH(qint64, lParam);
        QFETCH(QString, message);
        CMainFrame& frame = ShownFrame();
        m_app->SetMode(MODE_ONLINE);
        frame.OnLinkMessage(UWM_UPLOAD_PROGRESS, wParam, lParam);
        QCOMPARE(m_ui->Texts(), message.isEmpty() ? QStringList() : QStringList{message});
    }

    void closeQuestions_data()
    {
        // Changes that would be lost are asked about even with ConfirmExit off, and they replace
        // the plain exit question, so there is one box at most. The words depend on the mode:
        // ONLINE speaks of changes not sent, FILE and CONNECTING of changes not saved.
        QTest::addColumn<bool>("bChanges");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("bConfirmExit");
        QTest::addColumn<MsgResult>("answer");
        QTest::addColumn<QString>("question"); // empty: none
        QTest::addColumn<bool>("bClosed");

        const QString exit = QStringLiteral("You are about to exit the Velmorant application.");
        const QString notSent = QStringLiteral(
            "There are changes that have not been sent to the Keyvaro;\nthey will be lost if you exit.");
        const QString notSaved = QStringLiteral(
            "There are changes that have not yet been saved to file;\nthey will be lost if you exit.");
        QTest::newRow("confirm exit, OK") << false << int(MODE_FILE) << true << MsgResult::Ok << exit << true;
        QTest::newRow("confirm exit, Cancel")
            << false << int(MODE_ONLINE) << true << MsgResult::Cancel << exit << false;
        // Cancel is queued although no question is expected: if a box did appear, the window would
        // stay open and the row would fail.
        QTest::newRow("no question") << false << int(MODE_ONLINE) << false << MsgResult::Cancel << QString()
                                     << true;
        QTest::newRow("unsaved, OK") << true << int(MODE_FILE) << false << MsgResult::Ok << notSaved << true;
        QTest::newRow("unsaved, Cancel")
            << true << int(MODE_FILE) << true << MsgResult::Cancel << notSaved << false;
        QTest::newRow("connecting unsaved")
            << true << int(MODE_CONNECTING) << true << MsgResult::Ok << notSaved << true;
        QTest::newRow("unsent, Cancel")
            << true << int(MODE_ONLINE) << true << MsgResult::Cancel << notSent << false;
        QTest::newRow("unsent, OK") << true << int(MODE_ONLINE) << false << MsgResult::Ok << notSent << true;
    }

    void closeQuestions()
    {
        QFETCH(bool, bChanges);
        QFETCH(int, mode);
        QFETCH(bool, bConfirmExit);
        QFETCH(MsgResult, answer);
        QFETCH(QString, question);
        QFETCH(bool, bClosed);

        CMainFrame& frame = ShownFrame();
        if (bChanges)
            m_doc->SetFieldModified(CGroupSpec(1, FLD_GROUP_NAME), true);
        m_app->SetMode(static_cast<AppMode>(mode));
        m_app->Settings().ConfirmExit = bConfirmExit;
        m_ui->answers = {answer};

        // File/Exit runs the same close.
        QVERIFY(Run(ID_APP_EXIT));
        QCOMPARE(m_ui->Texts(), question.isEmpty() ? QStringList() : QStringList{question});
        // Without a question the list is empty, and front() may not be called on it.
        if (!question.isEmpty()) {
            QCOMPARE(m_ui->shown.front().buttons, MsgButtons::OkCancel);
            QCOMPARE(m_ui->shown.front().icon, MsgIcon::Exclamation);
        }
        QCOMPARE(frame.isVisible(), !bClosed);
        // Only a close that goes ahead writes the position.
        QCOMPARE(CProfile::Instance().HasKey(kWindowSection, QStringLiteral("Top")), bClosed);
    }

    void closeDuringPrintPreview()
    {
        CMainFrame& frame = ShownFrame();
        m_app->SetPrintPreview(true);
        // A close during the preview is turned down without a box, so there is no answer that
        // could let it through.
        QVERIFY(!frame.close());
        QVERIFY(m_ui->shown.isEmpty());
        QVERIFY(frame.isVisible());
        m_app->SetPrintPreview(false);
    }

    // --- Status panes, lamps, clock ------------------------------------------------------------------

    void indicators_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("logging");
        QTest::addColumn<bool>("bPresent");
        QTest::addColumn<QString>("modeText");

        // Mode, logging and presence are set apart from one another, so each pane has to follow
        // its own value: "connecting", for instance, combines logging 0 with a Keyvaro present.
        QTest::newRow("file") << int(MODE_FILE) << -1 << false << "FILE";
        QTest::newRow("connecting") << int(MODE_CONNECTING) << 0 << true << "Connecting...";
        QTest::newRow("online, logging") << int(MODE_ONLINE) << 1 << true << "ONLINE";
        QTest::newRow("file, logging, no Keyvaro") << int(MODE_FILE) << 1 << false << "FILE";
    }

    void indicators()
    {
        QFETCH(int, mode);
        QFETCH(int, logging);
        QFETCH(bool, bPresent);
        QFETCH(QString, modeText);

        m_app->SetMode(static_cast<AppMode>(mode));
        m_app->SetLogging(logging);
        m_app->SetControllerPresent(bPresent);
        m_frame->UpdateIndicators();
        const CZdrStatusBar& bar = *m_frame->GetStatusBar();
        QCOMPARE(bar.GetPaneText(CZdrStatusBar::PANE_MODE), modeText);
        QCOMPARE(bar.GetPaneText(CZdrStatusBar::PANE_LOG), QStringLiteral("LOG"));
        // The text stays and the style changes. LOG is lit for 1 alone, so 0 and -1 look the same
        // to the user.
        QCOMPARE(bool(bar.GetPaneStyle(CZdrStatusBar::PANE_LOG) & CZdrStatusBar::SBPS_DISABLED),
                 logging != 1);
        QCOMPARE(bar.GetPaneText(CZdrStatusBar::PANE_LINK), QStringLiteral("KY"));
        QCOMPARE(bool(bar.GetPaneStyle(CZdrStatusBar::PANE_LINK) & CZdrStatusBar::SBPS_DISABLED), !bPresent);
        // The mode pane grows to "Connecting..." and keeps that width.
        QCOMPARE(bar.GetPaneWidth(CZdrStatusBar::PANE_MODE),
                 bar.MeasurePaneText(QStringLiteral("Connecting...")));

        // The frame's own pass runs whenever its event loop is about to wait.
        m_app->SetMode(MODE_ONLINE);
        SpinEventLoop(10);
        QCOMPARE(bar.GetPaneText(CZdrStatusBar::PANE_MODE), QStringLiteral("ONLINE"));
    }

    // The pass that runs whenever the loop waits changes nothing on an idle frame, so the loop
    // stays asleep.
    void idleFrameSleeps()
    {
        ShownFrame();
        m_app->SetMode(MODE_ONLINE);
        m_app->SetLogging(1);
        // Lets the frame take in the new mode and logging state before the waits are counted.
        SpinEventLoop(20);
        int nWaits = 0;
        // The connection lives as long as this object. Declared after nWaits, it is destroyed
        // before it, so the lambda can never count into a variable that is gone.
        const QObject counting;
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &counting,
                [&nWaits] { ++nWaits; });
        SpinEventLoop(200);
        // A pass that changed something each time would wake the loop at once, and 200 ms would
        // bring a great many waits. The bound of 10 leaves room for the odd timer.
        QVERIFY2(nWaits < 10, qPrintable(QString::number(nWaits)));
    }

    void lamps_data()
    {
        QTest::addColumn<qint64>("flags");
        QTest::addColumn<qint64>("result");
        // lit has one digit for each of the four lamps: write, read, write error and read error.
        // "0010" is thus a failed write, and its plain write lamp stays dark.
        QTest::addColumn<QString>("lit");

        QTest::newRow("write") << qint64(COMM_ACTIVITY_WRITE) << qint64(5) << "1000";
        QTest::newRow("read") << qint64(COMM_ACTIVITY_READ) << qint64(3) << "0100";
        QTest::newRow("write error") << qint64(COMM_ACTIVITY_WRITE | COMM_ACTIVITY_ERROR) << qint64(-1)
                                     << "0010";
        QTest::newRow("read error") << qint64(COMM_ACTIVITY_READ | COMM_ACTIVITY_ERROR) << qint64(-2)
                                    << "0001";
        // A time-out arrives with the error flag set, yet it lights neither the read lamp nor the
        // error lamp.
        QTest::newRow("read time-out")
            << qint64(COMM_ACTIVITY_READ | COMM_ACTIVITY_ERROR) << qint64(COMM_TIMEOUT) << "0000";
        QTest::newRow("other flags") << qint64(4) << qint64(0) << "0000";
        // -1 has all bits set, so a mere test of single bits would light lamps here.
        QTest::newRow("negative flags") << qint64(-1) << qint64(0) << "0000";
        // Both parameters have 64 bits. Cut down to 32, this value and the 1 << 40 of the next row
        // would become 0 and lose what makes them odd, so the range has to be checked before any
        // narrowing.
        QTest::newRow("flags beyond 32 bits") << (qint64(1) << 32) << qint64(0) << "0000";
        QTest::newRow("result beyond 32 bits") << qint64(COMM_ACTIVITY_READ) << (qint64(1) << 40) << "0000";
    }

    void lamps()
    {
        QFETCH(qint64, flags);
        QFETCH(qint64, result);
        QFETCH(QString, lit);
        m_frame->OnLinkMessage(UWM_COMM_ACTIVITY, flags, result);
        const CZdrStatusBar& bar = *m_frame->GetStatusBar();
        QCOMPARE(QStringLiteral("%1%2%3%4")
                     .arg(int(bar.GetLamp1()))
                     .arg(int(bar.GetLamp2()))
                     .arg(int(bar.GetLamp3()))
                     .arg(int(bar.GetLamp4())),
                 lit);
    }

    void clockRequest_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("bUdp");
        QTest::addColumn<bool>("bAsked");

        // The clock is asked for in one case alone, online over a serial line; each of the other
        // rows changes the mode or the kind of link.
        QTest::newRow("online serial") << int(MODE_ONLINE) << false << true;
        QTest::newRow("online udp") << int(MODE_ONLINE) << true << false;
        QTest::newRow("file serial") << int(MODE_FILE) << false << false;
        QTest::newRow("connecting serial") << int(MODE_CONNECTING) << false << false;
    }

    void clockRequest()
    {
        QFETCH(int, mode);
        QFETCH(bool, bUdp);
        QFETCH(bool, bAsked);

        const CWndTimer& timer = m_frame->GetPollTimer();
        QVERIFY(timer.IsRunning());
        QCOMPARE(timer.GetFirstInterval(), 300000u);
        QCOMPARE(timer.GetRepeatInterval(), 300000u);

        CKYDataMgr& dataMgr = theDataMgr();
        CRequestMgr& misc = dataMgr.GetScheduler().GetMiscRequestMgr();
        // A request left over from an earlier test would look like one made by the timer.
        misc.RemoveAll();
        // The flag is set for all rows, so the difference between them comes from the mode and the
        // link.
        theKeyvaroConfig().SetFlags(CKeyvaroConfig::TksupvSupport);
        m_app->SetMode(static_cast<AppMode>(mode));
        dataMgr.SetUDPMode(bUdp);

        // A timer event with a foreign ID must do nothing. It is tried first, because once the
        // right ID has made its request the two could not be told apart.
        m_frame->OnTimer(timer.GetTimerId() + 1, 0);
        QVERIFY(!misc.IsPending(MISC_GET_CLOCK));
        m_frame->OnTimer(timer.GetTimerId(), 0);
        QCOMPARE(misc.IsPending(MISC_GET_CLOCK), bAsked);
        // The data manager is shared with the tests that follow, and init resets neither its
        // requests nor its UDP mode, so both are put back here.
        misc.RemoveAll();
        dataMgr.SetUDPMode(false);
    }

    void commandPoster()
    {
        CCommandRecorder recorder;
        m_gate->Router().SetTarget(CmdRoute::Document, &recorder);
        // Reporting an error asks for the error information command, and again by posting: the log
        // is still empty on the next line and fills once the event loop runs.
        m_app->Services().ReportValidationError(3, QStringLiteral("bad"), false);
        QVERIFY(recorder.ran.isEmpty());
        QTRY_COMPARE(recorder.ran, QList<unsigned int>{ID_HELP_ERROR_INFORMATION});
        // The application is shared by the tests, so the error it has kept is cleared.
        m_app->Services().ClearLastError();
    }

    // --- The program against the emulated Keyvaro ----------------------------------------------------

    // Started with AutoConnect on a UDP link to the emulator, the program goes online, reads the
    // Keyvaro's names, and on close says goodbye to the Keyvaro.
    void onlineWithTheEmulator()
    {
        // The frame from init goes first, as InitInstance starts the program as a whole and may
        // bring a main frame of its own.
        m_frame.reset();
        kyemu::Emulator emu(kyemu::Preset::Small);
        QString error;
        // Started before the profile is written, because the address it listens on goes into the
        // settings below.
        QVERIFY2(emu.StartUdp(&error), qPrintable(error));
        CProfile& profile = CProfile::Instance();
        // These values go to the profile and not to Settings(), and they must be there before
        // InitInstance, which starts from what is stored.
        profile.WriteProfileString(kCommSection, QStringLiteral("ComPort"), QStringLiteral("NET:"));
        profile.WriteProfileString(kCommSection, QStringLiteral("IPAddress"), emu.UdpAddress());
        profile.WriteProfileInt(kStartupSection, QStringLiteral("AutoConnect"), 1);
        profile.WriteProfileInt(kStartupSection, QStringLiteral("ConfirmExit"), 1);

        QVERIFY(m_app->InitInstance());
        // InitInstance returns while the connection is still being made; the rest happens in
        // events, which is why the checks below wait.
        QCOMPARE(m_app->GetMode(), MODE_CONNECTING);
        // Where the application does not build its main frame itself, the frame is built on the
        // application's command set and gate.
        auto* frame = qobject_cast<CMainFrame*>(m_app->GetMainWnd());
        // Holds a frame only if the test had to build one. frame points to the one in use either
        // way, and own decides whether the test has to delete it.
        std::unique_ptr<CMainFrame> own;
        if (!frame) {
            own = std::make_unique<CMainFrame>(
                FrameServices{*m_app, *m_app->Commands(), *m_app->CommandGate(), *m_doc});
            own->ShowFrame();
            frame = own.get();
        }
        CKYDataMgr& dataMgr = m_app->DataMgr();
        QCOMPARE(frame->windowTitle(), QStringLiteral("Velmorant - [Untitled]"));

        QTRY_COMPARE_WITH_TIMEOUT(m_app->GetMode(), MODE_ONLINE, 10000);
        // Caption and mode pane follow the mode with a little delay, so the loop gets a chance to
        // run before they are read.
        SpinEventLoop(10);
        QCOMPARE(frame->windowTitle(), QStringLiteral("Velmorant - [ONLINE]"));
        QCOMPARE(frame->GetStatusBar()->GetPaneText(CZdrStatusBar::PANE_MODE), QStringLiteral("ONLINE"));
        QCOMPARE(theKeyvaroConfig().GetNumIntercoms(), 4);
        // Taken from the emulator itself, so the names in the document are compared with their
        // source and not with fixed texts.
        const kyemu::DeviceState state = emu.State();
        // All requests have to be answered before the names are compared; on the way there the
        // document may hold some names and lack others.
        QTRY_VERIFY_WITH_TIMEOUT(dataMgr.CountPendingRequests() == 0, 10000);
        // The last replies may still wait for the user-interface thread when the queue runs empty.
        for (int ic = 0; ic < 4; ++ic)
            QTRY_COMPARE_WITH_TIMEOUT(frame->GetDocument().GetIntercomName(ic, 4, true, false),
                                      state.intercoms[ic].name4.trimmed(), 5000);

        // Forgets the traffic so far, so what is found at the end was sent by the closing alone.
        emu.ClearRequests();
        m_ui->answers = {MsgResult::Ok};
        QVERIFY(frame->close());
        QCOMPARE(m_ui->Texts(), QStringList{"You are about to exit the Velmorant application."});
        // The frame goes before ExitInstance, so no window is left on the link while the
        // application shuts it down.
        own.reset();
        QCOMPARE(m_app->ExitInstance(), 0);
        QVERIFY(!dataMgr.IsOpen());
        const std::vector<kyemu::RequestRecord> goodbyes = emu.RequestsOfType(kyemu::MT_LINK_CONTROL_UDP);
        // One goodbye and not several. The count is checked first because front() needs at least
        // one record; its payload is the single byte LINK_DISCONNECT.
        QCOMPARE(goodbyes.size(), std::size_t{1});
        QCOMPARE(goodbyes.front().payload, QByteArray(1, char(kyemu::LINK_DISCONNECT)));
    }
};

VM_GUI_TEST_MAIN(TestMainFrame)
#include "tst_mainframe.moc"
