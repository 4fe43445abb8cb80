/*
 * Checks how field ids map to change flags on trunk, intercom, options, group and alpha objects,
 * and how object addresses compare and resolve to controller items. ExpectedBit holds the
 * id-to-bit table in literal numbers, FieldState reads an object's state back in the same form,
 * and the flag test runs each kind against ids -1 to 256. The alpha size in theKeyvaroConfig() is
 * shared state that decides which intercom name counts as current, so init and cleanup put it back
 * to 4.
 */
#include "common/testenv.h"
#include "model/alpha.h"
#include "model/fieldids.h"
#include "model/group.h"
#include "model/intercom.h"
#include "model/keyvaroconfig.h"
#include "model/objspec.h"
#include "model/options.h"
#include "model/support/objectkinds.h"
#include "model/trunk.h"

#include <QTest>
#include <map>
#include <memory>

// The ranges of the table hang together.
static_assert(FLD_INSPECT_REQUEST_A + NUM_INSPECT_REQUESTS == FLD_INSPECT_REQUEST_B);
static_assert(FLD_INSPECT_REQUEST_B + NUM_INSPECT_REQUESTS == FLD_INSPECT_MARKS);
static_assert(FLD_INSPECT_MARKS + 31 == FLD_INSPECT_MARKS_LAST);
static_assert(FLD_ICOM_COMM_ERRORS + 3 == FLD_ICOM_COMM_ERRORS_LAST);
static_assert(FLD_ICOM_SUMMARY + NUM_SUMMARY_INTERCOMS * 3 + 30 == FLD_ICOM_SUMMARY_LAST);
static_assert(FLD_ICOM_SUMMARY_LAST + 1 == FLD_ICOM_STATUS);
// Thirty-one member ids, 209 to 239 in the literal tables below, which leaves 240 for the first
// options field.
static_assert(FLD_GROUP_MEMBER + 30 == FLD_GROUP_MEMBER_LAST);
static_assert(FLD_GROUP_MEMBER_LAST + 1 == FLD_ALLOC_TIMEOUT);

using enum vm::test::ObjectKind;
using vm::test::MakeObject;

namespace {

// A group keeps its per-field state outside the flag word: bit 31 here stands for the name flag,
// bits 0-30 for the member-modified mask.
constexpr std::uint32_t kGroupName = 0x80000000u;

// Strips the object-level flags so that only per-field bits remain to compare. A group has no
// per-field bits in its flag word, so its state is put together from its accessors.
std::uint32_t FieldState(const CKYObject& obj, int kind)
{
    if (kind == KindGroup) {
        // The cast is unchecked: kind must be the one the object was made with.
        const auto& g = static_cast<const CGroup&>(obj);
        return (g.IsNameModified() ? kGroupName : 0) | g.GetMemberModifiedMask();
    }
    return obj.GetFlags() & ~(OBJF_MODIFIED | OBJF_INCLUDED | OBJF_PARTIAL_SAVE);
}

// The state of an object with each of its fields marked: six bits for trunk and intercom, four for
// options, the name bit and 31 members for a group. Zero stands for a kind without change
// tracking, here the alpha.
std::uint32_t AllFields(int kind)
{
    switch (kind) {
    case KindTrunk:
    case KindIntercom:
        return 0x3F;
    case KindOptions:
        return 0x0F;
    case KindGroup:
        return kGroupName | 0x7FFFFFFF;
    default:
        return 0;
    }
}

// The change-flag bit of each field id, as the setup objects define them.
std::uint32_t ExpectedBit(int kind, int field)
{
    // FLD_OBJECT addresses the object as a whole, so marking or clearing it acts on all field bits
    // at once.
    if (field == FLD_OBJECT)
        return AllFields(kind);
    // Bits do not follow the order of the ids: field 7 has 0x20 and field 8 has 0x10. Ids are
    // literals, so a renumbered constant makes rows fail instead of moving along with it.
    static const std::map<int, std::uint32_t> trunk = {{3, 0x01}, {4, 0x02}, {5, 0x04},
                                                       {6, 0x08}, {7, 0x20}, {8, 0x10}};
    // 65 follows AlphaSize, 4 in these tests.
    static const std::map<int, std::uint32_t> intercom = {{65, 0x01}, {66, 0x01}, {67, 0x02}, {68, 0x04},
                                                          {69, 0x20}, {70, 0x10}, {71, 0x08}};
    static const std::map<int, std::uint32_t> options = {{240, 0x01}, {241, 0x02}, {242, 0x04}, {243, 0x08}};
    const auto find = [field](const std::map<int, std::uint32_t>& m) {
        const auto it = m.find(field);
        return it == m.end() ? 0u : it->second;
    };
    switch (kind) {
    case KindTrunk:
        return find(trunk);
    case KindIntercom:
        return find(intercom);
    case KindOptions:
        return find(options);
    case KindGroup:
        if (field == 207)
            return kGroupName;
        // Field 209 gives bit 0 and field 239 gives bit 30, which keeps bit 31 free for
        // kGroupName. Field 208 lies between name and members and gets 0.
        if (field >= 209 && field <= 239)
            return 1u << (field - 209);
        return 0;
    default:
        return 0;
    }
}

} // namespace

