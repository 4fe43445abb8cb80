/*
 * Checks the helpers for settings, text encoding, message formatting, byte fields, file errors and
 * IPv4 text by comparing their results with literal expected values. Qt Test runs the slots of one
 * test object. A slot whose name ends in _data fills a table, and the slot of the same name
 * without that suffix then runs once per row and fetches the columns by name. The settings tests
 * write real INI files under a temporary directory, each with its own file name, so none depends
 * on what another left behind.
 */
#include "common/fakeuiservices.h"
#include "common/testenv.h"
#include "platform/bytes.h"
#include "platform/cp1252.h"
#include "platform/fileerror.h"
#include "platform/hostaddress.h"
#include "platform/profile.h"
#include "platform/stringtable.h"
#include "platform/text.h"

#include <QFile>
#include <QSettings>
#include <QTest>
#include <array>

using namespace vm;

// Qt Test finds tests through the meta-object, so a new test must be declared under the private
// slots. A data slot is matched to its test by name alone, and column names and types must agree
// with the QFETCH calls.
class TestPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void profileRoundTrip();
    void profileWrongTypeGivesDefault_data();
    void profileWrongTypeGivesDefault();
    void profileSectionBackslashes();
    void ansiRoundTrip_data();
    void ansiRoundTrip();
    void ansiUnmappable();
    void ansiUntilNul();
    void formatOnePass_data();
    void formatOnePass();
    void stringTableParse();
    void stringTableResourcesLoad();
    void bigEndian();
    void wideFields();
    void cutNeverSplitsSurrogates();
    void fileErrorReport();
    void trimRight_data();
    void trimRight();
    void dottedAddress();
};

void TestPlatform::profileRoundTrip()
{
    // The path is shared by two profile objects in turn: one writes, and a fresh one reads back.
    const QString path = test::TempDir() + QStringLiteral("/roundtrip.ini");
    {
        // The inner block destroys the writing profile before the second one opens, so the values
        // checked below cannot come from members of the first object.
        CProfile p(path);
        QVERIFY(
            p.WriteProfileInt(QStringLiteral("Settings\\Communication"), QStringLiteral("BaudRate"), 19200));
        QVERIFY(p.WriteProfileString(QStringLiteral("Settings\\Communication"), QStringLiteral("ComPort"),
                                     QStringLiteral("COM2:")));
        // The length is given explicitly because the data starts with a zero byte, which would
        // otherwise end the literal at once and store nothing.
        QVERIFY(p.WriteProfileBinary(QStringLiteral("Windows\\Application"), QStringLiteral("Pos"),
                                     QByteArray("\x00\x01\xff", 3)));
        QVERIFY(p.WriteProfileInt(QStringLiteral("Keyvaro\\Capabilities"), QStringLiteral("Flags"), -1));
        QVERIFY(p.Sync());
    }
    CProfile p(path);
    // The default passed here is 0, which differs from the stored 19200, so a failed lookup cannot
    // pass unnoticed.
    QCOMPARE(p.GetProfileInt(QStringLiteral("Settings\\Communication"), QStringLiteral("BaudRate"), 0),
             19200);
    QCOMPARE(p.GetProfileString(QStringLiteral("Settings\\Communication"), QStringLiteral("ComPort")),
             QStringLiteral("COM2:"));
    QByteArray bin;
    QVERIFY(p.GetProfileBinary(QStringLiteral("Windows\\Application"), QStringLiteral("Pos"), bin));
    QCOMPARE(bin, QByteArray("\x00\x01\xff", 3));
    QCOMPARE(p.GetProfileInt(QStringLiteral("Keyvaro\\Capabilities"), QStringLiteral("Flags"), 0), -1);
    QCOMPARE(p.GetProfileInt(QStringLiteral("Nowhere"), QStringLiteral("Missing"), 42), 42);
    QCOMPARE(p.GetProfileString(QStringLiteral("Nowhere"), QStringLiteral("Missing"), QStringLiteral("d")),
             QStringLiteral("d"));
    // The array still holds the three bytes read above, so the emptiness check that follows proves
    // that a failed read clears the output.
    QVERIFY(!p.GetProfileBinary(QStringLiteral("Nowhere"), QStringLiteral("Missing"), bin));
    QVERIFY(bin.isEmpty());
}

void TestPlatform::profileWrongTypeGivesDefault_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("number") << QStringLiteral("17") << 17;
    QTest::newRow("negative") << QStringLiteral("-5") << -5;
    // 4294967295 is 0xFFFFFFFF. It fits in 32 bits, so it is accepted and read back as the signed
    // value -1.
    QTest::newRow("dword wraps") << QStringLiteral("4294967295") << -1;
    QTest::newRow("text") << QStringLiteral("abc") << 99;
    QTest::newRow("trailing junk") << QStringLiteral("12x") << 99;
    // This number needs more than 32 bits, so the default is expected instead of a truncated
    // value.
    QTest::newRow("too wide") << QStringLiteral("99999999999") << 99;
    QTest::newRow("empty") << QString() << 99;
}

