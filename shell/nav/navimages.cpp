/*
 * Paints 14 small pictures with vector calls and keeps them as pixmaps. On the first request for
 * an index, CNavImageList::Image makes a transparent pixmap, scales a painter from the 36-unit
 * square to the list's size and runs the function kDrawers holds there; later requests return the
 * kept pixmap. Each picture gets its own painter, so a pen or brush left set by one function
 * cannot reach the next. Pixmaps need a QGuiApplication, which has to exist before a list is made.
 */
#include "shell/nav/navimages.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPolygonF>
#include <array>

namespace {

// Every picture is drawn on a 36-unit square and scaled to the list's size.
constexpr qreal kUnits = 36.0;

const QColor kInk(40, 44, 52);
const QColor kPaper(250, 250, 246);
const QColor kBlue(58, 110, 190);
const QColor kLightBlue(150, 190, 235);
const QColor kGreen(60, 170, 80);
const QColor kAmber(235, 170, 40);
const QColor kRed(205, 60, 50);

// Widths are in the square's units and shrink with the picture: 1.6 becomes about 0.9 pixels at
// size 20.
QPen InkPen(qreal width = 1.6)
{
    return QPen(kInk, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Drawn over an item's picture, so the fill is mostly transparent. The pen, 2 wide on an edge at
// 1.5, reaches from 0.5 to 2.5 and stays inside the square.
void DrawHotFrame(QPainter& p)
{
    p.setPen(QPen(QColor(255, 255, 255, 230), 2.0));
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawRoundedRect(QRectF(1.5, 1.5, 33, 33), 4, 4);
}

void DrawPressedFrame(QPainter& p)
{
    p.setPen(QPen(QColor(20, 20, 30, 220), 2.0));
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawRoundedRect(QRectF(1.5, 1.5, 33, 33), 4, 4);
}

void DrawTable(QPainter& p)
{
    const QRectF r(5, 7, 26, 22);
    p.setPen(InkPen());
    p.setBrush(kPaper);
    p.drawRect(r);
    // Inset by 0.8, half the pen's width, so that the band leaves the outline visible.
    p.fillRect(QRectF(5.8, 7.8, 24.4, 5.2), kBlue);
    for (qreal y : {18.0, 23.5})
        p.drawLine(QPointF(5, y), QPointF(31, y));
    p.drawLine(QPointF(13, 13), QPointF(13, 29));
    p.drawLine(QPointF(22, 13), QPointF(22, 29));
}

void DrawBars(QPainter& p)
{
    p.setPen(InkPen());
    p.drawLine(QPointF(5, 30), QPointF(31, 30));
    const std::array<std::pair<qreal, QColor>, 4> bars{{{12, kBlue}, {20, kGreen}, {8, kAmber}, {16, kRed}}};
    qreal x = 7;
    // y grows downwards, so a bar of height 12 starts at 30 - 12 = 18 and stands on the base line.
    // A step of 6 leaves 1.5 between bars.
    for (const auto& [h, colour] : bars) {
        p.setBrush(colour);
        p.drawRect(QRectF(x, 30 - h, 4.5, h));
        x += 6;
    }
}

void DrawMagnifier(QPainter& p)
{
    p.setPen(InkPen());
    p.setBrush(kPaper);
    p.drawRect(QRectF(5, 6, 18, 22));
    for (qreal y : {11.0, 15.0, 19.0})
        p.drawLine(QPointF(8, y), QPointF(19, y));
    // Painted after the page and partly transparent, so the page shows through the lens. The
    // handle starts 5 right of and 5 below the centre, about 7.07 away, which is on the rim of
    // radius 7.
    p.setBrush(QColor(200, 225, 250, 200));
    p.setPen(InkPen(2.2));
    p.drawEllipse(QPointF(21, 19), 7, 7);
    p.setPen(InkPen(3.5));
    p.drawLine(QPointF(26, 24), QPointF(32, 30));
}

void DrawSliders(QPainter& p)
{
    const std::array<qreal, 3> knobs{12, 24, 17};
    for (int i = 0; i < 3; ++i) {
        const qreal y = 10.0 + i * 8.0;
        p.setPen(InkPen(2.0));
        p.drawLine(QPointF(6, y), QPointF(30, y));
        p.setPen(InkPen(1.2));
        p.setBrush(i == 1 ? kAmber : kLightBlue);
        p.drawRoundedRect(QRectF(knobs[static_cast<std::size_t>(i)] - 3, y - 3.5, 6, 7), 1.5, 1.5);
    }
}

void DrawPanel(QPainter& p)
{
    p.setPen(InkPen());
    p.setBrush(QColor(90, 96, 110));
    p.drawRoundedRect(QRectF(5, 7, 26, 22), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(kPaper);
    // Columns at 8.5, 15.5 and 22.5, each 5 wide, leave 3.5 free inside the left and right edges
    // of the panel.
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col)
            p.drawRoundedRect(QRectF(8.5 + col * 7, 11 + row * 8, 5, 5), 1, 1);
}

void DrawLamps(QPainter& p)
{
    p.setPen(InkPen());
    p.setBrush(QColor(90, 96, 110));
    p.drawRoundedRect(QRectF(5, 10, 26, 16), 3, 3);
    const std::array<QColor, 3> lamps{kGreen, kAmber, kRed};
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(kPaper, 1.0));
        p.setBrush(lamps[static_cast<std::size_t>(i)]);
        p.drawEllipse(QPointF(11 + i * 7, 18), 2.8, 2.8);
    }
}

void DrawLabel(QPainter& p)
{
    QPainterPath tag;
    tag.moveTo(4, 11);
    tag.lineTo(26, 11);
    tag.lineTo(32, 18);
    tag.lineTo(26, 25);
    tag.lineTo(4, 25);
    tag.closeSubpath();
    p.setPen(InkPen());
    p.setBrush(QColor(255, 236, 160));
    p.drawPath(tag);
    // "A" and "b" as strokes, so that the picture never depends on a font.
    p.setPen(InkPen(1.8));
    p.drawPolyline(QPolygonF({QPointF(7, 22), QPointF(10.5, 14), QPointF(14, 22)}));
    p.drawLine(QPointF(8.5, 19), QPointF(12.5, 19));
    p.drawLine(QPointF(17, 14), QPointF(17, 22));
    p.setBrush(Qt::NoBrush);
    // Its left edge, 19.5 - 2.5 = 17, meets the stem of the b.
    p.drawEllipse(QPointF(19.5, 19.5), 2.5, 2.5);
}

void DrawGroup(QPainter& p)
{
    const std::array<std::pair<QPointF, QColor>, 3> people{
        {{QPointF(11, 15), kLightBlue}, {QPointF(25, 15), kLightBlue}, {QPointF(18, 18), kBlue}}};
    for (const auto& [head, colour] : people) {
        p.setPen(InkPen(1.2));
        p.setBrush(colour);
        // drawChord counts in sixteenths of a degree: 180 * 16 is the upper half of the ellipse,
        // the shoulders. The middle figure comes last in the array and overlaps the outer two.
        p.drawChord(QRectF(head.x() - 7, head.y() + 4, 14, 14), 0, 180 * 16);
        p.drawEllipse(head, 4, 4);
    }
}

void DrawMonitor(QPainter& p)
{
    p.setPen(InkPen());
    p.setBrush(QColor(30, 40, 50));
    p.drawRoundedRect(QRectF(4, 6, 28, 19), 2, 2);
    p.drawLine(QPointF(18, 25), QPointF(18, 29));
    p.drawLine(QPointF(11, 30), QPointF(25, 30));
    p.setPen(QPen(kGreen, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(7, 16), QPointF(12, 16), QPointF(14.5, 10), QPointF(18, 21),
                              QPointF(21, 14), QPointF(23, 16), QPointF(29, 16)}));
}

