// The command-line console: Auto NXT's follow-up command, the prompt line that stays last, Enter on a
// history line sending it again, the input limit, the saved file byte for byte, printing to PDF,
// and commands reaching the emulator in the order they were typed.
#include "common/teststate.h"
#include "tools/console/cmdlineedit.h"
#include "tools/console/cmdlineview.h"
#include "tools/console/consoleprint.h"
#include "tools/console/multilinelistbox.h"
#include "tools/support/grab.h"
#include "tools/support/toolslink.h"

#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/ui/commands.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPrinter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A console on the given data manager, laid out and shown.
struct CConsole
{
    explicit CConsole(CKYDataMgr& dm, CVelmorantDoc& doc) : view(dm, settings, doc)
    {
        view.resize(640, 420);
        view.OnInitialUpdate();
        view.show();
    }

    // The trailing empty prompt row is included, so an untouched console gives one empty string
    // and the row counts expected in the tests are one more than the lines of history.
    QStringList Rows() const
    {
        QStringList out;
        const CConsoleHistoryModel& model = view.List()->Model();
        for (int i = 0; i < model.rowCount(); ++i)
            out.append(model.Row(i).text);
        return out;
    }

    // SetText replaces whatever stood in the input line; only Return is sent as a key event. The
    // event is handled before this returns, so a caller can look at the history straight away,
    // while answers from the emulator come later and have to be waited for.
    void Type(const QString& text)
    {
        view.Edit()->setFocus();
        view.Edit()->SetText(text);
        QTest::keyClick(view.Edit(), Qt::Key_Return);
    }

    // Must stay declared before the view, whose constructor takes it: members are built in this
    // order and destroyed in reverse, so the settings outlive the view.
    CSettings settings;
    CCmdLineView view;
};

// Spells out the expected file content low byte first, whatever the byte order of the host, and
// without a byte order mark. The euro sign U+20AC, for example, gives AC 20.
QByteArray Utf16Le(const QString& text)
{
    QByteArray out;
    for (const QChar ch : text) {
        out.append(static_cast<char>(ch.unicode() & 0xFF));
        out.append(static_cast<char>(ch.unicode() >> 8));
    }
    return out;
}

} // namespace

// The slots share no fixture. Those that need a console build their own, either offline with the
// fake UI or connected through CToolsLink; the two data-driven slots test free functions and need
// neither.
class TestCmdLineView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void autoNextCommand_data();
    void autoNextCommand();
    void promptLineStaysLastAndEnterResendsAHistoryLine();
    void inputHoldsOneMessage();
    void saveIsByteExactAndReportsFailure();
    void printsToPdf();
    void pagination_data();
    void pagination();
    void helpIdsOfTheControls();
    void wrapAndNoWrap();
    void autoNxtFollowsAContinuedAnswer();
    void commandsSentWhileBusyReachTheKeyvaroInOrder();
};

// The part before the colon is kept when the colon's index lies between 1 and the alpha size, both
// included. In "ABCD:1" it is 4, still within a size of 4; in "ABCDEFG:X" it is 7, which gives a
// plain NXT at size 4 but keeps the prefix at size 8. A colon at index 0 leaves no prefix to keep.
void TestCmdLineView::autoNextCommand_data()
{
    QTest::addColumn<QString>("last");
    QTest::addColumn<int>("alphaSize");
    QTest::addColumn<QString>("next");
    QTest::newRow("colon inside") << "AB:CD1" << 4 << "AB:NXT";
    QTest::newRow("colon at alpha size") << "ABCD:1" << 4 << "ABCD:NXT";
    QTest::newRow("colon past alpha size") << "ABCDEFG:X" << 4 << "NXT";
    QTest::newRow("colon first") << ":X" << 4 << "NXT";
    QTest::newRow("no colon") << "STATUS" << 4 << "NXT";
    QTest::newRow("longer alpha size") << "ABCDEFG:X" << 8 << "ABCDEFG:NXT";
}

