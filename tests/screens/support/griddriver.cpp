/*
 * Finds an item view by object name and then works it through simulated mouse and key events, so
 * edits pass through the view's own triggers, delegate and editor. Reading goes from a row and
 * column to a model index below the view's root, then through the visibility test to the
 * delegate's text. Clicking and typing share one cell check first, and typing then makes the cell
 * current, opens the editor, sends the keys and looks whether the editor closed. Failures come
 * back as false with a reason; on success the error string is left untouched.
 */
#include "screens/support/griddriver.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <QTreeView>

namespace screentest {

namespace {

QAbstractItemView* NamedViewBelow(QWidget* root, const QString& objectName)
{
    // findChild looks only at descendants, so root is tested separately. A root that bears the
    // name but is no item view gives null, and its children are not searched.
    if (root->objectName() == objectName)
        return qobject_cast<QAbstractItemView*>(root);
    return root->findChild<QAbstractItemView*>(objectName);
}

void SetError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Selects what the editor holds, so that typing replaces it.
void SelectAllIn(QWidget* editor)
{
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->selectAll();
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(editor))
        spin->selectAll();
}

int KeyOf(CGridDriver::EndKey key)
{
    switch (key) {
    case CGridDriver::EndKey::Enter:
        return Qt::Key_Return;
    case CGridDriver::EndKey::Tab:
        return Qt::Key_Tab;
    case CGridDriver::EndKey::Escape:
        break;
    }
    return Qt::Key_Escape;
}

} // namespace

QAbstractItemView* FindView(const QString& objectName, QWidget* root)
{
    // Unnamed widgets have an empty objectName, so an empty name would match the first of them.
    if (objectName.isEmpty())
        return nullptr;
    if (root)
        return NamedViewBelow(root, objectName);
    // The first match wins, and Qt promises no order for top-level widgets, so a name used in two
    // windows needs an explicit root.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (QAbstractItemView* view = NamedViewBelow(top, objectName))
            return view;
    }
    return nullptr;
}

// The view is held by QPointer and not owned: once it is destroyed, IsValid() turns false and the
// readers return 0, null or empty results.
CGridDriver::CGridDriver(QAbstractItemView* view) : m_view(view) {}

CGridDriver::CGridDriver(const QString& objectName, QWidget* root) : m_view(FindView(objectName, root)) {}

QTableView* CGridDriver::Table() const
{
    return qobject_cast<QTableView*>(m_view.data());
}

int CGridDriver::RowCount() const
{
    return IsValid() ? m_view->model()->rowCount(m_view->rootIndex()) : 0;
}

int CGridDriver::ColumnCount() const
{
    return IsValid() ? m_view->model()->columnCount(m_view->rootIndex()) : 0;
}

QModelIndex CGridDriver::Index(int row, int column) const
{
    return IsValid() ? m_view->model()->index(row, column, m_view->rootIndex()) : QModelIndex();
}

bool CGridDriver::IsShown(int row, int column) const
{
    const QModelIndex index = Index(row, column);
    if (!index.isValid())
        return false;
    if (const QTableView* table = Table())
        return !table->isRowHidden(row) && !table->isColumnHidden(column);
    if (const auto* tree = qobject_cast<const QTreeView*>(m_view.data()))
        return !tree->isRowHidden(row, m_view->rootIndex()) && !tree->isColumnHidden(column);
    // A list view draws a single model column: with modelColumn 0, cell (2, 1) exists in the model
    // but is not shown.
    if (const auto* list = qobject_cast<const QListView*>(m_view.data()))
        return !list->isRowHidden(row) && column == list->modelColumn();
    return true;
}

QString CGridDriver::Text(int row, int column) const
{
    if (!IsShown(row, column))
        return QString();
    const QModelIndex index = Index(row, column);
    const QVariant value = index.data(Qt::DisplayRole);
    QString shown;
    // The delegate's displayText is what gets painted, so number formats match the screen. An
    // invalid value is never handed to it and ends up as an empty text.
    if (const auto* styled = qobject_cast<const QStyledItemDelegate*>(m_view->itemDelegateForIndex(index)))
        shown = value.isValid() ? styled->displayText(value, m_view->locale()) : QString();
    else
        shown = value.toString();
    // Shown but empty, unlike a cell that is not shown at all.
    return shown.isNull() ? QStringLiteral("") : shown;
}

// Hidden columns keep their place as null strings, so list positions equal column numbers: three
// columns with column 1 hidden still give three entries.
QStringList CGridDriver::RowTexts(int row) const
{
    QStringList texts;
    for (int column = 0; column < ColumnCount(); ++column)
        texts.append(Text(row, column));
    return texts;
}

QString CGridDriver::HeaderText(Qt::Orientation orientation, int section) const
{
    if (!IsValid())
        return QString();
    return m_view->model()->headerData(section, orientation, Qt::DisplayRole).toString();
}

