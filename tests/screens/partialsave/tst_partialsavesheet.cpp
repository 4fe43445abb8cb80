// The partial-save sheet: the marks it starts from, the list pages (fill, moves, selection buttons,
// counters, Select Trunks, drag and drop, colours) and the alpha tree, all against a real document.
#include "common/fakeuiservices.h"
#include "common/teststate.h"
#include "model/assign.h"
#include "model/fieldids.h"
#include "model/intercom.h"
#include "model/keyvaroconfig.h"
#include "model/kyobject.h"
#include "model/objspec.h"
#include "model/velmorantdoc.h"
#include "platform/settings.h"
#include "platform/ui/colorref.h"
#include "platform/ui/velmoranttreectrl.h"
#include "screens/partialsave/partialsavesheet.h"
#include "screens/partialsave/pspages.h"
#include "screens/select/support/selectfixture.h"
#include "ui/support/guitest.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <memory>

using namespace vm::test;

namespace {

// The order here is the order of the letters in Marked(), as in "T3 O0 G1". Moving an entry
// changes the expected strings throughout the tests.
constexpr std::pair<int, char> kKinds[] = {
    {OBJ_TRUNK, 'T'}, {OBJ_OPTIONS, 'O'}, {OBJ_INTERCOM, 'I'}, {OBJ_GROUP, 'G'}};

// What carries the partial-save mark: "T5" trunk 5 (0-based), "A1.3" intercom 1's type 3 alphas.
QString Marked(const CVelmorantDoc& doc)
{
    QStringList marked;
    // Goes over the document's full object count, not the visible count, so a mark wrongly set on
    // a hidden slot shows up in the result. Slots without an object are skipped.
    for (const auto& [nKind, letter] : kKinds) {
        for (int i = 0; i < doc.GetObjectCount(nKind); ++i) {
            const CKYObject* pObject = doc.FindObject(CObjSpec(nKind, i, FLD_OBJECT));
            if (pObject && pObject->HasFlags(OBJF_PARTIAL_SAVE))
                marked.append(QStringLiteral("%1%2").arg(QLatin1Char(letter)).arg(i));
        }
    }
    // Alpha marks are type flags kept by the intercom, apart from the intercom's own object flag,
    // so "I1" and "A1.0" are independent. Every type below NUM_TYPES is read, including those that
    // no page shows, and they come after the objects.
    for (int i = 0; i < doc.GetObjectCount(OBJ_INTERCOM); ++i) {
        for (int nType = 0; nType < CAssign::NUM_TYPES; ++nType) {
            if (doc.GetIntercom(i)->GetTypeFlags(nType) & OBJF_PARTIAL_SAVE)
                marked.append(QStringLiteral("A%1.%2").arg(i).arg(nType));
        }
    }
    return marked.join(QLatin1Char(' '));
}

void Modify(CVelmorantDoc& doc, int nKind, int nIndex)
{
    // Goes through the document's own modified flag for the whole object, where Flag() sets bits
    // on the object directly. The sheet turns such an edit into a starting mark.
    doc.SetFieldModified(CObjSpec(nKind, nIndex, FLD_OBJECT), true);
}

void Flag(CVelmorantDoc& doc, int nKind, int nIndex, std::uint32_t bits)
{
    // The object must exist, as the result of the lookup is used without a test. Bits are only
    // added; those already set stay.
    doc.FindObject(CObjSpec(nKind, nIndex, FLD_OBJECT))->SetFlags(bits, true);
}

void FlagType(CVelmorantDoc& doc, int nIntercom, int nType, std::uint32_t bits)
{
    // Sets bits for one alpha type of an intercom. With ASSIGN_SL on intercom 1 and the
    // partial-save bit, Marked() writes "A1.3".
    doc.GetIntercom(nIntercom)->SetTypeFlag(nType, bits, true);
}

// Column 0 of every row, in display order.
QString Rows(const QTreeWidget& list)
{
    QStringList rows;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        rows.append(list.topLevelItem(i)->text(0));
    return rows.join(QLatin1Char(','));
}

QString Row(const QTreeWidget& list, int nRow)
{
    QStringList texts;
    // The row must exist. It is a display position, so it depends on the sort and on what has been
    // moved out of the list.
    const QTreeWidgetItem* item = list.topLevelItem(nRow);
    for (int c = 0; c < list.columnCount(); ++c)
        texts.append(item->text(c));
    return texts.join(QLatin1Char('|'));
}

// Column 0 of the selected rows, in display order.
QString Selected(const QTreeWidget& list)
{
    QStringList rows;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        if (list.topLevelItem(i)->isSelected())
            rows.append(list.topLevelItem(i)->text(0));
    }
    return rows.join(QLatin1Char(','));
}

// Selects the rows whose column 0 reads one of the numbers.
void SelectRows(QTreeWidget& list, const QStringList& numbers)
{
    // Replaces the selection instead of adding to it. The order of the numbers has no effect, and
    // a number that is not in the list is passed over.
    list.clearSelection();
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        list.topLevelItem(i)->setSelected(numbers.contains(list.topLevelItem(i)->text(0)));
}

