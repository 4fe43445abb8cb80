#include "common/fakeuiservices.h"
#include "common/testenv.h"
#include "model/hints.h"
#include "model/velmorantdoc.h"
#include "platform/ui/commands.h"
#include "shell/history.h"
#include "shell/screenview.h"
#include "shell/stack.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <array>
#include <climits>

using vm::test::CScopedFakeUi;

namespace {

constexpr CObjSpec kPlain(0, 0, FLD_OBJECT);

CGroupSpec GroupName(int nGroup)
{
    return CGroupSpec(nGroup, FLD_GROUP_NAME);
}

CContext Context(int kind, int word0)
{
    CContext context(kind);
    context.m_state[0] = word0;
    return context;
}

// The grid view of the screen shown, as the undo records reach it.
class CFakeGridView final : public IScreenView
{
public:
    struct Selection
    {
        CObjSpec object;
        bool bRestoreFocus;
    };

    void OnInitialUpdate() override {}
    void SelectGridCell(const CObjSpec& object, const CObjSpec&, bool bRestoreFocus) override
    {
        selections.append({object, bRestoreFocus});
    }
    void InvalidateGridView() override { ++invalidations; }
    bool IsDropMove() const override { return bDropMove; }

    QList<Selection> selections;
    int invalidations = 0;
    bool bDropMove = false;
};

// The frame as the histories see it: the screens' contexts as the program starts them, the screen
// shown with its grid view, and a log of the screen moves asked for. The histories move between
// screens without recording history, so a switch or a push through the host is logged as a fault.
// A context asked for outside 0-11 is counted.
class CFakeScreenHost final : public IScreenHost
{
public:
    CFakeScreenHost()
    {
        for (int kind = 0; kind < NUM_VIEWS; ++kind) {
            contexts[kind] = CContext(kind);
            if (kind == VIEW_TRUNK_DEFINITIONS || kind == VIEW_TRUNK_SUMMARY || kind == VIEW_TRUNK_INSPECT)
                contexts[kind].m_state.fill(0);
        }
    }

    int GetCurrentScreen() const override { return current; }
    CContext* GetContext(int kind) override
    {
        if (kind < 0 || kind >= NUM_VIEWS) {
            ++badKinds;
            return nullptr;
        }
        return &contexts[kind];
    }
    void ShowScreen(int kind, bool bForce) override
    {
        shows.append(QString::number(kind) + (bForce ? "!" : ""));
        if (kind >= 0 && kind < NUM_VIEWS)
            current = kind;
    }
    void SwitchScreen(int kind) override { shows.append(QStringLiteral("switch %1").arg(kind)); }
    void PushHistory(const CContext& context) override
    {
        shows.append(QStringLiteral("push %1").arg(context.m_nKind));
    }
    IScreenView* GetActiveView() const override { return bGridShown ? &grid : nullptr; }

    CContext& Current() { return contexts.at(current); }

    std::array<CContext, NUM_VIEWS> contexts;
    int current = VIEW_TRUNK_DEFINITIONS;
    QStringList shows;
    int badKinds = 0;
    mutable CFakeGridView grid;
    bool bGridShown = true;
};

// A default setup with the histories installed as its undo host.
struct Session
{
    Session() { doc.CreateDefaultSetup(); }

    CFakeScreenHost screens;
    CFrameHistory history{screens};
    CVelmorantDoc doc{vm::test::AppState()};

    // What the frame does on a screen command: the state left behind goes onto the back history.
    void SwitchScreen(int kind)
    {
        if (kind != screens.current)
            history.PushHistory(screens.Current());
        screens.current = kind;
    }

    // Group names 1-3 and intercom 2's 4-character name, "-" when blank, "*" when modified.
    QString State() const
    {
        QStringList fields;
        const auto add = [&](const CObjSpec& spec) {
            // Blank names show as blanks (intercoms) or dashes (groups).
            const QString text = doc.GetCellText(spec).trimmed();
            const bool bBlank = text.count('-') == text.size();
            fields.append((bBlank ? QStringLiteral("-") : text) + (doc.IsFieldModified(spec) ? "*" : ""));
        };
        for (int nGroup = 1; nGroup <= 3; ++nGroup)
            add(GroupName(nGroup));
        add(CIcomSpec(2, FLD_ICOM_NAME4));
        return fields.join(',');
    }

