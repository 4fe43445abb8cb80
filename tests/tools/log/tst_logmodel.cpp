/*
 * Checks CLogModel, mostly against tables of worked values. The pure functions (mask formatting,
 * scroll mapping, line and page counts, packed dates and file names) are called directly and
 * compared with the expected result. The later tests write real day files into a temporary folder,
 * call Reset and then FillCache, and read records back to follow the cached window, the record
 * count and the copied text. The display mask is static state of CLogModel, so it outlives a model
 * and is put back before each test.
 */
#include "common/testenv.h"
#include "tools/log/logmodel.h"
#include "tools/log/support/logfiles.h"

#include <QFile>
#include <QTest>

namespace {

// The fallback passed to DateFromLogPath; rows that expect this value are mostly names that hold
// no valid date.
const QDate kToday(2024, 2, 29);

// A record whose character i is the letter 'A' + i wrapped around the alphabet, lower case from 26.
QString LetterRecord()
{
    // The case follows from i % 52 and the letter from i % 26: i = 27 gives 'A' + 1 + 32, which is
    // 'b', and i = 52 starts again at 'A'. The last character, i = 71, is 'T'.
    QString r;
    for (int i = 0; i < CLogModel::kRecordChars; ++i)
        r.append(QChar(u'A' + i % 52 % 26 + (i % 52 >= 26 ? 32 : 0)));
    return r;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row and takes its values by column name with QFETCH.
class TestLogModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test and each data row, so a mask set by one test cannot
    // change the lines expected by the next.
    void init() { CLogModel::SetDisplayMask(CLogModel::DefaultMask()); }

    void formatRecord_data();
    void formatRecord();
    void defaultMaskReadsItsPositions();
    void displayMaskLimits();
    void scrollMapping_data();
    void scrollMapping();
    void visibleLines_data();
    void visibleLines();
    void dateFromLogPath_data();
    void dateFromLogPath();
    void packedDates();
    void pagination_data();
    void pagination();
    void cacheWindowFollowsTheLineAskedFor();
    void readsStayWithinTheRecords();
    void emptyOrMissingFileSelectsAndCopiesNothing();
    void copiedLinesEndInCrLf();
};

void TestLogModel::formatRecord_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("line");

    const QString r = LetterRecord();
    // The C++ literal is the mask \xx-x. The backslash makes the first x plain text, so only the
    // two later ones take characters, A and B.
    QTest::newRow("literal x reads nothing") << "\\xx-x" << r << "xA-B";
    // Each y passes over one record character without printing it, so A, B and C are dropped
    // before the first x.
    QTest::newRow("leading yyy skips three") << "yyyxx" << r << "DE";
    // A backslash with nothing after it has no character to escape; the line ends there and the
    // backslash is not printed.
    QTest::newRow("backslash ends the mask") << "ab\\" << r << "ab";
    QTest::newRow("escaped backslash") << "\\\\x" << r << "\\A";
    QTest::newRow("other text copied") << "[x] - [x]" << r << "[A] - [B]";
    // The record has 72 characters for 80 x letters. The 73rd x ends the whole line, so the
    // literal END after it is not printed and the result equals the record.
    QTest::newRow("more than 72 letters stop at the record's end")
        << QString(80, u'x') + QStringLiteral("END") << r << r;
    // The first 72 y letters use up the record and print nothing. The next one ends the line, so
    // the trailing dash is not reached.
    QTest::newRow("y letters beyond the record stop too")
        << QString(72, u'y') + QStringLiteral("yyyyx-") << r << "";
    // The third x meets the NUL and ends the line there: neither C and D behind the NUL nor the
    // dash in the mask appears.
    QTest::newRow("x stops at a NUL") << "xxxxx-" << QStringLiteral("AB") + QChar(0) + "CD"
                                      << "AB";
    // Skipping a NUL ends the line just as copying one does, although a y prints nothing itself.
    QTest::newRow("y stops at a NUL") << "xxyx-" << QStringLiteral("AB") + QChar(0) + "CD"
                                      << "AB";
    QTest::newRow("empty mask") << "" << r << "";
}

void TestLogModel::formatRecord()
{
    QFETCH(QString, mask);
    QFETCH(QString, record);
    QFETCH(QString, line);
    QCOMPARE(CLogModel::FormatRecord(mask, record), line);
}

