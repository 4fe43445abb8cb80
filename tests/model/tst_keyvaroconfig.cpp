/*
 * Tests CKeyvaroConfig, a record of counts, flags and capabilities from which object limits are
 * derived. Values enter by three routes, a status block, a stored profile and the setters, and the
 * tests pin how counts are clamped and how the capability bits settle the name length and COM
 * ports. A round trip sends a block through the record into a profile and back. Further tests
 * cover what copying and comparing leave out, the limits computed from the shared configuration
 * and settings, and the inclusion maps that CFileDescription adds to the record.
 */
#include "common/testenv.h"
#include "model/keyvaroconfig.h"
#include "model/objspec.h"
#include "platform/profile.h"
#include "platform/settings.h"

#include <QByteArray>
#include <QTest>
#include <span>

using vm::test::Span;

namespace {

// The load test picks among these sections by the letters K, C and S. AlphaSize is stored in the
// settings section, apart from the counts.
const QString kConfig = QStringLiteral("Keyvaro\\Configuration");
const QString kCaps = QStringLiteral("Keyvaro\\Capabilities");
const QString kSettings = QStringLiteral("Settings\\Configuration");

// A status block as the Keyvaro sends it; the unused bytes hold junk that must not be read.
QByteArray StatusBlock(int flags, int intercoms, int trunks, int fnTypes, int groups, quint32 caps)
{
    // The reader needs all 26 bytes. Trunks lie high byte first in bytes 2 and 3, and capabilities
    // high byte first in 22 to 25. 500 trunks is 0x01F4, so byte 2 holds 0x01 and byte 3 holds
    // 0xF4.
    QByteArray b(26, char(0xEE));
    b[0] = char(flags);
    b[1] = char(intercoms);
    b[2] = char(trunks >> 8);
    b[3] = char(trunks);
    b[5] = char(fnTypes);
    b[10] = char(groups);
    b[22] = char(caps >> 24);
    b[23] = char(caps >> 16);
    b[24] = char(caps >> 8);
    b[25] = char(caps);
    return b;
}

QString CapBits(const CKeyvaroConfig& config)
{
    // Bit 0 is written first, so a digit's place from the left is its bit number. Flags 0x50 have
    // 0x10 and 0x40 set, which are bits 2 and 6 and give 0010001.
    QString s;
    for (unsigned i = 0; i < CKeyvaroConfig::NUM_CAPABILITY_BITS; ++i)
        s += config.GetCapabilityBits().GetBit(i) ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

QString NewIniPath()
{
    // A new file for each call keeps the keys of one data row out of the next row's load.
    static int n = 0;
    return vm::test::TempDir() + QStringLiteral("/keyvaro-%1.ini").arg(++n);
}

} // namespace

class TestKeyvaroConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void setFromReply_data();
    void setFromReply();
    void setFromReplyRefusesShortBlock_data();
    void setFromReplyRefusesShortBlock();
    void loadFromProfile_data();
    void loadFromProfile();
    void profileRoundTrip();
    void assignmentAndComparison();
    void countSetters_data();
    void countSetters();
    void maxObjectCount_data();
    void maxObjectCount();
    void summariesAndControllerRecords();
    void fileDescriptionInclusion_data();
    void fileDescriptionInclusion();
};

