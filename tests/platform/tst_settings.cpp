/*
 * Exercises CSettings together with its CProfile store: defaults for missing keys, replacement of
 * out-of-range numbers, the suppressed-error bits, folder clean-up and the moment at which values
 * reach the disk. Tests that need a store open one on a path from FreshPath, pass it to
 * LoadSettings and SaveSettings, and compare fields or stored keys. Where the disk itself matters,
 * Inode and OnDisk look at the file without going through the store. A slot ending in _data fills
 * the table for the slot it is named after, so its column names must match the QFETCH names there.
 */
#include "common/testenv.h"
#include "platform/profile.h"
#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <sys/stat.h>

class TestSettings : public QObject
{
    Q_OBJECT

private:
    // Data-driven tests reuse one file name for all their rows, so what the previous row left has
    // to go before the next store opens the path. Removing a file that does not exist only returns
    // false, which is ignored here.
    static QString FreshPath(const char* name)
    {
        const QString path = vm::test::TempDir() + QLatin1Char('/') + QLatin1String(name);
        QFile::remove(path);
        return path;
    }

private Q_SLOTS:
    void defaultsWhenEmpty();
    void rangeChecks_data();
    void rangeChecks();
    void roundTrip();
    void suppressedErrors_data();
    void suppressedErrors();
    void folderNormalisation_data();
    void folderNormalisation();
    void savingUnchangedValuesWritesNothing();
    void deferredWritesWaitForSync();
};