class TestObjSpec : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void changeFlagBitOfEveryField_data();
    void changeFlagBitOfEveryField();
    void currentNameFollowsAlphaSize_data();
    void currentNameFollowsAlphaSize();
    void readOnlyFields_data();
    void readOnlyFields();
    void specKinds();
    void controllerItems_data();
    void controllerItems();
};

void TestObjSpec::init()
{
    theKeyvaroConfig().SetAlphaSize(4);
}

void TestObjSpec::cleanup()
{
    // Undoes the size set by currentNameFollowsAlphaSize, even when a row ends early on a failed
    // check.
    init();
}

void TestObjSpec::changeFlagBitOfEveryField_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("field");
    QTest::addColumn<std::uint32_t>("bit");
    const std::pair<int, const char*> kinds[] = {
        {KindTrunk, "trunk"}, {KindIntercom, "intercom"}, {KindOptions, "options"},
        {KindGroup, "group"}, {KindAlpha, "alpha"},
    };
    for (const auto& [kind, name] : kinds) {
        // The range runs past the mapped ids at both ends. Ids such as -1 and 256, and ids that
        // belong to another kind, expect bit 0, so marking them must change nothing.
        for (int field = -1; field <= 256; ++field)
            QTest::addRow("%s %d", name, field) << kind << field << ExpectedBit(kind, field);
    }
}

// Works through one field of one kind in both directions. For group field 211 the bit is 0x4: a
// clean object goes to 0x4, a fully marked one from 0xFFFFFFFF to 0xFFFFFFFB.
void TestObjSpec::changeFlagBitOfEveryField()
{
    QFETCH(int, kind);
    QFETCH(int, field);
    QFETCH(std::uint32_t, bit);
    const std::uint32_t marks = OBJF_INCLUDED | OBJF_PARTIAL_SAVE;

    // Setting the field's state on a clean object sets its bit alone.
    auto obj = MakeObject(kind);
    // Set before any field is touched, so the later checks can tell that marking and clearing
    // fields leave these two flags alone.
    obj->SetFlags(marks, true);
    obj->SetFieldModified(field, true);
    QCOMPARE(FieldState(*obj, kind), bit);
    QCOMPARE(obj->IsFieldModified(field), bit != 0);
    QCOMPARE(obj->IsModified(), bit != 0);
    QCOMPARE(obj->HasFlags(OBJF_MODIFIED), bit != 0);
    QCOMPARE(obj->GetFlags() & marks, marks);

    // On a fully modified object the field reports its own bit, and clearing it clears only that.
    auto full = MakeObject(kind);
    full->SetFlags(marks, true);
    full->SetAllModified();
    QCOMPARE(FieldState(*full, kind), AllFields(kind));
    QCOMPARE(full->IsFieldModified(field), bit != 0);
    full->SetFieldModified(field, false);
    // Zero for FLD_OBJECT and for alphas, which means OBJF_MODIFIED must be gone as well. With any
    // other id some bits remain and OBJF_MODIFIED has to stay.
    const std::uint32_t left = AllFields(kind) & ~bit;
    QCOMPARE(FieldState(*full, kind), left);
    QCOMPARE(full->IsModified(), left != 0);
    QCOMPARE(full->HasFlags(OBJF_MODIFIED), left != 0);
    QCOMPARE(full->GetFlags() & marks, marks);

    full->ClearModified();
    QCOMPARE(FieldState(*full, kind), 0u);
    QVERIFY(!full->HasFlags(OBJF_MODIFIED));
    // Compares the whole flag word, so a leftover field bit would show here too.
    QCOMPARE(full->GetFlags(), marks);
}

