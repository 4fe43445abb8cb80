/*
 * Checks the status bar's panes, its four link lamps and its help areas, partly through its
 * getters and partly by reading pixels from a grabbed picture. Lamp tests feed link activity or
 * set lamps directly, then compare the lamp states and running timers as strings of four digits,
 * or the colours at the lamp centres. Tests that depend on layout or drawing build a ShownBar and
 * must check its shown flag first, since rectangles and pictures mean little before the window is
 * exposed. Each test builds its own bar, so no lamp, timer or pane text carries over.
 */
#include "common/testenv.h"
#include "link/comm.h"
#include "platform/stringtable.h"
#include "platform/ui/cmdui.h"
#include "shell/statusbar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The lamp looks, as a test reads them off the rendered bar.
enum class Look
{
    // Also the result for background and for any other colour that is neither clearly green nor
    // clearly red.
    Off,
    Lit,
    Failed,
};

Look Classify(const QColor& c)
{
    // One channel has to lead both others by more than 80, so greys and mixed colours fall
    // through. A colour of (0, 128, 0) is Lit, while (200, 200, 0) is Off because green does not
    // lead red.
    if (c.green() > c.red() + 80 && c.green() > c.blue() + 80)
        return Look::Lit;
    if (c.red() > c.green() + 80 && c.red() > c.blue() + 80)
        return Look::Failed;
    return Look::Off;
}

// "1010": lamps 1 and 3 lit; the same form for the running timers.
QString LampString(const CZdrStatusBar& bar)
{
    return QString::fromLatin1("%1%2%3%4")
        .arg(int(bar.GetLamp1()))
        .arg(int(bar.GetLamp2()))
        .arg(int(bar.GetLamp3()))
        .arg(int(bar.GetLamp4()));
}

// Gives one digit for each lamp, 1 while its timer runs. A running timer must carry its lamp's own
// number as id, since OnTimer() is told only the id.
QString TimerString(const CZdrStatusBar& bar)
{
    QString s;
    for (int lamp = 1; lamp <= 4; ++lamp) {
        const unsigned int id = bar.GetLampTimerId(lamp);
        // The text returned here can never equal a string of four digits, so the caller's
        // comparison fails and prints the wrong id.
        if (id != 0 && id != static_cast<unsigned int>(lamp))
            return QStringLiteral("bad id %1 for lamp %2").arg(id).arg(lamp);
        s += id ? QLatin1Char('1') : QLatin1Char('0');
    }
    return s;
}

// A bar laid out at its real size in a shown window; the window owns it.
struct ShownBar
{
    ShownBar()
    {
        window.resize(500, 40);
        bar = new CZdrStatusBar(&window);
        // The window has no layout, so the bar gets its place by hand.
        bar->setGeometry(0, 0, 500, CZdrStatusBar::kMinimumHeight);
        window.show();
        // Kept for the test to check, so that a window that never appeared fails there with a
        // clear cause.
        shown = QTest::qWaitForWindowExposed(&window);
    }
    CZdrStatusBar* operator->() const { return bar; }

    QWidget window;
    // A child of the window, which deletes it; it must not be deleted separately.
    CZdrStatusBar* bar = nullptr;
    bool shown = false;
};

} // namespace

class TestStatusBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void panes_data();
    void panes();
    void panesInOrderOnScreen();
    void lampMachine_data();
    void lampMachine();
    void lampTimerRunsOut();
    void lampPicture();
    void lampsRendered_data();
    void lampsRendered();
    void lampsFollowPalette();
    void indicatorTexts();
    void fit_data();
    void fit();
    void messageCoversOnlyTheMessagePane();
    void helpHitTest();
};

