/*
 * Checks the byte layout of the trunk, intercom, group, options and alpha records, and the setters
 * and lists of the same classes. Most record tests read bytes from Golden or a row into an object,
 * look at its values, and write it back through WriteInto to compare bytes. ReadRecord and
 * WriteRecord choose the layout by buffer size, and their bool argument marks fields on reading or
 * clears the marks on writing. Capabilities, alpha size and AllocInSeconds are shared between
 * tests, so init and cleanup reset them.
 */
#include "common/testenv.h"
#include "model/alpha.h"
#include "model/assign.h"
#include "model/fieldids.h"
#include "model/group.h"
#include "model/intercom.h"
#include "model/keyvaroconfig.h"
#include "model/options.h"
#include "model/support/objectkinds.h"
#include "model/trunk.h"
#include "platform/settings.h"

#include <QTest>
#include <memory>
#include <tuple>

using vm::test::FromHex;
using enum vm::test::ObjectKind;
using vm::test::MakeObject;

namespace {

// A view, not a copy. A temporary array may be passed straight into a call, as in
// ReadRecord(In(Golden(...)), false), because it lives until the full expression ends; keeping the
// span any longer would leave it dangling.
std::span<const unsigned char> In(const QByteArray& bytes)
{
    return {reinterpret_cast<const unsigned char*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}
// The non-const data() detaches a shared QByteArray first, so writing through the span cannot
// alter other copies. Resizing the array invalidates the span.
std::span<unsigned char> Out(QByteArray& bytes)
{
    return {reinterpret_cast<unsigned char*>(bytes.data()), static_cast<std::size_t>(bytes.size())};
}

// Writes obj into a buffer of size bytes that starts out filled with fill.
QByteArray WriteInto(CKYObject& obj, qsizetype size, char fill = '\0', bool bClearModified = false)
{
    QByteArray buf(size, fill);
    const std::size_t n = obj.WriteRecord(Out(buf), bClearModified);
    // A refused or shorter write yields an empty array, which cannot match an expected record.
    return n == static_cast<std::size_t>(size) ? buf : QByteArray();
}

QString Utf16(const char16_t* s)
{
    // Reads up to the terminating zero, so the text cannot contain U+0000.
    return QString::fromUtf16(s);
}

// One golden record per class and size, with non-default values in every field.
QByteArray Golden(int kind, int size)
{
    switch (kind) {
    case KindTrunk:
        // Four 4-byte assignments, two flag bytes at offsets 16 and 17, then 14 reserved bytes. An
        // assignment is intercom, type and a big-endian index: 1e 00 03 e7 is intercom 30, type 0,
        // index 999.
        return FromHex("02 01 01 23  1e 00 03 e7  ff 0f 0f ff  05 07 00 10  01 00"
                       "00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    case KindIntercom:
        if (size == 16)
            return FromHex("53 00 74 00 75 00 64 00 69 00 6f 00 20 00 31 00");
        // Names of 4, 6 and 8 bytes start at offsets 0, 4 and 10, followed by baud rate at 18,
        // port at 19 and 12 reserved bytes. The 16-byte form above holds only the wide name, as
        // eight little-endian UTF-16 units.
        return FromHex("53 54 55 31  53 54 55 44 49 4f  80 53 54 55 44 49 4f 31  00 07"
                       "00 00 00 00 00 00 00 00 00 00 00 00");
    case KindGroup:
        if (size == 24)
            return FromHex("4e 00 65 00 77 00 73 00 72 00 6f 00 6f 00 6d 00 20 00 41 00 20 00 20 00");
        // Twelve name bytes, a big-endian member mask at offset 12 and 16 reserved bytes. The mask
        // has bit 31 set, which is no member but must survive the round trip. The 24-byte form has
        // no mask.
        return FromHex("4e 45 57 53 52 4f 4f 4d 20 41 20 20  80 00 00 05  00 00 00 00 00 00 00 00"
                       "00 00 00 00 00 00 00 00");
    case KindOptions:
        // The minutes byte and the seconds word at offset 4 have to agree: 5 minutes is 300
        // seconds, 01 2c. In minutes mode the writer derives the word from the minutes, so another
        // value would not round-trip.
        return FromHex("05 01 00 01 01 2c 00 00 00 00 00 00 00 00 00 00"
                       "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    default:
        // Key of 4 bytes, name of eight characters, 20 reserved bytes. The name takes 16 bytes in
        // the wide form and 8 in the narrow one, hence 40 and 32.
        if (size == 40)
            return FromHex("03 02 00 0b  4d 00 69 00 78 00 20 00 32 00 20 00 20 00 20 00"
                           "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
        return FromHex("03 02 00 0b  4d 49 58 20 32 20 20 20  00 00 00 00 00 00 00 00 00 00"
                       "00 00 00 00 00 00 00 00 00 00");
    }
}

// Columns and rows shared by the tests that run over each record form. Trunk and options have a
// single size; the other three also have a wide form of 16, 24 or 40 bytes.
void AddRecordRows()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("size");
    QTest::newRow("trunk") << int(KindTrunk) << 32;
    QTest::newRow("intercom") << int(KindIntercom) << 32;
    QTest::newRow("intercom wide") << int(KindIntercom) << 16;
    QTest::newRow("group") << int(KindGroup) << 32;
    QTest::newRow("group wide") << int(KindGroup) << 24;
    QTest::newRow("options") << int(KindOptions) << 32;
    QTest::newRow("alpha") << int(KindAlpha) << 32;
    QTest::newRow("alpha wide") << int(KindAlpha) << 40;
}

} // namespace

class TestRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void assignNoneAndKey();
    void assignRecordBytes();

    void goldenRoundTrip_data();
    void goldenRoundTrip();
    void dirtyBufferGivesSameBytes_data();
    void dirtyBufferGivesSameBytes();
    void shortBufferRefused_data();
    void shortBufferRefused();
    void longBufferUsesRecordOnly();

    void trunkRecordFields();
    void trunkFlagBytesNormalised();
    void trunkSetters();

    void intercomRecordFields();
    void intercomNameStopsAtNul_data();
    void intercomNameStopsAtNul();
    void intercomNoneBytes_data();
    void intercomNoneBytes();
    void intercomWideName_data();
    void intercomWideName();
    void intercomRecordMarks();
    void intercomNames();
    void intercomAlphaLists();
    void intercomRemoveAlphasFrom();
    void intercomFindAlphasByName();
    void intercomTypeFlagsAndSummaries();

    void groupRecordFields();
    void groupNamePaddedOnWrite_data();
    void groupNamePaddedOnWrite();
    void groupRecordMarks();
    void groupSetName_data();
    void groupSetName();
    void groupSetMember();

    void optionsSecondsMode_data();
    void optionsSecondsMode();
    void optionsDefaultTimeout_data();
    void optionsDefaultTimeout();

    void alphaRecordFields();
    void alphaNameNotPaddedOnRead();
    void alphaSetters();
};

void TestRecords::init()
{
    // With no capabilities and AllocInSeconds off, options work in minutes, which the options
    // golden record depends on.
    theKeyvaroConfig().SetCapabilities(0);
    theKeyvaroConfig().SetAlphaSize(4);
    theSettings().AllocInSeconds = false;
}

void TestRecords::cleanup()
{
    init();
}

void TestRecords::assignNoneAndKey()
{
    const CAssign none;
    // The empty assignment has its own value in each part, and all of them lie outside what
    // IsValid accepts.
    QCOMPARE(none.GetIntercom(), 0xFF);
    QCOMPARE(none.GetType(), 0x0F);
    QCOMPARE(none.GetIndex(), 0x0FFF);
    QVERIFY(none.IsNone());
    QVERIFY(!none.IsValid());

    const CAssign a(30, ASSIGN_IFBSL, 0x1234);
    // The key packs intercom, type and index from the top down: 30 is 0x1E, type 7 is 0x07, then
    // 0x1234. FromKey reverses it.
    QCOMPARE(a.GetKey(), 0x1E071234u);
    QCOMPARE(CAssign::FromKey(0x1E071234u), a);
    QVERIFY(a.IsValid());
    // Intercom 30 and type 7 are accepted above, so 31 and 8 are the first values past the limits.
    QVERIFY(!CAssign(31, ASSIGN_PP, 0).IsValid());
    QVERIFY(!CAssign(0, 8, 0).IsValid());
    QVERIFY(!(CAssign(1, 2, 3) == CAssign(1, 2, 4)));
}

void TestRecords::assignRecordBytes()
{
    const QByteArray bytes = FromHex("1e 07 12 34");
    const CAssign a = CAssign::Read(In(bytes).first<4>());
    QCOMPARE(a, CAssign(30, 7, 0x1234));
    // Filled with 0xAA so that a byte Write leaves out would show.
    QByteArray out(4, '\xAA');
    CAssign().Write(Out(out).first<4>());
    QCOMPARE(out, FromHex("ff 0f 0f ff"));
}

void TestRecords::goldenRoundTrip_data()
{
    AddRecordRows();
}

void TestRecords::goldenRoundTrip()
{
    QFETCH(int, kind);
    QFETCH(int, size);
    const QByteArray golden = Golden(kind, size);
    // Guards the literals themselves: a byte lost from a golden record fails here and not as a
    // puzzling read error.
    QCOMPARE(golden.size(), size);
    auto obj = MakeObject(kind);
    QCOMPARE(obj->ReadRecord(In(golden), false), std::size_t(size));
    // Compared as hex text so that a failure prints readable bytes.
    QCOMPARE(vm::test::ToHex(WriteInto(*obj, size)), vm::test::ToHex(golden));
    // A second object read from the written bytes holds the same values.
    auto copy = MakeObject(kind);
    QCOMPARE(copy->ReadRecord(In(WriteInto(*obj, size)), false), std::size_t(size));
    QCOMPARE(WriteInto(*copy, size), golden);
}

void TestRecords::dirtyBufferGivesSameBytes_data()
{
    AddRecordRows();
}

// Writes the same object over different fill patterns. A reserved byte that the writer skipped
// would keep the fill and differ from the zero-filled result.
void TestRecords::dirtyBufferGivesSameBytes()
{
    QFETCH(int, kind);
    QFETCH(int, size);
    auto obj = MakeObject(kind);
    QCOMPARE(obj->ReadRecord(In(Golden(kind, size)), false), std::size_t(size));
    const QByteArray clean = WriteInto(*obj, size, '\0');
    QCOMPARE(WriteInto(*obj, size, '\xAA'), clean);
    QCOMPARE(WriteInto(*obj, size, '\xFF'), clean);
    // Default objects too: every reserved byte is written.
    auto fresh = MakeObject(kind);
    QCOMPARE(WriteInto(*fresh, size, '\x5A'), WriteInto(*fresh, size, '\0'));
}

void TestRecords::shortBufferRefused_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("size");
    QTest::newRow("trunk empty") << int(KindTrunk) << 0;
    QTest::newRow("trunk 31") << int(KindTrunk) << 31;
    QTest::newRow("intercom 31") << int(KindIntercom) << 31;
    // 15 and 17 sit on either side of the wide size 16. Only the exact size selects the wide form,
    // so both count as too short for the 32-byte record.
    QTest::newRow("intercom 15 (not wide)") << int(KindIntercom) << 15;
    QTest::newRow("intercom 17 (not wide)") << int(KindIntercom) << 17;
    QTest::newRow("group 23 (not wide)") << int(KindGroup) << 23;
    QTest::newRow("group 31") << int(KindGroup) << 31;
    // Six bytes would hold all the used option bytes, yet the read is refused: the reserved tail
    // counts towards the size.
    QTest::newRow("options 6") << int(KindOptions) << 6;
    QTest::newRow("alpha 31") << int(KindAlpha) << 31;
    // Twelve bytes cover the key and the narrow name, and the 4 of the next row cover the key
    // alone. Neither is a whole record.
    QTest::newRow("alpha 12") << int(KindAlpha) << 12;
    QTest::newRow("alpha 4") << int(KindAlpha) << 4;
}

void TestRecords::shortBufferRefused()
{
    QFETCH(int, kind);
    QFETCH(int, size);
    // The span is the front of a whole record: a reader running past its end would find the
    // rest of the record there and take it.
    const QByteArray golden = Golden(kind, 32);
    auto obj = MakeObject(kind);
    // Snapshot of the default object, used to show that a refused read changes no value.
    const QByteArray before = WriteInto(*obj, 32);
    // Reads with marking on, so marks set before the size check would show up in the flags below.
    QCOMPARE(obj->ReadRecord(In(golden).first(static_cast<std::size_t>(size)), true), std::size_t(0));
    QCOMPARE(WriteInto(*obj, 32), before);
    QVERIFY(!obj->IsModified());
    QCOMPARE(obj->GetFlags(), 0u);

    // The refused write asks for marks to be cleared, so there have to be some to lose. Alphas
    // keep none, and for them the flags stay 0.
    obj->SetAllModified();
    const std::uint32_t flags = obj->GetFlags();
    QByteArray out(size, '\x77');
    QCOMPARE(obj->WriteRecord(Out(out), true), std::size_t(0));
    QCOMPARE(out, QByteArray(size, '\x77'));
    QCOMPARE(obj->GetFlags(), flags);
}

void TestRecords::longBufferUsesRecordOnly()
{
    // Any size other than the wide one is the 32-byte record: the rest is neither read nor written.
    CTrunk trunk;
    // 40 bytes is the wide size for alphas only; a trunk takes the first 32.
    QByteArray in = Golden(KindTrunk, 32) + QByteArray(8, '\x11');
    QCOMPARE(trunk.ReadRecord(In(in), false), std::size_t(32));
    QByteArray out(48, '\x22');
    QCOMPARE(trunk.WriteRecord(Out(out), false), std::size_t(32));
    QCOMPARE(out.left(32), Golden(KindTrunk, 32));
    QCOMPARE(out.mid(32), QByteArray(16, '\x22'));

    CIntercom icom;
    // One byte too many must not disturb the record, so 33 bytes still read as 32.
    QCOMPARE(icom.ReadRecord(In(Golden(KindIntercom, 32) + QByteArray(1, 'x')), false), std::size_t(32));
    QCOMPARE(icom.GetName(8), QStringLiteral("\u20ACSTUDIO1"));
}

void TestRecords::trunkRecordFields()
{
    CTrunk t;
    // State and inspect data are set before the read so that the checks below can show the read
    // left them alone.
    t.SetState(CTrunk::STATE_MAINTENANCE);
    CInspect insp;
    insp.EndA.Trunk = 7;
    t.SetInspect(insp);
    QCOMPARE(t.ReadRecord(In(Golden(KindTrunk, 32)), false), std::size_t(32));
    QCOMPARE(t.GetEnd(true), CAssign(2, 1, 0x123));
    QCOMPARE(t.GetEnd(false), CAssign(30, 0, 999));
    // ff 0f 0f ff in the record reads back as the empty assignment.
    QVERIFY(t.GetFixedAssignment(true).IsNone());
    QCOMPARE(t.GetFixedAssignment(false), CAssign(5, 7, 16));
    QCOMPARE(t.GetCascadable(), 1);
    QCOMPARE(t.GetFixed(), 0);
    // Live data is in no record.
    QCOMPARE(t.GetState(), CTrunk::STATE_MAINTENANCE);
    QCOMPARE(t.GetInspect().EndA.Trunk, 7);
    QCOMPARE(t.GetFlags(), 0u);

    QCOMPARE(t.ReadRecord(In(Golden(KindTrunk, 32)), true), std::size_t(32));
    // Reading with marking on sets all six field bits, 0x3F, plus OBJF_MODIFIED.
    QCOMPARE(t.GetFlags(), 0x203Fu);
    t.SetFlags(OBJF_INCLUDED, true);
    QByteArray buf(32, '\0');
    QCOMPARE(t.WriteRecord(Out(buf), true), std::size_t(32));
    // Clearing on write removes the field bits and OBJF_MODIFIED but keeps the inclusion mark.
    QCOMPARE(t.GetFlags(), OBJF_INCLUDED);
}

void TestRecords::trunkFlagBytesNormalised()
{
    QByteArray rec = Golden(KindTrunk, 32);
    // Any non-zero flag byte reads as 1, be it 0x80 or 0x02.
    rec[16] = '\x80';
    rec[17] = '\x02';
    rec[20] = '\x33'; // a stale reserved byte is ignored
    CTrunk t;
    t.ReadRecord(In(rec), false);
    QCOMPARE(t.GetCascadable(), 1);
    QCOMPARE(t.GetFixed(), 1);
    QByteArray expected = Golden(KindTrunk, 32);
    // The only difference from the golden record: offset 16 already holds 01 there, and the stale
    // byte at 20 is written as zero again.
    expected[17] = '\x01';
    QCOMPARE(WriteInto(t, 32), expected);

    // A stored non-zero value other than 1 is still written as 1.
    t.SetCascadable(5);
    QCOMPARE(WriteInto(t, 32).at(16), '\x01');
}

// The setters return whether the value changed. A field is marked only when the value changed and
// the last argument is true.
void TestRecords::trunkSetters()
{
    CTrunk t;
    const CAssign a(3, ASSIGN_PL, 4);
    // Changes the value without marking it. Setting the same value again with marking on then
    // returns false and still leaves no mark.
    QVERIFY(t.SetEnd(true, a, false));
    QCOMPARE(t.GetFlags(), 0u);
    QVERIFY(!t.SetEnd(true, a, true));
    QCOMPARE(t.GetFlags(), 0u);
    QVERIFY(t.SetEnd(false, a, true));
    QCOMPARE(t.GetFlags(), CTrunk::MOD_END2 | OBJF_MODIFIED);
    QVERIFY(t.SetFixedAssignment(true, a, true));
    QVERIFY(t.SetFixedAssignment(false, a, true));
    // 0x02, 0x04 and 0x08 for the second end and the two fixed assignments. 0x01 is missing
    // because the first end was set quietly.
    QCOMPARE(t.GetFlags(), 0x0Eu | OBJF_MODIFIED);
    QCOMPARE(t.GetEnd(true), a);
    QCOMPARE(t.GetFixedAssignment(false), a);
}

void TestRecords::intercomRecordFields()
{
    CIntercom icom;
    QCOMPARE(icom.ReadRecord(In(Golden(KindIntercom, 32)), false), std::size_t(32));
    QCOMPARE(icom.GetName(4), QStringLiteral("STU1"));
    QCOMPARE(icom.GetName(6), QStringLiteral("STUDIO"));
    // Narrow names use code page 1252, where byte 0x80 is the euro sign.
    QCOMPARE(icom.GetName(8), QStringLiteral("\u20ACSTUDIO1"));
    QCOMPARE(icom.GetBaudRate(), 0);
    QCOMPARE(icom.GetComPort(), 7);
    // The 32-byte record leaves the wide name alone.
    QCOMPARE(icom.GetName(16), QStringLiteral("        "));
    // The 16-byte record in turn replaces only the wide name; the 4 name keeps its earlier value.
    QCOMPARE(icom.ReadRecord(In(Golden(KindIntercom, 16)), false), std::size_t(16));
    QCOMPARE(icom.GetName(16), QStringLiteral("Studio 1"));
    QCOMPARE(icom.GetName(4), QStringLiteral("STU1"));
    // 5 is not one of the name widths 4, 6, 8 and 16, so the result is an empty string.
    QCOMPARE(icom.GetName(5), QString());
}

// Each row overwrites one name field of the golden record. A NUL ends the name, the rest is filled
// with spaces on reading, and those spaces are what gets written. The bytes therefore do not
// round-trip: 41 42 00 00 00 00 comes back as AB and four spaces.
void TestRecords::intercomNameStopsAtNul_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("name 6 AB") << 4 << 6 << FromHex("41 42 00 00 00 00") << QStringLiteral("AB    ")
                               << QByteArray("AB    ");
    QTest::newRow("bytes after the NUL ignored")
        << 4 << 6 << FromHex("41 00 43 44 45 46") << QStringLiteral("A     ") << QByteArray("A     ");
    QTest::newRow("name 4 empty") << 0 << 4 << FromHex("00 41 42 43") << QStringLiteral("    ")
                                  << QByteArray("    ");
    QTest::newRow("name 8 full width, no NUL") << 10 << 8 << FromHex("31 32 33 34 35 36 37 38")
                                               << QStringLiteral("12345678") << QByteArray("12345678");
    QTest::newRow("name 8 cp1252") << 10 << 8 << FromHex("e9 9c 00 00 00 00 00 00")
                                   << QStringLiteral("\u00E9\u0153      ")
                                   << FromHex("e9 9c 20 20 20 20 20 20");
}

