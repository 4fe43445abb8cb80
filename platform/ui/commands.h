// Command ids of the main window (menu 128, accelerators 128, toolbar 128 and the commands that are
// only posted), their names, and the readers of the menu, accelerator and toolbar tables in res/menus/.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringView>
#include <span>

enum CommandId : unsigned int
{
    ID_FILE_MERGE = 32772,
    ID_FILE_PARTIAL_SAVE = 32773,
    ID_ONLINE_CONNECT = 32774,
    ID_ONLINE_LOAD_FILE = 32775,
    ID_ONLINE_SEND_FILE = 32776,
    ID_ONLINE_SEND_CHANGES = 32777,
    ID_ONLINE_ABORT_CHANGES = 32778,
    ID_VIEW_REFRESH = 32779,
    ID_VIEW_GO_FORWARD = 32780,
    ID_VIEW_GO_BACK = 32781,
    ID_VIEW_CONFIGURATION = 32782,
    ID_EDIT_CANCEL_CHANGES = 32788,
    ID_TRUNK_DEFINITIONS = 32789,
    ID_TRUNK_SUMMARY = 32790,
    ID_TRUNK_OPTIONS = 32791,
    ID_TRUNK_INSPECT = 32792,
    ID_TRUNK_SET_MAINTENANCE_MODE = 32793,
    ID_TRUNK_CLEAR_MAINTENANCE_MODE = 32794,
    ID_INTERCOM_SETUP = 32795,
    ID_INTERCOM_STATUS = 32796,
    ID_INTERCOM_ALPHAS = 32797,
    ID_INTERCOM_GROUPS = 32798,
    ID_DIAGNOSTICS_STATUS = 32799,
    ID_DIAGNOSTICS_COMMAND_LINE_PROTOCOL = 32801,
    ID_DIAGNOSTICS_EXAMINE_MEMORY = 32802,
    ID_DIAGNOSTICS_EXAMINE_MEMORY_ANY = 32803,
    ID_DIAGNOSTICS_VERSION = 32804,
    ID_DIAGNOSTICS_WRITE_MEMORY_CHANGES = 32805,
    ID_DIAGNOSTICS_LOGGING_OFF = 32806,
    ID_DIAGNOSTICS_LOGGING_ON = 32807,
    ID_DIAGNOSTICS_TOGGLE_LOGGING = 32808,
    ID_DIAGNOSTICS_VIEW_LOG_FILE = 32809,
    ID_DIAGNOSTICS_CLEAR_ERRORS = 32820,
    ID_DIAGNOSTICS_CLEAR_STANDBY_ERRORS = 32821,
    ID_INTERCOM_CLEAR_ERRORS = 32822,
    ID_TRUNK_CLEAR_ALLOCATIONS = 32823,
    ID_VIEW_NAVIGATION_BAR = 32911,
    ID_HELP_ERROR_INFORMATION = 32912,
    ID_FILTER_NEXT = 32923,
    ID_FILTER_PREVIOUS = 32924,
    ID_FILTER_GO = 32925,
    ID_ITEM_ACTIVATE = 32926,
    ID_ITEM_CONTEXT_MENU = 32927,
    ID_HELP_RELEASE_NOTES = 32928,
    ID_VIEW_COMMUNICATION_STATUS = 32930,
    ID_INTERCOM_REFRESH_ALPHAS = 32932,
    ID_VIEW_SNMP_CONFIGURATION = 32934,
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_DIRECT = 57608,
    ID_FILE_PRINT_PREVIEW = 57609,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_SELECT_ALL = 57642,
    ID_EDIT_UNDO = 57643,
    ID_EDIT_REDO = 57644,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_HELP_FINDER = 57667,
    ID_HELP_USING = 57668,
    ID_CONTEXT_HELP = 57669,
    ID_HELP = 57670,
    ID_DEFAULT_HELP = 57671,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
};

struct CommandDesc
{
    unsigned int nID;
    const char* name;
};

// Every command id above with its name ("ID_FILE_OPEN"), in ascending id order.
std::span<const CommandDesc> AllCommands();
// The name of a command id; empty for an id that is not listed.
QString CommandName(unsigned int nID);
// The id of a command name; 0 for a name that is not listed.
unsigned int CommandIdFromName(QStringView name);

// One item of a pop-up of the main menu; nID 0 is a separator.
struct MenuItemDesc
{
    unsigned int nID = 0;
    QString text;
};

struct MenuPopupDesc
{
    QString text;
    QList<MenuItemDesc> items;
};

// The keys of one command, as the table writes them ("Alt+Backspace, Ctrl+Z") and as key sequences.
struct AcceleratorDesc
{
    unsigned int nID = 0;
    QString keys;
    QList<QKeySequence> sequences;
};

// One toolbar button; nID 0 is a separator. icon names the icon (see ToolbarIcon), tip a tool tip for
// commands without a menu item (empty: the menu text serves).
struct ToolbarButtonDesc
{
    unsigned int nID = 0;
    QString icon;
    QString tip;
};

struct CMenuTables
{
    QList<MenuPopupDesc> menu;
    QList<AcceleratorDesc> accelerators;
    QList<ToolbarButtonDesc> toolbar;
};

// Reads key names as the accelerator table writes them: modifiers Ctrl, Shift and Alt joined by "+"
// to one key (a letter, a digit, F1-F24, Backspace, Delete, Insert, Enter, Space, Left, Right, Up,
// Down, PgUp, PgDn, Home, End, Esc, Tab); several keys are separated by ", ". Enter stands for both
// Enter keys. Returns an empty list for a text that does not parse.
QList<QKeySequence> ParseAcceleratorKeys(QStringView text);

// The readers of the three tables; each returns false and names the first bad line in error.
bool ParseMenuTable(const QString& source, QList<MenuPopupDesc>& menu, QString* error);
bool ParseAcceleratorTable(const QString& source, QList<AcceleratorDesc>& accelerators, QString* error);
bool ParseToolbarTable(const QString& source, QList<ToolbarButtonDesc>& toolbar, QString* error);

// Loads the tables from the resources (menus/menu128.txt, accel128.txt, toolbar128.txt).
bool LoadMenuTables(CMenuTables& tables, QString* error);
