// Printing the console's history: the layout on the printer, the page starts and the pages with
// their header ("Command Line Protocol History", "Page n of m" and a rule). A line taller than the
// body still gets a page of its own, clipped to the body, so printing always moves on.
#pragma once

#include <QFont>
#include <QStringList>
#include <vector>

class QPainter;
class QPagedPaintDevice;

struct ConsolePrintLayout
{
    int lineHeight = 1;
    int margin = 0;
    int printWidth = 1;
    // The body runs from 5 line heights down to printBottom + 5 line heights.
    int printBottom = 0;

    int BodyTop() const { return 5 * lineHeight; }
    int BodyBottom() const { return printBottom + 5 * lineHeight; }
};

// "Page %d of %d" with the page and the page count.
QString PageNumberText(const QString& format, int page, int count);

// The first line of each page for lines of the given heights: a line starts a new page when it
// does not fit below the lines already on the page; a line alone on its page always stays there.
// At least one page (starting at line 0) even without lines.
std::vector<int> PaginateConsoleLines(const std::vector<int>& heights, const ConsolePrintLayout& layout);

class CConsolePrinter
{
public:
    // font: the screen font, scaled to the device's resolution.
    CConsolePrinter(QPagedPaintDevice& device, const QFont& screenFont, QStringList lines);

    const ConsolePrintLayout& Layout() const { return m_layout; }
    const std::vector<int>& PageStarts() const { return m_pageStarts; }
    int GetPageCount() const { return static_cast<int>(m_pageStarts.size()); }

    // Prints pages first to last (1-based, clamped to the page count) on the device; false when the
    // painter could not be started.
    bool Print(int first, int last);

private:
    int MeasureLine(const QFontMetrics& fm, const QString& text) const;
    void PrintPage(QPainter& painter, int page);

    QPagedPaintDevice& m_device;
    QFont m_font;
    QStringList m_lines;
    ConsolePrintLayout m_layout;
    std::vector<int> m_heights;
    std::vector<int> m_pageStarts;
};
