// The console's history list: a list view over the history rows (each with its own text colour)
// whose delegate wraps long lines or keeps them on one line, with every space made non-breaking so
// that a line is never split at a space. The last row is the prompt line.
#pragma once

#include "link/consolehistory.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <vector>

// Replaces every space (U+0020) of text by U+00A0; returns how many were replaced.
int MakeSpacesNonBreaking(QString& text);

// The rows the list shows. UI thread only.
class CConsoleHistoryModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    // Qt::UserRole: the row's colour (0x00BBGGRR) as an unsigned number.
    static constexpr int ColourRole = Qt::UserRole;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Replaces every row.
    void SetRows(std::vector<ConsoleHistoryRow> rows);
    // Inserts a row before the last one (the prompt line); on an empty list it is the only row.
    void InsertBeforeLast(const QString& text, std::uint32_t colour);
    const ConsoleHistoryRow& Row(int row) const { return m_rows[static_cast<std::size_t>(row)]; }

private:
    std::vector<ConsoleHistoryRow> m_rows;
};

class CMultiLineListBox;

class CMultiLineItemDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit CMultiLineItemDelegate(CMultiLineListBox& list);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    CMultiLineListBox& m_list;
};

class CMultiLineListBox final : public QListView
{
    Q_OBJECT

public:
    static constexpr int IDC = 1019;

    explicit CMultiLineListBox(QWidget* parent = nullptr);

    CConsoleHistoryModel& Model() { return m_model; }
    const CConsoleHistoryModel& Model() const { return m_model; }

    bool GetWrap() const { return m_bWrap; }
    // Measures every row again for the new mode.
    void SetWrap(bool bWrap);
    // The colour behind the rows (0x00BBGGRR).
    void SetBackground(std::uint32_t colour);
    std::uint32_t GetBackground() const { return m_background; }

    // The width a wrapped row's text is laid out in: the viewport less the 2-pixel insets.
    int WrapWidth() const;
    // Fills the rows and keeps the prompt line in view.
    void SetRows(std::vector<ConsoleHistoryRow> rows);
    // A new line before the prompt line, made the top visible row as the console shows it.
    void InsertLine(const QString& text, std::uint32_t colour);
    // The selected row, -1 when none.
    int GetCurSel() const;

Q_SIGNALS:
    void SwitchFocus();
    void TakeLine();
    void ContextMenu(const QPoint& globalPos);
    void SelectionChanged(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    CConsoleHistoryModel m_model;
    CMultiLineItemDelegate m_delegate;
    bool m_bWrap = true;
    std::uint32_t m_background = 0;
    int m_lastWidth = -1;
};
