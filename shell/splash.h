// The splash screen shown while the program starts: our own picture in a borderless window above
// every other, centred on the screen. It closes once its display time is up and the main window
// exists, or at once on a key or mouse button pressed over it, or when a modal window opens.
// The window is the UI thread's; only the picture is drawn elsewhere.
#pragma once

#include "platform/ui/wndtimer.h"

#include <QImage>
#include <QPixmap>
#include <QSplashScreen>
#include <QtGlobal>
#include <functional>
#include <future>

class CCommandLineInfoEx;

class CSplashWnd final : public QSplashScreen
{
    Q_OBJECT

public:
    // Flags of the window.
    static constexpr quint16 kCloseOnInput = 0x1;        // a key or button press closes it at once
    static constexpr quint16 kIgnoreCommandLine = 0x2;   // CSplash::IsWanted skips the command line
    static constexpr quint16 kCloseWithoutMainWnd = 0x4; // the time up closes it, main window or not
    // A display time of kNoTimer (or any below 0) starts no timer: only a key or a button press
    // closes the window.
    static constexpr int kNoTimer = -1;
    // While the main window does not exist yet, the window checks again this often.
    static constexpr unsigned int kRecheckInterval = 100;
    static constexpr unsigned int kTimerId = 1;

    // Whether the main window exists (and is shown); the window does not close before.
    using MainWindowCheck = std::function<bool()>;

    // The window is not shown yet (Create).
    CSplashWnd(const QPixmap& picture, int nDisplayTime, quint16 nFlags, MainWindowCheck mainWindowExists);
    ~CSplashWnd() override;

    // Shows the window centred on the available area of its screen, paints it at once and starts
    // the timer with the display time (unless kNoTimer). False for an empty picture.
    bool Create();

    // The timer's tick: closes the window, or while the main window does not exist (and
    // kCloseWithoutMainWnd is not set) looks again in kRecheckInterval.
    void OnTimer(unsigned int nIDEvent, qint32 nValue);

    int GetDisplayTime() const { return m_nDisplayTime; }
    quint16 GetFlags() const { return m_nFlags; }
    // The timer, for the tests that drive it.
    const CWndTimer& GetTimer() const { return m_timer; }

protected:
    // A modal window opening (a message at start-up) closes the splash, which would hide it and
    // could not be clicked away meanwhile.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Closes on a key or button press when kCloseOnInput is set; true when it did.
    bool CloseOnInput();

    int m_nDisplayTime;
    quint16 m_nFlags;
    MainWindowCheck m_mainWindowExists;
    CWndTimer m_timer;
};

// What decides whether a splash is wanted and shows it. A splash wanted by the command line has its
// picture drawn on a thread of its own while the program goes on starting (the first text drawn
// loads the font system, which the main window then finds ready); Show puts it on the screen.
class CSplash
{
public:
    static constexpr int kDisplayTime = 5000;
    static constexpr quint16 kDefaultFlags = CSplashWnd::kCloseOnInput;
    // The picture's size.
    static constexpr int kWidth = 342;
    static constexpr int kHeight = 175;
    // How long Show waits for the picture at most; without it there is no splash.
    static constexpr int kPictureWaitMs = 5000;

    // Starts drawing the picture when IsWanted; otherwise Show shows nothing.
    explicit CSplash(const CCommandLineInfoEx& info, int nDisplayTime = kDisplayTime,
                     quint16 nFlags = kDefaultFlags);
    // Waits for a drawing still under way.
    ~CSplash();
    CSplash(const CSplash&) = delete;
    CSplash& operator=(const CSplash&) = delete;

    // The window, once: null when no splash is wanted, the picture was not ready in time or the
    // window could not be created. The window deletes itself once it is closed. UI thread.
    CSplashWnd* Show(CSplashWnd::MainWindowCheck mainWindowExists);

    // No splash when the command line asks for none (the switch "nologo" in any form, or another
    // program started this one; not looked at with kIgnoreCommandLine) or when no user is in
    // control of the program.
    static bool IsWanted(const CCommandLineInfoEx& info, quint16 nFlags = kDefaultFlags);
    // Creates and shows the window with the given picture, or one drawn here; null when that failed.
    static CSplashWnd* CreateSplashWindow(int nDisplayTime, quint16 nFlags,
                                          CSplashWnd::MainWindowCheck mainWindowExists,
                                          const QImage& picture);
    static CSplashWnd* CreateSplashWindow(int nDisplayTime, quint16 nFlags,
                                          CSplashWnd::MainWindowCheck mainWindowExists);
    // The program's picture, kWidth x kHeight. Any thread.
    static QImage DrawPicture();

private:
    int m_nDisplayTime;
    quint16 m_nFlags;
    std::future<QImage> m_picture;
};
