/*
 * Tests the document's getters and setters on a fresh default document per test. The setters in
 * the case table take a flag that tells an edit from a value reported by the Keyvaro, and return
 * whether the value was taken as a change. Two tests run over that table: an edit marks its field
 * and holds back reports until the mark is cleared. The other tests cover missing indexes, group
 * masks, names, live status and the modified queries. Configuration, settings and mode are global,
 * so they are reset before the document is made.
 */
#include "common/fakeuiservices.h"
#include "common/testenv.h"
#include "model/keyvaroconfig.h"
#include "model/velmorantdoc.h"
#include "platform/appstate.h"
#include "platform/settings.h"

#include <QTest>
#include <functional>

namespace {

// These globals outlive a document. Without the reset, a change such as SetNumIntercoms(8) in
// intercomNamesAndLabels would carry over into the next test.
void ResetEnvironment()
{
    theKeyvaroConfig() = CKeyvaroConfig();
    theKeyvaroConfig().SetNumAlphas(0);
    theKeyvaroConfig().GetCommErrs(false) = CCommErrs();
    theKeyvaroConfig().GetCommErrs(true) = CCommErrs();
    theKeyvaroConfig().GetCommStat(false) = CCommStat();
    theKeyvaroConfig().GetCommStat(true) = CCommStat();
    theSettings() = CSettings();
    vm::test::AppState().SetMode(MODE_FILE);
}

// One setter with a modified bit: how to store value 0 or 1 of the case (value 0 differs from
// the default), how to read it back as text, the object that holds the bit and its field id.
struct SetterCase
{
    const char* name;
    // bEdit is true for an edit and false for a reported value. The result is false both when the
    // value is refused and when it is already held.
    std::function<bool(CVelmorantDoc&, int nValue, bool bEdit, int nIndex)> set;
    // Text lets assignments, numbers and names go through the same comparisons.
    std::function<QString(const CVelmorantDoc&, int nIndex)> get;
    int nKind;
    int nField;
    // The index of the case's object; a missing one must be refused.
    int nIndex;
    // The options cases hold -1 here as a filler; keyvaroRule skips the check for them.
    int nMissingIndex;
};

// Indexed by the case's nValue: 0 stores intercom 3 PP 17, 1 stores intercom 5 PL 2.
const CAssign kAssigns[2] = {CAssign(3, ASSIGN_PP, 17), CAssign(5, ASSIGN_PL, 2)};

// Gives the key in hexadecimal. The pointer must not be null, which holds for the trunk getters
// because they return a none assignment even for a missing trunk.
QString AssignText(const CAssign* a)
{
    return QString::number(a->GetKey(), 16);
}

// The table is built once on first use and then kept, so a row number taken in keyvaroRule_data
// still finds the same case when the test runs.
const std::vector<SetterCase>& SetterCases()
{
    // The on/off cases store 1 - v, so value 0 switches the option on and differs from an off
    // default, while value 1 switches it off again. For "trunk fixed" that gives 0x80 and then 0;
    // the allocation time-out gets 5 and then 6.
    static const std::vector<SetterCase> cases = {
        {"trunk end 1",
         [](CVelmorantDoc& d, int v, bool e, int i) { return d.SetTrunkEnd(kAssigns[v], e, i, true); },
         [](const CVelmorantDoc& d, int i) { return AssignText(d.GetTrunkEnd(i, true)); }, OBJ_TRUNK,
         FLD_TRUNK_END1, 12, -1},
        {"trunk end 2",
         [](CVelmorantDoc& d, int v, bool e, int i) { return d.SetTrunkEnd(kAssigns[v], e, i, false); },
         [](const CVelmorantDoc& d, int i) { return AssignText(d.GetTrunkEnd(i, false)); }, OBJ_TRUNK,
         FLD_TRUNK_END2, 998, 999},
        {"trunk fixed assignment 1",
         [](CVelmorantDoc& d, int v, bool e, int i) {
             return d.SetTrunkFixedAssign(kAssigns[v], e, i, true);
         },
         [](const CVelmorantDoc& d, int i) { return AssignText(d.GetTrunkFixedAssign(i, true)); }, OBJ_TRUNK,
         FLD_TRUNK_FIXED_ASSIGN1, 0, 999},
        {"trunk fixed assignment 2",
         [](CVelmorantDoc& d, int v, bool e, int i) {
             return d.SetTrunkFixedAssign(kAssigns[v], e, i, false);
         },
         [](const CVelmorantDoc& d, int i) { return AssignText(d.GetTrunkFixedAssign(i, false)); }, OBJ_TRUNK,
         FLD_TRUNK_FIXED_ASSIGN2, 1, -1},
        {"trunk cascadable",
         [](CVelmorantDoc& d, int v, bool e, int i) { return d.SetTrunkCascadable(1 - v, e, i); },
         [](const CVelmorantDoc& d, int i) { return QString::number(d.GetTrunkCascadable(i)); }, OBJ_TRUNK,
         FLD_TRUNK_CASCADABLE, 2, -1},
        {"trunk fixed",
         [](CVelmorantDoc& d, int v, bool e, int i) { return d.SetTrunkFixed((1 - v) * 0x80, e, i); },
         [](const CVelmorantDoc& d, int i) { return QString::number(d.GetTrunkFixed(i)); }, OBJ_TRUNK,
         FLD_TRUNK_FIXED, 3, -1},
        {"allocation time-out",
         [](CVelmorantDoc& d, int v, bool e, int) { return d.SetAllocationTimeout(5 + v, e); },
         [](const CVelmorantDoc& d, int) { return QString::number(d.GetAllocationTimeout()); }, OBJ_OPTIONS,
         FLD_ALLOC_TIMEOUT, 0, -1},
        {"auto clear",
         [](CVelmorantDoc& d, int v, bool e, int) { return d.SetAutoClearAllocations(1 - v, e); },
         [](const CVelmorantDoc& d, int) { return QString::number(d.GetAutoClearAllocations()); },
         OBJ_OPTIONS, FLD_AUTO_CLEAR_ALLOCATIONS, 0, -1},
        {"dynamic allocation",
         [](CVelmorantDoc& d, int v, bool e, int) { return d.SetDynamicAllocationMode(1 - v, e); },
         [](const CVelmorantDoc& d, int) { return QString::number(d.GetDynamicAllocationMode()); },
         OBJ_OPTIONS, FLD_DYNAMIC_ALLOCATION, 0, -1},
        {"wait for talk key",
         [](CVelmorantDoc& d, int v, bool e, int) { return d.SetWaitForTalkKeyMode(1 - v, e); },
         [](const CVelmorantDoc& d, int) { return QString::number(d.GetWaitForTalkKeyMode()); }, OBJ_OPTIONS,
         FLD_WAIT_FOR_TALK_KEY, 0, -1},
        {"intercom name 4",
         [](CVelmorantDoc& d, int v, bool e, int i) { return d.SetIntercomName(e, 4, v ? "KV" : "EDIT", i); },
         [](const CVelmorantDoc& d, int i) { return d.GetIntercomName(i, 4, false, false); }, OBJ_INTERCOM,
         FLD_ICOM_NAME4, 0, 31},
        {"intercom name 6",
         [](CVelmorantDoc& d, int v, bool e, int i) {
             return d.SetIntercomName(e, 6, v ? "KVKV" : "EDIT6", i);
         },
         [](const CVelmorantDoc& d, int i) { return d.GetIntercomName(i, 6, false, false); }, OBJ_INTERCOM,
         FLD_ICOM_NAME6, 5, -1},
        {"intercom name 8",
         [](CVelmorantDoc& d, int v, bool e, int i) {
             return d.SetIntercomName(e, 8, v ? "KEYVARO" : "EDIT8", i);
         },
         [](const CVelmorantDoc& d, int i) { return d.GetIntercomName(i, 8, false, false); }, OBJ_INTERCOM,
         FLD_ICOM_NAME8, 30, 31},
        {"intercom wide name",
         [](CVelmorantDoc& d, int v, bool e, int i) {
             return d.SetIntercomName(e, 16, v ? QStringLiteral("ÄÖÜ") : QStringLiteral("Wide"), i);
         },
         [](const CVelmorantDoc& d, int i) { return d.GetIntercomName(i, 16, false, false); }, OBJ_INTERCOM,
         FLD_ICOM_NAME16, 7, -1},
        {"intercom baud rate",
         [](CVelmorantDoc& d, int v, bool e, int i) { return d.SetIntercomBaudRate(2 + v, e, i); },
         [](const CVelmorantDoc& d, int i) { return QString::number(d.GetIntercomBaudRate(i)); },
         OBJ_INTERCOM, FLD_ICOM_BAUD_RATE, 8, 31},
        {"intercom COM port",
         [](CVelmorantDoc& d, int v, bool e, int i) { return d.SetIntercomComPort(4 + v, e, i); },
         [](const CVelmorantDoc& d, int i) { return QString::number(d.GetIntercomComPort(i)); }, OBJ_INTERCOM,
         FLD_ICOM_COM_PORT, 9, -1},
        {"group name",
         [](CVelmorantDoc& d, int v, bool e, int i) {
             // "FROM KEYVARO" has exactly 12 characters, the longest name a group takes;
             // groupNameRefusedWhenTooLong shows 13 being refused.
             return d.SetGroupName(e, i, v ? "FROM KEYVARO" : "Edited");
         },
         [](const CVelmorantDoc& d, int i) { return d.GetGroupName(i, false); }, OBJ_GROUP, FLD_GROUP_NAME, 4,
         20},
    };
    return cases;
}

} // namespace

