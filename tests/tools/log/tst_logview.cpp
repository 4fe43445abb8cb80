/*
 * Drives the log view and its date pane through real key presses, mouse events, commands and
 * document hints, then checks the top line, caret, selection, clipboard, printed pages and painted
 * pixels. LogViewFixture builds a view on a folder of its own, with the date, mask and last file
 * supplied by the test. The shown day lives in m_state[0] of the host's context: view and pane
 * both read and write it and tell each other through UpdateAllViews. The display mask and the
 * clipboard are shared by the whole process, so tests set them before relying on them.
 */
#include "common/fakeuiservices.h"
#include "common/teststate.h"
#include "link/datamgr.h"
#include "model/context.h"
#include "model/hints.h"
#include "model/velmorantdoc.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/ui/commands.h"
#include "screens/filter/cooledit.h"
#include "shell/appservices.h"
#include "shell/screenhost.h"
#include "tools/log/logfilterview.h"
#include "tools/log/logview.h"
#include "tools/log/support/logfiles.h"
#include "ui/support/guitest.h"

#include <QClipboard>
#include <QMouseEvent>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// The last day of a year, so that one step forward has to change day, month and year together.
const QDate kToday(2026, 12, 31);

// The log screen's context and the history records the view asks for.
class CLogHost final : public IScreenHost
{
public:
    CLogHost() { context.m_nKind = VIEW_LOG; }
    int GetCurrentScreen() const override { return VIEW_LOG; }
    // Only the log screen has a context here; asking for another kind gives null.
    CContext* GetContext(int kind) override { return kind == VIEW_LOG ? &context : nullptr; }
    void SwitchScreen(int) override {}
    void ShowScreen(int, bool) override {}
    // Keeps a copy, so a later change to the context does not alter what was recorded.
    void PushHistory(const CContext& c) override { pushed.append(c); }
    IScreenView* GetActiveView() const override { return nullptr; }

    CContext context;
    QList<CContext> pushed;
};

// A log view on its own folder, showing kToday's file, with 40 whole lines visible.
struct LogViewFixture
{
    // The order matters: the folder must be set before TodayPath is used, the file written and the
    // day stored before the view loads, and the pane sized before OnInitialUpdate works out its
    // lines and bars. With 0 records no file is created, so the day counts as missing.
    explicit LogViewFixture(const QString& folderName, qint64 records)
    {
        CLogModel::SetDisplayMask(QStringLiteral("xxxxxxxx"));
        settings.LogFileDirectory = vm::test::NewLogFolder(vm::test::TempDir(), folderName);
        if (records > 0)
            vm::test::AppendLogRecords(TodayPath(), 0, records);
        host.context.m_state[0] = CLogModel::PackDate(kToday);
        view = std::make_unique<CLogView>(host, doc, settings);
        view->SetToday([] { return kToday; });
        view->SetLastLogFileSource([] { return QString(); });
        // The view takes its mask from this source at the initial update, so it must return the
        // same eight letters, which show just the record number.
        view->SetMaskSource([] { return QStringLiteral("xxxxxxxx"); });
        view->show();
        SetVisibleLines(40);
        view->OnInitialUpdate();
    }

    QString TodayPath() const { return settings.LogFileDirectory + QStringLiteral("20261231.KYL"); }

    void SetVisibleLines(int lines)
    {
        // What the frame and bars take from the widget's height. It is measured afresh on each
        // call, because a bar that comes or goes changes it.
        const int chrome = view->height() - view->viewport()->height();
        // Six pixels are margin, the rest whole lines, matching the way the model counts visible
        // lines.
        view->resize(400, chrome + 6 + lines * view->GetLineHeight());
        // Delivers posted events now, so that the line count is up to date when the caller reads
        // it.
        QCoreApplication::sendPostedEvents();
    }

    // A command whose state the view leaves unset counts as enabled; only an explicit refusal
    // gives false.
    bool Enabled(unsigned int id)
    {
        CCmdUI ui(id);
        view->OnUpdateCmdUI(ui);
        return ui.Enabled().value_or(true);
    }

    // Sends the event straight to the viewport, so it is handled before the call returns. y may be
    // negative or beyond the height, as in a drag that has left the pane. Moves carry a pressed
    // left button even after a release, so the view has to remember by itself whether a drag is
    // under way.
    void Mouse(QEvent::Type type, int y, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        const QPointF pos(10, y);
        QMouseEvent event(type, pos, view->viewport()->mapToGlobal(pos), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, mods);
        QCoreApplication::sendEvent(view->viewport(), &event);
    }

    vm::test::CScopedFakeUi ui;
    CSettings settings;
    CVelmorantDoc doc{vm::test::AppState()};
    CLogHost host;
    // Declared last and so destroyed first, while the document, host and settings it was built
    // with still exist.
    std::unique_ptr<CLogView> view;
};

