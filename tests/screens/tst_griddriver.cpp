// The grid driver the screen tests use, over a plain table model: finding the view, reading what a
// cell shows, and typing into cells through their editors as the user would, in a table and in a
// tree, whichever way the view lets the user open an editor.
#include "screens/support/griddriver.h"
#include "ui/support/guitest.h"

#include <QAbstractTableModel>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>
#include <memory>

using screentest::CGridDriver;
using screentest::FindView;

// addColumn and QFETCH store their values as QVariant, so every type used as a data column needs a
// metatype. The macro specialises a Qt template and has to stand outside the unnamed namespace,
// after the type is complete, which is why ViewKind gets its own line further down.
Q_DECLARE_METATYPE(CGridDriver::EndKey)
Q_DECLARE_METATYPE(QAbstractItemView::EditTriggers)

namespace {

// The values are used directly as model column numbers. The order therefore has to agree with the
// names array in headerData and with the texts expected from RowTexts, and ColumnCount has to stay
// last so that it equals the number of columns, 5.
enum Column
{
    ColName,  // text, editable; a name of more than ten characters is refused
    ColCount, // a number, editable in a spin box
    ColGain,  // a fraction, read-only
    ColCode,  // text, editable through an editor that takes only 10 to 99
    ColNote,  // text, editable, hidden in the view
    ColumnCount,
};

struct Row
{
    QString name;
    int count = 0;
    double gain = 0;
    QString code;
    QString note;
};

// Editing is limited in two places that have to agree: flags decides whether a view may open an
// editor, and setData decides what is stored. ColGain is refused by both.
class CRowsModel final : public QAbstractTableModel
{
public:
    CRowsModel()
    {
        // The tests quote these values. 1000.5 is large enough to need a group separator, -0.25
        // has a sign, and the third row has no code, so that an empty cell can be told from a cell
        // that is not shown.
        m_rows = {{QStringLiteral("Trunk 1"), 3, 1.5, QStringLiteral("12"), QStringLiteral("first")},
                  {QStringLiteral("Trunk 2"), 7, -0.25, QStringLiteral("34"), QStringLiteral("second")},
                  {QStringLiteral("Trunk 3"), 0, 1000.5, QString(), QString()}};
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A cell has no children, so a valid parent counts no rows. This keeps the model flat when
        // a QTreeView shows it.
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : ColumnCount;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // The display and edit roles give the same typed value. Since count is an int and gain a
        // double, the standard delegate can pick a spin box for one and format the other in the
        // view's locale. Other roles get an empty variant.
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
            return {};
        const Row& row = m_rows[static_cast<std::size_t>(index.row())];
        switch (index.column()) {
        case ColName:
            return row.name;
        case ColCount:
            return row.count;
        case ColGain:
            return row.gain;
        case ColCode:
            return row.code;
        case ColNote:
            return row.note;
        default:
            return {};
        }
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!index.isValid() || role != Qt::EditRole)
            return false;
        Row& row = m_rows[static_cast<std::size_t>(index.row())];
        switch (index.column()) {
        case ColName:
            // The refusal comes before the assignment, so the old name stays and no dataChanged is
            // emitted. Ten characters are still taken; "Far too long" has twelve and is refused.
            if (value.toString().size() > 10)
                return false;
            row.name = value.toString();
            break;
        case ColCount:
            row.count = value.toInt();
            break;
        case ColCode:
            row.code = value.toString();
            break;
        case ColNote:
            row.note = value.toString();
            break;
        // ColGain ends here as well, so a write that bypasses flags changes nothing.
        default:
            return false;
        }
        // Views repaint the cell on this signal; without it they could go on showing the old value
        // after a successful write.
        Q_EMIT dataChanged(index, index);
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        // Without this flag a view does not open an editor, whatever its edit triggers are.
        // ColGain is the one column left out, which the "read-only cell" case depends on.
        if (index.column() != ColGain)
            f |= Qt::ItemIsEditable;
        return f;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Vertical headers and other roles go to the base class, which numbers the rows from 1.
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        static const char* const names[] = {"Name", "Count", "Gain", "Code", "Note"};
        // The range check comes before the array access, so a section outside 0 to 4 gives an
        // empty variant instead of reading past the names.
        return section >= 0 && section < ColumnCount ? QString::fromLatin1(names[section]) : QVariant();
    }

private:
    std::vector<Row> m_rows;
};