namespace {
// The file's identity: the store replaces the whole file on every write.
ino_t Inode(const QString& path)
{
    struct stat st = {};
    // 0 means the file could not be examined. Check for non-zero before comparing two results, or
    // two failures would look like an untouched file.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

QByteArray OnDisk(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a contains() check on it is false.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

void TestSettings::defaultsWhenEmpty()
{
    CProfile p(FreshPath("empty.ini"));
    CSettings s;
    s.LoadSettings(p);
    QCOMPARE(s.BaudRate, 38400);
    QCOMPARE(s.ComPort, QStringLiteral("COM1:"));
    QCOMPARE(s.AutoLog, -1);
    QCOMPARE(s.VisibleIntercoms, 21);
    QCOMPARE(s.VisibleTrunks, 999);
    QVERIFY(s.ConfirmExit && s.CreateBAKFiles && s.LaunchHelp && !s.AllocInSeconds);
    QCOMPARE(s.ChangedBackground, COLORREF{0xC0FFFF});
    // The two folders are kept in different forms: setups without a trailing slash, logs with one.
    // folderNormalisation checks the same rule for folders that are set.
    QVERIFY(s.SetupFileDirectory.endsWith(QStringLiteral("/Setups")));
    QVERIFY(s.LogFileDirectory.endsWith(QStringLiteral("/Logs/")));
    QCOMPARE(s.NavBarWidth, 160);
}

// Each row stores one number and gives the number LoadSettings must produce from it. A number out
// of range becomes the setting's default, not the nearest bound: 32 intercoms load as 21, although
// 31 is accepted.
void TestSettings::rangeChecks_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("loaded");
    const QString comm = QStringLiteral("Settings\\Communication");
    const QString config = QStringLiteral("Settings\\Configuration");
    QTest::newRow("baud 19200") << comm << "BaudRate" << 19200 << 19200;
    QTest::newRow("baud 4800") << comm << "BaudRate" << 4800 << 38400;
    QTest::newRow("intercoms 0") << config << "VisibleIntercoms" << 0 << 21;
    QTest::newRow("intercoms 32") << config << "VisibleIntercoms" << 32 << 21;
    QTest::newRow("intercoms 31") << config << "VisibleIntercoms" << 31 << 31;
    // Here the default and the upper bound are both 999, so this row cannot tell a default from
    // clamping; the intercoms rows can.
    QTest::newRow("trunks 1000") << config << "VisibleTrunks" << 1000 << 999;
    QTest::newRow("trunks 1") << config << "VisibleTrunks" << 1 << 1;
    QTest::newRow("autolog 2") << QStringLiteral("Settings\\Startup and Shutdown") << "AutoLog" << 2 << -1;
    QTest::newRow("autolog 0") << QStringLiteral("Settings\\Startup and Shutdown") << "AutoLog" << 0 << 0;
    QTest::newRow("nav width 50") << QStringLiteral("Windows\\NavBars") << "Width" << 50 << 160;
    // 0 is kept although the larger 50 is refused, so the accepted widths are not one unbroken
    // range.
    QTest::newRow("nav width 0") << QStringLiteral("Windows\\NavBars") << "Width" << 0 << 0;
    QTest::newRow("tx port 65535") << comm << "UDPTxPort" << 65535 << 65535;
    QTest::newRow("tx port 0") << comm << "UDPTxPort" << 0 << 0;
    // A port that does not fit 16 bits is the default, not the wrapped value (70000 is not 4464).
    QTest::newRow("tx port 70000") << comm << "UDPTxPort" << 70000 << 5000;
    // The first number beyond 16 bits. Wrapped, it would be 0, which the row for port 0 shows to
    // be acceptable, so the check must come before any narrowing.
    QTest::newRow("tx port 65536") << comm << "UDPTxPort" << 65536 << 5000;
    // Narrowed to 16 bits, -1 would pass as the valid port 65535.
    QTest::newRow("tx port -1") << comm << "UDPTxPort" << -1 << 5000;
    QTest::newRow("rx port 70000") << comm << "UDPRxPort" << 70000 << 5001;
}

void TestSettings::rangeChecks()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(int, stored);
    QFETCH(int, loaded);
    CProfile p(FreshPath("range.ini"));
    // Only this key is in the store, so the other settings load as their defaults.
    p.WriteProfileInt(section, key, stored);
    CSettings s;
    s.LoadSettings(p);
    // The values and keys run in parallel. A row with a new key needs an entry at the same
    // position in both; otherwise indexOf gives -1 and the lookup reads outside the array.
    const int values[] = {s.BaudRate,    s.VisibleIntercoms, s.VisibleTrunks, s.AutoLog,
                          s.NavBarWidth, s.UDPTxPort,        s.UDPRxPort};
    const QStringList keys = {"BaudRate", "VisibleIntercoms", "VisibleTrunks", "AutoLog",
                              "Width",    "UDPTxPort",        "UDPRxPort"};
    QCOMPARE(values[keys.indexOf(key)], loaded);
    // Loaded values are written back as loaded.
    s.SaveSettings(p);
    // The saved Width is not compared. For the other keys -99 is a fallback that no row expects,
    // so a key missing after the save fails the comparison.
    if (key != QStringLiteral("Width"))
        QCOMPARE(p.GetProfileInt(section, key, -99), loaded);
}

// ComPort, BaudRate, AllocInSeconds and ConfirmExit are set away from the defaults that
// defaultsWhenEmpty checks, so a key dropped by the save or the load would show up as its default.
void TestSettings::roundTrip()
{
    const QString path = FreshPath("roundtrip.ini");
    CSettings s;
    s.ComPort = QStringLiteral("NET:");
    s.IPAddress = QStringLiteral("127.0.0.9");
    s.BaudRate = 9600;
    s.AllocInSeconds = true;
    s.AllowMemoryPoke = true;
    s.ConfirmExit = false;
    s.InspectWait = 0x123456;
    s.SetErrorSuppressed(28, true);
    {
        // This store is destroyed before another opens the same path, so r does not read from the
        // object that did the writing.
        CProfile p(path);
        QVERIFY(s.SaveSettings(p));
    }
    CProfile p(path);
    CSettings r;
    r.LoadSettings(p);
    QCOMPARE(r.ComPort, s.ComPort);
    QCOMPARE(r.IPAddress, s.IPAddress);
    QCOMPARE(r.BaudRate, 9600);
    QVERIFY(r.AllocInSeconds && r.AllowMemoryPoke && !r.ConfirmExit);
    QCOMPARE(r.InspectWait, COLORREF{0x123456});
    QVERIFY(r.IsErrorSuppressed(28));
    // The neighbouring number stays clear, so the load did not simply set a whole byte.
    QVERIFY(!r.IsErrorSuppressed(27));
    // A flag stored as any non-zero value reads as set and is written back as 1.
    p.WriteProfileInt(QStringLiteral("Settings\\Preferences"), QStringLiteral("PopupHelpID"), 7);
    r.LoadSettings(p);
    QVERIFY(r.PopupHelpID);
    r.SaveSettings(p);
    QCOMPARE(p.GetProfileInt(QStringLiteral("Settings\\Preferences"), QStringLiteral("PopupHelpID"), 0), 1);
}

// Error n is bit n % 8, lowest first, of byte n / 8. Numbers 0 to 28 exist, so of the fourth byte
// only the low five bits count.
void TestSettings::suppressedErrors_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QList<int>>("set");
    QTest::newRow("one byte") << QByteArray("\xff", 1) << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
    // The explicit length is needed because the data starts with zero bytes, at which a plain C
    // string would end. Byte 3 would give 24 to 31 but is cut after 28, and the fifth byte is
    // dropped.
    QTest::newRow("cut to 29 bits") << QByteArray("\x00\x00\x00\xff\xff", 5)
                                    << QList<int>{24, 25, 26, 27, 28};
    QTest::newRow("empty") << QByteArray() << QList<int>{};
}