void TestKeyvaroConfig::defaults()
{
    const CKeyvaroConfig c;
    QCOMPARE(c.GetNumIntercoms(), 31);
    QCOMPARE(c.GetNumTrunks(), 999);
    QCOMPARE(c.GetNumBaudRates(), 4);
    QCOMPARE(c.GetNumFnTypes(), 6);
    QCOMPARE(c.GetMaxPP(), 500);
    QCOMPARE(c.GetMaxOther(), 100);
    QCOMPARE(c.GetNumGroups(), 20);
    QCOMPARE(c.GetNumAlphas(), 0);
    QCOMPARE(c.GetAlphaSize(), 4);
    QCOMPARE(c.GetFirstComPort(), 0);
    QCOMPARE(c.GetLastComPort(), 20);
    QCOMPARE(c.GetFlags(), 0);
    QCOMPARE(c.GetCapabilities(), 0u);
    QVERIFY(!c.IsBusy());
    QCOMPARE(c.GetCapabilityBits().GetSize(), 7u);
    QCOMPARE(c.GetCapabilityBits().CountSet(), 0u);
    QCOMPARE(c.GetCommStat(true).TypeCode, 127);

    const CFileDescription d;
    // CFileDescription derives from the configuration; the cast makes the comparison use that
    // part.
    QVERIFY(static_cast<const CKeyvaroConfig&>(d) == c);
    QCOMPARE(d.Trunks.GetSize() + d.Options.GetSize() + d.Intercoms.GetSize() + d.Groups.GetSize() +
                 d.Alphas.GetSize() + d.FileSigIds.GetSize(),
             0u);
}

void TestKeyvaroConfig::setFromReply_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<int>("alphaBefore");
    QTest::addColumn<int>("intercoms");
    QTest::addColumn<int>("trunks");
    QTest::addColumn<int>("fnTypes");
    QTest::addColumn<int>("groups");
    QTest::addColumn<int>("alphaSize");
    QTest::addColumn<int>("firstCom");
    QTest::addColumn<int>("lastCom");
    QTest::addColumn<QString>("capBits");

    // Before each case the record has COM ports 3-12.
    QTest::newRow("old keyvaro") << StatusBlock(0x00, 16, 500, 6, 10, 0) << 8 << 16 << 500 << 6 << 10 << 4
                                 << 0 << 20 << QStringLiteral("0000000");
    // Flag 0x10 is NewKeyvaro: with it the name length and ports are kept, and the fn type count
    // grows by one, 6 to 7. Without it, as in the row above, the length falls back to 4 and the
    // ports to 0-20.
    QTest::newRow("new keyvaro keeps size and ports")
        << StatusBlock(0x10, 31, 999, 6, 20, 0) << 6 << 31 << 999 << 7 << 20 << 6 << 3 << 12
        << QStringLiteral("0010000");
    // Each of the two bits adds one: 6 + 1 + 1 = 8. On an old Keyvaro, as in the next row, only
    // IFBSL counts and the result is 7.
    QTest::newRow("new keyvaro with IFBSL") << StatusBlock(0x10, 31, 999, 6, 20, 0x1000000) << 4 << 31 << 999
                                            << 8 << 20 << 4 << 3 << 12 << QStringLiteral("0011000");
    QTest::newRow("IFBSL on an old keyvaro") << StatusBlock(0x00, 31, 999, 6, 20, 0x1000000) << 4 << 31 << 999
                                             << 7 << 20 << 4 << 0 << 20 << QStringLiteral("0001000");
    // Length 16 needs the unicode flag 0x40; without it the length drops to 8.
    QTest::newRow("wide names without unicode") << StatusBlock(0x10, 31, 999, 6, 20, 0) << 16 << 31 << 999
                                                << 7 << 20 << 8 << 3 << 12 << QStringLiteral("0010000");
    QTest::newRow("wide names with unicode") << StatusBlock(0x50, 31, 999, 6, 20, 0) << 16 << 31 << 999 << 7
                                             << 20 << 16 << 3 << 12 << QStringLiteral("0010001");
    QTest::newRow("every capability") << StatusBlock(0xFF, 31, 999, 6, 20, 0xFFFFFFFF) << 16 << 31 << 999 << 8
                                      << 20 << 16 << 3 << 12 << QStringLiteral("1111111");
    // Intercoms and trunks are raised to 1, while groups may be 0. The fn types are 0 + 1 for
    // NewKeyvaro.
    QTest::newRow("zero counts") << StatusBlock(0x10, 0, 0, 0, 0, 0x4000000) << 4 << 1 << 1 << 1 << 0 << 4
                                 << 3 << 12 << QStringLiteral("0010010");
    // The sum 255 + 1 = 256 no longer fits a byte, so the count needs a wider type. Intercoms stop
    // at 31 and groups at 71.
    QTest::newRow("byte counts 255") << StatusBlock(0x10, 255, 255, 255, 255, 0x2000000) << 4 << 31 << 255
                                     << 256 << 71 << 4 << 3 << 12 << QStringLiteral("0010100");
    // The two trunk bytes can say 65535, but the limit is 4096.
    QTest::newRow("trunks 65535") << StatusBlock(0x04, 31, 65535, 6, 72, 0) << 4 << 31 << 4096 << 6 << 71 << 4
                                  << 0 << 20 << QStringLiteral("1000000");
    // Exactly at the limits nothing changes; the next row goes one past each of them and must give
    // the same values.
    QTest::newRow("largest that fit") << StatusBlock(0x08, 31, 4096, 6, 71, 0) << 4 << 31 << 4096 << 6 << 71
                                      << 4 << 0 << 20 << QStringLiteral("0100000");
    QTest::newRow("one past") << StatusBlock(0x08, 32, 4097, 6, 72, 0) << 4 << 31 << 4096 << 6 << 71 << 4 << 0
                              << 20 << QStringLiteral("0100000");
}