// Keys as written in the tables: "Down", "Shift+PgDn", "Ctrl+Shift+End" ...
void PressKeys(QWidget& widget, const QString& keys)
{
    static const QHash<QString, Qt::Key> names = {
        {"Up", Qt::Key_Up},         {"Down", Qt::Key_Down},   {"PgUp", Qt::Key_PageUp},
        {"PgDn", Qt::Key_PageDown}, {"Home", Qt::Key_Home},   {"End", Qt::Key_End},
        {"Left", Qt::Key_Left},     {"Right", Qt::Key_Right}, {"Space", Qt::Key_Space},
    };
    // Keys are pressed from left to right. In each one the last part names the key and the parts
    // before it are modifiers.
    for (const QString& key : keys.split(u' ', Qt::SkipEmptyParts)) {
        QStringList parts = key.split(u'+');
        const QString name = parts.takeLast();
        Qt::KeyboardModifiers mods;
        if (parts.contains("Shift"))
            mods |= Qt::ShiftModifier;
        if (parts.contains("Ctrl"))
            mods |= Qt::ControlModifier;
        // A failed check leaves only this helper: the test is marked as failed, but its caller
        // goes on.
        QVERIFY2(names.contains(name), qPrintable(name));
        QTest::keyClick(&widget, names.value(name), mods);
    }
}

// Counts page objects by their type entry. The character after Page must not be an s, which leaves
// out the /Pages node of the page tree. Latin-1 maps each byte to one character, so binary streams
// do not upset the search. Returns -1 when the file cannot be opened, which no expected count
// equals.
int PdfPages(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QString text = QString::fromLatin1(file.readAll());
    return static_cast<int>(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
}

// The pane's arguments require a command poster; this one drops what it is given.
class CNoCommands final : public IFrameCommandPoster
{
public:
    void PostCommand(unsigned int) override {}
};

} // namespace

class TestLogView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keyboard_data();
    void keyboard();
    void ctrlEndWithFewerRecordsThanLines();
    void largeFileScrollsByExactLines();
    void appendedRecordOnAndOffThePage();
    void daysStepWithHistory();
    void firstDayFromTheLastLogFile_data();
    void firstDayFromTheLastLogFile();
    void copyOfThreeLines();
    void emptyOrMissingFile();
    void mouseDragScrollsBeyondThePane();
    void tinyPaneNeverBreaks();
    void printsPagesToPdf();
    void paintsSelectionAndCaret();
    void filterPaneFollowsTheDay_data();
    void filterPaneFollowsTheDay();
};

