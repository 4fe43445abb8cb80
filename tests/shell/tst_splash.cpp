// The splash window: its picture and place, the display time with the wait for the main window,
// and the key and button presses that close it. The tests tick its timer themselves.
#include "shell/commandline.h"
#include "shell/splash.h"
#include "ui/support/guitest.h"

#include <QDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <algorithm>

namespace {

// The window's own close is queued and its deletion deferred: let both happen.
void SettleClose()
{
    // Two steps in this order: the queued close runs first and asks for the deletion, and
    // processEvents alone does not carry out deferred deletions, so they are sent explicitly.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Closing is observed through QPointer, which becomes null once the window is deleted. A test
// whose window stays open deletes it itself, so that it does not remain on top during the next
// one.
class TestSplash : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pictureCentredOnTheScreen();
    void pictureDrawnAhead_data();
    void pictureDrawnAhead();
    void closesOnceTheMainWindowExists();
    void closesWithoutTheMainWindowWhenAsked();
    void input_data();
    void input();
    void noDisplayTimeStartsNoTimer();
    void modalWindowClosesIt();
};

// Checks size, window flags and position first, then searches the drawn pixels for the name, since
// its place depends on the font in use.
void TestSplash::pictureCentredOnTheScreen()
{
    QPointer<CSplashWnd> splash =
        CSplash::CreateSplashWindow(CSplash::kDisplayTime, CSplash::kDefaultFlags, {});
    QVERIFY(splash);
    QVERIFY(splash->isVisible());
    QCOMPARE(splash->size(), QSize(CSplash::kWidth, CSplash::kHeight));
    QVERIFY(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(splash->windowFlags() & Qt::FramelessWindowHint);
    const QRect area = splash->screen()->availableGeometry();
    // One pixel is allowed for rounding when the free space does not divide evenly.
    QVERIFY(qAbs(splash->geometry().center().x() - area.center().x()) <= 1);
    QVERIFY(qAbs(splash->geometry().center().y() - area.center().y()) <= 1);
    // The picture is drawn, the program's name in white on the right, inside its margin.
    constexpr int kAreaLeft = 152;
    constexpr int kAreaRight = CSplash::kWidth - 14;
    const QImage shown = splash->grab().toImage();
    int nWhite = 0;
    int nRight = 0;
    for (int y = 48; y < 96; ++y) {
        // The search goes on to the window's edge, past kAreaRight, so that text running into the
        // margin is found.
        for (int x = kAreaLeft; x < CSplash::kWidth; ++x) {
            // Only pure white counts; smoothed edges of the letters are left out.
            const bool white = shown.pixelColor(x, y) == Qt::white;
            nWhite += white ? 1 : 0;
            nRight = white ? std::max(nRight, x) : nRight;
        }
    }
    QVERIFY2(nWhite > 100, qPrintable(QString::number(nWhite)));
    QVERIFY2(nRight < kAreaRight, qPrintable(QString::number(nRight)));
    // As large as the area allows: the name reaches into the last tenth of its area.
    QVERIFY2(nRight > kAreaRight - (kAreaRight - kAreaLeft) / 10, qPrintable(QString::number(nRight)));
    delete splash.data();
}

void TestSplash::pictureDrawnAhead_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<bool>("shown");

    QTest::newRow("plain start") << QStringList{} << true;
    QTest::newRow("nologo") << QStringList{QStringLiteral("-nologo")} << false;
    QTest::newRow("started by another program") << QStringList{QStringLiteral("-Embedding")} << false;
}

// The picture is prepared when CSplash is constructed and handed over by Show. If the command line
// rules out a splash, Show gives no window and the test ends there.
void TestSplash::pictureDrawnAhead()
{
    QFETCH(QStringList, words);
    QFETCH(bool, shown);

    CCommandLineInfoEx info;
    ParseCommandLine(info, words);
    // Display time and flags are chosen here so that the window can be seen to have received them.
    constexpr quint16 kFlags = CSplashWnd::kCloseOnInput | CSplashWnd::kCloseWithoutMainWnd;
    CSplash ahead(info, 1234, kFlags);
    QPointer<CSplashWnd> splash = ahead.Show([] { return false; });
    QCOMPARE(!splash.isNull(), shown);
    if (!splash)
        return;
    // Drawn on the splash's own thread, the picture is the one drawn here, text and all.
    QVERIFY(splash->isVisible());
    // Images in different formats do not compare equal as such, so the pixmap is converted before
    // it is compared with a picture drawn afresh.
    QCOMPARE(splash->pixmap().toImage().convertToFormat(QImage::Format_RGB32), CSplash::DrawPicture());
    QCOMPARE(splash->GetDisplayTime(), 1234);
    QCOMPARE(splash->GetFlags(), kFlags);
    // It shows once.
    QVERIFY(!ahead.Show([] { return false; }));
    delete splash.data();
}

// Plays the timer by hand: three ticks without a main window must keep the splash open, and the
// first tick after one exists must close it.
void TestSplash::closesOnceTheMainWindowExists()
{
    // The callback captures this by reference, so a later change is seen at the next check.
    bool bMainWindow = false;
    QPointer<CSplashWnd> splash = CSplash::CreateSplashWindow(CSplash::kDisplayTime, CSplash::kDefaultFlags,
                                                              [&] { return bMainWindow; });
    QVERIFY(splash);
    QVERIFY(splash->GetTimer().IsRunning());
    // The full display time comes first; the short recheck interval replaces it only after the
    // first tick.
    QCOMPARE(splash->GetTimer().GetFirstInterval(), 5000u);

    // The time is up, but the main window is not there yet: checked again every 100 ms.
    for (int tick = 0; tick < 3; ++tick) {
        splash->OnTimer(splash->GetTimer().GetTimerId(), 0);
        SettleClose();
        QVERIFY(splash);
        QVERIFY(splash->isVisible());
        QCOMPARE(splash->GetTimer().GetFirstInterval(), CSplashWnd::kRecheckInterval);
    }
    bMainWindow = true;
    splash->OnTimer(splash->GetTimer().GetTimerId(), 0);
    SettleClose();
    QVERIFY(!splash);
}

// The callback never reports a main window, so the flag alone must let a single tick close the
// splash.
void TestSplash::closesWithoutTheMainWindowWhenAsked()
{
    QPointer<CSplashWnd> splash = CSplash::CreateSplashWindow(
        CSplash::kDisplayTime, CSplashWnd::kCloseWithoutMainWnd, [] { return false; });
    QVERIFY(splash);
    splash->OnTimer(splash->GetTimer().GetTimerId(), 0);
    SettleClose();
    QVERIFY(!splash);
}

// Keys and the left, right and middle buttons close the window, but only with kCloseOnInput set;
// the back button does not close it even then.
void TestSplash::input_data()
{
    QTest::addColumn<quint16>("flags");
    QTest::addColumn<int>("button"); // 0 for a key press
    QTest::addColumn<bool>("closes");

    QTest::newRow("key") << CSplashWnd::kCloseOnInput << 0 << true;
    QTest::newRow("left button") << CSplashWnd::kCloseOnInput << int(Qt::LeftButton) << true;
    QTest::newRow("right button") << CSplashWnd::kCloseOnInput << int(Qt::RightButton) << true;
    QTest::newRow("middle button") << CSplashWnd::kCloseOnInput << int(Qt::MiddleButton) << true;
    QTest::newRow("back button") << CSplashWnd::kCloseOnInput << int(Qt::BackButton) << false;
    // The cast is needed because the value's type must match the column's quint16, and a bare 0 is
    // an int.
    QTest::newRow("key, not asked to") << quint16(0) << 0 << false;
    QTest::newRow("click, not asked to") << quint16(0) << int(Qt::LeftButton) << false;
}

void TestSplash::input()
{
    QFETCH(quint16, flags);
    QFETCH(int, button);
    QFETCH(bool, closes);

    QPointer<CSplashWnd> splash =
        CSplash::CreateSplashWindow(CSplash::kDisplayTime, flags, [] { return false; });
    QVERIFY(splash);
    // 0 is Qt::NoButton, so it cannot be confused with a real button.
    if (button == 0)
        QTest::keyClick(splash.data(), Qt::Key_Space);
    else
        QTest::mouseClick(splash.data(), static_cast<Qt::MouseButton>(button), {}, QPoint(40, 40));
    SettleClose();
    QCOMPARE(splash.isNull(), closes);
    if (splash) {
        QVERIFY(splash->isVisible());
        // Input that does not close the splash must not stop its timer either, or the window would
        // stay for good.
        QVERIFY(splash->GetTimer().IsRunning());
        delete splash.data();
    }
}

// The callback reports a main window at once, yet without a timer nothing checks it, so the splash
// waits for input. The default flags let a key close it.
void TestSplash::noDisplayTimeStartsNoTimer()
{
    QPointer<CSplashWnd> splash =
        CSplash::CreateSplashWindow(CSplashWnd::kNoTimer, CSplash::kDefaultFlags, [] { return true; });
    QVERIFY(splash);
    QVERIFY(!splash->GetTimer().IsRunning());
    QTest::keyClick(splash.data(), Qt::Key_Escape);
    SettleClose();
    QVERIFY(!splash);
}

// An ordinary window leaves the splash alone, while an application-modal one closes it, as the
// splash stays on top and could cover the dialog.
void TestSplash::modalWindowClosesIt()
{
    QPointer<CSplashWnd> splash =
        CSplash::CreateSplashWindow(CSplash::kDisplayTime, CSplash::kDefaultFlags, [] { return false; });
    QVERIFY(splash);
    QWidget plain;
    plain.show();
    SettleClose();
    QVERIFY(splash);

    QDialog dialog;
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    // Hidden as soon as the dialog shows, before any further events are processed; the deletion
    // follows in SettleClose.
    QVERIFY(!splash->isVisible());
    SettleClose();
    QVERIFY(!splash);
}

VM_GUI_TEST_MAIN(TestSplash)
#include "tst_splash.moc"
