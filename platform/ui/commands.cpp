/*
 * Holds the fixed list of command ids with their names and turns three tab-separated text tables
 * into menu, accelerator and toolbar descriptions. LoadMenuTables reads the texts from the
 * resources and hands each to its parser. The parsers share TableLines for splitting,
 * CommandIdFromName for the first field and Fail for errors, and they stop at the first bad line.
 * Nothing here keeps state between calls; results go into the caller's lists, which may be partly
 * filled when a parser returns false.
 */
#include "platform/ui/commands.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <array>

namespace {

// The name is the spelling of the enumerator itself, so id and text cannot drift apart.
#define VM_COMMAND(id)                                                                                       \
    CommandDesc                                                                                              \
    {                                                                                                        \
        id, #id                                                                                              \
    }

// Kept in ascending id order: CommandName looks ids up by binary search.
constexpr std::array kCommands{
    VM_COMMAND(ID_FILE_MERGE),
    VM_COMMAND(ID_FILE_PARTIAL_SAVE),
    VM_COMMAND(ID_ONLINE_CONNECT),
    VM_COMMAND(ID_ONLINE_LOAD_FILE),
    VM_COMMAND(ID_ONLINE_SEND_FILE),
    VM_COMMAND(ID_ONLINE_SEND_CHANGES),
    VM_COMMAND(ID_ONLINE_ABORT_CHANGES),
    VM_COMMAND(ID_VIEW_REFRESH),
    VM_COMMAND(ID_VIEW_GO_FORWARD),
    VM_COMMAND(ID_VIEW_GO_BACK),
    VM_COMMAND(ID_VIEW_CONFIGURATION),
    VM_COMMAND(ID_EDIT_CANCEL_CHANGES),
    VM_COMMAND(ID_TRUNK_DEFINITIONS),
    VM_COMMAND(ID_TRUNK_SUMMARY),
    VM_COMMAND(ID_TRUNK_OPTIONS),
    VM_COMMAND(ID_TRUNK_INSPECT),
    VM_COMMAND(ID_TRUNK_SET_MAINTENANCE_MODE),
    VM_COMMAND(ID_TRUNK_CLEAR_MAINTENANCE_MODE),
    VM_COMMAND(ID_INTERCOM_SETUP),
    VM_COMMAND(ID_INTERCOM_STATUS),
    VM_COMMAND(ID_INTERCOM_ALPHAS),
    VM_COMMAND(ID_INTERCOM_GROUPS),
    VM_COMMAND(ID_DIAGNOSTICS_STATUS),
    VM_COMMAND(ID_DIAGNOSTICS_COMMAND_LINE_PROTOCOL),
    VM_COMMAND(ID_DIAGNOSTICS_EXAMINE_MEMORY),
    VM_COMMAND(ID_DIAGNOSTICS_EXAMINE_MEMORY_ANY),
    VM_COMMAND(ID_DIAGNOSTICS_VERSION),
    VM_COMMAND(ID_DIAGNOSTICS_WRITE_MEMORY_CHANGES),
    VM_COMMAND(ID_DIAGNOSTICS_LOGGING_OFF),
    VM_COMMAND(ID_DIAGNOSTICS_LOGGING_ON),
    VM_COMMAND(ID_DIAGNOSTICS_TOGGLE_LOGGING),
    VM_COMMAND(ID_DIAGNOSTICS_VIEW_LOG_FILE),
    VM_COMMAND(ID_DIAGNOSTICS_CLEAR_ERRORS),
    VM_COMMAND(ID_DIAGNOSTICS_CLEAR_STANDBY_ERRORS),
    VM_COMMAND(ID_INTERCOM_CLEAR_ERRORS),
    VM_COMMAND(ID_TRUNK_CLEAR_ALLOCATIONS),
    VM_COMMAND(ID_VIEW_NAVIGATION_BAR),
    VM_COMMAND(ID_HELP_ERROR_INFORMATION),
    VM_COMMAND(ID_FILTER_NEXT),
    VM_COMMAND(ID_FILTER_PREVIOUS),
    VM_COMMAND(ID_FILTER_GO),
    VM_COMMAND(ID_ITEM_ACTIVATE),
    VM_COMMAND(ID_ITEM_CONTEXT_MENU),
    VM_COMMAND(ID_HELP_RELEASE_NOTES),
    VM_COMMAND(ID_VIEW_COMMUNICATION_STATUS),
    VM_COMMAND(ID_INTERCOM_REFRESH_ALPHAS),
    VM_COMMAND(ID_VIEW_SNMP_CONFIGURATION),
    VM_COMMAND(ID_FILE_NEW),
    VM_COMMAND(ID_FILE_OPEN),
    VM_COMMAND(ID_FILE_SAVE),
    VM_COMMAND(ID_FILE_SAVE_AS),
    VM_COMMAND(ID_FILE_PRINT_SETUP),
    VM_COMMAND(ID_FILE_PRINT),
    VM_COMMAND(ID_FILE_PRINT_DIRECT),
    VM_COMMAND(ID_FILE_PRINT_PREVIEW),
    VM_COMMAND(ID_EDIT_COPY),
    VM_COMMAND(ID_EDIT_CUT),
    VM_COMMAND(ID_EDIT_PASTE),
    VM_COMMAND(ID_EDIT_SELECT_ALL),
    VM_COMMAND(ID_EDIT_UNDO),
    VM_COMMAND(ID_EDIT_REDO),
    VM_COMMAND(ID_APP_ABOUT),
    VM_COMMAND(ID_APP_EXIT),
    VM_COMMAND(ID_HELP_FINDER),
    VM_COMMAND(ID_HELP_USING),
    VM_COMMAND(ID_CONTEXT_HELP),
    VM_COMMAND(ID_HELP),
    VM_COMMAND(ID_DEFAULT_HELP),
    VM_COMMAND(ID_VIEW_TOOLBAR),
    VM_COMMAND(ID_VIEW_STATUS_BAR),
};

#undef VM_COMMAND

// An entry placed out of order stops the build here; otherwise the binary search could miss ids
// that are in the list.
static_assert(std::is_sorted(kCommands.begin(), kCommands.end(),
                             [](const CommandDesc& a, const CommandDesc& b) { return a.nID < b.nID; }));

struct KeyName
{
    const char* name;
    Qt::Key key;
};

// Spellings are matched exactly, including case. Enter maps to the main Return key only;
// ParseAcceleratorKeys adds the keypad key.
constexpr std::array kKeyNames{
    KeyName{"Backspace", Qt::Key_Backspace},
    KeyName{"Delete", Qt::Key_Delete},
    KeyName{"Insert", Qt::Key_Insert},
    KeyName{"Enter", Qt::Key_Return},
    KeyName{"Space", Qt::Key_Space},
    KeyName{"Left", Qt::Key_Left},
    KeyName{"Right", Qt::Key_Right},
    KeyName{"Up", Qt::Key_Up},
    KeyName{"Down", Qt::Key_Down},
    KeyName{"PgUp", Qt::Key_PageUp},
    KeyName{"PgDn", Qt::Key_PageDown},
    KeyName{"Home", Qt::Key_Home},
    KeyName{"End", Qt::Key_End},
    KeyName{"Esc", Qt::Key_Escape},
    KeyName{"Tab", Qt::Key_Tab},
};

// One key with its modifiers ("Ctrl+Shift+M"); Qt::Key_unknown when it does not parse.
QKeyCombination ParseOneKey(QStringView text, bool& ok)
{
    ok = false;
    // Everything before the last part must be a modifier, and the last part is the key:
    // "Ctrl+Shift+M" gives two modifiers and M. Splitting an empty text still yields one empty
    // part, so last() below is valid and the text is rejected as an unknown key.
    const QList<QStringView> parts = text.split(QLatin1Char('+'));
    Qt::KeyboardModifiers mods;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QStringView m = parts.at(i);
        Qt::KeyboardModifier mod;
        if (m == QLatin1String("Ctrl"))
            mod = Qt::ControlModifier;
        else if (m == QLatin1String("Shift"))
            mod = Qt::ShiftModifier;
        else if (m == QLatin1String("Alt"))
            mod = Qt::AltModifier;
        else
            return {};
        // A repeated modifier such as "Ctrl+Ctrl+A" is an error rather than being merged.
        if (mods.testFlag(mod))
            return {};
        mods |= mod;
    }
    const QStringView name = parts.last();
    Qt::Key key = Qt::Key_unknown;
    // Qt's key codes for ASCII letters and digits equal the upper-case character codes, so "m" and
    // "M" both become Qt::Key_M. The limit of 0x80 keeps out other letters, for which this branch
    // has no mapping.
    if (name.size() == 1 && name.at(0).isLetterOrNumber() && name.at(0).unicode() < 0x80) {
        key = static_cast<Qt::Key>(name.at(0).toUpper().unicode());
    } else if (name.size() >= 2 && name.at(0) == QLatin1Char('F')) {
        bool number = false;
        const int n = name.mid(1).toInt(&number);
        // The function keys have consecutive codes, so "F5" gives Key_F1 + 5 - 1, which is Key_F5.
        // A leading zero as in "F05" is refused, leaving one spelling for each key. A lone "F" has
        // already been taken as a letter above.
        if (number && n >= 1 && n <= 24 && !name.mid(1).startsWith(QLatin1Char('0')))
            key = static_cast<Qt::Key>(Qt::Key_F1 + n - 1);
    } else {
        for (const KeyName& k : kKeyNames) {
            if (name == QLatin1String(k.name))
                key = k.key;
        }
    }
    if (key == Qt::Key_unknown)
        return {};
    ok = true;
    return QKeyCombination(mods, key);
}

