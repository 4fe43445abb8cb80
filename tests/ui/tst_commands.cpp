/*
 * Holds the command set to a reference copied out by hand: command IDs and names, menus,
 * separators, accelerator keys, toolbar buttons and icons. The first tests load the tables with
 * LoadTables and compare them with the constant arrays, in order wherever order shows on screen.
 * The parser tests feed short texts to the parsing functions, good and bad, through data rows. The
 * last tests build a CCommandSet from the loaded tables and look at the actions, menus, toolbar
 * and pictures it makes. Each test loads its own tables, so the tests share no loaded data.
 */
#include "support/guitest.h"

#include "platform/ui/commands.h"
#include "platform/ui/commandset.h"

#include <QAction>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QTest>
#include <QToolBar>

namespace {

// The main window's commands as the program's command reference lists them: id, pop-up, item text
// (empty: no menu item) and keys.
struct Row
{
    // Symbolic name, which must convert to id and back; it also labels the failing row in several
    // checks.
    const char* name;
    unsigned int id;
    // Pop-up text with its mnemonic, compared exactly; rows without a menu item leave it empty.
    const char* popup;
    const char* item;
    // Comma-separated alternatives in the notation ParseAcceleratorKeys reads. Their order carries
    // no meaning, because the accelerator test sorts both sides before comparing.
    const char* keys;
};

// Rows with an item text must stand in menu order, since menuMatchesReference walks them in step
// with the loaded menu. Rows for commands reached by keys alone may stand anywhere; they are
// skipped there but still checked for ID, name and keys.
const Row kReference[] = {
    {"ID_FILE_NEW", 57600, "&File", "&New", "Ctrl+N"},
    {"ID_FILE_OPEN", 57601, "&File", "&Open...", "Ctrl+O"},
    {"ID_FILE_MERGE", 32772, "&File", "&Merge...", "Ctrl+M"},
    {"ID_FILE_SAVE", 57603, "&File", "&Save", "Ctrl+S"},
    {"ID_FILE_SAVE_AS", 57604, "&File", "Save &As...", "Ctrl+A"},
    {"ID_FILE_PARTIAL_SAVE", 32773, "&File", "&Partial Save...", "Ctrl+P"},
    {"ID_FILE_PRINT", 57607, "&File", "P&rint...", ""},
    {"ID_FILE_PRINT_PREVIEW", 57609, "&File", "Print Pre&view", ""},
    {"ID_FILE_PRINT_SETUP", 57606, "&File", "Print S&etup...", ""},
    {"ID_APP_EXIT", 57665, "&File", "E&xit", ""},
    {"ID_ONLINE_CONNECT", 32774, "&Online", "&Connect", "Ctrl+G"},
    {"ID_ONLINE_LOAD_FILE", 32775, "&Online", "&Load File...", "Ctrl+L"},
    {"ID_ONLINE_SEND_FILE", 32776, "&Online", "Send &File...", ""},
    {"ID_ONLINE_SEND_CHANGES", 32777, "&Online", "&Send Changes...", "Shift+F10"},
    {"ID_ONLINE_ABORT_CHANGES", 32778, "&Online", "&Abort Changes", ""},
    {"ID_EDIT_UNDO", 57643, "&Edit", "&Undo", "Alt+Backspace, Ctrl+Z"},
    {"ID_EDIT_REDO", 57644, "&Edit", "&Redo", "Ctrl+Shift+Z"},
    {"ID_EDIT_CANCEL_CHANGES", 32788, "&Edit", "C&ancel Changes...", "Ctrl+Backspace"},
    {"ID_EDIT_CUT", 57635, "&Edit", "Cu&t", "Shift+Delete, Ctrl+X"},
    {"ID_EDIT_COPY", 57634, "&Edit", "&Copy", "Ctrl+C, Ctrl+Insert"},
    {"ID_EDIT_PASTE", 57637, "&Edit", "&Paste", "Ctrl+V, Shift+Insert"},
    {"ID_VIEW_TOOLBAR", 59392, "&View", "&Toolbar", ""},
    {"ID_VIEW_STATUS_BAR", 59393, "&View", "&Status Bar", ""},
    {"ID_VIEW_NAVIGATION_BAR", 32911, "&View", "&Navigation Bar", ""},
    {"ID_VIEW_REFRESH", 32779, "&View", "&Refresh", "Ctrl+Space"},
    {"ID_VIEW_GO_BACK", 32781, "&View", "Go &Back", "Ctrl+Left"},
    {"ID_VIEW_GO_FORWARD", 32780, "&View", "Go &Forward", "Ctrl+Right"},
    {"ID_VIEW_CONFIGURATION", 32782, "&View", "&Configuration...", "Alt+Enter"},
    {"ID_VIEW_SNMP_CONFIGURATION", 32934, "&View", "SN&MP Configuration", ""},
    {"ID_TRUNK_DEFINITIONS", 32789, "&Trunk", "&Definitions", "F2"},
    {"ID_TRUNK_SUMMARY", 32790, "&Trunk", "&Summary", "F3"},
    {"ID_TRUNK_INSPECT", 32792, "&Trunk", "&Inspect", "F4"},
    {"ID_TRUNK_OPTIONS", 32791, "&Trunk", "&Options", "F5"},
    {"ID_TRUNK_CLEAR_ALLOCATIONS", 32823, "&Trunk", "Clear &Allocations...", ""},
    {"ID_TRUNK_SET_MAINTENANCE_MODE", 32793, "&Trunk", "Set &Maintenance Mode...", ""},
    {"ID_TRUNK_CLEAR_MAINTENANCE_MODE", 32794, "&Trunk", "&Clear Maintenance Mode...", ""},
    {"ID_INTERCOM_SETUP", 32795, "&Intercom", "&Setup", "F6"},
    {"ID_INTERCOM_STATUS", 32796, "&Intercom", "S&tatus", "F7"},
    {"ID_INTERCOM_ALPHAS", 32797, "&Intercom", "&Alphas", "F8"},
    {"ID_INTERCOM_GROUPS", 32798, "&Intercom", "&Groups", "F9"},
    {"ID_INTERCOM_REFRESH_ALPHAS", 32932, "&Intercom", "&Refresh Alphas", "Ctrl+F8"},
    {"ID_INTERCOM_CLEAR_ERRORS", 32822, "&Intercom", "&Clear Communication Errors", ""},
    {"ID_DIAGNOSTICS_STATUS", 32799, "&Diagnostics", "&Keyvaro Status", "F10"},
    {"ID_DIAGNOSTICS_COMMAND_LINE_PROTOCOL", 32801, "&Diagnostics", "Command Line &Protocol", "F11"},
    {"ID_DIAGNOSTICS_EXAMINE_MEMORY", 32802, "&Diagnostics", "E&xamine Keyvaro Memory", "Ctrl+Shift+M"},
    {"ID_DIAGNOSTICS_VIEW_LOG_FILE", 32809, "&Diagnostics", "&View Log File", "F12"},
    {"ID_DIAGNOSTICS_VERSION", 32804, "&Diagnostics", "Keyvaro &Version...", "Ctrl+Shift+V"},
    {"ID_DIAGNOSTICS_CLEAR_ERRORS", 32820, "&Diagnostics", "&Clear Keyvaro Communication Errors", ""},
    {"ID_DIAGNOSTICS_CLEAR_STANDBY_ERRORS", 32821, "&Diagnostics", "Clear &Standby Communication Errors", ""},
    {"ID_DIAGNOSTICS_WRITE_MEMORY_CHANGES", 32805, "&Diagnostics", "&Write Memory Changes", "Ctrl+Shift+W"},
    {"ID_DIAGNOSTICS_TOGGLE_LOGGING", 32808, "&Diagnostics", "&Enable Logging", "Ctrl+F12"},
    {"ID_HELP_FINDER", 57667, "&Help", "&Help Topics", ""},
    {"ID_HELP_USING", 57668, "&Help", "Using Help", ""},
    {"ID_HELP_RELEASE_NOTES", 32928, "&Help", "&Release Notes...", ""},
    {"ID_HELP_ERROR_INFORMATION", 32912, "&Help", "&Error Information...", "Ctrl+F1"},
    {"ID_APP_ABOUT", 57664, "&Help", "&About Velmorant...", ""},
    {"ID_DIAGNOSTICS_EXAMINE_MEMORY_ANY", 32803, "", "", "Ctrl+Shift+Alt+M"},
    {"ID_FILTER_NEXT", 32923, "", "", "Ctrl+PgDn"},
    {"ID_FILTER_PREVIOUS", 32924, "", "", "Ctrl+PgUp"},
    {"ID_FILTER_GO", 32925, "", "", "Ctrl+Enter"},
    {"ID_ITEM_ACTIVATE", 32926, "", "", "Ctrl+Shift+Enter"},
    {"ID_ITEM_CONTEXT_MENU", 32927, "", "", "Shift+Enter"},
    {"ID_VIEW_COMMUNICATION_STATUS", 32930, "", "", "Ctrl+Shift+C"},
    {"ID_CONTEXT_HELP", 57669, "", "", "Shift+F1"},
};

// Items followed by a separator.
const char* const kBeforeSeparator[] = {
    "&Open...",
    "&Merge...",
    "&Partial Save...",
    "Print S&etup...",
    "&Connect",
    "Send &File...",
    "&Redo",
    "C&ancel Changes...",
    "&Navigation Bar",
    "&Refresh",
    "Go &Forward",
    "&Options",
    "Clear &Allocations...",
    "&Groups",
    "&Refresh Alphas",
    "&View Log File",
    "Keyvaro &Version...",
    "Clear &Standby Communication Errors",
    "&Write Memory Changes",
    "Using Help",
    "&Release Notes...",
    "&Error Information...",
};

// Toolbar from left to right. An entry without a name is a separator, and it counts as an action
// when the built toolbar is measured.
const char* const kToolbar[] = {
    "ID_FILE_NEW",
    "ID_FILE_OPEN",
    "ID_FILE_MERGE",
    "ID_FILE_SAVE",
    "ID_FILE_PRINT",
    "",
    "ID_ONLINE_CONNECT",
    "ID_ONLINE_LOAD_FILE",
    "ID_ONLINE_SEND_FILE",
    "ID_ONLINE_SEND_CHANGES",
    "ID_ONLINE_ABORT_CHANGES",
    "",
    "ID_EDIT_UNDO",
    "ID_EDIT_REDO",
    "ID_EDIT_CANCEL_CHANGES",
    "",
    "ID_EDIT_CUT",
    "ID_EDIT_COPY",
    "ID_EDIT_PASTE",
    "",
    "ID_VIEW_GO_BACK",
    "ID_VIEW_GO_FORWARD",
    "",
    "ID_HELP_ERROR_INFORMATION",
    "",
    "ID_HELP_FINDER",
    "ID_CONTEXT_HELP",
    "ID_HELP_RELEASE_NOTES",
    "ID_APP_ABOUT",
};

// Loads the program's own tables, or ends the whole test run with the loader's message. QVERIFY is
// no use here: on failure it returns without a value, which a function returning CMenuTables
// cannot do.
CMenuTables LoadTables()
{
    CMenuTables tables;
    QString error;
    if (!LoadMenuTables(tables, &error))
        qFatal("menu tables: %s", qPrintable(error));
    return tables;
}

// Builds an expected key list in which each combination becomes a sequence of its own. Two
// combinations therefore mean two alternative shortcuts, not one shortcut typed in two strokes.
QList<QKeySequence> Keys(std::initializer_list<QKeyCombination> combos)
{
    QList<QKeySequence> keys;
    for (QKeyCombination c : combos)
        keys.append(QKeySequence(c));
    return keys;
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data is not a test
// itself; it supplies the rows for the slot of the same name without that ending.
class TestCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void idsAndNames();
    void menuMatchesReference();
    void separatorsFollowTheirItems();
    void acceleratorsMatchReference();
    void toolbarMatchesReference();
    void parseKeys_data();
    void parseKeys();
    void badTablesAreRefused_data();
    void badTablesAreRefused();
    void actionsCarryNamesAndKeys();
    void menuBarLeavesOutRefusedItems();
    void toolbarIconsAreTheProgramsOwn();
};

// Checks the lookup in both directions for each reference row, so a name that resolves to the
// right ID but does not come back from it still fails.
void TestCommands::idsAndNames()
{
    for (const Row& r : kReference) {
        QCOMPARE(CommandIdFromName(QString::fromLatin1(r.name)), r.id);
        QCOMPARE(CommandName(r.id), QLatin1String(r.name));
    }
    // Unknown input gives an empty name or ID 0. Zero is also how the tables mark a separator, so
    // it can never stand for a command.
    QCOMPARE(CommandName(12345), QString());
    QCOMPARE(CommandIdFromName(u"ID_NO_SUCH"), 0u);
}

// Flattens the loaded menu into (pop-up, item) pairs and compares it with the reference in order,
// so a moved item fails as surely as a missing one.
void TestCommands::menuMatchesReference()
{
    const CMenuTables tables = LoadTables();
    const QStringList popups{"&File",  "&Online",   "&Edit",        "&View",
                             "&Trunk", "&Intercom", "&Diagnostics", "&Help"};
    QStringList seenPopups;
    QList<std::pair<QString, MenuItemDesc>> items;
    for (const MenuPopupDesc& p : tables.menu) {
        seenPopups.append(p.text);
        for (const MenuItemDesc& i : p.items) {
            // Separators have ID 0 and are left out here; separatorsFollowTheirItems checks where
            // they stand.
            if (i.nID != 0)
                items.append({p.text, i});
        }
    }
    QCOMPARE(seenPopups, popups);
    qsizetype n = 0;
    for (const Row& r : kReference) {
        if (!*r.item)
            continue;
        // Guards the at() calls below, which must not go past the end when the menu is shorter
        // than the reference.
        QVERIFY2(n < items.size(), r.name);
        QCOMPARE(items.at(n).first, QLatin1String(r.popup));
        QCOMPARE(items.at(n).second.nID, r.id);
        QCOMPARE(items.at(n).second.text, QString::fromUtf8(r.item));
        ++n;
    }
    // The loop finds items that are missing or out of place; this finds extra ones left over at
    // the end of the menu.
    QCOMPARE(n, items.size());
}

// Collects the text of the item in front of each separator over all pop-ups and compares that
// list, in order, with the expected one.
void TestCommands::separatorsFollowTheirItems()
{
    const CMenuTables tables = LoadTables();
    QStringList before;
    for (const MenuPopupDesc& p : tables.menu) {
        // No pop-up may be empty or start or end with a separator. The tests run from left to
        // right, so first() and last() are not called on an empty list.
        QVERIFY2(!p.items.isEmpty() && p.items.first().nID != 0 && p.items.last().nID != 0,
                 qPrintable(p.text));
        // Starting at 1 is sound because the first entry is known to be an item, and it keeps i -
        // 1 in range.
        for (qsizetype i = 1; i < p.items.size(); ++i) {
            if (p.items.at(i).nID == 0) {
                // Two separators in a row are not allowed.
                QVERIFY(p.items.at(i - 1).nID != 0);
                before.append(p.items.at(i - 1).text);
            }
        }
    }
    QStringList expected;
    for (const char* t : kBeforeSeparator)
        expected.append(QString::fromUtf8(t));
    QCOMPARE(before, expected);
}

// Compares keys by command ID, not by position, so the accelerator table may list its commands in
// any order.
void TestCommands::acceleratorsMatchReference()
{
    const CMenuTables tables = LoadTables();
    QHash<unsigned int, QList<QKeySequence>> table;
    for (const AcceleratorDesc& a : tables.accelerators)
        table.insert(a.nID, a.sequences);
    qsizetype withKeys = 0;
    for (const Row& r : kReference) {
        if (!*r.keys) {
            // A command listed without keys must have no entry at all in the table; an entry with
            // other keys would go unnoticed otherwise.
            QVERIFY2(!table.contains(r.id), r.name);
            continue;
        }
        ++withKeys;
        QVERIFY2(table.contains(r.id), r.name);
        // The same keys, in whatever order the table lists them.
        QList<QKeySequence> want = ParseAcceleratorKeys(QString::fromLatin1(r.keys));
        // The sequence lists are compared whole, so a missing or an extra alternative fails. A
        // text such as Ctrl+Enter counts as two sequences, Return and keypad Enter, and the table
        // must hold both.
        QList<QKeySequence> have = table.value(r.id);
        const auto byText = [](const QKeySequence& a, const QKeySequence& b) {
            return a.toString() < b.toString();
        };
        // Both sides are sorted by the same text form. For Undo the reference has Alt+Backspace
        // before Ctrl+Z while the table has Ctrl+Z first, and sorting makes the two lists equal.
        std::sort(want.begin(), want.end(), byText);
        std::sort(have.begin(), have.end(), byText);
        QCOMPARE(have, want);
    }
    // Finds accelerators for commands the reference does not know. It counts the list and not the
    // hash, since two entries for one command would fall together in the hash.
    QCOMPARE(tables.accelerators.size(), withKeys);
}

// Turns the loaded buttons back into names, with an empty string for a separator, so that buttons
// and gaps are compared in one pass.
void TestCommands::toolbarMatchesReference()
{
    const CMenuTables tables = LoadTables();
    QStringList names;
    for (const ToolbarButtonDesc& b : tables.toolbar)
        names.append(b.nID ? CommandName(b.nID) : QString());
    QStringList expected;
    for (const char* t : kToolbar)
        expected.append(QString::fromLatin1(t));
    QCOMPARE(names, expected);
}

// Each row pairs an accelerator text with the sequences it must yield, in the order written. An
// empty list is the expected answer for text that cannot be read.
void TestCommands::parseKeys_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QKeySequence>>("keys");
    QTest::newRow("letter") << "Ctrl+N" << Keys({Qt::CTRL | Qt::Key_N});
    QTest::newRow("three modifiers") << "Ctrl+Shift+Alt+M"
                                     << Keys({Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_M});
    QTest::newRow("function key") << "F12" << Keys({QKeyCombination(Qt::Key_F12)});
    QTest::newRow("two keys") << "Alt+Backspace, Ctrl+Z"
                              << Keys({Qt::ALT | Qt::Key_Backspace, Qt::CTRL | Qt::Key_Z});
    // One written key may give two sequences: Qt reports the main Return key and the keypad Enter
    // as different keys, and the shortcut has to answer to both.
    QTest::newRow("enter is both") << "Ctrl+Enter"
                                   << Keys({Qt::CTRL | Qt::Key_Return, Qt::CTRL | Qt::Key_Enter});
    QTest::newRow("pages") << "Ctrl+PgDn, Ctrl+PgUp"
                           << Keys({Qt::CTRL | Qt::Key_PageDown, Qt::CTRL | Qt::Key_PageUp});
    QTest::newRow("insert") << "Shift+Insert" << Keys({Qt::SHIFT | Qt::Key_Insert});
    // Empty text and bad text give the same result, so the returned list alone does not tell a
    // caller which it was.
    QTest::newRow("empty") << "" << QList<QKeySequence>();
    QTest::newRow("unknown key") << "Ctrl+Banana" << QList<QKeySequence>();
    QTest::newRow("unknown modifier") << "Meta+N" << QList<QKeySequence>();
    QTest::newRow("modifier twice") << "Ctrl+Ctrl+N" << QList<QKeySequence>();
    QTest::newRow("no key") << "Ctrl+" << QList<QKeySequence>();
    // F0 and F25 lie outside the function keys the parser takes; a number after the F is not
    // enough.
    QTest::newRow("F0") << "F0" << QList<QKeySequence>();
    QTest::newRow("F25") << "F25" << QList<QKeySequence>();
    // One unreadable alternative discards the whole text: Ctrl+N is valid here, yet it is not
    // returned.
    QTest::newRow("one bad of two") << "Ctrl+N, Ctrl+??" << QList<QKeySequence>();
}

