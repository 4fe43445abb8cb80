/*
 * Checks undo records: what they capture, how they write a value back, and how edits of a document
 * become undo and redo steps. Most tests build a document from the edit fixture, create a
 * recording host, edit through SetCellText and then let the host undo and redo. The host is not
 * passed to the document; it is found for as long as it exists, so it is created after the fixture
 * to keep the fixture's own changes out of the history. Snapshots of the whole document show
 * whether a step came back exactly.
 */
#include "common/testenv.h"
#include "model/support/editfixture.h"
#include "model/support/recordingundohost.h"
#include "model/support/recordingvalidationsink.h"
#include "model/undo.h"
#include "model/velmorantdoc.h"

#include <QTest>

using namespace vm::test;

namespace {

// The column tells SetCellText how to read the text for a trunk cell. kPortCol takes a port or
// assignment such as "SL03", kKeyCol the decimal key of an assignment, and kPlain serves cells
// that have one form of text.
constexpr CObjSpec kPlain(0, 0, FLD_OBJECT);
constexpr CObjSpec kPortCol(OBJ_ALPHA, 3, FLD_ALPHA_ASSIGNMENT);
constexpr CObjSpec kKeyCol(OBJ_ALPHA, 3, FLD_ANY_COLUMN);

// Sets the first state word and leaves the others at -1, so two contexts made here differ just in
// kind or in that word.
CContext Context(int kind, int word0)
{
    CContext context(kind);
    context.m_state[0] = word0;
    return context;
}

} // namespace

class TestUndo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void contexts();
    void recordContext();
    void applyRestoresScreenAndCell();
    void listRestoresFocusOnce();
    void inverse();
    void firstEditUndoneIsUnmodified();
    void trunkCompoundStep();
    void pasteIsOneStep();
    void undoWritesBackWithoutNotice();
    void listOperations();
    void withoutHost();
};

void TestUndo::contexts()
{
    const CContext blank;
    QCOMPARE(blank.m_nKind, -1);
    for (const int word : blank.m_state)
        QCOMPARE(word, -1);
    CContext a = Context(VIEW_TRUNK_INSPECT, 4);
    const CContext copy = a;
    QCOMPARE(copy, a);
    // Word 11 goes from -1 to 0 in one of two equal contexts, which shows that the comparison
    // reaches well past the first word.
    a.m_state[11] = 0;
    QVERIFY(copy != a);
    QVERIFY(Context(VIEW_LOG, 4) != Context(VIEW_MEMORY, 4));
}

void TestUndo::recordContext()
{
    // Without a host there is no screen to copy.
    {
        // This record has to be made before the host below exists; the constructor finds no host
        // and leaves the context null.
        const CUndoObject record(CTrunkSpec(0, 7), kPlain, "0", false);
        QVERIFY(!record.GetContext());
    }
    CRecordingUndoHost host;
    host.current = Context(VIEW_INTERCOM_SETUP, 7);
    const CUndoObject copied(CTrunkSpec(0, 7), kPlain, "0", false);
    QVERIFY(copied.GetContext());
    QCOMPARE(*copied.GetContext(), host.current);
    // The record holds a copy of the screen state, not a reference: the host moves on to 8 and the
    // record must still say 7.
    host.current.m_state[0] = 8;
    QCOMPARE(copied.GetContext()->m_state[0], 7);

    // A context handed to the constructor takes precedence over the host's current one, which is
    // still the intercom setup screen here. The record takes ownership of it.
    const CUndoObject owned(CTrunkSpec(0, 7), kPlain, "0", false,
                            std::make_unique<CContext>(Context(VIEW_TRUNK_SUMMARY, 2)));
    QCOMPARE(*owned.GetContext(), Context(VIEW_TRUNK_SUMMARY, 2));
}