void TestRecords::intercomNameStopsAtNul()
{
    QFETCH(int, offset);
    QFETCH(int, length);
    QFETCH(QByteArray, field);
    QFETCH(QString, name);
    QFETCH(QByteArray, written);
    QByteArray rec = Golden(KindIntercom, 32);
    // The replacement has the length of the field, so the record stays at 32 bytes and later
    // offsets do not move.
    rec.replace(offset, length, field);
    CIntercom icom;
    icom.ReadRecord(In(rec), false);
    QCOMPARE(icom.GetName(length), name);
    const QByteArray out = WriteInto(icom, 32);
    QCOMPARE(out.mid(offset, length), written);
    // The neighbouring fields are untouched by the name.
    QCOMPARE(out.left(offset), Golden(KindIntercom, 32).left(offset));
    QCOMPARE(out.mid(offset + length), Golden(KindIntercom, 32).mid(offset + length));
}

void TestRecords::intercomNoneBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("port");
    // 0xFF stands for "none" in each of the two bytes separately and maps to -1. 0xFE is an
    // ordinary value, 254.
    QTest::newRow("both none") << FromHex("ff ff") << -1 << -1;
    QTest::newRow("baud none") << FromHex("ff 03") << -1 << 3;
    QTest::newRow("port none") << FromHex("02 ff") << 2 << -1;
    QTest::newRow("zero") << FromHex("00 00") << 0 << 0;
    QTest::newRow("0xFE is a value") << FromHex("fe 14") << 254 << 20;
}