void TestStatusBar::panes_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<unsigned int>("id");
    QTest::addColumn<unsigned int>("style");
    QTest::addColumn<QString>("sizedTo");
    // Used only when sizedTo is empty; otherwise the expected width is measured from that text,
    // since it depends on the font.
    QTest::addColumn<int>("width"); // when not sized to a text

    using B = CZdrStatusBar;
    const QString none;
    // The message pane shares its id with the plain separators, so it can be told from them only
    // by its index and its stretch style.
    QTest::newRow("0 message") << 0 << B::ID_SEPARATOR << unsigned(B::SBPS_NOBORDERS | B::SBPS_STRETCH)
                               << none << 0;
    QTest::newRow("1 gap") << 1 << B::ID_SEPARATOR << unsigned(B::SBPS_NOBORDERS) << none << 1;
    QTest::newRow("2 log") << 2 << unsigned(ID_INDICATOR_LOG) << unsigned(B::SBPS_DISABLED) << "LOG" << 0;
    QTest::newRow("3 separator") << 3 << B::ID_SEPARATOR << unsigned(B::SBPS_NORMAL) << none << 0;
    QTest::newRow("4 mode") << 4 << unsigned(ID_INDICATOR_MODE) << unsigned(B::SBPS_NORMAL) << "Connecting..."
                            << 0;
    QTest::newRow("5 link") << 5 << unsigned(ID_INDICATOR_LINK) << unsigned(B::SBPS_DISABLED) << "KY" << 0;
    QTest::newRow("6 separator") << 6 << B::ID_SEPARATOR << unsigned(B::SBPS_NORMAL) << none << 0;
    QTest::newRow("7 lamps") << 7 << unsigned(ID_INDICATOR_LAMPS) << unsigned(B::SBPS_DISABLED) << none << 31;
    QTest::newRow("8 separator") << 8 << B::ID_SEPARATOR << unsigned(B::SBPS_NORMAL) << none << 0;
}

void TestStatusBar::panes()
{
    QFETCH(int, index);
    QFETCH(unsigned int, id);
    QFETCH(unsigned int, style);
    QFETCH(QString, sizedTo);
    QFETCH(int, width);

    CZdrStatusBar bar;
    QCOMPARE(bar.GetItemID(index), id);
    QCOMPARE(bar.GetPaneStyle(index), style);
    // The lamps pane has no text and must be exactly 31 wide, while the mode pane must be as wide
    // as "Connecting..." measures in this bar.
    const int expected = sizedTo.isEmpty() ? width : bar.MeasurePaneText(sizedTo);
    QVERIFY(expected >= 0);
    QCOMPARE(bar.GetPaneWidth(index), expected);
    // Five panes share the separator id, so only the others can be looked up from id to index.
    if (id != CZdrStatusBar::ID_SEPARATOR)
        QCOMPARE(bar.CommandToIndex(id), index);
}

void TestStatusBar::panesInOrderOnScreen()
{
    ShownBar bar;
    QVERIFY(bar.shown);
    QVERIFY(bar->height() >= CZdrStatusBar::kMinimumHeight);
    // Starts at -1 so that a first pane at x = 0 passes. QRect::right() is the last column inside
    // the rectangle, so panes may touch but not overlap.
    int right = -1;
    for (int i = 0; i < CZdrStatusBar::PANE_COUNT; ++i) {
        const QRect r = bar->GetItemRect(i);
        QVERIFY2(r.left() > right, qPrintable(QStringLiteral("pane %1").arg(i)));
        QVERIFY(r.width() >= bar->GetPaneWidth(i));
        QVERIFY(r.height() >= CZdrStatusBar::kLampPictureHeight);
        right = r.right();
    }
    // The message pane takes what the others leave.
    QVERIFY(bar->GetItemRect(CZdrStatusBar::PANE_MESSAGE).width() > 200);
    // An index on either side of the range gives an invalid rectangle instead of that of some
    // pane.
    QVERIFY(!bar->GetItemRect(-1).isValid());
    QVERIFY(!bar->GetItemRect(CZdrStatusBar::PANE_COUNT).isValid());
}

