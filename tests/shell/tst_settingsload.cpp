// The application's settings: loaded with the Keyvaro configuration record first, range-checked,
// and written back complete.
#include "link/datamgr.h"
#include "model/keyvaroconfig.h"
#include "platform/appstate.h"
#include "platform/settings.h"
#include "shell/velmorantapp.h"
#include "support/apptestenv.h"
#include "ui/support/guitest.h"

#include <QTest>

using apptest::Profile;
using apptest::Stored;

namespace {

// Checks that start-up reads stored settings, replaces or limits values outside their range, and
// saves the accepted result. A test prepares a fresh profile, stores what its row needs, and only
// then builds LoadedApp, whose constructor does both the load and the save. The outcome is then
// read either as text from the profile file, through a second CProfile on the same path, or from
// the getters of the application, the link's data manager and the Keyvaro record. Tables supply
// the rows for the tests that need many values.
const QString kComm = QStringLiteral("Settings\\Communication");
const QString kFiles = QStringLiteral("Settings\\Files and Directories");
const QString kStartup = QStringLiteral("Settings\\Startup and Shutdown");
const QString kWinApp = QStringLiteral("Windows\\Application");
// Shared by two owners: the application's visible counts and suppressed errors live here, and so
// does AlphaSize, which is written with the Keyvaro record.
const QString kConfig = QStringLiteral("Settings\\Configuration");
const QString kRestrict = QStringLiteral("Settings\\Restrictions");
const QString kPrefs = QStringLiteral("Settings\\Preferences");
const QString kColors = QStringLiteral("Preferences\\Colors");
// The Keyvaro's own counts and port range, kept apart from the visible counts in kConfig that they
// later cap.
const QString kKeyvaro = QStringLiteral("Keyvaro\\Configuration");

// Start-up's load and save of the settings, on whatever the profile holds now.
struct LoadedApp
{
    // Saving straight after loading puts the checked values back into the profile, so a test can
    // see what the load accepted by looking at the stored text. Anything written to the profile
    // after construction is not part of this load.
    LoadedApp()
    {
        app.LoadSettings();
        app.SaveSettings();
    }
    // The order of these members matters: dataMgr is built from state and app from dataMgr, and
    // C++ constructs members in declaration order and destroys them in reverse.
    CAppState state;
    CKYDataMgr dataMgr{state};
    CVelmorantApp app{dataMgr};
};

} // namespace

// Qt Test runs each private slot as a test; where a slot of the same name ending in _data exists,
// it is called first and the test then runs once for each row it added.
class TestSettingsLoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freshStartWritesEveryValue_data();
    void freshStartWritesEveryValue();
    void storedValueComesBack_data();
    void storedValueComesBack();
    void suppressedErrors_data();
    void suppressedErrors();
    void netFlagNeedsExactName_data();
    void netFlagNeedsExactName();
    void visibleCountsCappedByKeyvaro_data();
    void visibleCountsCappedByKeyvaro();
    void comPortRangeHeldToRecords_data();
    void comPortRangeHeldToRecords();
    void folderSettersWriteAtOnce();
    void loadGivesTheLinkItsCopies();
};