// The lines of a table without comments and blank lines, each with its line number.
QList<std::pair<int, QStringList>> TableLines(const QString& source)
{
    QList<std::pair<int, QStringList>> out;
    const QStringList lines = source.split(QLatin1Char('\n'));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString line = lines.at(n);
        // Tables with CRLF line ends would otherwise carry the carriage return into the last
        // field, where it would spoil a name or a text.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // A comment needs its # in the first column; after leading blanks the line counts as data.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Numbers count from 1 and include the skipped lines, so they match what an editor shows.
        // Empty fields are kept: "SEPARATOR" followed by a tab has two fields and fails the
        // parsers' count check. There is at least one field, so callers may read field 0
        // unchecked.
        out.append({static_cast<int>(n + 1), line.split(QLatin1Char('\t'))});
    }
    return out;
}

// Returns false in every case so that a parser can report and leave in one statement; a null error
// pointer just drops the message.
bool Fail(QString* error, int line, const QString& why)
{
    if (error)
        *error = QStringLiteral("line %1: %2").arg(line).arg(why);
    return false;
}

// On failure text stays untouched and the message carries the path instead of a line number.
bool ReadResource(const QString& path, QString& text, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    text = QString::fromUtf8(file.readAll());
    return true;
}

} // namespace

std::span<const CommandDesc> AllCommands()
{
    return kCommands;
}

