/*
 * Turns history lines into printed pages. The constructor fixes the layout from the device's
 * metrics, measures each line wrapped to the print width and derives the page starts; Print then
 * only walks those starts. Measuring and drawing must use the same font, width, flags and space
 * replacement, or lines would overlap or leave gaps.
 */
#include "tools/console/consoleprint.h"

#include "platform/stringtable.h"
#include "tools/console/multilinelistbox.h"

#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>

namespace {

// Shared by MeasureLine and PrintPage, so a line breaks at the same places in both.
constexpr int kWrapFlags = Qt::TextWrapAnywhere | Qt::AlignLeft | Qt::AlignTop;

} // namespace

QString PageNumberText(const QString& format, int page, int count)
{
    // The format's two "%d" in turn; anything else in it stands as it is.
    QString out = format;
    for (const int value : {page, count}) {
        const qsizetype at = out.indexOf(QStringLiteral("%d"));
        if (at < 0)
            break;
        out.replace(at, 2, QString::number(value));
    }
    return out;
}

// With a body from 50 to 100 and heights 20, 30, 10, 80, 5, the first two end exactly at 100 and
// share a page; the result is 0, 2, 3, 4. The test y > top keeps the 80 from starting a page
// twice.
std::vector<int> PaginateConsoleLines(const std::vector<int>& heights, const ConsolePrintLayout& layout)
{
    std::vector<int> starts{0};
    const int top = layout.BodyTop();
    const int bottom = layout.BodyBottom();
    int y = top;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        const int h = std::max(0, heights[i]);
        if (y > top && y + h > bottom) {
            starts.push_back(static_cast<int>(i));
            y = top;
        }
        y += h;
    }
    return starts;
}

CConsolePrinter::CConsolePrinter(QPagedPaintDevice& device, const QFont& screenFont, QStringList lines)
    : m_device(device), m_font(screenFont, &device), m_lines(std::move(lines))
{
    // The order matters: measuring needs the layout, and paging needs the heights.
    const QFontMetrics fm(m_font, &device);
    m_layout.lineHeight = std::max(1, fm.height() + fm.leading());
    m_layout.margin = device.logicalDpiX() / 4;
    m_layout.printWidth = std::max(1, device.width() - 2 * m_layout.margin);
    // Since the body ends 5 line heights below this, 2 remain free at the foot: height 1000 and
    // line height 20 give 860 and a body from 100 to 960.
    m_layout.printBottom = device.height() - 7 * m_layout.lineHeight;
    m_heights.reserve(static_cast<std::size_t>(m_lines.size()));
    for (const QString& line : m_lines)
        m_heights.push_back(MeasureLine(fm, line));
    m_pageStarts = PaginateConsoleLines(m_heights, m_layout);
}

int CConsolePrinter::MeasureLine(const QFontMetrics& fm, const QString& text) const
{
    QString shown = text;
    MakeSpacesNonBreaking(shown);
    // An empty line still takes one line height, so blank lines stay visible on paper.
    if (shown.isEmpty())
        return m_layout.lineHeight;
    return std::max(1, fm.boundingRect(QRect(0, 0, m_layout.printWidth, 0), kWrapFlags, shown).height());
}

bool CConsolePrinter::Print(int first, int last)
{
    const int count = GetPageCount();
    // The count is at least 1, so the clamps are valid. Of 5 pages, 3 to 9 becomes 3 to 5.
    first = std::clamp(first, 1, count);
    last = std::clamp(last, first, count);
    QPainter painter;
    if (!painter.begin(&m_device))
        return false;
    for (int page = first; page <= last; ++page) {
        // begin already opens the first page, so a new one is needed only between pages.
        if (page > first)
            m_device.newPage();
        PrintPage(painter, page);
    }
    return painter.end();
}

void CConsolePrinter::PrintPage(QPainter& painter, int page)
{
    // The matching restore lifts the body's clip, which would otherwise cut off the next page's
    // header.
    painter.save();
    painter.setFont(m_font);
    const QFontMetrics fm = painter.fontMetrics();
    const int lh = m_layout.lineHeight;
    const int left = m_layout.margin;
    const int right = m_layout.margin + m_layout.printWidth;

    // The header.
    const int headerY = 2 * lh;
    painter.drawText(QPoint(left, headerY + fm.ascent()), vm::LoadString(IDS_CLP_PRINT_TITLE));
    const QString pageText = PageNumberText(vm::LoadString(IDS_CLP_PRINT_PAGE), page, GetPageCount());
    painter.drawText(QPoint(right - fm.horizontalAdvance(pageText), headerY + fm.ascent()), pageText);
    const int ruleY = 2 * lh + (3 * lh) / 2;
    painter.drawLine(left, ruleY, right, ruleY);

    // The body, clipped to its band so that a line taller than it stops at its foot.
    const int top = m_layout.BodyTop();
    const int bottom = std::max(top + 1, m_layout.BodyBottom());
    painter.setClipRect(QRect(left, top, m_layout.printWidth, bottom - top));
    const std::size_t index = static_cast<std::size_t>(page - 1);
    const int begin = m_pageStarts[index];
    // The end is exclusive, and the last page runs to the last line. Without lines only the header
    // is drawn.
    const int end =
        index + 1 < m_pageStarts.size() ? m_pageStarts[index + 1] : static_cast<int>(m_lines.size());
    int y = top;
    for (int i = begin; i < end; ++i) {
        QString shown = m_lines[i];
        MakeSpacesNonBreaking(shown);
        const int h = m_heights[static_cast<std::size_t>(i)];
        painter.drawText(QRect(left, y, m_layout.printWidth, h), kWrapFlags, shown);
        y += h;
    }
    painter.restore();
}
