// The grid kit on a small test screen over a default setup: what the grid shows and how it reads
// the document, keys and editing, clipboard and drag-and-drop in one undo step with hidden rows,
// selection kept on objects, colours and borders on the grabbed image, widths in the settings,
// Clear Changes, help ids and printing to PDF.
#include "common/teststate.h"
#include "gridtestscreen.h"

#include "link/datamgr.h"
#include "model/hints.h"
#include "platform/profile.h"
#include "platform/stringtable.h"
#include "platform/ui/commands.h"
#include "shell/velmorantapp.h"
#include "ui/support/guitest.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

using gridtest::CFakeUndoHost;
using gridtest::CTestGridScreen;

namespace {

// These follow the entry order of kIntercomTable, where column 0 holds the number and is fixed.
constexpr int kNameCol = 1;
constexpr int kPortCol = 2;
constexpr int kBaudCol = 3;

} // namespace

// Every test starts from the document, settings, undo host and screen that init makes anew. Row 0
// is the header, so until the grid is sorted row r shows object r - 1; row 2 is intercom 1.
class TestGridView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CVelmorantDoc> m_doc;
    std::unique_ptr<CSettings> m_settings;
    std::unique_ptr<CTestGridScreen> m_view;
    std::unique_ptr<CFakeUndoHost> m_undo;

    // Asks the screen every time instead of keeping the pointer, because Open replaces the screen.
    CVelmorantGridCtrl& Grid() { return *m_view->GetGridCtrl(); }

    // Destroys the old screen before making the new one, since a closing screen still writes its
    // column widths. OnInitialUpdate fills the grid, and the wait makes sure that it is on the
    // display before mouse events and grabs. A failed check here leaves Open only; the calling
    // test goes on.
    void Open(CTestGridScreen::Layout layout = CTestGridScreen::Layout::Intercoms)
    {
        m_view.reset();
        m_view = std::make_unique<CTestGridScreen>(*m_doc, *m_settings, layout);
        m_undo->SetView(m_view.get());
        m_view->resize(640, 480);
        m_view->show();
        m_view->OnInitialUpdate();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    // Reads the document and not the grid, so a check through it shows that an edit has reached
    // the model.
    QString Name(int intercom) const { return m_doc->GetIntercomName(intercom, 8, true, false); }

    // The colour at the middle of a cell, from the grabbed view.
    QColor ColourAt(const GridCellId& cell, QPoint offset = {})
    {
        const QRect rect = Grid().GetCellRect(cell);
        const QImage image = Grid().grab().toImage();
        // Without an offset the point lies near the right edge at half height, away from a short
        // text: pixel 75 of an 80 pixel cell. An offset of {0, 0} counts as none, so the corner
        // pixel itself cannot be asked for.
        const QPoint p =
            offset.isNull() ? rect.center() + QPoint(rect.width() / 2 - 4, 0) : rect.topLeft() + offset;
        return image.pixelColor(p);
    }

private Q_SLOTS:
    void init()
    {
        // Every screen saves its widths when it closes, so the previous test has left some behind;
        // they would replace the automatic widths.
        CProfile::Instance().RemoveKey(QStringLiteral("Windows\\Views"),
                                       QStringLiteral("TestGridColumnWidths"));
        m_doc = std::make_unique<CVelmorantDoc>(vm::test::AppState());
        QVERIFY(m_doc->CreateDefaultSetup());
        m_settings = std::make_unique<CSettings>();
        // Comes after the document, to which it keeps a reference, and before Open, which gives it
        // the new screen.
        m_undo = std::make_unique<CFakeUndoHost>(*m_doc);
        Open();
    }

    void cleanup()
    {
        // The screen goes first because it refers to the document, and the undo host next for the
        // same reason. The settings stay until init replaces them, when no screen uses them any
        // more.
        m_view.reset();
        m_undo.reset();
        m_doc.reset();
    }

    void fillAndTextsComeFromTheDocument()
    {
        const int intercoms = m_doc->GetObjectCount(OBJ_INTERCOM);
        // The tests use rows up to 5, so the setup must have at least that many intercoms.
        QVERIFY(intercoms > 5);
        QCOMPARE(Grid().GetRowCount(), intercoms + 1);
        QCOMPARE(Grid().GetColumnCount(), 4);
        QCOMPARE(Grid().GetItemText(0, kNameCol), vm::LoadString(2136));
        // Row 3 is the intercom with index 2, and the number column shows the index plus one.
        QCOMPARE(Grid().GetItemText(3, 0), QStringLiteral("3"));
        QVERIFY(Grid().Cell(3, kNameCol).borders & GCB_LEFT);
        QCOMPARE(m_view->fills, 1);
        // No refresh of the grid: the text is read when shown.
        QVERIFY(m_doc->SetIntercomName(true, 8, QStringLiteral("STUDIO"), 2));
        QCOMPARE(Grid().GetItemText(3, kNameCol), QStringLiteral("STUDIO"));
        QCOMPARE(Grid().model()->data(Grid().IndexOf({3, kNameCol}), Qt::AccessibleTextRole).toString(),
                 QStringLiteral("STUDIO"));
        // Read-only screen: every cell read-only.
        m_view->SetReadOnly(true);
        m_view->RebuildGrid();
        QVERIFY(Grid().Cell(3, kNameCol).readOnly);
        QVERIFY(!Grid().HasCmdHandler(ID_EDIT_PASTE));
    }

    void accessibleTextIsTheShownText()
    {
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&Grid());
        QVERIFY(table);
        QAccessibleTableInterface* t = table->tableInterface();
        QVERIFY(t);
        // The accessible table does not count the header, so its row 2 is row 3 of the grid.
        QAccessibleInterface* cell = t->cellAt(2, kNameCol);
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Name), Grid().GetItemText(3, kNameCol));
        QAccessibleInterface* header = t->columnDescription(kNameCol).isEmpty() ? nullptr : table;
        QCOMPARE(t->columnDescription(kNameCol), Grid().GetItemText(0, kNameCol));
        Q_UNUSED(header);
    }

    void numericCellRefusesLettersBeforeTheEditorOpens()
    {
        Grid().SetFocusCell({2, kPortCol});
        Grid().setFocus();
        // The port cells are marked numeric by FillGrid. The key is checked before an editor
        // exists, so a letter must not even open one, while the 4 opens it and becomes its first
        // character.
        QTest::keyClick(&Grid(), Qt::Key_A, Qt::NoModifier);
        QVERIFY(!Grid().IsEditing());
        QTest::keyClick(&Grid(), Qt::Key_4, Qt::NoModifier);
        QVERIFY(Grid().IsEditing());
        auto* editor = Grid().findChild<QLineEdit*>(QStringLiteral("gridInPlaceEdit"));
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("x2"));
        QCOMPARE(editor->text(), QStringLiteral("42"));
        // A pasted letter is filtered as well.
        QApplication::clipboard()->setText(QStringLiteral("7b"));
        // A paste is taken or refused as a whole: the 7 alone would be allowed but does not get in
        // either.
        editor->paste();
        QCOMPARE(editor->text(), QStringLiteral("42"));
    }

    void nameEditorTakesCapitals()
    {
        Grid().SetFocusCell({2, kNameCol});
        Grid().setFocus();
        // The first letter goes through the grid and the rest through the editor, and both ways
        // have to give capitals.
        QTest::keyClick(&Grid(), Qt::Key_K, Qt::NoModifier, 'k');
        QVERIFY(Grid().IsEditing());
        auto* editor = Grid().findChild<QLineEdit*>(QStringLiteral("gridInPlaceEdit"));
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("ey"));
        QTest::keyClick(editor, Qt::Key_Return);
        // The editor may close only after further events have run, so the check is repeated for a
        // while.
        QTRY_VERIFY(!Grid().IsEditing());
        QCOMPARE(Name(1), QStringLiteral("KEY"));
        QCOMPARE(m_undo->steps.size(), std::size_t(1));
    }

    // An input-method composition goes into the in-place editor of the focus cell.
    void inputMethodStartsTheEditor()
    {
        Grid().SetFocusCell({2, kNameCol});
        Grid().setFocus();
        QInputMethodEvent event;
        event.setCommitString(QStringLiteral("AB"));
        QApplication::sendEvent(&Grid(), &event);
        QVERIFY(Grid().IsEditing());
        auto* editor = Grid().findChild<QLineEdit*>(QStringLiteral("gridInPlaceEdit"));
        QVERIFY(editor);
        // Only the end is compared, which leaves open whether the old name still stands in front.
        QVERIFY(editor->text().endsWith(QStringLiteral("AB")));
    }

    // A text the cell cuts short is shown whole as a tip; one that fits gets none.
    void titleTips()
    {
        QVERIFY(m_doc->SetIntercomName(true, 8, QStringLiteral("WWWWWWWW"), 1));
        QVERIFY(m_doc->SetIntercomName(true, 8, QStringLiteral("I"), 2));
        Grid().setColumnWidth(kNameCol, 30);
        const auto tipAt = [this](const GridCellId& cell) {
            const QPoint p = Grid().visualRect(Grid().IndexOf(cell)).center();
            QHelpEvent help(QEvent::ToolTip, p, Grid().viewport()->mapToGlobal(p));
            // Sends the tip event directly, so the test does not depend on the pointer resting
            // over the cell.
            QApplication::sendEvent(Grid().viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        // Every repeat sends the event again. This is needed because a tool tip may appear or
        // vanish with a delay, above all when the second cell has to remove the first one's tip.
        QTRY_COMPARE(tipAt({2, kNameCol}), QStringLiteral("WWWWWWWW"));
        QTRY_COMPARE(tipAt({3, kNameCol}), QString());
    }

    void enterThatOpensAPickerOpensNoEditor()
    {
        Grid().SetFocusCell({2, kNameCol});
        Grid().setFocus();
        m_view->bActivationOpensPicker = true;
        // Enter reaches the screen first. Its answer decides: true ends the matter, and false, as
        // in the second press, lets the editor open.
        QTest::keyClick(&Grid(), Qt::Key_Return);
        QCOMPARE(m_view->activations, 1);
        QVERIFY(!Grid().IsEditing());
        m_view->bActivationOpensPicker = false;
        QTest::keyClick(&Grid(), Qt::Key_Return);
        QCOMPARE(m_view->activations, 2);
        QVERIFY(Grid().IsEditing());
    }

    void baudRateKeys()
    {
        const GridCellId cell{2, kBaudCol};
        QVERIFY(Grid().ValidateEdit(cell, QStringLiteral("9600")));
        Grid().SetFocusCell(cell);
        Grid().setFocus();
        // From 9600 a step back wraps round to the highest rate, 76.8K. The cell changes at once
        // and no editor opens.
        QTest::keyClick(&Grid(), Qt::Key_Minus, Qt::NoModifier, '-');
        QCOMPARE(Grid().GetItemText(2, kBaudCol), QStringLiteral("76.8K"));
        QVERIFY(!Grid().IsEditing());
        QTest::keyClick(&Grid(), Qt::Key_X, Qt::NoModifier, 'x');
        QCOMPARE(Grid().GetItemText(2, kBaudCol), QStringLiteral("76.8K"));
        QVERIFY(!Grid().IsEditing());
        // 1200 is not one of the rates the cell knows, so the text is refused as an edit.
        QVERIFY(!Grid().ValidateEdit(cell, QStringLiteral("1200")));
    }

    void boolCells()
    {
        Open(CTestGridScreen::Layout::Groups);
        // Row 2 is group 1, and column 2 is its membership 0.
        const GridCellId cell{2, 2};
        Grid().SetFocusCell(cell);
        Grid().setFocus();
        QTest::keyClick(&Grid(), Qt::Key_Y, Qt::NoModifier, 'Y');
        QCOMPARE(Grid().GetItemText(2, 2), QStringLiteral("Y"));
        // The cell shows "Y" but the document stores "1".
        QCOMPARE(m_doc->GetCellText(CGroupSpec(1, FLD_GROUP_MEMBER)), QStringLiteral("1"));
        QTest::keyClick(&Grid(), Qt::Key_N, Qt::NoModifier, 'n');
        QCOMPARE(Grid().GetItemText(2, 2), QStringLiteral("-"));
        QCOMPARE(m_doc->IsGroupMember(1, 0), 0u);
        QTest::keyClick(&Grid(), Qt::Key_X, Qt::NoModifier, 'x');
        QCOMPARE(Grid().GetItemText(2, 2), QStringLiteral("-"));
        QVERIFY(!Grid().IsEditing());
        // The cell stands at "-" here, and the double click toggles it to "Y".
        QTest::mouseDClick(Grid().viewport(), Qt::LeftButton, {},
                           Grid().visualRect(Grid().IndexOf(cell)).center());
        QCOMPARE(Grid().GetItemText(2, 2), QStringLiteral("Y"));
    }

    void pasteOfFiveCellsIsOneUndo()
    {
        const QStringList before{Name(0), Name(1), Name(2), Name(3), Name(4)};
        // The line break after the last name ends its row and does not start a sixth one. Copying
        // writes the same form.
        Grid().PasteTextToGrid({1, kNameCol}, QStringLiteral("AA\r\nBB\r\nCC\r\nDD\r\nEE\r\n"));
        QCOMPARE((QStringList{Name(0), Name(1), Name(2), Name(3), Name(4)}),
                 (QStringList{"AA", "BB", "CC", "DD", "EE"}));
        // The five changes are made within one group, which the undo host stores as a single step;
        // undoing it must bring back all five names.
        QCOMPARE(m_undo->steps.size(), std::size_t(1));
        m_undo->Undo();
        QCOMPARE((QStringList{Name(0), Name(1), Name(2), Name(3), Name(4)}), before);
    }

    // Rows hidden by a filter are out of every range command.
    void hiddenRowsAreOutOfTheClipboard()
    {
        Grid().PasteTextToGrid({1, kNameCol}, QStringLiteral("AA\r\nBB\r\nCC\r\nDD\r\n"));
        // Drops the step of the preparing paste, so the counts below belong to the commands under
        // test.
        m_undo->steps.clear();
        Grid().SetRowHidden(2, true); // intercom 1, "BB"
        Grid().setFocus();
        Grid().SelectAllVisible();
        QVERIFY(!Grid().IsCellSelected({2, kNameCol}));
        Grid().selectionModel()->clearSelection();
        // Selects through the selection model itself, hidden row included. This makes
        // GetSelectedText leave out that row on its own instead of relying on the grid's selection
        // functions.
        for (int row = 1; row <= 4; ++row)
            Grid().selectionModel()->select(Grid().IndexOf({row, kNameCol}), QItemSelectionModel::Select);
        QCOMPARE(Grid().GetSelectedText(), QStringLiteral("AA\r\nCC\r\nDD\r\n"));

        // Cut copies the three visible names and clears them; BB in the hidden row keeps its place
        // and its value.
        Grid().OnCmdMsg(ID_EDIT_CUT);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("AA\r\nCC\r\nDD\r\n"));
        QCOMPARE((QStringList{Name(0), Name(1), Name(2), Name(3)}), (QStringList{"", "BB", "", ""}));
        QCOMPARE(m_undo->steps.size(), std::size_t(1));

        // The paste goes into the visible rows only.
        Grid().PasteTextToGrid({1, kNameCol}, QStringLiteral("X1\r\nX2\r\nX3\r\n"));
        // X2 belongs to the second visible row, which is row 3, so it lands in intercom 2 and
        // skips intercom 1.
        QCOMPARE((QStringList{Name(0), Name(1), Name(2), Name(3)}), (QStringList{"X1", "BB", "X2", "X3"}));
        QCOMPARE(m_undo->steps.size(), std::size_t(2));

        // Clear Changes of the selection leaves the hidden row's change alone.
        m_view->clearChoice = CVelmorantGridView::ClearChoice::SelectedItems;
        QVERIFY(m_view->CancelChanges());
        QVERIFY(m_view->presetSelected);
        QVERIFY(m_doc->IsFieldModified(CIcomSpec(1, FLD_ICOM_NAME8)));
        QVERIFY(!m_doc->IsFieldModified(CIcomSpec(0, FLD_ICOM_NAME8)));
    }

    void dragMoveClearsTheSourceInOneStep()
    {
        m_settings->AllowDragDrop = true;
        // The setting is taken over when the grid is rebuilt, so changing it alone has no effect
        // yet.
        m_view->RebuildGrid();
        Grid().PasteTextToGrid({1, kNameCol}, QStringLiteral("AA\r\nBB\r\nCC\r\n"));
        m_undo->steps.clear();
        // Move intercoms 0-1 down by one row: the overlapping cell is pasted, not cleared.
        Grid().ResetSelection({1, kNameCol});
        Grid().SetCellSelected({2, kNameCol}, true);
        // AA goes to row 2 and BB to row 3. Of the two source cells only row 1 is cleared, because
        // row 2 has just received AA; clearing it as well would lose the name.
        QVERIFY(Grid().DropText({2, kNameCol}, Grid().GetSelectedText(), true));
        // The undo host asks for this flag while the drop runs, so it must be off again once the
        // drop is done.
        QVERIFY(!Grid().IsDropMove());
        QCOMPARE((QStringList{Name(0), Name(1), Name(2)}), (QStringList{"", "AA", "BB"}));
        QCOMPARE(m_undo->steps.size(), std::size_t(1));
        // One undo has to restore the cleared source cell as well as the two overwritten ones.
        m_undo->Undo();
        QCOMPARE((QStringList{Name(0), Name(1), Name(2)}), (QStringList{"AA", "BB", "CC"}));
        // A copy (a drop from elsewhere) leaves the source.
        Grid().ResetSelection({1, kNameCol});
        QVERIFY(Grid().DropText({5, kNameCol}, QStringLiteral("ZZ\r\n"), false));
        QCOMPARE(Name(0), QStringLiteral("AA"));
        QCOMPARE(Name(4), QStringLiteral("ZZ"));
        // Read-only target, or drag and drop not allowed: refused.
        QVERIFY(!Grid().DropText({5, 0}, QStringLiteral("QQ"), false));
        m_settings->AllowDragDrop = false;
        m_view->RebuildGrid();
        QVERIFY(!Grid().DropText({5, kNameCol}, QStringLiteral("QQ"), false));
    }

    void rightClickClamp()
    {
        Grid().ResetSelection({2, kNameCol});
        Grid().SetCellSelected({3, kNameCol}, true);
        const auto click = [this](const GridCellId& cell) {
            const QPoint p = Grid().visualRect(Grid().IndexOf(cell)).center();
            QTest::mousePress(Grid().viewport(), Qt::RightButton, {}, p);
            QTest::mouseRelease(Grid().viewport(), Qt::RightButton, {}, p);
        };
        // A right click inside the selection keeps it, so the menu can act on both cells. A click
        // outside moves the selection to the cell under the pointer.
        click({3, kNameCol});
        QCOMPARE(Grid().GetSelectedCells().size(), std::size_t(2));
        click({4, kPortCol});
        QCOMPARE(Grid().GetSelectedCells(), (std::vector<GridCellId>{{4, kPortCol}}));
        // The fixed column clamps to the first non-fixed column.
        click({5, 0});
        QCOMPARE(Grid().GetSelectedCells(), (std::vector<GridCellId>{{5, kNameCol}}));
        QCOMPARE(m_view->menuCells.size(), std::size_t(3));
        // Only the selection is clamped; the screen is told the cell that was really clicked.
        QCOMPARE(m_view->menuCells.back(), (GridCellId{5, 0}));
    }

    void findCell()
    {
        // FLD_ANY_COLUMN in the second object sets no condition on the column and gives the same
        // cell as an empty second object. A definite field there that the grid does not show finds
        // nothing.
        const GridCellId cell =
            Grid().FindCell(CIcomSpec(4, FLD_ICOM_COM_PORT), CObjSpec(OBJ_ALPHA, 9, FLD_ANY_COLUMN));
        QCOMPARE(cell, (GridCellId{5, kPortCol}));
        QCOMPARE(Grid().FindCell(CIcomSpec(4, FLD_ICOM_COM_PORT), CObjSpec()), cell);
        QVERIFY(!Grid()
                     .FindCell(CIcomSpec(4, FLD_ICOM_COM_PORT), CObjSpec(OBJ_ALPHA, 9, FLD_ALPHA_NAME))
                     .IsValid());
        QVERIFY(!Grid().FindCell(CIcomSpec(400, FLD_ICOM_COM_PORT), CObjSpec()).IsValid());
        Grid().SortItems(kNameCol, false);
        // After the sort the row is no longer the index plus one, so the check goes by the object
        // stored in the found cell.
        QCOMPARE(Grid().Cell(Grid().FindCell(CIcomSpec(4, FLD_ICOM_NAME8), {}).row, kNameCol).object,
                 CObjSpec(CIcomSpec(4, FLD_ICOM_NAME8)));
    }

    void coloursAndBorders()
    {
        // Colours unlike the defaults, so a matching pixel can only come from these settings.
        m_settings->ReadOnlyBackground = RGBRef(0x10, 0x20, 0x30);
        m_settings->ChangedBackground = RGBRef(0x40, 0x50, 0x60);
        for (int c = 0; c < Grid().GetColumnCount(); ++c)
            Grid().setColumnWidth(c, 80);
        QVERIFY(m_doc->SetIntercomName(true, 8, QStringLiteral("CHG"), 1));
        // Also removes the current cell; its marking or a selection would cover the background
        // being measured.
        Grid().selectionModel()->clear();
        Grid().viewport()->update();
        QCOMPARE(ColourAt({2, kNameCol}), QColor(0x40, 0x50, 0x60));
        QCOMPARE(ColourAt({3, kNameCol}), Grid().palette().color(QPalette::Base));
        // Read-only wins over changed.
        Grid().Cell(2, kNameCol).readOnly = true;
        QCOMPARE(ColourAt({2, kNameCol}), QColor(0x10, 0x20, 0x30));
        // The left border of the name column in its (black) colour, the right border of the baud
        // column in a colour of its own.
        QCOMPARE(ColourAt({3, kNameCol}, {0, 5}), QColor(Qt::black));
        // Entry 2 of the border colours belongs to the right side.
        Grid().Cell(3, kBaudCol).borderColors[2] = RGBRef(0xFF, 0, 0);
        const QRect baud = Grid().GetCellRect({3, kBaudCol});
        QCOMPARE(ColourAt({3, kBaudCol}, {baud.width() - 1, 5}), QColor(0xFF, 0, 0));
        // The port column has no left border, so its first pixel shows the plain background.
        QCOMPARE(ColourAt({3, kPortCol}, {0, 5}), Grid().palette().color(QPalette::Base));
    }

    void columnWidths()
    {
        CProfile& profile = CProfile::Instance();
        const QString section = QStringLiteral("Windows\\Views");
        const QString key = QStringLiteral("TestGridColumnWidths");
        // None stored: auto-sized, at least as wide as the header.
        QVERIFY(Grid().columnWidth(kNameCol) >=
                Grid().fontMetrics().horizontalAdvance(Grid().GetItemText(0, 1)));
        // Five bytes for four columns: two stored, the rest auto-sized; a stored 0 is clamped.
        profile.WriteProfileBinary(section, key, vm::test::FromHex("00 00 00 c8 01"));
        m_view.reset();
        // Written a second time because the closing screen has just stored its own widths over the
        // first value; Open would read those instead.
        profile.WriteProfileBinary(section, key, vm::test::FromHex("00 00 00 c8 01"));
        Open();
        // 00 00 is raised to the smallest width and 00 c8 is 200. The single byte left over is
        // dropped, so columns 2 and 3 are sized by their content.
        QCOMPARE(Grid().columnWidth(0), CVelmorantGridCtrl::kMinColumnWidth);
        QCOMPARE(Grid().columnWidth(1), 200);
        QVERIFY(Grid().columnWidth(2) > CVelmorantGridCtrl::kMinColumnWidth);
        // A rebuild keeps the user's widths: saved before the grid is made again.
        Grid().setColumnWidth(kPortCol, 123);
        m_view->RebuildGrid();
        QCOMPARE(Grid().columnWidth(kPortCol), 123);
        QByteArray stored;
        QVERIFY(profile.GetProfileBinary(section, key, stored));
        // Four columns of two bytes each.
        QCOMPARE(stored.size(), 8);
        QCOMPARE(CVelmorantGridView::DecodeColumnWidths(stored, 4)[kPortCol], 123);
        // A layout change names its value first: the old layout's widths still go under the old one.
        Grid().setColumnWidth(kPortCol, 77);
        m_view->SetColumnWidthValueName(QStringLiteral("TestGridColumnWidths2"));
        // The widths of the old grid are saved here, and still under the old name although the new
        // one is already set; otherwise one layout's widths would be stored for the other.
        m_view->RebuildGrid();
        QVERIFY(profile.GetProfileBinary(section, key, stored));
        QCOMPARE(CVelmorantGridView::DecodeColumnWidths(stored, 4)[kPortCol], 77);
        QVERIFY(!profile.HasKey(section, QStringLiteral("TestGridColumnWidths2")));
        // Closing the screen is the next occasion to save, now under the new name.
        m_view.reset();
        QVERIFY(profile.HasKey(section, QStringLiteral("TestGridColumnWidths2")));
        // init removes only the usual key, so this one has to be cleaned up here.
        profile.RemoveKey(section, QStringLiteral("TestGridColumnWidths2"));
    }

    // A rebuild or a re-sort keeps selection and focus on the same objects.
    void selectionFollowsObjects()
    {
        Grid().PasteTextToGrid({1, kNameCol}, QStringLiteral("DD\r\nAA\r\nCC\r\nBB\r\n"));
        Grid().ResetSelection({2, kNameCol});        // intercom 1, "AA"
        Grid().SetCellSelected({3, kPortCol}, true); // intercom 2
        // The focus is set after the selection, on one of the two selected cells, and must go
        // along with its object.
        Grid().SetFocusCell({2, kNameCol});
        Grid().SortItems(kNameCol, true);
        const GridCellId aa = Grid().FindCell(CIcomSpec(1, FLD_ICOM_NAME8), {});
        QCOMPARE(aa.row, 1);
        QCOMPARE(Grid().GetFocusCell(), aa);
        QVERIFY(Grid().IsCellSelected(aa));
        // The second selected cell lies in another column and row and has to be found by its
        // object too.
        QVERIFY(Grid().IsCellSelected(Grid().FindCell(CIcomSpec(2, FLD_ICOM_COM_PORT), {})));
        QCOMPARE(Grid().GetSelectedCells().size(), std::size_t(2));
        // The rebuild puts rows back in object order; selection and focus follow.
        m_view->RebuildGrid();
        QCOMPARE(Grid().GetFocusCell(), (GridCellId{2, kNameCol}));
        QCOMPARE(Grid().GetSelectedCells(), (std::vector<GridCellId>{{2, kNameCol}, {3, kPortCol}}));
    }

    // One row appended or deleted leaves the other rows' selection and hidden state alone; a
    // header bound to an object shows the object's text as it is now.
    void singleRowsAndBoundHeaders()
    {
        const int rows = Grid().GetRowCount();
        Grid().SetRowHidden(2, true);
        Grid().ResetSelection({4, kNameCol});
        const CObjSpec fourth = Grid().Cell(4, kNameCol).object;
        // Returns the index of the new row, which equals the old row count because rows count from
        // 0 with the header.
        const int added = Grid().AppendRow();
        QCOMPARE(added, rows);
        QCOMPARE(Grid().GetRowCount(), rows + 1);
        // A new row is bound to no object yet; kind 0 marks that.
        QCOMPARE(Grid().Cell(added, kNameCol).object.m_nKind, 0);
        QVERIFY(Grid().IsRowHidden(2));
        QVERIFY(Grid().IsCellSelected({4, kNameCol}));
        // Old row 4 moves up to 3, and its object and selection must move with it, while row 2
        // above stays hidden. The header row and rows past the end are refused.
        QVERIFY(Grid().DeleteRow(3));
        QVERIFY(!Grid().DeleteRow(0));
        QVERIFY(!Grid().DeleteRow(rows + 5));
        QCOMPARE(Grid().GetRowCount(), rows);
        QVERIFY(Grid().IsRowHidden(2));
        QCOMPARE(Grid().Cell(3, kNameCol).object, fourth);
        QCOMPARE(Grid().GetSelectedCells(), (std::vector<GridCellId>{{3, kNameCol}}));

        const QString title = Grid().GetItemText(0, kNameCol);
        Grid().SetHeaderObject(kNameCol, CIcomSpec(1, FLD_ICOM_NAME8));
        QVERIFY(m_doc->SetIntercomName(false, 8, QStringLiteral("STAGE"), 1));
        QCOMPARE(Grid().GetItemText(0, kNameCol), QStringLiteral("STAGE"));
        QCOMPARE(Grid().GetHeaderObject(kNameCol), CObjSpec(CIcomSpec(1, FLD_ICOM_NAME8)));
        // An empty object unbinds the header, which then shows its own title again.
        Grid().SetHeaderObject(kNameCol, CObjSpec());
        QCOMPARE(Grid().GetItemText(0, kNameCol), title);
    }

    void headerClickSortsAndToggles()
    {
        // The empty line blanks the name of row 2, so a sort has to bring A and B together above
        // it.
        Grid().PasteTextToGrid({1, kNameCol}, QStringLiteral("B\r\n\r\nA\r\n"));
        const QPoint header(Grid().horizontalHeader()->sectionViewportPosition(kNameCol) + 5, 5);
        QTest::mouseClick(Grid().horizontalHeader()->viewport(), Qt::LeftButton, {}, header);
        QCOMPARE(Grid().GetItemText(1, kNameCol), QStringLiteral("A"));
        QCOMPARE(Grid().GetItemText(2, kNameCol), QStringLiteral("B"));
        QVERIFY(Grid().GetSortAscending());
        // A second click on the same column turns the direction round.
        QTest::mouseClick(Grid().horizontalHeader()->viewport(), Qt::LeftButton, {}, header);
        QCOMPARE(Grid().GetItemText(1, kNameCol), QStringLiteral("B"));
        QVERIFY(!Grid().GetSortAscending());
    }

    // The last sort is shown again after every rebuild, descending included.
    void rebuildRestoresTheLastSort()
    {
        Grid().PasteTextToGrid({1, kNameCol}, QStringLiteral("B\r\n\r\nA\r\nC\r\n"));
        QCOMPARE(Grid().GetItemText(1, 0), QStringLiteral("1"));
        // Set directly, as a header click would leave it.
        m_view->rememberedSort = std::pair{kNameCol, false};
        m_view->RebuildGrid();
        QCOMPARE(Grid().GetSortColumn(), kNameCol);
        QVERIFY(!Grid().GetSortAscending());
        QCOMPARE((QStringList{Grid().GetItemText(1, kNameCol), Grid().GetItemText(2, kNameCol),
                              Grid().GetItemText(3, kNameCol)}),
                 (QStringList{"C", "B", "A"}));
        // Restoring must not count as another click, which would turn the direction round at every
        // rebuild.
        QCOMPARE(m_view->rememberedSort, (std::optional<std::pair<int, bool>>{{kNameCol, false}}));
        m_view->RebuildGrid();
        QVERIFY(!Grid().GetSortAscending());
        QCOMPARE(Grid().GetItemText(1, kNameCol), QStringLiteral("C"));
        // Column -1 stands for no sort: the rows stay in object order, and the direction reads as
        // ascending.
        m_view->rememberedSort = std::pair{-1, true};
        m_view->RebuildGrid();
        QCOMPARE(Grid().GetItemText(1, 0), QStringLiteral("1"));
        QVERIFY(Grid().GetSortAscending());
    }

    void keysAreOfferedToTheViewFirst()
    {
        Grid().SetFocusCell({2, kNameCol});
        Grid().setFocus();
        m_view->takenKey = Qt::Key_K;
        QTest::keyClick(&Grid(), Qt::Key_K, Qt::NoModifier, 'k');
        QVERIFY(!Grid().IsEditing());
        QTest::keyClick(&Grid(), Qt::Key_L, Qt::NoModifier, 'l');
        QVERIFY(Grid().IsEditing());
        // A key that the screen declines is still recorded, which shows that the offer comes
        // before the editor opens.
        QCOMPARE(m_view->offeredKeys, (std::vector<int>{Qt::Key_K, Qt::Key_L}));
    }

    void wantedHeight()
    {
        const int row = Grid().horizontalHeader()->height();
        QCOMPARE(Grid().GetWantedHeight(3), 3 * row);
        // -1 stands for all rows, the header included, and each counts as high as the header.
        QCOMPARE(Grid().GetWantedHeight(-1), Grid().GetRowCount() * row);
    }

    void clearChangesCountsEditableCellsOnly()
    {
        QVERIFY(m_doc->SetIntercomName(true, 8, QStringLiteral("CHG"), 1));
        Grid().ResetSelection({2, kNameCol});
        QVERIFY(m_view->HasSelectedChanges());
        // The name stays modified, but a read-only cell could not be reset and so must not count.
        Grid().Cell(2, kNameCol).readOnly = true;
        QVERIFY(!m_view->HasSelectedChanges());
        m_view->clearChoice.reset();
        QVERIFY(!m_view->CancelChanges());
        // With nothing to reset in the selection, that choice is not preselected.
        QVERIFY(!m_view->presetSelected);
    }

    void helpIds()
    {
        // The section position is relative to the header's own area, so the offset of the viewport
        // is added before mapping to the screen's coordinates.
        const QPoint header =
            Grid().mapTo(m_view.get(), QPoint(Grid().horizontalHeader()->sectionViewportPosition(2) + 3 +
                                                  Grid().viewport()->x(),
                                              Grid().horizontalHeader()->y() + 3));
        // The low word is the column plus one: 3 for column 2, and 2 for the cell in column 1
        // below.
        QCOMPARE(m_view->OnHelpHitTest(header), 0x80150000u + 3u);
        const QRect cell = Grid().visualRect(Grid().IndexOf({2, 1}));
        QCOMPARE(m_view->OnHelpHitTest(Grid().viewport()->mapTo(m_view.get(), cell.center())),
                 0x80150000u + 2u);
        // Four columns of 20 pixels end at 80, so the point at 500 lies beside them and gets the
        // id of the whole screen.
        for (int c = 0; c < Grid().GetColumnCount(); ++c)
            Grid().setColumnWidth(c, 20);
        QCOMPARE(m_view->OnHelpHitTest(Grid().viewport()->mapTo(m_view.get(), QPoint(500, 40))), 0x28015u);
    }

    // F1 with the focus anywhere in the screen opens the screen's own page, as its id asks.
    void helpKeyOpensTheScreensHelp()
    {
        QList<QUrl> opened;
        // The opener refers to the local list, so it has to be removed again before the test ends.
        CHelp::SetUrlOpener([&](const QUrl& url) {
            opened.append(url);
            return true;
        });
        // Opens the page by its id first, so that the expected address need not be written out.
        CHelp::WinHelp(m_view->GetHelpId(), HelpCommand::Context);
        QCOMPARE(opened.size(), 1);
        const QUrl screenPage = opened.takeFirst();
        QVERIFY(OfferCommandHelp(Grid().viewport()));
        QCOMPARE(opened, QList<QUrl>{screenPage});
        QWidget outside;
        // A widget that is not part of a screen finds no one to answer, and no page is opened.
        QVERIFY(!OfferCommandHelp(&outside));
        QCOMPARE(opened.size(), 1);
        CHelp::SetUrlOpener({});
    }

    void keyboardContextMenuNeedsAFocusCell()
    {
        Grid().SetFocusCell({});
        // The command counts as handled even without a focus cell, but no menu is asked for.
        QVERIFY(m_view->OnCmdMsg(ID_ITEM_CONTEXT_MENU));
        QVERIFY(m_view->menuCells.empty());
        Grid().SetFocusCell({3, kNameCol});
        QVERIFY(m_view->OnCmdMsg(ID_ITEM_CONTEXT_MENU));
        QCOMPARE(m_view->menuCells, (std::vector<GridCellId>{{3, kNameCol}}));
    }

    void hintsRefresh()
    {
        // The count is taken as a difference because the screen may have been refreshed while
        // opening. Of the four hints sent, two lead to a refresh.
        const int before = m_view->refreshes;
        Q_EMIT m_doc->UpdateAllViews(nullptr, HINT_REFRESH, 0);
        Q_EMIT m_doc->UpdateAllViews(nullptr, 1, 0);
        Q_EMIT m_doc->UpdateAllViews(nullptr, HINT_SELECTION, 0);
        Q_EMIT m_doc->UpdateAllViews(nullptr, 7, 0);
        QCOMPARE(m_view->refreshes, before + 2);
    }

    void printsEveryVisibleRowToPdf()
    {
        Open(CTestGridScreen::Layout::Trunks);
        // 999 trunks and the header, enough to fill many pages.
        QCOMPARE(Grid().GetRowCount(), 1000);
        const QString path = QDir(vm::test::TempDir()).filePath(QStringLiteral("grid.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        const int pages = m_view->PrintGrid(printer);
        QVERIFY(pages > 10);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray pdf = file.readAll();
        // The character after "Page" is part of the search text, since "/Type /Pages", the node
        // that collects the pages, would otherwise be counted too.
        const qsizetype pageObjects = pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") +
                                      pdf.count("/Type /Page ") + pdf.count("/Type /Page/") +
                                      pdf.count("/Type /Page>");
        QCOMPARE(pageObjects, pages);
        // Hidden rows are not printed: fewer rows, fewer pages.
        for (int row = 1; row < 900; ++row)
            Grid().SetRowHidden(row, true);
        const auto paged = Grid().Paginate(1000, 20);
        std::size_t rows = 0;
        for (const auto& page : paged)
            rows += page.rows.size();
        // Of 999 rows 899 are hidden, which leaves 100.
        QCOMPARE(rows, std::size_t(100));
    }

    void printPreviewSetsAndClearsTheFlag()
    {
        // Made before the application object, which is given a reference to it, and so destroyed
        // after it.
        CKYDataMgr dataMgr(vm::test::AppState());
        CVelmorantApp app(dataMgr);
        bool bDuring = false;
        bool bShown = false;
        // The preview is modal and blocks the command below, so the look at it has to come from a
        // timer that fires inside its event loop. Closing the dialog there lets the command
        // return; otherwise the test would hang.
        QTimer::singleShot(0, this, [&] {
            bDuring = app.IsPrintPreview();
            if (QWidget* modal = QApplication::activeModalWidget()) {
                bShown = qobject_cast<QPrintPreviewDialog*>(modal) != nullptr;
                modal->close();
            }
        });
        QVERIFY(m_view->OnCmdMsg(ID_FILE_PRINT_PREVIEW));
        QVERIFY(bShown);
        QVERIFY(bDuring);
        // The flag has to be cleared again after the dialog closes.
        QVERIFY(!app.IsPrintPreview());
    }

    void lookOfTheGrid()
    {
        QVERIFY(m_doc->SetIntercomName(true, 8, QStringLiteral("CHANGED"), 1));
        Grid().ResetSelection({4, kNameCol});
        const QString path = QDir(vm::test::TempDir()).filePath(QStringLiteral("grid.png"));
        QVERIFY(m_view->grab().save(path));
        // With this variable set, the picture is also written to the path it names, to be looked
        // at by eye. The test itself checks only that a picture can be saved.
        if (qEnvironmentVariableIsSet("VM_GRID_PNG"))
            m_view->grab().save(qEnvironmentVariable("VM_GRID_PNG"));
    }
};

VM_GUI_TEST_MAIN(TestGridView)
#include "tst_gridview.moc"