void TestRecords::intercomNoneBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, baud);
    QFETCH(int, port);
    QByteArray rec = Golden(KindIntercom, 32);
    // Offset 18 is the baud rate and 19 the port.
    rec.replace(18, 2, bytes);
    CIntercom icom;
    icom.ReadRecord(In(rec), false);
    QCOMPARE(icom.GetBaudRate(), baud);
    QCOMPARE(icom.GetComPort(), port);
    QCOMPARE(WriteInto(icom, 32), rec);

    // Goes the other way as well: values given to the setters must produce the same bytes as those
    // read from a record.
    CIntercom fresh;
    fresh.SetBaudRate(baud);
    fresh.SetComPort(port);
    QCOMPARE(WriteInto(fresh, 32).mid(18, 2), bytes);
}

void TestRecords::intercomWideName_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("stops at NUL") << FromHex("41 00 42 00 00 00 43 00 44 00 45 00 46 00 47 00")
                                  << QStringLiteral("AB      ")
                                  << FromHex("41 00 42 00 20 00 20 00 20 00 20 00 20 00 20 00");
    QTest::newRow("empty") << QByteArray(16, '\0') << QStringLiteral("        ")
                           << FromHex("20 00 20 00 20 00 20 00 20 00 20 00 20 00 20 00");
    QTest::newRow("pair inside") << FromHex("41 00 3d d8 00 de 42 00 43 00 44 00 45 00 46 00")
                                 << Utf16(u"A\U0001F600BCDEF")
                                 << FromHex("41 00 3d d8 00 de 42 00 43 00 44 00 45 00 46 00");
    // 3d d8 is the unit 0xD83D, the first half of a pair whose second half does not fit. It
    // becomes a space, so no broken pair is kept or written.
    QTest::newRow("high surrogate cut off by the width")
        << FromHex("31 00 32 00 33 00 34 00 35 00 36 00 37 00 3d d8") << QStringLiteral("1234567 ")
        << FromHex("31 00 32 00 33 00 34 00 35 00 36 00 37 00 20 00");
    // The NUL ends the name after two units, which leaves the high surrogate last and alone. It is
    // dropped just as at the end of the field, and only "1" remains.
    QTest::newRow("high surrogate before a NUL")
        << FromHex("31 00 3d d8 00 00 34 00 35 00 36 00 37 00 38 00") << QStringLiteral("1       ")
        << FromHex("31 00 20 00 20 00 20 00 20 00 20 00 20 00 20 00");
}