void TestSettings::suppressedErrors()
{
    QFETCH(QByteArray, stored);
    QFETCH(QList<int>, set);
    CSettings s;
    s.SetSuppressedErrorsBytes(stored);
    // The loop goes one number past each end, where the answer must be false.
    for (int n = -1; n <= 29; ++n)
        QCOMPARE(s.IsErrorSuppressed(n), set.contains(n));
    // Four bytes come out whether one, five or none went in; the mask 0xE0 covers the unused bits
    // 29 to 31.
    QCOMPARE(s.SuppressedErrorsBytes().size(), 4);
    QVERIFY((s.SuppressedErrorsBytes()[3] & 0xE0) == 0);
    s.SetErrorSuppressed(29, true); // out of range: ignored
    QVERIFY(!s.IsErrorSuppressed(29));
}

void TestSettings::folderNormalisation_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("log");
    QTest::newRow("trailing slash") << "/data/Setups/"
                                    << "/data/Setups"
                                    << "/data/Setups/";
    QTest::newRow("no slash") << "/data/Logs"
                              << "/data/Logs"
                              << "/data/Logs/";
    // The root already ends in its slash, so the log form must not become two slashes.
    QTest::newRow("root") << "/"
                          << "/"
                          << "/";
    QTest::newRow("dots") << "/data/a/../b/./c"
                          << "/data/b/c"
                          << "/data/b/c/";
    // Empty stays empty in the log form too; a slash added to it would name the root.
    QTest::newRow("empty") << ""
                           << ""
                           << "";
    // Relative folders hang below the default base folder, whatever the current folder is.
    const QString base = CSettings::DefaultBaseFolder();
    QTest::newRow("relative") << "Mine/Setups/" << base + "/Mine/Setups" << base + "/Mine/Setups/";
    QTest::newRow("dot") << "." << base << base + "/";
    QTest::newRow("relative dots") << "a/../b" << base + "/b" << base + "/b/";
    // Too long for a path: the default folder of each kind, not none.
    const QString longFolder = QStringLiteral("/") + QString(5000, QLatin1Char('x'));
    // The marker stands for a different folder in each setting, so folderNormalisation replaces it
    // with the matching field of a fresh CSettings.
    QTest::newRow("too long") << longFolder << "<default>"
                              << "<default>";
}

void TestSettings::folderNormalisation()
{
    QFETCH(QString, input);
    QFETCH(QString, setup);
    QFETCH(QString, log);
    const CSettings defaults;
    const bool bDefault = setup == QLatin1String("<default>");
    // The current folder plays no part.
    const QString cwd = QDir::currentPath();
    // From the root, a relative input wrongly resolved against the current folder would give
    // /Mine/Setups instead of a path below the base folder.
    QVERIFY(QDir::setCurrent(QDir::rootPath()));
    CSettings s;
    s.SetSetupFileDirectory(input);
    s.SetSNMPConfigDirectory(input);
    s.SetLogFileDirectory(input);
    // Restored before the comparisons, because a failing QCOMPARE returns at once and would leave
    // later tests running in the root.
    QVERIFY(QDir::setCurrent(cwd));
    QCOMPARE(s.SetupFileDirectory, bDefault ? defaults.SetupFileDirectory : setup);
    QCOMPARE(s.SNMPConfigDirectory, bDefault ? defaults.SNMPConfigDirectory : setup);
    QCOMPARE(s.LogFileDirectory, bDefault ? defaults.LogFileDirectory : log);

    // Loaded from the profile, the same.
    CProfile p(FreshPath("folders.ini"));
    const QString files = QStringLiteral("Settings\\Files and Directories");
    p.WriteProfileString(files, QStringLiteral("SetupFileDirectory"), input);
    p.WriteProfileString(files, QStringLiteral("LogFileDirectory"), input);
    CSettings loaded;
    loaded.LoadSettings(p);
    QCOMPARE(loaded.SetupFileDirectory, s.SetupFileDirectory);
    QCOMPARE(loaded.LogFileDirectory, s.LogFileDirectory);
}

