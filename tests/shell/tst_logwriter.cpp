/*
 * Checks how CLogWriter turns text into records of 144 bytes, kept in one file per day. The static
 * steps are tested alone first: the file name from a record's leading digits, the fitting to 72
 * characters, and the folder from the setting. The other tests send records through WriteLogRecord
 * with a pinned date and a fake UI that collects messages, then compare the bytes on disk. Where a
 * write is made to fail, they check the result, the message shown and whether later records still
 * find their place.
 */
#include "common/fakeuiservices.h"
#include "common/testenv.h"
#include "platform/fileerror.h"
#include "platform/settings.h"
#include "shell/logwriter.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

namespace {

// Given to the writer as today, so a record without a usable date lands in 20240229.KYL on
// whatever day the tests run.
const QDate kToday(2024, 2, 29);

// Empties and remakes the folder, so files of an earlier run are not counted. The path comes back
// with its closing slash, ready for a file name to be appended.
QString NewFolder(const QString& name)
{
    const QDir dir(vm::test::TempDir());
    QDir(dir.filePath(name)).removeRecursively();
    dir.mkpath(name);
    return dir.filePath(name) + QLatin1Char('/');
}

// A file that cannot be opened gives an empty array, so a missing log fails the byte comparison
// without a check of its own.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The 144 bytes of a record as the log viewer reads them.
QByteArray Record(const QString& text)
{
    QByteArray bytes;
    // The low byte goes first whatever the machine's byte order: U+00E9 becomes E9 00, and 72
    // characters become 144 bytes.
    for (const QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

// Pads or cuts to exactly 72 characters. The dots differ from the spaces the writer pads with, so
// a record of full width can be seen to pass unchanged.
QString Text72(const QString& start)
{
    return start.leftJustified(72, QLatin1Char('.'), true);
}

} // namespace

class TestLogWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fileName_data();
    void fileName();
    void fitRecord_data();
    void fitRecord();
    void logFolder();
    void recordsGoToTheirDays();
    void recordsKeepTheirBoundaries();
    void unwritableFolderReportsOnce();
    void relativeFolderRefused();
    void missingFolderCreated();
    void failedWriteLeavesWholeRecords();
};

// The first six characters are read as year, month and day. Years 70 to 99 belong to the 1900s and
// 00 to 69 to the 2000s; a record whose start is no such date takes today's name.
void TestLogWriter::fileName_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("name");
    QTest::newRow("1997") << "970314 trunk 12"
                          << "19970314.KYL";
    QTest::newRow("2006") << "061231"
                          << "20061231.KYL";
    QTest::newRow("69 is 2069") << "690101 x"
                                << "20690101.KYL";
    QTest::newRow("70 is 1970") << "700101 x"
                                << "19700101.KYL";
    QTest::newRow("99 is 1999") << "991231"
                                << "19991231.KYL";
    QTest::newRow("00 is 2000") << "000101"
                                << "20000101.KYL";
    QTest::newRow("letters") << "TRUNK 12 ALLOCATED"
                             << "20240229.KYL";
    // The sixth character is a space, so five leading digits are not enough for a date.
    QTest::newRow("five digits") << "97031 x"
                                 << "20240229.KYL";
    QTest::newRow("short") << "97"
                           << "20240229.KYL";
    QTest::newRow("empty") << ""
                           << "20240229.KYL";
    QTest::newRow("month 0") << "970014"
                             << "20240229.KYL";
    QTest::newRow("month 13") << "971314"
                              << "20240229.KYL";
    QTest::newRow("day 0") << "970300"
                           << "20240229.KYL";
    QTest::newRow("day 32") << "970332"
                            << "20240229.KYL";
    QTest::newRow("day 31") << "970331"
                            << "19970331.KYL";
    // U+0669 and U+0667 are the Arabic-Indic digits 9 and 7. Unicode counts them as digits, but a
    // date must be written in ASCII ones.
    QTest::newRow("other digits") << "\u0669\u0667"
                                     "0314"
                                  << "20240229.KYL";
}

void TestLogWriter::fileName()
{
    QFETCH(QString, record);
    QFETCH(QString, name);
    QCOMPARE(CLogWriter::LogFileName(record, kToday), name);
}

// Short text is filled with spaces, long text loses what follows character 72, and an empty record
// still becomes 72 spaces, so each record keeps its width.
void TestLogWriter::fitRecord_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("fitted");
    QTest::newRow("short") << "970314 T1" << QStringLiteral("970314 T1").leftJustified(72);
    QTest::newRow("exact") << Text72("970314") << Text72("970314");
    QTest::newRow("long") << Text72("970314") + QStringLiteral("TAIL") << Text72("970314");
    QTest::newRow("empty") << "" << QString(72, QLatin1Char(' '));
}

