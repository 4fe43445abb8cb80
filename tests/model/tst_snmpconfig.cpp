/*
 * Checks that SNMP settings survive the way from a CSNMPConfig through a 1006-byte image into a
 * file and back, and that damaged input is refused without touching the target. The image holds
 * three 256-byte texts, three 65-byte communities, a flag, two lists of five addresses and a
 * two-byte CRC. A file is a 256-byte header followed by records with a six-byte head, one of which
 * carries the image. Edit marks travel beside the values, and the mode in the shared application
 * state decides whether file calls set or keep them, so each test starts from file mode.
 */
#include "common/testenv.h"
#include "model/snmpconfig.h"
#include "platform/appstate.h"
#include "platform/cp1252.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

namespace {

// The first octet lands in the high byte, so Ip(10, 0, 0, 1) is 0x0A000001. Octets have to stay
// within 0 to 255, or they would spill into their neighbours.
constexpr std::uint32_t Ip(unsigned a, unsigned b, unsigned c, unsigned d)
{
    return (a << 24) | (b << 16) | (c << 8) | d;
}

using Image = std::array<unsigned char, kSNMPImageSize>;

// The settings that tests/fixtures/snmp/sample.snq holds.
CSNMPConfig SampleSettings()
{
    CSNMPConfig c;
    c.SetName(QStringLiteral("Studio A"), false);
    c.SetLocation(QStringLiteral("Caf\u00e9 Nord"), false);
    c.SetContact(QStringLiteral("ops desk"), false);
    c.SetReadOnlyCommunity(QStringLiteral("public"), false);
    c.SetReadWriteCommunity(QStringLiteral("private"), false);
    // The euro sign here and the accented letter in the location are single bytes in code page
    // 1252 (0x80 and 0xE9), so the sample also covers the conversion from Unicode.
    c.SetTrapCommunity(QStringLiteral("traps\u20ac"), false);
    c.SetUseValidHosts(true, false);
    c.AddTrapTarget(Ip(10, 0, 0, 1), false);
    c.AddValidHost(Ip(192, 168, 1, 10), false);
    c.AddValidHost(Ip(10, 1, 2, 3), false);
    return c;
}

// These strings end up in the file header, so they must match the fixture's header for the byte
// comparison in writeMatchesFixtureAndRoundTrips() to hold.
const SNMPFileOrigin kSampleOrigin{QStringLiteral("Velmorant"), QStringLiteral("1.0.0"),
                                   QStringLiteral("Mar 14 2024")};

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QString WriteTemp(const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(vm::test::TempDir()).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return path;
}

QByteArray U32LE(std::uint32_t v)
{
    // Low byte first: 1006 is 0x3EE and becomes EE 03 00 00.
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>(v >> (8 * i));
    return b;
}

// A record with a type and a length field that may lie about the data that follows.
QByteArray Record(std::uint16_t type, std::uint32_t length, const QByteArray& data)
{
    // The head is two type bytes and four length bytes, low byte first. A record of type 5 with
    // length 0xFFFFFFFA starts with 05 00 FA FF FF FF, whatever the size of data is.
    QByteArray r;
    r.append(static_cast<char>(type & 0xFF));
    r.append(static_cast<char>(type >> 8));
    return r + U32LE(length) + data;
}

} // namespace

class TestSNMPConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void crcCheckValue();
    void crcBlockResults();
    void encodeMatchesFixtureImage();
    void encodeCutsTexts_data();
    void encodeCutsTexts();
    void encodeClean();
    void decodeMarks();
    void decodeRejectsChangedImage_data();
    void decodeRejectsChangedImage();
    void decodeTextsWithoutNul();
    void addressLists();
    void headerText_data();
    void headerText();
    void readFixtures_data();
    void readFixtures();
    void writeMatchesFixtureAndRoundTrips();
    void writeMarksByMode();
    void readFailures_data();
    void readFailures();
    void writeOpenFailures();
    void failedWriteKeepsPreviousFile_data();
    void failedWriteKeepsPreviousFile();
};