void TestCmdLineView::autoNextCommand()
{
    QFETCH(QString, last);
    QFETCH(int, alphaSize);
    QFETCH(QString, next);
    QCOMPARE(NextAutoCommand(last, alphaSize), next);
    // Only an ampersand at the very end marks an answer as continued; one further forward does not
    // count, and an empty answer has to be handled without looking at a last character.
    QVERIFY(AnswerContinues(QStringLiteral("&")));
    QVERIFY(AnswerContinues(QStringLiteral("more&")));
    QVERIFY(!AnswerContinues(QString()));
    QVERIFY(!AnswerContinues(QStringLiteral("& done")));
}

void TestCmdLineView::promptLineStaysLastAndEnterResendsAHistoryLine()
{
    vm::test::CScopedFakeUi ui;
    CKYDataMgr dm{vm::test::AppState()};
    CVelmorantDoc doc{vm::test::AppState()};
    CConsole c(dm, doc);
    QCOMPARE(c.Rows(), QStringList{QString()});

    c.Type(QStringLiteral("X")); // too short: stays in the input line
    // A refused line keeps its text so that the user can go on typing, and it leaves no trace in
    // the history.
    QCOMPARE(c.view.Edit()->GetText(), QStringLiteral("X"));
    QCOMPARE(dm.GetCommandHistoryCount(), 0);

    c.Type(QStringLiteral("AB:CD1"));
    c.Type(QStringLiteral("ST 2"));
    QCOMPARE(c.Rows(), (QStringList{"AB:CD1", "ST 2", ""}));
    QVERIFY(c.view.Edit()->GetText().isEmpty());

    // Selecting a line puts it into the input line; Enter on it sends it again.
    c.view.List()->setFocus();
    // Making a row current is enough to copy its text to the input line; nothing is sent until
    // Enter.
    c.view.List()->setCurrentIndex(c.view.List()->Model().index(0, 0));
    QCOMPARE(c.view.Edit()->GetText(), QStringLiteral("AB:CD1"));
    toolstest::GrabToPng(c.view, QStringLiteral("console_selected"));
    QTest::keyClick(c.view.List(), Qt::Key_Return);
    // Sending again appends a copy above the prompt line and leaves the old row where it was, so
    // two commands become three.
    QCOMPARE(c.Rows(), (QStringList{"AB:CD1", "ST 2", "AB:CD1", ""}));
    QCOMPARE(dm.GetPendingCommandText(), QStringLiteral("AB:CD1"));
    QCOMPARE(dm.GetCommandHistoryCount(), 3);

    // Clear leaves only the prompt line; the flags of the menu are the view's.
    c.view.OnContextCommand(CCmdLineView::ID_CLP_CLEAR_HISTORY);
    QCOMPARE(c.Rows(), QStringList{QString()});
    QCOMPARE(dm.GetCommandHistoryCount(), 0);
}

void TestCmdLineView::inputHoldsOneMessage()
{
    vm::test::CScopedFakeUi ui;
    CKYDataMgr dm{vm::test::AppState()};
    CVelmorantDoc doc{vm::test::AppState()};
    CConsole c(dm, doc);
    CCmdLineEdit& edit = *c.view.Edit();
    const int max = edit.GetMaxLength();
    QCOMPARE(max, static_cast<int>(CMessage::MaxData));

    // A paste longer than a message is cut, and the user is told.
    QApplication::clipboard()->setText(QString(max + 500, QLatin1Char('A')));
    edit.setFocus();
    edit.paste();
    QCOMPARE(edit.GetText().size(), max);
    QCOMPARE(ui->shown.size(), 1);
    // The message has to name the limit in plain digits, without group separators.
    QVERIFY(ui->shown.first().text.contains(QString::number(max)));
    // Typing at the limit adds nothing.
    QTest::keyClick(&edit, Qt::Key_B);
    QCOMPARE(edit.GetText().size(), max);

    // The longest line goes out whole.
    QTest::keyClick(&edit, Qt::Key_Return);
    QCOMPARE(dm.GetCommandHistoryCount(), 1);
    // Compared with the full limit, so a line that fills the input must not lose its last
    // characters on the way into the history.
    QCOMPARE(dm.GetCommandHistoryLine(0).size(), max);

    // A character outside the 8-bit set counts once, as it travels.
    QCOMPARE(CCmdLineEdit::MessageLength(QString::fromUtf8("a\xF0\x9F\x98\x80"
                                                           "b")),
             3);
    // Two message characters are three QChars here. Cutting by QChar would split the surrogate
    // pair and leave half a character.
    QCOMPARE(CCmdLineEdit::CutToMessageLength(QString::fromUtf8("a\xF0\x9F\x98\x80"
                                                                "b"),
                                              2),
             QString::fromUtf8("a\xF0\x9F\x98\x80"));
}