// Lines count from 0, so the first page shows 0..39 and the last possible top line is 100 - 40 =
// 60. The selection is given with its lower end first, whichever way it was extended.
void TestLogView::keyboard_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<qint64>("top");
    QTest::addColumn<qint64>("caret");
    QTest::addColumn<qint64>("selStart");
    QTest::addColumn<qint64>("selEnd");
    QTest::addColumn<int>("beeps");

    // 100 records, 40 lines on the page.
    QTest::newRow("up on the first line beeps")
        << "Up" << qint64(0) << qint64(0) << qint64(0) << qint64(0) << 1;
    QTest::newRow("pgup on the first line beeps")
        << "PgUp" << qint64(0) << qint64(0) << qint64(0) << qint64(0) << 1;
    QTest::newRow("down moves the caret only")
        << "Down Down" << qint64(0) << qint64(2) << qint64(0) << qint64(0) << 0;
    QTest::newRow("down past the page scrolls a line")
        << "End Down" << qint64(1) << qint64(40) << qint64(0) << qint64(0) << 0;
    QTest::newRow("up above the page scrolls a line")
        << "End Down Home Up" << qint64(0) << qint64(0) << qint64(0) << qint64(0) << 0;
    QTest::newRow("shift+down extends")
        << "Down Space Shift+Down Shift+Down" << qint64(0) << qint64(3) << qint64(1) << qint64(3) << 0;
    // The anchor is 2 and the caret goes up to 0; the ends are stored in order as 0 and 2.
    QTest::newRow("shift+up below the anchor")
        << "Down Down Space Shift+Up Shift+Up" << qint64(0) << qint64(0) << qint64(0) << qint64(2) << 0;
    QTest::newRow("pgdn to the page's last line")
        << "PgDn" << qint64(0) << qint64(39) << qint64(0) << qint64(0) << 0;
    // The first press only moves the caret to the page's last line. The second pages by 39, so the
    // old last line becomes the new top line: top 39, caret 39 + 39 = 78.
    QTest::newRow("pgdn on the last line pages")
        << "PgDn PgDn" << qint64(39) << qint64(78) << qint64(0) << qint64(0) << 0;
    // Another full page would put the top at 78; it is held at 60, and the caret lands on record
    // 99.
    QTest::newRow("pgdn stops at the last page")
        << "PgDn PgDn PgDn" << qint64(60) << qint64(99) << qint64(0) << qint64(0) << 0;
    QTest::newRow("pgdn on the last record beeps")
        << "Ctrl+End PgDn" << qint64(60) << qint64(99) << qint64(0) << qint64(0) << 1;
    QTest::newRow("down on the last record beeps")
        << "Ctrl+End Down" << qint64(60) << qint64(99) << qint64(0) << qint64(0) << 1;
    QTest::newRow("pgup to the top line, then pages")
        << "PgDn PgDn PgUp PgUp" << qint64(0) << qint64(0) << qint64(0) << qint64(0) << 0;
    QTest::newRow("shift+pgdn extends")
        << "Shift+PgDn" << qint64(0) << qint64(39) << qint64(0) << qint64(39) << 0;
    QTest::newRow("end and home") << "End Home" << qint64(0) << qint64(0) << qint64(0) << qint64(0) << 0;
    QTest::newRow("shift+end and shift+home")
        << "Down Space Shift+End" << qint64(0) << qint64(39) << qint64(1) << qint64(39) << 0;
    QTest::newRow("ctrl+end") << "Ctrl+End" << qint64(60) << qint64(99) << qint64(0) << qint64(0) << 0;
    QTest::newRow("ctrl+home") << "Ctrl+End Ctrl+Home" << qint64(0) << qint64(0) << qint64(0) << qint64(0)
                               << 0;
    // Only the caret's end jumps: the anchor set by Space stays at 1, and the selection becomes
    // 1..99.
    QTest::newRow("ctrl+shift+end selects to the end")
        << "Down Space Ctrl+Shift+End" << qint64(60) << qint64(99) << qint64(1) << qint64(99) << 0;
    // The anchor is the last record, so the selection covers the whole file while the caret sits
    // at its start.
    QTest::newRow("ctrl+shift+home selects to the start")
        << "Ctrl+End Space Ctrl+Shift+Home" << qint64(0) << qint64(0) << qint64(0) << qint64(99) << 0;
    // The selection 0..39 is still there after Up. Space replaces it with the caret's line, 38, as
    // the new anchor.
    QTest::newRow("space collapses to the caret")
        << "Shift+PgDn Up Space" << qint64(0) << qint64(38) << qint64(38) << qint64(38) << 0;
    QTest::newRow("shift+space extends to the caret")
        << "Down Down Shift+Space" << qint64(0) << qint64(2) << qint64(0) << qint64(2) << 0;
}

void TestLogView::keyboard()
{
    QFETCH(QString, keys);
    LogViewFixture f(QStringLiteral("keys"), 100);
    PressKeys(*f.view, keys);
    // QTEST compares the value with the column of that name in the current row.
    QTEST(f.view->GetTopLine(), "top");
    QTEST(f.view->Model().m_nCaret, "caret");
    QTEST(f.view->Model().m_nSelStart, "selStart");
    QTEST(f.view->Model().m_nSelEnd, "selEnd");
    QTEST(f.ui->beeps, "beeps");
    // 100 records are few enough for the bar to count records, so its value equals the top line
    // without scaling.
    QCOMPARE(f.view->verticalScrollBar()->value(), static_cast<int>(f.view->GetTopLine()));
}

void TestLogView::ctrlEndWithFewerRecordsThanLines()
{
    LogViewFixture f(QStringLiteral("few"), 10);
    QCOMPARE(f.view->GetVisibleLines(), 40);
    PressKeys(*f.view, QStringLiteral("Ctrl+End"));
    QCOMPARE(f.view->GetTopLine(), qint64(0));
    // The caret goes to the last record, 9, and not to the last line of the 40 on the page.
    QCOMPARE(f.view->Model().m_nCaret, qint64(9));
    QCOMPARE(f.view->verticalScrollBar()->maximum(), 0);
    // End and a click below the last line keep the caret on the records.
    PressKeys(*f.view, QStringLiteral("Home End"));
    QCOMPARE(f.view->Model().m_nCaret, qint64(9));
    // Two pixels above the lower edge there is no record, so the click is brought back to the last
    // one.
    f.Mouse(QEvent::MouseButtonPress, f.view->viewport()->height() - 2);
    f.Mouse(QEvent::MouseButtonRelease, f.view->viewport()->height() - 2);
    QCOMPARE(f.view->Model().m_nCaret, qint64(9));
}