// One row for each stored value, with its default as text, because that is the form in which the
// profile file is compared. A new setting needs a row here to have its default checked.
void TestSettingsLoad::freshStartWritesEveryValue_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // Asked for at run time, since the default folders depend on where the test runs.
    const QString base = CSettings::DefaultBaseFolder();
    // The row is named after its section and key, so a failure report says which value was wrong.
    const auto row = [](const QString& section, const char* key, const QString& expected) {
        QTest::addRow("%s/%s", qPrintable(section), key) << section << QString::fromLatin1(key) << expected;
    };
    row(kComm, "BaudRate", "38400");
    row(kComm, "ComPort", "COM1:");
    row(kComm, "IPAddress", "");
    row(kComm, "ConnectionName", "");
    row(kComm, "StandbyIP", "");
    row(kComm, "UDPTxPort", "5000");
    row(kComm, "UDPRxPort", "5001");
    row(kFiles, "SetupFileDirectory", base + "/Setups");
    // The log folder is kept with a closing slash, unlike the setup and SNMP folders on either
    // side of it.
    row(kFiles, "LogFileDirectory", base + "/Logs/");
    row(kFiles, "SNMPConfigDirectory", base + "/SNMP");
    row(kFiles, "ConfirmFileName", "1");
    row(kFiles, "CreateBAKFiles", "1");
    row(kStartup, "AutoConnect", "1");
    row(kStartup, "ConfirmExit", "1");
    // AutoLog has three values, -1, 0 and 1, so it is not handled like the plain on/off flags
    // around it.
    row(kStartup, "AutoLog", "-1");
    row(kWinApp, "SavePosition", "1");
    // Lower than the 31 intercoms the Keyvaro record starts with; the two numbers are stored
    // separately.
    row(kConfig, "VisibleIntercoms", "21");
    row(kConfig, "VisibleTrunks", "999");
    for (const char* key : {"AllowCommandLineProtocol", "AllowDragDrop", "AllowMaintenanceMode",
                            "AllowMemoryPeek", "AllowMemoryPoke", "EnableAlphaPalette"})
        row(kRestrict, key, "0");
    for (const char* key :
         {"IncludeAlphasInSetupFiles", "AllowAlphasInPartialSave", "SortIntercomsByIntercomNumber",
          "AllowEntryOfNamelessIntercoms", "AllowEntryOfResourcesWithoutAlphas", "AllowKatakanaAlphas",
          "LimitKatakanaAlphas", "AllocInSeconds", "PopupHelpID"})
        row(kPrefs, key, "0");
    // This preference starts switched on, so it stays out of the loop above.
    row(kPrefs, "LaunchHelp", "1");
    // Colours are stored as decimal text: 0x00FFFF is expected as "65535".
    row(kColors, "CLPCommandText", QString::number(0x00FFFF));
    row(kColors, "CLPResponseText", QString::number(0xFFFF00));
    row(kColors, "CLPListBackground", "0");
    row(kColors, "CLPEditBackground", "0");
    row(kColors, "CLPEditText", QString::number(0xFFFFFF));
    row(kColors, "ReadOnlyBackground", QString::number(0xF2F2F2));
    row(kColors, "ChangedBackground", QString::number(0xC0FFFF));
    row(kColors, "ChangedHighlightText", QString::number(0x00FFFF));
    row(kColors, "InspectOn", QString::number(0xE0FFE0));
    row(kColors, "InspectOff", QString::number(0xECECFF));
    row(kColors, "InspectWait", QString::number(0xFFFFE0));
    // The Keyvaro configuration record goes with the block.
    row(kKeyvaro, "NumIntercoms", "31");
    row(kKeyvaro, "NumTrunks", "999");
    row(kKeyvaro, "NumGroups", "20");
    row(kConfig, "AlphaSize", "4");
}

// Every row repeats the whole load and save on its own fresh profile and then looks up a single
// key, so no row depends on what another one left behind.
void TestSettingsLoad::freshStartWritesEveryValue()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    const QString path = apptest::FreshProfile();
    LoadedApp loaded;
    // Read back from the file itself, not from the writer's cache.
    const CProfile disk(path);
    QCOMPARE(apptest::StoredIn(disk, section, key), expected);
    QByteArray suppressed;
    // This value is binary and has no place in the text table, so it is checked beside every row.
    // It must be present even though nothing was suppressed.
    QVERIFY(disk.GetProfileBinary(kConfig, QStringLiteral("SuppressedErrors"), suppressed));
    // Four bytes are written although only 29 error bits are used; with no bit set they are all
    // zero.
    QCOMPARE(suppressed, QByteArray(4, '\0'));
}