void TestObjSpec::currentNameFollowsAlphaSize_data()
{
    QTest::addColumn<int>("alphaSize");
    QTest::addColumn<int>("nameField");
    QTest::addColumn<std::uint32_t>("bit");
    QTest::newRow("4") << 4 << int(FLD_ICOM_NAME4) << std::uint32_t(0x01);
    QTest::newRow("6") << 6 << int(FLD_ICOM_NAME6) << std::uint32_t(0x02);
    QTest::newRow("8") << 8 << int(FLD_ICOM_NAME8) << std::uint32_t(0x04);
    // The 16 name has 0x20, not the next bit after 0x04, because 0x08 and 0x10 belong to fields 71
    // and 70.
    QTest::newRow("16") << 16 << int(FLD_ICOM_NAME16) << std::uint32_t(0x20);
}

void TestObjSpec::currentNameFollowsAlphaSize()
{
    QFETCH(int, alphaSize);
    QFETCH(int, nameField);
    QFETCH(std::uint32_t, bit);
    // Must come before the objects are marked, since FLD_ICOM_NAME_CURRENT is resolved through
    // this setting.
    theKeyvaroConfig().SetAlphaSize(alphaSize);
    QCOMPARE(CIntercom::NameBit(alphaSize), bit);

    CIntercom icom;
    // Marks by the fixed id and reads back through the current-name id. With size 6, marking
    // FLD_ICOM_NAME6 must show up under FLD_ICOM_NAME_CURRENT.
    icom.SetFieldModified(nameField, true);
    QVERIFY(icom.IsFieldModified(FLD_ICOM_NAME_CURRENT));
    QVERIFY(icom.IsNameModified(alphaSize));

    // Marking the current name marks the name of that length and no other.
    CIntercom other;
    other.SetFieldModified(FLD_ICOM_NAME_CURRENT, true);
    QCOMPARE(other.GetFlags(), bit | OBJF_MODIFIED);
    // Relies on the four name ids being consecutive, 66 to 69 in ExpectedBit's table.
    for (int f = FLD_ICOM_NAME4; f <= FLD_ICOM_NAME16; ++f)
        QCOMPARE(other.IsFieldModified(f), f == nameField);
    // The display-name field has no state of its own.
    QVERIFY(!other.IsFieldModified(FLD_ICOM_NAME));
}

void TestObjSpec::readOnlyFields_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<bool>("readOnly");
    for (int field = -1; field <= 256; ++field) {
        // A false result does not mean that a field can be edited: -1 and 244 to 256 also expect
        // false, although they have no change bit in any kind.
        const bool ro = field == 0 || field == 1 || field == 2 || (field >= 72 && field <= 206);
        QTest::addRow("%d", field) << field << ro;
    }
}

void TestObjSpec::readOnlyFields()
{
    QFETCH(int, field);
    QFETCH(bool, readOnly);
    QCOMPARE(IsReadOnlyField(field), readOnly);
}

