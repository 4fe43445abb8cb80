// The console's history: every command line sent and every answer received, each with the colour
// the history list shows it in.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// One row of the history list: its text and its colour (0x00BBGGRR) as item data.
struct ConsoleHistoryRow
{
    QString text;
    std::uint32_t colour = 0;

    bool operator==(const ConsoleHistoryRow&) const = default;
};

class CConsoleHistory
{
public:
    void Append(const QString& line, std::uint32_t colour);
    void Clear();

    int GetCount() const { return static_cast<int>(m_lines.size()); }
    // Empty (and colour 0) for an index outside the history.
    QString GetLine(int index) const;
    std::uint32_t GetColour(int index) const;

    // The rows of the history list: every line at its own index, then the empty line the user types
    // into, in emptyLineColour.
    std::vector<ConsoleHistoryRow> Rows(std::uint32_t emptyLineColour) const;

private:
    QStringList m_lines;
    // Parallel to the lines.
    std::vector<std::uint32_t> m_colours;
};
