/*
 * Draws a named icon from the resources, preferring a PNG made for the exact pixel size and
 * otherwise scaling the SVG. paint turns the button's size into device pixels and calls pixmap,
 * which asks IconFor for the source. ArtworkIcon wraps the engine in a QIcon.
 */
#include "platform/ui/artworkicon.h"

#include <QFile>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <utility>

// The null test reads m_name, as name has been moved from, so m_name must be declared before
// m_bNull. Only the SVG counts: PNGs alone leave the icon null.
CArtworkIconEngine::CArtworkIconEngine(QString name)
    : m_name(std::move(name)), m_bNull(!QFile::exists(VectorPath(m_name)))
{}

QString CArtworkIconEngine::VectorPath(const QString& name)
{
    return QStringLiteral(":/vm/icons/%1.svg").arg(name);
}

QString CArtworkIconEngine::RasterPath(const QString& name, int size)
{
    return QStringLiteral(":/vm/icons/%1-%2.png").arg(name).arg(size);
}

// Each side is looked up in the resources once and remembered as found or missing. m_raster is
// returned only for a side it holds, so a PNG is not scaled to another size.
QIcon& CArtworkIconEngine::IconFor(int side)
{
    if (m_rasterSides.contains(side))
        return m_raster;
    if (!m_missingSides.contains(side)) {
        const QString raster = RasterPath(m_name, side);
        if (QFile::exists(raster)) {
            m_raster.addFile(raster, QSize(side, side));
            m_rasterSides.append(side);
            return m_raster;
        }
        m_missingSides.append(side);
    }
    if (m_vector.isNull())
        m_vector = QIcon(VectorPath(m_name));
    return m_vector;
}

QPixmap CArtworkIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    const QSize square = actualSize(size, mode, state);
    if (square.isEmpty())
        return {};
    // The size is already in device pixels, hence the ratio of 1.0.
    return IconFor(square.width()).pixmap(square, 1.0, mode, state);
}

void CArtworkIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    const QSize square = actualSize(rect.size(), mode, state);
    // At a ratio of 1.5, a 24-pixel square asks for a 36-pixel picture, which is then drawn into
    // the 24-pixel target.
    QPixmap picture = pixmap(QSize(static_cast<int>(std::lround(square.width() * ratio)),
                                   static_cast<int>(std::lround(square.height() * ratio))),
                             mode, state);
    if (picture.isNull())
        return;
    picture.setDevicePixelRatio(ratio);
    QRect target(QPoint(0, 0), square);
    target.moveCenter(rect.center());
    painter->drawPixmap(target, picture);
}

QSize CArtworkIconEngine::actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    Q_UNUSED(mode);
    Q_UNUSED(state);
    // The artwork is square.
    const int side = std::max(0, std::min(size.width(), size.height()));
    return {side, side};
}

// The copy starts with empty caches and fills its own.
QIconEngine* CArtworkIconEngine::clone() const
{
    return new CArtworkIconEngine(m_name);
}

QString CArtworkIconEngine::key() const
{
    return QStringLiteral("vm-artwork");
}

QList<QSize> CArtworkIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state)
{
    Q_UNUSED(mode);
    Q_UNUSED(state);
    QList<QSize> sizes;
    for (const int side : kRasterSides) {
        if (QFile::exists(RasterPath(m_name, side)))
            sizes.append(QSize(side, side));
    }
    return sizes;
}

bool CArtworkIconEngine::isNull()
{
    // Asked at every size hint and paint of a button.
    return m_bNull;
}

// The QIcon takes ownership of the engine; on the null path none does, so it is deleted here.
QIcon ArtworkIcon(const QString& name)
{
    auto* engine = new CArtworkIconEngine(name);
    if (engine->isNull()) {
        delete engine;
        return {};
    }
    return QIcon(engine);
}