// Checks that each typed address equals the plain CObjSpec with the same kind, index and field.
// The option address takes no index and gets 0.
void TestObjSpec::specKinds()
{
    const CTrunkSpec t(998, FLD_TRUNK_FIXED);
    QCOMPARE(t, CObjSpec(OBJ_TRUNK, 998, 8));
    const COptionSpec o(FLD_WAIT_FOR_TALK_KEY);
    QCOMPARE(o, CObjSpec(OBJ_OPTIONS, 0, 243));
    const CIcomSpec i(30, FLD_ICOM_BAUD_RATE);
    QCOMPARE(i, CObjSpec(OBJ_INTERCOM, 30, 71));
    const CGroupSpec g(19, FLD_GROUP_MEMBER + 30);
    QCOMPARE(g, CObjSpec(OBJ_GROUP, 19, 239));
    // Index and field match here, so only the kind can make the two differ.
    QVERIFY(!(CObjSpec(t) == CObjSpec(OBJ_INTERCOM, 998, 8)));

    // Addresses are values: a copy into a base object keeps kind, index and field.
    CObjSpec copy = i;
    copy.m_nField = FLD_ICOM_COM_PORT;
    QCOMPARE(i.m_nField, int(FLD_ICOM_BAUD_RATE));
    QCOMPARE(copy.m_nKind, int(OBJ_INTERCOM));
}

void TestObjSpec::controllerItems_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("item");
    // Stores the item as int to fit the column type; controllerItems casts its result the same way
    // before comparing.
    const auto row = [](const char* name, int kind, int index, int field, ControllerItem item) {
        QTest::newRow(name) << kind << index << field << int(item);
    };
    row("active role", OBJ_CONTROLLER, 0, FLD_OBJECT, ControllerItem::Role);
    row("standby role", OBJ_CONTROLLER, 1, FLD_OBJECT, ControllerItem::Role);
    row("standby errors to", OBJ_CONTROLLER, 1, FLD_ICOM_COMM_ERRORS, ControllerItem::CommErrors);
    row("active bit error rate from", OBJ_CONTROLLER, 0, FLD_ICOM_COMM_ERRORS_LAST,
        ControllerItem::CommErrors);
    row("active status", OBJ_CONTROLLER, 0, FLD_ICOM_STATUS, ControllerItem::Status);
    // Role, errors and status exist for indexes 0 and 1 only; 2 and -1 resolve to None.
    row("index 2 errors", OBJ_CONTROLLER, 2, FLD_ICOM_COMM_ERRORS, ControllerItem::None);
    row("index 2 role", OBJ_CONTROLLER, 2, FLD_OBJECT, ControllerItem::None);
    row("index -1 status", OBJ_CONTROLLER, -1, FLD_ICOM_STATUS, ControllerItem::None);
    // For memory fields the index is the address, so the limit of 0 and 1 does not apply.
    row("memory byte at an address", OBJ_CONTROLLER, 0x12345, FLD_MEMORY_BYTE, ControllerItem::MemoryByte);
    row("memory row at 0", OBJ_CONTROLLER, 0, FLD_MEMORY_ROW, ControllerItem::MemoryRow);
    row("status detail", OBJ_CONTROLLER, 0, FLD_ICOM_STATUS_OK, ControllerItem::None);
    row("summary", OBJ_CONTROLLER, 0, FLD_ICOM_SUMMARY, ControllerItem::None);
    row("no field", OBJ_CONTROLLER, 0, FLD_NONE, ControllerItem::None);
    // Same index and field as the "active status" row; the kind alone turns the result into None.
    row("intercom address", OBJ_INTERCOM, 0, FLD_ICOM_STATUS, ControllerItem::None);
}

void TestObjSpec::controllerItems()
{
    QFETCH(int, kind);
    QFETCH(int, index);
    QFETCH(int, field);
    QFETCH(int, item);
    QCOMPARE(int(GetControllerItem(CObjSpec(kind, index, field))), item);
}

VM_TEST_MAIN(TestObjSpec)
#include "tst_objspec.moc"