void TestPlatform::profileWrongTypeGivesDefault()
{
    QFETCH(QString, stored);
    QFETCH(int, expected);
    const QString path = test::TempDir() + QStringLiteral("/types.ini");
    // Starting without the file keeps the previous row's values out of this one.
    QFile::remove(path);
    {
        // The values are written straight through QSettings, so the file can hold text that the
        // integer writer would not produce. The block ends before the profile opens because the
        // QSettings destructor writes out pending changes.
        QSettings raw(path, QSettings::IniFormat);
        raw.setValue(QStringLiteral("S/Key"), stored);
        raw.setValue(QStringLiteral("S/Bin"), stored);
    }
    CProfile p(path);
    QCOMPARE(p.GetProfileInt(QStringLiteral("S"), QStringLiteral("Key"), 99), expected);
    QByteArray bin;
    // Plain text is not accepted as binary data in any row, not even when it is a valid number.
    QVERIFY(!p.GetProfileBinary(QStringLiteral("S"), QStringLiteral("Bin"), bin));
}

void TestPlatform::profileSectionBackslashes()
{
    // QSettings separates groups with a slash, so each backslash in a section name becomes one,
    // and a trailing backslash is dropped rather than leaving an empty group.
    QCOMPARE(CProfile::GroupOf(QStringLiteral("Keyvaro\\Configuration")),
             QStringLiteral("Keyvaro/Configuration"));
    QCOMPARE(CProfile::GroupOf(QStringLiteral("Windows\\ToolBars\\")), QStringLiteral("Windows/ToolBars"));
    const QString path = test::TempDir() + QStringLiteral("/groups.ini");
    {
        CProfile p(path);
        p.WriteProfileInt(QStringLiteral("Keyvaro\\Configuration"), QStringLiteral("NumTrunks"), 512);
        p.Sync();
    }
    // Reading with plain QSettings checks the layout in the file itself. A round trip through the
    // profile class alone would also pass with a wrong but consistent mapping.
    QSettings raw(path, QSettings::IniFormat);
    QCOMPARE(raw.value(QStringLiteral("Keyvaro/Configuration/NumTrunks")).toInt(), 512);
}

void TestPlatform::ansiRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << QStringLiteral("ABC 123") << QByteArray("ABC 123");
    QTest::newRow("euro") << QString(QChar(0x20AC)) << QByteArray("\x80");
    QTest::newRow("latin1") << QString(QChar(0xE9)) << QByteArray("\xe9");
    // The x between the quotes is not a hex digit, so it ends the escape \x93 and stands as a
    // character of its own.
    QTest::newRow("quotes") << QString::fromUtf16(u"\u201Cx\u201D") << QByteArray("\x93x\x94");
    QTest::newRow("en and em dash") << QString::fromUtf16(u"\u2013-\u2014") << QByteArray("\x96-\x97");
    QTest::newRow("ydiaeresis") << QString(QChar(0x178)) << QByteArray("\x9f");
    QTest::newRow("control 0x1A") << QString(QChar(0x1A)) << QByteArray("\x1a");
}

void TestPlatform::ansiRoundTrip()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    // Both directions are checked, so every row must be a one-to-one pair of text and bytes.
    QCOMPARE(ToAnsi(text), bytes);
    QCOMPARE(FromAnsi(bytes), text);
}

void TestPlatform::ansiUnmappable()
{
    // One '?' per character, a surrogate pair counting once; never 0x1A.
    const QString text = QString::fromUtf16(u"a\u4E2Db\U0001F600c");
    QCOMPARE(ToAnsi(text), QByteArray("a?b?c"));
    // The unassigned bytes still read as characters and write back unchanged.
    QCOMPARE(ToAnsi(FromAnsi(QByteArray("\x81\x8d\x8f\x90\x9d"))), QByteArray("\x81\x8d\x8f\x90\x9d"));
}

void TestPlatform::ansiUntilNul()
{
    // The zero at index 2 ends the text, and the C after it must not appear.
    const std::array<unsigned char, 6> field = {'A', 'B', 0, 'C', 0, 0};
    QCOMPARE(FromAnsiUntilNul(field), QStringLiteral("AB"));
    // With no zero present, the size of the array is the only limit on the read.
    const std::array<unsigned char, 3> full = {'X', 'Y', 'Z'};
    QCOMPARE(FromAnsiUntilNul(full), QStringLiteral("XYZ"));
}