// Events: w r we re (activity: write, read, failed write, failed read), rt and ret (a read and a
// failed read that timed out), x (flags outside the four), tN (a tick of lamp N's timer).
void TestStatusBar::lampMachine_data()
{
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("lamps");
    QTest::addColumn<QString>("timers");

    // Digits run from lamp 1 on the left to lamp 4 on the right. In every row both strings are
    // equal, because a lamp is lit exactly while its timer runs.
    QTest::newRow("start") << ""
                           << "0000"
                           << "0000";
    QTest::newRow("write") << "w"
                           << "1000"
                           << "1000";
    QTest::newRow("read") << "r"
                          << "0100"
                          << "0100";
    QTest::newRow("failed write") << "we"
                                  << "0010"
                                  << "0010";
    QTest::newRow("failed read") << "re"
                                 << "0001"
                                 << "0001";
    // A time-out lights no lamp, and the error flag beside it does not change that.
    QTest::newRow("read time-outs light nothing") << "rt ret"
                                                  << "0000"
                                                  << "0000";
    QTest::newRow("other flags light nothing") << "x"
                                               << "0000"
                                               << "0000";
    QTest::newRow("tick puts the lamp out") << "w t1"
                                            << "0000"
                                            << "0000";
    // The tick names lamp 2, which is out, so lamp 1 and its timer must stay as they are.
    QTest::newRow("tick of another lamp") << "w t2"
                                          << "1000"
                                          << "1000";
    // Reports do not add up: after ten of them a single tick is enough to put the lamp out and
    // stop its timer.
    QTest::newRow("ten reports, one tick") << "w w w w w w w w w w t1"
                                           << "0000"
                                           << "0000";
    QTest::newRow("lit again after the tick") << "w t1 w"
                                              << "1000"
                                              << "1000";
    // The four reports give 1111, and the tick of timer 3 clears the third digit in both strings,
    // which leaves 1101.
    QTest::newRow("all four, one goes out") << "w r we re t3"
                                            << "1101"
                                            << "1101";
    QTest::newRow("all four go out") << "w r we re t4 t2 t1 t3"
                                     << "0000"
                                     << "0000";
    // Ids 0 and 5 lie just outside the lamps 1 to 4 and must change nothing.
    QTest::newRow("ticks of no lamp") << "w r we re t0 t5"
                                      << "1111"
                                      << "1111";
    // An early tick must not block a lamp: the write that follows still lights it and starts its
    // timer.
    QTest::newRow("stray tick before any activity") << "t1 t2 w"
                                                    << "1000"
                                                    << "1000";
}

void TestStatusBar::lampMachine()
{
    QFETCH(QString, events);
    QFETCH(QString, lamps);
    QFETCH(QString, timers);

    // No event loop runs during this test, so the bar's real timers cannot fire and every tick
    // comes from a "t" event.
    CZdrStatusBar bar;
    // Events run from left to right. The empty string of the "start" row gives no parts, so the
    // untouched bar is checked. A word such as "t3" calls OnTimer(3), and an unknown word fails
    // the row, so a typing error cannot pass unnoticed.
    for (const QString& e : events.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (e == QLatin1String("w"))
            bar.OnCommActivity(COMM_ACTIVITY_WRITE, 8);
        else if (e == QLatin1String("r"))
            bar.OnCommActivity(COMM_ACTIVITY_READ, 8);
        else if (e == QLatin1String("we"))
            bar.OnCommActivity(COMM_ACTIVITY_WRITE | COMM_ACTIVITY_ERROR, COMM_IO_ERROR);
        else if (e == QLatin1String("re"))
            bar.OnCommActivity(COMM_ACTIVITY_READ | COMM_ACTIVITY_ERROR, COMM_CHECKSUM);
        else if (e == QLatin1String("rt"))
            bar.OnCommActivity(COMM_ACTIVITY_READ, COMM_TIMEOUT);
        else if (e == QLatin1String("ret"))
            bar.OnCommActivity(COMM_ACTIVITY_READ | COMM_ACTIVITY_ERROR, COMM_TIMEOUT);
        else if (e == QLatin1String("x"))
            bar.OnCommActivity(4, 0);
        else if (e.startsWith(QLatin1Char('t')))
            bar.OnTimer(e.mid(1).toUInt());
        else
            QFAIL(qPrintable(QStringLiteral("unknown event ") + e));
    }
    QCOMPARE(LampString(bar), lamps);
    QCOMPARE(TimerString(bar), timers);
}