void TestKeyvaroConfig::setFromReply()
{
    QFETCH(QByteArray, block);
    QFETCH(int, alphaBefore);
    CKeyvaroConfig c;
    // These values differ from the defaults, so a field that is kept can be told from one that is
    // reset.
    c.SetAlphaSize(alphaBefore);
    c.SetComPortRange(3, 12);
    c.SetNumBaudRates(3);
    c.SetMaxPP(77);
    c.SetMaxOther(88);

    QVERIFY(c.SetFromReply(Span(block)));

    QTEST(int(c.GetNumIntercoms()), "intercoms");
    QTEST(int(c.GetNumTrunks()), "trunks");
    QTEST(int(c.GetNumFnTypes()), "fnTypes");
    QTEST(int(c.GetNumGroups()), "groups");
    QTEST(c.GetAlphaSize(), "alphaSize");
    QTEST(c.GetFirstComPort(), "firstCom");
    QTEST(c.GetLastComPort(), "lastCom");
    QTEST(CapBits(c), "capBits");
    // The byte goes through unsigned char because a signed char of 0xFF would widen to 0xFFFF.
    QCOMPARE(c.GetFlags(), std::uint16_t(static_cast<unsigned char>(block[0])));
    // Not carried by the block.
    QCOMPARE(c.GetNumBaudRates(), 3);
    QCOMPARE(c.GetMaxPP(), 77);
    QCOMPARE(c.GetMaxOther(), 88);
}

void TestKeyvaroConfig::setFromReplyRefusesShortBlock_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("one byte") << 1;
    // The capability word fills bytes 22 to 25, so 22 bytes end just before it and 25 cut off its
    // last byte.
    QTest::newRow("without the capability word") << 22;
    QTest::newRow("one short") << 25;
}

void TestKeyvaroConfig::setFromReplyRefusesShortBlock()
{
    QFETCH(int, size);
    CKeyvaroConfig c;
    c.SetAlphaSize(8);
    c.SetComPortRange(2, 9);
    c.SetNumIntercoms(12);
    const CKeyvaroConfig before = c;
    // The counts in the block are all 1, unlike the 12 intercoms set above, so a partial read
    // would show.
    const QByteArray block = StatusBlock(0x00, 1, 1, 1, 1, 0).left(size);
    QVERIFY(!c.SetFromReply(Span(block)));
    QVERIFY(c == before);
    // Checked separately, because the comparison passes over some flag bits.
    QCOMPARE(c.GetFlags(), before.GetFlags());
    QCOMPARE(c.GetAlphaSize(), 8);
    QCOMPARE(c.GetLastComPort(), 9);

    // A longer block is read as far as its 26 bytes.
    const QByteArray longer = StatusBlock(0x10, 8, 100, 6, 5, 0) + QByteArray(10, char(0xFF));
    QVERIFY(c.SetFromReply(Span(longer)));
    QCOMPARE(c.GetNumIntercoms(), 8);
}

