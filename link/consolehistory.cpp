/*
 * Text and colour sit in two parallel lists that Append and Clear change together, so one index
 * serves both, and Rows joins them for display.
 */
#include "link/consolehistory.h"

void CConsoleHistory::Append(const QString& line, std::uint32_t colour)
{
    m_lines.append(line);
    m_colours.push_back(colour);
}

void CConsoleHistory::Clear()
{
    m_lines.clear();
    m_colours.clear();
}

QString CConsoleHistory::GetLine(int index) const
{
    return index >= 0 && index < GetCount() ? m_lines.at(index) : QString();
}

std::uint32_t CConsoleHistory::GetColour(int index) const
{
    return index >= 0 && index < GetCount() ? m_colours[static_cast<std::size_t>(index)] : 0;
}

std::vector<ConsoleHistoryRow> CConsoleHistory::Rows(std::uint32_t emptyLineColour) const
{
    std::vector<ConsoleHistoryRow> rows;
    // One more than the stored lines: two lines give three rows, the typing line at index 2.
    rows.reserve(m_colours.size() + 1);
    for (int i = 0; i < GetCount(); ++i)
        rows.push_back({m_lines.at(i), m_colours[static_cast<std::size_t>(i)]});
    rows.push_back({QString(), emptyLineColour});
    return rows;
}
