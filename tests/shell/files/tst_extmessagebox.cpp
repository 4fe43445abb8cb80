/*
 * Tests the message box on two levels. Layout cases call BuildMessageBoxTemplate with fixed
 * metrics and a fixed measurer, so that rectangles, ids and answers can be compared with numbers
 * worked out by hand. Dialog cases open the box through ExtMessageBox, CExtUiServices or
 * CErrorInformation, and a modal watch that is set up before the blocking call checks and closes
 * it from the event loop. Help requests land in the shared list m_opened, so a case that counts
 * them has to clear the list first.
 */
#include "platform/settings.h"
#include "platform/ui/help.h"
#include "shell/appservices.h"
#include "shell/files/dlgtemplate.h"
#include "shell/files/errorinformation.h"
#include "shell/files/extmessagebox.h"
#include "shell/files/extuiservices.h"
#include "shell/files/support/dialogdriver.h"
#include "ui/support/guitest.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <thread>

namespace {

// Six pixels a character; lines of 13 pixels, as many as the width needs.
class CFixedMeasurer final : public IEmbMeasurer
{
public:
    QSize MeasureWrapped(const QString& text, int nMaxWidth) const override
    {
        // The division rounds up: 120 characters are 720 pixels, which at a width of 600 gives
        // (720 + 599) / 600 = 2 lines, so 600 x 26. Empty text skips the division and measures 0 x
        // 0. For other text nMaxWidth is the divisor and must be above zero.
        const int pixels = static_cast<int>(text.size()) * 6;
        const int lines = text.isEmpty() ? 0 : (pixels + nMaxWidth - 1) / nMaxWidth;
        return QSize(std::min(pixels, nMaxWidth), lines * 13);
    }
    // The whole string counts, with the & of a mnemonic: "&Suppress this message" has 22
    // characters and so measures 132 pixels.
    int MeasureLine(const QString& text) const override { return static_cast<int>(text.size()) * 6; }
};

// Base units 8 x 16, a screen 1000 wide (text at most 600 wide), 32-pixel icons.
EmbMetrics Metrics()
{
    // A dialog unit is a quarter of baseX and an eighth of baseY, so with these values it is 2
    // pixels both ways and the expected unit sizes are half the pixel sizes. Changing a value here
    // shifts the numbers in the geometry rows.
    EmbMetrics m;
    m.baseX = 8;
    m.baseY = 16;
    m.screenWidth = 1000;
    m.iconSize = QSize(32, 32);
    return m;
}

// The labels are loaded before the layout is built and handed to it, so the English flag has to be
// picked out of the style here as well as passed on within it.
CEmbLayout Build(unsigned int style, const QString& text = QStringLiteral("Hello"))
{
    return BuildMessageBoxTemplate(style, text, EmbCaption(),
                                   CEmbLabels::Load((style & EMB_ENGLISHLABELS) != 0), Metrics(),
                                   CFixedMeasurer());
}

// Keeps the order of the buttons, which is their order from left to right, so a comparison with
// the expected list also catches swapped buttons.
QList<int> Ids(const CEmbLayout& box)
{
    return QList<int>(box.buttons.begin(), box.buttons.end());
}

QStringList ButtonLabels(const CEmbLayout& box)
{
    QStringList labels;
    // Relies on each id in buttons having an item in the template, because the pointer from Find
    // is used directly.
    for (int id : box.buttons)
        labels.append(box.tmpl.Find(id)->text);
    return labels;
}

// Every button 40 x 12, 44 apart, the row centred under the text and inside the box.
void VerifyRow(const CEmbLayout& box)
{
    // A failed check leaves only this function, not the test that called it. The callers therefore
    // run it as their last step, where nothing after it depends on the result.
    const QSize size = box.tmpl.size;
    QVERIFY(size.height() >= kEmbMinHeight);
    const DlgItem* first = box.tmpl.Find(box.buttons.front());
    // The gap of 4 after the last button does not count: four buttons take 4 * 44 - 4 = 172 units.
    // In a box 184 wide the row then starts at (184 - 172) / 2 = 6.
    const int rowWidth = static_cast<int>(box.buttons.size()) * 44 - 4;
    QCOMPARE(first->rect.x(), (size.width() - rowWidth) / 2);
    int x = first->rect.x();
    for (int id : box.buttons) {
        const DlgItem* b = box.tmpl.Find(id);
        QCOMPARE(b->rect, QRect(x, first->rect.y(), 40, 12));
        // Exactly the button named by defaultId may have the default kind; a second default button
        // in the row fails here.
        QCOMPARE(b->kind, id == box.defaultId ? DlgItemKind::DefPushButton : DlgItemKind::PushButton);
        x += 44;
    }
    for (const DlgItem& item : box.tmpl.Items()) {
        QVERIFY2(QRect(QPoint(0, 0), size).contains(item.rect), qPrintable(QString::number(item.id)));
        // bottom() is the last row inside the rectangle, not the one after it: a text at y 6 with
        // height 9 has its bottom at 14, so the buttons may start at 15 at the earliest.
        if (item.kind == DlgItemKind::Text)
            QVERIFY(item.rect.bottom() < first->rect.y());
    }
}

// Opens a box in the event loop and hands it to act once it shows; returns the box's answer.
int RunBox(unsigned int messageId, unsigned int style, const QString& text,
           std::function<void(CExtMessageBoxDlg*)> act)
{
    // The watch must stay in a variable until the box has closed, since destroying it ends the
    // polling. ExtMessageBox blocks in an event loop of its own, and that loop is what fires the
    // timer, so the watch has to be running before the call.
    const auto watch = filestest::WhenModal([act](QWidget* w) {
        auto* box = qobject_cast<CExtMessageBoxDlg*>(w);
        QVERIFY(box);
        act(box);
    });
    // Returns only when the box has closed, so act has to close it. The answer is passed on whole,
    // with the check box bit still in it.
    return ExtMessageBox(messageId, style, nullptr, text);
}

} // namespace