void TestStatusBar::lampTimerRunsOut()
{
    // A short interval keeps the test quick; here the bar's own timers put the lamps out, not
    // calls to OnTimer().
    auto bar = std::make_unique<CZdrStatusBar>(nullptr, 10ms);
    bar->OnCommActivity(COMM_ACTIVITY_READ, 8);
    bar->OnCommActivity(COMM_ACTIVITY_WRITE | COMM_ACTIVITY_ERROR, COMM_IO_ERROR);
    // Read before any events are processed, so neither timer can have fired yet. The read lights
    // lamp 2 and the failed write lamp 3.
    QCOMPARE(LampString(*bar), QStringLiteral("0110"));
    // The waiting comparison runs the event loop, which the timers need to fire.
    QTRY_COMPARE_WITH_TIMEOUT(LampString(*bar), QStringLiteral("0000"), 2000);
    QCOMPARE(TimerString(*bar), QStringLiteral("0000"));

    // Reports faster than the interval do not hold the lamp lit: the running timer is not
    // restarted, so the lamp goes out at its tick and the next report lights it again.
    bar = std::make_unique<CZdrStatusBar>(nullptr, 40ms);
    bool sawOut = false;
    QElapsedTimer elapsed;
    elapsed.start();
    while (!sawOut && elapsed.elapsed() < 2000) {
        // A report comes about every 4 ms against an interval of 40 ms. A timer restarted by each
        // report would never run out, and the loop would end at its limit of 2 seconds with sawOut
        // still false.
        bar->OnCommActivity(COMM_ACTIVITY_WRITE, 8);
        QTest::qWait(4);
        // Read straight after the wait, because the next report lights the lamp again and would
        // hide that it had gone out.
        sawOut = !bar->GetLamp1();
    }
    QVERIFY(sawOut);

    // A bar that goes while its lamps are lit leaves no timer behind.
    bar->OnCommActivity(COMM_ACTIVITY_WRITE, 8);
    bar.reset();
    QTest::qWait(30);
}

void TestStatusBar::lampPicture()
{
    CZdrStatusBar bar;
    QCOMPARE(bar.GetLampPictureX(), 0);
    bar.SetLamp1(true);
    bar.SetLamp2(true);
    // Lamps 1 and 2 are both lit here, one on the transmit side and one on the receive side, and
    // the single offset stands for the pair.
    QCOMPARE(bar.GetLampPictureX(), 28);
    bar.SetLamp1(false);
    bar.SetLamp3(true);
    // Lamp 2 stays lit while lamp 3 takes the place of lamp 1, so the move from 28 to 84 comes
    // from the transmit side alone.
    QCOMPARE(bar.GetLampPictureX(), 84);
    // A failure outranks plain activity on the same side.
    bar.SetLamp4(true);
    // Lamp 2 is still lit beside lamp 4, so the step from 84 to 70 shows that the failure takes
    // over the receive side.
    QCOMPARE(bar.GetLampPictureX(), 70);

    // The result tells whether the lamp changed. Lamp 3 is already lit, so lighting it gives false
    // and putting it out gives true; lamp numbers outside 1 to 4 give false.
    QVERIFY(!bar.SetLampState(3, true));
    QVERIFY(bar.SetLampState(3, false));
    QVERIFY(!bar.SetLampState(0, true));
    QVERIFY(!bar.SetLampState(5, true));
}

void TestStatusBar::lampsRendered_data()
{
    QTest::addColumn<int>("transmit"); // 0 none, 1 lamp 1, 2 lamp 3, 3 lamps 1 and 3
    QTest::addColumn<int>("receive");  // 0 none, 1 lamp 2, 2 lamp 4, 3 lamps 2 and 4
    QTest::addColumn<int>("txLook");
    QTest::addColumn<int>("rxLook");

    const int off = int(Look::Off), lit = int(Look::Lit), failed = int(Look::Failed);
    // Indexed by the two-bit side value: 1 is the activity lamp, 2 the failure lamp, and 3 both,
    // where the failure look wins.
    const int looks[] = {off, lit, failed, failed};
    const char* names[] = {"none", "activity", "failure", "both"};
    // Every transmit state meets every receive state, 16 rows in all, so a side that disturbs the
    // other shows up.
    for (int tx = 0; tx < 4; ++tx) {
        for (int rx = 0; rx < 4; ++rx) {
            QTest::addRow("tx %s, rx %s", names[tx], names[rx]) << tx << rx << looks[tx] << looks[rx];
        }
    }
}