// The tree as "text(child child)", type items with their counts: "Alphas(ALFA(PP:3))".
QString Tree(const QTreeWidgetItem* item)
{
    QString text = item->text(0);
    // A count of zero is left out, so the root and the intercom items print as bare text and only
    // items with alphas get ":n".
    const qint64 count = item->data(0, CPSTreeDragPage::kCountRole).toLongLong();
    if (count)
        text += QStringLiteral(":%1").arg(count);
    if (item->childCount()) {
        QStringList children;
        for (int i = 0; i < item->childCount(); ++i)
            children.append(Tree(item->child(i)));
        text += QLatin1Char('(') + children.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return text;
}

QString Tree(const QTreeWidget& tree)
{
    // An empty tree gives an empty string, while a tree left with a bare root would give "Alphas";
    // the tests use this to see that an emptied root is removed.
    QStringList roots;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        roots.append(Tree(tree.topLevelItem(i)));
    return roots.join(QLatin1Char(' '));
}

QTreeWidgetItem* FindText(const QTreeWidget& tree, const QString& path)
{
    // "BETA/SL": an item by the texts from below the root down.
    QTreeWidgetItem* item = tree.topLevelItem(0);
    // Goes down one level for each part, taking the first child with that text. An empty path
    // gives the root itself. If a part is not found, the item becomes null and stays null through
    // the remaining parts, and null is returned.
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; item && i < item->childCount() && !next; ++i) {
            if (item->child(i)->text(0) == part)
                next = item->child(i);
        }
        item = next;
    }
    return item;
}

// A sheet shown without its own event loop, its marks prepared as DoModal prepares them.
struct ShownSheet
{
    explicit ShownSheet(CVelmorantDoc& doc, int nPage = CPartialSaveSheet::PAGE_TRUNKS) : sheet(doc)
    {
        // The marks decide which rows start as chosen, so they must be in place before a page is
        // activated.
        CPartialSaveSheet::PrepareMarks(doc, CPartialSaveSheet::HasAlphaPage());
        sheet.SetActivePage(nPage);
        sheet.show();
        // A failed check here returns only from the constructor. It is recorded as a failure, but
        // the test that built the sheet goes on.
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    }
    // Activates a page and returns it as the type asked for. The cast is not checked, so Page has
    // to be the class that belongs to nPage.
    template <typename Page> Page& Show(int nPage)
    {
        sheet.SetActivePage(nPage);
        return *static_cast<Page*>(sheet.GetPage(nPage));
    }
    CPartialSaveSheet sheet;
};

// The setup of the list tests: 16 trunks, 31 intercoms all visible, trunks 5 and intercom 2 edited.
void BuildLists(CVelmorantDoc& doc)
{
    ResetSetup(doc);
    // The number of intercoms is set before the default setup is created from it, and all 31 are
    // made visible so that none drops out of the lists.
    theKeyvaroConfig().SetNumIntercoms(31);
    theSettings().VisibleIntercoms = 31;
    doc.CreateDefaultSetup();
    // These names would give themselves away if shown as label text or passed through another
    // arg() call: the "&" would vanish and "%1" would be replaced. They also give the Select
    // Trunks boxes entries to offer.
    NameIntercom(doc, 3, QStringLiteral("C&D"));
    NameIntercom(doc, 7, QStringLiteral("%1x%2"));
    // Trunks 0-3: 3-7, 7-3, 3-1, 1-7 (0-based intercoms).
    const std::pair<int, int> ends[] = {{3, 7}, {7, 3}, {3, 1}, {1, 7}};
    for (int t = 0; t < 4; ++t) {
        // The last argument picks the end: true sets the trunk's first intercom, false its second.
        // Trunk 0 so runs from "C&D" to "%1x%2", and trunk 1 the other way round.
        doc.SetTrunkEnd(Key(ends[t].first, ASSIGN_PP, 0), false, t, true);
        doc.SetTrunkEnd(Key(ends[t].second, ASSIGN_PP, 0), false, t, false);
    }
    theSettings().SortIntercomsByIntercomNumber = false;
    // These are the only edits that end as marks, so a sheet on this document starts from "T5 I2".
    // The lists show them 1-based, as trunk 6 and intercom 3.
    Modify(doc, OBJ_TRUNK, 5);
    Modify(doc, OBJ_INTERCOM, 2);
}

// Exposes the tree page's item building, for items no document could fill.
class CTreeProbe final : public CPSPageAlphas
{
public:
    using CPSPageAlphas::CPSPageAlphas;
    using CPSTreeDragPage::InsertItem;
};

} // namespace