    QString Screen() const
    {
        return QStringLiteral("%1:%2")
            .arg(screens.current)
            .arg(screens.contexts.at(screens.current).m_state[0]);
    }

    QString Stacks() const
    {
        return QStringLiteral("%1/%2/%3/%4")
            .arg(history.GetUndoStack().GetCount())
            .arg(history.GetRedoStack().GetCount())
            .arg(history.GetBackStack().GetCount())
            .arg(history.GetForwardStack().GetCount());
    }

    // Runs one step of a script; an empty answer when it ran as expected, else what went wrong.
    //   gN=T  name group N T      iN=T  name intercom N T (4 characters)   [ ]  open / close a group
    //   u r b f  Undo, Redo, Go Back, Go Forward   sK  switch to screen K
    //   wV  the screen's word 0 becomes V, its state before recorded   h  record the state unchanged
    QString Run(const QString& token)
    {
        const QChar op = token.front();
        const QString arg = token.mid(1);
        if (op == 'g' || op == 'i') {
            const int n = arg.section('=', 0, 0).toInt();
            const CObjSpec spec = op == 'g' ? CObjSpec(GroupName(n)) : CObjSpec(CIcomSpec(n, FLD_ICOM_NAME4));
            return doc.SetCellText(spec, arg.section('=', 1), true, kPlain) ? QString() : "refused " + token;
        }
        static const QHash<QChar, unsigned int> commands = {
            {'u', ID_EDIT_UNDO}, {'r', ID_EDIT_REDO}, {'b', ID_VIEW_GO_BACK}, {'f', ID_VIEW_GO_FORWARD}};
        if (commands.contains(op))
            return history.OnCmdMsg(commands.value(op), doc) ? QString() : "not routed " + token;
        if (op == '[' || op == ']')
            history.GroupUndo(op == '[');
        else if (op == 's')
            SwitchScreen(arg.toInt());
        else if (op == 'w' || op == 'h') {
            history.PushHistory(screens.Current());
            if (op == 'w')
                screens.Current().m_state[0] = arg.toInt();
        } else
            return "bad token " + token;
        return {};
    }
};

} // namespace

class TestHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stack_data();
    void stack();
    void stackRemoveIf();
    void sequences_data();
    void sequences();
    void undoHistoryBounded();
    void backHistoryBounded();
    void pasteIsOneStep();
    void kindsRangeChecked_data();
    void kindsRangeChecked();
    void noCurrentScreen();
    void clearing_data();
    void clearing();
    void commands();
    void removeUndoRecords();
    void installsItself();
};

void TestHistory::stack_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("pushes");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("oldest");

    QTest::newRow("below the limit") << 200 << 5 << 5 << 0;
    QTest::newRow("at the limit") << 200 << 200 << 200 << 0;
    QTest::newRow("one beyond drops the oldest") << 200 << 201 << 200 << 1;
    QTest::newRow("far beyond") << 200 << 1000 << 200 << 800;
    QTest::newRow("limit 0 holds one") << 0 << 3 << 1 << 2;
}

void TestHistory::stack()
{
    QFETCH(int, limit);
    QFETCH(int, pushes);
    QFETCH(int, count);
    QFETCH(int, oldest);

    CStack<std::unique_ptr<int>> stack(limit);
    QVERIFY(!stack.Top());
    QVERIFY(!stack.Pop());
    for (int i = 0; i < pushes; ++i)
        stack.Push(std::make_unique<int>(i));
    QCOMPARE(stack.GetCount(), count);
    QCOMPARE(**stack.Top(), pushes - 1);
    QCOMPARE(*stack.At(count - 1), oldest);
    // Newest first, down to the oldest kept.
    for (int i = pushes - 1; i >= oldest; --i) {
        std::optional<std::unique_ptr<int>> entry = stack.Pop();
        QVERIFY(entry);
        QCOMPARE(**entry, i);
    }
    QVERIFY(stack.IsEmpty());
    QVERIFY(!stack.Pop());

    stack.Push(std::make_unique<int>(7));
    stack.Clear();
    QVERIFY(stack.IsEmpty());
}