// Qt Test calls init and cleanup around every test function and every data row, so no row sees the
// document of another.
class TestAccessors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void cleanupTestCase() { ResetEnvironment(); }

    void keyvaroRule_data();
    void keyvaroRule();
    void editOfHeldValueMarksNothing_data() { keyvaroRule_data(); }
    void editOfHeldValueMarksNothing();
    void fallbacksForMissingObjects();
    void comPortNoneFromKeyvaro();
    void mergeGroupMembers();
    void groupMembership();
    void groupNameRefusedWhenTooLong();
    void intercomNamesAndLabels();
    void liveTrunkData();
    void trunkUsesIntercom();
    void intercomStatus();
    void summaries();
    void linkRecords();
    void modifiedQueries();
    void fileHeaderTexts();

private:
    // Made before the document and released after it, so the fake services are in place for as
    // long as m_doc exists.
    std::unique_ptr<vm::test::CScopedFakeUi> m_ui;
    std::unique_ptr<CVelmorantDoc> m_doc;
};

// The globals are reset before the document is built on them. If the default setup fails, Qt Test
// skips the test function, so the tests can rely on its trunks, intercoms, groups and options.
void TestAccessors::init()
{
    ResetEnvironment();
    m_ui = std::make_unique<vm::test::CScopedFakeUi>();
    m_doc = std::make_unique<CVelmorantDoc>(vm::test::AppState());
    QVERIFY(m_doc->CreateDefaultSetup());
}