void TestKeyvaroConfig::loadFromProfile_data()
{
    // Values stored under section/key; "-" keeps a value missing.
    QTest::addColumn<QStringList>("stored");
    // Each stored item is a section letter, a colon, the key, an equals sign and the value.
    QTest::addColumn<int>("intercoms");
    QTest::addColumn<int>("trunks");
    QTest::addColumn<int>("groups");
    QTest::addColumn<int>("fnTypes");
    QTest::addColumn<int>("alphaSize");
    QTest::addColumn<int>("lastCom");
    QTest::addColumn<QString>("capBits");

    QTest::newRow("nothing stored") << QStringList{} << 31 << 999 << 20 << 6 << 4 << 20
                                    << QStringLiteral("0000000");
    QTest::newRow("unicode keeps 16")
        << QStringList{"C:NewKeyvaro=1", "C:UnicodeSupport=1", "S:AlphaSize=16", "K:LastComPort=30"} << 31
        << 999 << 20 << 6 << 16 << 30 << QStringLiteral("0010001");
    // Without NewKeyvaro the stored length 16 and last port 30 are overruled by 4 and 20, the same
    // rule as for a status block.
    QTest::newRow("old keyvaro gives 4")
        << QStringList{"C:NewKeyvaro=0", "C:UnicodeSupport=1", "S:AlphaSize=16", "K:LastComPort=30"} << 31
        << 999 << 20 << 6 << 4 << 20 << QStringLiteral("0000001");
    QTest::newRow("16 without unicode gives 8") << QStringList{"C:NewKeyvaro=1", "S:AlphaSize=16"} << 31
                                                << 999 << 20 << 6 << 8 << 20 << QStringLiteral("0010000");
    // The stored 8 already includes the additions made when a block was read. Adding them again
    // would give 10, and the count would grow with each save and load.
    QTest::newRow("no increments") << QStringList{"C:NewKeyvaro=1", "C:IFBSLSupport=1", "K:NumFnTypes=8"}
                                   << 31 << 999 << 20 << 8 << 4 << 20 << QStringLiteral("0011000");
    QTest::newRow("size that is no name length") << QStringList{"C:NewKeyvaro=1", "S:AlphaSize=5"} << 31
                                                 << 999 << 20 << 6 << 4 << 20 << QStringLiteral("0010000");
    // Of these, 2 and 1 count as set, while -1 and 0 leave the bit clear. TksupvSupport is bit 0
    // and SNMPSupport is bit 5.
    QTest::newRow("set means above 0")
        << QStringList{"C:TksupvSupport=2", "C:EnhancedStatus=-1", "C:SNMPSupport=1", "C:MinSecTimeout=0"}
        << 31 << 999 << 20 << 6 << 4 << 20 << QStringLiteral("1000010");
    QTest::newRow("too large counts")
        << QStringList{"K:NumIntercoms=40", "K:NumTrunks=70000", "K:NumGroups=100"} << 31 << 4096 << 71 << 6
        << 4 << 20 << QStringLiteral("0000000");
    // Negative values must be clamped while still signed: -5 cut to 16 bits is 65531 and would end
    // at 4096 instead of 1.
    QTest::newRow("zero and negative counts")
        << QStringList{"K:NumIntercoms=0", "K:NumTrunks=-5", "K:NumGroups=-1", "K:NumFnTypes=-1"} << 1 << 1
        << 0 << 0 << 4 << 20 << QStringLiteral("0000000");
    // Text that is empty or no number gives the default, 31 or 999, and not a 0 that would be
    // raised to 1.
    QTest::newRow("not numbers") << QStringList{"K:NumIntercoms=abc", "K:NumTrunks=", "S:AlphaSize=x"} << 31
                                 << 999 << 20 << 6 << 4 << 20 << QStringLiteral("0000000");
}