void TestLogWriter::fitRecord()
{
    QFETCH(QString, record);
    QFETCH(QString, fitted);
    QCOMPARE(CLogWriter::FitRecord(record), fitted);
}

// An absolute folder gets a closing slash if it lacks one, and an empty setting falls back to Logs
// below the default base. A relative folder gives an empty string, since its place would depend on
// the current directory.
void TestLogWriter::logFolder()
{
    QCOMPARE(CLogWriter::LogFolder(QStringLiteral("/var/logs/")), QStringLiteral("/var/logs/"));
    QCOMPARE(CLogWriter::LogFolder(QStringLiteral("/var/logs")), QStringLiteral("/var/logs/"));
    QCOMPARE(CLogWriter::LogFolder(QString()), CSettings::DefaultBaseFolder() + QStringLiteral("/Logs/"));
    // With an empty base the comparison above would still hold, on a bare "/Logs/".
    QVERIFY(!CSettings::DefaultBaseFolder().isEmpty());
    QCOMPARE(CLogWriter::LogFolder(QStringLiteral("logs/")), QString());
    QCOMPARE(CLogWriter::LogFolder(QStringLiteral("./")), QString());
}

void TestLogWriter::recordsGoToTheirDays()
{
    vm::test::CScopedFakeUi ui;
    CSettings settings;
    settings.SetLogFileDirectory(NewFolder(QStringLiteral("days")));
    CLogWriter writer(settings, [] { return kToday; });
    QCOMPARE(writer.GetLastLogFile(), QString());

    const QString first = Text72("970314 first");
    const QString second = Text72("970315 second");
    const QString third = Text72("970314 third");
    const QString undated = Text72("NO DATE");
    QVERIFY(writer.WriteLogRecord(first));
    QCOMPARE(writer.GetLastLogFile(), settings.LogFileDirectory + QStringLiteral("19970314.KYL"));
    QVERIFY(writer.WriteLogRecord(second));
    QCOMPARE(writer.GetLastLogFile(), settings.LogFileDirectory + QStringLiteral("19970315.KYL"));
    // Going back to an earlier day must append to its file and not start it again: that file ends
    // up with first and third, 288 bytes.
    QVERIFY(writer.WriteLogRecord(third));
    QVERIFY(writer.WriteLogRecord(undated));
    QCOMPARE(writer.GetLastLogFile(), settings.LogFileDirectory + QStringLiteral("20240229.KYL"));

    QCOMPARE(ReadBytes(settings.LogFileDirectory + QStringLiteral("19970314.KYL")),
             Record(first) + Record(third));
    QCOMPARE(ReadBytes(settings.LogFileDirectory + QStringLiteral("19970315.KYL")), Record(second));
    QCOMPARE(ReadBytes(settings.LogFileDirectory + QStringLiteral("20240229.KYL")), Record(undated));
    QCOMPARE(QDir(settings.LogFileDirectory).entryList(QDir::Files).size(), 3);
    QCOMPARE(ui->shown.size(), 0);
}

void TestLogWriter::recordsKeepTheirBoundaries()
{
    vm::test::CScopedFakeUi ui;
    CSettings settings;
    settings.SetLogFileDirectory(NewFolder(QStringLiteral("widths")));
    CLogWriter writer(settings, [] { return kToday; });

    QVERIFY(writer.WriteLogRecord(QStringLiteral("970314 short")));
    QVERIFY(writer.WriteLogRecord(Text72("970314 long") + QStringLiteral("OVERFLOW")));
    // The three records follow one another in one file: one padded, one cut, one with a character
    // beyond ASCII. A wrong width in any of them would move the start of the next, which is looked
    // for at a multiple of 144.
    QVERIFY(writer.WriteLogRecord(QStringLiteral("970314 caf\u00e9")));

    const QByteArray bytes = ReadBytes(settings.LogFileDirectory + QStringLiteral("19970314.KYL"));
    QCOMPARE(bytes.size(), 3 * CLogWriter::kRecordBytes);
    QCOMPARE(bytes.left(144), Record(QStringLiteral("970314 short").leftJustified(72)));
    QCOMPARE(bytes.mid(144, 144), Record(Text72("970314 long")));
    QCOMPARE(bytes.mid(288), Record(QStringLiteral("970314 caf\u00e9").leftJustified(72)));
}