void TestPlatform::formatOnePass_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two") << QStringLiteral("Could not open %1: %2") << QStringList{"a.vmq", "denied"}
                         << QStringLiteral("Could not open a.vmq: denied");
    // Inserted text is not scanned again. Replacing the markers one after the other would turn x%2
    // into xy and give "xy and y".
    QTest::newRow("inserted %2 stays")
        << QStringLiteral("%1 and %2") << QStringList{"x%2", "y"} << QStringLiteral("x%2 and y");
    QTest::newRow("repeated") << QStringLiteral("%1%1") << QStringList{"ab"} << QStringLiteral("abab");
    // A marker with no matching argument stays in the output as written.
    QTest::newRow("missing arg") << QStringLiteral("%1 %3") << QStringList{"a"} << QStringLiteral("a %3");
    QTest::newRow("trailing %") << QStringLiteral("100%") << QStringList{} << QStringLiteral("100%");
    QTest::newRow("percent 0") << QStringLiteral("%0") << QStringList{"a"} << QStringLiteral("%0");
}

void TestPlatform::formatOnePass()
{
    QFETCH(QString, format);
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    QCOMPARE(FormatMessage(format, args), expected);
}

void TestPlatform::stringTableParse()
{
    QHash<unsigned int, QString> t;
    QString error;
    // The doubled backslashes put a literal backslash and letter into the input, which the parser
    // must turn into a line break, tab or backslash. The single \n ends a line. The comment, the
    // blank line and the carriage return must leave no trace.
    QVERIFY(ParseStringTable(QStringLiteral("# c\n12\tone\\ntwo\n\n13\ta\\\\b\\tc\r\n"), t, &error));
    QCOMPARE(t.value(12), QStringLiteral("one\ntwo"));
    QCOMPARE(t.value(13), QStringLiteral("a\\b\tc"));
    // A named line keeps only its text; a text that merely starts with the prefix stays whole.
    QVERIFY(ParseStringTable(QStringLiteral("14\tIDS_FOURTEEN\tfour\tteen\n15\tIDS_ alone\n"), t, &error));
    // Only the tab after the name is a separator; the later one belongs to the text.
    QCOMPARE(t.value(14), QStringLiteral("four\tteen"));
    QCOMPARE(t.value(15), QStringLiteral("IDS_ alone"));
    QHash<unsigned int, QString> dup;
    // A repeated number is an error, not an overwrite, and the message counts lines from 1.
    QVERIFY(!ParseStringTable(QStringLiteral("1\ta\n1\tb\n"), dup, &error));
    QVERIFY(error.contains(QStringLiteral("line 2")));
    QHash<unsigned int, QString> bad;
    QVERIFY(!ParseStringTable(QStringLiteral("x\ta\n"), bad, &error));
}

void TestPlatform::stringTableResourcesLoad()
{
    QHash<unsigned int, QString> t;
    QString error;
    QVERIFY2(LoadStringTables(t, &error), qPrintable(error));
    QVERIFY(LoadString(0xFFFFFFF0u).isEmpty());
}

void TestPlatform::bigEndian()
{
    // The 32-bit value goes in at offset 2, directly after the 16-bit one, so the whole array
    // shows the byte order of both.
    std::array<unsigned char, 6> b{};
    PutU16BE(b.data(), 0x1234);
    PutU32BE(b.data() + 2, 0xDEADBEEF);
    QCOMPARE(b, (std::array<unsigned char, 6>{0x12, 0x34, 0xDE, 0xAD, 0xBE, 0xEF}));
    QCOMPARE(GetU16BE(b.data()), std::uint16_t{0x1234});
    QCOMPARE(GetU32BE(b.data() + 2), 0xDEADBEEFu);
    PutU16LE(b.data(), 0x1234);
    QCOMPARE(b[0], 0x34);
    QCOMPARE(GetU16LE(b.data()), std::uint16_t{0x1234});
}

void TestPlatform::wideFields()
{
    std::array<unsigned char, 8> f;
    // The non-zero filler makes any byte that the writer leaves untouched show up in the
    // comparison. Eight bytes hold four UTF-16 units, so AB needs two padding spaces.
    f.fill(0xEE);
    WriteWideLE(f, QStringLiteral("AB"));
    QCOMPARE(f, (std::array<unsigned char, 8>{'A', 0, 'B', 0, ' ', 0, ' ', 0}));
    QCOMPARE(ReadWideLE(f), QStringLiteral("AB  "));
    // Six characters do not fit in four units, so E and F are cut off.
    WriteWideBE(f, QStringLiteral("ABCDEF"));
    QCOMPARE(f, (std::array<unsigned char, 8>{0, 'A', 0, 'B', 0, 'C', 0, 'D'}));
    QCOMPARE(ReadWideBE(f), QStringLiteral("ABCD"));
    // A zero unit ends the text, so Y and Z are ignored, whereas padding spaces are kept as read
    // above.
    const std::array<unsigned char, 8> nul = {'X', 0, 0, 0, 'Y', 0, 'Z', 0};
    QCOMPARE(ReadWideLE(nul), QStringLiteral("X"));
    std::array<unsigned char, 5> a;
    a.fill(0);
    WriteAnsiFixed(a, QStringLiteral("ABCDEFG"));
    QCOMPARE(a, (std::array<unsigned char, 5>{'A', 'B', 'C', 'D', 'E'}));
    // The field still holds ABCDE, so this shows that a shorter text overwrites the rest with
    // spaces.
    WriteAnsiFixed(a, QStringLiteral("Q"));
    QCOMPARE(a, (std::array<unsigned char, 5>{'Q', ' ', ' ', ' ', ' '}));
}