void TestRecords::intercomWideName()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, name);
    QFETCH(QByteArray, written);
    CIntercom icom;
    QCOMPARE(icom.ReadRecord(In(record), false), std::size_t(16));
    QCOMPARE(icom.GetName(16), name);
    QCOMPARE(WriteInto(icom, 16), written);
}

void TestRecords::intercomRecordMarks()
{
    CIntercom icom;
    icom.ReadRecord(In(Golden(KindIntercom, 32)), true);
    // The 32-byte record marks five fields, 0x1F, plus OBJF_MODIFIED. The wide name, 0x20, joins
    // when its own record is read.
    QCOMPARE(icom.GetFlags(), 0x201Fu);
    icom.ReadRecord(In(Golden(KindIntercom, 16)), true);
    QCOMPARE(icom.GetFlags(), 0x203Fu);

    // Clearing after one record keeps OBJF_MODIFIED while the other record's fields are modified.
    QByteArray buf(32, '\0');
    icom.WriteRecord(Out(buf), true);
    QCOMPARE(icom.GetFlags(), CIntercom::MOD_NAME16 | OBJF_MODIFIED);
    QByteArray wide(16, '\0');
    // Writing the second record clears the last field bit, and OBJF_MODIFIED goes with it.
    icom.WriteRecord(Out(wide), true);
    QCOMPARE(icom.GetFlags(), 0u);

    // The partial-save mark is no modification, so clearing after a write keeps it.
    icom.SetFlags(OBJF_PARTIAL_SAVE, true);
    icom.ReadRecord(In(Golden(KindIntercom, 16)), true);
    icom.WriteRecord(Out(wide), true);
    QCOMPARE(icom.GetFlags(), OBJF_PARTIAL_SAVE);
}