void TestLogModel::defaultMaskReadsItsPositions()
{
    // Every record character is distinct, so the line tells which ones the mask copied.
    QString record;
    // Values from 0x100 up cannot be confused with the mask's own literal characters, and
    // subtracting 0x100 gives back the position in the record.
    for (int i = 0; i < CLogModel::kRecordChars; ++i)
        record.append(QChar(0x100 + i));
    const QString line = CLogModel::FormatRecord(CLogModel::DefaultMask(), record);
    QCOMPARE(CLogModel::DefaultMask().size(), 107);
    QCOMPARE(line.size(), 85);

    // The 22 positions below 58 that the default mask does not show. Together with the cut-off at
    // 58 this leaves 58 - 22 = 36 copied characters.
    const QList<int> skipped = {0,  1,  2,  3,  4,  5,  6,  15, 18, 21, 25,
                                31, 35, 39, 43, 47, 48, 49, 50, 51, 54, 57};
    QList<int> copied;
    for (QChar c : line)
        if (c.unicode() >= 0x100)
            copied.append(c.unicode() - 0x100);
    QCOMPARE(copied.size(), 36);
    // Goes through all 72 positions, so a character copied from 58 onwards fails as much as one
    // missing from the front.
    for (int i = 0; i < CLogModel::kRecordChars; ++i)
        QCOMPARE(copied.contains(i), i < 58 && !skipped.contains(i));
    // Positions 7 and 8 open the line, followed by a colon. This pins the order at the start,
    // which the membership checks above do not see.
    QVERIFY(line.startsWith(QString(QChar(0x107)) + QChar(0x108) + u':'));
}

void TestLogModel::displayMaskLimits()
{
    // 255 characters is the longest mask kept. One more, or none at all, selects the default mask
    // instead of a shortened one.
    CLogModel::SetDisplayMask(QString(255, u'x'));
    QCOMPARE(CLogModel::DisplayMask().size(), 255);
    CLogModel::SetDisplayMask(QString(256, u'x'));
    QCOMPARE(CLogModel::DisplayMask(), CLogModel::DefaultMask());
    CLogModel::SetDisplayMask(QString());
    QCOMPARE(CLogModel::DisplayMask(), CLogModel::DefaultMask());
}

// Each row runs a bar position to a top line, and that top line back to a position. The way back
// need not return the starting position, so it has a column of its own.
void TestLogModel::scrollMapping_data()
{
    QTest::addColumn<qint64>("records");
    QTest::addColumn<int>("visible");
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("pos");
    QTest::addColumn<qint64>("top");
    QTest::addColumn<int>("posOfTop");

    // Up to 32767 records the bar counts records.
    QTest::newRow("small, middle") << qint64(1000) << 40 << 960 << 500 << qint64(500) << 500;
    // Position 999 lies beyond the range, so the top line is held at 1000 - 40 = 960, which keeps
    // the last page full.
    QTest::newRow("small, past the end") << qint64(1000) << 40 << 960 << 999 << qint64(960) << 960;
    // With fewer records than lines there is nothing to scroll: both the range and the top line
    // are 0.
    QTest::newRow("fits the page") << qint64(10) << 40 << 0 << 0 << qint64(0) << 0;
    // The last size counted one to one: the range is 32767 - 40 = 32727, not the full bar.
    QTest::newRow("32767") << qint64(32767) << 40 << 32727 << 32727 << qint64(32727) << 32727;
    // Above it the bar is scaled onto 0..32767.
    QTest::newRow("40000, end") << qint64(40000) << 40 << 32767 << 32767 << qint64(39960) << 32734;
    QTest::newRow("40000, start") << qint64(40000) << 40 << 32767 << 0 << qint64(0) << 0;
    QTest::newRow("65539, end") << qint64(65539) << 40 << 32767 << 32767 << qint64(65499) << 32747;
    // 16384 * 100000 / 32767 is 50001.5 and truncates to 50001; the way back gives 16383.8 and
    // truncates to 16383, one less than the start.
    QTest::newRow("100000, middle") << qint64(100000) << 40 << 32767 << 16384 << qint64(50001) << 16383;
    QTest::newRow("100000, end") << qint64(100000) << 40 << 32767 << 32767 << qint64(99960) << 32753;
    QTest::newRow("100000, one") << qint64(100000) << 170 << 32767 << 1 << qint64(3) << 0;
    // The product 32767 * 3000000 is far beyond 32 bits, so the mapping has to be worked out in
    // 64.
    QTest::newRow("3000000, end") << qint64(3000000) << 170 << 32767 << 32767 << qint64(2999830) << 32765;
}

