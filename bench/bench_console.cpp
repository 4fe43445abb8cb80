// The console's history list against a bare list view of the same texts: 10,000 history lines, the
// time to repaint a page at the top, the middle and the end, with long lines wrapped and not. Prints
// each ratio (goal <= 1.5) and exits with 1 when one misses it.
#include "tools/console/multilinelistbox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QStringListModel>
#include <cstdio>
#include <vector>

namespace {

constexpr int kLines = 10000;
constexpr int kRounds = 60;
constexpr double kGoal = 1.5;

std::vector<ConsoleHistoryRow> MakeRows(QStringList& texts)
{
    std::vector<ConsoleHistoryRow> rows;
    rows.reserve(kLines + 1);
    for (int i = 0; i < kLines; ++i) {
        QString text = (i % 2 == 0) ? QStringLiteral("TRK:%1 STATUS").arg(i)
                                    : QStringLiteral("TRUNK %1 ACTIVE ON ").arg(i).repeated(1 + i % 4);
        texts.append(text);
        rows.push_back({text, i % 2 == 0 ? 0x00FFFFu : 0xFFFF00u});
    }
    rows.push_back({QString(), 0x00FFFFu});
    texts.append(QString());
    return rows;
}

// The fastest of kRounds repaints of the page at each of the three places.
qint64 PageRepaintNs(QListView& view)
{
    QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    qint64 total = 0;
    const int count = view.model()->rowCount();
    for (const int row : {0, count / 2, count - 1}) {
        view.scrollTo(view.model()->index(row, 0), QAbstractItemView::PositionAtTop);
        QApplication::processEvents();
        qint64 best = -1;
        for (int i = 0; i < kRounds; ++i) {
            QElapsedTimer timer;
            timer.start();
            view.viewport()->render(&image);
            const qint64 ns = timer.nsecsElapsed();
            if (best < 0 || ns < best)
                best = ns;
        }
        total += best;
    }
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QStringList texts;
    std::vector<ConsoleHistoryRow> rows = MakeRows(texts);

    QStringListModel bareModel(texts);
    QListView bare;
    bare.setModel(&bareModel);
    bare.setUniformItemSizes(false);
    bare.resize(800, 600);
    bare.show();

    CMultiLineListBox list;
    list.resize(800, 600);
    list.show();
    list.SetRows(rows);
    QApplication::processEvents();

    int failures = 0;
    for (const bool wrap : {true, false}) {
        list.SetWrap(wrap);
        bare.setWordWrap(wrap);
        QApplication::processEvents();
        list.doItemsLayout();
        bare.doItemsLayout();
        const qint64 bareNs = PageRepaintNs(bare);
        const qint64 listNs = PageRepaintNs(list);
        const double ratio = bareNs > 0 ? static_cast<double>(listNs) / static_cast<double>(bareNs) : 0.0;
        std::printf(
            "console page repaint, %s: %.3f ms vs bare list view %.3f ms, ratio %.2f (goal <= %.1f)\n",
            wrap ? "wrapped" : "one line", listNs / 1e6, bareNs / 1e6, ratio, kGoal);
        if (ratio > kGoal)
            ++failures;
    }
    return failures == 0 ? 0 : 1;
}