void TestRecords::intercomNames()
{
    CIntercom icom;
    QCOMPARE(icom.GetName(4), QStringLiteral("    "));
    QCOMPARE(icom.GetName(6), QStringLiteral("      "));
    QCOMPARE(icom.GetName(8), QStringLiteral("        "));
    // Size 16 counts bytes: it means eight UTF-16 units, so the default is eight spaces, as for
    // size 8.
    QCOMPARE(icom.GetName(16), QStringLiteral("        "));
    QCOMPARE(icom.GetBaudRate(), 1);
    QCOMPARE(icom.GetComPort(), -1);

    // A blank name is no change from the default, at any length.
    for (int n : {4, 6, 8, 16})
        QVERIFY2(!icom.SetName(n, QString(), true), qPrintable(QString::number(n)));
    QCOMPARE(icom.GetFlags(), 0u);

    QVERIFY(icom.SetName(6, QStringLiteral("AB"), true));
    QCOMPARE(icom.GetName(6), QStringLiteral("AB    "));
    QVERIFY(icom.IsNameModified(6));
    QVERIFY(!icom.IsNameModified(4));
    QCOMPARE(icom.GetFlags(), CIntercom::MOD_NAME6 | OBJF_MODIFIED);
    // Names are stored padded, so text that equals the padded form is no change.
    QVERIFY(!icom.SetName(6, QStringLiteral("AB    "), true));
    // The value changes, hence true, but with marking off the field stays unmarked.
    QVERIFY(icom.SetName(16, QStringLiteral("Wide"), false));
    QVERIFY(!icom.IsNameModified(16));
    QVERIFY(!icom.SetName(5, QStringLiteral("X"), true));
    QVERIFY(!icom.IsNameModified(5));

    QCOMPARE(CIntercom::PadName(QStringLiteral("A"), 16), QStringLiteral("A       "));
    // PadName only lengthens; a name longer than its width comes back as it was.
    QCOMPARE(CIntercom::PadName(QStringLiteral("LONGER"), 4), QStringLiteral("LONGER"));

    // A stored name longer than its width is cut on writing; the record stays in shape.
    QVERIFY(icom.SetName(4, QStringLiteral("ABCDEF"), true));
    // ABCDEF is cut to the four bytes of its field, so the 6 name still starts at offset 4.
    QCOMPARE(WriteInto(icom, 32).left(10), QByteArray("ABCDAB    "));
    // Seven digits and a pair make nine units. Cutting at eight would split the pair, so the last
    // unit is written as a space.
    QVERIFY(icom.SetName(16, Utf16(u"1234567\U0001F600"), true));
    QCOMPARE(WriteInto(icom, 16), FromHex("31 00 32 00 33 00 34 00 35 00 36 00 37 00 20 00"));
}

// Alphas are kept per type, sorted by index, with one entry for each key. The list holds the
// caller's pointers, which therefore must stay valid while they are in it.
void TestRecords::intercomAlphaLists()
{
    CIntercom icom;
    CAlpha a5(CAssign(0, ASSIGN_PL, 5));
    CAlpha a2(CAssign(0, ASSIGN_PL, 2));
    CAlpha a9(CAssign(0, ASSIGN_PL, 9));
    CAlpha a2b(CAssign(0, ASSIGN_PL, 2));
    CAlpha other(CAssign(0, ASSIGN_SL, 1));
    CAlpha noType(CAssign(0, CAssign::NO_TYPE, 1));
    for (CAlpha* p : {&a5, &a2, &a9, &a2b, &other, &noType})
        icom.AddAlpha(p);
    // A null pointer is ignored, and so is noType, whose type has no list.
    icom.AddAlpha(nullptr);

    // a2b has the same key as a2 and takes its place. The others follow by index, although a5 was
    // added first.
    const std::vector<CAlpha*> expected = {&a2b, &a5, &a9};
    QVERIFY(icom.GetAlphas(ASSIGN_PL) == expected);
    QCOMPARE(icom.GetAlphaCount(ASSIGN_PL), 3);
    QCOMPARE(icom.GetAlphaCount(ASSIGN_SL), 1);
    // Type -1 counts across all types, three plus one here. Other values outside 0 to 7 count
    // nothing.
    QCOMPARE(icom.GetAlphaCount(-1), 4);
    QCOMPARE(icom.GetAlphaCount(8), 0);
    QCOMPARE(icom.GetAlphaCount(-2), 0);
    QVERIFY(icom.GetAlphas(CAssign::NO_TYPE).empty());

    QVERIFY(icom.RemoveAlpha(CAssign(0, ASSIGN_PL, 5)));
    // A second removal finds nothing and returns false, as does type 9, which has no list.
    QVERIFY(!icom.RemoveAlpha(CAssign(0, ASSIGN_PL, 5)));
    QVERIFY(!icom.RemoveAlpha(CAssign(0, 9, 2)));
    const std::vector<CAlpha*> left = {&a2b, &a9};
    QVERIFY(icom.GetAlphas(ASSIGN_PL) == left);
}

void TestRecords::intercomRemoveAlphasFrom()
{
    CIntercom icom;
    CAlpha a2(CAssign(1, ASSIGN_IFB, 2));
    CAlpha a5(CAssign(1, ASSIGN_IFB, 5));
    CAlpha a9(CAssign(1, ASSIGN_IFB, 9));
    for (CAlpha* p : {&a9, &a2, &a5})
        icom.AddAlpha(p);
    // Removes the given index and all above it within the type: 5 and 9 go, 2 stays. The result is
    // the number removed.
    QCOMPARE(icom.RemoveAlphasFrom(CAssign(1, ASSIGN_IFB, 5)), 2);
    QVERIFY(icom.GetAlphas(ASSIGN_IFB) == std::vector<CAlpha*>{&a2});
    QCOMPARE(icom.RemoveAlphasFrom(CAssign(1, ASSIGN_IFB, 100)), 0);
    QCOMPARE(icom.RemoveAlphasFrom(CAssign(1, 8, 0)), 0);
    QCOMPARE(icom.RemoveAlphasFrom(CAssign(1, ASSIGN_IFB, 0)), 1);
    QCOMPARE(icom.GetAlphaCount(-1), 0);
}