void TestKeyvaroConfig::loadFromProfile()
{
    QFETCH(QStringList, stored);
    const QString path = NewIniPath();
    {
        CProfile p(path);
        for (const QString& item : stored) {
            const QString section = item.startsWith(QLatin1Char('C'))   ? kCaps
                                    : item.startsWith(QLatin1Char('S')) ? kSettings
                                                                        : kConfig;
            const QString keyValue = item.mid(2);
            // Splitting at the first equals sign lets "K:NumTrunks=" store an empty value.
            const qsizetype eq = keyValue.indexOf(QLatin1Char('='));
            QVERIFY(p.WriteProfileString(section, keyValue.left(eq), keyValue.mid(eq + 1)));
        }
        // The values must reach the file, since the load below opens it with a fresh CProfile.
        QVERIFY(p.Sync());
    }
    CKeyvaroConfig c;
    // Length 6 and ports 5 to 9 are neither defaults nor expected results, so a leftover would be
    // noticed.
    c.SetAlphaSize(6);
    c.SetComPortRange(5, 9);
    c.LoadFromProfile(CProfile(path));
    QTEST(int(c.GetNumIntercoms()), "intercoms");
    QTEST(int(c.GetNumTrunks()), "trunks");
    QTEST(int(c.GetNumGroups()), "groups");
    QTEST(int(c.GetNumFnTypes()), "fnTypes");
    QTEST(c.GetAlphaSize(), "alphaSize");
    QTEST(c.GetLastComPort(), "lastCom");
    QTEST(CapBits(c), "capBits");
}

void TestKeyvaroConfig::profileRoundTrip()
{
    const QString block =
        QStringLiteral("50 14 02 00 ee 07 00 00 00 00 21 00 00 00 00 00 00 00 00 00 00 00 07 00 00 00");
    CKeyvaroConfig c;
    // The block does not carry the values set by these five calls. Its flags have both NewKeyvaro
    // and unicode, so length 16 and ports 2 to 17 survive SetFromReply.
    c.SetAlphaSize(16);
    c.SetComPortRange(2, 17);
    c.SetNumBaudRates(3);
    c.SetMaxPP(1234);
    c.SetMaxOther(56);
    QVERIFY(c.SetFromReply(Span(vm::test::FromHex(block.toLatin1().constData()))));
    QCOMPARE(c.GetNumFnTypes(), 9); // 7 + NewKeyvaro + IFBSLSupport

    const QString path = NewIniPath();
    {
        CProfile p(path);
        QVERIFY(c.SaveToProfile(p));
        QVERIFY(p.Sync());
    }
    const CProfile p(path);
    // The fallback passed to each read differs from the expected value, so a key that was not
    // written fails its check.
    QCOMPARE(p.GetProfileInt(kConfig, QStringLiteral("NumIntercoms"), 0), 20);
    QCOMPARE(p.GetProfileInt(kConfig, QStringLiteral("NumTrunks"), 0), 512);
    QCOMPARE(p.GetProfileInt(kConfig, QStringLiteral("NumFnTypes"), 0), 9);
    QCOMPARE(p.GetProfileInt(kConfig, QStringLiteral("NumGroups"), 0), 33);
    QCOMPARE(p.GetProfileInt(kConfig, QStringLiteral("NumBaudRates"), 0), 3);
    QCOMPARE(p.GetProfileInt(kConfig, QStringLiteral("MaxPP"), 0), 1234);
    QCOMPARE(p.GetProfileInt(kConfig, QStringLiteral("MaxOther"), 0), 56);
    QCOMPARE(p.GetProfileInt(kSettings, QStringLiteral("AlphaSize"), 0), 16);
    QCOMPARE(p.GetProfileInt(kConfig, QStringLiteral("FirstComPort"), -1), 2);
    QCOMPARE(p.GetProfileInt(kConfig, QStringLiteral("LastComPort"), -1), 17);
    // Clear bits are written as 0 rather than left out; a missing key would read as -1.
    QCOMPARE(p.GetProfileInt(kCaps, QStringLiteral("TksupvSupport"), -1), 0);
    QCOMPARE(p.GetProfileInt(kCaps, QStringLiteral("EnhancedStatus"), -1), 0);
    QCOMPARE(p.GetProfileInt(kCaps, QStringLiteral("NewKeyvaro"), -1), 1);
    QCOMPARE(p.GetProfileInt(kCaps, QStringLiteral("UnicodeSupport"), -1), 1);
    QCOMPARE(p.GetProfileInt(kCaps, QStringLiteral("IFBSLSupport"), -1), 1);
    QCOMPARE(p.GetProfileInt(kCaps, QStringLiteral("MinSecTimeout"), -1), 1);
    QCOMPARE(p.GetProfileInt(kCaps, QStringLiteral("SNMPSupport"), -1), 1);

    CKeyvaroConfig loaded;
    loaded.LoadFromProfile(p);
    QVERIFY(loaded == c);
    QCOMPARE(loaded.GetNumFnTypes(), 9);
    // 0x7000000 is 0x1000000, 0x2000000 and 0x4000000 together, put back from three separate
    // entries, just as 0x50 is put back from two.
    QCOMPARE(loaded.GetCapabilities(), 0x7000000u);
    QCOMPARE(loaded.GetFlags(), 0x50);

    // The program's own profile works the same way.
    QVERIFY(c.SaveToProfile(CProfile::Instance()));
    // Nothing is synced here, as the same profile object that took the values is read.
    CKeyvaroConfig fromInstance;
    fromInstance.LoadFromProfile(CProfile::Instance());
    QVERIFY(fromInstance == c);
}

