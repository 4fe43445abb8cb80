// Renders the program's SVG artwork to PNG images at fixed sizes, at build time, so that the
// program reads small rasters where it would otherwise parse and render SVG while it starts.
// Usage: vm_iconbake OUTPUT_FOLDER SIZE[,SIZE...] SVG... ; writes OUTPUT_FOLDER/<name>-<size>.png.
// Reads SVG through Qt's image plugins (libqt6svg6), as the program does.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QList>
#include <QSaveFile>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: vm_iconbake OUTPUT_FOLDER SIZE[,SIZE...] SVG...\n");
        return 2;
    }
    const QDir out(args.at(0));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "vm_iconbake: cannot create %s\n", qPrintable(out.path()));
        return 1;
    }
    QList<int> sizes;
    for (const QString& word : args.at(1).split(QLatin1Char(','))) {
        bool ok = false;
        const int size = word.toInt(&ok);
        if (!ok || size < 1 || size > 1024) {
            std::fprintf(stderr, "vm_iconbake: bad size '%s'\n", qPrintable(word));
            return 2;
        }
        sizes.append(size);
    }
    for (const QString& svg : args.mid(2)) {
        const QString name = QFileInfo(svg).completeBaseName();
        for (const int size : sizes) {
            QImageReader reader(svg, "svg");
            reader.setScaledSize(QSize(size, size));
            QImage image = reader.read();
            if (image.isNull()) {
                std::fprintf(stderr, "vm_iconbake: %s: %s\n", qPrintable(svg),
                             qPrintable(reader.errorString()));
                return 1;
            }
            image = image.convertToFormat(QImage::Format_ARGB32);
            const QString target = out.filePath(QStringLiteral("%1-%2.png").arg(name).arg(size));
            QSaveFile file(target);
            if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
                std::fprintf(stderr, "vm_iconbake: cannot write %s\n", qPrintable(target));
                return 1;
            }
        }
    }
    return 0;
}