void TestSNMPConfig::init()
{
    // Qt Test runs this before each test function and each data row. Some tests switch the shared
    // state to online mode and do not switch it back, so the mode cannot be carried over.
    vm::test::AppState().SetMode(MODE_FILE);
}

void TestSNMPConfig::cleanup()
{
    vm::test::AppState().SetMode(MODE_FILE);
}

void TestSNMPConfig::crcCheckValue()
{
    // The CRC-16/MODBUS check value 0x4B37, stored low byte first.
    std::array<unsigned char, 11> buf{'1', '2', '3', '4', '5', '6', '7', '8', '9', 0xEE, 0xEE};
    // Without append the call only reports: 1 means that the data does not end in its own CRC, and
    // the buffer is left as it was.
    QCOMPARE(CrcBlock(buf, 9, false), 1);
    QCOMPARE(buf[9], 0xEE);
    QCOMPARE(CrcBlock(buf, 9, true), 1);
    QCOMPARE(buf[9], 0x37);
    QCOMPARE(buf[10], 0x4B);
    // Running the CRC over the data and its appended low-first CRC leaves 0, which is how an
    // encoded image is checked further down.
    QCOMPARE(CrcBlock(std::span<const unsigned char>(buf)), 0);

    // A zeroed image does not pass: the registers do not start at 0.
    const Image zeros{};
    QCOMPARE(CrcBlock(std::span<const unsigned char>(zeros)), 1);
    CSNMPConfig c;
    c.SetName(QStringLiteral("keep"), true);
    const CSNMPConfig before = c;
    QCOMPARE(c.Decode(zeros, false), 0);
    QCOMPARE(c, before);
}

void TestSNMPConfig::crcBlockResults()
{
    // Data that already ends in its CRC gives 0 and is left alone, with or without append.
    std::array<unsigned char, 13> buf{'1', '2', '3', '4', '5', '6', '7', '8', '9', 0x37, 0x4B, 0xEE, 0xEE};
    // The eleven bytes include the CRC. Although two more would fit, nothing is appended, so a
    // second call with append does not grow the data.
    QCOMPARE(CrcBlock(buf, 11, true), 0);
    QCOMPARE(buf[11], 0xEE);
    // No room for the CRC, or a length beyond the buffer.
    std::array<unsigned char, 10> tight{'1', '2', '3', '4', '5', '6', '7', '8', '9', 0};
    // Nine bytes plus two for the CRC need eleven, one more than tight has, and no half of the CRC
    // may be written.
    QCOMPARE(CrcBlock(tight, 9, true), -1);
    QCOMPARE(tight[9], 0);
    QCOMPARE(CrcBlock(tight, 11, false), -1);
}

void TestSNMPConfig::encodeMatchesFixtureImage()
{
    const QByteArray file = ReadAll(vm::test::FixturePath(QStringLiteral("snmp/sample.snq")));
    QCOMPARE(file.size(), 1268);
    Image image;
    image.fill(0xAA); // stale bytes must not survive
    CSNMPConfig c = SampleSettings();
    QCOMPARE(c.Encode(image, false), 1006);
    QCOMPARE(vm::test::ToHex(QByteArray(reinterpret_cast<const char*>(image.data()), 1006)),
             vm::test::ToHex(file.mid(262)));
    QCOMPARE(CrcBlock(std::span<const unsigned char>(image)), 0);
}

void TestSNMPConfig::encodeCutsTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("community");
    QTest::addColumn<QByteArray>("expected");

    // One byte of each field is kept for the terminating NUL, so 256 bytes take 255 characters and
    // a 65-byte community takes 64.
    QTest::newRow("name 300 -> 255") << QString(300, QLatin1Char('n')) << false << QByteArray(255, 'n');
    QTest::newRow("name 255 stays") << QString(255, QLatin1Char('m')) << false << QByteArray(255, 'm');
    QTest::newRow("community 100 -> 64") << QString(100, QLatin1Char('c')) << true << QByteArray(64, 'c');
    // The Chinese character becomes one question mark. The emoji is two UTF-16 units but also
    // gives just one, and the last letter maps to 0xFC, so five units come out as four bytes.
    QTest::newRow("unmappable and pair")
        << QStringLiteral("a\u4e2d\U0001F600\u00fc") << false << QByteArray("a??\xfc");
}