// Gives one stored text and the text expected after a load and save. Three outcomes occur: a good
// value comes back as it was, a bad one is replaced by the default or held to a limit, and a
// folder is brought to its normal form.
void TestSettingsLoad::storedValueComesBack_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");

    // A valid number is not enough: 1234 is not an accepted rate, so the default 38400 is used.
    QTest::newRow("baud 1234") << kComm << "BaudRate"
                               << "1234"
                               << "38400";
    QTest::newRow("baud not a number") << kComm << "BaudRate"
                                       << "fast"
                                       << "38400";
    // Differs from the default, which shows that the stored rate was really read.
    QTest::newRow("baud 9600") << kComm << "BaudRate"
                               << "9600"
                               << "9600";
    QTest::newRow("baud 19200") << kComm << "BaudRate"
                                << "19200"
                                << "19200";
    // The accepted range is 1 to 31. The values just outside it, 0 and 32, both give the default
    // 21 and not the nearest limit.
    QTest::newRow("intercoms 0") << kConfig << "VisibleIntercoms"
                                 << "0"
                                 << "21";
    QTest::newRow("intercoms 32") << kConfig << "VisibleIntercoms"
                                  << "32"
                                  << "21";
    QTest::newRow("intercoms 1") << kConfig << "VisibleIntercoms"
                                 << "1"
                                 << "1";
    // The upper limit itself is still accepted.
    QTest::newRow("intercoms 31") << kConfig << "VisibleIntercoms"
                                  << "31"
                                  << "31";
    QTest::newRow("trunks 1000") << kConfig << "VisibleTrunks"
                                 << "1000"
                                 << "999";
    // Coming back as 999 and not 1 shows that the default replaces a bad count; the row for 1000
    // alone could not tell this from a clamp, as 999 is both default and upper limit.
    QTest::newRow("trunks -5") << kConfig << "VisibleTrunks"
                               << "-5"
                               << "999";
    QTest::newRow("trunks 1") << kConfig << "VisibleTrunks"
                              << "1"
                              << "1";
    // One above the accepted values -1, 0 and 1; the row for -2 tests the other side.
    QTest::newRow("autolog 2") << kStartup << "AutoLog"
                               << "2"
                               << "-1";
    QTest::newRow("autolog -2") << kStartup << "AutoLog"
                                << "-2"
                                << "-1";
    QTest::newRow("autolog 0") << kStartup << "AutoLog"
                               << "0"
                               << "0";
    QTest::newRow("autolog 1") << kStartup << "AutoLog"
                               << "1"
                               << "1";
    // Any nonzero flag is saved as 1, so 5 does not survive the round trip.
    QTest::newRow("flag 5 is 1") << kStartup << "AutoConnect"
                                 << "5"
                                 << "1";
    // Negative numbers count as nonzero too.
    QTest::newRow("flag -1 is 1") << kRestrict << "AllowMemoryPeek"
                                  << "-1"
                                  << "1";
    // The default of LaunchHelp is 1, so a 0 that survives shows that a stored zero is not
    // mistaken for a missing value.
    QTest::newRow("flag 0 stays") << kPrefs << "LaunchHelp"
                                  << "0"
                                  << "0";
    // A port beyond 16 bits is the default, not a wrapped value.
    QTest::newRow("tx port 70000") << kComm << "UDPTxPort"
                                   << "70000"
                                   << "5000";
    // Cut to 16 bits, -1 would turn into 65535, which the next row accepts as a good port; the
    // check must come before any narrowing.
    QTest::newRow("rx port -1") << kComm << "UDPRxPort"
                                << "-1"
                                << "5001";
    // The largest 16-bit port is still in range.
    QTest::newRow("rx port 65535") << kComm << "UDPRxPort"
                                   << "65535"
                                   << "65535";
    // The name is not changed to upper case, although only the exact "NET:" selects the network
    // link.
    QTest::newRow("com port as typed") << kComm << "ComPort"
                                       << "net:"
                                       << "net:";
    QTest::newRow("log folder gets /") << kFiles << "LogFileDirectory"
                                       << "/srv/logs"
                                       << "/srv/logs/";
    // The root already ends in a slash, so none is added; otherwise it would become "//".
    QTest::newRow("log folder root") << kFiles << "LogFileDirectory"
                                     << "/"
                                     << "/";
    QTest::newRow("setup folder loses /") << kFiles << "SetupFileDirectory"
                                          << "/srv/setups/"
                                          << "/srv/setups";
    // The ".." is worked out on the path itself, so /srv/a/../setups becomes /srv/setups.
    QTest::newRow("setup folder ..") << kFiles << "SetupFileDirectory"
                                     << "/srv/a/../setups"
                                     << "/srv/setups";
    // Repeated closing slashes all go, not just the last one.
    QTest::newRow("snmp folder //") << kFiles << "SNMPConfigDirectory"
                                    << "/srv/snmp//"
                                    << "/srv/snmp";
    QTest::newRow("colour kept") << kColors << "ChangedBackground"
                                 << "255"
                                 << "255";
    // The Keyvaro record is loaded first, with its own clamps.
    QTest::newRow("keyvaro intercoms 40") << kKeyvaro << "NumIntercoms"
                                          << "40"
                                          << "31";
    // The Keyvaro counts are held to their limit, unlike the visible counts: 5000 becomes 4096,
    // although the default is 999.
    QTest::newRow("keyvaro trunks 5000") << kKeyvaro << "NumTrunks"
                                         << "5000"
                                         << "4096";
    // Held to the upper limit 71 and not reset to the default 20.
    QTest::newRow("keyvaro groups 255") << kKeyvaro << "NumGroups"
                                        << "255"
                                        << "71";
    QTest::newRow("alpha size 5") << kConfig << "AlphaSize"
                                  << "5"
                                  << "4";
    // A relative folder is taken from the default base folder, not from the directory the program
    // happens to run in.
    QTest::newRow("setup folder relative") << kFiles << "SetupFileDirectory"
                                           << "Mine" << CSettings::DefaultBaseFolder() + "/Mine";
    // At 5001 characters the path is dropped for the default folder; it is not cut short, which
    // would name some other folder.
    QTest::newRow("log folder too long")
        << kFiles << "LogFileDirectory"
        << "/" + QString(5000, QLatin1Char('l')) << CSettings::DefaultBaseFolder() + "/Logs/";
}

