/*
 * Follows a help id to what the user gets: CHelp turns it into a page and anchor of an HTML manual
 * and, as two settings direct, shows the id in a box, opens the page through a replaceable URL
 * opener, or does both. Opener and HelpSettings set up these two inputs for one scope. The manual
 * is also read from the resources and checked for its anchors, its links and the reachability of
 * its pages. The last tests click through a window with a menu, a toolbar and panes in
 * context-help mode and check which id is asked for.
 */
#include "support/guitest.h"

#include "common/fakeuiservices.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/ui/commands.h"
#include "platform/ui/commandset.h"
#include "platform/ui/help.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QWhatsThis>
#include <memory>

namespace {

// Gives an empty string when the page cannot be opened, so callers test for emptiness instead of
// handling an error.
QString Page(const QString& name)
{
    QFile file(QStringLiteral(":/vm/help/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The closing quote is part of the search text, so asking for error-2 is not satisfied by
// id="error-28". An unknown page has no anchors.
bool HasAnchor(const QString& page, const QString& anchor)
{
    return Page(page).contains(QStringLiteral("id=\"%1\"").arg(anchor));
}

// Records what the help would open in the browser.
struct Opener
{
    explicit Opener(bool succeed = true)
    {
        // The callback keeps a pointer to this object, so the Opener has to stay where it is until
        // its destructor clears the callback. The answer in succeed is what CHelp takes as the
        // outcome of opening the browser.
        CHelp::SetUrlOpener([this, succeed](const QUrl& url) {
            opened.append(url);
            return succeed;
        });
    }
    ~Opener() { CHelp::SetUrlOpener({}); }
    QList<QUrl> opened;
};

// The destructor sets fixed values, box off and launch on, and not those found before. Two of
// these therefore must not be nested: the end of the inner one would change the settings under the
// outer one.
struct HelpSettings
{
    HelpSettings(bool popup, bool launch)
    {
        theSettings().PopupHelpID = popup;
        theSettings().LaunchHelp = launch;
    }
    ~HelpSettings()
    {
        theSettings().PopupHelpID = false;
        theSettings().LaunchHelp = true;
    }
};

} // namespace

class TestHelp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void topicFor_data();
    void topicFor();
    void everyScreenHasItsOwnPage();
    void everyTopicIsInTheManual();
    void manualLinksResolve();
    void popupText();
    void popupBoxAndLaunch();
    void launchOpensTheWrittenManual();
    void failedOpenIsReported();
    void contextHelpModeAsksForWhatIsClicked_data();
    void contextHelpModeAsksForWhatIsClicked();
    void contextHelpModeOnAMenuItem();
    void contextHelpModeEndsWithEscape();
};

// Qt Test pairs this with topicFor() by name and runs that once for each row. The streamed values
// must have exactly the column's type, hence the quint32 casts on plain numbers.
void TestHelp::topicFor_data()
{
    QTest::addColumn<quint32>("helpId");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("anchor");
    // The id is 0x80A304D2: dialog 163 in the high word, control 1234 in the low one. The topic is
    // that of the dialog; the control has no anchor of its own.
    QTest::newRow("dialog control") << DialogControlHelpId(163, 1234) << "configuration.html"
                                    << "advanced";
    QTest::newRow("page tab") << PageTabHelpId(153) << "configuration.html"
                              << "general";
    QTest::newRow("dialog F1") << DialogHelpId(181) << "configuration.html"
                               << "directories";
    QTest::newRow("partial-save page") << DialogHelpId(152) << "partial-save.html"
                                       << "trunks";
    QTest::newRow("file dialog purpose") << DialogHelpId(105) << "file-dialogs.html"
                                         << "save";
    QTest::newRow("about") << DialogHelpId(102) << "about.html"
                           << "about";
    QTest::newRow("connection status control") << DialogControlHelpId(173, 175) << "connection-status.html"
                                               << "connection-status";
    QTest::newRow("screen") << quint32(0x28015) << "trunk-definitions.html"
                            << "trunk-definitions";
    // The shift drops the leading 2 of the screen id: 0x28015 << 16 leaves 0x80150000 in 32 bits,
    // and the cell makes it 0x80150003. The screen must be found again from the high word 0x8015.
    // The + binds tighter than the streaming <<, so it belongs to the value.
    QTest::newRow("grid cell") << quint32(0x28015u << 16) + 3 << "trunk-definitions.html"
                               << "trunk-definitions";
    // Gives 0x801C0102. The whole low word, offset included, must be ignored when the screen is
    // looked up.
    QTest::newRow("status cell with offset") << quint32(0x2801Cu << 16) + 0x100 + 2 << "intercom-status.html"
                                             << "intercom-status";
    // The sum is 0x20028021, which must lead to the same page as the screen id 0x28021 within it.
    QTest::newRow("filter pane F1") << quint32(0x20000000 + 0x28021) << "command-line.html"
                                    << "command-line";
    QTest::newRow("log view") << quint32(0x28029) << "keyvaro-log.html"
                              << "keyvaro-log";
    QTest::newRow("memory by the other entry")
        << HID_BASE_RESOURCE + ID_DIAGNOSTICS_EXAMINE_MEMORY_ANY << "keyvaro-memory.html"
        << "keyvaro-memory";
    QTest::newRow("command") << HID_BASE_COMMAND + ID_FILE_OPEN << "commands.html"
                             << "file-open";
    QTest::newRow("navigation item") << HID_BASE_COMMAND + ID_TRUNK_SUMMARY << "trunk-summary.html"
                                     << "trunk-summary";
    // Prompt ids divide in two: a validation error such as 28 has an anchor of its own, while the
    // message 2155 below shares one general topic.
    QTest::newRow("validation error") << HID_BASE_PROMPT + 28 << "errors.html"
                                      << "error-28";
    QTest::newRow("message") << HID_BASE_PROMPT + 2155 << "messages.html"
                             << "messages";
    QTest::newRow("main window") << DialogHelpId(IDR_MAINFRAME) << "main-window.html"
                                 << "main-window";
    QTest::newRow("toolbar") << DialogHelpId(IDW_TOOLBAR) << "main-window.html"
                             << "toolbar";
    QTest::newRow("status bar") << DialogHelpId(IDW_STATUS_BAR) << "main-window.html"
                                << "status-bar";
    QTest::newRow("navigation bar") << DialogHelpId(IDW_NAVIGATION_BAR) << "main-window.html"
                                    << "navigation-bar";
    // From here on the ids lead nowhere, and each must fall back to the contents page instead of
    // an empty topic.
    QTest::newRow("no id") << quint32(0) << "index.html"
                           << "contents";
    // 1234 is 0x4D2, so the high word that would name the dialog is 0 and the control number alone
    // finds nothing.
    QTest::newRow("sheet control without page") << quint32(1234) << "index.html"
                                                << "contents";
    QTest::newRow("unknown resource") << HID_BASE_RESOURCE + 999 << "index.html"
                                      << "contents";
    QTest::newRow("unknown command") << HID_BASE_COMMAND + 1 << "index.html"
                                     << "contents";
    // Gives 0x80010000, which has the form of a control id but names an owner 1 that has no topic.
    QTest::newRow("unknown control owner") << quint32(0x8001u << 16) << "index.html"
                                           << "contents";
    QTest::newRow("all bits") << quint32(0xFFFFFFFF) << "index.html"
                              << "contents";
}

void TestHelp::topicFor()
{
    QFETCH(quint32, helpId);
    QFETCH(QString, page);
    QFETCH(QString, anchor);
    // The extra parentheses keep the comma inside the braces from being read as a separator of
    // macro arguments.
    QCOMPARE(CHelp::TopicFor(helpId), (HelpTopic{page, anchor}));
}

void TestHelp::everyScreenHasItsOwnPage()
{
    // The twelve screens by the help ids their views answer.
    const quint32 screens[] = {0x28015, 0x28016, 0x28017, 0x28018, 0x2801B, 0x2801C,
                               0x2801D, 0x2801E, 0x2801F, 0x28021, 0x28022, 0x28029};
    QSet<QString> pages;
    for (quint32 id : screens) {
        const HelpTopic topic = CHelp::TopicFor(id);
        // The fallback has to be ruled out first: a single screen without a topic would add
        // index.html to the set and still bring the count to twelve.
        QVERIFY2(topic.page != QLatin1String("index.html"), qPrintable(QString::number(id, 16)));
        pages.insert(topic.page);
    }
    // A set drops duplicates, so twelve entries mean that no two screens share a page.
    QCOMPARE(pages.size(), 12);
}

void TestHelp::everyTopicIsInTheManual()
{
    QList<HelpTopic> topics = CHelp::AllTopics();
    // These two are added by hand so that they are checked along with the topics of the ids.
    topics << CHelp::ContentsTopic() << CHelp::UsingHelpTopic();
    for (const HelpTopic& t : topics) {
        // The page is tested before its anchor so that a failure tells a wrong page name from a
        // wrong anchor.
        QVERIFY2(!Page(t.page).isEmpty(), qPrintable(t.page));
        QVERIFY2(HasAnchor(t.page, t.anchor), qPrintable(t.page + QLatin1Char('#') + t.anchor));
    }
    // Every command of the menus and keys has its topic.
    for (const CommandDesc& d : AllCommands())
        QVERIFY2(CHelp::TopicFor(HID_BASE_COMMAND + d.nID) != CHelp::ContentsTopic(), d.name);
}

void TestHelp::manualLinksResolve()
{
    const QStringList files = QDir(QStringLiteral(":/vm/help")).entryList({QStringLiteral("*.html")});
    QVERIFY(files.contains(QStringLiteral("index.html")));
    // Group 1 is the file and group 2 the optional anchor: href="errors.html#error-3" gives
    // errors.html and error-3. At least one character must precede the #, so links within the same
    // page do not match and are not checked here.
    static const QRegularExpression href(QStringLiteral("href=\"([^\"#]+)(?:#([^\"]*))?\""));
    // The pages each page links to, kept for the search from the contents below.
    QHash<QString, QStringList> links;
    for (const QString& file : files) {
        const QString text = Page(file);
        QVERIFY2(text.startsWith(QLatin1String("<!DOCTYPE html>")), qPrintable(file));
        for (const QRegularExpressionMatch& m : href.globalMatch(text)) {
            const QString target = m.captured(1);
            // A colon would mean a scheme such as https: or mailto:, and the manual may link only
            // to its own files.
            QVERIFY2(!target.contains(QLatin1Char(':')), qPrintable(file + QLatin1String(": ") + target));
            // The list of files holds just the HTML pages, so a style sheet would fail the next
            // check. It also leads to no further page.
            if (target.endsWith(QLatin1String(".css")))
                continue;
            QVERIFY2(files.contains(target), qPrintable(file + QLatin1String(" -> ") + target));
            if (!m.captured(2).isEmpty())
                QVERIFY2(HasAnchor(target, m.captured(2)),
                         qPrintable(file + QLatin1String(" -> ") + m.captured(0)));
            links[file].append(target);
        }
    }
    // Every page can be reached from the contents.
    QSet<QString> reached{QStringLiteral("index.html")};
    QStringList todo{QStringLiteral("index.html")};
    while (!todo.isEmpty()) {
        for (const QString& next : links.value(todo.takeFirst())) {
            if (!reached.contains(next)) {
                // Marked when queued, not when visited, so a page enters the queue once and pages
                // that link to each other cannot keep the loop running.
                reached.insert(next);
                todo.append(next);
            }
        }
    }
    for (const QString& file : files)
        QVERIFY2(reached.contains(file), qPrintable(file));
}

void TestHelp::popupText()
{
    // The id is written in lower-case hex without prefix or padding, the style in decimal: Finder
    // comes out as 11, and an id of 0 as a single 0.
    QCOMPARE(CHelp::PopupText(0x80A304D2, HelpCommand::ContextPopup),
             QStringLiteral("Help ID: 80a304d2 - Style: 8"));
    QCOMPARE(CHelp::PopupText(0x20099, HelpCommand::Context), QStringLiteral("Help ID: 20099 - Style: 1"));
    QCOMPARE(CHelp::PopupText(0, HelpCommand::Finder), QStringLiteral("Help ID: 0 - Style: 11"));
}

void TestHelp::popupBoxAndLaunch()
{
    // Lives through all three blocks and goes on collecting, which is why its list is cleared
    // after the first one. The settings and the opener are set up afresh in each block.
    vm::test::CScopedFakeUi ui;
    {
        // PopupHelpID on, LaunchHelp off: only the box.
        HelpSettings settings(true, false);
        Opener opener;
        CHelp::WinHelp(0x28015, HelpCommand::Context);
        QCOMPARE(ui->Texts(), QStringList{"Help ID: 28015 - Style: 1"});
        QCOMPARE(ui->shown.first().icon, MsgIcon::Exclamation);
        QVERIFY(opener.opened.isEmpty());
    }
    ui->shown.clear();
    {
        HelpSettings settings(false, true);
        Opener opener;
        CHelp::WinHelp(0x28015, HelpCommand::Context);
        CHelp::WinHelp(0, HelpCommand::HelpOnHelp);
        CHelp::WinHelp(0x28015, HelpCommand::Finder);
        CHelp::WinHelp(0x28015, HelpCommand::Quit);
        QVERIFY(ui->shown.isEmpty());
        // Four calls but three openings: Quit opens nothing. Finder goes to the contents although
        // it was given the id of a screen, and HelpOnHelp has a page of its own.
        QCOMPARE(opener.opened.size(), 3);
        QCOMPARE(opener.opened.at(0).fileName(), QStringLiteral("trunk-definitions.html"));
        QCOMPARE(opener.opened.at(0).fragment(), QStringLiteral("trunk-definitions"));
        QCOMPARE(opener.opened.at(1).fileName(), QStringLiteral("using-help.html"));
        QCOMPARE(opener.opened.at(2).fileName(), QStringLiteral("index.html"));
    }
    {
        HelpSettings settings(true, true);
        Opener opener;
        CHelp::WinHelp(HID_BASE_PROMPT + 3, HelpCommand::Context);
        // With both settings on, one request shows the box and opens the page too; neither takes
        // the place of the other.
        QCOMPARE(ui->Texts(), QStringList{"Help ID: 30003 - Style: 1"});
        QCOMPARE(opener.opened.size(), 1);
        QCOMPARE(opener.opened.first().fragment(), QStringLiteral("error-3"));
    }
}

void TestHelp::launchOpensTheWrittenManual()
{
    HelpSettings settings(false, true);
    Opener opener;
    // The manual is written to disk as part of this call; the checks below read what it left
    // there.
    CHelp::WinHelp(DialogHelpId(180), HelpCommand::Context);
    QCOMPARE(opener.opened.size(), 1);
    // Taken as a copy, because the second call further down adds to the opener's list.
    const QUrl url = opener.opened.first();
    QVERIFY(url.isLocalFile());
    QCOMPARE(url.fragment(), QStringLiteral("snmp-configuration"));
    // The manual lies in the test's own home folder, complete and equal to the resources.
    QVERIFY2(url.toLocalFile().startsWith(vm::test::TempDir()), qPrintable(url.toLocalFile()));
    const QDir folder = QFileInfo(url.toLocalFile()).dir();
    // Lists every file and not just *.html, so the style sheets are compared as well; the pages
    // would lose their layout without them.
    for (const QString& name : QDir(QStringLiteral(":/vm/help")).entryList(QDir::Files)) {
        QFile written(folder.filePath(name));
        QVERIFY2(written.open(QIODevice::ReadOnly), qPrintable(name));
        QFile original(QStringLiteral(":/vm/help/") + name);
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), original.readAll());
    }
    // A page lost since is written again.
    QVERIFY(QFile::remove(folder.filePath(QStringLiteral("index.html"))));
    // Any request must notice that a file has gone, even though the manual was already written
    // once in this process.
    CHelp::WinHelp(0, HelpCommand::Finder);
    QVERIFY(QFile::exists(folder.filePath(QStringLiteral("index.html"))));
}