void TestCmdLineView::saveIsByteExactAndReportsFailure()
{
    vm::test::CScopedFakeUi ui;
    CKYDataMgr dm{vm::test::AppState()};
    CVelmorantDoc doc{vm::test::AppState()};
    CConsole c(dm, doc);
    // The second line mixes a character that fits in 8 bits with one that does not, so a narrowing
    // conversion or swapped bytes would show up in the file.
    const QStringList lines{QStringLiteral("AB 1"), QString::fromUtf8("\xC3\xA9\xE2\x82\xAC x"),
                            QStringLiteral("::")};
    for (const QString& line : lines)
        c.Type(line);

    // Declared before the file opened in it, so the file is closed before the folder is removed at
    // the end of the test.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.txt"));
    QVERIFY(c.view.SaveHistoryTo(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The last line ends with CR LF too, and the empty prompt row is not written.
    QCOMPARE(file.readAll(), Utf16Le(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    QVERIFY(ui->shown.isEmpty());

    // A file that cannot be written is reported, as an open that fails is.
    const QString bad = dir.filePath(QStringLiteral("missing/history.txt"));
    QVERIFY(!c.view.SaveHistoryTo(bad));
    QCOMPARE(ui->shown.size(), 1);
    QVERIFY(ui->shown.first().text.startsWith(QStringLiteral("Could not write to file:\n") + bad));
    QVERIFY(!QFile::exists(bad));
}

void TestCmdLineView::printsToPdf()
{
    vm::test::CScopedFakeUi ui;
    CKYDataMgr dm{vm::test::AppState()};
    CVelmorantDoc doc{vm::test::AppState()};
    CConsole c(dm, doc);
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    // PDF output needs no printer installed on the machine running the test.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("empty.pdf")));
    QVERIFY(!c.view.PrintTo(printer)); // nothing to print
    CCmdUI ui1(ID_FILE_PRINT);
    // The view claims the command even with an empty history, and disables it.
    QVERIFY(c.view.OnUpdateCmdUI(ui1));
    QCOMPARE(ui1.Enabled(), std::optional<bool>(false));

    for (int i = 0; i < 150; ++i)
        c.Type(QStringLiteral("LINE %1").arg(i));
    // 1500 letters without a space, so for most of its length this line offers no word break to
    // wrap at.
    c.Type(QString(3000 / 2, QLatin1Char('W')) + QStringLiteral(" end"));
    CCmdUI ui2(ID_FILE_PRINT_PREVIEW);
    QVERIFY(c.view.OnUpdateCmdUI(ui2));
    QVERIFY(!ui2.Enabled().has_value()); // left to the command gate

    const QString pdf = dir.filePath(QStringLiteral("history.pdf"));
    printer.setOutputFileName(pdf);
    QVERIFY(c.view.PrintTo(printer));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("%PDF"));
    // 151 lines do not fit one page.
    QVERIFY(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page ") +
                bytes.count("/Type /Page>") >=
            2);
}

// The starts are the index of the first line on each page. With a body of 25, two lines of 10 fit
// and a third would make 30, so it opens page two at index 2. No lines at all still give one page.
void TestCmdLineView::pagination_data()
{
    QTest::addColumn<QList<int>>("heights");
    QTest::addColumn<int>("bodyHeight");
    QTest::addColumn<QList<int>>("starts");
    QTest::newRow("no lines") << QList<int>{} << 25 << QList<int>{0};
    QTest::newRow("one page") << QList<int>{10, 10} << 25 << QList<int>{0};
    QTest::newRow("two pages") << QList<int>{10, 10, 10} << 25 << QList<int>{0, 2};
    // A line taller than the body gets a page to itself; a page takes at least one line, or the
    // paging would never move on.
    QTest::newRow("tall line first") << QList<int>{100, 10} << 25 << QList<int>{0, 1};
    QTest::newRow("tall line inside") << QList<int>{10, 100, 10} << 25 << QList<int>{0, 1, 2};
    // With a negative body height nothing fits, and the same rule puts one line on each page.
    QTest::newRow("no body") << QList<int>{10, 10} << -50 << QList<int>{0, 1};
}

void TestCmdLineView::pagination()
{
    QFETCH(QList<int>, heights);
    QFETCH(int, bodyHeight);
    QFETCH(QList<int>, starts);
    ConsolePrintLayout layout;
    layout.lineHeight = 10;
    // The body height goes in as the bottom edge, with the layout's remaining fields left at their
    // defaults.
    layout.printBottom = bodyHeight;
    const std::vector<int> got =
        PaginateConsoleLines(std::vector<int>(heights.begin(), heights.end()), layout);
    QCOMPARE(QList<int>(got.begin(), got.end()), starts);
    QCOMPARE(PageNumberText(vm::LoadString(IDS_CLP_PRINT_PAGE), 2, 7), QStringLiteral("Page 2 of 7"));
}

void TestCmdLineView::helpIdsOfTheControls()
{
    vm::test::CScopedFakeUi ui;
    CKYDataMgr dm{vm::test::AppState()};
    CVelmorantDoc doc{vm::test::AppState()};
    CConsole c(dm, doc);
    QCOMPARE(c.view.OnHelpHitTest(QPoint(20, 20)), quint32{0x802103FB});
    QCOMPARE(c.view.OnHelpHitTest(QPoint(20, c.view.height() - 20)), quint32{0x80210416});
    QCOMPARE(GetWindowHelpId(c.view), quint32{0x28021});
    // The bar between them is the view's own.
    QCOMPARE(c.view.OnHelpHitTest(QPoint(20, c.view.height() - CCmdLineView::INPUT_HEIGHT - 3)), quint32{0});
}

void TestCmdLineView::wrapAndNoWrap()
{
    vm::test::CScopedFakeUi ui;
    CKYDataMgr dm{vm::test::AppState()};
    CVelmorantDoc doc{vm::test::AppState()};
    CConsole c(dm, doc);
    // The menu command toggles, so the current state is checked first to start with wrapping on.
    if (!c.view.GetWrapLongLines())
        c.view.OnContextCommand(CCmdLineView::ID_CLP_WRAP_LONG_LINES);
    const QString longLine = QStringLiteral("WORD ").repeated(60).trimmed();
    c.Type(QStringLiteral("SHORT"));
    c.Type(longLine);
    // Lets pending layout events run before the row heights are measured.
    QApplication::processEvents();
    CMultiLineListBox& list = *c.view.List();
    const int shortHeight = list.visualRect(list.Model().index(0, 0)).height();
    const int wrapped = list.visualRect(list.Model().index(1, 0)).height();
    // The 4 pixels allow for row height that does not grow with the number of text lines: if the
    // short row is 20 high, the wrapped one must reach 32.
    QVERIFY2(wrapped >= 2 * (shortHeight - 4),
             qPrintable(QStringLiteral("%1 %2").arg(wrapped).arg(shortHeight)));
    toolstest::GrabToPng(c.view, QStringLiteral("console_wrap"));

    c.view.OnContextCommand(CCmdLineView::ID_CLP_WRAP_LONG_LINES);
    QVERIFY(!c.view.GetWrapLongLines());
    QApplication::processEvents();
    QCOMPARE(list.visualRect(list.Model().index(1, 0)).height(), shortHeight);
    QVERIFY(list.horizontalScrollBar()->maximum() > 0); // the list scrolls to the long line
    QCOMPARE(c.Rows().last(), QString());
    toolstest::GrabToPng(c.view, QStringLiteral("console_nowrap"));
    c.view.OnContextCommand(CCmdLineView::ID_CLP_WRAP_LONG_LINES);
}

void TestCmdLineView::autoNxtFollowsAContinuedAnswer()
{
    toolstest::CToolsLink link;
    link.emu.Update([](kyemu::DeviceState& s) {
        // A script lists the answers to one command in the order they are given, so the first
        // AB:NXT gets "second part&" after a delay and the next one "last part".
        s.consoleScript[QStringLiteral("AB:CD1")] = {{QStringLiteral("first part&")}};
        s.consoleScript[QStringLiteral("AB:NXT")] = {{QStringLiteral("second part&"), 100},
                                                     {QStringLiteral("last part")}};
    });
    QString error;
    QVERIFY2(link.Connect(&error), qPrintable(error));
    // The colon in AB:CD1 is at index 2, within this size, so the follow-up keeps its prefix and
    // matches the AB:NXT script.
    theKeyvaroConfig().SetAlphaSize(4);
    CConsole c(link.dm, link.doc);
    if (!c.view.GetAutoNXT())
        c.view.OnContextCommand(CCmdLineView::ID_CLP_AUTO_NXT);

    c.Type(QStringLiteral("AB:CD1"));
    // Three commands, three answers and the prompt line. The chain ends by itself because "last
    // part" has no ampersand at its end.
    QVERIFY(QTest::qWaitFor([&] { return c.Rows().size() == 7; }, 5000));
    QCOMPARE(c.Rows(),
             (QStringList{"AB:CD1", "first part&", "AB:NXT", "second part&", "AB:NXT", "last part", ""}));
    QCOMPARE(link.emu.State().consoleCommands, (QStringList{"AB:CD1", "AB:NXT", "AB:NXT"}));
    toolstest::GrabToPng(c.view, QStringLiteral("console_autonxt"));

    // Off: an answer ending in "&" is only shown.
    c.view.OnContextCommand(CCmdLineView::ID_CLP_AUTO_NXT);
    link.emu.Update(
        [](kyemu::DeviceState& s) { s.consoleScript[QStringLiteral("MORE")] = {{QStringLiteral("more&")}}; });
    c.Type(QStringLiteral("MORE"));
    QVERIFY(QTest::qWaitFor([&] { return c.Rows().size() == 9; }, 5000));
    // A follow-up sent by mistake would need time to reach the emulator; without this pause the
    // count could be taken too early. The three commands from before plus MORE make four.
    QTest::qWait(200);
    QCOMPARE(link.emu.State().consoleCommands.size(), 4);
}

void TestCmdLineView::commandsSentWhileBusyReachTheKeyvaroInOrder()
{
    toolstest::CToolsLink link;
    link.emu.Update([](kyemu::DeviceState& s) {
        s.consoleScript[QStringLiteral("FIRST")] = {{QStringLiteral("one"), 300}};
        s.consoleScript[QStringLiteral("SECOND")] = {{QStringLiteral("two")}};
    });
    QString error;
    QVERIFY2(link.Connect(&error), qPrintable(error));
    CConsole c(link.dm, link.doc);

    // The second goes in while the first waits for its late answer.
    c.Type(QStringLiteral("FIRST"));
    // Waits until the emulator holds FIRST, so that SECOND is typed during the delay of its answer
    // and not before the first command has left.
    QVERIFY(QTest::qWaitFor(
        [&] { return link.emu.State().consoleCommands.contains(QStringLiteral("FIRST")); }, 3000));
    c.Type(QStringLiteral("SECOND"));
    QVERIFY(QTest::qWaitFor([&] { return c.Rows().size() == 5; }, 5000));
    QCOMPARE(link.emu.State().consoleCommands, (QStringList{"FIRST", "SECOND"}));
    // Commands enter the history when typed and answers when they arrive, so SECOND stands above
    // "one" although it was answered last.
    QCOMPARE(c.Rows(), (QStringList{"FIRST", "SECOND", "one", "two", ""}));
}

// Creates the application object that the widgets and the clipboard need, then runs the test slots
// in the order they are declared.
QTEST_MAIN(TestCmdLineView)
#include "tst_cmdlineview.moc"