void TestHistory::stackRemoveIf()
{
    CStack<int> stack(4);
    for (int i = 0; i < 6; ++i)
        stack.Push(i);
    QCOMPARE(stack.RemoveIf([](int& n) { return n % 2 == 0; }), 2);
    QCOMPARE(stack.GetCount(), 2);
    QCOMPARE(stack.At(0), 5);
    QCOMPARE(stack.At(1), 3);
    // Room freed by removal is used before the oldest is pushed out again.
    stack.Push(6);
    stack.Push(7);
    QCOMPARE(stack.GetCount(), 4);
    QCOMPARE(stack.At(3), 3);
}

void TestHistory::sequences_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("stacks"); // undo/redo/back/forward
    QTest::addColumn<QStringList>("shows");

    const QString blank = "-,-,-,-";

    // Edits, undo and redo on the screen shown: each undo shows the record's screen again (here a
    // refresh of the current one) and restores text and modified bit.
    QTest::newRow("edit") << "g1=A"
                          << "A*,-,-,-"
                          << "0:0"
                          << "1/0/0/0" << QStringList{};
    QTest::newRow("undo") << "g1=A u" << blank << "0:0"
                          << "0/1/0/0" << QStringList{"0"};
    QTest::newRow("redo") << "g1=A u r"
                          << "A*,-,-,-"
                          << "0:0"
                          << "1/0/0/0" << QStringList{"0", "0"};
    QTest::newRow("undo keeps the earlier edit") << "g1=A g1=B u"
                                                 << "A*,-,-,-"
                                                 << "0:0"
                                                 << "1/1/0/0" << QStringList{"0"};
    QTest::newRow("undo both") << "g1=A g1=B u u" << blank << "0:0"
                               << "0/2/0/0" << QStringList{"0", "0"};
    QTest::newRow("redo both") << "g1=A g1=B u u r r"
                               << "B*,-,-,-"
                               << "0:0"
                               << "2/0/0/0" << QStringList{"0", "0", "0", "0"};
    QTest::newRow("edit after undo empties redo") << "g1=A g1=B u g2=C"
                                                  << "A*,C*,-,-"
                                                  << "0:0"
                                                  << "2/0/0/0" << QStringList{"0"};
    QTest::newRow("nothing to replay") << "u r b f" << blank << "0:0"
                                       << "0/0/0/0" << QStringList{};

    // Groups.
    QTest::newRow("group is one step") << "[ g1=A g2=B g3=C ]"
                                       << "A*,B*,C*,-"
                                       << "0:0"
                                       << "1/0/0/0" << QStringList{};
    QTest::newRow("group undone at once") << "[ g1=A g2=B g3=C ] u" << blank << "0:0"
                                          << "0/1/0/0" << QStringList{"0"};
    QTest::newRow("group redone at once") << "[ g1=A g2=B g3=C ] u r"
                                          << "A*,B*,C*,-"
                                          << "0:0"
                                          << "1/0/0/0" << QStringList{"0", "0"};
    QTest::newRow("empty group is no step") << "g1=A u [ ]" << blank << "0:0"
                                            << "0/1/0/0" << QStringList{"0"};
    QTest::newRow("nested group is one step") << "[ g1=A [ g2=B ] ] u" << blank << "0:0"
                                              << "0/1/0/0" << QStringList{"0"};
    QTest::newRow("inner close keeps the group open") << "[ g1=A [ g2=B ] g3=C ]"
                                                      << "A*,B*,C*,-"
                                                      << "0:0"
                                                      << "1/0/0/0" << QStringList{};
    QTest::newRow("record list is one step") << "i2=ECHO"
                                             << "-,-,-,ECHO*"
                                             << "0:0"
                                             << "1/0/0/0" << QStringList{};
    QTest::newRow("record list undone") << "i2=ECHO u" << blank << "0:0"
                                        << "0/1/0/0" << QStringList{"0"};
    QTest::newRow("record list joins the group") << "[ g1=A i2=ECHO ] u" << blank << "0:0"
                                                 << "0/1/0/0" << QStringList{"0"};

    // Screen history.
    QTest::newRow("switches") << "s4 s7" << blank << "7:-1"
                              << "0/0/2/0" << QStringList{};
    QTest::newRow("back") << "s4 s7 b" << blank << "4:-1"
                          << "0/0/1/1" << QStringList{"4"};
    QTest::newRow("back twice") << "s4 s7 b b" << blank << "0:0"
                                << "0/0/0/2" << QStringList{"4", "0"};
    QTest::newRow("back and forward twice") << "s4 s7 b b f f" << blank << "7:-1"
                                            << "0/0/2/0" << QStringList{"4", "0", "4", "7"};
    QTest::newRow("move after back empties forward") << "s4 s7 b s5" << blank << "5:-1"
                                                     << "0/0/2/0" << QStringList{"4"};
    QTest::newRow("same state recorded once") << "h h" << blank << "0:0"
                                              << "0/0/1/0" << QStringList{};
    QTest::newRow("back restores the state words") << "w3 w5 b" << blank << "0:3"
                                                   << "0/0/1/1" << QStringList{"0"};
    QTest::newRow("back and forward keep the words") << "w3 s4 w9 b b f f" << blank << "4:9"
                                                     << "0/0/3/0" << QStringList{"4", "0", "4", "4"};
    QTest::newRow("back to the same state records nothing") << "h b" << blank << "0:0"
                                                            << "0/0/0/0" << QStringList{"0"};

    // Undo brings back the screen of the edit; the screen left goes onto the back history and the
    // forward history is emptied.
    QTest::newRow("undo on another screen") << "s7 g1=A s0 u" << blank << "7:-1"
                                            << "0/1/3/0" << QStringList{"7"};
    QTest::newRow("undo records no state already on top of back") << "s7 g1=A s0 h u" << blank << "7:-1"
                                                                  << "0/1/3/0" << QStringList{"7"};
    QTest::newRow("back after undo on another screen") << "s7 g1=A s0 u b" << blank << "0:0"
                                                       << "0/1/2/1" << QStringList{"7", "0"};
    QTest::newRow("undo empties forward") << "s4 b g1=A u" << blank << "0:0"
                                          << "0/1/0/0" << QStringList{"0", "0"};
    QTest::newRow("redo on another screen") << "s7 g1=A u s4 r"
                                            << "A*,-,-,-"
                                            << "7:-1"
                                            << "1/0/3/0" << QStringList{"7", "7"};
}