void TestStatusBar::lampsRendered()
{
    QFETCH(int, transmit);
    QFETCH(int, receive);
    QFETCH(int, txLook);
    QFETCH(int, rxLook);

    ShownBar bar;
    QVERIFY(bar.shown);
    // Bit 0 sets the activity lamp and bit 1 the failure lamp: a transmit value of 3 lights lamps
    // 1 and 3, a value of 2 only lamp 3.
    bar->SetLamp1(transmit & 1);
    bar->SetLamp3(transmit & 2);
    bar->SetLamp2(receive & 1);
    bar->SetLamp4(receive & 2);
    const QImage image = bar->grab().toImage();
    // The grabbed picture is in device pixels while the pane rectangles are in logical ones, so
    // each point is scaled before it is read. At a ratio of 2, x = 10 is read at column 20.
    const qreal dpr = image.devicePixelRatio();

    const QRect pane = bar->GetItemRect(CZdrStatusBar::PANE_LAMPS);
    // The picture is centred in its pane, so the lamp positions are worked out from the pane's
    // real size on screen.
    const int left = pane.left() + (pane.width() - CZdrStatusBar::kLampPictureWidth) / 2;
    const int top = pane.top() + (pane.height() - CZdrStatusBar::kLampPictureHeight) / 2;
    const auto lookAt = [&](int x, int y) {
        return int(Classify(image.pixelColor(QPoint(qRound(x * dpr), qRound(y * dpr)))));
    };
    QCOMPARE(lookAt(left + 6, top + 6), txLook);
    // The receive lamp is drawn 14 pixels to the right of the transmit lamp, and 6 pixels in from
    // its corner is inside it.
    QCOMPARE(lookAt(left + 14 + 6, top + 6), rxLook);
    // Nothing lamp-coloured outside the picture.
    QCOMPARE(lookAt(left - 1, top + 6), int(Look::Off));
    QCOMPARE(lookAt(left + CZdrStatusBar::kLampPictureWidth, top + 6), int(Look::Off));
}

void TestStatusBar::lampsFollowPalette()
{
    ShownBar bar;
    QVERIFY(bar.shown);
    const QRect pane = bar->GetItemRect(CZdrStatusBar::PANE_LAMPS);
    const QPoint txCentre(pane.left() + (pane.width() - CZdrStatusBar::kLampPictureWidth) / 2 + 6,
                          pane.top() + (pane.height() - CZdrStatusBar::kLampPictureHeight) / 2 + 6);
    // Grabs the bar anew on every call, so the colour is the one drawn with the palette in force
    // at that moment.
    const auto colourAt = [&] {
        const QImage image = bar->grab().toImage();
        return image.pixelColor(txCentre * image.devicePixelRatio());
    };
    // No lamp is lit, so this is the colour of a lamp that is out.
    const QColor before = colourAt();
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Dark, QColor(10, 20, 200));
    bar->setPalette(pal);
    QCOMPARE_NE(colourAt(), before);
    // The exact match shows that an unlit lamp is filled with the palette's Dark colour; the check
    // before it rules out that nothing had changed.
    QCOMPARE(colourAt(), QColor(10, 20, 200));
}

void TestStatusBar::indicatorTexts()
{
    QCOMPARE(vm::LoadString(IDS_INDICATOR_LOG), QStringLiteral("LOG"));
    QCOMPARE(vm::LoadString(IDS_INDICATOR_LINK), QStringLiteral("KY"));
    QCOMPARE(vm::LoadString(IDS_MODE_ONLINE), QStringLiteral("ONLINE"));
    QCOMPARE(vm::LoadString(IDS_MODE_FILE), QStringLiteral("FILE"));
    QCOMPARE(vm::LoadString(IDS_MODE_CONNECTING), QStringLiteral("Connecting..."));

    ShownBar bar;
    QVERIFY(bar.shown);
    const QRect log = bar->GetItemRect(CZdrStatusBar::PANE_LOG);
    const auto logPixels = [&] { return bar->grab(log).toImage(); };
    // The log pane starts disabled, so this picture holds no text. It serves as the reference for
    // both the enabled and the disabled state below.
    const QImage hidden = logPixels();

    CCmdUI on(ID_INDICATOR_LOG);
    on.Enable(true);
    QVERIFY(bar->UpdatePane(on));
    QVERIFY(!(bar->GetPaneStyle(CZdrStatusBar::PANE_LOG) & CZdrStatusBar::SBPS_DISABLED));
    QCOMPARE(bar->GetPaneText(CZdrStatusBar::PANE_LOG), QStringLiteral("LOG"));
    QVERIFY(logPixels() != hidden);

    CCmdUI off(ID_INDICATOR_LOG);
    off.Enable(false);
    QVERIFY(bar->UpdatePane(off));
    QVERIFY(bar->GetPaneStyle(CZdrStatusBar::PANE_LOG) & CZdrStatusBar::SBPS_DISABLED);
    // Disabling must bring back exactly the first picture, although the pane has had its text
    // shown in between.
    QCOMPARE(logPixels(), hidden);

    CCmdUI text(ID_INDICATOR_LINK);
    text.SetText(QStringLiteral("KY2"));
    QVERIFY(bar->UpdatePane(text));
    QCOMPARE(bar->GetPaneText(CZdrStatusBar::PANE_LINK), QStringLiteral("KY2"));
    // Only a text was given, so the pane takes it but stays disabled: changing the text must not
    // enable it.
    QVERIFY(bar->GetPaneStyle(CZdrStatusBar::PANE_LINK) & CZdrStatusBar::SBPS_DISABLED);

    // An id shared by several panes names none of them, so the update is refused just as for an
    // unknown id.
    QVERIFY(!bar->UpdatePane(CCmdUI(CZdrStatusBar::ID_SEPARATOR)));
    QVERIFY(!bar->UpdatePane(CCmdUI(12345)));

    // The mode pane, sized to "Connecting...", keeps that width for the shorter mode texts.
    const int connecting = bar->GetPaneWidth(CZdrStatusBar::PANE_MODE);
    for (const unsigned int id : {IDS_MODE_FILE, IDS_MODE_ONLINE, IDS_MODE_CONNECTING}) {
        // Each text differs from the one before it, so every call has to report a change even
        // though the width stays the same.
        QVERIFY(bar->SetPaneTextFit(CZdrStatusBar::PANE_MODE, vm::LoadString(id), true));
        QCOMPARE(bar->GetPaneText(CZdrStatusBar::PANE_MODE), vm::LoadString(id));
        QCOMPARE(bar->GetPaneWidth(CZdrStatusBar::PANE_MODE), connecting);
    }
}