void TestAccessors::cleanup()
{
    m_doc.reset();
    m_ui.reset();
}

// A row carries just the index of its case, since the case itself holds functions; the name
// becomes the row's tag in the test output.
void TestAccessors::keyvaroRule_data()
{
    QTest::addColumn<int>("row");
    for (std::size_t i = 0; i < SetterCases().size(); ++i)
        QTest::newRow(SetterCases()[i].name) << static_cast<int>(i);
}

// Takes one field through edit, held-back report, accepted report and a report among other edits.
// The steps build on each other: the texts kept in edited and reported are compared again later,
// so their order matters.
void TestAccessors::keyvaroRule()
{
    QFETCH(int, row);
    const SetterCase& c = SetterCases()[static_cast<std::size_t>(row)];
    CVelmorantDoc& doc = *m_doc;
    // FLD_OBJECT addresses the record as a whole. The pointer is to the live record, so the checks
    // below see the marks that the setters leave on it.
    CKYObject* pObject = doc.FindObject(CObjSpec(c.nKind, c.nIndex, FLD_OBJECT));
    QVERIFY(pObject);

    // An edit stores and marks.
    QVERIFY(c.set(doc, 0, true, c.nIndex));
    const QString edited = c.get(doc, c.nIndex);
    QVERIFY(pObject->IsFieldModified(c.nField));
    QVERIFY(pObject->HasFlags(OBJF_MODIFIED));

    // A reported value is dropped while the edit is unsent.
    QVERIFY(!c.set(doc, 1, false, c.nIndex));
    QCOMPARE(c.get(doc, c.nIndex), edited);
    QVERIFY(pObject->IsFieldModified(c.nField));

    // After the send the reported value is taken without marking anything.
    pObject->ClearModified();
    // Clearing the marks stands for the send: the same call that was refused above now succeeds.
    QVERIFY(c.set(doc, 1, false, c.nIndex));
    const QString reported = c.get(doc, c.nIndex);
    QVERIFY(reported != edited);
    QVERIFY(!pObject->IsFieldModified(c.nField));
    QVERIFY(!pObject->HasFlags(OBJF_MODIFIED));
    // Here false has the other meaning: nothing is held back, but the value is already stored.
    QVERIFY(!c.set(doc, 1, false, c.nIndex));

    // Other fields' edits do not hold back a reported value.
    pObject->SetAllModified();
    // With everything marked except this field, only a check of the field's own bit lets the next
    // report through; a check of the record's flag would refuse it.
    pObject->SetFieldModified(c.nField, false);
    QVERIFY(c.set(doc, 0, false, c.nIndex));
    QCOMPARE(c.get(doc, c.nIndex), edited);
    QVERIFY(!pObject->IsFieldModified(c.nField));

    // A missing object takes nothing.
    if (c.nKind != OBJ_OPTIONS) {
        // The options have no index that could be missing, so they are left out.
        QVERIFY(!c.set(doc, 1, true, c.nMissingIndex));
        QVERIFY(!c.set(doc, 1, false, c.nMissingIndex));
    }
}