// The value has to be stored before LoadedApp exists, because the constructor does the load. The
// expected text is what the following save wrote over it.
void TestSettingsLoad::storedValueComesBack()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, expected);

    const QString path = apptest::FreshProfile();
    Profile().WriteProfileString(section, key, stored);
    Profile().Sync();
    LoadedApp loaded;
    const CProfile disk(path);
    QCOMPARE(apptest::StoredIn(disk, section, key), expected);
}

// Error n is bit n % 8 of byte n / 8, counted from the low bit. Numbers 0 to 28 exist, and four
// bytes come back whatever length was stored.
void TestSettingsLoad::suppressedErrors_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("one byte: bits 0-7 only") << vm::test::FromHex("ff") << vm::test::FromHex("ff 00 00 00");
    // 29 bits are three full bytes and 5 bits of the fourth, so its ff becomes 1f; the fifth and
    // sixth bytes are dropped.
    QTest::newRow("longer: cut to 29 bits")
        << vm::test::FromHex("ff ff ff ff ff ff") << vm::test::FromHex("ff ff ff 1f");
    // The lowest and highest errors: 28 is byte 3, bit 4, which is 0x10.
    QTest::newRow("bits 0 and 28") << vm::test::FromHex("01 00 00 10") << vm::test::FromHex("01 00 00 10");
    QTest::newRow("empty") << QByteArray() << vm::test::FromHex("00 00 00 00");
}

// Checks the same bits twice, once in the bytes that were saved and once through the question the
// rest of the program asks.
void TestSettingsLoad::suppressedErrors()
{
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, expected);

    apptest::FreshProfile();
    Profile().WriteProfileBinary(kConfig, QStringLiteral("SuppressedErrors"), stored);
    LoadedApp loaded;
    QByteArray written;
    QVERIFY(Profile().GetProfileBinary(kConfig, QStringLiteral("SuppressedErrors"), written));
    QCOMPARE(written, expected);
    // Error 7 is the top bit of the first byte, 0x80: set in the rows storing ff, clear in the one
    // storing 01.
    QCOMPARE(loaded.app.Services().IsErrorSuppressed(7), (expected.at(0) & 0x80) != 0);
    // 29 is the first number past the end and must answer false even when every stored bit was
    // set.
    QVERIFY(!loaded.app.Services().IsErrorSuppressed(29));
}