// Above 32767 records one bar unit covers more than one record, so a line step cannot be made by
// changing the bar's value by one. The top line has to be kept by the view itself and the bar set
// from it, which the exact distances from the end verify.
void TestLogView::largeFileScrollsByExactLines()
{
    for (const qint64 records : {qint64(40000), qint64(100000)}) {
        LogViewFixture f(QStringLiteral("large"), records);
        QScrollBar* bar = f.view->verticalScrollBar();
        QCOMPARE(bar->maximum(), CLogModel::kScrollMax);
        // Stands for dragging the thumb: the position is scaled to a record and held at the last
        // full page.
        bar->setSliderPosition(CLogModel::kScrollMax);
        QCOMPARE(f.view->GetTopLine(), records - 40);
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        QCOMPARE(f.view->GetTopLine(), records - 41);
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        // A page is 39 lines, so 41 lines before the end becomes 80.
        QCOMPARE(f.view->GetTopLine(), records - 80);
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(f.view->GetTopLine(), records - 79);
        QCOMPARE(bar->value(), CLogModel::ScrollPosFromTop(records - 79, records));
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        QCOMPARE(f.view->GetTopLine(), records - 40);
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        // A further step down at the end leaves the top line where it is.
        QCOMPARE(f.view->GetTopLine(), records - 40);
        // The top line shown is the record clicked.
        f.Mouse(QEvent::MouseButtonPress, 4);
        f.Mouse(QEvent::MouseButtonRelease, 4);
        QCOMPARE(f.view->Model().m_nCaret, records - 40);
        QVERIFY(f.view->OnCmdMsg(ID_EDIT_COPY));
        QCOMPARE(QGuiApplication::clipboard()->text(), vm::test::LogRecordText(records - 40) + "\r\n");
        // The middle of the bar is the middle of the file.
        bar->setSliderPosition(16384);
        QCOMPARE(f.view->GetTopLine(), records * 16384 / CLogModel::kScrollMax);
    }
}

void TestLogView::appendedRecordOnAndOffThePage()
{
    LogViewFixture f(QStringLiteral("append"), 50);
    QScrollBar* bar = f.view->verticalScrollBar();
    PressKeys(*f.view, QStringLiteral("Ctrl+End"));
    // 50 records with 40 lines shown leave ten top lines beyond the first.
    QCOMPARE(bar->maximum(), 10);
    // The end of the file is on the page: the new record is counted and the range grows.
    QVERIFY(vm::test::AppendLogRecords(f.TodayPath(), 50, 1));
    // The test emits the document's signal itself, as news of a written record, once the record is
    // in the file.
    Q_EMIT f.doc.UpdateAllViews(nullptr, CLogView::kHintLogRecord, 0);
    QCOMPARE(f.view->Model().GetRecordCount(), qint64(51));
    QCOMPARE(bar->maximum(), 11);
    // The page does not follow the new record: the top line stays at 10 although 11 is now
    // possible.
    QCOMPARE(f.view->GetTopLine(), qint64(10));
    QCOMPARE(f.view->Model().GetRecord(50), vm::test::LogRecordText(50));

    // Showing older records, only the count changes until the bars are next updated.
    PressKeys(*f.view, QStringLiteral("Ctrl+Home"));
    QVERIFY(vm::test::AppendLogRecords(f.TodayPath(), 51, 1));
    Q_EMIT f.doc.UpdateAllViews(nullptr, CLogView::kHintLogRecord, 0);
    QCOMPARE(f.view->Model().GetRecordCount(), qint64(52));
    // The bar keeps its old range although the count is already 52; the change of height below
    // brings it up to date, at 52 - 30 = 22.
    QCOMPARE(bar->maximum(), 11);
    QCOMPARE(f.view->GetTopLine(), qint64(0));
    f.SetVisibleLines(30);
    QCOMPARE(bar->maximum(), 22);
    // A hint without a new record changes nothing.
    Q_EMIT f.doc.UpdateAllViews(nullptr, CLogView::kHintLogRecord, 0);
    QCOMPARE(f.view->Model().GetRecordCount(), qint64(52));
}