// An editor that takes two-digit codes only: anything else cannot be confirmed.
class CCodeDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* edit = new QLineEdit(parent);
        // The edit owns the validator, so both go when the view deletes the editor. On Enter the
        // delegate commits only acceptable input: "57" passes, while "5" is merely the possible
        // start of a code, so it is not committed and the editor stays open.
        edit->setValidator(new QIntValidator(10, 99, edit));
        return edit;
    }
};

enum class ViewKind
{
    Table,
    Tree,
    List,
};

// A window holding a named grid below a few layers of widgets, as a screen does.
struct Screen
{
    // Builds the same widgets around any of the three view kinds, so a test can change the view
    // without changing anything else. The window is not shown yet, which lets tests check what
    // works before Show.
    explicit Screen(ViewKind kind = ViewKind::Table)
    {
        auto* layout = new QVBoxLayout(&window);
        auto* panel = new QWidget(&window);
        layout->addWidget(panel);
        auto* inner = new QVBoxLayout(panel);
        inner->addWidget(new QLabel(QStringLiteral("Trunks"), panel));
        if (kind == ViewKind::Tree)
            view = new QTreeView(panel);
        else if (kind == ViewKind::List)
            view = new QListView(panel);
        else
            view = new QTableView(panel);
        view->setObjectName(QStringLiteral("trunkGrid"));
        view->setModel(&model);
        // Setting a column delegate does not hand over ownership, so the view is made its parent.
        view->setItemDelegateForColumn(ColCode, new CCodeDelegate(view));
        // A QListView has no columns to hide; it shows a single model column, the first by
        // default, which here is ColName.
        if (auto* table = qobject_cast<QTableView*>(view))
            table->setColumnHidden(ColNote, true);
        else if (auto* tree = qobject_cast<QTreeView*>(view))
            tree->setColumnHidden(ColNote, true);
        inner->addWidget(view);
        // The window is named too, so that a search can meet a matching name on a widget that is
        // not an item view.
        window.setObjectName(QStringLiteral("trunkScreen"));
        window.resize(640, 320);
    }

    bool Show()
    {
        // Clicks and editors need a window that is really on screen. The call waits for that and
        // returns false on a timeout, so callers wrap it in QVERIFY.
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    // Members are destroyed in reverse order: the window goes first and takes the view with it
    // while the model still exists. The view pointer owns nothing.
    CRowsModel model;
    QWidget window;
    QAbstractItemView* view = nullptr;
};

} // namespace

Q_DECLARE_METATYPE(ViewKind)

class TestGridDriver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs each test with the slot of the same name ending in _data, and runs the test
    // once per row that slot adds.
    void findsViewByName_data();
    void findsViewByName();
    void readsShownText();
    void clicksCell();
    void typesIntoCell_data();
    void typesIntoCell();
    void refusesWhatTheUserCannotDo_data();
    void refusesWhatTheUserCannotDo();
};

void TestGridDriver::findsViewByName_data()
{
    // fromRoot chooses between the screen's window and a null root, which searches the windows at
    // large. Both ways have to agree on what is found and what is not.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fromRoot");
    QTest::addColumn<bool>("found");
    QTest::newRow("below the window") << "trunkGrid" << true << true;
    QTest::newRow("in any window") << "trunkGrid" << false << true;
    QTest::newRow("unknown name") << "intercomGrid" << true << false;
    QTest::newRow("unknown name, any window") << "intercomGrid" << false << false;
    // The name exists, but on a plain QWidget, so matching by name alone would not be enough.
    QTest::newRow("a window, not a view") << "trunkScreen" << true << false;
    QTest::newRow("no name") << "" << false << false;
}