void TestHistory::sequences()
{
    QFETCH(QString, script);
    QFETCH(QString, state);
    QFETCH(QString, screen);
    QFETCH(QString, stacks);
    QFETCH(QStringList, shows);

    CScopedFakeUi ui;
    Session s;
    for (const QString& token : script.split(' ', Qt::SkipEmptyParts))
        QCOMPARE(s.Run(token), QString());
    QCOMPARE(s.State(), state);
    QCOMPARE(s.Screen(), screen);
    QCOMPARE(s.Stacks(), stacks);
    QCOMPARE(s.screens.shows, shows);
    QCOMPARE(s.screens.badKinds, 0);
}

// The 201st edit pushes the oldest out; 200 undos are then possible, and 200 redos.
void TestHistory::undoHistoryBounded()
{
    Session s;
    for (int i = 0; i <= HISTORY_LIMIT; ++i)
        QVERIFY(s.doc.SetCellText(GroupName(1), QStringLiteral("N%1").arg(i), true, kPlain));
    QCOMPARE(s.history.GetUndoStack().GetCount(), HISTORY_LIMIT);

    int nUndone = 0;
    while (s.history.OnEditUndo(s.doc))
        ++nUndone;
    QCOMPARE(nUndone, HISTORY_LIMIT);
    // The first edit can no longer be undone: its result stays, still modified.
    QCOMPARE(s.doc.GetCellText(GroupName(1)).trimmed(), QStringLiteral("N0"));
    QVERIFY(s.doc.IsFieldModified(GroupName(1)));
    QCOMPARE(s.history.GetRedoStack().GetCount(), HISTORY_LIMIT);

    int nRedone = 0;
    while (s.history.OnEditRedo(s.doc))
        ++nRedone;
    QCOMPARE(nRedone, HISTORY_LIMIT);
    QCOMPARE(s.doc.GetCellText(GroupName(1)).trimmed(), QStringLiteral("N200"));
}