void TestSNMPConfig::encodeCutsTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, community);
    QFETCH(QByteArray, expected);

    CSNMPConfig c;
    if (community)
        c.SetReadWriteCommunity(text, false);
    else
        c.SetName(text, false);
    Image image;
    image.fill(0xAA);
    c.Encode(image, false);
    // The name is at the start. Three 256-byte texts and the 65-byte read-only community precede
    // the read-write one: 768 + 65 = 833.
    const std::size_t offset = community ? 833 : 0;
    const std::size_t size = community ? 65 : 256;
    const QByteArray field(reinterpret_cast<const char*>(image.data() + offset),
                           static_cast<qsizetype>(size));
    QCOMPARE(field.left(expected.size()), expected);
    // The rest of the field, at least the terminator, must be zero; a remaining 0xAA would show
    // that the field was not cleared.
    QCOMPARE(field.mid(expected.size()), QByteArray(static_cast<qsizetype>(size) - expected.size(), '\0'));

    CSNMPConfig back;
    QCOMPARE(back.Decode(image, false), 1006);
    QCOMPARE(community ? back.GetReadWriteCommunity() : back.GetName(), vm::FromAnsi(expected));
}

void TestSNMPConfig::encodeClean()
{
    CSNMPConfig c;
    c.SetContact(QStringLiteral("x"), true);
    c.AddTrapTarget(Ip(1, 2, 3, 4), true);
    Image image;
    c.Encode(image, false);
    QVERIFY(c.IsModified());
    QVERIFY(c.IsChanged(SNMPChange::Contact));
    QVERIFY(c.IsTrapTargetMarked(0));

    c.Encode(image, true);
    QVERIFY(!c.IsModified());
    QVERIFY(!c.IsChanged(SNMPChange::Contact));
    QVERIFY(!c.IsTrapTargetMarked(0));
    QCOMPARE(c.GetContact(), QStringLiteral("x"));
    QCOMPARE(c.GetTrapTarget(0), Ip(1, 2, 3, 4));
}

void TestSNMPConfig::decodeMarks()
{
    Image image;
    CSNMPConfig src = SampleSettings();
    src.Encode(image, false);

    CSNMPConfig marked;
    marked.AddValidHost(Ip(9, 9, 9, 9), false); // replaced, not kept
    QCOMPARE(marked.Decode(image, true), 1006);
    QVERIFY(marked.IsModified());
    for (SNMPChange f :
         {SNMPChange::Name, SNMPChange::Location, SNMPChange::Contact, SNMPChange::ReadOnlyCommunity,
          SNMPChange::ReadWriteCommunity, SNMPChange::TrapCommunity, SNMPChange::UseValidHosts})
        QVERIFY(marked.IsChanged(f));
    QCOMPARE(marked.GetValidHostCount(), 2);
    QVERIFY(marked.IsValidHostMarked(0) && marked.IsValidHostMarked(1) && marked.IsTrapTargetMarked(0));

    // Decoding without mark drops the marks the record held before.
    QCOMPARE(marked.Decode(image, false), 1006);
    QCOMPARE(marked, SampleSettings());
}

void TestSNMPConfig::decodeRejectsChangedImage_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("mask");
    // One flipped bit per row, spread over the texts, the flag at 963, the last address byte at
    // 1003 and the two CRC bytes at 1004 and 1005. A CRC detects a single-bit error wherever it
    // is.
    QTest::newRow("name first byte") << 0 << 0x01;
    QTest::newRow("location") << 300 << 0x80;
    QTest::newRow("use valid hosts") << 963 << 0x01;
    QTest::newRow("last valid host byte") << 1003 << 0x10;
    QTest::newRow("crc high") << 1004 << 0x01;
    QTest::newRow("crc low") << 1005 << 0x40;
}

