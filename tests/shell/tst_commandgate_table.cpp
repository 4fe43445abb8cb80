// The command gate, one row per command: the state that opens it, and each condition of that state
// shown to be needed (dropping it closes the command), in every mode.
#include "common/fakeuiservices.h"
#include "link/datamgr.h"
#include "model/keyvaroconfig.h"
#include "model/velmorantdoc.h"
#include "platform/appstate.h"
#include "platform/ui/commands.h"
#include "platform/ui/commandset.h"
#include "shell/mainframe.h"
#include "shell/velmorantapp.h"
#include "support/apptestenv.h"
#include "ui/support/guitest.h"

#include <QSet>
#include <QTest>

namespace {

// The conditions the gate reads besides the mode.
enum Condition : unsigned int
{
    kPresent = 1u << 0, // a Keyvaro answers
    kSession = 1u << 1, // the link worker's session is established
    kPeek = 1u << 2,    // AllowMemoryPeek
    kPoke = 1u << 3,    // AllowMemoryPoke
    kMaint = 1u << 4,   // AllowMaintenanceMode
    kClp = 1u << 5,     // AllowCommandLineProtocol
    kTksupv = 1u << 6,  // the Keyvaro flag TksupvSupport
    kNewKy = 1u << 7,   // the Keyvaro flag NewKeyvaro
    kSnmp = 1u << 8,    // the Keyvaro capability SNMPSupport
    kGroups = 1u << 9,  // NumGroups > 0
    kUndo = 1u << 10,   // the frame's histories
    kRedo = 1u << 11,
    kBack = 1u << 12,
    kForward = 1u << 13,
    kCancel = 1u << 14,    // the active view can cancel changes
    kError = 1u << 15,     // a validation error waits
    kLoggingOn = 1u << 16, // the Keyvaro reported its logging on
    kMemory = 1u << 17,    // changed memory bytes of the selected unit
    // Bits 0 to 17 together, 0x3FFFF. A further condition needs the next bit and a larger shift
    // here, or eachCommand would neither drop it nor include it.
    kAllConditions = (1u << 18) - 1,
};

// Stands in for the main frame and answers from plain flags, which Apply sets from the condition
// bits. The application holds a pointer to it, so one object serves the tests in turn.
class CFakeGateFrame final : public ICommandGateFrame
{
public:
    bool CanUndo() const override { return undo; }
    bool CanRedo() const override { return redo; }
    bool CanGoBack() const override { return back; }
    bool CanGoForward() const override { return forward; }
    bool CanCancelChanges() override
    {
        // Counted because the test for cancelling changes has to prove that the question isn't
        // even asked outside online mode.
        ++cancelQuestions;
        return cancel;
    }