void TestRecords::intercomFindAlphasByName()
{
    CIntercom icom;
    CAlpha pl(CAssign(0, ASSIGN_PL, 0));
    CAlpha sl(CAssign(0, ASSIGN_SL, 3));
    CAlpha ry(CAssign(0, ASSIGN_RY, 1));
    pl.SetName(QStringLiteral("Desk"));
    sl.SetName(QStringLiteral("Desk"));
    ry.SetName(QStringLiteral("Desk 2"));
    for (CAlpha* p : {&pl, &sl, &ry})
        icom.AddAlpha(p);

    QList<CAlpha*> out;
    // The names were stored padded to eight characters, yet "Desk" matches. Type -1 searches all
    // types.
    QCOMPARE(icom.FindAlphasByName(-1, QStringLiteral("Desk"), out), 2);
    QCOMPARE(out, (QList<CAlpha*>{&pl, &sl}));
    // Matches are added to out without emptying it, so a caller that reuses a list has to clear it
    // first.
    QCOMPARE(icom.FindAlphasByName(ASSIGN_SL, QStringLiteral("Desk"), out), 1);
    QCOMPARE(out.size(), 3); // appended
    QCOMPARE(out.back(), &sl);
    QCOMPARE(icom.FindAlphasByName(8, QStringLiteral("Desk"), out), 0);
    QCOMPARE(icom.FindAlphasByName(-1, QStringLiteral("desk"), out), 0);
    // Case counts, and so does a trailing space in the search text: it has to be given without
    // padding.
    QCOMPARE(icom.FindAlphasByName(-1, QStringLiteral("Desk "), out), 0);
    QCOMPARE(icom.FindAlphasByName(-1, QStringLiteral("Desk 2"), out), 1);
}

void TestRecords::intercomTypeFlagsAndSummaries()
{
    CIntercom icom;
    icom.SetTypeFlag(ASSIGN_UR, OBJF_INCLUDED | OBJF_PARTIAL_SAVE, true);
    icom.SetTypeFlag(ASSIGN_UR, OBJF_PARTIAL_SAVE, false);
    // Types outside 0 to 7 are ignored and read back as 0.
    icom.SetTypeFlag(8, OBJF_INCLUDED, true);
    icom.SetTypeFlag(-1, OBJF_INCLUDED, true);
    QCOMPARE(icom.GetTypeFlags(ASSIGN_UR), OBJF_INCLUDED);
    QCOMPARE(icom.GetTypeFlags(ASSIGN_PP), 0u);
    QCOMPARE(icom.GetTypeFlags(8), 0u);
    // Type flags are separate from the object's own flag word.
    QCOMPARE(icom.GetFlags(), 0u);

    CSummary s;
    s.SetValue(CSummary::SUM_IN_USE, 4);
    // Summaries exist for indexes 0 to 30. Setting any other index is refused, and reading one
    // gives a summary whose counts are 0.
    QVERIFY(icom.SetSummary(30, s));
    QVERIFY(!icom.SetSummary(31, s));
    QVERIFY(!icom.SetSummary(-1, s));
    QCOMPARE(icom.GetSummary(30).GetValue(CSummary::SUM_IN_USE), 4u);
    QCOMPARE(icom.GetSummary(31).GetValue(CSummary::SUM_IN_USE), 0u);
    QCOMPARE(icom.GetSummary(-5).GetValue(CSummary::SUM_IN_USE), 0u);
}

void TestRecords::groupRecordFields()
{
    CGroup g;
    // A new group is named with twelve dashes, which is why blank text counts as a change in
    // groupSetName.
    QCOMPARE(g.GetName(), QStringLiteral("------------"));
    QCOMPARE(g.GetMembers(), 0u);
    QCOMPARE(g.ReadRecord(In(Golden(KindGroup, 32)), false), std::size_t(32));
    QCOMPARE(g.GetName(), QStringLiteral("NEWSROOM A  "));
    QCOMPARE(g.GetMembers(), 0x80000005u);
    QVERIFY(g.IsMember(0));
    QVERIFY(!g.IsMember(1));
    QVERIFY(g.IsMember(2));
    QVERIFY(!g.IsMember(31)); // bit 31 is no intercom
    // The wide record carries the name alone, so the members read earlier stay.
    QCOMPARE(g.ReadRecord(In(Golden(KindGroup, 24)), false), std::size_t(24));
    QCOMPARE(g.GetName(), QStringLiteral("Newsroom A  "));
    QCOMPARE(g.GetMembers(), 0x80000005u);
    QVERIFY(!g.IsModified());
}

void TestRecords::groupNamePaddedOnWrite_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("written");
    // Member mask 1 and 16 reserved bytes, which follow the 12 name bytes to make 32.
    const QByteArray tail = FromHex("00 00 00 01") + QByteArray(16, '\0');
    QTest::newRow("8-bit NUL inside") << 32 << FromHex("41 42 00 44 45 46 47 48 49 4a 4b 4c") + tail
                                      << QStringLiteral("AB") << QByteArray("AB          ") + tail;
    QTest::newRow("8-bit empty") << 32 << QByteArray(12, '\0') + tail << QString()
                                 << QByteArray("            ") + tail;
    QTest::newRow("wide NUL inside")
        << 24 << FromHex("58 00 00 00 59 00 59 00 59 00 59 00 59 00 59 00 59 00 59 00 59 00 59 00")
        << QStringLiteral("X")
        << FromHex("58 00 20 00 20 00 20 00 20 00 20 00 20 00 20 00 20 00 20 00 20 00 20 00");
    // The unpaired high surrogate in the twelfth place is dropped on reading, leaving eleven
    // characters, and the writer fills its place with a space.
    QTest::newRow("wide high surrogate at the width")
        << 24 << FromHex("31 00 32 00 33 00 34 00 35 00 36 00 37 00 38 00 39 00 30 00 31 00 3d d8")
        << QStringLiteral("12345678901")
        << FromHex("31 00 32 00 33 00 34 00 35 00 36 00 37 00 38 00 39 00 30 00 31 00 20 00");
}