void TestGridDriver::findsViewByName()
{
    QFETCH(QString, name);
    QFETCH(bool, fromRoot);
    QFETCH(bool, found);
    Screen screen;
    QVERIFY(screen.Show());
    QAbstractItemView* view = FindView(name, fromRoot ? &screen.window : nullptr);
    // When nothing should be found, both the free function and the driver built from the same
    // arguments have to give null; a driver without a view stays usable and reports itself as not
    // valid.
    QCOMPARE(view, found ? screen.view : nullptr);
    const CGridDriver grid(name, fromRoot ? &screen.window : nullptr);
    QCOMPARE(grid.IsValid(), found);
    QCOMPARE(grid.View(), view);
    // The view itself as the root.
    QCOMPARE(FindView(QStringLiteral("trunkGrid"), screen.view), screen.view);
}

void TestGridDriver::readsShownText()
{
    Screen screen;
    // German formatting uses a decimal comma and a dot between thousands, so 1.5 reads "1,5" and
    // 1000.5 reads "1.000,5". Text taken straight from the model's doubles would fail here. The
    // screen is not shown in this test, as reading needs no exposed window.
    screen.view->setLocale(QLocale(QLocale::German, QLocale::Germany));
    const CGridDriver grid(QStringLiteral("trunkGrid"), &screen.window);
    QVERIFY(grid.IsValid());
    QVERIFY(grid.Table() != nullptr);
    QCOMPARE(grid.RowCount(), 3);
    // The hidden note column is counted as well; RowTexts also keeps a place for it, as the null
    // string at the end.
    QCOMPARE(grid.ColumnCount(), int(ColumnCount));
    QCOMPARE(grid.HeaderText(Qt::Horizontal, ColGain), QStringLiteral("Gain"));

    // Numbers as the delegate renders them in the view's locale, not as the model holds them.
    QCOMPARE(grid.RowTexts(0), (QStringList{"Trunk 1", "3", "1,5", "12", QString()}));
    QCOMPARE(grid.Text(1, ColGain), QStringLiteral("-0,25"));
    QCOMPARE(grid.Text(2, ColGain), QStringLiteral("1.000,5"));
    QCOMPARE(grid.Text(2, ColCode), QStringLiteral(""));
    // QCOMPARE treats null and empty strings as equal, so the difference needs its own check: a
    // shown cell without text gives an empty string that is not null, while a cell that is not
    // shown gives a null one.
    QVERIFY(!grid.Text(2, ColCode).isNull());
    // A hidden column and cells out of range show nothing.
    QVERIFY(!grid.IsShown(0, ColNote));
    QVERIFY(grid.Text(0, ColNote).isNull());
    QVERIFY(grid.Text(3, ColName).isNull());
    QVERIFY(grid.Text(0, ColumnCount).isNull());
    QVERIFY(grid.Text(-1, ColName).isNull());

    // A list shows its model column alone.
    Screen list(ViewKind::List);
    // Both screens now hold a view of the same name, so the driver is given the view itself.
    const CGridDriver listGrid(list.view);
    QCOMPARE(listGrid.Text(1, ColName), QStringLiteral("Trunk 2"));
    QVERIFY(listGrid.Text(1, ColCount).isNull());

    // Without a view, nothing at all.
    const CGridDriver none(QStringLiteral("intercomGrid"), &screen.window);
    QCOMPARE(none.RowCount(), 0);
    QVERIFY(none.Text(0, 0).isNull());
    QVERIFY(!none.IsEditing());
}

void TestGridDriver::clicksCell()
{
    Screen screen;
    CGridDriver grid(screen.view);
    QString error;
    // The screen has not been shown yet, so the click has to be refused with a reason and not
    // reported as done.
    QVERIFY(!grid.ClickCell(1, ColCount, &error));
    QVERIFY2(error.contains(QStringLiteral("not on screen")), qPrintable(error));
    QVERIFY(screen.Show());
    QVERIFY2(grid.ClickCell(1, ColCount, &error), qPrintable(error));
    // A real click both moves the current index and selects the cell, so both are checked.
    QCOMPARE(screen.view->currentIndex(), screen.model.index(1, ColCount));
    QVERIFY(screen.view->selectionModel()->isSelected(screen.model.index(1, ColCount)));
    QVERIFY(!grid.ClickCell(0, ColNote, &error));
    QVERIFY2(error.contains(QStringLiteral("hidden")), qPrintable(error));
}