    bool undo = false;
    bool redo = false;
    bool back = false;
    bool forward = false;
    bool cancel = false;
    int cancelQuestions = 0;
};

// Takes every command: what it is offered is run here and logged.
class CEveryCommand final : public QObject, public ICmdTarget
{
public:
    // Returning true claims the command as handled, so a command which the gate lets through ends
    // here and is logged in order.
    bool OnCmdMsg(unsigned int nID) override
    {
        ran.append(nID);
        return true;
    }
    // Claims a handler for any id, so that an action stays disabled because of the gate and not
    // for want of a target.
    bool HasCmdHandler(unsigned int) override { return true; }
    QList<unsigned int> ran;
};

// The commands that a target of the program's chain runs today, and those of them whose state the
// frame decides itself.
const QSet<unsigned int> kHandled{
    ID_EDIT_UNDO,
    ID_EDIT_REDO,
    ID_VIEW_GO_BACK,
    ID_VIEW_GO_FORWARD,
    ID_EDIT_CANCEL_CHANGES,
    ID_VIEW_NAVIGATION_BAR,
    ID_VIEW_TOOLBAR,
    ID_VIEW_STATUS_BAR,
    ID_APP_EXIT,
    ID_HELP_FINDER,
    ID_HELP_USING,
    ID_DEFAULT_HELP,
    ID_CONTEXT_HELP,
    ID_APP_ABOUT,
    ID_HELP,
    ID_FILE_PRINT_SETUP,
    ID_VIEW_CONFIGURATION,
    ID_VIEW_SNMP_CONFIGURATION,
    ID_FILE_PARTIAL_SAVE,
    ID_TRUNK_DEFINITIONS,
    ID_TRUNK_SUMMARY,
    ID_TRUNK_OPTIONS,
    ID_TRUNK_INSPECT,
    ID_INTERCOM_SETUP,
    ID_INTERCOM_STATUS,
    ID_INTERCOM_ALPHAS,
    ID_INTERCOM_GROUPS,
    ID_INTERCOM_REFRESH_ALPHAS,
    ID_DIAGNOSTICS_STATUS,
    ID_DIAGNOSTICS_COMMAND_LINE_PROTOCOL,
    ID_DIAGNOSTICS_EXAMINE_MEMORY,
    ID_DIAGNOSTICS_EXAMINE_MEMORY_ANY,
    ID_DIAGNOSTICS_VIEW_LOG_FILE,
    ID_VIEW_REFRESH,
    ID_TRUNK_CLEAR_ALLOCATIONS,
    ID_TRUNK_SET_MAINTENANCE_MODE,
    ID_TRUNK_CLEAR_MAINTENANCE_MODE,
    ID_DIAGNOSTICS_LOGGING_ON,
    ID_DIAGNOSTICS_LOGGING_OFF,
    ID_DIAGNOSTICS_TOGGLE_LOGGING,
    ID_HELP_ERROR_INFORMATION,
    ID_VIEW_COMMUNICATION_STATUS,
    ID_DIAGNOSTICS_VERSION,
    ID_FILE_NEW,
    ID_FILE_OPEN,
    ID_FILE_MERGE,
    ID_ONLINE_LOAD_FILE,
    ID_FILE_SAVE,
    ID_FILE_SAVE_AS,
    ID_HELP_RELEASE_NOTES,
    ID_ONLINE_CONNECT,
    ID_ONLINE_SEND_FILE,
    ID_ONLINE_SEND_CHANGES,
    ID_ONLINE_ABORT_CHANGES,
};
// The commands of the start screen's views (the trunk definitions with its filter pane), which the
// frame's chain routes to as well.
const QSet<unsigned int> kStartScreenHandled{
    ID_EDIT_COPY, ID_EDIT_CUT, ID_EDIT_PASTE, ID_EDIT_SELECT_ALL, ID_FILE_PRINT, ID_FILE_PRINT_DIRECT,
    ID_FILE_PRINT_PREVIEW, ID_FILTER_GO, ID_ITEM_ACTIVATE, ID_ITEM_CONTEXT_MENU, ID_TRUNK_CLEAR_ALLOCATIONS,
    ID_TRUNK_SET_MAINTENANCE_MODE, ID_TRUNK_CLEAR_MAINTENANCE_MODE};
// What the start screen's panes enable themselves: Ctrl+Enter is always the filter pane's.
const QSet<unsigned int> kPaneDecides{ID_FILTER_GO};
// These are enabled whatever the gate says. ID_APP_EXIT, for one, is closed by the gate in
// eachCommand_data and yet expected to be enabled under the real frame.
const QSet<unsigned int> kFrameDecides{
    ID_VIEW_NAVIGATION_BAR, ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, ID_APP_EXIT,
    ID_HELP_FINDER,         ID_HELP_USING,   ID_DEFAULT_HELP,    ID_CONTEXT_HELP};

// Pairs a mode with the letter that stands for it in the modes column: "FO" would mean open in
// file and online mode and closed while connecting.
struct Mode
{
    AppMode mode;
    char letter;
};
constexpr Mode kModes[] = {{MODE_FILE, 'F'}, {MODE_ONLINE, 'O'}, {MODE_CONNECTING, 'C'}};

} // namespace

// One application and one data manager serve the whole class, so state carries over from row to
// row. Tests therefore call Apply before they ask the gate, and those that exchange the gate frame
// put m_frame back.
class TestCommandGateTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void eachCommand_data();
    void eachCommand();
    void withoutFrameHistoriesStayClosed();
    void loggingOffCountsAsNotOn();
    void cancelChangesAsksTheViewOnlyWhenOnline();
    void gatePassFollowsTheApplication();
    void onlyHandledCommandsOpen_data();
    void onlyHandledCommandsOpen();

private:
    // Brings the application, its settings, the data manager, the global configuration and the
    // fake frame into the state the mask describes. Bits that aren't set are actively switched
    // off.
    void Apply(unsigned int conditions, AppMode mode);

    // Declared first so that the fake user interface is in place before the application is built
    // and outlives it.
    vm::test::CScopedFakeUi m_ui;
    std::unique_ptr<CKYDataMgr> m_dataMgr;
    std::unique_ptr<CVelmorantApp> m_app;
    CFakeGateFrame m_frame;
};