// Tests CPartialSaveSheet on a document that each slot builds for itself. The usual path is to
// build the document, set the global settings, show the sheet, work its lists or trees, and
// compare the outcome as text: Marked() for the marks in the document, Rows() and Selected() for
// lists, Tree() for trees. Settings, configuration and the last page are shared by the slots, so a
// slot must set those its result depends on before the sheet is made.
class TestPartialSaveSheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The last page is kept by the class and not by a sheet, so the page one slot ends on would
    // otherwise be where the next slot's sheet opens.
    void init() { CPartialSaveSheet::SetLastPage(CPartialSaveSheet::PAGE_TRUNKS); }

    // --- The marks the sheet starts from ---

    void preparedMarks_data()
    {
        // The setup number picks the case in preparedMarks(), and 5, 6 and 8 also change the
        // settings or the configuration there.
        QTest::addColumn<int>("setup");
        QTest::addColumn<QString>("marked");
        QTest::newRow("edited objects") << 0 << "T5 I2";
        QTest::newRow("objects of the partial file") << 1 << "T3 O0 G1";
        QTest::newRow("marks of the last run cleared") << 2 << "";
        QTest::newRow("nothing beyond the visible slots") << 3 << "T4";
        QTest::newRow("alpha categories, included and edited") << 4 << "A0.0 A1.3";
        QTest::newRow("alphas not included in files") << 5 << "";
        QTest::newRow("no Alphas page") << 6 << "";
        QTest::newRow("categories no page shows") << 7 << "";
        QTest::newRow("UR with a new Keyvaro") << 8 << "A0.6";
    }
    void preparedMarks()
    {
        QFETCH(int, setup);
        CVelmorantDoc doc(vm::test::AppState());
        BuildSelectFixture(doc, setup == 8 ? CKeyvaroConfig::NewKeyvaro : 0);
        // Both settings must be in place before HasAlphaPage() and PrepareMarks() are called
        // below. Setup 6 takes away the Alphas page, and setup 5 keeps the page allowed but leaves
        // alphas out of the files; either one ends without alpha marks.
        theSettings().AllowAlphasInPartialSave = setup != 6;
        theSettings().IncludeAlphasInSetupFiles = setup != 5;
        switch (setup) {
        case 0:
            Modify(doc, OBJ_TRUNK, 5);
            Modify(doc, OBJ_INTERCOM, 2);
            break;
        case 1:
            // Included objects become marks without having been edited. The intercom is left out,
            // so no "I" may appear between "O0" and "G1".
            for (const auto& [nKind, nIndex] : {std::pair{OBJ_TRUNK, 3}, {OBJ_OPTIONS, 0}, {OBJ_GROUP, 1}})
                Flag(doc, nKind, nIndex, OBJF_INCLUDED);
            break;
        case 2:
            // These marks have neither an edit nor an included flag behind them, so preparing must
            // remove them, from the trunk as well as from the alpha types.
            Flag(doc, OBJ_TRUNK, 7, OBJF_PARTIAL_SAVE);
            FlagType(doc, 0, ASSIGN_PP, OBJF_PARTIAL_SAVE);
            FlagType(doc, 25, ASSIGN_PP, OBJF_PARTIAL_SAVE);
            break;
        case 3:
            // Ten visible trunks are the indexes 0 to 9, so the edit of 4 counts and that of 12
            // does not. With three visible intercoms, 0 to 2, index 5 is out as well.
            theSettings().VisibleTrunks = 10;
            theSettings().VisibleIntercoms = 3;
            Modify(doc, OBJ_TRUNK, 4);
            Modify(doc, OBJ_TRUNK, 12);
            Modify(doc, OBJ_INTERCOM, 5);
            break;
        case 4:
        case 5:
        case 6:
            // Three setups share these flags and differ only in the settings made above. With both
            // settings on, the included PP gives "A0.0" and the edited SL "A1.3".
            FlagType(doc, 0, ASSIGN_PP, OBJF_INCLUDED);
            FlagType(doc, 1, ASSIGN_SL, OBJF_MODIFIED);
            break;
        case 7:
            // Each flag below misses a different condition for being shown, so the empty result
            // holds only if all four conditions are applied.
            theSettings().VisibleIntercoms = 3;
            FlagType(doc, 0, ASSIGN_UR, OBJF_INCLUDED);    // UR needs a new Keyvaro
            FlagType(doc, 0, ASSIGN_IFBSL, OBJF_INCLUDED); // IFBSL needs its capability
            FlagType(doc, 2, ASSIGN_PP, OBJF_INCLUDED);    // intercom 2 has no alphas
            FlagType(doc, 3, ASSIGN_PL, OBJF_INCLUDED);    // intercom 3 is not visible
            break;
        case 8:
            // The same flag as the first one of setup 7, but on a document built for a new
            // Keyvaro: now it counts and gives "A0.6".
            FlagType(doc, 0, ASSIGN_UR, OBJF_INCLUDED);
            break;
        }
        CPartialSaveSheet::PrepareMarks(doc, CPartialSaveSheet::HasAlphaPage());
        QTEST(Marked(doc), "marked");
    }

    // --- List pages ---

    void listPagesFill()
    {
        CVelmorantDoc doc(vm::test::AppState());
        BuildLists(doc);
        ShownSheet shown(doc);
        QCOMPARE(shown.sheet.windowTitle(), QStringLiteral("Partial Save"));
        // Four pages means that the sheet has no Alphas page here; with it there are five.
        QCOMPARE(shown.sheet.GetPageCount(), 4);

        auto& trunks = shown.Show<CPSPageTrunks>(CPartialSaveSheet::PAGE_TRUNKS);
        QCOMPARE(Rows(*trunks.GetChosenList()), QStringLiteral("6"));
        // The numbers sort by value and not as text, or 10 would follow 1.
        QCOMPARE(Rows(*trunks.GetAvailableList()), QStringLiteral("1,2,3,4,5,7,8,9,10,11,12,13,14,15,16"));
        // Names are texts: no accelerator, no argument expanded again.
        QCOMPARE(Row(*trunks.GetAvailableList(), 0), QStringLiteral("1|C&D|%1x%2"));
        // Trunk 2 runs from intercom 3 to intercom 1. BuildLists() gives intercom 1 no name, and
        // the row shows it as "MX02".
        QCOMPARE(Row(*trunks.GetAvailableList(), 2), QStringLiteral("3|C&D|MX02"));
        QCOMPARE(trunks.GetAvailableCounter()->text(), QStringLiteral("(0 of 15 trunks selected)"));
        QCOMPARE(trunks.GetChosenCounter()->text(), QStringLiteral("(0 of 1 trunks selected)"));
        QCOMPARE(trunks.GetFirstIntercomCombo()->currentText(), QStringLiteral("%1x%2"));
        // Only the second box starts at "Any Intercom"; the first one needs a definite intercom
        // and starts at the first name in its order.
        QCOMPARE(trunks.GetSecondIntercomCombo()->currentText(), QStringLiteral("Any Intercom"));
        QCOMPARE(trunks.GetFirstIntercomCombo()->itemText(1), QStringLiteral("C&D"));

        auto& intercoms = shown.Show<CPSPageIntercoms>(CPartialSaveSheet::PAGE_INTERCOMS);
        QCOMPARE(Rows(*intercoms.GetChosenList()), QStringLiteral("3"));
        // 31 intercoms less the one that starts as chosen.
        QCOMPARE(intercoms.GetAvailableList()->topLevelItemCount(), 30);
        SelectRows(*intercoms.GetAvailableList(), {"4", "8"});
        QCOMPARE(intercoms.GetAvailableCounter()->text(), QStringLiteral("(2 of 30 intercoms selected)"));
        // The empty names sort last.
        QCOMPARE(intercoms.GetAvailableList()->topLevelItem(2)->text(1), QStringLiteral("C&D"));
        // Before this the list is in number order, and with intercom 3 chosen, row 2 is number 4,
        // "C&D". Sorted by name, "%1x%2" comes first and the last of the 30 rows is a nameless
        // one.
        intercoms.GetAvailableList()->SetSortArrow(1);
        QCOMPARE(intercoms.GetAvailableList()->topLevelItem(0)->text(1), QStringLiteral("%1x%2"));
        QCOMPARE(intercoms.GetAvailableList()->topLevelItem(29)->text(1), QString());

        auto& groups = shown.Show<CPSPageGroups>(CPartialSaveSheet::PAGE_GROUPS);
        QCOMPARE(groups.GetAvailableList()->topLevelItemCount(), 20);
        QCOMPARE(groups.GetChosenCounter()->text(), QStringLiteral("(0 of 0 groups selected)"));
        auto& options = shown.Show<CPSPageOptions>(CPartialSaveSheet::PAGE_OPTIONS);
        QCOMPARE(options.GetAvailableCounter()->text(), QStringLiteral("(0 of 1 options selected)"));
    }

    void moveRows()
    {
        CVelmorantDoc doc(vm::test::AppState());
        BuildLists(doc);
        ShownSheet shown(doc);
        auto& page = shown.Show<CPSPageTrunks>(CPartialSaveSheet::PAGE_TRUNKS);
        CVelmorantListCtrl& available = *page.GetAvailableList();
        CVelmorantListCtrl& chosen = *page.GetChosenList();

        // Nothing selected: nothing moves, and both move buttons are off.
        QVERIFY(!page.GetAddButton()->isEnabled());
        QVERIFY(!page.GetRemoveButton()->isEnabled());
        // Called directly, because a click on a disabled button does nothing and would leave the
        // handler's own answer to an empty selection untested.
        page.OnAdd();
        QCOMPARE(Marked(doc), QStringLiteral("T5 I2"));

        // Given out of order on purpose: the moved rows must fall in by number around trunk 6,
        // which was there before. They arrive selected and trunk 6 does not, hence 3 of 4, and the
        // available list is left with 15 - 3 = 12 rows and no selection. The two move buttons
        // change places accordingly.
        SelectRows(available, {"12", "2", "9"});
        QVERIFY(page.GetAddButton()->isEnabled());
        page.GetAddButton()->click();
        QCOMPARE(Rows(chosen), QStringLiteral("2,6,9,12"));
        QCOMPARE(chosen.selectedItems().size(), 3);
        QCOMPARE(Marked(doc), QStringLiteral("T1 T5 T8 T11 I2"));
        QCOMPARE(page.GetChosenCounter()->text(), QStringLiteral("(3 of 4 trunks selected)"));
        QCOMPARE(page.GetAvailableCounter()->text(), QStringLiteral("(0 of 12 trunks selected)"));
        QVERIFY(page.GetRemoveButton()->isEnabled());
        QVERIFY(!page.GetAddButton()->isEnabled());

        // Replaces the selection left by the move, so trunk 6 goes back alone.
        SelectRows(chosen, {"6"});
        page.GetRemoveButton()->click();
        QCOMPARE(Marked(doc), QStringLiteral("T1 T8 T11 I2"));
        // With 2, 9 and 12 still chosen, the available list begins 1, 3, 4, 5, 6, so trunk 6 is at
        // row 4 and the unedited trunk 5 at row 3.
        QCOMPARE(available.topLevelItem(4)->text(0), QStringLiteral("6"));
        // The edited trunk keeps its colours wherever it goes.
        QVERIFY(available.topLevelItem(4)->data(0, CPSRowDelegate::kChangedRole).toBool());
        QVERIFY(!available.topLevelItem(3)->data(0, CPSRowDelegate::kChangedRole).toBool());

        // A double click moves the clicked list's selected rows to the other list.
        SelectRows(chosen, {"2"});
        // The chosen list now reads 2, 9, 12, so row 0 is trunk 2. The position is taken once,
        // before the clicks, since the row is gone after them.
        const QRect rect = chosen.visualItemRect(chosen.topLevelItem(0));
        QTest::mouseClick(chosen.viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(chosen.viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(Marked(doc), QStringLiteral("T8 T11 I2"));
        QCOMPARE(Rows(chosen), QStringLiteral("9,12"));
    }

    void selectionButtons_data()
    {
        // The button is given by its object name, by which findChild() looks it up; a name that
        // matches nothing would give a null pointer there.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("selected");
        QTest::newRow("select all") << "selectAll"
                                    << "2,3,4,5";
        QTest::newRow("de-select all") << "deselectAll"
                                       << "";
        // Rows 2 and 5 are selected beforehand, so inverting leaves 3 and 4 of the four available
        // rows.
        QTest::newRow("invert") << "invertSelection"
                                << "3,4";
    }
    void selectionButtons()
    {
        QFETCH(QString, button);
        QFETCH(QString, selected);
        CVelmorantDoc doc(vm::test::AppState());
        ResetSetup(doc);
        theKeyvaroConfig().SetNumTrunks(5);
        doc.CreateDefaultSetup();
        Flag(doc, OBJ_TRUNK, 0, OBJF_INCLUDED); // trunk 1 starts chosen; the buttons leave that list alone
        ShownSheet shown(doc);
        auto& page = shown.Show<CPSPageTrunks>(CPartialSaveSheet::PAGE_TRUNKS);
        SelectRows(*page.GetChosenList(), {"1"});
        // The selection buttons work on the active list, so it is set explicitly. Row 1 is kept
        // selected in the other list to show that the buttons do not reach it.
        page.SetActiveList(page.GetAvailableList());
        SelectRows(*page.GetAvailableList(), {"2", "5"});
        page.findChild<QPushButton*>(button)->click();
        QCOMPARE(Selected(*page.GetAvailableList()), selected);
        QCOMPARE(Selected(*page.GetChosenList()), QStringLiteral("1"));
        // Splitting an empty string gives one empty part, so no selection has to be counted as 0
        // separately.
        const qsizetype n = selected.isEmpty() ? 0 : selected.split(QLatin1Char(',')).size();
        QCOMPARE(page.GetAvailableCounter()->text(), QStringLiteral("(%1 of 4 trunks selected)").arg(n));
        QCOMPARE(page.GetActiveList(), page.GetAvailableList());
    }

    void selectTrunks_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("secondAfter");
        // The trunks run 3-7, 7-3, 3-1 and 1-7 by intercom index, where 3 is "C&D", 7 is "%1x%2"
        // and 1 is "BETA". "C&D" with any intercom therefore gives trunks 1, 2 and 3.
        QTest::newRow("C&D and any") << "C&D"
                                     << "Any Intercom"
                                     << "1,2,3"
                                     << "Any Intercom";
        // Trunk 1 has the pair in this order and trunk 2 in reverse; both are selected, so the
        // direction does not matter.
        QTest::newRow("C&D and %1x%2") << "C&D"
                                       << "%1x%2"
                                       << "1,2"
                                       << "%1x%2";
        QTest::newRow("BETA and %1x%2") << "BETA"
                                        << "%1x%2"
                                        << "4"
                                        << "%1x%2";
        // The same name in both boxes puts the second back to "Any Intercom", and the selection is
        // then that of the first row.
        QTest::newRow("the same twice") << "C&D"
                                        << "C&D"
                                        << "1,2,3"
                                        << "Any Intercom";
    }
    void selectTrunks()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        CVelmorantDoc doc(vm::test::AppState());
        BuildLists(doc);
        // Must come before the sheet is shown, because the boxes take their names from the
        // document as it is then.
        NameIntercom(doc, 1, QStringLiteral("BETA"));
        ShownSheet shown(doc);
        auto& page = shown.Show<CPSPageTrunks>(CPartialSaveSheet::PAGE_TRUNKS);
        QComboBox& a = *page.GetFirstIntercomCombo();
        QComboBox& b = *page.GetSecondIntercomCombo();
        a.setCurrentIndex(a.findText(first));
        b.setCurrentIndex(b.findText(second));
        // setCurrentIndex() does not send activated(), which a combo box emits only for a user's
        // choice. It is sent by hand so that the page reacts to the second box as it would to a
        // user.
        Q_EMIT b.activated(b.currentIndex());
        QTEST(b.currentText(), "secondAfter");
        page.SetActiveList(page.GetAvailableList());
        page.GetSelectTrunksButton()->click();
        const QString selected = Selected(*page.GetAvailableList());
        QTEST(selected, "selected");
        // Each data row selects at least one trunk, so the split needs no special case for an
        // empty string here.
        QCOMPARE(page.GetAvailableCounter()->text(),
                 QStringLiteral("(%1 of 15 trunks selected)").arg(selected.split(QLatin1Char(',')).size()));
    }

    void selectTrunksWithoutNamedIntercoms()
    {
        CVelmorantDoc doc(vm::test::AppState());
        // No default setup is created after the reset, so there is no intercom to offer and the
        // three controls for choosing trunks have to be off.
        ResetSetup(doc);
        ShownSheet shown(doc);
        auto& page = shown.Show<CPSPageTrunks>(CPartialSaveSheet::PAGE_TRUNKS);
        QCOMPARE(page.GetFirstIntercomCombo()->count(), 0);
        QVERIFY(!page.GetSelectTrunksButton()->isEnabled());
        QVERIFY(!page.GetFirstIntercomCombo()->isEnabled());
        QVERIFY(!page.GetSecondIntercomCombo()->isEnabled());
    }

    // Drag and drop by the mouse: rows dropped on the other list move, on their own list nothing.
    void dragAndDrop()
    {
        CVelmorantDoc doc(vm::test::AppState());
        BuildLists(doc);
        ShownSheet shown(doc);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.sheet));
        auto& page = shown.Show<CPSPageTrunks>(CPartialSaveSheet::PAGE_TRUNKS);
        CVelmorantListCtrl& available = *page.GetAvailableList();
        CVelmorantListCtrl& chosen = *page.GetChosenList();
        CPSDragTracker& drag = *page.GetDragTracker();

        // Drags rows 1 and 3 of the available list to the middle of the given widget and checks
        // the selection, image and cursor on the way. A failed check inside leaves only this
        // lambda, not the test.
        const auto dragTo = [&](QWidget& target) {
            SelectRows(available, {"1", "3"});
            const QPoint from = available.visualItemRect(available.topLevelItem(0)).center();
            // A press on a selected row keeps the rows selected for the drag.
            QTest::mousePress(available.viewport(), Qt::LeftButton, {}, from);
            QCOMPARE(Selected(available), QStringLiteral("1,3"));
            // 30 pixels are meant to pass the distance at which a press turns into a drag.
            QTest::mouseMove(available.viewport(), from + QPoint(0, 30));
            QVERIFY(drag.IsDragging());
            QVERIFY(drag.GetDragImage() && drag.GetDragImage()->isVisible());
            // The mouse events keep going to the viewport where the button was pressed, as they do
            // during a real drag. The target's middle is therefore converted to the window and
            // from there to that viewport, where it may lie outside the visible area.
            const QPoint to = target.mapTo(available.viewport()->window(), target.rect().center());
            QTest::mouseMove(available.viewport(),
                             available.viewport()->mapFrom(available.viewport()->window(), to));
            // The arrow marks a place where a drop counts, the other list; over the list the drag
            // came from, the cursor must be the forbidden one.
            QCOMPARE(available.viewport()->cursor().shape(),
                     &target == chosen.viewport() ? Qt::ArrowCursor : Qt::ForbiddenCursor);
            QTest::mouseRelease(available.viewport(), Qt::LeftButton, {},
                                available.viewport()->mapFrom(available.viewport()->window(), to));
            QVERIFY(!drag.IsDragging());
            QVERIFY(!drag.GetDragImage());
        };
        // The drop on its own list goes first. It must change nothing, so rows 1 and 3 are still
        // there for the second drag, which does move them.
        dragTo(*available.viewport());
        QCOMPARE(Rows(chosen), QStringLiteral("6"));
        dragTo(*chosen.viewport());
        QCOMPARE(Rows(chosen), QStringLiteral("1,3,6"));
        QCOMPARE(Marked(doc), QStringLiteral("T0 T2 T5 I2"));

        // A tracker that goes while a drag runs takes the image with it.
        QTreeWidget a;
        QTreeWidget b;
        a.addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("x")}));
        a.topLevelItem(0)->setSelected(true);
        auto tracker = std::make_unique<CPSDragTracker>(a, b, CPSDragTracker::Hooks{});
        tracker->BeginDrag(a, QPoint(10, 10));
        const QPointer<QWidget> image = tracker->GetDragImage();
        QVERIFY(image);
        // The guarded pointer turns null only once the widget is destroyed. It is read with no
        // event loop in between, so the tracker has to delete the image directly and not put it
        // off.
        tracker.reset();
        QVERIFY(!image);
    }

    void rowColours_data()
    {
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("selected");
        // Both colours are names looked up in the map of rowColours().
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << false << false << "base"
                               << "text";
        QTest::newRow("changed") << true << false << "changed"
                                 << "text";
        QTest::newRow("selected") << false << true << "highlight"
                                  << "highlightedText";
        // The selection wins for the background, and the change then shows only in the text
        // colour.
        QTest::newRow("changed, selected") << true << true << "highlight"
                                           << "changedHighlight";
    }
    void rowColours()
    {
        QFETCH(bool, changed);
        QFETCH(bool, selected);
        theSettings().ChangedBackground = 0x102030;
        theSettings().ChangedHighlightText = 0x405060;
        QPalette palette;
        // Fixed colours, different from each other, keep the desktop's theme out of the result and
        // make two swapped roles visible.
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
        palette.setColor(QPalette::Highlight, Qt::blue);
        palette.setColor(QPalette::HighlightedText, Qt::yellow);
        // A name missing here gives an invalid colour, so a misspelt data row fails the
        // comparison.
        const QMap<QString, QColor> named{{"base", Qt::white},
                                          {"text", Qt::black},
                                          {"highlight", Qt::blue},
                                          {"highlightedText", Qt::yellow},
                                          {"changed", vm::ColorFromColorRef(0x102030)},
                                          {"changedHighlight", vm::ColorFromColorRef(0x405060)}};
        const PartialSaveRowColours colours = PartialSaveRowColoursFor(changed, selected, palette);
        QFETCH(QString, background);
        QFETCH(QString, text);
        QCOMPARE(colours.background, named.value(background));
        QCOMPARE(colours.text, named.value(text));
    }

    void lastPageRemembered()
    {
        CVelmorantDoc doc(vm::test::AppState());
        BuildSelectFixture(doc);
        theSettings().AllowAlphasInPartialSave = true;
        {
            // The block ends this sheet's life before the next one is made, so the page can only
            // come from what the class remembers.
            ShownSheet shown(doc);
            QCOMPARE(shown.sheet.GetPageCount(), 5);
            shown.sheet.SetActivePage(CPartialSaveSheet::PAGE_ALPHAS);
            // The sheet is rejected, not accepted: the page is remembered after a cancel as well.
            shown.sheet.reject();
        }
        {
            CPartialSaveSheet sheet(doc);
            QCOMPARE(sheet.GetActiveIndex(), int(CPartialSaveSheet::PAGE_ALPHAS));
        }
        // The setting went off meanwhile: the sheet opens on the first page.
        theSettings().AllowAlphasInPartialSave = false;
        CPartialSaveSheet sheet(doc);
        // The remembered page no longer exists among these four, so its index cannot be taken over
        // as it is.
        QCOMPARE(sheet.GetPageCount(), 4);
        QCOMPARE(sheet.GetActiveIndex(), int(CPartialSaveSheet::PAGE_TRUNKS));
    }

    // --- The alpha tree ---

    void alphaTreeFill_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("capabilities");
        QTest::addColumn<bool>("byNumber");
        QTest::addColumn<bool>("included");
        QTest::addColumn<QString>("available");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("by name") << 0 << 0 << false << false
                                 << "Alphas(ALFA(PP:3 PL:1) DELT(PL:1) ZED(PP:1 SL:1))"
                                 << "";
        // The PP alphas of both intercoms start on the chosen side. ALFA and ZED therefore appear
        // in both trees, each with a part of its types, while DELT has nothing chosen and appears
        // in one.
        QTest::newRow("by name, from a partial file")
            << 0 << 0 << false << true << "Alphas(ALFA(PL:1) DELT(PL:1) ZED(SL:1))"
            << "Alphas(ALFA(PP:3) ZED(PP:1))";
        // By number ZED, intercom 1, comes before DELT, intercom 3. UR and IFBSL appear only with
        // the flag and the capability given here.
        QTest::newRow("by number, UR and IFBSL")
            << int(CKeyvaroConfig::NewKeyvaro) << int(CKeyvaroConfig::IFBSLSupport) << true << false
            << "Alphas(ALFA(PP:3 PL:1 UR:1 IFBSL:1) ZED(PP:1 SL:1) DELT(PL:1))"
            << "";
    }
    void alphaTreeFill()
    {
        QFETCH(int, flags);
        QFETCH(int, capabilities);
        QFETCH(bool, byNumber);
        QFETCH(bool, included);
        CVelmorantDoc doc(vm::test::AppState());
        BuildSelectFixture(doc, static_cast<std::uint16_t>(flags), static_cast<std::uint32_t>(capabilities));
        // The new name makes the two sort orders differ: the former "BETA" stood between ALFA and
        // DELT by name as well as by number.
        NameIntercom(doc, 1, QStringLiteral("ZED"));
        theSettings().AllowAlphasInPartialSave = true;
        theSettings().IncludeAlphasInSetupFiles = true;
        theSettings().SortIntercomsByIntercomNumber = byNumber;
        if (included) {
            FlagType(doc, 0, ASSIGN_PP, OBJF_INCLUDED);
            FlagType(doc, 1, ASSIGN_PP, OBJF_INCLUDED);
        }
        ShownSheet shown(doc, CPartialSaveSheet::PAGE_ALPHAS);
        auto& page = *static_cast<CPSPageAlphas*>(shown.sheet.GetPage(CPartialSaveSheet::PAGE_ALPHAS));
        QVERIFY(page.IsCreated());
        QTEST(Tree(*page.GetAvailableTree()), "available");
        QTEST(Tree(*page.GetChosenTree()), "chosen");
        // Both roots collapsed and selected; the counters count the alphas.
        QTreeWidgetItem* root = page.GetAvailableTree()->topLevelItem(0);
        QVERIFY(!root->isExpanded());
        QVERIFY(root->isSelected());
        // In the first row this is 3 + 1 + 1 + 1 + 1 = 7. As the root is selected, all the alphas
        // below it count as selected, so the same number stands in both places of the text.
        const qint64 total = CPSTreeDragPage::CountAlphas(*page.GetAvailableTree());
        QCOMPARE(page.GetAvailableCounter()->text(), QStringLiteral("(%1 of %1 alphas selected)").arg(total));
    }

    // Moving items: the subtree goes along, missing parents are made, emptied ancestors go, and only
    // type items change a mark (the root and intercom 0's PP share the address 0).
    void alphaTreeMoves()
    {
        CVelmorantDoc doc(vm::test::AppState());
        BuildSelectFixture(doc);
        theSettings().AllowAlphasInPartialSave = true;
        theSettings().IncludeAlphasInSetupFiles = true;
        theSettings().SortIntercomsByIntercomNumber = true;
        ShownSheet shown(doc, CPartialSaveSheet::PAGE_ALPHAS);
        auto& page = *static_cast<CPSPageAlphas*>(shown.sheet.GetPage(CPartialSaveSheet::PAGE_ALPHAS));
        CVelmorantTreeCtrl& available = *page.GetAvailableTree();
        CVelmorantTreeCtrl& chosen = *page.GetChosenTree();

        // An intercom item: the root is copied first, then the intercom with its types.
        available.setCurrentItem(FindText(available, QStringLiteral("BETA")));
        // Selecting an intercom counts the alphas of its types: PP:1 and SL:1 make 2. The 7 are
        // four under ALFA, two under BETA and one under DELT.
        QCOMPARE(page.GetAvailableCounter()->text(), QStringLiteral("(2 of 7 alphas selected)"));
        page.GetAddButton()->click();
        QCOMPARE(Tree(chosen), QStringLiteral("Alphas(BETA(PP:1 SL:1))"));
        QCOMPARE(Tree(available), QStringLiteral("Alphas(ALFA(PP:3 PL:1) DELT(PL:1))"));
        QCOMPARE(Marked(doc), QStringLiteral("A1.0 A1.3"));

        // A type item goes after the siblings with smaller addresses; moving DELT's only type
        // removes DELT from the available tree.
        available.setCurrentItem(FindText(available, QStringLiteral("DELT/PL")));
        page.OnAdd();
        available.setCurrentItem(FindText(available, QStringLiteral("ALFA/PL")));
        page.OnAdd();
        // ALFA was moved last but stands first, so a parent that is made on the way is also placed
        // by its address and not appended.
        QCOMPARE(Tree(chosen), QStringLiteral("Alphas(ALFA(PL:1) BETA(PP:1 SL:1) DELT(PL:1))"));
        QCOMPARE(Tree(available), QStringLiteral("Alphas(ALFA(PP:3))"));
        QCOMPARE(Marked(doc), QStringLiteral("A0.1 A1.0 A1.3 A3.1"));

        // Back: a double click on an item; then the root, which empties the chosen tree.
        QTreeWidgetItem* sl = FindText(chosen, QStringLiteral("BETA/SL"));
        // An item under a collapsed parent has no rectangle to click on, so the tree is opened
        // before the position is taken.
        chosen.expandAll();
        const QPoint at = chosen.visualItemRect(sl).center();
        QTest::mouseClick(chosen.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(chosen.viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(Tree(available), QStringLiteral("Alphas(ALFA(PP:3) BETA(SL:1))"));
        QCOMPARE(Marked(doc), QStringLiteral("A0.1 A1.0 A3.1"));
        // Moving the root takes everything below it. ALFA and BETA already exist on the other side
        // and are not doubled: PL goes in after ALFA's PP, and PP before BETA's SL.
        chosen.setCurrentItem(chosen.topLevelItem(0));
        page.OnRemove();
        QCOMPARE(Tree(chosen), QString());
        QCOMPARE(Tree(available), QStringLiteral("Alphas(ALFA(PP:3 PL:1) BETA(PP:1 SL:1) DELT(PL:1))"));
        QCOMPARE(Marked(doc), QString());
        QVERIFY(!page.GetRemoveButton()->isEnabled());

        // The root moved to "Chosen" marks every category but changes nothing by itself.
        available.setCurrentItem(available.topLevelItem(0));
        page.OnAdd();
        // Five marks for seven alphas, as a mark stands for a whole category: ALFA's three PP
        // alphas share "A0.0".
        QCOMPARE(Marked(doc), QStringLiteral("A0.0 A0.1 A1.0 A1.3 A3.1"));
        QCOMPARE(available.topLevelItemCount(), 0);
        QCOMPARE(page.GetChosenCounter()->text(), QStringLiteral("(7 of 7 alphas selected)"));
        QCOMPARE(page.GetAvailableCounter()->text(), QStringLiteral("(0 of 0 alphas selected)"));
        // The type PP of intercom 0 back alone: its mark goes, the intercom and the root stay.
        chosen.setCurrentItem(FindText(chosen, QStringLiteral("ALFA/PP")));
        page.OnRemove();
        QCOMPARE(Marked(doc), QStringLiteral("A0.1 A1.0 A1.3 A3.1"));
        // The available tree was empty, so this one move makes the root and ALFA there again.
        QCOMPARE(Tree(available), QStringLiteral("Alphas(ALFA(PP:3))"));

        // A drag takes the item under the mouse to the other tree.
        chosen.expandAll();
        const QPoint from = chosen.visualItemRect(FindText(chosen, QStringLiteral("DELT/PL"))).center();
        QTest::mousePress(chosen.viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(chosen.viewport(), from + QPoint(0, 20));
        QVERIFY(page.GetDragTracker()->IsDragging());
        // The drop point lies in the other tree but is given in the coordinates of the tree where
        // the button was pressed. The sheet, which contains both, serves as the common ground for
        // the conversion.
        const QPoint to = chosen.viewport()->mapFrom(
            &shown.sheet, available.viewport()->mapTo(&shown.sheet, QPoint(20, 20)));
        QTest::mouseMove(chosen.viewport(), to);
        QTest::mouseRelease(chosen.viewport(), Qt::LeftButton, {}, to);
        QCOMPARE(Tree(available), QStringLiteral("Alphas(ALFA(PP:3) DELT(PL:1))"));
        QCOMPARE(Marked(doc), QStringLiteral("A0.1 A1.0 A1.3"));
    }

    // The root and the intercom items never touch a mark, whichever address they carry.
    void alphaRootAndIntercomItemsMarkNothing()
    {
        CVelmorantDoc doc(vm::test::AppState());
        BuildSelectFixture(doc);
        CTreeProbe page(doc);
        page.SetChosen(0, CPSTreeDragPage::LEVEL_ROOT, true);
        page.SetChosen(CPSPageAlphas::MakeItemData(0, 0xFF), CPSTreeDragPage::LEVEL_INTERCOM, true);
        // This carries the very address of intercom 0's PP but the level of an intercom, and sets
        // nothing. The same address at type level, a few lines down, gives "A0.0": the level
        // decides, not the address.
        page.SetChosen(CPSPageAlphas::MakeItemData(0, ASSIGN_PP), CPSTreeDragPage::LEVEL_INTERCOM, true);
        QCOMPARE(Marked(doc), QString());
        page.SetChosen(CPSPageAlphas::MakeItemData(0, ASSIGN_PP), CPSTreeDragPage::LEVEL_TYPE, true);
        QCOMPARE(Marked(doc), QStringLiteral("A0.0"));

        // A count beyond 16 bits stays a count: the address keeps its type.
        QTreeWidget tree;
        // 65536 is the first count that does not fit in 16 bits. Cut to 16 bits it would read 0,
        // and packed next to the address it could spill into it, so the address and the count are
        // both read back.
        QTreeWidgetItem* item = CTreeProbe::InsertItem(tree, nullptr, QStringLiteral("PL"),
                                                       CPSPageAlphas::MakeItemData(2, ASSIGN_PL), 65536);
        QCOMPARE(CPSTreeDragPage::ItemData(*item), CPSPageAlphas::MakeItemData(2, ASSIGN_PL));
        QCOMPARE(CPSTreeDragPage::CountAlphas(tree), qint64{65536});
    }
};

VM_GUI_TEST_MAIN(TestPartialSaveSheet)
#include "tst_partialsavesheet.moc"