void TestHistory::backHistoryBounded()
{
    Session s;
    for (int i = 0; i <= HISTORY_LIMIT; ++i)
        s.history.PushHistory(Context(VIEW_TRUNK_INSPECT, i));
    QCOMPARE(s.history.GetBackStack().GetCount(), HISTORY_LIMIT);
    QCOMPARE(s.history.GetBackStack().At(HISTORY_LIMIT - 1), Context(VIEW_TRUNK_INSPECT, 1));

    // Going back through all of them fills the forward history up to its limit too.
    for (int i = 0; i < HISTORY_LIMIT; ++i) {
        s.screens.current = VIEW_LOG;
        s.screens.Current().m_state[0] = i;
        QVERIFY(s.history.OnViewGoBack());
    }
    QVERIFY(!s.history.CanGoBack());
    QCOMPARE(s.history.GetForwardStack().GetCount(), HISTORY_LIMIT);
    QCOMPARE(s.Screen(), QStringLiteral("3:1"));
}

// A paste of ten cells is undone and redone as one step under the wait cursor; only the first
// record moves the focus, to its own cell, and the views are refreshed once.
void TestHistory::pasteIsOneStep()
{
    CScopedFakeUi ui;
    Session s;
    QSignalSpy updates(&s.doc, &CVelmorantDoc::UpdateAllViews);
    const auto refreshes = [&] {
        int n = 0;
        for (const QList<QVariant>& args : updates)
            n += args.at(1).toInt() == HINT_REFRESH ? 1 : 0;
        updates.clear();
        return n;
    };
    QStringList pasted;
    for (int i = 1; i <= 10; ++i)
        pasted.append(QStringLiteral("P%1").arg(i));

    const auto names = [&] {
        QStringList texts;
        for (int i = 1; i <= 10; ++i)
            texts.append(s.doc.GetCellText(GroupName(i)));
        return texts;
    };
    const QStringList before = names();
    s.history.GroupUndo(true);
    for (int i = 1; i <= 10; ++i)
        QVERIFY(s.doc.SetCellText(GroupName(i), pasted[i - 1], true, kPlain));
    s.history.GroupUndo(false);
    QCOMPARE(s.history.GetUndoStack().GetCount(), 1);
    QCOMPARE(names(), pasted);
    refreshes();

    for (const bool bUndo : {true, false}) {
        s.screens.grid.selections.clear();
        const int nWaits = ui->waitCount;
        QVERIFY(bUndo ? s.history.OnEditUndo(s.doc) : s.history.OnEditRedo(s.doc));
        QCOMPARE(names(), bUndo ? before : pasted);
        for (int i = 1; i <= 10; ++i)
            QCOMPARE(s.doc.IsFieldModified(GroupName(i)), !bUndo);
        QCOMPARE(s.screens.grid.selections.size(), 10);
        QCOMPARE(s.screens.grid.selections.front().object, CObjSpec(GroupName(1)));
        QVERIFY(s.screens.grid.selections.front().bRestoreFocus);
        for (int i = 1; i < 10; ++i)
            QVERIFY(!s.screens.grid.selections[i].bRestoreFocus);
        QCOMPARE(ui->waitCount, nWaits + 1);
        QCOMPARE(ui->waitDepth, 0);
        QCOMPARE(refreshes(), 1);
        QCOMPARE(s.history.GetUndoStack().GetCount(), bUndo ? 0 : 1);
        QCOMPARE(s.history.GetRedoStack().GetCount(), bUndo ? 1 : 0);
    }

    // A single record needs no wait cursor.
    QVERIFY(s.doc.SetCellText(GroupName(1), "ONE", true, kPlain));
    const int nWaits = ui->waitCount;
    QVERIFY(s.history.OnEditUndo(s.doc));
    QCOMPARE(ui->waitCount, nWaits);
    QCOMPARE(refreshes(), 1);
}

