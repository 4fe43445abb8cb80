/*
 * Runs two modal dialogs, one that lists what a setup file holds and one that picks a
 * configuration, through their real DoModal loop. A test prepares a dialog, gives Run an action
 * that checks and clicks while the dialog is up, and compares the return value and getters once
 * DoModal is back. Checks inside an action return only from that action, so a failing one leaves
 * the dialog open until the timer in Run cancels it.
 */
#include "common/fakeuiservices.h"
#include "model/keyvaroconfig.h"
#include "platform/ui/velmorantlistctrl.h"
#include "shell/files/dlgconfirmsize.h"
#include "shell/files/dlgfiledescription.h"
#include "shell/files/dlgtemplate.h"
#include "shell/files/support/dialogdriver.h"
#include "ui/support/guitest.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

namespace {

// Slots count from zero while the dialog numbers instances from one, so slot 0 is trunk 1 and slot
// 11 is trunk 12.
void Include(CBitArray& bits, unsigned size, std::initializer_list<unsigned> slots)
{
    bits.SetSize(size);
    for (unsigned s : slots)
        bits.SetBit(s, true);
}

// A file made for the current configuration: trunks 1-5, 7, 9-12 of 999, the options, all 31
// intercoms, no group and alpha 31 of 31.
struct DescFixture
{
    DescFixture()
    {
        // Assigning through the base reference copies just the configuration part, which makes the
        // description match the current configuration until a test changes it.
        static_cast<CKeyvaroConfig&>(desc) = theKeyvaroConfig();
        Include(desc.Trunks, 999, {0, 1, 2, 3, 4, 6, 8, 9, 10, 11});
        Include(desc.Options, 1, {0});
        desc.Intercoms.SetSize(31);
        desc.Intercoms.SetAll(true);
        // No group bit is set, and rows() accordingly expects no line for groups.
        desc.Groups.SetSize(20);
        Include(desc.Alphas, 31, {30});
    }
    CFileDescription desc;
};

// Flattens the top-level items so that a whole table can be compared in one go; a row becomes, for
// example, "Options|1|ALL (1)".
QStringList RowTexts(const CVelmorantListCtrl& list)
{
    QStringList rows;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list.topLevelItem(i);
        QStringList cells;
        for (int c = 0; c < list.columnCount(); ++c)
            cells.append(item->text(c));
        rows.append(cells.join(QLatin1Char('|')));
    }
    return rows;
}

// Runs a dialog's DoModal with act applied once it shows; shown tells whether it did. A dialog
// that act leaves open is cancelled after a few seconds.
template <typename Dialog> int Run(Dialog& dialog, bool& shown, std::function<void(Dialog*)> act)
{
    shown = false;
    // The handle stays in a local until DoModal returns. Modal windows other than this dialog are
    // ignored.
    const auto watch = filestest::WhenModal([&dialog, &shown, act](QWidget* w) {
        if (w != &dialog)
            return;
        // Set before act runs, so a check that fails inside act still counts the dialog as shown.
        shown = true;
        act(&dialog);
    });
    // The dialog is the timer's context object, so the call is dropped if the dialog, a local of
    // the test, is destroyed before the ten seconds are up.
    QTimer::singleShot(10000, &dialog, &QDialog::reject);
    return dialog.DoModal();
}

} // namespace

