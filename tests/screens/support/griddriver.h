// Drives a grid the way the user does: finds the view by its object name, reads the text each cell
// shows and types into a cell through the cell's own editor. Works on any item view; the screens'
// grids are table views over table models.
#pragma once

#include <QAbstractItemView>
#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <QStringList>

class QTableView;

namespace screentest {

// The item view named objectName below root (root itself included) or, without a root, in any
// top-level window. Null when there is none, or when the widget of that name is no item view.
QAbstractItemView* FindView(const QString& objectName, QWidget* root = nullptr);

class CGridDriver
{
public:
    // How the user ends an edit: Enter and Tab keep the text typed, Escape throws it away.
    enum class EndKey
    {
        Enter,
        Tab,
        Escape,
    };

    explicit CGridDriver(QAbstractItemView* view);
    // The view found as FindView finds it; IsValid() tells whether there was one.
    explicit CGridDriver(const QString& objectName, QWidget* root = nullptr);

    bool IsValid() const { return !m_view.isNull() && m_view->model() != nullptr; }
    QAbstractItemView* View() const { return m_view; }
    // The view as a table, or null when it is another kind of view.
    QTableView* Table() const;

    // The rows and columns of the model below the view's root.
    int RowCount() const;
    int ColumnCount() const;

    // The text the cell shows: its display data as the cell's delegate renders it (number formats
    // and the view's locale included). Null for a cell out of range or in a hidden row or column.
    QString Text(int row, int column) const;
    // The shown texts of a row, column by column.
    QStringList RowTexts(int row) const;
    QString HeaderText(Qt::Orientation orientation, int section) const;
    bool IsShown(int row, int column) const;

    // Clicks the middle of the cell with the left button (the view must be on screen).
    bool ClickCell(int row, int column, QString* error);

    // Makes the cell current and opens its editor as the view lets the user (F2, a double click, or
    // the first key typed), replaces the editor's text with text and ends with endKey. False, with
    // the reason in *error, when the cell is out of range, shown or editable by no means the view
    // offers, or the editor refuses the text (it is then closed with Escape).
    bool TypeIntoCell(int row, int column, const QString& text, QString* error,
                      EndKey endKey = EndKey::Enter);

    // The editor open on the view, or null.
    QWidget* Editor() const;
    bool IsEditing() const { return Editor() != nullptr; }

private:
    QModelIndex Index(int row, int column) const;
    bool CheckCell(const QModelIndex& index, int row, int column, QString* error) const;
    QWidget* OpenEditor(const QModelIndex& index, const QString& text, QString* typed, QString* error);

    QPointer<QAbstractItemView> m_view;
};

} // namespace screentest