void TestLogView::daysStepWithHistory()
{
    LogViewFixture f(QStringLiteral("days"), 5);
    QCOMPARE(f.view->Model().GetRecordCount(), qint64(5));
    // Counts the hints sent from here on; those of the fixture's own setup are left out.
    QSignalSpy hints(&f.doc, &CVelmorantDoc::UpdateAllViews);

    PressKeys(*f.view, QStringLiteral("Ctrl+PgDn"));
    QCOMPARE(CLogModel::UnpackDate(f.host.context.m_state[0]), QDate(2027, 1, 1));
    QCOMPARE(f.host.pushed.size(), 1);
    // The record must be pushed before the context changes, otherwise it would hold the new day
    // and going back would lead nowhere.
    QCOMPARE(CLogModel::UnpackDate(f.host.pushed[0].m_state[0]), kToday);
    QVERIFY(f.view->Model().GetPath().endsWith(QStringLiteral("/20270101.KYL")));
    QCOMPARE(f.view->Model().GetRecordCount(), qint64(0));
    QCOMPARE(hints.size(), 2);
    // The selection hint goes out first and the refresh after it, so other views can take over the
    // new day before contents are reloaded.
    QCOMPARE(hints[0][1].toInt(), HINT_SELECTION);
    QCOMPARE(hints[1][1].toInt(), HINT_REFRESH);

    // Back restores the context it recorded and refreshes.
    f.host.context = f.host.pushed.takeLast();
    Q_EMIT f.doc.UpdateAllViews(nullptr, HINT_REFRESH, 0);
    QCOMPARE(f.view->Model().GetPath(), f.TodayPath());
    QCOMPARE(f.view->Model().GetRecordCount(), qint64(5));

    // The command steps a day just as the key does, and adds a history record too. With the step
    // back there are two records, the second holding 1 January.
    QVERIFY(f.view->OnCmdMsg(ID_FILTER_NEXT));
    PressKeys(*f.view, QStringLiteral("Ctrl+PgUp"));
    QCOMPARE(CLogModel::UnpackDate(f.host.context.m_state[0]), kToday);
    QCOMPARE(f.host.pushed.size(), 2);
    QCOMPARE(CLogModel::UnpackDate(f.host.pushed[1].m_state[0]), QDate(2027, 1, 1));
    QCOMPARE(f.view->Model().GetPath(), f.TodayPath());
}

void TestLogView::firstDayFromTheLastLogFile_data()
{
    QTest::addColumn<QString>("lastLogFile");
    QTest::addColumn<QDate>("date");
    QTest::newRow("none") << "" << kToday;
    QTest::newRow("written today") << "/l/20240315.KYL" << QDate(2024, 3, 15);
    QTest::newRow("month 13") << "/l/20241315.KYL" << kToday;
    QTest::newRow("day 99") << "/l/20240399.KYL" << kToday;
    QTest::newRow("no separator") << "20240315.KYL" << kToday;
}

// With no day in the context, the view takes the one named by the last log file, or today when
// that name holds no valid date.
void TestLogView::firstDayFromTheLastLogFile()
{
    QFETCH(QString, lastLogFile);
    LogViewFixture f(QStringLiteral("first"), 0);
    // The fixture has already loaded today, so the day is cleared to -1 and the initial update is
    // run again with the new source.
    f.host.context.m_state[0] = -1;
    f.view->SetLastLogFileSource([lastLogFile] { return lastLogFile; });
    f.view->OnInitialUpdate();
    QTEST(CLogModel::UnpackDate(f.host.context.m_state[0]), "date");
    QTEST(f.view->GetDate(), "date");
    // A day the view holds already stays.
    f.host.context.m_state[0] = CLogModel::PackDate(QDate(2020, 6, 1));
    f.view->OnInitialUpdate();
    QCOMPARE(f.view->GetDate(), QDate(2020, 6, 1));
}

void TestLogView::copyOfThreeLines()
{
    LogViewFixture f(QStringLiteral("copy"), 20);
    PressKeys(*f.view, QStringLiteral("Down Down Space Shift+Down Shift+Down"));
    QVERIFY(f.Enabled(ID_EDIT_COPY));
    QVERIFY(f.view->OnCmdMsg(ID_EDIT_COPY));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("00000002\r\n00000003\r\n00000004\r\n"));
    // The copy shows the wait state once, and a depth of 0 means that it was ended again.
    QCOMPARE(f.ui->waitCount, 1);
    QCOMPARE(f.ui->waitDepth, 0);

    // A drag selects the same way.
    const int lh = f.view->GetLineHeight();
    f.Mouse(QEvent::MouseButtonPress, 3 + 5 * lh + 1);
    f.Mouse(QEvent::MouseMove, 3 + 7 * lh + 1);
    f.Mouse(QEvent::MouseButtonRelease, 3 + 7 * lh + 1);
    QVERIFY(f.view->OnCmdMsg(ID_EDIT_COPY));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("00000005\r\n00000006\r\n00000007\r\n"));
    // Shift+click extends from the anchor.
    f.Mouse(QEvent::MouseButtonPress, 3 + 3 * lh + 1, Qt::ShiftModifier);
    f.Mouse(QEvent::MouseButtonRelease, 3 + 3 * lh + 1, Qt::ShiftModifier);
    QCOMPARE(f.view->Model().m_nSelStart, qint64(3));
    QCOMPARE(f.view->Model().m_nSelEnd, qint64(5));
}