void TestUndo::applyRestoresScreenAndCell()
{
    CVelmorantDoc doc(vm::test::AppState());
    BuildEditFixture(doc, 0);
    CRecordingUndoHost host;
    const CObjSpec name(CIcomSpec(0, FLD_ICOM_NAME8));
    const CUndoObject record(name, kPlain, "OLD", false,
                             std::make_unique<CContext>(Context(VIEW_INTERCOM_SETUP, 3)));

    // With false the value is written and the cell selected, but the screen context is not
    // restored and the forward history is not cleared. A list uses this form for the records after
    // its first one.
    record.Apply(doc, false);
    QCOMPARE(doc.GetCellText(name), QStringLiteral("OLD"));
    QVERIFY(host.restored.isEmpty());
    QCOMPARE(host.forwardClears, 0);
    QCOMPARE(host.selections.size(), 1);
    QCOMPARE(host.selections.front().bRestoreFocus, false);

    // A user edit sets the modified flag. The record was made with the flag false, so applying it
    // must put back the flag as well as the text.
    doc.SetCellText(name, "NEW", true, kPlain);
    QVERIFY(doc.IsFieldModified(name));
    record.Apply(doc, true);
    QCOMPARE(doc.GetCellText(name), QStringLiteral("OLD"));
    QVERIFY(!doc.IsFieldModified(name));
    // Apply has run twice by now, but just the call with true restored a context and cleared the
    // forward history, hence one entry and a count of 1.
    QCOMPARE(host.restored, (QList<CContext>{Context(VIEW_INTERCOM_SETUP, 3)}));
    QCOMPARE(host.forwardClears, 1);
    QCOMPARE(host.selections.back().object, name);
    QCOMPARE(host.selections.back().column, kPlain);
    QCOMPARE(host.selections.back().bRestoreFocus, true);
    // Only the user's edit recorded anything (the wide name differed from the old name).
    QCOMPARE(host.UndoRecordCount(), 1);
}

void TestUndo::listRestoresFocusOnce()
{
    CVelmorantDoc doc(vm::test::AppState());
    BuildEditFixture(doc, 0);
    CRecordingUndoHost host;
    CUndoObList list;
    for (const int field : {FLD_ICOM_NAME4, FLD_ICOM_NAME6, FLD_ICOM_NAME8})
        list.Add(std::make_unique<CUndoObject>(CIcomSpec(2, field), kPlain, "X", false));
    // The list passes true on to its first record and false to the rest. All three values are
    // still written, but the screen is restored once and does not jump with every record.
    list.Apply(doc, true);
    QCOMPARE(host.selections.size(), 3);
    QCOMPARE(host.selections[0].bRestoreFocus, true);
    QCOMPARE(host.selections[1].bRestoreFocus, false);
    QCOMPARE(host.selections[2].bRestoreFocus, false);
    QCOMPARE(host.restored.size(), 1);
    QCOMPARE(doc.GetIntercomName(2, 8, true, false), QStringLiteral("X"));
}

void TestUndo::inverse()
{
    CVelmorantDoc doc(vm::test::AppState());
    BuildEditFixture(doc, 0);
    CRecordingUndoHost host;

    // A record of a trunk end holds a key; its inverse holds the end's current key.
    const CUndoObject end(CTrunkSpec(0, FLD_TRUNK_END1), kKeyCol, "0", true);
    QVERIFY(end.IsNumeric());
    const auto pEndInverse = end.CreateInverse(doc);
    QCOMPARE(pEndInverse->GetValue(), QString::number(A(0, ASSIGN_PP, 0).GetKey()));
    // The record itself says modified, but its inverse says false, because the inverse takes the
    // field's present flag and not the one of the record it reverses.
    QCOMPARE(pEndInverse->IsModified(), false);
    QCOMPARE(pEndInverse->GetColumn(), kKeyCol);

    // After this edit the flag is "1" and modified while the record holds "0" and unmodified. The
    // inverse must therefore hold "1" and modified, so that applying it redoes the edit. It also
    // keeps the record's context.
    doc.SetCellText(CTrunkSpec(0, FLD_TRUNK_CASCADABLE), "1", true, kPlain);
    const CUndoObject flag(CTrunkSpec(0, FLD_TRUNK_CASCADABLE), kPlain, "0", false,
                           std::make_unique<CContext>(Context(VIEW_TRUNK_DEFINITIONS, 1)));
    QVERIFY(!flag.IsNumeric());
    const auto pFlagInverse = flag.CreateInverse(doc);
    QCOMPARE(pFlagInverse->GetValue(), QStringLiteral("1"));
    QCOMPARE(pFlagInverse->IsModified(), true);
    QCOMPARE(*pFlagInverse->GetContext(), Context(VIEW_TRUNK_DEFINITIONS, 1));
}