void TestRecords::groupNamePaddedOnWrite()
{
    QFETCH(int, size);
    QFETCH(QByteArray, record);
    QFETCH(QString, name);
    QFETCH(QByteArray, written);
    CGroup g;
    QCOMPARE(g.ReadRecord(In(record), false), std::size_t(size));
    // The name read is not padded; the writer pads.
    QCOMPARE(g.GetName(), name);
    QCOMPARE(WriteInto(g, size), written);
}

void TestRecords::groupRecordMarks()
{
    CGroup g;
    g.ReadRecord(In(Golden(KindGroup, 24)), true);
    QVERIFY(g.IsNameModified());
    QCOMPARE(g.GetMemberModifiedMask(), 0u);
    // The name mark is no bit in the flag word; only the overall OBJF_MODIFIED appears there.
    QCOMPARE(g.GetFlags(), OBJF_MODIFIED);
    g.ReadRecord(In(Golden(KindGroup, 32)), true);
    QCOMPARE(g.GetMemberModifiedMask(), CGroup::ALL_MEMBERS);

    // The wide write clears the name only; OBJF_MODIFIED stays for the members.
    QByteArray wide(24, '\0');
    g.WriteRecord(Out(wide), true);
    QVERIFY(!g.IsNameModified());
    QCOMPARE(g.GetFlags(), OBJF_MODIFIED);
    QByteArray rec(32, '\0');
    g.WriteRecord(Out(rec), true);
    QVERIFY(!g.IsModified());
    QCOMPARE(g.GetFlags(), 0u);

    // With only the name marked, the wide write clears the last mark, so this time OBJF_MODIFIED
    // goes too.
    g.SetFieldModified(FLD_GROUP_NAME, true);
    g.WriteRecord(Out(wide), true);
    QCOMPARE(g.GetFlags(), 0u);
}

void TestRecords::groupSetName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("stored");
    // Twelve characters is the limit. A longer name is refused and the old one stays; it is not
    // cut.
    QTest::newRow("13 characters refused")
        << QStringLiteral("ABCDEFGHIJKLM") << false << QStringLiteral("------------");
    QTest::newRow("5 characters padded") << QStringLiteral("Crew1") << true << QStringLiteral("Crew1       ");
    QTest::newRow("12 characters") << QStringLiteral("ABCDEFGHIJKL") << true
                                   << QStringLiteral("ABCDEFGHIJKL");
    QTest::newRow("same as stored") << QStringLiteral("------------") << false
                                    << QStringLiteral("------------");
    QTest::newRow("empty") << QString() << true << QStringLiteral("            ");
}

void TestRecords::groupSetName()
{
    QFETCH(QString, name);
    QFETCH(bool, changed);
    QFETCH(QString, stored);
    CGroup g;
    QCOMPARE(g.SetName(name, true), changed);
    QCOMPARE(g.GetName(), stored);
    QCOMPARE(g.IsNameModified(), changed);
    QCOMPARE(g.GetFlags(), changed ? OBJF_MODIFIED : 0u);

    // Without marking, the return value still reports the change but the group stays unmodified.
    CGroup quiet;
    QCOMPARE(quiet.SetName(name, false), changed);
    QVERIFY(!quiet.IsModified());
}

void TestRecords::groupSetMember()
{
    CGroup g;
    // Members are 0 to 30, so 31 and -1 are refused and leave no mark.
    QVERIFY(!g.SetMember(31, true));
    QVERIFY(!g.SetMember(-1, true));
    QCOMPARE(g.GetMembers(), 0u);
    QVERIFY(!g.IsModified());
    // Clearing a member that is not set is no change and must not mark the group.
    QVERIFY(!g.SetMember(4, false));
    QVERIFY(!g.IsModified());

    QVERIFY(g.SetMember(30, true));
    // Member 30 is bit 30, 0x40000000, in both the members and the modified mask.
    QCOMPARE(g.GetMembers(), 0x40000000u);
    QCOMPARE(g.GetMemberModifiedMask(), 0x40000000u);
    QCOMPARE(g.GetFlags(), OBJF_MODIFIED);
    QVERIFY(!g.SetMember(30, true));
    QVERIFY(g.SetMember(30, false));
    QCOMPARE(g.GetMembers(), 0u);
    // Still modified: the membership was edited.
    QCOMPARE(g.GetMemberModifiedMask(), 0x40000000u);
}

void TestRecords::optionsSecondsMode_data()
{
    QTest::addColumn<bool>("capability");
    QTest::addColumn<bool>("setting");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<QByteArray>("written");
    // Six leading bytes carry the data: minutes, three flags and a big-endian seconds word. These
    // 26 zeros complete the 32.
    const QByteArray z(26, '\0');
    const auto rec = [&z](const char* head) { return FromHex(head) + z; };
    // Seconds mode needs both the capability and the setting.
    for (const auto& [cap, set, label] :
         {std::tuple{false, false, "minutes"}, std::tuple{true, false, "cap only"},
          std::tuple{false, true, "setting only"}}) {
        // The word 00 5a, 90 seconds, is ignored. Two minutes are kept and written as 120 seconds,
        // 00 78.
        QTest::newRow(qPrintable(QStringLiteral("%1: seconds word ignored").arg(QLatin1String(label))))
            << cap << set << rec("02 00 00 00 00 5a") << 2 << rec("02 00 00 00 00 78");
        QTest::newRow(qPrintable(QStringLiteral("%1: 99 minutes").arg(QLatin1String(label))))
            << cap << set << rec("63 01 01 01 17 34") << 99 << rec("63 01 01 01 17 34");
    }
    // A seconds word of zero means "not given", so the timeout comes from the minutes byte: 2
    // times 60.
    QTest::newRow("seconds: minutes byte when no seconds word")
        << true << true << rec("02 00 00 00 00 00") << 120 << rec("02 00 00 00 00 78");
    QTest::newRow("seconds: seconds word wins")
        << true << true << rec("02 00 00 00 00 5a") << 90 << rec("02 00 00 00 00 5a");
    // The minutes byte is written from the seconds and rounded up, so 61 seconds give 2 where
    // rounding down would give 1. The 00 in the record read is ignored.
    QTest::newRow("seconds: rounded up to whole minutes")
        << true << true << rec("00 00 00 00 00 3d") << 61 << rec("02 00 00 00 00 3d");
    QTest::newRow("seconds: whole minute")
        << true << true << rec("01 00 00 00 00 3c") << 60 << rec("01 00 00 00 00 3c");
    // 999 seconds are 16.65 minutes, rounded up to 17, which is 0x11.
    QTest::newRow("seconds: 999") << true << true << rec("11 00 00 00 03 e7") << 999
                                  << rec("11 00 00 00 03 e7");
    QTest::newRow("seconds: flags non-zero read as 1")
        << true << true << rec("01 80 02 ff 00 1e") << 30 << rec("01 01 01 01 00 1e");
}