void TestLogView::emptyOrMissingFile()
{
    LogViewFixture f(QStringLiteral("empty"), 30);
    PressKeys(*f.view, QStringLiteral("Shift+PgDn"));
    // The next day has no file: the selection of the old one must not reach into it.
    QVERIFY(f.view->OnCmdMsg(ID_FILTER_NEXT));
    QVERIFY(!f.view->Model().HasRecords());
    // The first pass has a day without a file. The second, after the refresh at the end of the
    // loop, has a file with no bytes. Both must behave alike.
    for (int pass = 0; pass < 2; ++pass) {
        // A marker: it must survive the copy below, as an empty selection may not clear what the
        // user had on the clipboard.
        QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
        for (unsigned int id : {ID_EDIT_COPY, ID_EDIT_SELECT_ALL, ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW})
            QVERIFY2(!f.Enabled(id), qPrintable(QString::number(id)));
        // The view still takes the command as handled although it is disabled and changes nothing.
        QVERIFY(f.view->OnCmdMsg(ID_EDIT_SELECT_ALL));
        QVERIFY(f.view->OnCmdMsg(ID_EDIT_COPY));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QDir(vm::test::TempDir()).filePath("empty.pdf"));
        QVERIFY(!f.view->PrintTo(printer, false));
        QVERIFY(!f.view->PrintTo(printer, true));
        // Every key keeps the caret on line 0.
        PressKeys(*f.view, QStringLiteral("Down PgDn End Ctrl+End Shift+End"));
        QCOMPARE(f.view->Model().m_nCaret, qint64(0));
        QCOMPARE(f.view->GetTopLine(), qint64(0));
        // Painting with no records must work too; the picture itself is not looked at.
        f.view->grab();
        // Then an empty file.
        QFile(f.settings.LogFileDirectory + "20270101.KYL").open(QIODevice::WriteOnly);
        Q_EMIT f.doc.UpdateAllViews(nullptr, HINT_REFRESH, 0);
    }
    // Stepping to another day stays possible, or the user could not leave a day without records.
    QVERIFY(f.Enabled(ID_FILTER_NEXT));
}

// OnTimer is called by hand, so each scroll step happens at a known point and does not depend on
// the clock.
void TestLogView::mouseDragScrollsBeyondThePane()
{
    LogViewFixture f(QStringLiteral("drag"), 1000);
    CLogView& timer = *f.view;
    const int lh = f.view->GetLineHeight();
    const int h = f.view->viewport()->height();
    f.Mouse(QEvent::MouseButtonPress, 3 + 5 * lh + 1);
    QCOMPARE(f.view->Model().m_nCaret, qint64(5));

    // Below the pane: one line at once, then the timer goes on.
    f.Mouse(QEvent::MouseMove, h + 5);
    QCOMPARE(f.view->GetTopLine(), qint64(1));
    QVERIFY(f.view->IsAutoScrolling());
    QCOMPARE(f.view->Model().m_nSelStart, qint64(5));
    QCOMPARE(f.view->Model().m_nSelEnd, f.view->LineAt(h - 1));
    // A further move outside leaves scrolling to the timer.
    f.Mouse(QEvent::MouseMove, h + 10);
    QCOMPARE(f.view->GetTopLine(), qint64(1));
    timer.OnTimer(1, 0);
    QCOMPARE(f.view->GetTopLine(), qint64(2));
    // Far below, it pages.
    f.Mouse(QEvent::MouseMove, h + 25 + 1);
    timer.OnTimer(1, 0);
    QCOMPARE(f.view->GetTopLine(), qint64(41));
    QCOMPARE(f.view->Model().m_nSelEnd, f.view->LineAt(h - 1));
    // Back inside the pane the timer stops.
    f.Mouse(QEvent::MouseMove, 3 + 2 * lh + 1);
    QVERIFY(!f.view->IsAutoScrolling());
    // The caret is the line under the pointer, 41 + 2 = 43.
    QCOMPARE(f.view->Model().m_nCaret, qint64(43));
    // Above the pane it scrolls back.
    f.Mouse(QEvent::MouseMove, -3);
    QCOMPARE(f.view->GetTopLine(), qint64(40));
    f.Mouse(QEvent::MouseMove, -30);
    timer.OnTimer(1, 0);
    QCOMPARE(f.view->GetTopLine(), qint64(1));
    QCOMPARE(f.view->Model().m_nSelStart, qint64(1));
    QCOMPARE(f.view->Model().m_nSelEnd, qint64(5));
    f.Mouse(QEvent::MouseButtonRelease, -30);
    QVERIFY(!f.view->IsAutoScrolling());
    // After the release the view no longer follows the mouse.
    f.Mouse(QEvent::MouseMove, h + 50);
    QCOMPARE(f.view->GetTopLine(), qint64(1));
}