void TestPlatform::cutNeverSplitsSurrogates()
{
    // The emoji takes two UTF-16 units, giving a length of 4. A cut at 3 would leave half a pair,
    // so the result shrinks to 2 units, and fitting to 3 adds one space.
    const QString smile = QString::fromUtf16(u"ab\U0001F600");
    QCOMPARE(smile.size(), 4);
    QCOMPARE(CutToWidth(smile, 3), QStringLiteral("ab"));
    QCOMPARE(CutToWidth(smile, 4), smile);
    QCOMPARE(FitToWidth(smile, 3), QStringLiteral("ab "));
    // A wide field cut through a pair reads without the lone high surrogate.
    std::array<unsigned char, 6> f;
    WriteWideLE(f, smile);
    QCOMPARE(ReadWideLE(f), QStringLiteral("ab "));
    const std::array<unsigned char, 6> raw = {'a', 0, 'b', 0, 0x3D, 0xD8};
    QCOMPARE(ReadWideLE(raw), QStringLiteral("ab"));
}

void TestPlatform::fileErrorReport()
{
    test::CScopedFakeUi ui;
    // The path contains %2 on purpose: it must reach the message unchanged and not be taken for a
    // marker.
    ReportFileException(IDS_FILE_READ_ERROR, QStringLiteral("/x/a%2.vmq"), CauseFromErrno(ENOENT));
    QCOMPARE(ui->shown.size(), 1);
    QCOMPARE(ui->shown[0].text,
             QStringLiteral("Could not read from file:\n/x/a%2.vmq\nThe file was not found."));
    QCOMPARE(ui->shown[0].icon, MsgIcon::Stop);
    QCOMPARE(ui->shown[0].helpId, 2152u);
    QCOMPARE(FileCauseText(CauseFromErrno(ENOSPC)), QStringLiteral("The disk is full."));
    QCOMPARE(FileCauseText(CauseFromErrno(EACCES)), QStringLiteral("The file could not be accessed."));
    // An error number without a mapping of its own falls back to the general text.
    QCOMPARE(FileCauseText(CauseFromErrno(12345)), QStringLiteral("An unknown error was encountered."));
}

VM_TEST_MAIN(TestPlatform)
void TestPlatform::trimRight_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trimmed");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("all blank") << QStringLiteral(" \t \n") << QString();
    QTest::newRow("padded name") << QStringLiteral("ICOM1   ") << QStringLiteral("ICOM1");
    QTest::newRow("leading blanks stay") << QStringLiteral("  A B  ") << QStringLiteral("  A B");
    QTest::newRow("nothing to trim") << QStringLiteral("ABC") << QStringLiteral("ABC");
}

void TestPlatform::trimRight()
{
    QFETCH(QString, text);
    QFETCH(QString, trimmed);
    QCOMPARE(vm::TrimRight(text), trimmed);
    // The size must agree with the trimmed text, for example 5 for the name padded to 8
    // characters.
    QCOMPARE(vm::TrimmedSize(text), trimmed.size());
}

void TestPlatform::dottedAddress()
{
    QCOMPARE(vm::DottedAddress(0x7F000001u), QStringLiteral("127.0.0.1"));
    // The most significant byte comes first: C0 is 192, A8 is 168, FF is 255 and 0A is 10.
    QCOMPARE(vm::DottedAddress(0xC0A8FF0Au), QStringLiteral("192.168.255.10"));
    QCOMPARE(vm::DottedAddress(0u), QStringLiteral("0.0.0.0"));
    QCOMPARE(vm::DottedAddress(0xFFFFFFFFu), QStringLiteral("255.255.255.255"));
    // A resolved dotted address reads back as it was given.
    std::uint32_t address = 0;
    QVERIFY(vm::ResolveIPv4(QStringLiteral("10.1.2.3"), address));
    // The match holds only if the resolver delivers the same byte order that the formatter
    // expects, here 0x0A010203.
    QCOMPARE(vm::DottedAddress(address), QStringLiteral("10.1.2.3"));
}

#include "tst_platform.moc"