void TestCommandGateTable::initTestCase()
{
    // The profile has to be renewed before LoadSettings reads from it, so that settings of an
    // earlier run don't count.
    apptest::FreshProfile();
    m_dataMgr = std::make_unique<CKYDataMgr>(vm::test::AppState());
    m_app = std::make_unique<CVelmorantApp>(*m_dataMgr);
    m_app->LoadSettings();
    m_app->SetGateFrame(&m_frame);
}

void TestCommandGateTable::cleanupTestCase()
{
    // The application was built on a reference to the data manager and has to go first.
    m_app.reset();
    m_dataMgr.reset();
}

// Writes each condition in both directions, since the previous call may have left it on.
// Apply(kPresent | kSession, MODE_FILE), for example, also closes the histories, empties the
// capabilities and drops a waiting error.
void TestCommandGateTable::Apply(unsigned int c, AppMode mode)
{
    m_app->SetMode(mode);
    m_app->SetControllerPresent(c & kPresent);
    m_dataMgr->SetSessionState((c & kSession) ? SESSION_READY : SESSION_IDLE);
    CSettings& s = m_app->Settings();
    s.AllowMemoryPeek = c & kPeek;
    s.AllowMemoryPoke = c & kPoke;
    s.AllowMaintenanceMode = c & kMaint;
    s.AllowCommandLineProtocol = c & kClp;
    // The configuration is global to the program, not part of m_app, so it too keeps its values
    // between tests until they are set here.
    CKeyvaroConfig& config = theKeyvaroConfig();
    // Both flags go into a single SetFlags call; setting them one after the other could lose the
    // first.
    config.SetFlags(static_cast<std::uint16_t>(((c & kTksupv) ? CKeyvaroConfig::TksupvSupport : 0) |
                                               ((c & kNewKy) ? CKeyvaroConfig::NewKeyvaro : 0)));
    config.SetCapabilities((c & kSnmp) ? CKeyvaroConfig::SNMPSupport : 0);
    // The condition is merely "more than none"; 20 is an example of a count above 0.
    config.SetNumGroups((c & kGroups) ? 20 : 0);
    // The masked value is a number such as 1024 for kUndo; storing it in a bool makes it true.
    m_frame.undo = c & kUndo;
    m_frame.redo = c & kRedo;
    m_frame.back = c & kBack;
    m_frame.forward = c & kForward;
    m_frame.cancel = c & kCancel;
    // Cleared in any case, because an error reported by an earlier call would still be waiting
    // when kError isn't set.
    m_app->Services().ClearLastError();
    if (c & kError)
        m_app->Services().ReportValidationError(3, QStringLiteral("an error"), false);
    // Without the bit the state is -1 and not 0. The value 0 gets its own check in
    // loggingOffCountsAsNotOn.
    m_app->SetLogging((c & kLoggingOn) ? 1 : -1);
    // One changed byte is enough for kMemory, and passing a zero mask takes the mark away again.
    m_dataMgr->SetByteChanged(5, c & kMemory);
}