QString CommandName(unsigned int nID)
{
    // The search finds the first id not below nID, so the match still has to be confirmed: 32800
    // is not listed and lands on 32801, which gives an empty name. An id above the last entry ends
    // at end(), which must be tested before it is read.
    const auto it = std::lower_bound(kCommands.begin(), kCommands.end(), nID,
                                     [](const CommandDesc& d, unsigned int id) { return d.nID < id; });
    return it != kCommands.end() && it->nID == nID ? QString::fromLatin1(it->name) : QString();
}

unsigned int CommandIdFromName(QStringView name)
{
    // The list is sorted by id, not by name, so this has to scan. Zero can stand for "not found"
    // because the listed ids start at 32772.
    for (const CommandDesc& d : kCommands) {
        if (name == QLatin1String(d.name))
            return d.nID;
    }
    return 0;
}

QList<QKeySequence> ParseAcceleratorKeys(QStringView text)
{
    QList<QKeySequence> out;
    if (text.trimmed().isEmpty())
        return out;
    for (QStringView one : text.split(QLatin1Char(','))) {
        bool ok = false;
        const QKeyCombination combo = ParseOneKey(one.trimmed(), ok);
        // One bad key discards the whole list, including keys already parsed, so a caller sees
        // either all keys or none. An empty piece, as after a trailing comma, is bad too.
        if (!ok)
            return {};
        out.append(QKeySequence(combo));
        // The table's Enter is either Enter key, as on the keyboards the program was written for.
        if (combo.key() == Qt::Key_Return)
            out.append(QKeySequence(QKeyCombination(combo.keyboardModifiers(), Qt::Key_Enter)));
    }
    return out;
}