QWidget* CGridDriver::Editor() const
{
    if (!IsValid())
        return nullptr;
    // Only the current cell is looked at. A closed editor is hidden before it is deleted, so a
    // hidden one counts as none.
    QWidget* editor = m_view->indexWidget(m_view->currentIndex());
    return editor && !editor->isHidden() ? editor : nullptr;
}

bool CGridDriver::CheckCell(const QModelIndex& index, int row, int column, QString* error) const
{
    // Tested first because a missing view or model also yields an invalid index, which would
    // otherwise be reported as a cell out of range.
    if (!IsValid()) {
        SetError(error, QStringLiteral("no view, or a view without a model"));
        return false;
    }
    if (!index.isValid()) {
        SetError(error, QStringLiteral("no cell (%1, %2) in a grid of %3 x %4")
                            .arg(row)
                            .arg(column)
                            .arg(RowCount())
                            .arg(ColumnCount()));
        return false;
    }
    if (!IsShown(row, column)) {
        SetError(error, QStringLiteral("cell (%1, %2) is hidden").arg(row).arg(column));
        return false;
    }
    return true;
}

bool CGridDriver::ClickCell(int row, int column, QString* error)
{
    const QModelIndex index = Index(row, column);
    if (!CheckCell(index, row, column, error))
        return false;
    // Scrolling must come before visualRect, whose viewport coordinates change with the scroll
    // position.
    m_view->scrollTo(index);
    const QRect rect = m_view->visualRect(index);
    if (!m_view->isVisible() || rect.isEmpty()) {
        SetError(error, QStringLiteral("cell (%1, %2) is not on screen").arg(row).arg(column));
        return false;
    }
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    return true;
}

// Expects index to be the current cell already, since F2 and typed keys act on the current one.
// Sets *typed only when the first character was used up to open the editor.
QWidget* CGridDriver::OpenEditor(const QModelIndex& index, const QString& text, QString* typed,
                                 QString* error)
{
    const QAbstractItemView::EditTriggers triggers = m_view->editTriggers();
    m_view->scrollTo(index);
    if (triggers & QAbstractItemView::EditKeyPressed) {
        QTest::keyClick(m_view, Qt::Key_F2);
    } else if (triggers & QAbstractItemView::DoubleClicked) {
        // As the window system delivers it: a click, the double click, its release.
        const QPoint at = m_view->visualRect(index).center();
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    } else if ((triggers & QAbstractItemView::AnyKeyPressed) && !text.isEmpty()) {
        // The first key opens the editor and lands in it.
        QTest::keyClicks(m_view, text.left(1));
        *typed = text.left(1);
    } else {
        SetError(error, QStringLiteral("the view lets the user open no editor"));
        return nullptr;
    }
    QWidget* editor = m_view->indexWidget(index);
    if (!editor || editor->isHidden()) {
        SetError(error, QStringLiteral("no editor opened on the cell"));
        return nullptr;
    }
    return editor;
}

bool CGridDriver::TypeIntoCell(int row, int column, const QString& text, QString* error, EndKey endKey)
{
    const QModelIndex index = Index(row, column);
    if (!CheckCell(index, row, column, error))
        return false;
    if (!(index.flags() & Qt::ItemIsEditable)) {
        SetError(error, QStringLiteral("cell (%1, %2) is read-only").arg(row).arg(column));
        return false;
    }
    // Must run before the current cell changes, because IsEditing() sees only the current cell's
    // editor.
    if (IsEditing()) {
        SetError(error, QStringLiteral("an editor is open already"));
        return false;
    }
    m_view->setCurrentIndex(index);

    QString typed;
    // Ending the edit may delete the editor, so a QPointer is kept to make the later tests valid.
    QPointer<QWidget> editor = OpenEditor(index, text, &typed, error);
    if (!editor)
        return false;
    // The keys go where the editor sends its focus: the line edit of a spin box or combo box.
    QWidget* target = editor;
    while (target->focusProxy())
        target = target->focusProxy();
    if (typed.isEmpty()) {
        SelectAllIn(target);
        // With no characters to type, the selected old text would stay; Backspace removes it.
        if (text.isEmpty())
            QTest::keyClick(target, Qt::Key_Backspace);
    }
    // Skips what opened the editor: for "12.5" opened by its first key, typed is "1" and "2.5"
    // follows. After F2 or a double click the whole text is sent.
    QTest::keyClicks(target, text.mid(typed.size()));
    // Sent to the editor itself, not to its focus proxy, because the view installs the delegate's
    // event filter there.
    QTest::keyClick(editor, static_cast<Qt::Key>(KeyOf(endKey)));
    // The delegate commits on Enter through a queued call.
    QCoreApplication::sendPostedEvents();

    // An editor still showing after the queued commit has refused the text. Escape closes it
    // without committing; left open, it would make the next TypeIntoCell fail at IsEditing().
    if (editor && !editor->isHidden()) {
        SetError(
            error,
            QStringLiteral("the editor of cell (%1, %2) kept \"%3\" open").arg(row).arg(column).arg(text));
        QTest::keyClick(editor, Qt::Key_Escape);
        return false;
    }
    return true;
}

} // namespace screentest