void TestSNMPConfig::decodeRejectsChangedImage()
{
    QFETCH(int, offset);
    QFETCH(int, mask);
    Image image;
    SampleSettings().Encode(image, false);
    image[static_cast<std::size_t>(offset)] ^= static_cast<unsigned char>(mask);

    CSNMPConfig c;
    c.SetName(QStringLiteral("before"), true);
    c.AddValidHost(Ip(1, 1, 1, 1), true);
    const CSNMPConfig before = c;
    QCOMPARE(c.Decode(image, false), 0);
    QCOMPARE(c, before);
}

void TestSNMPConfig::decodeTextsWithoutNul()
{
    // A crafted image with no terminators: texts stop at their field's width, and a wrong-sized
    // buffer is no image at all.
    Image image;
    image.fill('A');
    // The flag and the 40 address bytes are zeroed so that only the text fields keep the filler.
    image[963] = 0;
    std::fill(image.begin() + 964, image.begin() + 1004, 0);
    // The CRC is made valid, or Decode() would refuse the image and the text widths would not be
    // tested. The result 1 means it was appended.
    QCOMPARE(CrcBlock(image, 1004, true), 1);

    CSNMPConfig c;
    QCOMPARE(c.Decode(image, false), 1006);
    QCOMPARE(c.GetName(), QString(255, QLatin1Char('A')));
    QCOMPARE(c.GetContact(), QString(255, QLatin1Char('A')));
    QCOMPARE(c.GetReadOnlyCommunity(), QString(64, QLatin1Char('A')));
    QCOMPARE(c.GetTrapCommunity(), QString(64, QLatin1Char('A')));
    QCOMPARE(c.GetValidHostCount(), 0);
    QCOMPARE(c.GetTrapTargetCount(), 0);

    const CSNMPConfig before = c;
    QCOMPARE(c.Decode(std::span<const unsigned char>(image).first(1005), false), 0);
    QCOMPARE(c, before);
}

void TestSNMPConfig::addressLists()
{
    CSNMPConfig c;
    // Zero stands for an empty slot in the image, so it cannot be stored as an address, and the
    // refusal leaves the config unmodified.
    QVERIFY(!c.AddValidHost(0, true));
    QVERIFY(!c.IsModified());
    for (unsigned i = 1; i <= 4; ++i)
        QVERIFY(c.AddValidHost(Ip(10, 0, 0, i), false));
    QVERIFY(c.AddValidHost(Ip(10, 0, 0, 2), true)); // duplicates are allowed
    QVERIFY(c.IsModified());
    QVERIFY(!c.AddValidHost(Ip(10, 0, 0, 9), true));
    QCOMPARE(c.GetValidHostCount(), 5);
    QCOMPARE(c.FindValidHost(Ip(10, 0, 0, 2)), 1);
    QCOMPARE(c.FindValidHost(Ip(10, 0, 0, 9)), -1);
    QVERIFY(!c.IsValidHostMarked(0));
    QVERIFY(c.IsValidHostMarked(4));

    QVERIFY(!c.RemoveValidHost(5, true));
    QVERIFY(!c.RemoveValidHost(-1, true));
    QVERIFY(c.RemoveValidHost(1, false));
    QCOMPARE(c.GetValidHostCount(), 4);
    QCOMPARE(c.FindValidHost(Ip(10, 0, 0, 2)), 3);
    QVERIFY(c.IsValidHostMarked(3)); // the mark moves with its entry
    // Four entries are left, so index 4 is past the end and reads as 0.
    QCOMPARE(c.GetValidHost(4), 0u);

    // The trap targets are a list of their own.
    QCOMPARE(c.GetTrapTargetCount(), 0);
    QVERIFY(c.AddTrapTarget(Ip(10, 0, 0, 1), false));
    QCOMPARE(c.FindTrapTarget(Ip(10, 0, 0, 1)), 0);
    QVERIFY(c.RemoveTrapTarget(0, false));
    QCOMPARE(c.GetTrapTargetCount(), 0);

    c.Reset();
    QCOMPARE(c, CSNMPConfig());
}