// Each row gives a command, the conditions it needs, those that close it, and the letters of the
// modes in which it can be open. A command added to the gate needs a row here to be checked
// condition by condition.
void TestCommandGateTable::eachCommand_data()
{
    QTest::addColumn<unsigned int>("nID");
    QTest::addColumn<unsigned int>("required");
    QTest::addColumn<unsigned int>("forbidden");
    QTest::addColumn<QString>("modes");

    // The forbidden mask comes last and defaults to none, since a single command,
    // ID_DIAGNOSTICS_LOGGING_ON, uses it.
    const auto row = [](unsigned int nID, unsigned int required, const char* modes,
                        unsigned int forbidden = 0) {
        // Ids without a name, as may be the case for 12345, are shown by their number so that the
        // row can still be told apart.
        const QString name = CommandName(nID).isEmpty() ? QString::number(nID) : CommandName(nID);
        QTest::newRow(qPrintable(name)) << nID << required << forbidden << QString::fromLatin1(modes);
    };
    for (unsigned int nID : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_PARTIAL_SAVE,
                             ID_FILE_PRINT, ID_FILE_PRINT_DIRECT, ID_FILE_PRINT_PREVIEW, ID_FILE_PRINT_SETUP,
                             ID_VIEW_REFRESH, ID_VIEW_CONFIGURATION, ID_VIEW_COMMUNICATION_STATUS,
                             ID_DIAGNOSTICS_VIEW_LOG_FILE, ID_APP_ABOUT, ID_HELP, ID_HELP_RELEASE_NOTES})
        row(nID, 0, "FOC");
    row(ID_FILE_MERGE, 0, "F");
    // Connecting makes sense from file mode alone, and it needs both a Keyvaro that answers and an
    // established session; either one by itself leaves the command closed.
    row(ID_ONLINE_CONNECT, kPresent | kSession, "F");
    for (unsigned int nID :
         {ID_ONLINE_LOAD_FILE, ID_ONLINE_SEND_FILE, ID_ONLINE_SEND_CHANGES, ID_ONLINE_ABORT_CHANGES,
          ID_DIAGNOSTICS_STATUS, ID_DIAGNOSTICS_EXAMINE_MEMORY_ANY, ID_DIAGNOSTICS_CLEAR_ERRORS,
          ID_DIAGNOSTICS_CLEAR_STANDBY_ERRORS, ID_INTERCOM_CLEAR_ERRORS, ID_TRUNK_CLEAR_ALLOCATIONS})
        row(nID, 0, "O");
    row(ID_EDIT_CANCEL_CHANGES, kCancel, "O");
    row(ID_EDIT_UNDO, kUndo, "FOC");
    row(ID_EDIT_REDO, kRedo, "FOC");
    row(ID_VIEW_GO_BACK, kBack, "FOC");
    row(ID_VIEW_GO_FORWARD, kForward, "FOC");
    row(ID_HELP_ERROR_INFORMATION, kError, "FOC");
    // Offline editing: the setup screens need no link.
    row(ID_TRUNK_DEFINITIONS, 0, "FOC");
    row(ID_TRUNK_OPTIONS, 0, "FOC");
    row(ID_INTERCOM_SETUP, 0, "FOC");
    row(ID_INTERCOM_ALPHAS, 0, "FOC");
    row(ID_TRUNK_SUMMARY, 0, "O");
    row(ID_TRUNK_INSPECT, 0, "O");
    row(ID_INTERCOM_STATUS, 0, "O");
    row(ID_INTERCOM_REFRESH_ALPHAS, 0, "O");
    row(ID_INTERCOM_GROUPS, kGroups, "FOC");
    row(ID_TRUNK_SET_MAINTENANCE_MODE, kMaint | kTksupv, "O");
    row(ID_TRUNK_CLEAR_MAINTENANCE_MODE, kMaint | kTksupv, "O");
    row(ID_DIAGNOSTICS_COMMAND_LINE_PROTOCOL, kClp | kNewKy, "O");
    row(ID_DIAGNOSTICS_EXAMINE_MEMORY, kPeek, "O");
    // Two different things must come together: the setting that allows poking and at least one
    // changed byte to write.
    row(ID_DIAGNOSTICS_WRITE_MEMORY_CHANGES, kPoke | kMemory, "O");
    row(ID_DIAGNOSTICS_VERSION, kPresent, "FOC");
    row(ID_DIAGNOSTICS_TOGGLE_LOGGING, kPresent, "FOC");
    // The one row with a forbidden condition: once logging is reported on, switching it on is
    // closed, and the next row opens switching it off instead.
    row(ID_DIAGNOSTICS_LOGGING_ON, kPresent, "FOC", kLoggingOn);
    row(ID_DIAGNOSTICS_LOGGING_OFF, kPresent | kLoggingOn, "FOC");
    row(ID_VIEW_SNMP_CONFIGURATION, kSnmp, "FOC");
    // Commands the gate never opens: their targets decide them, or nothing may run them.
    for (unsigned int nID : std::initializer_list<unsigned int>{
             ID_EDIT_COPY, ID_EDIT_CUT, ID_EDIT_PASTE, ID_APP_EXIT, ID_VIEW_TOOLBAR, ID_VIEW_NAVIGATION_BAR,
             ID_FILTER_NEXT, ID_ITEM_ACTIVATE, ID_HELP_FINDER, ID_HELP_USING, ID_CONTEXT_HELP, 0u, 12345u})
        row(nID, kAllConditions, "");
}