void TestLogModel::scrollMapping()
{
    QFETCH(qint64, records);
    QFETCH(int, visible);
    QFETCH(int, range);
    QFETCH(int, pos);
    QFETCH(qint64, top);
    QFETCH(int, posOfTop);
    QCOMPARE(CLogModel::ScrollRange(records, visible), range);
    QCOMPARE(CLogModel::TopFromScrollPos(pos, records, visible), top);
    QCOMPARE(CLogModel::ScrollPosFromTop(top, records), posOfTop);
}

void TestLogModel::visibleLines_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("lineHeight");
    QTest::addColumn<int>("visible");
    // Six pixels of the height are not available for text: (646 - 6) / 16 = 40. In the next row
    // 655 / 16 leaves a partial line, which is not counted.
    QTest::newRow("40 lines") << 646 << 16 << 40;
    QTest::newRow("partial line") << 661 << 16 << 40;
    QTest::newRow("under 6 pixels") << 5 << 16 << 0;
    QTest::newRow("no height") << 0 << 16 << 0;
    // A line height of zero or less must give no lines rather than a division by zero or a
    // negative count.
    QTest::newRow("zero line height") << 646 << 0 << 0;
    QTest::newRow("negative line height") << 646 << -3 << 0;
}

void TestLogModel::visibleLines()
{
    QFETCH(int, height);
    QFETCH(int, lineHeight);
    QFETCH(int, visible);
    QCOMPARE(CLogModel::VisibleLines(height, lineHeight), visible);
}

void TestLogModel::dateFromLogPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QDate>("date");
    QTest::newRow("unix path") << "/var/logs/19970314.KYL" << QDate(1997, 3, 14);
    // A backslash separates folders as well as a slash does, whatever platform the test runs on.
    QTest::newRow("backslashes") << "C:\\Logs\\20240228.KYL" << QDate(2024, 2, 28);
    QTest::newRow("leap day") << "/l/20240229.KYL" << QDate(2024, 2, 29);
    QTest::newRow("no leap day") << "/l/20230229.KYL" << kToday;
    QTest::newRow("month 13") << "/l/19971314.KYL" << kToday;
    QTest::newRow("day 99") << "/l/19970399.KYL" << kToday;
    QTest::newRow("month 0") << "/l/19970014.KYL" << kToday;
    QTest::newRow("not digits") << "/l/1997a314.KYL" << kToday;
    // The eight characters hold signs where digits belong, and the result is the fallback date.
    QTest::newRow("signed digits") << "/l/+997-3+4.KYL" << kToday;
    QTest::newRow("short name") << "/l/1997031" << kToday;
    // Without a separator the name is not read, even though its digits form a valid date.
    QTest::newRow("no separator") << "19970314.KYL" << kToday;
    QTest::newRow("empty") << "" << kToday;
    // Only what follows the last separator counts, and here that is empty.
    QTest::newRow("ends with separator") << "/l/19970314.KYL/" << kToday;
}

void TestLogModel::dateFromLogPath()
{
    QFETCH(QString, path);
    QFETCH(QDate, date);
    QCOMPARE(CLogModel::DateFromLogPath(path, kToday), date);
}

void TestLogModel::packedDates()
{
    // The year sits above bit 16, the month in bits 8 to 15 and the day in the low byte, so packed
    // dates also sort by day.
    QCOMPARE(CLogModel::PackDate(QDate(2026, 12, 31)), 2026 << 16 | 12 << 8 | 31);
    QCOMPARE(CLogModel::UnpackDate(2026 << 16 | 12 << 8 | 31), QDate(2026, 12, 31));
    // -1 stands for no date and unpacks to an invalid QDate, as do the impossible month and day
    // below.
    QCOMPARE(CLogModel::UnpackDate(-1), QDate());
    QCOMPARE(CLogModel::UnpackDate(2026 << 16 | 13 << 8 | 1), QDate());
    QCOMPARE(CLogModel::UnpackDate(2026 << 16 | 2 << 8 | 30), QDate());
    // The year is padded to four digits, so that the name keeps its eight digits: 987 becomes
    // 0987.
    QCOMPARE(CLogModel::LogFilePath(QStringLiteral("/l/"), QDate(987, 1, 2)),
             QStringLiteral("/l/09870102.KYL"));
}