void TestRecords::optionsSecondsMode()
{
    QFETCH(bool, capability);
    QFETCH(bool, setting);
    QFETCH(QByteArray, record);
    QFETCH(int, timeout);
    QFETCH(QByteArray, written);
    // Set before the object is made and the record read, because both the default timeout and the
    // meaning of the bytes depend on the mode.
    theKeyvaroConfig().SetCapabilities(capability ? CKeyvaroConfig::MinSecTimeout : 0);
    theSettings().AllocInSeconds = setting;
    COptions opt;
    QCOMPARE(opt.ReadRecord(In(record), false), std::size_t(32));
    QCOMPARE(opt.GetAllocationTimeout(), timeout);
    QCOMPARE(WriteInto(opt, 32, '\x55'), written);
}

void TestRecords::optionsDefaultTimeout_data()
{
    QTest::addColumn<std::uint32_t>("capabilities");
    QTest::addColumn<bool>("setting");
    QTest::addColumn<int>("timeout");
    QTest::newRow("neither") << std::uint32_t(0) << false << 1;
    QTest::newRow("setting only") << std::uint32_t(0) << true << 1;
    QTest::newRow("capability only") << std::uint32_t(CKeyvaroConfig::MinSecTimeout) << false << 1;
    QTest::newRow("other capabilities")
        << std::uint32_t(CKeyvaroConfig::IFBSLSupport | CKeyvaroConfig::SNMPSupport) << true << 1;
    QTest::newRow("both") << std::uint32_t(CKeyvaroConfig::MinSecTimeout) << true << 60;
}

// The timeout has no unit of its own: it counts minutes or seconds by mode. The default is thus 1
// or 60.
void TestRecords::optionsDefaultTimeout()
{
    QFETCH(std::uint32_t, capabilities);
    QFETCH(bool, setting);
    QFETCH(int, timeout);
    theKeyvaroConfig().SetCapabilities(capabilities);
    theSettings().AllocInSeconds = setting;
    COptions opt;
    QCOMPARE(opt.GetAllocationTimeout(), timeout);
    QCOMPARE(opt.GetAutoClearAllocations(), 0);
    QCOMPARE(opt.GetDynamicAllocationMode(), 0);
    QCOMPARE(opt.GetWaitForTalkKeyMode(), 0);
    // Either way the default is one minute on the wire.
    QCOMPARE(WriteInto(opt, 32).left(6), FromHex("01 00 00 00 00 3c"));
}

void TestRecords::alphaRecordFields()
{
    CAlpha a;
    QVERIFY(a.GetKey().IsNone());
    // Reads with marking on to show that alphas stay unmarked even then.
    QCOMPARE(a.ReadRecord(In(Golden(KindAlpha, 32)), true), std::size_t(32));
    QCOMPARE(a.GetKey(), CAssign(3, ASSIGN_IFB, 11));
    QCOMPARE(a.GetName(), QStringLiteral("MIX 2   "));
    QCOMPARE(a.ReadRecord(In(Golden(KindAlpha, 40)), true), std::size_t(40));
    QCOMPARE(a.GetName(), QStringLiteral("Mix 2   "));
    // Alphas have no change tracking.
    QCOMPARE(a.GetFlags(), 0u);
    a.SetAllModified();
    a.SetFieldModified(FLD_OBJECT, true);
    QVERIFY(!a.IsModified());
    QVERIFY(!a.IsFieldModified(FLD_OBJECT));
    QCOMPARE(a.GetFlags(), 0u);
}

void TestRecords::alphaNameNotPaddedOnRead()
{
    // Key bytes 00 05 01 00 are intercom 0, type 5, index 0x100. The NUL after AB ends the name.
    const QByteArray rec = FromHex("00 05 01 00  41 42 00 43 44 45 46 47") + QByteArray(20, '\0');
    CAlpha a;
    a.ReadRecord(In(rec), false);
    QCOMPARE(a.GetKey(), CAssign(0, ASSIGN_ISO, 0x100));
    QCOMPARE(a.GetName(), QStringLiteral("AB"));
    // The bytes after the NUL are gone for good: the writer pads with spaces.
    QCOMPARE(WriteInto(a, 32), FromHex("00 05 01 00  41 42 20 20 20 20 20 20") + QByteArray(20, '\0'));

    // The pair takes two of the eight units and is kept whole; the NUL in the fourth unit ends the
    // name after the A.
    const QByteArray wide =
        FromHex("00 05 01 00  3d d8 00 de 41 00 00 00 42 00 43 00 44 00 45 00") + QByteArray(20, '\0');
    a.ReadRecord(In(wide), false);
    QCOMPARE(a.GetName(), Utf16(u"\U0001F600A"));
    QCOMPARE(WriteInto(a, 40),
             FromHex("00 05 01 00  3d d8 00 de 41 00 20 00 20 00 20 00 20 00 20 00") + QByteArray(20, '\0'));
    // The 8-bit form has no character for the pair: one '?'.
    QCOMPARE(WriteInto(a, 32).mid(4, 8), QByteArray("?A      "));
}

void TestRecords::alphaSetters()
{
    CAlpha a;
    // Nine characters exceed the limit of eight. The name is refused and stays empty, which also
    // shows that a new alpha has no padding yet.
    QVERIFY(!a.SetName(QStringLiteral("TOOLONG!!")));
    QCOMPARE(a.GetName(), QString());
    QVERIFY(a.SetName(QStringLiteral("VTR")));
    QCOMPARE(a.GetName(), QStringLiteral("VTR     "));
    // Padded to eight characters this equals the stored name, so nothing changes.
    QVERIFY(!a.SetName(QStringLiteral("VTR ")));
    QVERIFY(a.SetName(QStringLiteral("12345678")));

    // SetKey reports a change the first time and none when the same key is set again.
    QVERIFY(a.SetKey(CAssign(1, 2, 3)));
    QVERIFY(!a.SetKey(CAssign(1, 2, 3)));
    QCOMPARE(a.GetKey(), CAssign(1, 2, 3));
    QCOMPARE(a.GetFlags(), 0u);
}

VM_TEST_MAIN(TestRecords)
#include "tst_records.moc"