// Proves that the required set is both enough and necessary. For ID_ONLINE_CONNECT in file mode,
// the mask 0x3 opens the command, 0x2 (no Keyvaro) and 0x1 (no session) each close it, and all
// conditions together open it again. In online and connecting mode 0x3 must leave it closed.
void TestCommandGateTable::eachCommand()
{
    QFETCH(unsigned int, nID);
    QFETCH(unsigned int, required);
    QFETCH(unsigned int, forbidden);
    QFETCH(QString, modes);

    for (const Mode& m : kModes) {
        const bool expected = modes.contains(QLatin1Char(m.letter));
        Apply(required, m.mode);
        QVERIFY2(m_app->IsCommandEnabled(nID) == expected,
                 qPrintable(QStringLiteral("mode %1").arg(m.letter)));
        // Only the low 16 bits of the id count.
        QCOMPARE(m_app->IsCommandEnabled(nID | 0x70000u), expected);
        // In a mode that isn't listed, the command is already shown to be closed with its required
        // conditions met. Dropping one more would prove nothing.
        if (!expected)
            continue;
        // Walks through the bits one at a time and stops when the bit leaves the mask: 1 << 18 has
        // nothing in common with kAllConditions.
        for (unsigned int bit = 1; bit & kAllConditions; bit <<= 1) {
            if (required & bit) {
                // Takes away this condition and leaves the other required ones met, so a closed
                // command can be put down to this bit.
                Apply(required & ~bit, m.mode);
                QVERIFY2(!m_app->IsCommandEnabled(nID),
                         qPrintable(QStringLiteral("without 0x%1").arg(bit, 0, 16)));
            }
            if (forbidden & bit) {
                // Adds the forbidden condition to an otherwise sufficient state, which must close
                // the command.
                Apply(required | bit, m.mode);
                QVERIFY2(!m_app->IsCommandEnabled(nID),
                         qPrintable(QStringLiteral("with 0x%1").arg(bit, 0, 16)));
            }
        }
        // Conditions beyond the required ones never close a command.
        Apply(kAllConditions & ~forbidden, m.mode);
        QVERIFY(m_app->IsCommandEnabled(nID));
    }
}

// With no frame there is no one to ask about histories or changes, so the five commands that
// depend on it must be closed even though everything else is met.
void TestCommandGateTable::withoutFrameHistoriesStayClosed()
{
    Apply(kAllConditions, MODE_ONLINE);
    m_app->SetGateFrame(nullptr);
    for (unsigned int nID :
         {ID_EDIT_UNDO, ID_EDIT_REDO, ID_VIEW_GO_BACK, ID_VIEW_GO_FORWARD, ID_EDIT_CANCEL_CHANGES})
        QVERIFY2(!m_app->IsCommandEnabled(nID), qPrintable(CommandName(nID)));
    // The later tests share m_app and need the fake frame again. Undo opening at once shows that
    // the frame was the sole obstacle.
    m_app->SetGateFrame(&m_frame);
    QVERIFY(m_app->IsCommandEnabled(ID_EDIT_UNDO));
}

void TestCommandGateTable::loggingOffCountsAsNotOn()
{
    Apply(kPresent, MODE_ONLINE);
    // Replaces the -1 that Apply has set. A reported "off" must open switching on and close
    // switching off, just as an unknown state does.
    m_app->SetLogging(0);
    QVERIFY(m_app->IsCommandEnabled(ID_DIAGNOSTICS_LOGGING_ON));
    QVERIFY(!m_app->IsCommandEnabled(ID_DIAGNOSTICS_LOGGING_OFF));
}

// The mode must be looked at before the view is asked. The counter proves the order: no question
// in file mode, exactly one for the single request in online mode.
void TestCommandGateTable::cancelChangesAsksTheViewOnlyWhenOnline()
{
    Apply(kCancel, MODE_FILE);
    m_frame.cancelQuestions = 0;
    QVERIFY(!m_app->IsCommandEnabled(ID_EDIT_CANCEL_CHANGES));
    QCOMPARE(m_frame.cancelQuestions, 0);
    m_app->SetMode(MODE_ONLINE);
    QVERIFY(m_app->IsCommandEnabled(ID_EDIT_CANCEL_CHANGES));
    QCOMPARE(m_frame.cancelQuestions, 1);
}