void TestStatusBar::fit_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("before");
    // A value of -2 takes the width of the new text instead.
    QTest::addColumn<int>("widthBefore"); // -1: the width of before
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("growOnly");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("measured"); // false: the width stays widthBefore

    const int mode = CZdrStatusBar::PANE_MODE;
    // Three pixels is no real width for this text. If an unchanged text were measured again, the
    // width would move away from 3 and the row would fail.
    QTest::newRow("same text") << mode << "ONLINE" << 3 << "ONLINE" << false << false << false;
    QTest::newRow("same text, grow only") << mode << "ONLINE" << 3 << "ONLINE" << true << false << false;
    QTest::newRow("narrower") << mode << "Connecting..." << -1 << "FILE" << false << true << true;
    // The text changes but the wider pane stays, so changed is true while measured is false.
    QTest::newRow("narrower, grow only") << mode << "Connecting..." << -1 << "FILE" << true << true << false;
    QTest::newRow("wider") << mode << "FILE" << -1 << "Connecting..." << false << true << true;
    QTest::newRow("wider, grow only") << mode << "FILE" << -1 << "Connecting..." << true << true << true;
    // The pane already has exactly the width of "ONLINE", the limit at which grow-only must not
    // change it.
    QTest::newRow("equal width, grow only") << mode << "FILE" << -2 << "ONLINE" << true << true << false;
    QTest::newRow("emptied") << mode << "FILE" << -1 << "" << false << true << true;
    QTest::newRow("message pane") << 0 << "" << 0 << "Ready for a long message" << true << true << true;
    // Expects false and a width of 0, both here and for the negative index.
    QTest::newRow("no such pane") << 9 << "" << 0 << "FILE" << false << false << false;
    QTest::newRow("negative pane") << -1 << "" << 0 << "FILE" << false << false << false;
}

void TestStatusBar::fit()
{
    QFETCH(int, index);
    QFETCH(QString, before);
    QFETCH(int, widthBefore);
    QFETCH(QString, text);
    QFETCH(bool, growOnly);
    QFETCH(bool, changed);
    QFETCH(bool, measured);

    ShownBar bar;
    QVERIFY(bar.shown);
    // The negative markers can be turned into widths only now, because measuring needs a bar.
    if (widthBefore == -1)
        widthBefore = bar->MeasurePaneText(before);
    else if (widthBefore == -2)
        widthBefore = bar->MeasurePaneText(text);
    const unsigned int id = bar->GetItemID(index);
    const unsigned int style = bar->GetPaneStyle(index);
    // Sets a starting width that need not fit the text. The text is set afterwards and must leave
    // that width alone, which the rows starting at 3 rely on.
    bar->SetPaneInfo(index, id, style, widthBefore);
    bar->SetPaneText(index, before);

    QCOMPARE(bar->SetPaneTextFit(index, text, growOnly), changed);
    const int widthAfter = measured ? bar->MeasurePaneText(text) : widthBefore;
    QCOMPARE(bar->GetPaneWidth(index), widthAfter);
    // For an index outside the range only the result and the width are defined; there is no text,
    // id or rectangle to compare.
    if (index < 0 || index >= CZdrStatusBar::PANE_COUNT)
        return;
    QCOMPARE(bar->GetPaneText(index), changed ? text : before);
    QCOMPARE(bar->GetItemID(index), id);
    QCOMPARE(bar->GetPaneStyle(index), style);
    // The pane on screen follows: the text fits inside it.
    QTRY_VERIFY(bar->GetItemRect(index).width() >= widthAfter);
    // The message pane stretches over the free space, so only the other panes have an upper limit,
    // with 8 pixels allowed around the text.
    if (index != CZdrStatusBar::PANE_MESSAGE)
        QVERIFY(bar->GetItemRect(index).width() <= widthAfter + 8);
}