void TestSettingsLoad::netFlagNeedsExactName_data()
{
    QTest::addColumn<QString>("comPort");
    QTest::addColumn<bool>("net");

    QTest::newRow("NET:") << "NET:" << true;
    QTest::newRow("net:") << "net:" << false;
    QTest::newRow("COM2:") << "COM2:" << false;
    QTest::newRow("NUL:") << "NUL:" << false;
}

// The load has to set the flag in the shared CAppState as well as in the application, so both are
// asked and must agree.
void TestSettingsLoad::netFlagNeedsExactName()
{
    QFETCH(QString, comPort);
    QFETCH(bool, net);

    apptest::FreshProfile();
    Profile().WriteProfileString(kComm, QStringLiteral("ComPort"), comPort);
    LoadedApp loaded;
    QCOMPARE(loaded.app.IsNetLink(), net);
    QCOMPARE(loaded.state.IsNetLink(), net);
}

// The count in use is the smaller of the checked setting and the checked Keyvaro count; each row
// gives the four stored numbers and the two results.
void TestSettingsLoad::visibleCountsCappedByKeyvaro_data()
{
    QTest::addColumn<int>("visibleIntercoms");
    QTest::addColumn<int>("numIntercoms");
    QTest::addColumn<int>("visibleTrunks");
    QTest::addColumn<int>("numTrunks");
    QTest::addColumn<int>("intercoms");
    QTest::addColumn<int>("trunks");

    QTest::newRow("settings smaller") << 10 << 31 << 100 << 999 << 10 << 100;
    // min(25, 16) is 16 and min(999, 200) is 200.
    QTest::newRow("keyvaro smaller") << 25 << 16 << 999 << 200 << 16 << 200;
    // The Keyvaro counts are first held to 31 and 4096, so the results are min(31, 31) = 31 and
    // min(999, 4096) = 999.
    QTest::newRow("keyvaro beyond range") << 31 << 40 << 999 << 5000 << 31 << 999;
    // The range check comes before the cap: 0 becomes the default 21 and then min(21, 8) = 8,
    // while 1000 becomes 999 and then 300.
    QTest::newRow("setting out of range") << 0 << 8 << 1000 << 300 << 8 << 300;
}

void TestSettingsLoad::visibleCountsCappedByKeyvaro()
{
    QFETCH(int, visibleIntercoms);
    QFETCH(int, numIntercoms);
    QFETCH(int, visibleTrunks);
    QFETCH(int, numTrunks);
    QFETCH(int, intercoms);
    QFETCH(int, trunks);

    apptest::FreshProfile();
    Profile().WriteProfileInt(kConfig, QStringLiteral("VisibleIntercoms"), visibleIntercoms);
    Profile().WriteProfileInt(kConfig, QStringLiteral("VisibleTrunks"), visibleTrunks);
    Profile().WriteProfileInt(kKeyvaro, QStringLiteral("NumIntercoms"), numIntercoms);
    Profile().WriteProfileInt(kKeyvaro, QStringLiteral("NumTrunks"), numTrunks);
    LoadedApp loaded;
    QCOMPARE(loaded.app.GetVisibleIntercoms(), intercoms);
    QCOMPARE(loaded.app.GetVisibleTrunkCount(), trunks);
}