void TestSNMPConfig::headerText_data()
{
    QTest::addColumn<int>("nameLength");
    QTest::addColumn<bool>("padded");
    QTest::addColumn<char>("lastTextByte");

    // 66 bytes of fixed text plus name and the 5-character version: a 179-character name makes
    // exactly 250.
    QTest::newRow("short gets the tag") << 9 << true << 'D';
    QTest::newRow("exactly 250, no tag") << 179 << false << '\x1A';
    // One byte too many pushes the closing 0x1A out, and the last digit of the date is now at the
    // end.
    QTest::newRow("251 is cut") << 180 << false << '4';
    QTest::newRow("far too long") << 400 << false << 'N';
}

void TestSNMPConfig::headerText()
{
    QFETCH(int, nameLength);
    QFETCH(bool, padded);
    QFETCH(char, lastTextByte);

    const SNMPFileOrigin origin{QString(nameLength, QLatin1Char('N')), QStringLiteral("1.0.0"),
                                QStringLiteral("Mar 14 2024")};
    const auto header = SNMPFileHeader(origin);
    const QByteArray bytes(reinterpret_cast<const char*>(header.data()), 256);
    QVERIFY(bytes.startsWith("SNMP Configuration file\r\nCreated with NNN"));
    // The text area takes 250 bytes and the six bytes of the trailer follow at a fixed offset,
    // however long the name is.
    QCOMPARE(bytes.mid(250), QByteArray("-F-EOH"));
    QCOMPARE(bytes.contains("ZDR"), padded);
    QCOMPARE(bytes[249], lastTextByte);
}

void TestSNMPConfig::readFixtures_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("online");
    QTest::newRow("plain, file mode") << QStringLiteral("snmp/sample.snq") << false;
    QTest::newRow("P header, unknown records first, online")
        << QStringLiteral("snmp/partial-unknown-first.qzt") << true;
}

void TestSNMPConfig::readFixtures()
{
    QFETCH(QString, fixture);
    QFETCH(bool, online);
    vm::test::AppState().SetMode(online ? MODE_ONLINE : MODE_FILE);

    CSNMPConfig c;
    QString error;
    QVERIFY2(ReadSNMPConfigFile(vm::test::FixturePath(fixture), c, vm::test::AppState(), &error),
             qPrintable(error));
    QCOMPARE(c.GetName(), QStringLiteral("Studio A"));
    QCOMPARE(c.GetLocation(), QStringLiteral("Caf\u00e9 Nord"));
    QCOMPARE(c.GetTrapCommunity(), QStringLiteral("traps\u20ac"));
    QVERIFY(c.GetUseValidHosts());
    // Trap targets 0, 10.0.0.1, 0, 0, 0 and hosts 192.168.1.10, 0, 10.1.2.3, 0, 0 in the image.
    QCOMPARE(c.GetTrapTargetCount(), 1);
    QCOMPARE(c.GetTrapTarget(0), Ip(10, 0, 0, 1));
    QCOMPARE(c.GetValidHostCount(), 2);
    QCOMPARE(c.GetValidHost(0), Ip(192, 168, 1, 10));
    QCOMPARE(c.GetValidHost(1), Ip(10, 1, 2, 3));
    QCOMPARE(c.IsModified(), online);
    QCOMPARE(c.IsChanged(SNMPChange::Name), online);
    QCOMPARE(c.IsValidHostMarked(1), online);
}

void TestSNMPConfig::writeMatchesFixtureAndRoundTrips()
{
    const QString path = QDir(vm::test::TempDir()).filePath(QStringLiteral("written.snq"));
    CSNMPConfig c = SampleSettings();
    QString error;
    QVERIFY2(WriteSNMPConfigFile(path, c, vm::test::AppState(), kSampleOrigin, &error), qPrintable(error));
    QCOMPARE(vm::test::ToHex(ReadAll(path)),
             vm::test::ToHex(ReadAll(vm::test::FixturePath(QStringLiteral("snmp/sample.snq")))));

    CSNMPConfig back;
    back.SetName(QStringLiteral("old"), true);
    QVERIFY2(ReadSNMPConfigFile(path, back, vm::test::AppState(), &error), qPrintable(error));
    QCOMPARE(back, c);
}