void TestHelp::failedOpenIsReported()
{
    vm::test::CScopedFakeUi ui;
    HelpSettings settings(false, true);
    // Makes the opening itself fail: the URL is recorded, but the callback answers false.
    Opener opener(false);
    CHelp::WinHelp(0, HelpCommand::Finder);
    QCOMPARE(ui->Texts(), QStringList{vm::LoadString(IDS_HELP_MANUAL_ERROR)});
    // Were the string not found, the box and the expected text could both be empty and the
    // comparison above would still pass.
    QVERIFY(!vm::LoadString(IDS_HELP_MANUAL_ERROR).isEmpty());
}

namespace {

// A grid-like pane: the left half answers with a cell's help id, the right half leaves it open.
class CHitTestPane final : public QWidget, public IHelpHitTest
{
public:
    using QWidget::QWidget;
    // 0 means that this pane has no answer and the search goes on to its parents. With a width of
    // 200 the border is at x = 100, so a click at 50 gets 0x80150003 and one at 150 is left to the
    // window.
    quint32 OnHelpHitTest(const QPoint& pos) const override
    {
        return pos.x() < width() / 2 ? (0x28015u << 16) + 3 : 0;
    }
};

// A window with the bars of the main frame: a toolbar and a menu from the command set, a status
// bar, and a pane with a help id of its own inside a central widget without one.
struct HelpWindow
{
    // The order matters in places: the tables must be loaded before the command set is built from
    // them, and the bars must exist before they get their help ids. Without tables nothing can be
    // tested, so the process is ended.
    HelpWindow()
    {
        CMenuTables tables;
        if (!LoadMenuTables(tables, nullptr))
            qFatal("menu tables");
        commands = std::make_unique<CCommandSet>(tables);
        // Enabled throughout, so that an action which did not trigger in a test was held back by
        // the help mode and not by being disabled.
        for (QAction* action : commands->Actions())
            action->setEnabled(true);
        toolBar = window.addToolBar(QStringLiteral("bar"));
        commands->BuildToolBar(*toolBar);
        menus = commands->BuildMenuBar(*window.menuBar());
        // Gets no help id on purpose: a click on it has to climb to the window. It also has no
        // layout, so the fixed geometry of the panes holds and the tests can aim at exact points.
        auto* central = new QWidget;
        pane = new QWidget(central);
        pane->setGeometry(10, 10, 100, 100);
        grid = new CHitTestPane(central);
        grid->setGeometry(200, 10, 200, 100);
        gridLabel = new QWidget(grid);
        // The centre of this child lies near x = 19 in the grid, well inside the left half that
        // answers for a cell.
        gridLabel->setGeometry(10, 10, 20, 20);
        window.setCentralWidget(central);
        window.statusBar()->showMessage(QStringLiteral("Ready"));
        SetWindowHelpId(window, DialogHelpId(IDR_MAINFRAME));
        SetWindowHelpId(*toolBar, DialogHelpId(IDW_TOOLBAR));
        SetWindowHelpId(*window.statusBar(), DialogHelpId(IDW_STATUS_BAR));
        SetWindowHelpId(*pane, HID_BASE_RESOURCE + ID_TRUNK_SUMMARY);
        window.resize(1024, 600);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qWarning("the window was not shown");
    }