void TestLogModel::pagination_data()
{
    QTest::addColumn<int>("pageHeight");
    QTest::addColumn<int>("lineHeight");
    QTest::addColumn<qint64>("lines");
    QTest::addColumn<int>("perPage");
    QTest::addColumn<int>("pages");

    // Seven line heights are kept off each page: 1000 / 10 - 7 = 93 lines, and 250 lines need
    // three pages of 93, 93 and 64.
    QTest::newRow("ordinary") << 1000 << 10 << qint64(250) << 93 << 3;
    QTest::newRow("exact pages") << 1070 << 10 << qint64(200) << 100 << 2;
    QTest::newRow("one line") << 1000 << 10 << qint64(1) << 93 << 1;
    // An empty range still counts as one page, though PageLines then reports no lines for it.
    QTest::newRow("no lines, one page") << 1000 << 10 << qint64(0) << 93 << 1;
    // Seven lines of 50 do not fit into 100, so the count is raised to one line per page; a count
    // of 0 would make the page count impossible to work out.
    QTest::newRow("font bigger than the page") << 100 << 50 << qint64(5) << 1 << 5;
    QTest::newRow("header fills the page") << 70 << 10 << qint64(3) << 1 << 3;
    QTest::newRow("zero line height") << 1000 << 0 << qint64(3) << 1 << 3;
}

void TestLogModel::pagination()
{
    QFETCH(int, pageHeight);
    QFETCH(int, lineHeight);
    QFETCH(qint64, lines);
    QFETCH(int, perPage);
    QFETCH(int, pages);
    QCOMPARE(CLogModel::LinesPerPage(pageHeight, lineHeight), perPage);
    QCOMPARE(CLogModel::PageCount(lines, perPage), pages);

    // The pages cover the lines once, in order, and none is empty but the only one.
    qint64 next = 10;
    for (int page = 1; page <= pages; ++page) {
        qint64 from = 0, to = 0;
        QCOMPARE(CLogModel::PageLines(page, perPage, 10, 10 + lines - 1, &from, &to), lines > 0);
        if (lines > 0) {
            QCOMPARE(from, next);
            QVERIFY(to - from + 1 <= perPage);
            next = to + 1;
        }
    }
    if (lines > 0)
        QCOMPARE(next, 10 + lines);
}

// Follows the window by its first record, its size and the number of file opens: a line already
// cached must not open the file, and a line outside costs one open.
void TestLogModel::cacheWindowFollowsTheLineAskedFor()
{
    CLogModel::SetDisplayMask(QString(8, u'x'));
    const QString path = vm::test::NewLogFolder(vm::test::TempDir(), "window") + "20240229.KYL";
    QVERIFY(vm::test::AppendLogRecords(path, 0, 1000));
    CLogModel model;
    model.Reset(path);
    QVERIFY(model.FillCache());
    QCOMPARE(model.GetRecordCount(), qint64(1000));
    // The window holds a line with 128 records on either side, 257 in all. Filled from the start
    // it covers 0..256.
    QCOMPARE(model.GetCachedCount(), 257);
    // The widest line is known only once a line has been formatted; filling the cache formats
    // none.
    QCOMPARE(model.GetWidestLine(), 0);

    const int opens = model.GetFileOpens();
    QCOMPARE(model.GetRecord(256), vm::test::LogRecordText(256));
    QCOMPARE(model.GetWidestLine(), 8);
    QCOMPARE(model.GetFileOpens(), opens);
    // Record 600 is outside 0..256, so the window moves to 600 - 128 = 472 and ends at 728.
    QCOMPARE(model.GetRecord(600), vm::test::LogRecordText(600));
    QCOMPARE(model.GetCacheFirst(), qint64(472));
    QCOMPARE(model.GetFileOpens(), opens + 1);
    // Lines on either side of the one that moved the window stay cached.
    QCOMPARE(model.GetRecord(472), vm::test::LogRecordText(472));
    QCOMPARE(model.GetRecord(728), vm::test::LogRecordText(728));
    QCOMPARE(model.GetFileOpens(), opens + 1);
    // Near the end the window holds what is left.
    QCOMPARE(model.GetRecord(999), vm::test::LogRecordText(999));
    // 999 - 128 = 871, and from there to the end only 129 records remain.
    QCOMPARE(model.GetCacheFirst(), qint64(871));
    QCOMPARE(model.GetCachedCount(), 129);
    QCOMPARE(model.GetRecord(50), vm::test::LogRecordText(50));
    // 50 - 128 would be negative, so the window starts at 0.
    QCOMPARE(model.GetCacheFirst(), qint64(0));

    // A record appended is counted once, and a count that did not change says so.
    QVERIFY(!model.RecountRecords());
    QVERIFY(vm::test::AppendLogRecords(path, 1000, 1));
    QVERIFY(model.RecountRecords());
    QCOMPARE(model.GetRecordCount(), qint64(1001));
    QCOMPARE(model.GetRecord(1000), vm::test::LogRecordText(1000));
}