// Editing a field to the value it already holds must not mark it, or an unchanged value would
// count as unsent. The report comes first to put value 1 in place. Its result is ignored because
// the field may hold that value by default, as an option that is already off does.
void TestAccessors::editOfHeldValueMarksNothing()
{
    QFETCH(int, row);
    const SetterCase& c = SetterCases()[static_cast<std::size_t>(row)];
    CVelmorantDoc& doc = *m_doc;
    CKYObject* pObject = doc.FindObject(CObjSpec(c.nKind, c.nIndex, FLD_OBJECT));
    c.set(doc, 1, false, c.nIndex);
    QVERIFY(!c.set(doc, 1, true, c.nIndex));
    QVERIFY(!pObject->IsModified());
    QVERIFY(!pObject->HasFlags(OBJF_MODIFIED));
}

// Getters accept an index on either side of the range and answer with a neutral value. The valid
// ranges seen in these tests end at trunk 998, intercom 30 and group 19, so 999, 31 and 20 are the
// first missing ones.
void TestAccessors::fallbacksForMissingObjects()
{
    const CVelmorantDoc& doc = *m_doc;
    QVERIFY(doc.GetTrunkEnd(-1, true)->IsNone());
    QVERIFY(doc.GetTrunkFixedAssign(999, false)->IsNone());
    QCOMPARE(doc.GetTrunkCascadable(999), 0);
    QCOMPARE(doc.GetTrunkFixed(-1), 0);
    QCOMPARE(doc.IsTrunkInMaintenance(-1), 0);
    QVERIFY(!doc.IsTrunkModified(999));
    QCOMPARE(*doc.GetTrunkInspect(-1), CInspect());
    QVERIFY(!doc.HasInspectSecondEnd(-1));
    // Port and baud rate fall back to -1, unlike the trunk flags above, which fall back to 0.
    QCOMPARE(doc.GetIntercomComPort(31), -1);
    QCOMPARE(doc.GetIntercomBaudRate(-1), -1);
    QCOMPARE(doc.GetIntercomName(31, 4, true, false), QString());
    QVERIFY(!doc.IsIntercomNameModified(-1, 4));
    QCOMPARE(doc.GetGroupName(20, true), QString());
    QCOMPARE(doc.GetGroupMembers(-1), 0u);
    QVERIFY(!doc.IsGroupModified(20));

    // Without CreateDefaultSetup the option getters give 0, and the setters refuse edits and
    // reports alike.
    CVelmorantDoc empty(vm::test::AppState());
    QCOMPARE(empty.GetAllocationTimeout(), 0);
    QCOMPARE(empty.IsAllocationTimeoutModified(), 0);
    QVERIFY(!empty.SetAllocationTimeout(3, true));
    QVERIFY(!empty.SetWaitForTalkKeyMode(1, false));
}

