// The main window's toolbar and help on the real frame: the toolbar's artwork at the widths the
// program runs at, Help Topics, Using Help, F1, and context help (Shift+F1), with the manual's
// opener recorded instead of a browser.
#include "common/fakeuiservices.h"
#include "link/datamgr.h"
#include "model/velmorantdoc.h"
#include "platform/appstate.h"
#include "platform/settings.h"
#include "platform/ui/commandgate.h"
#include "platform/ui/commands.h"
#include "platform/ui/commandset.h"
#include "platform/ui/help.h"
#include "shell/mainframe.h"
#include "shell/statusbar.h"
#include "shell/velmorantapp.h"
#include "support/apptestenv.h"
#include "ui/support/guitest.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWhatsThis>
#include <memory>

// Drives one real main frame per test row over an application, command set, gate and document that
// are built once and shared by all rows. Help requests do not reach a browser: the opener set in
// initTestCase() appends each address to m_opened, and the help tests compare its file name and
// fragment with the row. Because init() empties that list and builds a new frame, each row counts
// only its own requests.
class TestFrameBars : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        apptest::FreshProfile();
        // With a theme name that matches nothing installed, the icon checks cannot pass merely
        // because the desktop supplies the pictures.
        QIcon::setThemeName(QStringLiteral("vm-no-such-theme"));
        m_app = std::make_unique<CVelmorantApp>(theDataMgr());
        m_app->LoadSettings();
        CMenuTables tables;
        QVERIFY(LoadMenuTables(tables, nullptr));
        m_commands = std::make_unique<CCommandSet>(std::move(tables));
        m_gate = std::make_unique<CCommandGate>(*m_commands);
        m_gate->SetGate(m_app.get());
        m_gate->Router().SetTarget(CmdRoute::Application, m_app.get());
        m_doc = std::make_unique<CVelmorantDoc>(m_app->DataMgr().AppState());
        QVERIFY(m_doc->CreateDefaultSetup());
        // The opener captures this test object, so cleanupTestCase() has to replace it before the
        // object goes away.
        CHelp::SetUrlOpener([this](const QUrl& url) {
            m_opened.append(url);
            return true;
        });
    }

    void init()
    {
        m_app->Settings().PopupHelpID = false;
        m_app->Settings().LaunchHelp = true;
        m_app->SetMode(MODE_FILE);
        m_opened.clear();
        CSettings& s = m_app->Settings();
        // Read as edges, these give a frame 1044 - 20 = 1024 wide and 700 - 20 = 680 high.
        s.Top = 20, s.Left = 20, s.Bottom = 700, s.Right = 1044;
        m_frame = std::make_unique<CMainFrame>(FrameServices{*m_app, *m_commands, *m_gate, *m_doc});
        m_frame->ShowFrame();
        m_frame->activateWindow();
        // The F1 rows depend on where the focus is, so the frame has to be the active window
        // before a test starts.
        QVERIFY(QTest::qWaitForWindowActive(m_frame.get()));
        m_gate->UpdatePass();
    }

    void cleanup()
    {
        // What's This mode belongs to the whole application. If a test failed halfway and left it
        // on, the first click of the next row would be taken as a help request.
        if (QWhatsThis::inWhatsThisMode())
            QWhatsThis::leaveWhatsThisMode();
        m_frame.reset();
    }

    void cleanupTestCase()
    {
        CHelp::SetUrlOpener({});
        // The frame was given references to the other four objects, so it goes first. The gate
        // goes before the command set it was built on, and the application goes last.
        m_frame.reset();
        m_gate.reset();
        m_commands.reset();
        m_doc.reset();
        m_app.reset();
    }

    // From 1024 pixels on, every button shows its icon and none falls behind the overflow chevron,
    // also with a desktop theme that has none of the icon names.
    void toolbarShowsEveryIcon_data()
    {
        QTest::addColumn<int>("width");
        for (const int width : {1024, 1280, 1920})
            QTest::addRow("%d", width) << width;
    }

    void toolbarShowsEveryIcon()
    {
        QFETCH(int, width);
        CMainFrame& frame = *m_frame;
        frame.resize(width, 700);
        // The window system may apply a resize later, so the width is polled. A frame that cannot
        // shrink to the requested width fails here.
        QTRY_COMPARE(frame.width(), width);
        QToolBar* bar = frame.GetToolBar();
        QTRY_COMPARE(bar->width(), width);
        // Pending layout events are handled first, so that the button geometries read below are
        // final.
        QCoreApplication::processEvents();
        for (QAction* action : bar->actions()) {
            if (action->isSeparator())
                continue;
            const QString name = action->objectName();
            // An action shown by something other than a tool button gives null here, and the next
            // check then fails with the action's name.
            auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
            QVERIFY2(button && button->isVisible(), qPrintable(name));
            // The button's geometry is in the bar's coordinates, and the whole rectangle must fit,
            // so a button cut off at the edge fails too.
            QVERIFY2(bar->rect().contains(button->geometry()), qPrintable(name));
            QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
            QVERIFY2(!button->icon().isNull(), qPrintable(name));
            // An icon can be non-null and still have no picture to give, so the pixmap is
            // requested at the size the bar uses.
            QVERIFY2(!button->icon().pixmap(bar->iconSize()).isNull(), qPrintable(name));
        }
        // This is the name Qt itself gives the toolbar's overflow button. Finding none is fine, as
        // is one that is hidden.
        const auto* chevron = bar->findChild<QWidget*>(QStringLiteral("qt_toolbar_ext_button"));
        QVERIFY(!chevron || !chevron->isVisible());
    }

    // The help menu's items and the keys open the manual where they say, in either mode.
    void helpCommandsOpenTheManual_data()
    {
        QTest::addColumn<unsigned int>("nID");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("anchor");
        // Two modes with three commands each make six rows.
        for (const int mode : {int(MODE_FILE), int(MODE_ONLINE)}) {
            const char* m = mode == MODE_FILE ? "FILE" : "ONLINE";
            QTest::addRow("Help Topics %s", m) << unsigned(ID_HELP_FINDER) << mode << "index.html"
                                               << "contents";
            QTest::addRow("Using Help %s", m) << unsigned(ID_HELP_USING) << mode << "using-help.html"
                                              << "using-help";
            // The focus is in the first screen, which answers with its own page.
            QTest::addRow("F1 %s", m) << unsigned(ID_HELP) << mode << "trunk-definitions.html"
                                      << "trunk-definitions";
        }
    }

    void helpCommandsOpenTheManual()
    {
        QFETCH(unsigned int, nID);
        QFETCH(int, mode);
        QFETCH(QString, page);
        QFETCH(QString, anchor);
        m_app->SetMode(static_cast<AppMode>(mode));
        // The pass in init() ran in FILE mode, so the enabled states have to be worked out again
        // after the mode change.
        m_gate->UpdatePass();
        QAction* action = m_commands->Action(nID);
        // Triggering a disabled action does nothing, so this check tells a disabled command apart
        // from one that opened no page.
        QVERIFY(action->isEnabled());
        action->trigger();
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened.first().fileName(), page);
        QCOMPARE(m_opened.first().fragment(), anchor);
    }

    // Shift+F1, then a click: the help of what was clicked opens, and nothing runs.
    void contextHelpOpensTheClickedItem_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("anchor");
        QTest::newRow("Open button") << "open"
                                     << "commands.html"
                                     << "file-open";
        QTest::newRow("Undo button, disabled") << "undo"
                                               << "commands.html"
                                               << "edit-undo";
        QTest::newRow("status bar") << "status"
                                    << "main-window.html"
                                    << "status-bar";
        QTest::newRow("navigation pane") << "nav"
                                         << "main-window.html"
                                         << "navigation-bar";
        QTest::newRow("Exit in the File menu") << "exit"
                                               << "commands.html"
                                               << "app-exit";
    }

    void contextHelpOpensTheClickedItem()
    {
        QFETCH(QString, target);
        QFETCH(QString, page);
        QFETCH(QString, anchor);
        CMainFrame& frame = *m_frame;
        QVERIFY(m_commands->Action(ID_CONTEXT_HELP)->isEnabled());
        // Help mode has to be on before any click below, because otherwise the click would run the
        // command itself.
        QTest::keyClick(&frame, Qt::Key_F1, Qt::ShiftModifier);
        QVERIFY(QWhatsThis::inWhatsThisMode());

        QToolBar* bar = frame.GetToolBar();
        if (target == "open" || target == "undo") {
            QWidget* button =
                bar->widgetForAction(m_commands->Action(target == "open" ? ID_FILE_OPEN : ID_EDIT_UNDO));
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
        } else if (target == "status") {
            QTest::mouseClick(frame.GetStatusBar(), Qt::LeftButton, {}, QPoint(5, 5));
        } else if (target == "nav") {
            QTest::mouseClick(frame.GetNavigationPane(), Qt::LeftButton);
        } else {
            QMenuBar* menuBar = frame.menuBar();
            // The File menu is found by position, so it must stay the first entry of the menu bar.
            QMenu* file = menuBar->actions().first()->menu();
            QTest::mouseClick(menuBar, Qt::LeftButton, {},
                              menuBar->actionGeometry(file->menuAction()).center());
            // The menu has to be on screen before the position of Exit in it is used. Opening it
            // must not request help, since the count below allows one request in total.
            QTRY_VERIFY(file->isVisible());
            QTest::mouseClick(file, Qt::LeftButton, {},
                              file->actionGeometry(m_commands->Action(ID_APP_EXIT)).center());
        }
        // The help may open from the event loop after the click, so the count is polled instead of
        // read once.
        QTRY_COMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened.first().fileName(), page);
        QCOMPARE(m_opened.first().fragment(), anchor);
        QVERIFY(!QWhatsThis::inWhatsThisMode());
        // For the Exit row this shows that the click asked for help and did not close the program.
        QVERIFY(frame.isVisible());
    }

private:
    // Members are destroyed in reverse order of declaration, so the frame goes before the objects
    // it refers to and this fake outlives them all. Keep that order when adding members.
    vm::test::CScopedFakeUi m_ui;
    std::unique_ptr<CVelmorantApp> m_app;
    std::unique_ptr<CCommandSet> m_commands;
    std::unique_ptr<CCommandGate> m_gate;
    std::unique_ptr<CVelmorantDoc> m_doc;
    std::unique_ptr<CMainFrame> m_frame;
    QList<QUrl> m_opened;
};

VM_GUI_TEST_MAIN(TestFrameBars)
#include "tst_framebars.moc"