void TestKeyvaroConfig::assignmentAndComparison()
{
    CKeyvaroConfig a;
    // 0x5C is 0x04, 0x08, 0x10 and 0x40, the four flag bits that also appear among the capability
    // bits.
    QVERIFY(a.SetFromReply(Span(StatusBlock(0x5C, 24, 300, 6, 40, 0x4000000))));
    a.SetAlphaSize(16);
    a.SetNumAlphas(123);
    a.SetBusy(true);
    a.GetCommErrs(false).ErrorsTo = 9;
    a.GetCommStat(true).Text = QStringLiteral("standby");
    CSummary s;
    s.SetValue(CSummary::SUM_TRUNKS, 5);
    QVERIFY(a.SetSummary(3, s));

    CKeyvaroConfig b;
    // 7 differs from the default 0 and from the 123 in a, so the check below shows that assignment
    // keeps the target's own count.
    b.SetNumAlphas(7);
    b = a;
    QVERIFY(b == a);
    QCOMPARE(b.GetFlags(), a.GetFlags());
    QCOMPARE(b.GetCapabilities(), a.GetCapabilities());
    QCOMPARE(b.GetAlphaSize(), 16);
    QVERIFY(b.IsBusy());
    // Not copied.
    QCOMPARE(b.GetNumAlphas(), 7);
    QCOMPARE(b.GetCommErrs(false).ErrorsTo, 0);
    QVERIFY(b.GetCommStat(true).Text.isEmpty());
    QCOMPARE(b.GetSummary(3).GetValue(CSummary::SUM_TRUNKS), 0u);

    const CKeyvaroConfig copied(a);
    QVERIFY(copied == a);
    // A record built as a copy has no earlier count to keep, so it starts at 0.
    QCOMPARE(copied.GetNumAlphas(), 0);
    QCOMPARE(copied.GetCommErrs(false).ErrorsTo, 0);

    // NumAlphas and the status-only flag bits do not count; every capability does.
    CKeyvaroConfig c = a;
    c.SetNumAlphas(999);
    // 0x5C | 0x03 is 0x5F: the two low bits stand for no capability and leave the records equal.
    c.SetFlags(a.GetFlags() | 0x03);
    QVERIFY(c == a);
    c.SetCapabilities(a.GetCapabilities() & ~CKeyvaroConfig::SNMPSupport);
    QVERIFY(!(c == a));
    // c is taken from a afresh before each change, so each comparison rests on one difference.
    c = a;
    c.SetFlags(a.GetFlags() & ~CKeyvaroConfig::EnhancedStatus);
    QVERIFY(!(c == a));
    c = a;
    c.SetComPortRange(a.GetFirstComPort(), a.GetLastComPort() + 1);
    QVERIFY(!(c == a));
    c = a;
    c.SetMaxOther(1);
    QVERIFY(!(c == a));
}