void TestLogView::tinyPaneNeverBreaks()
{
    LogViewFixture f(QStringLiteral("tiny"), 100);
    for (const int lines : {0, 1}) {
        const int chrome = f.view->height() - f.view->viewport()->height();
        // Four pixels are less than the six of margin and give no visible line at all; the other
        // height holds exactly one.
        f.view->resize(400, chrome + (lines == 0 ? 4 : 6 + f.view->GetLineHeight()));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(f.view->GetVisibleLines(), lines);
        PressKeys(*f.view, QStringLiteral("PgDn PgDn Down Ctrl+End PgUp Up Ctrl+Home PgDn"));
        QVERIFY(f.view->GetTopLine() >= 0);
        // Whatever the keys did, the top line has to lie within the limits for this height and the
        // caret on a record.
        QVERIFY(f.view->GetTopLine() <= CLogModel::MaxTop(100, lines));
        QVERIFY(f.view->Model().m_nCaret >= 0 && f.view->Model().m_nCaret < 100);
        f.view->grab();
    }
    // One line on the page still pages by a line.
    PressKeys(*f.view, QStringLiteral("Ctrl+Home PgDn"));
    QCOMPARE(f.view->GetTopLine(), qint64(1));
    PressKeys(*f.view, QStringLiteral("PgDn"));
    QCOMPARE(f.view->GetTopLine(), qint64(2));
}