void TestHistory::kindsRangeChecked_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("made by dynamic creation") << -1;
    QTest::newRow("one past the last") << NUM_VIEWS;
    QTest::newRow("far out") << 99;
    QTest::newRow("lowest") << INT_MIN;
}

// A context of no screen is never recorded, restored or shown; an undo record carrying one still
// writes its value back.
void TestHistory::kindsRangeChecked()
{
    QFETCH(int, kind);

    Session s;
    const QString original = s.doc.GetCellText(GroupName(2));
    CContext bad(kind);
    bad.m_state.fill(5);
    s.history.PushHistory(bad);
    QVERIFY(!s.history.CanGoBack());

    s.history.RestoreContext(bad);
    QVERIFY(s.screens.shows.isEmpty());
    QVERIFY(!s.history.CanGoBack());

    s.history.PushUndo(
        std::make_unique<CUndoObject>(GroupName(2), kPlain, "OLD", true, std::make_unique<CContext>(bad)));
    QVERIFY(s.history.OnEditUndo(s.doc));
    QCOMPARE(s.doc.GetCellText(GroupName(2)).trimmed(), QStringLiteral("OLD"));
    QVERIFY(s.doc.IsFieldModified(GroupName(2)));
    QVERIFY(s.screens.shows.isEmpty());
    QCOMPARE(s.screens.current, int(VIEW_TRUNK_DEFINITIONS));
    // Its inverse keeps the context and is just as harmless.
    QVERIFY(s.history.OnEditRedo(s.doc));
    QCOMPARE(s.doc.GetCellText(GroupName(2)), original);
    QVERIFY(s.screens.shows.isEmpty());

    QCOMPARE(s.screens.badKinds, 0);
}

// Before a screen is shown (or with a frame whose screen is out of range) the current context has
// no kind: edits record it as such, and a restore records no state left behind.
void TestHistory::noCurrentScreen()
{
    Session s;
    s.history.PushHistory(Context(VIEW_INTERCOM_ALPHAS, 4));
    s.screens.current = -1;
    QCOMPARE(s.history.GetCurrentContext(), CContext());

    QVERIFY(s.doc.SetCellText(GroupName(1), "A", true, kPlain));
    const auto& step = s.history.GetUndoStack().At(0);
    QCOMPARE(std::get<std::unique_ptr<CUndoObject>>(step)->GetContext()->m_nKind, -1);

    QVERIFY(s.history.OnViewGoBack());
    QCOMPARE(s.Screen(), QStringLiteral("6:4"));
    QVERIFY(!s.history.CanGoForward());
    QCOMPARE(s.screens.badKinds, 0);
}

void TestHistory::clearing_data()
{
    QTest::addColumn<HistoryClear>("operation");
    QTest::addColumn<bool>("bScreens");

    QTest::newRow("File/New") << HistoryClear::FileNew << true;
    QTest::newRow("File/Open") << HistoryClear::FileOpen << true;
    QTest::newRow("File/Merge") << HistoryClear::FileMerge << false;
    QTest::newRow("Online/Load File") << HistoryClear::OnlineLoadFile << false;
    QTest::newRow("save") << HistoryClear::Save << false;
    QTest::newRow("Online/Connect") << HistoryClear::OnlineConnect << true;
    QTest::newRow("Online/Send Changes") << HistoryClear::OnlineSendChanges << false;
    QTest::newRow("Online/Send File") << HistoryClear::OnlineSendFile << false;
    QTest::newRow("Online/Abort Changes") << HistoryClear::OnlineAbortChanges << false;
    QTest::newRow("Edit/Cancel Changes") << HistoryClear::EditCancelChanges << false;
}

void TestHistory::clearing()
{
    QFETCH(HistoryClear, operation);
    QFETCH(bool, bScreens);

    Session s;
    for (const char* token : {"g1=A", "g1=B", "u", "s4", "s7", "b"})
        QCOMPARE(s.Run(token), QString());
    QCOMPARE(s.Stacks(), QStringLiteral("1/1/1/1"));
    s.history.ClearHistories(operation);
    QCOMPARE(s.Stacks(), bScreens ? QStringLiteral("0/0/0/0") : QStringLiteral("0/0/1/1"));
    // What was undone is no longer redoable; the document keeps its state.
    QCOMPARE(s.State(), QStringLiteral("A*,-,-,-"));
}