// Follows a state change from the application through the gate to the menu actions and to
// dispatching, using the real menu tables and a target that accepts everything.
void TestCommandGateTable::gatePassFollowsTheApplication()
{
    CMenuTables tables;
    QVERIFY(LoadMenuTables(tables, nullptr));
    CCommandSet commands(tables);
    CCommandGate gate(commands);
    // The application plays two parts: it answers whether a command is open, and on the next line
    // it also becomes a target on the command route.
    gate.SetGate(m_app.get());
    gate.Router().SetTarget(CmdRoute::Application, m_app.get());

    CEveryCommand everyCommand;
    gate.Router().SetTarget(CmdRoute::Document, &everyCommand);

    Apply(0, MODE_FILE);
    // The actions are brought up to date by this pass, so it has to run after a change of state
    // and before isEnabled is read.
    gate.UpdatePass();
    QVERIFY(commands.Action(ID_TRUNK_DEFINITIONS)->isEnabled());
    QVERIFY(!commands.Action(ID_TRUNK_SUMMARY)->isEnabled());
    QVERIFY(commands.Action(ID_APP_ABOUT)->isEnabled());

    // Only the mode changes; the other conditions stay off. Trunk summary opens and merging
    // closes, the reverse of file mode.
    m_app->SetMode(MODE_ONLINE);
    gate.UpdatePass();
    QVERIFY(commands.Action(ID_TRUNK_SUMMARY)->isEnabled());
    QVERIFY(!commands.Action(ID_FILE_MERGE)->isEnabled());
    // A closed command is never dispatched.
    QVERIFY(!gate.Dispatch(ID_FILE_MERGE));
    // Checked before the permitted command is sent, so that the log can't hide a command that
    // slipped through.
    QVERIFY(everyCommand.ran.isEmpty());
    QVERIFY(gate.Dispatch(ID_TRUNK_SUMMARY));
    QCOMPARE(everyCommand.ran, QList<unsigned int>{ID_TRUNK_SUMMARY});
}

// Adds two rows for each command of the table, file and online mode; connecting isn't covered
// here. The mode is stored as int and cast back in the test.
void TestCommandGateTable::onlyHandledCommandsOpen_data()
{
    QTest::addColumn<unsigned int>("nID");
    QTest::addColumn<int>("mode");
    for (const CommandDesc& d : AllCommands()) {
        QTest::addRow("%s FILE", d.name) << d.nID << int(MODE_FILE);
        QTest::addRow("%s ONLINE", d.name) << d.nID << int(MODE_ONLINE);
    }
}

// The program's own chain (frame, application): a command that nothing runs is never enabled, and
// one that something runs follows the gate, with every condition of the gate met.
void TestCommandGateTable::onlyHandledCommandsOpen()
{
    QFETCH(unsigned int, nID);
    QFETCH(int, mode);
    CMenuTables tables;
    QVERIFY(LoadMenuTables(tables, nullptr));
    CCommandSet commands(tables);
    CCommandGate gate(commands);
    gate.SetGate(m_app.get());
    gate.Router().SetTarget(CmdRoute::Application, m_app.get());
    // Declared outside the inner block because the frame is built on it: the frame must be gone
    // before the document is.
    CVelmorantDoc doc(m_dataMgr->AppState());
    QVERIFY(doc.CreateDefaultSetup());
    {
        CMainFrame frame(FrameServices{*m_app, commands, gate, doc});
        // With all conditions met, an action can only be disabled by its mode, by a forbidden
        // condition or for want of a handler.
        Apply(kAllConditions, static_cast<AppMode>(mode));
        gate.UpdatePass();

        // Two hand-kept lists say what has a handler. The next check compares them with the real
        // chain in both directions, so adding or removing a handler means changing a list as well.
        const bool handled = kHandled.contains(nID) || kStartScreenHandled.contains(nID);
        QCOMPARE(gate.Router().HasHandler(nID), handled);
        // A handler alone isn't enough. ID_DIAGNOSTICS_LOGGING_ON has one, but kAllConditions
        // includes kLoggingOn, so the gate closes it and the action is expected to be disabled;
        // ID_FILTER_GO is expected to be enabled because its pane decides.
        const bool expected = handled && (kFrameDecides.contains(nID) || kPaneDecides.contains(nID) ||
                                          m_app->IsCommandEnabled(nID));
        QCOMPARE(commands.Action(nID)->isEnabled(), expected);
        if (!handled)
            QVERIFY(!gate.Dispatch(nID));
    }
    // Runs after the real frame is destroyed, so that the application is left with the fake one
    // for the next row.
    m_app->SetGateFrame(&m_frame);
}

VM_GUI_TEST_MAIN(TestCommandGateTable)
#include "tst_commandgate_table.moc"
