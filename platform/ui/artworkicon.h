// The program's own artwork (res/icons/<name>.svg) as icons. The build renders each picture to
// PNG at the sizes the tool bar asks for; an icon reads the raster of a size the first time that
// size is drawn, and the SVG only for a size the build did not render.
#pragma once

#include <QIcon>
#include <QIconEngine>
#include <QList>
#include <QString>
#include <array>

class CArtworkIconEngine final : public QIconEngine
{
public:
    // The sides the build renders (VM_BAKED_ICON_SIZES in platform/ui/CMakeLists.txt).
    static constexpr std::array<int, 2> kRasterSides{16, 32};

    explicit CArtworkIconEngine(QString name);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    bool isNull() override;

    static QString VectorPath(const QString& name);
    static QString RasterPath(const QString& name, int size);

private:
    // The icon that draws a square of this side: the rasters read so far, or the SVG.
    QIcon& IconFor(int side);

    QString m_name;
    bool m_bNull; // no artwork of that name
    QIcon m_raster;
    QList<int> m_rasterSides;  // sides added to m_raster
    QList<int> m_missingSides; // sides the build did not render
    QIcon m_vector;
};

// The artwork of that name; a null icon when the program has none.
QIcon ArtworkIcon(const QString& name);