class TestFileDescription : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opening_data()
    {
        // The rows follow two rules: a warning needs check and otherConfig together, and the
        // dialog shows for a preview or a warning. A plain open of a file with another
        // configuration therefore passes silently.
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("check");
        QTest::addColumn<bool>("otherConfig");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("warning");
        QTest::newRow("open") << false << false << false << false << false;
        QTest::newRow("open, other configuration") << false << false << true << false << false;
        QTest::newRow("merge, same configuration") << false << true << false << false << false;
        QTest::newRow("merge, other configuration") << false << true << true << true << true;
        QTest::newRow("preview") << true << false << false << true << false;
        QTest::newRow("preview, other configuration") << true << false << true << true << false;
        QTest::newRow("preview of a merge, other configuration") << true << true << true << true << true;
    }

    void opening()
    {
        QFETCH(bool, preview);
        QFETCH(bool, check);
        QFETCH(bool, otherConfig);
        QFETCH(bool, shown);
        QFETCH(bool, warning);
        vm::test::CScopedFakeUi ui;
        DescFixture f;
        // Changing one count in the description, not in the program's configuration, is enough to
        // make the two differ.
        if (otherConfig)
            f.desc.SetNumIntercoms(12);
        CDlgFileDescription dialog;
        dialog.SetFileName(QStringLiteral("a.vmq"));
        dialog.SetFileDescription(&f.desc);
        dialog.SetCheckConfiguration(check);
        dialog.SetPreview(preview);
        bool wasShown = false;
        const int result = Run<CDlgFileDescription>(dialog, wasShown, [&](CDlgFileDescription* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("File Description - a.vmq"));
            QCOMPARE(d->WarningText()->isVisible(), warning);
            QCOMPARE(d->WarningIcon()->isVisible(), warning);
            QVERIFY(d->OkButton()->isVisible());
            QVERIFY(d->OkButton()->isDefault());
            const QRect list = d->List()->geometry();
            // The last pixel row inside the margin, on QRect's terms, where bottom is top + height
            // - 1. With a height of 300 and a margin of 9 it is 290.
            const int bottom = d->height() - 1 - d->layout()->contentsMargins().bottom();
            if (warning) {
                QCOMPARE(d->WarningText()->text(),
                         QStringLiteral(
                             "Warning:  The Keyvaro configuration in the file does not match the current "
                             "Keyvaro size.  Some file data may not be loaded."));
                QVERIFY(!d->WarningIcon()->pixmap().isNull());
                QVERIFY(list.bottom() < d->WarningText()->geometry().top());
                QVERIFY(d->WarningText()->geometry().bottom() <= bottom);
                filestest::SaveShot(*d, QStringLiteral("file-description-warning"));
                // Warning rows leave by OK and the others by Cancel, so both exits are covered;
                // the expected result further down depends on this split.
                d->OkButton()->click();
            } else {
                // The list reaches down where the warning would be.
                QCOMPARE(list.bottom(), bottom);
                filestest::SaveShot(*d, QStringLiteral("file-description"));
                d->CancelButton()->click();
            }
        });
        QCOMPARE(wasShown, shown);
        QCOMPARE(dialog.HasWarning(), warning);
        // Cancel was clicked only where the dialog showed without a warning. A dialog that never
        // shows must return IDOK, so "open" expects IDOK and "preview" expects IDCANCEL.
        QCOMPARE(result, shown && !warning ? IDCANCEL : IDOK);
        // Holds for the silent rows too: at least one wait was counted, and none is still open
        // afterwards.
        QVERIFY(ui->waitCount >= 1);
        QCOMPARE(ui->waitDepth, 0);
    }

    void rows()
    {
        DescFixture f;
        // Every other trunk of the first 40: a long items text over several rows.
        f.desc.Trunks.SetSize(999);
        // The expected rows need SetSize to have cleared the fixture's bits, since trunks 2, 4, 10
        // and 12 must be gone. Even slots 0 to 38 give the twenty odd trunks 1 to 39.
        for (unsigned s = 0; s < 40; s += 2)
            f.desc.Trunks.SetBit(s, true);
        CDlgFileDescription dialog;
        dialog.SetFileName(QStringLiteral("b.vmq"));
        dialog.SetFileDescription(&f.desc);
        // The configuration matches, so without the preview the dialog would return without
        // showing.
        dialog.SetPreview(true);
        bool shown = false;
        Run<CDlgFileDescription>(dialog, shown, [](CDlgFileDescription* d) {
            CVelmorantListCtrl* list = d->List();
            QCOMPARE(list->columnCount(), 3);
            QCOMPARE(list->headerItem()->text(0), QStringLiteral("Resource Type"));
            QCOMPARE(list->headerItem()->text(1), QStringLiteral("Maximum Count"));
            QCOMPARE(list->headerItem()->text(2), QStringLiteral("Instances Included"));
            // The twenty trunks split 8, 6 and 6, with type and count repeated on each line. The
            // first list is 25 characters long; the second is 22 and would be 26 with one more
            // number. A full set reads ALL with its range, just "1" when there is a single
            // instance.
            QCOMPARE(RowTexts(*list), (QStringList{
                                          "Trunks|999|1, 3, 5, 7, 9, 11, 13, 15",
                                          "Trunks|999|17, 19, 21, 23, 25, 27",
                                          "Trunks|999|29, 31, 33, 35, 37, 39",
                                          "Options|1|ALL (1)",
                                          "Intercoms|31|ALL (1-31)",
                                          "Alphas|31|31",
                                      }));
            const QTreeWidgetItem* row = list->topLevelItem(0);
            QVERIFY(row->textAlignment(0) & Qt::AlignLeft);
            QVERIFY(row->textAlignment(1) & Qt::AlignRight);
            QVERIFY(row->textAlignment(2) & Qt::AlignHCenter);
            QCOMPARE(row->toolTip(2), row->text(2));
            // Every column shows its heading and its cells whole, and the list shows every column.
            int total = 0;
            for (int c = 0; c < 3; ++c) {
                QVERIFY(list->GetColumnWidth(c) >= list->header()->sectionSizeHint(c));
                // Strictly wider than the text, so a cell keeps some room beside it.
                for (int r = 0; r < list->topLevelItemCount(); ++r)
                    QVERIFY(list->GetColumnWidth(c) >
                            list->fontMetrics().horizontalAdvance(list->topLevelItem(r)->text(c)));
                total += list->GetColumnWidth(c);
            }
            // The viewport leaves out the frame and any scroll bar, so this is the width really
            // free for columns.
            QVERIFY(list->viewport()->width() >= total);
            QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
            filestest::SaveShot(*d, QStringLiteral("file-description-rows"));
            d->CancelButton()->click();
        });
        QVERIFY(shown);
    }

    void withoutDescription()
    {
        CDlgFileDescription dialog;
        dialog.SetFileName(QStringLiteral("c.vmq"));
        dialog.SetCheckConfiguration(true);
        // With the check on but no description to compare, the dialog must accept without showing.
        // DoModal is called directly, so there is no timer to close it if it did show.
        QCOMPARE(dialog.DoModal(), IDOK);
        QCOMPARE(dialog.List()->topLevelItemCount(), 0);
    }

    // --- Select Keyvaro Configuration ------------------------------------------------------------

    void confirmSize_data()
    {
        // confirmSize reads this text by its parts: a leading "tick" clicks the box first,
        // "default" anywhere picks the default, a leading "current" goes there and back, and a
        // trailing "tick" clicks the box last.
        QTest::addColumn<QString>("choose"); // default, current, current+tick
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("configuration");
        QTest::addColumn<bool>("makeDefault");
        QTest::newRow("ok as it opens") << "" << false << IDOK << 1 << false;
        QTest::newRow("default") << "default" << false << IDOK << 0 << false;
        QTest::newRow("current, made default") << "current+tick" << false << IDOK << 1 << true;
        QTest::newRow("ticked, then default") << "tick+default" << false << IDOK << 0 << false;
        // After Escape the getters must give 1 and false, whatever was clicked before.
        QTest::newRow("escape keeps the first choice") << "default" << true << IDCANCEL << 1 << false;
        QTest::newRow("escape after a tick") << "current+tick" << true << IDCANCEL << 1 << false;
    }

    void confirmSize()
    {
        QFETCH(QString, choose);
        QFETCH(bool, cancel);
        CDlgConfirmSize dialog;
        bool shown = false;
        const int result = Run<CDlgConfirmSize>(dialog, shown, [&](CDlgConfirmSize* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Select Keyvaro Configuration"));
            QVERIFY(d->CurrentButton()->isChecked());
            QVERIFY(d->MakeDefaultBox()->isVisible() && d->MakeDefaultBox()->isEnabled());
            QVERIFY(!d->MakeDefaultBox()->isChecked());
            if (choose.startsWith(QLatin1String("tick")))
                d->MakeDefaultBox()->click();
            // In "tick+default" the box is already ticked when it gets hidden, and the expected
            // makeDefault of false shows that such a tick must not count.
            if (choose.contains(QLatin1String("default"))) {
                d->DefaultButton()->click();
                QVERIFY(!d->MakeDefaultBox()->isVisible());
                QVERIFY(!d->MakeDefaultBox()->isEnabled());
            }
            if (choose.startsWith(QLatin1String("current"))) {
                // The current choice is checked from the start, so going by way of the default
                // makes the next click a real change and shows that the box comes back.
                d->DefaultButton()->click();
                d->CurrentButton()->click();
                QVERIFY(d->MakeDefaultBox()->isVisible() && d->MakeDefaultBox()->isEnabled());
            }
            if (choose.endsWith(QLatin1String("tick")))
                d->MakeDefaultBox()->click();
            filestest::SaveShot(*d, QStringLiteral("confirm-size"));
            if (cancel)
                QTest::keyClick(d, Qt::Key_Escape);
            else
                d->OkButton()->click();
        });
        QVERIFY(shown);
        QTEST(result, "result");
        QTEST(dialog.GetConfiguration(), "configuration");
        QTEST(dialog.GetMakeCurrentDefault(), "makeDefault");
    }
};

VM_GUI_TEST_MAIN(TestFileDescription)
#include "tst_filedescription.moc"