void TestAccessors::comPortNoneFromKeyvaro()
{
    CVelmorantDoc& doc = *m_doc;
    QVERIFY(doc.SetIntercomComPort(6, false, 2));
    // A reported 255 means no port and reads back as -1. Port 6 was stored first so that this is a
    // real change. The repeat below returns false, so the report must be compared in its converted
    // form, not as 255 against -1.
    QVERIFY(doc.SetIntercomComPort(255, false, 2));
    QCOMPARE(doc.GetIntercomComPort(2), -1);
    QVERIFY(!doc.SetIntercomComPort(255, false, 2));
}

void TestAccessors::mergeGroupMembers()
{
    CVelmorantDoc& doc = *m_doc;
    // Memberships 0 and 2 edited: 0 joined, 2 joined and left again; old mask 0x1, modified 0x5.
    QVERIFY(doc.SetGroupMember(1, 0, 1));
    QVERIFY(doc.SetGroupMember(1, 2, 1));
    // Membership 2 is back at its old value, yet its modified bit stays set; that is what holds
    // back the reported bit 2 below.
    QVERIFY(doc.SetGroupMember(1, 2, 0));
    QCOMPARE(doc.GetGroupMembers(1), 0x1u);
    QCOMPARE(doc.GetGroup(1)->GetMemberModifiedMask(), 0x5u);

    QVERIFY(doc.MergeGroupMembers(1, 0xE));
    // Modified bits keep the document's value and the others take the reported one: (0x1 & 0x5) |
    // (0xE & ~0x5) = 0x1 | 0xA = 0xB.
    QCOMPARE(doc.GetGroupMembers(1), 0xBu);
    QCOMPARE(doc.GetGroup(1)->GetMemberModifiedMask(), 0x5u);
    // Merging the same report again gives 0xB once more, so nothing changes and the result is
    // false.
    QVERIFY(!doc.MergeGroupMembers(1, 0xE));
    QVERIFY(!doc.MergeGroupMembers(20, 0xE));

    // Without edits the reported mask is taken whole and marks nothing.
    QVERIFY(doc.MergeGroupMembers(2, 0x80000001));
    // Bit 31 is kept as reported, although SetGroupMember refuses intercom 31.
    QCOMPARE(doc.GetGroupMembers(2), 0x80000001u);
    QVERIFY(!doc.IsGroupModified(2));
}

void TestAccessors::groupMembership()
{
    CVelmorantDoc& doc = *m_doc;
    // Any non-zero value means joined: after this 7, setting 1 below is no change.
    QVERIFY(doc.SetGroupMember(3, 1, 7));
    QVERIFY(doc.IsGroupModified(3));
    // Each membership has a field id of its own, FLD_GROUP_MEMBER plus the intercom number.
    QVERIFY(doc.GetGroup(3)->IsFieldModified(FLD_GROUP_MEMBER + 1));
    QVERIFY(!doc.SetGroupMember(3, 1, 1));
    QVERIFY(!doc.SetGroupMember(3, 31, 1));
    QVERIFY(!doc.SetGroupMember(3, -1, 1));
    // The answer is the bit in place, not 0 or 1: intercom 1 gives 1 << 1 = 0x2. Callers may test
    // it for non-zero but not compare it with 1.
    QCOMPARE(doc.IsGroupMember(3, 1), 0x2u);
    // The intercom is taken modulo 32: 33 tests bit 1.
    QCOMPARE(doc.IsGroupMember(3, 33), 0x2u);
    QCOMPARE(doc.IsGroupMember(3, 0), 0u);
    // Group 0 has bit 31 set in the default setup.
    QCOMPARE(doc.IsGroupMember(0, 31), 0x80000000u);
}

void TestAccessors::groupNameRefusedWhenTooLong()
{
    CVelmorantDoc& doc = *m_doc;
    QVERIFY(!doc.SetGroupName(true, 2, QStringLiteral("THIRTEEN CHRS")));
    // The long name is refused whole, not cut to fit, so the default of 12 dashes remains.
    QCOMPARE(doc.GetGroupName(2, false), QString(12, QLatin1Char('-')));
    QVERIFY(!doc.IsGroupModified(2));
    QVERIFY(doc.SetGroupName(true, 2, QStringLiteral("Crew")));
    // Names are stored padded to 12 characters, here "Crew" and 8 blanks; passing true as the
    // second argument strips the padding.
    QCOMPARE(doc.GetGroupName(2, false), QStringLiteral("Crew        "));
    QCOMPARE(doc.GetGroupName(2, true), QStringLiteral("Crew"));
}