void TestGridDriver::typesIntoCell_data()
{
    QTest::addColumn<ViewKind>("kind");
    QTest::addColumn<QAbstractItemView::EditTriggers>("triggers");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<CGridDriver::EndKey>("endKey");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("shown");

    using T = QAbstractItemView;
    // The data table checks that each value has exactly the type of its column. Two triggers
    // joined with | already make an EditTriggers, but a single one is a plain enum value; hence
    // the explicit T::EditTriggers and int(...) conversions in the rows below.
    const T::EditTriggers usual = T::DoubleClicked | T::EditKeyPressed;
    const auto enter = CGridDriver::EndKey::Enter;
    const auto table = ViewKind::Table;
    // The three basic edits, through a line edit, a spin box and the validated editor, run in both
    // a table and a tree. The rows after the loop vary one thing at a time.
    for (const ViewKind kind : {ViewKind::Table, ViewKind::Tree}) {
        const char* name = kind == ViewKind::Tree ? "tree" : "table";
        QTest::addRow("%s: text replaced whole", name) << kind << usual << 0 << int(ColName) << "Studio A"
                                                       << enter << QVariant("Studio A") << "Studio A";
        QTest::addRow("%s: a number in a spin box", name)
            << kind << usual << 1 << int(ColCount) << "42" << enter << QVariant(42) << "42";
        QTest::addRow("%s: a code the editor takes", name)
            << kind << usual << 2 << int(ColCode) << "57" << enter << QVariant("57") << "57";
    }
    QTest::newRow("opened by a double click")
        << table << T::EditTriggers(T::DoubleClicked) << 1 << int(ColName) << "Desk" << enter
        << QVariant("Desk") << "Desk";
    // Neither a double click nor the edit key opens an editor here; the first typed character
    // does, and it has to reach the editor as well.
    QTest::newRow("opened by the first key") << table << T::EditTriggers(T::AnyKeyPressed) << 1
                                             << int(ColName) << "Desk" << enter << QVariant("Desk") << "Desk";
    // The 8 opens the spin box and is also the first digit. If it were lost, 15 would be stored
    // instead of 815.
    QTest::newRow("opened by the first key, a number")
        << table << T::EditTriggers(T::AnyKeyPressed) << 0 << int(ColCount) << "815" << enter << QVariant(815)
        << "815";
    QTest::newRow("ended with Tab") << table << usual << 0 << int(ColName) << "Booth"
                                    << CGridDriver::EndKey::Tab << QVariant("Booth") << "Booth";
    // Escape drops the typed text, so the old name is expected, yet the typing itself still counts
    // as done and returns true.
    QTest::newRow("ended with Escape") << table << usual << 0 << int(ColName) << "Booth"
                                       << CGridDriver::EndKey::Escape << QVariant("Trunk 1") << "Trunk 1";
    QTest::newRow("emptied") << table << usual << 1 << int(ColName) << "" << enter << QVariant("") << "";
    // The editor accepts the twelve characters and closes, then setData refuses them. The driver
    // reports success all the same; only the stored and shown values tell that nothing changed.
    QTest::newRow("the model refuses")
        << table << usual << 0 << int(ColName) << "Far too long" << enter << QVariant("Trunk 1") << "Trunk 1";
    QTest::newRow("list") << ViewKind::List << usual << 2 << int(ColName) << "Studio B" << enter
                          << QVariant("Studio B") << "Studio B";
}