    // Null when the action has no button on the toolbar; the test verifies the result before it
    // clicks.
    QWidget* Button(unsigned int nID) const { return toolBar->widgetForAction(commands->Action(nID)); }

    QMainWindow window;
    std::unique_ptr<CCommandSet> commands;
    QToolBar* toolBar = nullptr;
    QList<QMenu*> menus;
    QWidget* pane = nullptr;
    CHitTestPane* grid = nullptr;
    QWidget* gridLabel = nullptr;
};

} // namespace

// The target is a word and not a widget, since the window is created afresh for each row and does
// not exist yet when the rows are made.
void TestHelp::contextHelpModeAsksForWhatIsClicked_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<quint32>("helpId");
    QTest::newRow("tool button") << "open" << HID_BASE_COMMAND + ID_FILE_OPEN;
    QTest::newRow("context help button") << "context" << HID_BASE_COMMAND + ID_CONTEXT_HELP;
    QTest::newRow("toolbar between buttons") << "toolbar" << DialogHelpId(IDW_TOOLBAR);
    QTest::newRow("status bar") << "status" << DialogHelpId(IDW_STATUS_BAR);
    QTest::newRow("pane with its own id") << "pane" << HID_BASE_RESOURCE + ID_TRUNK_SUMMARY;
    QTest::newRow("client area") << "client" << DialogHelpId(IDR_MAINFRAME);
    QTest::newRow("grid cell") << "cell" << (0x28015u << 16) + 3;
    QTest::newRow("child of a grid cell") << "cell child" << (0x28015u << 16) + 3;
    QTest::newRow("grid beside its cells") << "grid right" << DialogHelpId(IDR_MAINFRAME);
}