void TestStatusBar::messageCoversOnlyTheMessagePane()
{
    ShownBar bar;
    QVERIFY(bar.shown);
    bar->SetPaneText(CZdrStatusBar::PANE_MESSAGE, QStringLiteral("Ready"));
    const QRect message = bar->GetItemRect(CZdrStatusBar::PANE_MESSAGE);
    const QImage ready = bar->grab(message).toImage();

    const QRect log = bar->GetItemRect(CZdrStatusBar::PANE_LOG);
    const QImage logBefore = bar->grab(log).toImage();
    // Lit before the message appears, so the check further down can tell a visible lamp from a
    // covered one.
    bar->SetLamp1(true);

    // A plain QStatusBar hides its ordinary widgets while a temporary message shows. This bar must
    // keep every pane in place and draw the message in the first one only.
    bar->showMessage(QStringLiteral("Opens a setup file"));
    QCOMPARE(bar->GetItemRect(CZdrStatusBar::PANE_MESSAGE), message);
    QVERIFY(bar->grab(message).toImage() != ready);
    // The indicators and the lamps stay in sight.
    QCOMPARE(bar->GetItemRect(CZdrStatusBar::PANE_LOG), log);
    QCOMPARE(bar->grab(log).toImage(), logBefore);
    const QRect lamps = bar->GetItemRect(CZdrStatusBar::PANE_LAMPS);
    const QImage image = bar->grab().toImage();
    const QPoint txCentre(lamps.left() + (lamps.width() - CZdrStatusBar::kLampPictureWidth) / 2 + 6,
                          lamps.top() + (lamps.height() - CZdrStatusBar::kLampPictureHeight) / 2 + 6);
    QCOMPARE(Classify(image.pixelColor(txCentre * image.devicePixelRatio())), Look::Lit);

    bar->clearMessage();
    // The temporary message never replaces the pane's own text, so clearing it brings back the
    // same picture.
    QCOMPARE(bar->grab(message).toImage(), ready);
    QCOMPARE(bar->GetPaneText(CZdrStatusBar::PANE_MESSAGE), QStringLiteral("Ready"));
}

void TestStatusBar::helpHitTest()
{
    ShownBar bar;
    QVERIFY(bar.shown);
    // A help id is the base plus the pane's command id. The message pane has only the separator id
    // and gives the bare base, as does a point outside the bar.
    QCOMPARE(bar->HitTestHelp(bar->GetItemRect(CZdrStatusBar::PANE_LAMPS).center()),
             CZdrStatusBar::HID_BASE_PANE + ID_INDICATOR_LAMPS);
    QCOMPARE(bar->HitTestHelp(bar->GetItemRect(CZdrStatusBar::PANE_MODE).center()),
             CZdrStatusBar::HID_BASE_PANE + ID_INDICATOR_MODE);
    QCOMPARE(bar->HitTestHelp(bar->GetItemRect(CZdrStatusBar::PANE_MESSAGE).center()),
             CZdrStatusBar::HID_BASE_PANE);
    QCOMPARE(bar->HitTestHelp(QPoint(-5, -5)), CZdrStatusBar::HID_BASE_PANE);
}

int main(int argc, char** argv)
{
    // Widgets need an application object, so it is built before the test environment and the test
    // object.
    QApplication app(argc, argv);
    vm::test::InitTestEnvironment();
    TestStatusBar tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_statusbar.moc"