void TestLogView::printsPagesToPdf()
{
    LogViewFixture f(QStringLiteral("print"), 250);
    const QString pdf = QDir(vm::test::TempDir()).filePath("log.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    QVERIFY(f.Enabled(ID_FILE_PRINT));
    QVERIFY(f.view->PrintTo(printer, false));
    // Measured for the printer and not the screen, as the two differ in resolution and so in line
    // height.
    const QFontMetrics fm(f.view->viewport()->font(), &printer);
    const int perPage = CLogModel::LinesPerPage(printer.height(), fm.lineSpacing());
    // Guards the comparison below against a degenerate page that holds hardly any lines.
    QVERIFY(perPage > 10);
    QCOMPARE(PdfPages(pdf), CLogModel::PageCount(250, perPage));

    // The selection only; then a page range.
    PressKeys(*f.view, QStringLiteral("Shift+Down Shift+Down"));
    QVERIFY(f.view->PrintTo(printer, true));
    QCOMPARE(PdfPages(pdf), 1);
    // Page 2 alone is printed, into the same file, so the count is that of the last print.
    QVERIFY(f.view->PrintTo(printer, false, 2, 2));
    QCOMPARE(PdfPages(pdf), 1);

    // A page lower than the header still prints a line on each page.
    QPrinter small(QPrinter::HighResolution);
    small.setOutputFormat(QPrinter::PdfFormat);
    small.setOutputFileName(pdf);
    small.setPageSize(QPageSize(QSizeF(60, 12), QPageSize::Millimeter));
    small.setPageMargins(QMarginsF(0, 0, 0, 0));
    // Confirms that the case is reached: seven line heights are more than this page has. One line
    // per page then makes three pages of the three selected records.
    QVERIFY(QFontMetrics(f.view->viewport()->font(), &small).lineSpacing() * 7 > small.height());
    QVERIFY(f.view->PrintTo(small, true));
    QCOMPARE(PdfPages(pdf), 3);
}

void TestLogView::paintsSelectionAndCaret()
{
    LogViewFixture f(QStringLiteral("paint"), 100);
    // The stored mask is read at the initial update; a mask too long for the store is not used.
    CProfile::Instance().WriteProfileString(QStringLiteral("Settings"), QStringLiteral("LogMask"),
                                            QString(256, u'x'));
    // Replaces the fixture's source by the one that reads the stored setting, so the length limit
    // is tested on that way too.
    f.view->SetMaskSource([] { return CLogModel::ReadDisplayMask(CProfile::Instance()); });
    f.view->OnInitialUpdate();
    QCOMPARE(CLogModel::DisplayMask(), CLogModel::DefaultMask());
    PressKeys(*f.view, QStringLiteral("Down Space Shift+Down Shift+Down"));
    f.view->resize(500, f.view->height());
    QCoreApplication::sendPostedEvents();
    // The first painting formats the lines and so finds the widest one; until then there is no
    // width for the horizontal bar.
    QImage image = f.view->viewport()->grab().toImage();
    // Lines wider than the pane, once painted, bring the horizontal bar.
    QTRY_VERIFY(f.view->horizontalScrollBar()->maximum() > 0);
    // Taken again, because the first picture was made before the horizontal bar had its range.
    image = f.view->viewport()->grab().toImage();
    if (qEnvironmentVariableIsSet("VM_LOG_GRAB"))
        image.save(qEnvironmentVariable("VM_LOG_GRAB"));
    const int lh = f.view->GetLineHeight();
    const QColor highlight = f.view->palette().color(QPalette::Highlight);
    // Looks for a colour within one text row, leaving out the leftmost four pixels. Black is
    // matched by low lightness, as smoothed glyph edges are seldom pure black; other colours must
    // match exactly.
    auto rowHas = [&](int row, const QColor& colour) {
        for (int y = 3 + row * lh; y < 3 + (row + 1) * lh; ++y)
            for (int x = 4; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (colour == Qt::black ? c.lightness() < 80 : c == colour)
                    return true;
            }
        return false;
    };
    QVERIFY(!rowHas(0, highlight));
    QVERIFY(rowHas(1, highlight));
    QVERIFY(rowHas(3, highlight));
    QVERIFY(!rowHas(4, highlight));
    QVERIFY(rowHas(4, Qt::black));
    // Scrolling right moves the text.
    PressKeys(*f.view, QStringLiteral("Shift+Right"));
    // With Shift the key goes to the far right; Left alone then comes back by a single step.
    QCOMPARE(f.view->horizontalScrollBar()->value(), f.view->horizontalScrollBar()->maximum());
    PressKeys(*f.view, QStringLiteral("Left"));
    QCOMPARE(f.view->horizontalScrollBar()->value(),
             f.view->horizontalScrollBar()->maximum() - f.view->horizontalScrollBar()->singleStep());
    // Puts the short mask back, since the default one set here is kept by the class and not by the
    // view.
    CLogModel::SetDisplayMask(QStringLiteral("xxxxxxxx"));
}

// The date pane: the first day from the log file written last (today when its name holds no valid
// date), a day chosen in the field stored in the screen's context with a refresh, and a day the
// context gets from elsewhere shown in the field.
void TestLogView::filterPaneFollowsTheDay_data()
{
    QTest::addColumn<QString>("lastLogFile");
    QTest::addColumn<QDate>("first");

    QTest::newRow("last file") << "/var/log/velmorant/20260305.KYL" << QDate(2026, 3, 5);
    QTest::newRow("no file yet") << "" << kToday;
    QTest::newRow("month 13") << "/logs/20261305.KYL" << kToday;
    QTest::newRow("no folder") << "20260305.KYL" << kToday;
}

// Builds the pane without a log view, so each hint counted comes from the pane or from the test
// itself.
void TestLogView::filterPaneFollowsTheDay()
{
    QFETCH(QString, lastLogFile);
    QFETCH(QDate, first);

    vm::test::CScopedFakeUi ui;
    CSettings settings;
    CVelmorantDoc doc{vm::test::AppState()};
    CLogHost host;
    CNoCommands commands;
    const ScreenViewArgs args{host, doc, commands, theDataMgr(), settings, VIEW_LOG};
    CLogFilterView pane(args);
    // Both sources must be in place before the initial update, which picks the first day from
    // them.
    pane.SetLastLogFileSource([lastLogFile] { return lastLogFile; });
    pane.SetToday([] { return kToday; });
    QSignalSpy updates(&doc, &CVelmorantDoc::UpdateAllViews);
    pane.OnInitialUpdate();
    QCOMPARE(pane.GetFieldDate(), first);
    QCOMPARE(host.context.m_state[0], CLogModel::PackDate(first));
    // Choosing the first day sends one refresh, after which a log view can load that day from the
    // context.
    QCOMPARE(updates.size(), 1);
    QCOMPARE(updates.at(0).at(1).toInt(), HINT_REFRESH);
    QVERIFY(!pane.Field().GetValueText().isEmpty());
    // The day is shown beside the caption, and the print header says it too.
    pane.SetCaption(QStringLiteral("Keyvaro Log for:"));
    QCOMPARE(pane.GetDescription(), QStringLiteral("Keyvaro Log for: ") + pane.Field().GetValueText());

    // The user picks another day.
    updates.clear();
    // Forty days back lands in an earlier month: 5 March 2026 becomes 24 January, and 31 December
    // becomes 21 November.
    const QDate picked = first.addDays(-40);
    pane.Field().GetPopupCalendar()->setSelectedDate(picked);
    QCOMPARE(host.context.m_state[0], CLogModel::PackDate(picked));
    QCOMPARE(updates.size(), 1);
    // The pane names itself as the sender, which lets receivers tell its own hint from those of
    // others.
    QCOMPARE(updates.at(0).at(0).value<QObject*>(), &pane);

    // The view stepped the day: the pane shows it and refreshes nothing itself.
    updates.clear();
    host.context.m_state[0] = CLogModel::PackDate(QDate(2027, 1, 1));
    Q_EMIT doc.UpdateAllViews(nullptr, HINT_SELECTION, 0);
    QCOMPARE(pane.GetFieldDate(), QDate(2027, 1, 1));
    // The one hint counted is the one emitted above. Had the pane answered with another, view and
    // pane could go on refreshing each other.
    QCOMPARE(updates.size(), 1);
}

VM_GUI_TEST_MAIN(TestLogView)
#include "tst_logview.moc"