void TestHelp::contextHelpModeAsksForWhatIsClicked()
{
    QFETCH(QString, target);
    QFETCH(quint32, helpId);
    HelpWindow w;
    QList<quint32> asked;
    // Declared after the window and the list it refers to, so it is destroyed before both.
    CContextHelpMode mode(w.window, [&](quint32 id) { asked.append(id); });

    QWidget* widget = nullptr;
    QPoint pos;
    if (target == "open" || target == "context") {
        widget = w.Button(target == "open" ? ID_FILE_OPEN : ID_CONTEXT_HELP);
    } else if (target == "toolbar") {
        // Just left of the first button: the bar's own margin.
        widget = w.toolBar;
        pos = w.Button(ID_FILE_NEW)->geometry().topLeft() + QPoint(-1, 2);
    } else if (target == "status") {
        widget = w.window.statusBar();
    } else if (target == "pane") {
        widget = w.pane;
    } else if (target == "cell") {
        widget = w.grid;
        pos = QPoint(50, 50);
    } else if (target == "cell child") {
        widget = w.gridLabel;
    } else if (target == "grid right") {
        widget = w.grid;
        pos = QPoint(150, 50);
    } else {
        widget = w.window.centralWidget();
        // Close to the bottom right corner, far from the grid, which ends at x = 400 in a window
        // about 1024 wide.
        pos = QPoint(w.window.centralWidget()->width() - 5, w.window.centralWidget()->height() - 5);
    }
    QVERIFY(widget);
    // Targets that set no position of their own are clicked in the middle.
    if (pos.isNull())
        pos = widget->rect().center();

    mode.Enter();
    QVERIFY(mode.IsActive());
    QVERIFY(QWhatsThis::inWhatsThisMode());
    QTest::mouseClick(widget, Qt::LeftButton, {}, pos);
    // The answer may arrive through the event loop after the click returns, so this waits for it.
    // Comparing the whole list also catches a click that asks twice.
    QTRY_COMPARE(asked, QList<quint32>{helpId});
    QVERIFY(!mode.IsActive());
    QVERIFY(!QWhatsThis::inWhatsThisMode());
    // The click asked; it ran nothing.
    QTest::mouseClick(widget, Qt::LeftButton, {}, pos);
    // Lets anything the second click may have queued arrive before the count is checked; otherwise
    // a late request would go unnoticed.
    QCoreApplication::processEvents();
    QCOMPARE(asked.size(), 1);
}