bool ParseMenuTable(const QString& source, QList<MenuPopupDesc>& menu, QString* error)
{
    // Cleared first, so a repeated call replaces the old content. After an error the list holds
    // what was read before the bad line.
    menu.clear();
    for (const auto& [line, fields] : TableLines(source)) {
        const QString& head = fields.at(0);
        // POPUP and SEPARATOR are tested before the name lookup because they are not commands and
        // would be reported as unknown.
        if (head == QLatin1String("POPUP")) {
            if (fields.size() != 2 || fields.at(1).isEmpty())
                return Fail(error, line, QStringLiteral("a pop-up needs one text"));
            menu.append({fields.at(1), {}});
            continue;
        }
        // Items go to the pop-up opened last, and last() must not be called on an empty list.
        if (menu.isEmpty())
            return Fail(error, line, QStringLiteral("item before the first pop-up"));
        if (head == QLatin1String("SEPARATOR")) {
            if (fields.size() != 1)
                return Fail(error, line, QStringLiteral("a separator takes no text"));
            menu.last().items.append(MenuItemDesc{});
            continue;
        }
        const unsigned int id = CommandIdFromName(head);
        if (id == 0)
            return Fail(error, line, QStringLiteral("unknown command %1").arg(head));
        if (fields.size() != 2 || fields.at(1).isEmpty())
            return Fail(error, line, QStringLiteral("an item needs one text"));
        menu.last().items.append({id, fields.at(1)});
    }
    return true;
}

bool ParseAcceleratorTable(const QString& source, QList<AcceleratorDesc>& accelerators, QString* error)
{
    accelerators.clear();
    for (const auto& [line, fields] : TableLines(source)) {
        const unsigned int id = CommandIdFromName(fields.at(0));
        if (id == 0)
            return Fail(error, line, QStringLiteral("unknown command %1").arg(fields.at(0)));
        if (fields.size() != 2)
            return Fail(error, line, QStringLiteral("a command needs one key list"));
        const QList<QKeySequence> keys = ParseAcceleratorKeys(fields.at(1));
        if (keys.isEmpty())
            return Fail(error, line, QStringLiteral("bad keys %1").arg(fields.at(1)));
        // Compares the new line with all earlier ones. A command may have only one line, and a key
        // may not serve two commands, since Qt treats a shortcut shared by two active actions as
        // ambiguous and triggers neither. The added keypad Enter takes part in this check as well.
        for (const AcceleratorDesc& a : accelerators) {
            if (a.nID == id)
                return Fail(error, line, QStringLiteral("second line for %1").arg(fields.at(0)));
            for (const QKeySequence& k : keys) {
                if (a.sequences.contains(k))
                    return Fail(error, line, QStringLiteral("key %1 already used").arg(k.toString()));
            }
        }
        accelerators.append({id, fields.at(1), keys});
    }
    return true;
}

bool ParseToolbarTable(const QString& source, QList<ToolbarButtonDesc>& toolbar, QString* error)
{
    toolbar.clear();
    for (const auto& [line, fields] : TableLines(source)) {
        if (fields.at(0) == QLatin1String("SEPARATOR")) {
            if (fields.size() != 1)
                return Fail(error, line, QStringLiteral("a separator takes no fields"));
            toolbar.append(ToolbarButtonDesc{});
            continue;
        }
        const unsigned int id = CommandIdFromName(fields.at(0));
        if (id == 0)
            return Fail(error, line, QStringLiteral("unknown command %1").arg(fields.at(0)));
        // Two or three fields are accepted. A missing third field and an empty one both give an
        // empty tip, while the icon name must not be empty.
        if (fields.size() < 2 || fields.size() > 3 || fields.at(1).isEmpty())
            return Fail(error, line, QStringLiteral("a button needs an icon name and at most a tip"));
        toolbar.append({id, fields.at(1), fields.size() == 3 ? fields.at(2) : QString()});
    }
    return true;
}

bool LoadMenuTables(CMenuTables& tables, QString* error)
{
    QString menu, accel, toolbar;
    QString why;
    const auto note = [&](const char* file) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QLatin1String(file), why);
        return false;
    };
    // All three texts are read before any is parsed, so a resource that cannot be opened leaves
    // tables unchanged. A parse error later on can leave it partly replaced.
    if (!ReadResource(QStringLiteral(":/vm/menus/menu128.txt"), menu, error) ||
        !ReadResource(QStringLiteral(":/vm/menus/accel128.txt"), accel, error) ||
        !ReadResource(QStringLiteral(":/vm/menus/toolbar128.txt"), toolbar, error))
        return false;
    if (!ParseMenuTable(menu, tables.menu, &why))
        return note("menu128.txt");
    if (!ParseAcceleratorTable(accel, tables.accelerators, &why))
        return note("accel128.txt");
    if (!ParseToolbarTable(toolbar, tables.toolbar, &why))
        return note("toolbar128.txt");
    return true;
}