void TestAccessors::intercomNamesAndLabels()
{
    CVelmorantDoc& doc = *m_doc;
    // The third argument trims the padding, and the fourth replaces an empty name with the default
    // label. Intercom 4 has no name, so the same field reads as 6 blanks, as "MX05" or as an empty
    // string.
    QCOMPARE(doc.GetIntercomName(4, 6, false, false), QString(6, QLatin1Char(' ')));
    QCOMPARE(doc.GetIntercomName(4, 6, true, true), QStringLiteral("MX05"));
    QCOMPARE(doc.GetIntercomName(4, 6, true, false), QString());
    // 5 is not one of the name lengths; the getter answers with an empty string, and the setter
    // and the modified query below answer false.
    QCOMPARE(doc.GetIntercomName(4, 5, true, false), QString());
    QVERIFY(doc.SetIntercomName(true, 6, QStringLiteral("STUDIO"), 4));
    QCOMPARE(doc.GetIntercomName(4, 6, true, true), QStringLiteral("STUDIO"));
    QVERIFY(doc.IsIntercomNameModified(4, 6));
    QVERIFY(!doc.IsIntercomNameModified(4, 4));
    QVERIFY(!doc.IsIntercomNameModified(4, 5));
    QVERIFY(!doc.SetIntercomName(true, 5, QStringLiteral("X"), 4));

    // The label shows the index plus one in two digits, so 0 gives MX01 and 30 gives MX31.
    QCOMPARE(doc.GetDefaultIntercomLabel(0), QStringLiteral("MX01"));
    QCOMPARE(doc.GetDefaultIntercomLabel(30), QStringLiteral("MX31"));
    QCOMPARE(doc.GetDefaultIntercomLabel(31), QString());
    QCOMPARE(doc.GetDefaultIntercomLabel(-1), QString());
    // With 8 intercoms configured the valid indexes are 0 to 7, so 8 loses its label.
    theKeyvaroConfig().SetNumIntercoms(8);
    QCOMPARE(doc.GetDefaultIntercomLabel(8), QString());
}

// State and inspect data are live readings, not edits: they are stored and compared for change but
// leave the trunk unmodified.
void TestAccessors::liveTrunkData()
{
    CVelmorantDoc& doc = *m_doc;
    QVERIFY(doc.SetTrunkState(7, 0x05));
    QVERIFY(!doc.SetTrunkState(7, 0x05));
    // The result is the masked bit: 0x05 & 0x04 = 0x04.
    QCOMPARE(doc.IsTrunkInMaintenance(7), 0x04);
    QVERIFY(!doc.IsTrunkModified(7));
    QVERIFY(!doc.SetTrunkState(999, 1));

    CInspect insp;
    insp.EndA.Trunk = 7;
    insp.EndA.RequestCount = 1;
    insp.EndA.Requests[0] = CAssign(1, ASSIGN_PP, 3);
    QVERIFY(doc.SetTrunkInspect(7, insp));
    QVERIFY(!doc.SetTrunkInspect(7, insp));
    QVERIFY(!doc.HasInspectSecondEnd(7));
    // Trunk 0 is a real trunk, so setting EndB to it counts as a second end. An absent end must
    // therefore be marked by something other than 0.
    insp.EndB.Trunk = 0;
    QVERIFY(doc.SetTrunkInspect(7, insp));
    QVERIFY(doc.HasInspectSecondEnd(7));
    QCOMPARE(*doc.GetTrunkInspect(7), insp);
    QVERIFY(!doc.IsTrunkModified(7));
}