void TestHelp::contextHelpModeOnAMenuItem()
{
    HelpWindow w;
    QList<quint32> asked;
    CContextHelpMode mode(w.window, [&](quint32 id) { asked.append(id); });
    // Watches the action itself, which would fire if the click went through to the menu item.
    QSignalSpy triggered(w.commands->Action(ID_FILE_SAVE_AS), &QAction::triggered);
    mode.Enter();

    // The File menu opens under the What's This cursor, and its item is asked about, not run.
    QMenuBar* bar = w.window.menuBar();
    QMenu* file = w.menus.first();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
    QTRY_VERIFY(file->isVisible());
    // Opening the menu must not use up the mode, since the question is meant for the item inside
    // it.
    QVERIFY(mode.IsActive());
    QTest::mouseClick(file, Qt::LeftButton, {},
                      file->actionGeometry(w.commands->Action(ID_FILE_SAVE_AS)).center());
    QTRY_COMPARE(asked, QList<quint32>{HID_BASE_COMMAND + ID_FILE_SAVE_AS});
    // The menu has to close by itself: the click was taken by the help mode and did not choose an
    // item.
    QTRY_VERIFY(!file->isVisible());
    QCOMPARE(triggered.count(), 0);
    QVERIFY(!QWhatsThis::inWhatsThisMode());
}

void TestHelp::contextHelpModeEndsWithEscape()
{
    HelpWindow w;
    QList<quint32> asked;
    CContextHelpMode mode(w.window, [&](quint32 id) { asked.append(id); });
    mode.Enter();
    QTest::keyClick(&w.window, Qt::Key_Escape);
    QVERIFY(!QWhatsThis::inWhatsThisMode());
    // The mode is tested by its effect: a click that would have asked for the Open button's id
    // must now ask nothing.
    QTest::mouseClick(w.Button(ID_FILE_OPEN), Qt::LeftButton);
    QCoreApplication::processEvents();
    QVERIFY(asked.isEmpty());
    QVERIFY(!mode.IsActive());
}

VM_GUI_TEST_MAIN(TestHelp)
#include "tst_help.moc"