void TestLogModel::readsStayWithinTheRecords()
{
    CLogModel::SetDisplayMask(QString(8, u'x'));
    const QString path = vm::test::NewLogFolder(vm::test::TempDir(), "bounds") + "20240229.KYL";
    QVERIFY(vm::test::AppendLogRecords(path, 0, 1000));
    CLogModel model;
    model.Reset(path);
    QVERIFY(model.FillCache());
    // A line outside the record count yields an empty string instead of an access beyond the
    // cache.
    QCOMPARE(model.GetRecord(-1), QString());
    QCOMPARE(model.GetRecord(1000), QString());

    // A refill that fails leaves the window where it was and yields nothing for the line.
    QVERIFY(QFile::rename(path, path + ".away"));
    QCOMPARE(model.GetRecord(700), QString());
    QCOMPARE(model.GetCacheFirst(), qint64(0));
    QCOMPARE(model.GetCachedCount(), 257);
    QCOMPARE(model.GetRecord(100), vm::test::LogRecordText(100));
    // False here means that the count did not change: a file that cannot be opened leaves the old
    // count in place.
    QVERIFY(!model.RecountRecords());
    QCOMPARE(model.GetRecordCount(), qint64(1000));

    // A refill that finds fewer records than counted before yields only what it read.
    QVERIFY(vm::test::AppendLogRecords(path, 0, 500));
    QCOMPARE(model.GetRecord(800), QString());
    QCOMPARE(model.GetRecordCount(), qint64(500));
    QCOMPARE(model.GetRecord(499), vm::test::LogRecordText(499));

    // A torn last record is not a record.
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    QVERIFY(file.write(QByteArray(100, 'z')) == 100);
    file.close();
    QVERIFY(!model.RecountRecords());
    QCOMPARE(model.GetRecord(500), QString());
}

void TestLogModel::emptyOrMissingFileSelectsAndCopiesNothing()
{
    const QString folder = vm::test::NewLogFolder(vm::test::TempDir(), "empty");
    QFile(folder + "20240228.KYL").open(QIODevice::WriteOnly);
    // The first file exists with no bytes, the second does not exist. FillCache tells them apart,
    // succeeding only for the first; the other results are the same for both.
    for (const QString& name : {QStringLiteral("20240228.KYL"), QStringLiteral("19990101.KYL")}) {
        CLogModel model;
        model.Reset(folder + name);
        QCOMPARE(model.FillCache(), QFile::exists(folder + name));
        QCOMPARE(model.GetRecordCount(), qint64(0));
        QVERIFY(!model.HasRecords());
        // With no records there is no last line to select, so the selection must stay unusable
        // rather than run from 0 to -1.
        model.SelectAll();
        qint64 first = 0, last = 0;
        QVERIFY(!model.SelectedRecords(&first, &last));
        QCOMPARE(model.SelectedText(), QString());
        QCOMPARE(model.GetRecord(0), QString());
        QCOMPARE(model.GetCachedCount(), 0);
    }
}

void TestLogModel::copiedLinesEndInCrLf()
{
    CLogModel::SetDisplayMask(QStringLiteral("<xxxxxxxx>"));
    const QString path = vm::test::NewLogFolder(vm::test::TempDir(), "copy") + "20240229.KYL";
    QVERIFY(vm::test::AppendLogRecords(path, 0, 20));
    CLogModel model;
    model.Reset(path);
    QVERIFY(model.FillCache());
    // 7 is the anchor and 5 the end that moves. The caret goes to 5, yet the text is copied in
    // file order, with CR LF after the last line too.
    model.SetSelection(7);
    model.ExtendSelection(5);
    QCOMPARE(model.m_nCaret, qint64(5));
    QCOMPARE(model.SelectedText(), QStringLiteral("<00000005>\r\n<00000006>\r\n<00000007>\r\n"));
    // Lines selected beyond the records are not copied.
    model.SetSelection(18);
    model.ExtendSelection(30);
    QCOMPARE(model.SelectedText(), QStringLiteral("<00000018>\r\n<00000019>\r\n"));
}

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// here, after the declaration.
VM_TEST_MAIN(TestLogModel)
#include "tst_logmodel.moc"