void TestAccessors::trunkUsesIntercom()
{
    CVelmorantDoc& doc = *m_doc;
    // The two ends use different intercoms, so the checks below prove that both ends are searched.
    QVERIFY(doc.SetTrunkEnd(CAssign(4, ASSIGN_PP, 0), true, 0, true));
    QVERIFY(doc.SetTrunkEnd(CAssign(30, ASSIGN_PP, 1), true, 0, false));
    QVERIFY(doc.TrunkUsesIntercom(0, 4));
    QVERIFY(doc.TrunkUsesIntercom(0, 30));
    QVERIFY(!doc.TrunkUsesIntercom(0, 5));
    QVERIFY(!doc.TrunkUsesIntercom(999, 4));
    // A trunk with no ends holds intercom 0xFF, which is no intercom.
    QVERIFY(!doc.TrunkUsesIntercom(1, 255));
    QVERIFY(!doc.TrunkUsesIntercom(1, -1));
    // The trunk still stores intercom 30, but with 10 intercoms configured that number no longer
    // counts as one.
    theKeyvaroConfig().SetNumIntercoms(10);
    QVERIFY(!doc.TrunkUsesIntercom(0, 30));
}

void TestAccessors::intercomStatus()
{
    CVelmorantDoc& doc = *m_doc;
    // A fresh intercom already has status flags 0, so this is no change.
    QVERIFY(!doc.SetIntercomStatusFlags(3, 0x0));
    QVERIFY(doc.SetIntercomStatusFlags(3, 0x1));
    QVERIFY(!doc.SetIntercomStatusFlags(3, 0x1));
    // The flags are split into fields that keep their bits in place: 0x6 has bit 0 clear, so OK
    // becomes 0, while Cur gets 0x2 and New 0x4.
    QVERIFY(doc.SetIntercomStatusFlags(3, 0x6));
    // A reference, not a copy: the checks further down read what the later setters store.
    const CCommStat& stat = doc.GetIntercom(3)->GetCommStat();
    QCOMPARE(stat.OK, 0);
    QCOMPARE(stat.Cur, 0x2);
    QCOMPARE(stat.New, 0x4);

    QVERIFY(doc.SetIntercomStatusCode(3, 4));
    QVERIFY(!doc.SetIntercomStatusCode(3, 4));
    QVERIFY(doc.SetIntercomStatusValue(3, 512));
    QVERIFY(!doc.SetIntercomStatusValue(3, 512));
    // The first value stays at 0, so the change comes from the second, which is read back as
    // Extra2.
    QVERIFY(doc.SetIntercomStatusPair(3, 0, 9));
    QVERIFY(!doc.SetIntercomStatusPair(3, 0, 9));
    QVERIFY(doc.SetIntercomStatusText(3, QStringLiteral("Cur")));
    QVERIFY(!doc.SetIntercomStatusText(3, QStringLiteral("Cur")));
    QCOMPARE(stat.TypeCode, 4);
    QCOMPARE(stat.Size, 512);
    QCOMPARE(stat.Extra2, 9);
    QCOMPARE(stat.GetStatusText(), QStringLiteral("Cur"));
    QVERIFY(!doc.GetIntercom(3)->IsModified());
    QVERIFY(!doc.SetIntercomStatusFlags(31, 1));
    QVERIFY(!doc.SetIntercomStatusText(-1, QStringLiteral("x")));
}

void TestAccessors::summaries()
{
    CVelmorantDoc& doc = *m_doc;
    CSummary s;
    s.Values = {3, 2, 1, 0};
    QVERIFY(doc.SetIntercomSummary(2, 30, s));
    QVERIFY(!doc.SetIntercomSummary(2, 30, s));
    // The first index picks the intercom that holds the summary and the second the slot within it.
    // Both run from 0 to 30.
    QCOMPARE(doc.GetIntercom(2)->GetSummary(30), s);
    QVERIFY(!doc.SetIntercomSummary(2, 31, s));
    QVERIFY(!doc.SetIntercomSummary(2, -1, s));
    QVERIFY(!doc.SetIntercomSummary(31, 0, s));
}