// The first port is held to 0-254 and the last to -1-254, each on its own. A last port below the
// first means an empty range, which is a valid setting.
void TestSettingsLoad::comPortRangeHeldToRecords_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<int>("loadedFirst");
    QTest::addColumn<int>("loadedLast");
    // An intercom record names ports 0-254, so numbering them (last + 1) cannot overflow.
    QTest::newRow("as stored") << "3"
                               << "30" << 3 << 30;
    // One below the first port: the empty range is kept as stored and not put in order.
    QTest::newRow("none") << "5"
                          << "4" << 5 << 4;
    QTest::newRow("last INT_MAX") << "0"
                                  << "2147483647" << 0 << 254;
    // Held to -1, so last + 1 is 0 and the range from 0 is empty.
    QTest::newRow("last INT_MIN") << "0"
                                  << "-2147483648" << 0 << -1;
    // Both ends are held to 254, which leaves a range of one port.
    QTest::newRow("first INT_MAX") << "2147483647"
                                   << "2147483647" << 254 << 254;
    QTest::newRow("first negative") << "-7"
                                    << "9" << 0 << 9;
}

// Looks at the range in the Keyvaro record that the load filled, and then at the file, where the
// held value must have replaced the stored one.
void TestSettingsLoad::comPortRangeHeldToRecords()
{
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(int, loadedFirst);
    QFETCH(int, loadedLast);

    const QString path = apptest::FreshProfile();
    // Only the newer Keyvaro has a range of its own.
    Profile().WriteProfileInt(QStringLiteral("Keyvaro\\Capabilities"), QStringLiteral("NewKeyvaro"), 1);
    Profile().WriteProfileString(kKeyvaro, QStringLiteral("FirstComPort"), first);
    Profile().WriteProfileString(kKeyvaro, QStringLiteral("LastComPort"), last);
    Profile().Sync();
    LoadedApp loaded;
    QCOMPARE(theKeyvaroConfig().GetFirstComPort(), loadedFirst);
    QCOMPARE(theKeyvaroConfig().GetLastComPort(), loadedLast);
    const CProfile disk(path);
    // The save writes the held number, so 2147483647 is in the file as 254 afterwards.
    QCOMPARE(apptest::StoredIn(disk, kKeyvaro, QStringLiteral("LastComPort")), QString::number(loadedLast));
}

// No SaveSettings follows the setters, so the new folders can only be in the file because the
// setters themselves wrote them. They apply the same folder rules as the load.
void TestSettingsLoad::folderSettersWriteAtOnce()
{
    const QString path = apptest::FreshProfile();
    LoadedApp loaded;
    loaded.app.SetLogFileDirectory(QStringLiteral("/srv/keyvaro/logs"));
    loaded.app.SetSetupFileDirectory(QStringLiteral("/srv/keyvaro/setups/"));
    loaded.app.SetSNMPConfigDirectory(QStringLiteral("/srv/keyvaro/./snmp"));
    // The setters write through Profile(), so it is synced before a second CProfile reads the
    // file.
    Profile().Sync();
    const CProfile disk(path);
    QCOMPARE(apptest::StoredIn(disk, kFiles, QStringLiteral("LogFileDirectory")),
             QStringLiteral("/srv/keyvaro/logs/"));
    QCOMPARE(apptest::StoredIn(disk, kFiles, QStringLiteral("SetupFileDirectory")),
             QStringLiteral("/srv/keyvaro/setups"));
    QCOMPARE(apptest::StoredIn(disk, kFiles, QStringLiteral("SNMPConfigDirectory")),
             QStringLiteral("/srv/keyvaro/snmp"));
    // The setting in memory has the closing slash too; it is the stored form, not the text that
    // was passed in.
    QCOMPARE(loaded.app.Settings().LogFileDirectory, QStringLiteral("/srv/keyvaro/logs/"));
}

// The data manager keeps its own copies of some settings. One must be filled by the load, the
// other must follow a later change made through the application.
void TestSettingsLoad::loadGivesTheLinkItsCopies()
{
    apptest::FreshProfile();
    // The default is 0, so only a stored 1 can show that the load passed the value on.
    Profile().WriteProfileInt(kPrefs, QStringLiteral("AllocInSeconds"), 1);
    LoadedApp loaded;
    QVERIFY(loaded.dataMgr.GetWorkerAllocInSeconds());
    loaded.app.SetLogging(1);
    QCOMPARE(loaded.dataMgr.GetWorkerLogging(), 1);
}

VM_GUI_TEST_MAIN(TestSettingsLoad)
#include "tst_settingsload.moc"