void TestKeyvaroConfig::countSetters_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("intercoms");
    QTest::addColumn<int>("trunks");
    QTest::addColumn<int>("groups");
    QTest::newRow("0") << 0 << 1 << 1 << 0;
    QTest::newRow("20") << 20 << 20 << 20 << 20;
    QTest::newRow("255") << 255 << 31 << 255 << 71;
    QTest::newRow("65535") << 65535 << 31 << 4096 << 71;
}

void TestKeyvaroConfig::countSetters()
{
    QFETCH(int, value);
    CKeyvaroConfig c;
    const auto n = static_cast<std::uint16_t>(value);
    c.SetNumIntercoms(n);
    c.SetNumTrunks(n);
    c.SetNumGroups(n);
    c.SetNumAlphas(n);
    QTEST(int(c.GetNumIntercoms()), "intercoms");
    QTEST(int(c.GetNumTrunks()), "trunks");
    QTEST(int(c.GetNumGroups()), "groups");
    // Alphas are not clamped: even 65535, the largest value a uint16_t holds, is kept.
    QCOMPARE(int(c.GetNumAlphas()), value);

    // None of 0, 20, 255 and 65535 is an accepted name length, so each ends at 4.
    c.SetAlphaSize(value);
    QCOMPARE(c.GetAlphaSize(), 4);
}

void TestKeyvaroConfig::maxObjectCount_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("visibleOnly");
    QTest::addColumn<int>("expected");
    // NumTrunks 999, NumIntercoms 31, NumGroups 40, NumAlphas 300; VisibleTrunks 500, VisibleIntercoms 40.
    QTest::newRow("trunks") << int(OBJ_TRUNK) << false << 999;
    // A visible count is the smaller of setting and configuration: 500 of 999 trunks, but 31
    // intercoms although the setting says 40.
    QTest::newRow("visible trunks") << int(OBJ_TRUNK) << true << 500;
    QTest::newRow("options") << int(OBJ_OPTIONS) << true << 1;
    QTest::newRow("intercoms") << int(OBJ_INTERCOM) << false << 31;
    QTest::newRow("visible intercoms capped") << int(OBJ_INTERCOM) << true << 31;
    QTest::newRow("groups") << int(OBJ_GROUP) << true << 40;
    QTest::newRow("alphas") << int(OBJ_ALPHA) << false << 300;
    QTest::newRow("controller") << int(OBJ_CONTROLLER) << false << 2;
    QTest::newRow("no kind") << 0 << false << 0;
    QTest::newRow("unknown kind") << 7 << true << 0;
    QTest::newRow("negative kind") << -1 << true << 0;
}

void TestKeyvaroConfig::maxObjectCount()
{
    QFETCH(int, kind);
    QFETCH(bool, visibleOnly);
    CKeyvaroConfig& config = theKeyvaroConfig();
    // The functions under test take no configuration argument; they read the shared objects, which
    // this test changes in place.
    const CKeyvaroConfig saved = config;
    const int savedIntercoms = theSettings().VisibleIntercoms;
    const int savedTrunks = theSettings().VisibleTrunks;

    config = CKeyvaroConfig();
    config.SetNumGroups(40);
    config.SetNumAlphas(300);
    theSettings().VisibleIntercoms = 40;
    theSettings().VisibleTrunks = 500;
    QTEST(int(GetMaxObjectCount(kind, visibleOnly)), "expected");
    QCOMPARE(GetVisibleIntercoms(), 31);
    // Now the configuration is the smaller one, 12 against 21 visible.
    config.SetNumIntercoms(12);
    theSettings().VisibleIntercoms = 21;
    QCOMPARE(GetVisibleIntercoms(), 12);

    config = saved;
    theSettings().VisibleIntercoms = savedIntercoms;
    theSettings().VisibleTrunks = savedTrunks;
}