void TestCommands::parseKeys()
{
    QFETCH(QString, text);
    QFETCH(QList<QKeySequence>, keys);
    QCOMPARE(ParseAcceleratorKeys(text), keys);
}

// The number in the first column picks the parser: 0 for menus, 1 for accelerators, 2 for the
// toolbar. The last column is the line the error message must name.
void TestCommands::badTablesAreRefused_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("line");
    QTest::newRow("menu: item before pop-up") << 0 << "ID_FILE_NEW\t&New\n"
                                              << "line 1";
    QTest::newRow("menu: unknown command") << 0 << "POPUP\t&File\nID_NOPE\tx\n"
                                           << "line 2";
    QTest::newRow("menu: item without text") << 0 << "POPUP\t&File\n# note\nID_FILE_NEW\n"
                                             << "line 3";
    QTest::newRow("accel: bad keys") << 1 << "ID_FILE_NEW\tCtrl+Nope\n"
                                     << "line 1";
    QTest::newRow("accel: key used twice") << 1 << "ID_FILE_NEW\tCtrl+N\nID_FILE_OPEN\tCtrl+N\n"
                                           << "line 2";
    QTest::newRow("accel: command twice") << 1 << "ID_FILE_NEW\tCtrl+N\nID_FILE_NEW\tCtrl+Q\n"
                                          << "line 2";
    QTest::newRow("toolbar: no icon") << 2 << "ID_FILE_NEW\n"
                                      << "line 1";
    QTest::newRow("toolbar: unknown command") << 2 << "SEPARATOR\nID_X\ticon\n"
                                              << "line 2";
}