void TestHistory::commands()
{
    Session s;
    const std::array<unsigned int, 4> ids = {ID_EDIT_UNDO, ID_EDIT_REDO, ID_VIEW_GO_BACK, ID_VIEW_GO_FORWARD};
    for (const unsigned int nID : ids)
        QCOMPARE(s.history.IsCommandEnabled(nID), std::optional<bool>(false));
    QVERIFY(!s.history.IsCommandEnabled(ID_FILE_NEW).has_value());
    QVERIFY(!s.history.OnCmdMsg(ID_FILE_NEW, s.doc));

    for (const char* token : {"g1=A", "g1=B", "u", "s4", "s7", "b"})
        QCOMPARE(s.Run(token), QString());
    for (const unsigned int nID : ids)
        QCOMPARE(s.history.IsCommandEnabled(nID), std::optional<bool>(true));

    s.history.ClearUndo();
    QCOMPARE(s.Stacks(), QStringLiteral("0/0/1/1"));
    s.history.ClearForwardHistory();
    QCOMPARE(s.Stacks(), QStringLiteral("0/0/1/0"));
    QCOMPARE(s.history.IsCommandEnabled(ID_VIEW_GO_BACK), std::optional<bool>(true));
    QCOMPARE(s.history.IsCommandEnabled(ID_VIEW_GO_FORWARD), std::optional<bool>(false));
    s.history.ClearBackHistory();
    QCOMPARE(s.Stacks(), QStringLiteral("0/0/0/0"));
}

// The memory examiner drops the records of written bytes from both histories; a compound step
// left empty goes with them.
void TestHistory::removeUndoRecords()
{
    Session s;
    for (const char* token : {"g2=A", "[", "g1=B", "g2=C", "]", "[", "g2=D", "]", "g3=E", "u"})
        QCOMPARE(s.Run(token), QString());
    QCOMPARE(s.Stacks(), QStringLiteral("3/1/0/0"));

    const auto isGroup = [](int nGroup) {
        return [nGroup](const CUndoObject& r) { return r.GetObject() == CObjSpec(GroupName(nGroup)); };
    };
    QCOMPARE(s.history.RemoveUndoRecordsIf(isGroup(2)), 3);
    // Left: the list with group 1 in undo, group 3 in redo.
    QCOMPARE(s.Stacks(), QStringLiteral("1/1/0/0"));
    QCOMPARE(s.history.RemoveUndoRecordsIf(isGroup(3)), 1);
    QCOMPARE(s.Stacks(), QStringLiteral("1/0/0/0"));
    QVERIFY(s.history.OnEditUndo(s.doc));
    QCOMPARE(s.State(), QStringLiteral("-,D*,-,-"));
}

void TestHistory::installsItself()
{
    {
        CFakeScreenHost screens;
        screens.current = VIEW_MEMORY;
        screens.contexts[VIEW_MEMORY].m_state[3] = 12;
        CFrameHistory history(screens);
        QCOMPARE(GetUndoHost(), &history);
        // Records copy the context of the screen shown now.
        const CUndoObject record(GroupName(1), kPlain, "X", false);
        QCOMPARE(*record.GetContext(), screens.contexts[VIEW_MEMORY]);
        screens.grid.bDropMove = true;
        QVERIFY(GetUndoHost()->IsDropMove());
        // Without a view in the main pane nothing is a drop move, and the grid calls go nowhere.
        screens.bGridShown = false;
        QVERIFY(!GetUndoHost()->IsDropMove());
        GetUndoHost()->SelectGridCell(GroupName(1), kPlain, true);
        GetUndoHost()->InvalidateGridView();
        QVERIFY(screens.grid.selections.isEmpty());
        QCOMPARE(screens.grid.invalidations, 0);
    }
    QCOMPARE(GetUndoHost(), nullptr);
}

VM_TEST_MAIN(TestHistory)
#include "tst_history.moc"