void TestUndo::firstEditUndoneIsUnmodified()
{
    CVelmorantDoc doc(vm::test::AppState());
    BuildEditFixture(doc, 0);
    CRecordingUndoHost host;
    const CObjSpec port(CIcomSpec(0, FLD_ICOM_COM_PORT));

    QCOMPARE(doc.SetCellText(port, "3", true, kPlain), 1);
    QCOMPARE(doc.SetCellText(port, "4", true, kPlain), 1);
    // The first undo returns to "3", which is itself an edited value, so the field stays modified.
    // The second reaches the empty start value and clears the flag, and with it the intercom's own
    // modified state.
    QVERIFY(host.Undo(doc));
    QCOMPARE(doc.GetCellText(port), QStringLiteral("3"));
    QVERIFY(doc.IsFieldModified(port));
    QVERIFY(host.Undo(doc));
    QCOMPARE(doc.GetCellText(port), QString());
    QVERIFY(!doc.IsFieldModified(port));
    QVERIFY(!doc.GetIntercom(0)->IsModified());
    QVERIFY(!host.Undo(doc));

    // The redo history holds two steps here and one is taken, so a step is left for the next edit
    // to discard.
    QVERIFY(host.Redo(doc));
    QCOMPARE(doc.GetCellText(port), QStringLiteral("3"));
    QVERIFY(doc.IsFieldModified(port));
    // A new edit empties the redo history.
    QCOMPARE(doc.SetCellText(port, "6", true, kPlain), 1);
    QVERIFY(host.redo.empty());
}

void TestUndo::trunkCompoundStep()
{
    CVelmorantDoc doc(vm::test::AppState());
    BuildEditFixture(doc, 0);
    CRecordingUndoHost host;
    const QStringList before = Snapshot(doc);

    // Moving end 1 of trunk 4 to intercom 4 drops its fixed assignment, and with it the fixed flag.
    QCOMPARE(doc.SetCellText(CTrunkSpec(3, FLD_TRUNK_END1), "DELT", true, CObjSpec(OBJ_ALPHA, 3, 65)), 1);
    QCOMPARE(host.undo.size(), 1u);
    // Each record holds the value from before the edit, in the order end, fixed assignment, fixed
    // flag. The end's record names the any-column field although the edit came in by name, because
    // it stores the key as a number, and the key restores intercom and port together.
    const auto records = CRecordingUndoHost::RecordsOf(host.undo.front());
    QCOMPARE(records.size(), 3u);
    QCOMPARE(records[0]->GetObject(), CObjSpec(CTrunkSpec(3, FLD_TRUNK_END1)));
    QCOMPARE(records[0]->GetValue(), QString::number(A(0, ASSIGN_PP, 5).GetKey()));
    QCOMPARE(records[0]->GetColumn(), CObjSpec(OBJ_ALPHA, 3, FLD_ANY_COLUMN));
    QCOMPARE(records[1]->GetObject(), CObjSpec(CTrunkSpec(3, FLD_TRUNK_FIXED_ASSIGN1)));
    QCOMPARE(records[1]->GetValue(), QString::number(A(0, ASSIGN_PL, 4).GetKey()));
    QCOMPARE(records[2]->GetObject(), CObjSpec(CTrunkSpec(3, FLD_TRUNK_FIXED)));
    QCOMPARE(records[2]->GetValue(), QStringLiteral("1"));
    QCOMPARE(doc.GetTrunkFixed(3), 0);
    QVERIFY(doc.GetTrunkFixedAssign(3, true)->IsNone());
    const QStringList after = Snapshot(doc);

    QVERIFY(host.Undo(doc));
    QCOMPARE(Snapshot(doc), before);
    QVERIFY(host.Redo(doc));
    QCOMPARE(Snapshot(doc), after);

    // Undoing the first entry of a fixed assignment puts none back exactly.
    QCOMPARE(doc.SetCellText(CTrunkSpec(2, FLD_TRUNK_END2), "BETA", true, CObjSpec(OBJ_ALPHA, 3, 65)), 1);
    // Writing the assignment also sets the fixed flag, in the same step. One undo must take back
    // both values and both modified flags, and leaves the end that was set just before.
    QCOMPARE(
        doc.SetCellText(CTrunkSpec(2, FLD_TRUNK_FIXED_ASSIGN2), "PL2", true, CObjSpec(OBJ_ALPHA, 3, 247)), 1);
    QCOMPARE(doc.GetTrunkFixed(2), 1);
    QVERIFY(host.Undo(doc));
    QVERIFY(doc.GetTrunkFixedAssign(2, false)->IsNone());
    QCOMPARE(doc.GetTrunkFixed(2), 0);
    QVERIFY(!doc.IsFieldModified(CTrunkSpec(2, FLD_TRUNK_FIXED_ASSIGN2)));
    QVERIFY(!doc.IsFieldModified(CTrunkSpec(2, FLD_TRUNK_FIXED)));
}