void TestSettings::savingUnchangedValuesWritesNothing()
{
    const QString path = FreshPath("unchanged.ini");
    CProfile p(path);
    CSettings s;
    s.LoadSettings(p);
    QVERIFY(s.SaveSettings(p));
    // Taken after the first save, which creates the file with the defaults; later checks compare
    // against this inode.
    const ino_t written = Inode(path);
    QVERIFY(written != 0);

    // Loading and saving again, or writing a value as it is, leaves the file alone.
    CSettings again;
    again.LoadSettings(p);
    QVERIFY(again.SaveSettings(p));
    // Both values equal what the first save stored: the default baud rate, and four zero bytes for
    // no suppressed errors.
    QVERIFY(p.WriteProfileInt(QStringLiteral("Settings\\Communication"), QStringLiteral("BaudRate"), 38400));
    QVERIFY(p.WriteProfileBinary(QStringLiteral("Settings\\Configuration"),
                                 QStringLiteral("SuppressedErrors"), QByteArray(4, '\0')));
    // Flushes anything pending, so that a needless write would show in the inode.
    QVERIFY(p.Sync());
    QCOMPARE(Inode(path), written);

    // Binary data and text do not pass for each other.
    QVERIFY(p.WriteProfileString(QStringLiteral("Settings\\Configuration"),
                                 QStringLiteral("SuppressedErrors"), QString(4, QLatin1Char('\0'))));
    QByteArray data;
    QVERIFY(!p.GetProfileBinary(QStringLiteral("Settings\\Configuration"), QStringLiteral("SuppressedErrors"),
                                data));

    // A changed value is written.
    again.BaudRate = 9600;
    QVERIFY(again.SaveSettings(p));
    QVERIFY(Inode(path) != written);
    // A new inode tells only that something was written, so a second store reads the rate back.
    CProfile disk(path);
    QCOMPARE(disk.GetProfileInt(QStringLiteral("Settings\\Communication"), QStringLiteral("BaudRate"), 0),
             9600);
}

void TestSettings::deferredWritesWaitForSync()
{
    const QString path = FreshPath("deferred.ini");
    CProfile p(path);
    p.WriteProfileInt(QStringLiteral("A"), QStringLiteral("First"), 1);
    // Puts a file without the second key on disk before writes are deferred.
    QVERIFY(p.Sync());

    p.DeferSync();
    p.WriteProfileInt(QStringLiteral("A"), QStringLiteral("Second"), 2);
    // The store would write by itself once the event loop runs; deferred, it waits for Sync.
    QCoreApplication::processEvents();
    // Both calls give an automatic write its chance to happen; without them the check below would
    // prove nothing about deferring.
    QCoreApplication::sendPostedEvents();
    QVERIFY(!OnDisk(path).contains("Second"));
    // Reads through the store already see the value that is still waiting.
    QCOMPARE(p.GetProfileInt(QStringLiteral("A"), QStringLiteral("Second"), 0), 2);
    QVERIFY(p.Sync());
    QVERIFY(OnDisk(path).contains("Second=2"));

    // After the Sync, writes reach the disk by themselves again.
    p.WriteProfileInt(QStringLiteral("A"), QStringLiteral("Third"), 3);
    // The write comes from the event loop, so this polls while running the loop, for up to three
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(OnDisk(path).contains("Third=3"), 3000);
}

VM_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