void TestGridDriver::typesIntoCell()
{
    QFETCH(ViewKind, kind);
    QFETCH(QAbstractItemView::EditTriggers, triggers);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(CGridDriver::EndKey, endKey);
    QFETCH(QVariant, stored);
    QFETCH(QString, shown);

    Screen screen(kind);
    screen.view->setEditTriggers(triggers);
    QVERIFY(screen.Show());
    // No root is given, so the view is looked up among the open windows. Each data row builds and
    // destroys its own Screen.
    CGridDriver grid(QStringLiteral("trunkGrid"));
    QVERIFY(grid.IsValid());
    QCOMPARE(grid.Table() != nullptr, kind == ViewKind::Table);
    // Any row but the edited one will do: row 1 when row 0 is edited, otherwise row 0. It is read
    // before typing so that it can be compared afterwards.
    const QStringList otherRow = grid.RowTexts(row == 0 ? 1 : 0);

    QString error;
    QVERIFY2(grid.TypeIntoCell(row, column, text, &error, endKey), qPrintable(error));
    // The model's value and the text on screen are checked apart: for the spin box the first is
    // the number 42, the second the string "42".
    QCOMPARE(screen.model.index(row, column).data(Qt::EditRole), stored);
    QCOMPARE(grid.Text(row, column), shown);
    // Only that cell changed.
    QCOMPARE(grid.RowTexts(row == 0 ? 1 : 0), otherRow);
    // Tab commits and moves on: from ColName in row 0 the current cell becomes ColCount, with a
    // new editor open. The other end keys leave the current cell where it was and no editor open.
    if (endKey == CGridDriver::EndKey::Tab) {
        // The user goes on in the next cell, its editor open.
        QCOMPARE(screen.view->currentIndex(), screen.model.index(row, column + 1));
        QVERIFY(grid.IsEditing());
    } else {
        QCOMPARE(screen.view->currentIndex(), screen.model.index(row, column));
        QVERIFY(!grid.IsEditing());
    }
}

void TestGridDriver::refusesWhatTheUserCannotDo_data()
{
    QTest::addColumn<QAbstractItemView::EditTriggers>("triggers");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    // The reason is a fragment of the error text, so each row proves which check refused the input
    // and not just that something did.
    QTest::addColumn<QString>("reason");
    using T = QAbstractItemView;
    const T::EditTriggers usual = T::DoubleClicked | T::EditKeyPressed;
    QTest::newRow("read-only cell") << usual << 0 << int(ColGain) << "2"
                                    << "read-only";
    QTest::newRow("hidden cell") << usual << 0 << int(ColNote) << "x"
                                 << "hidden";
    // The model has rows 0 to 2, so 3 is the first row past the end; ColumnCount is likewise the
    // first column past the end.
    QTest::newRow("no such row") << usual << 3 << int(ColName) << "x"
                                 << "no cell";
    QTest::newRow("no such column") << usual << 0 << int(ColumnCount) << "x"
                                    << "no cell";
    QTest::newRow("no editing allowed") << T::EditTriggers(T::NoEditTriggers) << 0 << int(ColName) << "x"
                                        << "no editor";
    // With this trigger only a key press opens an editor, and an empty text supplies none.
    QTest::newRow("the first key, nothing typed")
        << T::EditTriggers(T::AnyKeyPressed) << 0 << int(ColName) << ""
        << "no editor";
    // "5" is below 10, so the validator keeps Enter from committing and the editor stays open. The
    // driver has to notice this and close the editor itself.
    QTest::newRow("the editor refuses the text") << usual << 0 << int(ColCode) << "5"
                                                 << "kept";
    QTest::newRow("the editor refuses no text") << usual << 0 << int(ColCode) << ""
                                                << "kept";
}

void TestGridDriver::refusesWhatTheUserCannotDo()
{
    QFETCH(QAbstractItemView::EditTriggers, triggers);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QString, reason);

    Screen screen;
    screen.view->setEditTriggers(triggers);
    QVERIFY(screen.Show());
    CGridDriver grid(screen.view);
    const QStringList before = grid.RowTexts(0);
    QString error;
    QVERIFY(!grid.TypeIntoCell(row, column, text, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    // Nothing changed, and no editor is left open.
    QCOMPARE(grid.RowTexts(0), before);
    // Read from the model directly, because the "kept" cases aim at this cell and a refused "5"
    // must not have reached the data.
    QCOMPARE(screen.model.index(0, ColCode).data().toString(), QStringLiteral("12"));
    QVERIFY(!grid.IsEditing());
}

VM_GUI_TEST_MAIN(TestGridDriver)
#include "tst_griddriver.moc"