// Edits made between GroupUndo(true) and GroupUndo(false), as a paste makes them, are one step,
// also where an edit records a list of its own.
void TestUndo::pasteIsOneStep()
{
    CVelmorantDoc doc(vm::test::AppState());
    BuildEditFixture(doc, 0);
    CRecordingUndoHost host;
    const QStringList before = Snapshot(doc);

    // From here records are collected and not pushed, so the undo history stays empty until the
    // group is closed and then receives a single step.
    host.GroupUndo(true);
    QCOMPARE(doc.SetCellText(CIcomSpec(2, FLD_ICOM_NAME4), "ECHO", true, kPlain), 1);
    QCOMPARE(doc.SetCellText(CIcomSpec(0, FLD_ICOM_COM_PORT), "7", true, kPlain), 1);
    // Clearing the assignment also drops the trunk's fixed flag. This edit adds two records of its
    // own, one of the lists that the group has to merge.
    QCOMPARE(doc.SetCellText(CTrunkSpec(3, FLD_TRUNK_FIXED_ASSIGN1), "", true, kPortCol), 1);
    QCOMPARE(doc.SetCellText(CIcomSpec(4, FLD_ICOM_NAME8), "FOXTROT", true, kPlain), 1);
    QCOMPARE(doc.SetCellText(CGroupSpec(1, FLD_GROUP_NAME), "Paste", true, kPlain), 1);
    QVERIFY(host.undo.empty());
    host.GroupUndo(false);

    QCOMPARE(host.undo.size(), 1u);
    // 4 names, the port, fixed assignment and flag, 4 names, the group name.
    QCOMPARE(host.UndoRecordCount(), 12);
    const QStringList after = Snapshot(doc);
    QVERIFY(after != before);

    QVERIFY(host.Undo(doc));
    QCOMPARE(Snapshot(doc), before);
    // Only the first record of the step moved the focus.
    int nFocus = 0;
    // The selections pile up over the host's life, so they are counted after the undo and before
    // the redo can add its own.
    for (const auto& s : host.selections)
        nFocus += s.bRestoreFocus ? 1 : 0;
    QCOMPARE(nFocus, 1);
    QVERIFY(host.Redo(doc));
    QCOMPARE(Snapshot(doc), after);
}