void TestSNMPConfig::writeMarksByMode()
{
    const QString path = QDir(vm::test::TempDir()).filePath(QStringLiteral("marks.snq"));
    QString error;
    for (bool online : {true, false}) {
        vm::test::AppState().SetMode(online ? MODE_ONLINE : MODE_FILE);
        CSNMPConfig c;
        c.SetName(QStringLiteral("edited"), true);
        c.AddValidHost(Ip(10, 0, 0, 5), true);
        QVERIFY2(WriteSNMPConfigFile(path, c, vm::test::AppState(), kSampleOrigin, &error),
                 qPrintable(error));
        // Online the marks stay for a later send; offline the file now holds the settings.
        QCOMPARE(c.IsModified(), online);
        QCOMPARE(c.IsChanged(SNMPChange::Name), online);
        QCOMPARE(c.IsValidHostMarked(0), online);
    }
}

void TestSNMPConfig::readFailures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected"); // "%1" stands for the path

    const QByteArray good = ReadAll(vm::test::FixturePath(QStringLiteral("snmp/sample.snq")));
    QCOMPARE(good.size(), 1268);
    const QByteArray header = good.left(256);
    const QByteArray image = good.mid(262);
    const QString wrongType = QStringLiteral("%1 is not the correct file type.");
    const QString corrupt = QStringLiteral("This file contains errors or is corrupted.");

    // The first five rows break the header, which the reader reports as a wrong file type. The
    // rows after them have a good header and fail in the records, with the other message.
    QTest::newRow("empty file") << QByteArray() << wrongType;
    QTest::newRow("header cut short") << header.left(200) << wrongType;
    QTest::newRow("not SNMP") << QByteArray("SNMX" + header.mid(4)) << wrongType;
    // The kind letter is at offset 251, so the row keeps 251 bytes and adds five to stay at 256.
    QTest::newRow("unknown kind letter") << QByteArray(header.left(251) + "X-EOH") << wrongType;
    QTest::newRow("no end of header") << QByteArray(header.left(252) + "-EOX") << wrongType;

    QTest::newRow("header only") << header << corrupt;
    QTest::newRow("record head cut") << good.left(259) << corrupt;
    QTest::newRow("image cut") << good.left(700) << corrupt;
    QTest::newRow("last byte missing") << good.left(1267) << corrupt;
    QTest::newRow("only unknown records")
        << ReadAll(vm::test::FixturePath(QStringLiteral("snmp/only-unknown.snq"))) << corrupt;
    // Read as a signed number this length would step back onto its own record for ever.
    QTest::newRow("length -6") << header + Record(5, 0xFFFFFFFAu, QByteArray(10, 'x')) + good.mid(256)
                               << corrupt;
    // As a signed number this length is positive, but it still goes far past the end, and adding
    // it to an offset in 32 bits would overflow. The good record behind it must not be reached.
    QTest::newRow("length past end") << header + Record(5, 0x7FFFFFFFu, QByteArray(10, 'x')) + good.mid(256)
                                     << corrupt;
    // Type 1 holds the image. Both rows supply as many bytes as their length says, so only the
    // size differs from the required 1006.
    QTest::newRow("config length 1005") << header + Record(1, 1005, image.left(1005)) << corrupt;
    QTest::newRow("config length 1007") << header + Record(1, 1007, image + 'x') << corrupt;
    QByteArray flipped = good;
    // File offset 600 is image offset 338, inside the location text. Header and lengths stay
    // right, so just the CRC gives the change away.
    flipped[600] = static_cast<char>(flipped[600] ^ 0x04);
    QTest::newRow("changed byte") << flipped << corrupt;
}