void DrawTerminal(QPainter& p)
{
    p.setPen(InkPen());
    p.setBrush(QColor(20, 24, 30));
    p.drawRoundedRect(QRectF(4, 7, 28, 22), 2, 2);
    p.fillRect(QRectF(4.8, 7.8, 26.4, 3.5), QColor(120, 128, 140));
    p.setPen(QPen(kPaper, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(8, 15), QPointF(12, 19), QPointF(8, 23)}));
    p.drawLine(QPointF(15, 24), QPointF(22, 24));
}

void DrawChip(QPainter& p)
{
    p.setPen(InkPen(1.4));
    // Each pin runs from 5 to 31; the body painted next covers 9 to 27 and leaves 4 units showing
    // at either end.
    for (int i = 0; i < 4; ++i) {
        const qreal x = 11 + i * 4.7;
        p.drawLine(QPointF(x, 5), QPointF(x, 31));
    }
    p.setPen(InkPen());
    p.setBrush(QColor(60, 64, 72));
    p.drawRoundedRect(QRectF(8, 9, 20, 18), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(kAmber);
    p.drawEllipse(QPointF(12, 13), 1.5, 1.5);
}

void DrawDocument(QPainter& p)
{
    QPainterPath page;
    page.moveTo(8, 4);
    page.lineTo(23, 4);
    page.lineTo(29, 10);
    page.lineTo(29, 32);
    page.lineTo(8, 32);
    page.closeSubpath();
    p.setPen(InkPen());
    p.setBrush(kPaper);
    p.drawPath(page);
    // Completes the folded corner, whose slanted edge is already part of the page's outline.
    p.drawPolyline(QPolygonF({QPointF(23, 4), QPointF(23, 10), QPointF(29, 10)}));
    p.setPen(InkPen(1.3));
    for (int i = 0; i < 4; ++i) {
        const qreal y = 14.0 + i * 4.5;
        p.drawLine(QPointF(11, y), QPointF(i % 2 ? 22 : 26, y));
    }
}

using DrawFn = void (*)(QPainter&);
// The position is the image number: the two overlays first, then the items. A new picture needs
// kImageCount raised too, and a count raised without a new entry would leave a null pointer for
// Image to call.
constexpr std::array<DrawFn, CNavImageList::kImageCount> kDrawers{
    DrawHotFrame, DrawPressedFrame, DrawTable, DrawBars,    DrawMagnifier, DrawSliders, DrawPanel,
    DrawLamps,    DrawLabel,        DrawGroup, DrawMonitor, DrawTerminal,  DrawChip,    DrawDocument};

} // namespace

CNavImageList::CNavImageList(int size) : m_nSize(size), m_images(kDrawers.size()) {}

QPixmap CNavImageList::Image(int nImage) const
{
    if (nImage < 0 || nImage >= Count())
        return {};
    // Drawn when first shown: a pane shows a few of the images, at one of the two sizes.
    QPixmap& image = m_images[static_cast<std::size_t>(nImage)];
    if (image.isNull()) {
        image = QPixmap(m_nSize, m_nSize);
        // A new pixmap's content is undefined until it is filled.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(m_nSize / kUnits, m_nSize / kUnits);
        kDrawers[static_cast<std::size_t>(nImage)](painter);
        painter.end();
    }
    return image;
}

// Lightness runs from 0 to 255: a shadow of 160 is replaced by the middle grey, one of 100 is
// kept. The palette is read on each call, so a changed one counts from the next paint.
QColor NavShadowColor()
{
    const QColor shadow = QGuiApplication::palette().color(QPalette::Dark);
    return shadow.lightness() > 140 ? QColor(128, 128, 128) : shadow;
}