void TestUndo::undoWritesBackWithoutNotice()
{
    CVelmorantDoc doc(vm::test::AppState());
    BuildEditFixture(doc, 0);
    CRecordingUndoHost host;
    CRecordingValidationSink sink;

    QCOMPARE(doc.SetCellText(CTrunkSpec(4, FLD_TRUNK_FIXED_ASSIGN2), "SL03", true, kPortCol), 1);
    QCOMPARE(sink.Summary(), QStringLiteral("23q"));
    QVERIFY(host.Undo(doc));
    QVERIFY(host.Redo(doc));
    // The summary must not have grown: writing a value back through undo or redo does not report
    // the notice a second time.
    QCOMPARE(sink.Summary(), QStringLiteral("23q"));
    QCOMPARE(*doc.GetTrunkFixedAssign(4, false), A(1, ASSIGN_SL, 2));

    QCOMPARE(doc.SetCellText(COptionSpec(FLD_DYNAMIC_ALLOCATION), "1", true, kPlain), 1);
    QVERIFY(host.Undo(doc));
    QVERIFY(host.Redo(doc));
    QCOMPARE(sink.Summary(), QStringLiteral("23q,26q"));
    QCOMPARE(doc.GetDynamicAllocationMode(), 1);
}

void TestUndo::listOperations()
{
    CUndoObList list;
    QVERIFY(list.IsEmpty());
    // A null record is ignored, so the list stays empty and needs no null checks when it is
    // applied.
    list.Add(nullptr);
    QVERIFY(list.IsEmpty());
    list.Add(std::make_unique<CUndoObject>(CObjSpec(OBJ_CONTROLLER, 0x1000, FLD_MEMORY_BYTE), kPlain, "01",
                                           false));
    list.Add(std::make_unique<CUndoObject>(CTrunkSpec(1, FLD_TRUNK_FIXED), kPlain, "0", false));
    CUndoObList other;
    other.Add(
        std::make_unique<CUndoObject>(CObjSpec(OBJ_CONTROLLER, 0x1001, FLD_MEMORY_BYTE), kPlain, "02", true));
    // Append takes the records over in their order and leaves the source list empty; "02" becomes
    // the third record.
    list.Append(std::move(other));
    QVERIFY(other.IsEmpty());
    QCOMPARE(list.GetCount(), 3);
    QCOMPARE(list.GetRecords()[2]->GetValue(), QStringLiteral("02"));

    // The memory examiner drops its byte edits from the histories once they are written.
    const int nRemoved = list.RemoveIf([](const CUndoObject& r) {
        return r.GetObject().m_nKind == OBJ_CONTROLLER && r.GetObject().m_nField == FLD_MEMORY_BYTE;
    });
    QCOMPARE(nRemoved, 2);
    QCOMPARE(list.GetCount(), 1);
    QCOMPARE(list.GetRecords().front()->GetObject(), CObjSpec(CTrunkSpec(1, FLD_TRUNK_FIXED)));
}

// Without a host nothing is recorded and every record made on the way is freed (the sanitizer build
// checks for leaks); applying a record still writes its value back.
void TestUndo::withoutHost()
{
    CVelmorantDoc doc(vm::test::AppState());
    BuildEditFixture(doc, 0);
    QCOMPARE(doc.SetCellText(CIcomSpec(2, FLD_ICOM_NAME4), "ECHO", true, kPlain), 1);
    // The longer names still follow the edited one without a host: the wide name is read here
    // although the 4-character name was written.
    QCOMPARE(doc.GetIntercomName(2, 16, true, false), QStringLiteral("ECHO"));
    QCOMPARE(doc.SetCellText(CTrunkSpec(3, FLD_TRUNK_END1), "DELT", true, CObjSpec(OBJ_ALPHA, 0, 65)), 1);
    QCOMPARE(doc.GetTrunkFixed(3), 0);

    const CUndoObject record(CTrunkSpec(3, FLD_TRUNK_END1), kKeyCol,
                             QString::number(A(0, ASSIGN_PP, 5).GetKey()), false);
    // There is no screen to restore, yet the key is written and the modified flag of the earlier
    // edit is cleared, because the record was made with false.
    record.Apply(doc, true);
    QCOMPARE(*doc.GetTrunkEnd(3, true), A(0, ASSIGN_PP, 5));
    QVERIFY(!doc.IsFieldModified(CTrunkSpec(3, FLD_TRUNK_END1)));
}

VM_TEST_MAIN(TestUndo)
#include "tst_undo.moc"