// Qt Test runs the private slots as cases in the order of their declaration, after initTestCase. A
// slot named like another with _data added supplies its rows, and the case runs once for each of
// them.
class TestExtMessageBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Records the address instead of opening a browser, and reports success. The function
        // holds this, so it may be called only while the test object lives.
        CHelp::SetUrlOpener([this](const QUrl& url) {
            m_opened.append(url);
            return true;
        });
        // Both values are fixed before the first case runs, so that no later case depends on what
        // the settings held before.
        theSettings().LaunchHelp = true;
        theSettings().PopupHelpID = false;
    }

    // The low four bits of the style choose the set of buttons, and the bits from 0x100 up to
    // 0xF00 give the default button, counted from zero. The ids are 1 OK, 2 Cancel, 3 Abort, 4
    // Retry, 5 Ignore, 6 Yes, 7 No, 11 Continue, 12 Yes to All, 13 No to All and 300 Help.
    void buttons_data()
    {
        QTest::addColumn<unsigned int>("style");
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<int>("defaultId");
        // The cancel answer follows from the buttons: 2 where there is a Cancel button, 1 where OK
        // stands alone or with Help, and none where the user has to choose, as with Yes and No.
        QTest::addColumn<int>("cancel"); // -1: Esc and Close leave the box open
        using L = QList<int>;
        QTest::newRow("0 ok") << MB_OK << L{1} << QStringList{"OK"} << 1 << 1;
        QTest::newRow("1 ok cancel") << MB_OKCANCEL << L{1, 2} << QStringList{"OK", "Cancel"} << 1 << 2;
        QTest::newRow("2 abort retry ignore")
            << MB_ABORTRETRYIGNORE << L{3, 4, 5} << QStringList{"&Abort", "&Retry", "&Ignore"} << 3 << -1;
        QTest::newRow("3 yes no cancel")
            << MB_YESNOCANCEL << L{6, 7, 2} << QStringList{"&Yes", "&No", "Cancel"} << 6 << 2;
        // Each to-all button stands right after its own Yes or No, so it shifts the places of
        // those that follow. This matters for the default number, which counts the buttons as
        // shown.
        QTest::newRow("3 with both to-all")
            << (MB_YESNOCANCEL | EMB_YESTOALL | EMB_NOTOALL) << L{6, 12, 7, 13, 2}
            << QStringList{"&Yes", "Yes to &All", "&No", "No to A&ll", "Cancel"} << 6 << 2;
        QTest::newRow("4 yes no") << MB_YESNO << L{6, 7} << QStringList{"&Yes", "&No"} << 6 << -1;
        // The second button is Yes to All here, not No, so MB_DEFBUTTON2 makes 12 the default.
        QTest::newRow("4 both to-all, second default")
            << (MB_YESNO | EMB_YESTOALL | EMB_NOTOALL | MB_DEFBUTTON2) << L{6, 12, 7, 13}
            << QStringList{"&Yes", "Yes to &All", "&No", "No to A&ll"} << 12 << -1;
        QTest::newRow("4 no to all only")
            << (MB_YESNO | EMB_NOTOALL) << L{6, 7, 13} << QStringList{"&Yes", "&No", "No to A&ll"} << 6 << -1;
        QTest::newRow("5 retry cancel")
            << MB_RETRYCANCEL << L{4, 2} << QStringList{"&Retry", "Cancel"} << 4 << 2;
        QTest::newRow("8 continue abort")
            << EMB_CONTINUEABORT << L{11, 3} << QStringList{"&Continue", "&Abort"} << 11 << -1;
        // Windows itself uses type 6 for Cancel, Try Again and Continue. This box does not take it
        // over and falls back to a single OK, as it does for the highest value, 15.
        QTest::newRow("6 unknown type is ok") << 6u << L{1} << QStringList{"OK"} << 1 << 1;
        QTest::newRow("15 unknown type is ok") << 15u << L{1} << QStringList{"OK"} << 1 << 1;
        QTest::newRow("to-all flags ignored elsewhere")
            << (MB_OKCANCEL | EMB_YESTOALL | EMB_NOTOALL) << L{1, 2} << QStringList{"OK", "Cancel"} << 1 << 2;
        QTest::newRow("help follows")
            << (MB_OKCANCEL | MB_HELP) << L{1, 2, 300} << QStringList{"OK", "Cancel", "&Help"} << 1 << 2;
        // 0x500 is number 5 counted from zero, so the sixth button. This is the fullest row, and
        // Help is its last button and can be the default too.
        QTest::newRow("sixth button default")
            << (MB_YESNOCANCEL | EMB_YESTOALL | EMB_NOTOALL | MB_HELP | 0x500u) << L{6, 12, 7, 13, 2, 300}
            << QStringList{"&Yes", "Yes to &All", "&No", "No to A&ll", "Cancel", "&Help"} << 300 << 2;
        QTest::newRow("third default") << (MB_ABORTRETRYIGNORE | MB_DEFBUTTON3) << L{3, 4, 5}
                                       << QStringList{"&Abort", "&Retry", "&Ignore"} << 5 << -1;
        // MB_DEFBUTTON3 asks for number 2 where only number 0 exists. A number past the last
        // button selects the first one, not the nearest.
        QTest::newRow("default beyond count")
            << (MB_OK | MB_DEFBUTTON3) << L{1} << QStringList{"OK"} << 1 << 1;
        QTest::newRow("default beyond count 2")
            << (MB_YESNO | MB_DEFBUTTON3) << L{6, 7} << QStringList{"&Yes", "&No"} << 6 << -1;
        // The same six buttons have the numbers 0 to 5, so 6 is the first number out of range and
        // the default goes back to Yes.
        QTest::newRow("default number 6 and above")
            << (MB_YESNOCANCEL | EMB_YESTOALL | EMB_NOTOALL | MB_HELP | 0x600u) << L{6, 12, 7, 13, 2, 300}
            << QStringList{"&Yes", "Yes to &All", "&No", "No to A&ll", "Cancel", "&Help"} << 6 << 2;
        // These button texts are the same with and without the flag. The rows of checkBox_data
        // hold the texts that do change with it.
        QTest::newRow("english labels")
            << (MB_ABORTRETRYIGNORE | MB_HELP | EMB_ENGLISHLABELS) << L{3, 4, 5, 300}
            << QStringList{"&Abort", "&Retry", "&Ignore", "&Help"} << 3 << -1;
    }

    void buttons()
    {
        QFETCH(unsigned int, style);
        QFETCH(QList<int>, ids);
        const CEmbLayout box = Build(style);
        QCOMPARE(Ids(box), ids);
        QTEST(ButtonLabels(box), "labels");
        QTEST(box.defaultId, "defaultId");
        QFETCH(int, cancel);
        // No id is negative, so -1 can stand for an empty result without hiding a real answer.
        QCOMPARE(box.CancelResult().value_or(-1), cancel);
        // The close button has to be enabled exactly when there is a cancel answer; otherwise
        // closing the window would end the box without a result.
        QCOMPARE(box.CloseEnabled(), cancel != -1);
        // The Cancel button takes the cancel path; Help never closes the box; the others answer
        // with their ids.
        for (int id : ids) {
            const std::optional<int> result = box.ClickResult(id, false);
            if (id == IDCANCEL)
                QCOMPARE(result, std::optional(IDCANCEL));
            else if (id == IDHELP_BUTTON)
                QVERIFY(!result);
            else
                QCOMPARE(result, std::optional(id));
        }
        // IDOK + 99 is 100, which is no button in any of the rows. An unknown id must give no
        // answer rather than be passed through as a result.
        QVERIFY(!box.ClickResult(IDOK + 99, false));
        QCOMPARE(box.caption, QStringLiteral("Velmorant"));
        VerifyRow(box);
    }

    // The answer of a ticked box is the button's id with the check box bit set: 0x02000000 for the
    // "tell" box and 0x01000000 for the "ask" box. With "ask" and Yes this is 0x01000000 | 6 =
    // 0x01000006.
    void checkBox_data()
    {
        QTest::addColumn<unsigned int>("style");
        QTest::addColumn<unsigned int>("bit");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("ticked"); // the answer of button with the box ticked
        QTest::addColumn<int>("cancel");
        QTest::newRow("none") << MB_OK << 0u << QString() << false << 1 << 1 << 1;
        // Without a check box the start state must be dropped; otherwise the answer could carry a
        // tick that the user never saw.
        QTest::newRow("checked without a box")
            << (MB_OK | EMB_CHECKED) << 0u << QString() << false << 1 << 1 << 1;
        // The ticked and cancel columns differ on purpose: clicking OK carries the bit, while
        // leaving the same box by Esc answers a plain 1.
        QTest::newRow("tell, ok") << (MB_OK | EMB_DONTTELLAGAIN) << EMB_DONTTELLAGAIN
                                  << QStringLiteral("&Suppress this message") << false << 1 << 0x02000001
                                  << 1;
        QTest::newRow("tell, english")
            << (MB_OK | EMB_DONTTELLAGAIN | EMB_ENGLISHLABELS) << EMB_DONTTELLAGAIN
            << QStringLiteral("Don't tell me again") << false << 1 << 0x02000001 << 1;
        QTest::newRow("ask, yes") << (MB_YESNO | EMB_DONTASKAGAIN) << EMB_DONTASKAGAIN
                                  << QStringLiteral("&Don't ask me again") << false << 6 << 0x01000006 << -1;
        QTest::newRow("ask, english")
            << (MB_YESNO | EMB_DONTASKAGAIN | EMB_ENGLISHLABELS) << EMB_DONTASKAGAIN
            << QStringLiteral("Don't ask me again") << false << 7 << 0x01000007 << -1;
        // A box has room for one check box. When both flags are set "ask" wins, for the label as
        // well as for the bit in the answer.
        QTest::newRow("both: ask only")
            << (MB_YESNO | EMB_DONTASKAGAIN | EMB_DONTTELLAGAIN) << EMB_DONTASKAGAIN
            << QStringLiteral("&Don't ask me again") << false << 7 << 0x01000007 << -1;
        QTest::newRow("starts ticked")
            << (MB_OKCANCEL | EMB_DONTTELLAGAIN | EMB_CHECKED) << EMB_DONTTELLAGAIN
            << QStringLiteral("&Suppress this message") << true << 1 << 0x02000001 << 2;
        // Cancelling must not store a choice, so the Cancel button answers 2 even when the box is
        // ticked.
        QTest::newRow("cancel button never carries the bit")
            << (MB_OKCANCEL | EMB_DONTASKAGAIN) << EMB_DONTASKAGAIN << QStringLiteral("&Don't ask me again")
            << false << 2 << 2 << 2;
        QTest::newRow("continue") << (EMB_CONTINUEABORT | EMB_DONTASKAGAIN) << EMB_DONTASKAGAIN
                                  << QStringLiteral("&Don't ask me again") << false << 11 << 0x0100000B << -1;
    }

    void checkBox()
    {
        QFETCH(unsigned int, style);
        QFETCH(unsigned int, bit);
        QFETCH(int, button);
        const CEmbLayout box = Build(style);
        QCOMPARE(box.checkBit, bit);
        QTEST(box.bChecked, "checked");
        const DlgItem* check = box.tmpl.Find(IDC_EMB_CHECK);
        QCOMPARE(check != nullptr, bit != 0);
        if (check) {
            QTEST(check->text, "label");
            QCOMPARE(check->kind, DlgItemKind::CheckBox);
            // Under the button row, 8 high, and the box ends 3 below it.
            const DlgItem* first = box.tmpl.Find(box.buttons.front());
            // The button is 12 high and a gap of 8 follows, which makes the 20. For the plain OK
            // box with "Hello" the row is at 24, the check box at 44 and the box 44 + 8 + 3 = 55
            // high.
            QCOMPARE(check->rect.topLeft(), QPoint(8, first->rect.y() + 20));
            QCOMPARE(check->rect.height(), 8);
            QCOMPARE(box.tmpl.size.height(), check->rect.y() + 8 + 3);
        }
        QCOMPARE(box.ClickResult(button, false), std::optional(button));
        // The tick is passed in as an argument, so the answer depends on the state at the click
        // and not on bChecked, which is just the start state.
        QTEST(box.ClickResult(button, true).value_or(-1), "ticked");
        QTEST(box.CancelResult().value_or(-1), "cancel");
        VerifyRow(box);
    }

    // Both results are in dialog units, and the conversion from pixels drops the remainder: two
    // lines of 13 pixels give (26 + 5) * 8 / 16 = 15. A single OK button needs 40 + 12 = 52 units,
    // so a short text does not decide the width.
    void geometry_data()
    {
        QTest::addColumn<unsigned int>("style");
        QTest::addColumn<QString>("text");
        // A wide text without an icon reaches the right edge of the box, 6 + 306 = 312. With an
        // icon 3 more units follow it: 31 + 287 + 3 = 321.
        QTest::addColumn<QRect>("textRect");
        QTest::addColumn<QSize>("size");
        // "Hello": 30 x 13 pixels -> (30 + 12) * 4 / 8 = 21 wide, (13 + 5) * 8 / 16 = 9 high.
        QTest::newRow("one line") << MB_OK << QStringLiteral("Hello") << QRect(6, 6, 21, 9) << QSize(52, 42);
        // Empty: no text, and still the least height.
        QTest::newRow("empty") << MB_OK << QString() << QRect(6, 6, 6, 2) << QSize(52, 40);
        // Icon 32 x 32 pixels -> 16 x 16 units; the text moves right by 25.
        QTest::newRow("icon") << (MB_OK | MB_ICONQUESTION) << QStringLiteral("Hello") << QRect(31, 6, 21, 9)
                              << QSize(55, 49);
        // 120 characters: 720 pixels, two lines of 600 -> 306 x 19 units.
        QTest::newRow("two lines") << MB_YESNO << QString(120, QLatin1Char('x')) << QRect(6, 6, 306, 15)
                                   << QSize(312, 48);
        // With an icon the lines are 562 wide: 287 units.
        QTest::newRow("two lines, icon") << (MB_YESNO | MB_ICONHAND) << QString(120, QLatin1Char('x'))
                                         << QRect(31, 6, 287, 15) << QSize(321, 49);
        // Four buttons: a row of 172, a box of 184.
        QTest::newRow("wide row") << (MB_YESNO | EMB_YESTOALL | EMB_NOTOALL) << QStringLiteral("Hello")
                                  << QRect(6, 6, 21, 9) << QSize(184, 42);
        // "&Suppress this message": 132 pixels -> (132 + 44) * 4 / 8 = 88; the box 96 wide.
        QTest::newRow("check box") << (MB_OK | EMB_DONTTELLAGAIN) << QStringLiteral("Hello")
                                   << QRect(6, 6, 21, 9) << QSize(96, 55);
        // Text longer than an item holds is cut to 1023 characters: 6138 pixels in 11 lines.
        QTest::newRow("cut text") << MB_OK << QString(3000, QLatin1Char('y')) << QRect(6, 6, 306, 74)
                                  << QSize(312, 107);
    }

    void geometry()
    {
        QFETCH(unsigned int, style);
        QFETCH(QString, text);
        const CEmbLayout box = Build(style, text);
        const DlgItem* t = box.tmpl.Find(IDC_EMB_TEXT);
        QVERIFY(t);
        QTEST(t->rect, "textRect");
        QTEST(box.tmpl.size, "size");
        // An item holds 1023 characters at most. The text is cut before it is measured, so the
        // size fits what is shown and not the full message.
        QCOMPARE(t->text, text.left(1023));
        QCOMPARE(box.tmpl.Find(IDC_EMB_ICON) != nullptr, (style & MB_ICONMASK) != 0);
        if (const DlgItem* icon = box.tmpl.Find(IDC_EMB_ICON))
            QCOMPARE(icon->rect, QRect(6, 6, 16, 16));
        VerifyRow(box);
    }

    void longCheckLabelWidensBox()
    {
        // Replaces just the label that EMB_DONTASKAGAIN shows. The control gets a third more than
        // the measured text, so 540 pixels become 720, as 132 become 176 for the shorter label.
        CEmbLabels labels = CEmbLabels::Load(false);
        labels.texts[static_cast<std::size_t>(EmbLabel::AskCheck)] = QString(90, QLatin1Char('d'));
        const CEmbLayout box = BuildMessageBoxTemplate(MB_OKCANCEL | EMB_DONTASKAGAIN, QStringLiteral("Hi"),
                                                       EmbCaption(), labels, Metrics(), CFixedMeasurer());
        // 540 pixels -> 720 * 4 / 8 = 360 units, the box 368 wide, the row still centred.
        QCOMPARE(box.tmpl.Find(IDC_EMB_CHECK)->rect.width(), 360);
        // The check box starts at x 8, and the box must grow to hold it: 8 + 360 = 368. The two
        // buttons alone would need far less.
        QCOMPARE(box.tmpl.size.width(), 368);
        VerifyRow(box);
    }

    // The system's box is chosen only when system modal meets a stop or exclamation icon. A
    // question icon with the same flag keeps the program's own box, and a check box flag does not
    // change the choice.
    void flags_data()
    {
        QTest::addColumn<unsigned int>("style");
        QTest::addColumn<bool>("beep");
        QTest::addColumn<bool>("systemBox");
        QTest::addColumn<unsigned int>("icon");
        QTest::newRow("plain") << MB_OK << true << false << 0u;
        QTest::newRow("no beep") << (MB_OK | MB_ICONHAND | EMB_NOBEEP) << false << false << MB_ICONHAND;
        QTest::newRow("stop, system modal")
            << (MB_OK | MB_ICONHAND | MB_SYSTEMMODAL) << true << true << MB_ICONHAND;
        QTest::newRow("exclamation, system modal")
            << (MB_YESNO | MB_ICONEXCLAMATION | MB_SYSTEMMODAL | EMB_DONTASKAGAIN) << true << true
            << MB_ICONEXCLAMATION;
        QTest::newRow("question, system modal")
            << (MB_OK | MB_ICONQUESTION | MB_SYSTEMMODAL) << true << false << MB_ICONQUESTION;
        QTest::newRow("information") << (MB_OK | MB_ICONINFORMATION) << true << false << MB_ICONINFORMATION;
        // An icon value with no picture of its own gives nIcon 0, so later code sees the same as
        // for a style without an icon.
        QTest::newRow("unknown icon shows none") << (MB_OK | 0x50u) << true << false << 0u;
    }

    void flags()
    {
        QFETCH(unsigned int, style);
        const CEmbLayout box = Build(style);
        QTEST(box.bBeep, "beep");
        QTEST(box.bSystemBox, "systemBox");
        QTEST(box.nIcon, "icon");
        // bSystemModal simply follows the flag, unlike bSystemBox: the question row has the first
        // set and the second clear.
        QCOMPARE(box.tmpl.bSystemModal, (style & MB_SYSTEMMODAL) != 0);
    }

    void templateHoldsTwentyItems()
    {
        CDlgTemplate t;
        for (int i = 0; i < CDlgTemplate::kMaxItems; ++i)
            QVERIFY(t.AddItem(DlgItemKind::PushButton, i, QRect(), QString(2000, QLatin1Char('z'))));
        // The refusal must leave the template as it was, which the count of 20 confirms. The texts
        // of 2000 characters were accepted but cut to 1023.
        QVERIFY(!t.AddItem(DlgItemKind::PushButton, 99, QRect(), QString()));
        QCOMPARE(t.Items().size(), std::size_t(20));
        QCOMPARE(t.Items().back().text.size(), 1023);
    }

    void mapping()
    {
        // Mapping to pixels rounds to the nearest, halves upwards: 6 * 7 / 4 = 10.5 becomes 11 and
        // 12 * 15 / 8 = 22.5 becomes 23. The odd base units are needed to see this, since 8 x 16
        // divides without a remainder.
        QCOMPARE(MapDialogRect(QRect(6, 6, 40, 12), 7, 15), QRect(11, 11, 70, 23));
        QCOMPARE(MapDialogSize(QSize(52, 42), 8, 16), QSize(104, 84));
    }

    // --- The real dialog -----------------------------------------------------------------------------

    void dialogTickAndOk()
    {
        const int result = RunBox(
            0, MB_OK | EMB_DONTTELLAGAIN | EMB_NOBEEP, QStringLiteral("Saved."), [](CExtMessageBoxDlg* box) {
                QCOMPARE(box->windowTitle(), QStringLiteral("Velmorant"));
                QVERIFY(box->CheckBox());
                QCOMPARE(box->CheckBox()->text(), QStringLiteral("&Suppress this message"));
                QVERIFY(box->focusWidget() == box->Button(IDOK));
                filestest::SaveShot(*box, QStringLiteral("msgbox-ok-tell"));
                box->CheckBox()->click();
                // Return goes to the dialog, not to a button, so it is the default button that
                // answers. The tick has to come first to be in the result, 0x02000000 | 1.
                QTest::keyClick(box, Qt::Key_Return);
            });
        QCOMPARE(result, 0x02000001);
    }

    void dialogEscape_data()
    {
        QTest::addColumn<unsigned int>("style");
        QTest::addColumn<int>("answer"); // -1: Esc leaves the box open
        QTest::addColumn<bool>("closeButton");
        // The box starts ticked, yet Esc answers a plain 1: the cancel path leaves the bit out
        // even where its answer is OK.
        QTest::newRow("ok, ticked") << (MB_OK | EMB_DONTTELLAGAIN | EMB_CHECKED) << 1 << true;
        QTest::newRow("ok cancel") << (MB_OKCANCEL | EMB_DONTASKAGAIN | EMB_CHECKED) << 2 << true;
        QTest::newRow("yes no") << MB_YESNO << -1 << false;
        QTest::newRow("abort retry ignore") << (MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION) << -1 << false;
        QTest::newRow("continue abort") << EMB_CONTINUEABORT << -1 << false;
    }

    void dialogEscape()
    {
        QFETCH(unsigned int, style);
        QFETCH(int, answer);
        QFETCH(bool, closeButton);
        bool stayed = false;
        const int result =
            RunBox(0, style | EMB_NOBEEP, QStringLiteral("Go on?"), [&](CExtMessageBoxDlg* box) {
                QCOMPARE(box->windowFlags().testFlag(Qt::WindowCloseButtonHint), closeButton);
                // Esc and close are tried one after the other. Where a cancel answer exists Esc
                // has already ended the box, and where none exists both have to be ignored for the
                // box to stay visible.
                QTest::keyClick(box, Qt::Key_Escape);
                box->close();
                stayed = box->isVisible();
                // A box that stayed open still has to be ended, or RunBox would not return. Its
                // answer is then the last button's id, which is why the result is not compared in
                // that case.
                if (stayed)
                    box->Button(box->Layout().buttons.back())->click();
            });
        QCOMPARE(stayed, answer == -1);
        if (answer != -1)
            QCOMPARE(result, answer);
    }

    void dialogHelp()
    {
        m_opened.clear();
        // The message id is 0x30000 plus the error number, so 0x30005 leads to the help entry of
        // error 5. The button and F1 each open help once, and neither may close the box.
        const int result = RunBox(0x30005, MB_YESNO | MB_HELP | EMB_NOBEEP, QStringLiteral("Sure?"),
                                  [](CExtMessageBoxDlg* box) {
                                      box->Button(IDHELP_BUTTON)->click();
                                      QVERIFY(box->isVisible());
                                      QTest::keyClick(box, Qt::Key_F1);
                                      QVERIFY(box->isVisible());
                                      box->Button(IDNO)->click();
                                  });
        QCOMPARE(result, IDNO);
        QCOMPARE(m_opened.size(), 2);
        QCOMPARE(m_opened.at(0).fragment(), QStringLiteral("error-5"));
        // Without a message id, help opens the contents.
        m_opened.clear();
        RunBox(0, MB_OK | MB_HELP | EMB_NOBEEP, QStringLiteral("Note"), [](CExtMessageBoxDlg* box) {
            box->Button(IDHELP_BUTTON)->click();
            box->Button(IDOK)->click();
        });
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened.at(0).fragment(), QStringLiteral("contents"));
    }

    // A box opened from inside another keeps its own state; the outer one answers as before.
    void nestedBoxes()
    {
        int inner = 0;
        const int outer = RunBox(0, MB_YESNOCANCEL | EMB_DONTASKAGAIN | EMB_NOBEEP, QStringLiteral("Outer"),
                                 [&](CExtMessageBoxDlg* box) {
                                     // Ticked before the inner box opens, so that the checks can
                                     // show both directions: the inner box does not take over the
                                     // tick, and the outer one does not lose it.
                                     box->CheckBox()->click();
                                     // This runs inside the outer watch's callback. The new watch
                                     // remembers the outer box as the window already open and
                                     // skips it, so only the inner box is handed on.
                                     inner = RunBox(0, MB_OKCANCEL | EMB_DONTTELLAGAIN | EMB_NOBEEP,
                                                    QStringLiteral("Inner"), [](CExtMessageBoxDlg* in) {
                                                        QVERIFY(!in->CheckBox()->isChecked());
                                                        QCOMPARE(in->Text(), QStringLiteral("Inner"));
                                                        in->CheckBox()->click();
                                                        in->Button(IDOK)->click();
                                                    });
                                     QCOMPARE(box->Text(), QStringLiteral("Outer"));
                                     QVERIFY(box->CheckBox()->isChecked());
                                     QCOMPARE(box->CheckBox()->text(), QStringLiteral("&Don't ask me again"));
                                     box->Button(IDNO)->click();
                                 });
        QCOMPARE(inner, 0x02000001);
        QCOMPARE(outer, 0x01000007);
    }

    // A message longer than the box holds is cut, and the box stays on the screen.
    void longTextStaysOnScreen()
    {
        // A word longer than a line, then more words than the box holds.
        QString text = QString(300, QLatin1Char('w')) + QLatin1Char(' ');
        // The words alone come to more than 2400 characters, so the text is cut well before its
        // end. The varying numbers give the lines different lengths.
        for (int i = 0; i < 400; ++i)
            text += QStringLiteral("word%1 ").arg(i);
        RunBox(0, MB_OK | MB_ICONHAND | EMB_NOBEEP, text, [&](CExtMessageBoxDlg* box) {
            QCOMPARE(box->Text(), text.left(1023));
            const QRect screen = box->screen()->availableGeometry();
            QVERIFY(box->width() <= screen.width());
            // The box being narrow enough is not sufficient: the text control, with its word of
            // 300 letters, has to end inside it too.
            QVERIFY(box->TextControl()->geometry().right() < box->width());
            filestest::SaveShot(*box, QStringLiteral("msgbox-long"));
            box->Button(IDOK)->click();
        });
    }

    // A stop or exclamation icon in a system-modal box: the system's plain box answers instead,
    // without the program's check box.
    void systemModalBox()
    {
        QStringList buttons;
        bool plain = false;
        // RunBox cannot serve here, since it accepts just the program's own dialog, while this
        // case expects a QMessageBox.
        const auto watch = filestest::WhenModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            plain = box != nullptr && w->findChild<QCheckBox*>() == nullptr;
            if (!box)
                return;
            QAbstractButton* no = nullptr;
            for (QAbstractButton* b : box->buttons()) {
                buttons.append(b->text().remove(QLatin1Char('&')));
                // The button is found by its standard role, because its text can differ with the
                // platform and the language.
                if (box->standardButton(b) == QMessageBox::No)
                    no = b;
            }
            no->click();
        });
        const int result =
            ExtMessageBox(0, MB_YESNO | MB_ICONHAND | MB_SYSTEMMODAL | EMB_DONTASKAGAIN | EMB_NOBEEP, nullptr,
                          QStringLiteral("The link failed."));
        QVERIFY(plain);
        QCOMPARE(buttons.size(), 2);
        // The plain box has no tick to report, so the answer is the bare id although the style
        // asked for the check box.
        QCOMPARE(result, IDNO);
    }

    // Makes no checks of its own beyond the box opening. Without VM_SHOT_DIR it just opens and
    // closes each box. The first button is used to close, as Help stands last and would leave the
    // box open.
    void shots()
    {
        struct Shot
        {
            const char* name;
            unsigned int style;
            const char* text;
        };
        for (const Shot& s : {Shot{"msgbox-yesno-all",
                                   MB_YESNO | EMB_YESTOALL | EMB_NOTOALL | MB_ICONQUESTION | MB_DEFBUTTON2,
                                   "Replace the trunk definitions of trunk 12?"},
                              Shot{"msgbox-error-info", MB_OK | MB_ICONHAND | EMB_DONTASKAGAIN | MB_HELP,
                                   "The intercom number must be between 1 and 31."},
                              Shot{"msgbox-ari", MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION,
                                   "The Keyvaro refused the message.\n\nAbort, retry or ignore?"}}) {
            RunBox(0, s.style | EMB_NOBEEP, QString::fromLatin1(s.text), [&](CExtMessageBoxDlg* box) {
                filestest::SaveShot(*box, QString::fromLatin1(s.name));
                box->Button(box->Layout().buttons.front())->click();
            });
        }
    }

    // --- The UI services of the program -----------------------------------------------------------

    void servicesStyleAndResults_data()
    {
        QTest::addColumn<MsgButtons>("buttons");
        QTest::addColumn<unsigned int>("type");
        // The declined column is the answer for a question that could not be put to the user. It
        // is the choice that does not go ahead: Cancel where there is one, else No or Abort, and
        // Ok only where nothing else exists.
        QTest::addColumn<MsgResult>("declined");
        QTest::newRow("ok") << MsgButtons::Ok << MB_OK << MsgResult::Ok;
        QTest::newRow("ok cancel") << MsgButtons::OkCancel << MB_OKCANCEL << MsgResult::Cancel;
        QTest::newRow("yes no") << MsgButtons::YesNo << MB_YESNO << MsgResult::No;
        QTest::newRow("yes no cancel") << MsgButtons::YesNoCancel << MB_YESNOCANCEL << MsgResult::Cancel;
        QTest::newRow("retry cancel") << MsgButtons::RetryCancel << MB_RETRYCANCEL << MsgResult::Cancel;
        QTest::newRow("abort retry ignore")
            << MsgButtons::AbortRetryIgnore << MB_ABORTRETRYIGNORE << MsgResult::Abort;
    }

    void servicesStyleAndResults()
    {
        QFETCH(MsgButtons, buttons);
        QFETCH(unsigned int, type);
        QFETCH(MsgResult, declined);
        QCOMPARE(CExtUiServices::StyleOf(buttons, MsgIcon::None), type);
        QCOMPARE(CExtUiServices::StyleOf(buttons, MsgIcon::Stop), type | MB_ICONHAND);
        QCOMPARE(CExtUiServices::StyleOf(buttons, MsgIcon::Exclamation), type | MB_ICONEXCLAMATION);
        QCOMPARE(CExtUiServices::Declined(buttons), declined);
        // Each button of the box answers as itself, with or without the check box bit.
        const QHash<int, MsgResult> answers{{IDOK, MsgResult::Ok},         {IDCANCEL, MsgResult::Cancel},
                                            {IDABORT, MsgResult::Abort},   {IDRETRY, MsgResult::Retry},
                                            {IDIGNORE, MsgResult::Ignore}, {IDYES, MsgResult::Yes},
                                            {IDNO, MsgResult::No}};
        // Takes the ids from the layout of the same type, so that the mapping is tested with the
        // buttons that such a box can really return.
        for (int id : Build(type).buttons) {
            QCOMPARE(CExtUiServices::ResultOf(id, buttons), answers.value(id));
            // The check box bit has to be removed before the id is looked up; 0x01000006 must
            // still mean Yes.
            QCOMPARE(CExtUiServices::ResultOf(id | int(EMB_DONTASKAGAIN), buttons), answers.value(id));
        }
        // Neither 0, for no answer, nor the id of a button that these boxes lack may count as
        // consent, so both become the declined answer.
        QCOMPARE(CExtUiServices::ResultOf(0, buttons), declined);
        QCOMPARE(CExtUiServices::ResultOf(IDCONTINUE, buttons), declined);
    }

    void servicesShowTheProgramsBox()
    {
        CExtUiServices services;
        m_opened.clear();
        const auto watch = filestest::WhenModal([](QWidget* w) {
            auto* box = qobject_cast<CExtMessageBoxDlg*>(w);
            QVERIFY(box);
            QCOMPARE(box->Text(), QStringLiteral("Could not open file:\nx.vmq"));
            // The service takes the bare number 2153 and adds the base 0x30000 itself; a caller
            // must not add it beforehand.
            QCOMPARE(box->GetMessageId(), 0x30000u + 2153u);
            QVERIFY(box->IconControl());
            QVERIFY(!box->CheckBox());
            QTest::keyClick(box, Qt::Key_F1);
            box->Button(IDRETRY)->click();
        });
        QCOMPARE(services.MessageBox(QStringLiteral("Could not open file:\nx.vmq"), MsgButtons::RetryCancel,
                                     MsgIcon::Stop, 2153),
                 MsgResult::Retry);
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened.at(0).fragment(), QStringLiteral("messages"));

        // Asked from another thread it shows nothing and declines.
        MsgResult answer = MsgResult::Yes;
        // The answer starts as Yes, so No afterwards proves that the call returned it. This thread
        // waits in join and runs no event loop meanwhile, so a call that waited for the main
        // thread would never come back.
        std::thread worker(
            [&] { answer = services.MessageBox(QStringLiteral("?"), MsgButtons::YesNo, MsgIcon::None, 0); });
        worker.join();
        QCOMPARE(answer, MsgResult::No);
    }

    // --- Help/Error Information ---------------------------------------------------------------------

    void errorInformation_data()
    {
        // The stored value is the earlier one, reversed if the box was clicked: an error
        // suppressed before and then clicked, as in the row for 8, ends up reported again.
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("suppressed");
        QTest::addColumn<bool>("tick"); // click the check box once
        QTest::addColumn<unsigned int>("icon");
        QTest::addColumn<QString>("label"); // empty: no check box
        QTest::addColumn<bool>("stored");
        QTest::newRow("stop, suppressed by the user")
            << 5 << false << true << MB_ICONSTOP << QStringLiteral("&Suppress this message") << true;
        QTest::newRow("stop, left as it was")
            << 0 << false << false << MB_ICONSTOP << QStringLiteral("&Suppress this message") << false;
        QTest::newRow("exclamation, suppressed before, unticked")
            << 8 << true << true << MB_ICONEXCLAMATION << QStringLiteral("&Don't ask me again") << false;
        QTest::newRow("exclamation, still suppressed")
            << 26 << true << false << MB_ICONEXCLAMATION << QStringLiteral("&Don't ask me again") << true;
        QTest::newRow("13 asks") << 13 << false << true << MB_ICONEXCLAMATION
                                 << QStringLiteral("&Don't ask me again") << true;
        QTest::newRow("23 asks") << 23 << false << false << MB_ICONEXCLAMATION
                                 << QStringLiteral("&Don't ask me again") << false;
        // This error cannot be suppressed from the dialog, so an empty label stands for a missing
        // check box and the stored value stays false.
        QTest::newRow("28 offers no box") << 28 << false << false << MB_ICONSTOP << QString() << false;
    }

    void errorInformation()
    {
        QFETCH(int, error);
        QFETCH(bool, suppressed);
        QFETCH(bool, tick);
        QFETCH(QString, label);
        // Each row has its own settings object, so what one row suppresses cannot reach the next.
        CSettings settings;
        CAppServices services(settings);
        services.SetErrorSuppressed(error, suppressed);
        // The report is what gives CErrorInformation something to show. The error's suppression is
        // set before it, so the box also has to open for an error that is already suppressed.
        services.ReportValidationError(error, QStringLiteral("Error number %1.").arg(error), false);
        CErrorInformation info(services);
        // Starts as true, so that the false checked below can only come from the second call
        // inside the callback.
        bool reentered = true;
        const auto watch = filestest::WhenModal([&](QWidget* w) {
            auto* box = qobject_cast<CExtMessageBoxDlg*>(w);
            QVERIFY(box);
            QCOMPARE(box->Text(), QStringLiteral("Error number %1.").arg(error));
            QCOMPARE(box->GetMessageId(), 0x30000u + unsigned(error));
            QTEST(box->Layout().nIcon, "icon");
            QCOMPARE(box->CheckBox() != nullptr, !label.isEmpty());
            if (box->CheckBox()) {
                QCOMPARE(box->CheckBox()->text(), label);
                QCOMPARE(box->CheckBox()->isChecked(), suppressed);
                if (tick)
                    box->CheckBox()->click();
            }
            QVERIFY(info.IsOpen());
            // Asks for the dialog again while it is open. The call has to return false at once
            // rather than open a second box over the first.
            reentered = info.Show(nullptr);
            box->Button(IDOK)->click();
        });
        QVERIFY(info.Show(nullptr));
        QVERIFY(!reentered);
        QVERIFY(!info.IsOpen());
        QTEST(services.IsErrorSuppressed(error), "stored");
        // The choice has to reach the settings as well as the running services; otherwise it would
        // be lost with the services object.
        QTEST(settings.IsErrorSuppressed(error), "stored");
        // Showing the error uses it up: the last number goes back to -1, and the next Show returns
        // false without opening anything.
        QCOMPARE(services.GetLastErrorNumber(), -1);
        // Nothing is waiting any more.
        QVERIFY(!info.Show(nullptr));
    }

private:
    // Filled by the opener from initTestCase and kept from case to case, in the order in which
    // help was asked for.
    QList<QUrl> m_opened;
};

VM_GUI_TEST_MAIN(TestExtMessageBox)
#include "tst_extmessagebox.moc"