void TestLogWriter::unwritableFolderReportsOnce()
{
    vm::test::CScopedFakeUi ui;
    const QString base = NewFolder(QStringLiteral("blocked"));
    // A folder below a plain file can be neither created nor written.
    QFile plain(base + QStringLiteral("plain"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    CSettings settings;
    settings.SetLogFileDirectory(base + QStringLiteral("plain/logs"));
    CLogWriter writer(settings, [] { return kToday; });

    QVERIFY(!writer.WriteLogRecord(QStringLiteral("970314 one")));
    // The folder was given without a closing slash; this path is right because the setting holds
    // it with one.
    const QString path = settings.LogFileDirectory + QStringLiteral("19970314.KYL");
    // The file is named although nothing could be written to it.
    QCOMPARE(writer.GetLastLogFile(), path);
    QCOMPARE(ui->shown.size(), 1);
    QCOMPARE(ui->shown[0].text, vm::FileExceptionText(2154, path, vm::FileCause::BadPath));
    QCOMPARE(ui->shown[0].icon, MsgIcon::Stop);
    QCOMPARE(ui->shown[0].helpId, 2154u);

    // Another day and a record without a date change the file name, yet neither brings a second
    // message.
    QVERIFY(!writer.WriteLogRecord(QStringLiteral("970315 two")));
    QVERIFY(!writer.WriteLogRecord(QStringLiteral("letters")));
    QCOMPARE(ui->shown.size(), 1);

    // The folder is mended: records are written again, still without a message.
    settings.SetLogFileDirectory(base);
    // The same writer follows the changed setting, so the folder is not fixed when the writer is
    // built.
    QVERIFY(writer.WriteLogRecord(QStringLiteral("970316 three")));
    QCOMPARE(ReadBytes(base + QStringLiteral("19970316.KYL")).size(), CLogWriter::kRecordBytes);
    QCOMPARE(ui->shown.size(), 1);
}

void TestLogWriter::relativeFolderRefused()
{
    vm::test::CScopedFakeUi ui;
    const QString cwd = NewFolder(QStringLiteral("cwd"));
    const QString previous = QDir::currentPath();
    // The current directory is an empty folder, so anything written by way of the relative path
    // would appear in the listing below.
    QVERIFY(QDir::setCurrent(cwd));
    CSettings settings;
    // Assigned directly and not through SetLogFileDirectory, so the relative text reaches the
    // writer as it stands.
    settings.LogFileDirectory = QStringLiteral("logs/");
    CLogWriter writer(settings, [] { return kToday; });

    const bool written = writer.WriteLogRecord(QStringLiteral("970314 one"));
    const QStringList created = QDir(cwd).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Put back before the first check on the result: a failed QVERIFY returns at once and would
    // leave later tests in this folder.
    QDir::setCurrent(previous);

    QVERIFY(!written);
    QCOMPARE(created, QStringList());
    QCOMPARE(ui->shown.size(), 1);
    QVERIFY(ui->shown[0].text.startsWith(QStringLiteral("Could not write to log file:\n")));
}

void TestLogWriter::missingFolderCreated()
{
    vm::test::CScopedFakeUi ui;
    const QString base = NewFolder(QStringLiteral("create"));
    CSettings settings;
    // Neither Logs nor 2024 exists yet, so both levels have to be made.
    settings.SetLogFileDirectory(base + QStringLiteral("Logs/2024"));
    CLogWriter writer(settings, [] { return kToday; });

    QVERIFY(writer.WriteLogRecord(QStringLiteral("970314 one")));
    QCOMPARE(ReadBytes(base + QStringLiteral("Logs/2024/19970314.KYL")).size(), CLogWriter::kRecordBytes);
    QCOMPARE(ui->shown.size(), 0);
}

void TestLogWriter::failedWriteLeavesWholeRecords()
{
    vm::test::CScopedFakeUi ui;
    CSettings settings;
    settings.SetLogFileDirectory(NewFolder(QStringLiteral("full")));
    CLogWriter writer(settings, [] { return kToday; });
    const QString path = settings.LogFileDirectory + QStringLiteral("19970314.KYL");
    QVERIFY(writer.WriteLogRecord(QStringLiteral("970314 one")));

    // Room for part of the second record only.
    rlimit old{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. When it is
    // ignored, the write fails with an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // The first record takes 144 bytes, so a limit of 200 leaves 56 for the second. The hard limit
    // stays as it was, which allows the soft one to be raised again.
    small.rlim_cur = 200;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    const bool written = writer.WriteLogRecord(QStringLiteral("970314 two"));
    // Limit and signal handler are restored before the checks, which leave the function when they
    // fail.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!written);
    // No part of the second record may stay behind, or the next one would start off the 144-byte
    // grid.
    QCOMPARE(ReadBytes(path), Record(QStringLiteral("970314 one").leftJustified(72)));
    QCOMPARE(ui->shown.size(), 1);
    QCOMPARE(ui->shown[0].text, vm::FileExceptionText(2154, path, vm::FileCause::DiskFull));

    // The next record follows the first directly. The failed one is not written later, so the file
    // holds two records and not three.
    QVERIFY(writer.WriteLogRecord(QStringLiteral("970314 three")));
    QCOMPARE(ReadBytes(path).size(), 2 * CLogWriter::kRecordBytes);
}

VM_TEST_MAIN(TestLogWriter)
#include "tst_logwriter.moc"