// The second argument picks the record: 0 and 2 are the controller's two, reached here with
// intercom 0, and 1 is the record of the intercom named first. Intercom 3 with 0 is refused, and
// so is 3 as a selector.
void TestAccessors::linkRecords()
{
    CVelmorantDoc& doc = *m_doc;
    CCommErrs e;
    e.ErrorsTo = 3;
    e.BitErrorRateFrom = 9;
    QVERIFY(!doc.SetCommErrors(3, 0, e));
    QCOMPARE(GetControllerCommErrs(false), CCommErrs());
    QVERIFY(doc.SetCommErrors(0, 2, e));
    QCOMPARE(GetControllerCommErrs(true), e);
    // The two controller records are separate: storing through 2 leaves the one read with false
    // untouched.
    QCOMPARE(GetControllerCommErrs(false), CCommErrs());
    QVERIFY(!doc.SetCommErrors(0, 2, e));
    QVERIFY(doc.SetCommErrors(0, 0, e));
    QCOMPARE(GetControllerCommErrs(false), e);
    QVERIFY(doc.SetCommErrors(5, 1, e));
    QCOMPARE(doc.GetIntercom(5)->GetCommErrs(), e);
    QVERIFY(!doc.SetCommErrors(31, 1, e));
    QVERIFY(!doc.SetCommErrors(0, 3, e));

    CCommStat s;
    s.OK = 1;
    s.Text = QStringLiteral("link");
    QVERIFY(doc.SetCommStatus(0, 2, s));
    QCOMPARE(GetControllerCommStat(true), s);
    QVERIFY(!doc.SetCommStatus(0, 2, s));
    QVERIFY(!doc.SetCommStatus(1, 0, s));
    QVERIFY(doc.SetCommStatus(6, 1, s));
    QCOMPARE(doc.GetIntercom(6)->GetCommStat(), s);
    QVERIFY(!doc.SetCommStatus(-1, 1, s));
}

// The queries for single fields return the field's bit in the record's mask, not 0 or 1, so
// callers must test for non-zero. Each edited field is checked beside unedited ones to show that
// the marks don't spill over.
void TestAccessors::modifiedQueries()
{
    CVelmorantDoc& doc = *m_doc;
    QVERIFY(doc.SetTrunkFixedAssign(CAssign(1, ASSIGN_PP, 1), true, 4, false));
    QVERIFY(doc.SetTrunkCascadable(1, true, 4));
    QCOMPARE(doc.IsTrunkFixedAssignModified(4, false), 0x08);
    QCOMPARE(doc.IsTrunkFixedAssignModified(4, true), 0);
    QCOMPARE(doc.IsTrunkCascadableModified(4), 0x20);
    QCOMPARE(doc.IsTrunkFixedModified(4), 0);
    // The query for the whole trunk is true as soon as one of its fields is marked.
    QVERIFY(doc.IsTrunkModified(4));

    QVERIFY(doc.SetDynamicAllocationMode(1, true));
    QCOMPARE(doc.IsDynamicAllocationModeModified(), 0x04);
    QCOMPARE(doc.IsAllocationTimeoutModified(), 0);
    QCOMPARE(doc.IsAutoClearAllocationsModified(), 0);
    QCOMPARE(doc.IsWaitForTalkKeyModeModified(), 0);

    QVERIFY(doc.SetIntercomComPort(2, true, 1));
    QCOMPARE(doc.IsIntercomComPortModified(1), 0x10);
    QCOMPARE(doc.IsIntercomBaudRateModified(1), 0);
}

void TestAccessors::fileHeaderTexts()
{
    // The text has the form of the compiler's __DATE__, such as "Jan  5 2025": month, day and year
    // in 11 characters.
    const QString date = GetBuildDateText();
    QCOMPARE(date.size(), 11);
    static const QStringList months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    QVERIFY2(months.contains(date.left(3)), qPrintable(date));
    QCOMPARE(date.at(3), QLatin1Char(' '));
    QCOMPARE(date.at(6), QLatin1Char(' '));
    bool bDay = false;
    // A day below 10 is padded with a blank, so " 5" is trimmed before the conversion.
    const int nDay = date.mid(4, 2).trimmed().toInt(&bDay);
    QVERIFY(bDay && nDay >= 1 && nDay <= 31);
    // Only a lower bound, so the test does not depend on the year in which it is built.
    QVERIFY(date.right(4).toInt() >= 2024);

    QCOMPARE(BlankString(5), QByteArray("     "));
    QCOMPARE(BlankString(0), QByteArray());
    // A negative count is treated like 0.
    QCOMPARE(BlankString(-3), QByteArray());
}

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included after
// it.
VM_TEST_MAIN(TestAccessors)
#include "tst_accessors.moc"