// Runs one bad text through the parser its row selects and checks that the parser returns false
// and names the right line.
void TestCommands::badTablesAreRefused()
{
    QFETCH(int, table);
    QFETCH(QString, source);
    QFETCH(QString, line);
    QString error;
    bool ok = true;
    if (table == 0) {
        QList<MenuPopupDesc> menu;
        ok = ParseMenuTable(source, menu, &error);
    } else if (table == 1) {
        QList<AcceleratorDesc> accelerators;
        ok = ParseAcceleratorTable(source, accelerators, &error);
    } else {
        QList<ToolbarButtonDesc> toolbar;
        ok = ParseToolbarTable(source, toolbar, &error);
    }
    QVERIFY(!ok);
    QVERIFY2(error.startsWith(line + QLatin1Char(':')), qPrintable(error));
}

// Checks that the set has one action for each known command, including those without a menu item,
// and that an action can be traced back to its ID.
void TestCommands::actionsCarryNamesAndKeys()
{
    CCommandSet set(LoadTables());
    QCOMPARE(set.Actions().size(), qsizetype(AllCommands().size()));
    for (const CommandDesc& d : AllCommands()) {
        QAction* action = set.Action(d.nID);
        QVERIFY2(action, d.name);
        QCOMPARE(action->objectName(), QLatin1String(d.name));
        QCOMPARE(CCommandSet::CommandIdOf(action), d.nID);
        // Nothing is enabled before the command gate has decided.
        QVERIFY(!action->isEnabled());
    }
    QCOMPARE(set.Action(ID_FILE_NEW)->text(), QStringLiteral("&New"));
    QCOMPARE(set.Action(ID_FILE_NEW)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    // The menu shows the first key the table lists.
    QCOMPARE(set.Action(ID_EDIT_UNDO)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(set.Action(ID_EDIT_UNDO)->shortcuts().size(), 2);
    // This command has no menu item in the reference, yet its toolbar button still needs a tool
    // tip.
    QVERIFY(!set.Action(ID_CONTEXT_HELP)->toolTip().isEmpty());

    // Commands can be added after construction under an ID of their own. Adding an ID that is
    // already present gives back the existing action, both for 40001, added just before, and for a
    // command from the tables.
    QAction* extra = set.AddCommand(40001, QStringLiteral("ID_POPUP_TEST"), QStringLiteral("Test"));
    QCOMPARE(extra->objectName(), QStringLiteral("ID_POPUP_TEST"));
    QCOMPARE(set.AddCommand(40001, QStringLiteral("ID_OTHER"), QString()), extra);
    QCOMPARE(set.AddCommand(ID_FILE_NEW, QStringLiteral("ID_OTHER"), QString()), set.Action(ID_FILE_NEW));
}

void TestCommands::menuBarLeavesOutRefusedItems()
{
    // The set is declared before the menu bar and the toolbar, so it is destroyed after them and
    // its actions outlive the widgets that show them.
    CCommandSet set(LoadTables());
    QMenuBar bar;
    // The function decides item by item; returning false keeps that command out of the menu. Here
    // it refuses exactly one.
    const QList<QMenu*> menus =
        set.BuildMenuBar(bar, [](unsigned int id) { return id != ID_DIAGNOSTICS_WRITE_MEMORY_CHANGES; });
    QCOMPARE(menus.size(), 8);
    QCOMPARE(menus.at(0)->actions().first(), set.Action(ID_FILE_NEW));
    // Index 6 is the seventh pop-up of the reference, the diagnostics menu, which holds the
    // refused item.
    const QList<QAction*> diagnostics = menus.at(6)->actions();
    QVERIFY(!diagnostics.contains(set.Action(ID_DIAGNOSTICS_WRITE_MEMORY_CHANGES)));
    QVERIFY(diagnostics.contains(set.Action(ID_DIAGNOSTICS_TOGGLE_LOGGING)));
    // The refused item stands alone between two separators. Without it they become neighbours, and
    // a collapsible menu shows them as one.
    QVERIFY(menus.at(6)->separatorsCollapsible());
    // Rebuilding replaces the menus instead of adding to them.
    set.BuildMenuBar(bar);
    // Adding to the old menus would give 16 entries here instead of 8.
    QCOMPARE(bar.actions().size(), 8);

    QToolBar toolbar;
    set.BuildToolBar(toolbar);
    QCOMPARE(toolbar.actions().size(), qsizetype(std::size(kToolbar)));
    QCOMPARE(toolbar.actions().first(), set.Action(ID_FILE_NEW));
    // Five buttons come before the first gap, so index 5 is the first separator.
    QVERIFY(toolbar.actions().at(5)->isSeparator());
}

// With a desktop theme that has none of the names, every button still shows a drawn icon: the
// program's own, read from the resources through the SVG plugins.
void TestCommands::toolbarIconsAreTheProgramsOwn()
{
    // The theme name belongs to the whole process, so the old one is kept and put back at the end
    // of the test.
    const QString theme = QIcon::themeName();
    QIcon::setThemeName(QStringLiteral("vm-no-such-theme"));
    // Built after the theme change, so that any icon lookup made during construction already meets
    // the unknown theme.
    CCommandSet set(LoadTables());
    // Holds the icon names met so far, unlike the variable name in the loop, which is the command
    // name used in failure messages.
    QSet<QString> names;
    for (const ToolbarButtonDesc& b : set.Tables().toolbar) {
        if (b.nID == 0)
            continue;
        const QString name = CommandName(b.nID);
        QVERIFY2(QFile::exists(QStringLiteral(":/vm/icons/%1.svg").arg(b.icon)), qPrintable(b.icon));
        const QIcon icon = set.Action(b.nID)->icon();
        QVERIFY2(!icon.isNull(), qPrintable(name));
        // 16 and 32 are rendered by the build, 24 comes from the SVG.
        for (const int size : {16, 24, 32}) {
            const QImage image = icon.pixmap(size, size).toImage();
            // QIcon may hand back a smaller pixmap than was asked for, so an exact match shows
            // that a picture of this size can really be made.
            QVERIFY2(image.size() == QSize(size, size), qPrintable(name));
            // Counts pixels with an alpha above 128, more than about half opaque. More than an
            // eighth of the square must pass: over 32 of 256 pixels at size 16, over 72 of 576 at
            // size 24 and over 128 of 1024 at size 32.
            int opaque = 0;
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x)
                    opaque += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
            }
            // Drawn, not an empty square.
            QVERIFY2(opaque > size * size / 8, qPrintable(QStringLiteral("%1 %2").arg(name).arg(opaque)));
        }
        // A disabled button's picture is told apart from an enabled one's.
        QVERIFY2(icon.pixmap(16, QIcon::Disabled).toImage() != icon.pixmap(16).toImage(), qPrintable(name));
        // Two buttons never look alike.
        QVERIFY2(!names.contains(b.icon), qPrintable(b.icon));
        names.insert(b.icon);
    }
    // An unknown icon name gives a null icon, not a placeholder picture, which is what makes the
    // null check in the loop meaningful.
    QCOMPARE(ToolbarIcon(QStringLiteral("vm-no-such-icon")).isNull(), true);
    QIcon::setThemeName(theme);
}

VM_GUI_TEST_MAIN(TestCommands)
#include "tst_commands.moc"