void TestSNMPConfig::readFailures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);

    const QString path = WriteTemp(QStringLiteral("crafted.snq"), bytes);
    QVERIFY(!path.isEmpty());
    CSNMPConfig c;
    c.SetName(QStringLiteral("untouched"), true);
    const CSNMPConfig before = c;
    QString error;
    QVERIFY(!ReadSNMPConfigFile(path, c, vm::test::AppState(), &error));
    QCOMPARE(error, expected.contains(QLatin1String("%1")) ? expected.arg(path) : expected);
    QCOMPARE(c, before);
}

void TestSNMPConfig::writeOpenFailures()
{
    CSNMPConfig c = SampleSettings();
    QString error;
    QVERIFY(!ReadSNMPConfigFile(QString(), c, vm::test::AppState(), &error));
    QCOMPARE(error, QStringLiteral("No filename specified."));
    QVERIFY(!WriteSNMPConfigFile(QString(), c, vm::test::AppState(), kSampleOrigin, &error));
    QCOMPARE(error, QStringLiteral("No filename specified."));

    const QString missing = QDir(vm::test::TempDir()).filePath(QStringLiteral("no-such-folder/x.snq"));
    QVERIFY(!ReadSNMPConfigFile(missing, c, vm::test::AppState(), &error));
    QCOMPARE(error, QStringLiteral("File '%1' not found.").arg(missing));
    // SampleSettings() sets no marks, so one is needed for the last check to mean something.
    c.SetName(QStringLiteral("pending"), true);
    QVERIFY(!WriteSNMPConfigFile(missing, c, vm::test::AppState(), kSampleOrigin, &error));
    QCOMPARE(error, QStringLiteral("Could not open/create file '%1' for writing.").arg(missing));
    QVERIFY(c.IsModified()); // nothing was written, so nothing is clean
}

void TestSNMPConfig::failedWriteKeepsPreviousFile_data()
{
    QTest::addColumn<int>("sizeLimit");
    QTest::addColumn<QString>("expected");
    // 100 bytes end inside the 256-byte header. 300 bytes take the header but not the record,
    // which ends at 1268, so each of the two write steps fails once.
    QTest::newRow("header does not fit")
        << 100 << QStringLiteral("Error writing file header.\nThe disk is full.");
    QTest::newRow("record does not fit")
        << 300 << QStringLiteral("Error writing file data.\nThe disk is full.");
}

void TestSNMPConfig::failedWriteKeepsPreviousFile()
{
    QFETCH(int, sizeLimit);
    QFETCH(QString, expected);

    const QString path = QDir(vm::test::TempDir()).filePath(QStringLiteral("kept.snq"));
    CSNMPConfig first = SampleSettings();
    QString error;
    QVERIFY2(WriteSNMPConfigFile(path, first, vm::test::AppState(), kSampleOrigin, &error),
             qPrintable(error));
    const QByteArray previous = ReadAll(path);

    // Files of this process may not grow past the limit while the second write runs.
    rlimit old{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
    // By default SIGXFSZ ends the process. When it is ignored, the write beyond the limit fails
    // with EFBIG instead and the writer gets to report it.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered; lowering the hard one could not be undone without
    // privileges.
    small.rlim_cur = static_cast<rlim_t>(sizeLimit);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    CSNMPConfig second;
    second.SetName(QStringLiteral("second"), true);
    // The result is kept and checked later, because a failing QVERIFY returns at once and would
    // leave the limit in force for the rest of the process.
    const bool written = WriteSNMPConfigFile(path, second, vm::test::AppState(), kSampleOrigin, &error);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!written);
    QCOMPARE(error, expected);
    QVERIFY(second.IsModified());
    QCOMPARE(ReadAll(path), previous);
    // The pattern and the hidden-file flag also catch a temporary file left beside the target.
    QCOMPARE(QDir(vm::test::TempDir()).entryList({QStringLiteral("kept.snq*")}, QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("kept.snq")});
}

VM_TEST_MAIN(TestSNMPConfig)
#include "tst_snmpconfig.moc"