void TestKeyvaroConfig::summariesAndControllerRecords()
{
    CKeyvaroConfig& config = theKeyvaroConfig();
    CSummary s;
    s.SetValue(CSummary::SUM_ALLOCATED, 4);
    // Index 30 is the last of the 31 summary slots. A bad index is refused by the setter and read
    // as an empty summary by the getter.
    QVERIFY(config.SetSummary(30, s));
    QVERIFY(!config.SetSummary(31, s));
    QVERIFY(!config.SetSummary(-1, s));
    QCOMPARE(GetIntercomSummary(30).GetValue(CSummary::SUM_ALLOCATED), 4u);
    QVERIFY(GetIntercomSummary(31) == CSummary());
    QVERIFY(GetIntercomSummary(-1) == CSummary());

    // These accessors return references into the shared configuration, so writing through them
    // changes what config reports, for the chosen controller only.
    GetControllerCommErrs(true).ErrorsFrom = 3;
    GetControllerCommStat(false).OK = 1;
    QCOMPARE(config.GetCommErrs(true).ErrorsFrom, 3);
    QCOMPARE(config.GetCommErrs(false).ErrorsFrom, 0);
    QCOMPARE(config.GetCommStat(false).OK, 1);
    QCOMPARE(config.GetCommStat(true).OK, 0);

    // Cleared again because the shared record lives on after this test.
    config.SetSummary(30, CSummary());
    GetControllerCommErrs(true) = CCommErrs();
    GetControllerCommStat(false) = CCommStat();
}

void TestKeyvaroConfig::fileDescriptionInclusion_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("included");
    // Trunks: 10 slots with 3 and 9; options: 1 slot set; groups: none sized.
    QTest::newRow("trunk 3") << int(OBJ_TRUNK) << 3 << true;
    QTest::newRow("trunk 4") << int(OBJ_TRUNK) << 4 << false;
    QTest::newRow("last trunk") << int(OBJ_TRUNK) << 9 << true;
    // With 10 slots the last index is 9, and 10 counts as not included.
    QTest::newRow("trunk at the count") << int(OBJ_TRUNK) << 10 << false;
    QTest::newRow("negative index") << int(OBJ_TRUNK) << -1 << false;
    QTest::newRow("options") << int(OBJ_OPTIONS) << 0 << true;
    QTest::newRow("intercom 30") << int(OBJ_INTERCOM) << 30 << true;
    // The group map is never sized, so even index 0 lies outside it.
    QTest::newRow("group of an empty map") << int(OBJ_GROUP) << 0 << false;
    QTest::newRow("alpha slot") << int(OBJ_ALPHA) << 2 << true;
    // Controllers have no inclusion map: GetInclusion gives null for them, and IsIncluded must
    // still answer false.
    QTest::newRow("controller") << int(OBJ_CONTROLLER) << 0 << false;
    QTest::newRow("no kind") << 0 << 0 << false;
}

void TestKeyvaroConfig::fileDescriptionInclusion()
{
    QFETCH(int, kind);
    QFETCH(int, index);
    QFETCH(bool, included);
    CFileDescription d;
    d.Trunks.SetSize(10);
    d.Trunks.SetBit(3, true);
    d.Trunks.SetBit(9, true);
    d.Options.SetSize(1);
    d.Options.SetAll(true);
    d.Intercoms.SetSize(31);
    d.Intercoms.SetBit(30, true);
    d.Alphas.SetSize(5);
    d.Alphas.SetBit(2, true);
    QCOMPARE(d.IsIncluded(CObjSpec(kind, index, FLD_OBJECT)), included);

    const CFileDescription copy = d;
    QCOMPARE(copy.IsIncluded(CObjSpec(kind, index, FLD_OBJECT)), included);
    QVERIFY(d.GetInclusion(OBJ_CONTROLLER) == nullptr);
    // The pointer refers to the member itself, so it is valid only as long as the description
    // lives.
    QCOMPARE(d.GetInclusion(OBJ_GROUP), &d.Groups);
}

VM_TEST_MAIN(TestKeyvaroConfig)
#include "tst_keyvaroconfig.moc"
