/*
 * Shows a start-up picture while the rest of the program loads. The CSplash constructor decides
 * whether one is wanted and has DrawPicture run in the background; Show then waits for the image,
 * turns it into a CSplashWnd and displays it. From there the window looks after itself: its timer,
 * a key or button press, or a modal window closes it, and closing deletes it. Show takes the image
 * out of the future, so it can give a window only once.
 */
#include "shell/splash.h"

#include "platform/ahead.h"
#include "platform/stringtable.h"
#include "shell/commandline.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <algorithm>
#include <array>
#include <chrono>
#include <utility>
#include <vm_version.h>

CSplashWnd::CSplashWnd(const QPixmap& picture, int nDisplayTime, quint16 nFlags,
                       MainWindowCheck mainWindowExists)
    : QSplashScreen(picture, Qt::WindowStaysOnTopHint), m_nDisplayTime(nDisplayTime), m_nFlags(nFlags),
      m_mainWindowExists(std::move(mainWindowExists))
{
    setObjectName(QStringLiteral("splash"));
    // Closing frees the window, so a pointer returned by Show must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::ArrowCursor);
    // Installed on the application, the filter sees the events of other windows too. Qt removes it
    // when this object is destroyed.
    qApp->installEventFilter(this);
    connect(&m_timer, &CWndTimer::ticked, this, &CSplashWnd::OnTimer);
}

CSplashWnd::~CSplashWnd()
{
    m_timer.Stop();
}

bool CSplashWnd::Create()
{
    if (pixmap().isNull())
        return false;
    // The pixmap's size is in device pixels and the window's in logical ones: 684 x 350 at a ratio
    // of 2 gives 342 x 175.
    resize(pixmap().size() / pixmap().devicePixelRatio());
    if (const QScreen* pScreen = screen() ? screen() : QGuiApplication::primaryScreen())
        move(pScreen->availableGeometry().center() - rect().center());
    show();
    // Painted here and now, since start-up may keep the event loop waiting.
    repaint();
    if (m_nDisplayTime >= 0)
        m_timer.Start(static_cast<unsigned int>(m_nDisplayTime));
    return true;
}

void CSplashWnd::OnTimer(unsigned int nIDEvent, qint32 nValue)
{
    Q_UNUSED(nIDEvent);
    Q_UNUSED(nValue);
    // An empty check function counts as no main window. With a display time of 5000 and a main
    // window that appears at 5230, the ticks at 5000, 5100 and 5200 only start the next wait and
    // the one at 5300 closes.
    if (!(m_nFlags & kCloseWithoutMainWnd) && !(m_mainWindowExists && m_mainWindowExists())) {
        m_timer.Start(kRecheckInterval);
        return;
    }
    m_timer.Stop();
    close();
}

bool CSplashWnd::eventFilter(QObject* watched, QEvent* event)
{
    // The widget test makes the cast below valid, and the splash's own Show event is left out.
    if (event->type() == QEvent::Show && watched != this && watched->isWidgetType()) {
        const auto* pWidget = static_cast<const QWidget*>(watched);
        if (pWidget->isWindow() && pWidget->windowModality() != Qt::NonModal) {
            m_timer.Stop();
            hide();
            // Hidden at once but closed later, from the event loop, because the modal window's
            // Show event is still being delivered.
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        }
    }
    return QSplashScreen::eventFilter(watched, event);
}

bool CSplashWnd::CloseOnInput()
{
    if (!(m_nFlags & kCloseOnInput))
        return false;
    m_timer.Stop();
    // Closed once the event has been handled: the window deletes itself on close.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    return true;
}

void CSplashWnd::keyPressEvent(QKeyEvent* event)
{
    if (CloseOnInput())
        event->accept();
    else
        QSplashScreen::keyPressEvent(event);
}

void CSplashWnd::mousePressEvent(QMouseEvent* event)
{
    // The base class would hide the window on any click; only these three buttons close it here.
    const bool bButton = event->button() == Qt::LeftButton || event->button() == Qt::RightButton ||
                         event->button() == Qt::MiddleButton;
    if (bButton && CloseOnInput())
        event->accept();
    else
        event->ignore();
}

// --- Deciding and showing ------------------------------------------------------------------------

bool CSplash::IsWanted(const CCommandLineInfoEx& info, quint16 nFlags)
{
    if (!(nFlags & CSplashWnd::kIgnoreCommandLine) &&
        (!info.m_bShowSplash || info.HasSwitch(QStringLiteral("nologo"))))
        return false;
    return info.m_bUserCtrl;
}

CSplash::CSplash(const CCommandLineInfoEx& info, int nDisplayTime, quint16 nFlags)
    : m_nDisplayTime(nDisplayTime), m_nFlags(nFlags)
{
    // The future stays invalid, which Show and the destructor take as no picture.
    if (!IsWanted(info, nFlags))
        return;
    // Where no thread can be started, the picture is drawn when the window is shown.
    m_picture = RunAhead(&CSplash::DrawPicture);
}

CSplash::~CSplash()
{
    // Still valid here if Show was never called or gave up waiting; after a successful Show there
    // is nothing to wait for.
    if (m_picture.valid())
        m_picture.wait();
}

CSplashWnd* CSplash::Show(CSplashWnd::MainWindowCheck mainWindowExists)
{
    // Only a timeout gives up. A deferred task reports neither ready nor timeout, so it passes on
    // to get(), which draws the picture on this thread.
    if (!m_picture.valid() ||
        m_picture.wait_for(std::chrono::milliseconds(kPictureWaitMs)) == std::future_status::timeout)
        return nullptr;
    return CreateSplashWindow(m_nDisplayTime, m_nFlags, std::move(mainWindowExists), m_picture.get());
}

CSplashWnd* CSplash::CreateSplashWindow(int nDisplayTime, quint16 nFlags,
                                        CSplashWnd::MainWindowCheck mainWindowExists, const QImage& picture)
{
    // The picture comes as a QImage because that may be painted on any thread; the QPixmap is made
    // here, on the UI thread.
    auto* pWnd =
        new CSplashWnd(QPixmap::fromImage(picture), nDisplayTime, nFlags, std::move(mainWindowExists));
    // A window that was never shown is not closed either, so it has to be deleted by hand.
    if (!pWnd->Create()) {
        delete pWnd;
        return nullptr;
    }
    return pWnd;
}

CSplashWnd* CSplash::CreateSplashWindow(int nDisplayTime, quint16 nFlags,
                                        CSplashWnd::MainWindowCheck mainWindowExists)
{
    return CreateSplashWindow(nDisplayTime, nFlags, std::move(mainWindowExists), DrawPicture());
}

QImage CSplash::DrawPicture()
{
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0.0, QColor(0x14, 0x2f, 0x4d));
    sky.setColorAt(1.0, QColor(0x23, 0x5f, 0x8c));
    painter.fillRect(picture.rect(), sky);

    // Two rows of intercoms on the left, joined by trunks.
    constexpr std::array<int, 4> kRows = {28, 64, 100, 136};
    constexpr int kLeft = 30;
    constexpr int kRight = 118;
    constexpr std::array<std::pair<int, int>, 5> kTrunks = {{{0, 1}, {1, 3}, {2, 0}, {3, 2}, {1, 2}}};
    painter.setPen(QPen(QColor(0xf2, 0xb1, 0x34), 2.5));
    painter.setBrush(Qt::NoBrush);
    // Each pair is a left row and a right row. {0, 1} runs from (38, 34), the middle of the first
    // left box's right edge, to (118, 70) on the second right box. Control points level with the
    // ends make the curve leave and arrive horizontally.
    for (const auto& [from, to] : kTrunks) {
        QPainterPath path(QPointF(kLeft + 8, kRows[static_cast<std::size_t>(from)] + 6));
        const qreal yTo = kRows[static_cast<std::size_t>(to)] + 6;
        path.cubicTo(QPointF(74, kRows[static_cast<std::size_t>(from)] + 6), QPointF(74, yTo),
                     QPointF(kRight, yTo));
        painter.drawPath(path);
    }
    painter.setPen(QPen(QColor(0xe8, 0xf0, 0xf8), 1.5));
    painter.setBrush(QColor(0x3d, 0x8b, 0xc4));
    for (const int y : kRows) {
        painter.drawRoundedRect(QRectF(kLeft - 10, y, 18, 12), 3, 3);
        painter.drawRoundedRect(QRectF(kRight, y, 18, 12), 3, 3);
    }

    // The name and the version on the right. The version is in the system's own font; measured in
    // it, the name tells the size of the title, so the title costs one font more (each size
    // measured loads one).
    const QFont small = QGuiApplication::font();
    const QString name = vm::LoadString(IDS_APP_TITLE);
    const QRect textArea(152, 48, kWidth - 152 - 14, 48);
    const qreal smallWidth = QFontMetricsF(small).horizontalAdvance(name);
    // QFontInfo gives real pixels even when the font was set in points.
    const int smallPixels = QFontInfo(small).pixelSize();
    // As large as the area allows, whatever font the system gives; bold is about a tenth wider.
    constexpr int kLargest = 34;
    constexpr int kSmallest = 12;
    int nPixels = kLargest;
    // The area is 176 wide. A name 100 wide at 12 pixels gives 12 * 176 / 110 = 19, made even as
    // 18. An empty name has width 0 and keeps the largest size instead of dividing by it.
    if (smallWidth > 0 && smallPixels > 0)
        nPixels = std::clamp(static_cast<int>(smallPixels * textArea.width() / (smallWidth * 1.1)) & ~1,
                             kSmallest, kLargest);
    QFont title(small);
    title.setBold(true);
    title.setPixelSize(nPixels);
    // The estimate may still be too wide, so the real font is measured. Sizes and limits are even,
    // so steps of 2 end exactly on kSmallest.
    while (nPixels > kSmallest && QFontMetrics(title).horizontalAdvance(name) > textArea.width())
        title.setPixelSize(nPixels -= 2);
    painter.setPen(QColor(0xff, 0xff, 0xff));
    painter.setFont(title);
    painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, name);
    painter.setFont(small);
    painter.setPen(QColor(0xc9, 0xdc, 0xec));
    painter.drawText(QRect(154, 100, kWidth - 154 - 14, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromLatin1(vm::version::kText));
    painter.setPen(QPen(QColor(0xf2, 0xb1, 0x34), 3));
    painter.drawLine(QPointF(154, 96), QPointF(kWidth - 24, 96));

    // The window has no frame of its own.
    painter.setPen(QPen(QColor(0x0b, 0x1c, 0x2e), 1));
    painter.setBrush(Qt::NoBrush);
    // The half pixel puts the one-pixel pen on pixel centres, which keeps the line sharp under
    // antialiasing.
    painter.drawRect(QRectF(0.5, 0.5, kWidth - 1, kHeight - 1));
    // Painting must end before the image is handed out.
    painter.end();
    return picture;
}
