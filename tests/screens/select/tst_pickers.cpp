/*
 * Drives the trunk and intercom pickers and the clear changes dialog, checking the entries they
 * offer and the value they hand back. Entry lists are read after InitDialog on a dialog that is
 * never shown. Results are checked by queuing an action with WhenShown and then making the modal
 * call, which returns once the action has closed the dialog. The settings and the Keyvaro
 * configuration are shared globals, so they are reset before each test and data row.
 */
#include "common/teststate.h"
#include "model/keyvaroconfig.h"
#include "model/velmorantdoc.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "screens/select/clearchangesdlg.h"
#include "screens/select/pickers.h"
#include "screens/select/support/selectfixture.h"
#include "ui/support/guitest.h"

#include <QComboBox>
#include <QRadioButton>
#include <QTest>

using namespace vm::test;

namespace {

// Gives up to nCount entries as "text=data", which checks a label and the value behind it in one
// comparison. The count is capped at the combo's size, so a short combo gives a short list and a
// failed comparison, not a read past the end.
QStringList Entries(const QComboBox& combo, int nCount)
{
    QStringList texts;
    for (int i = 0; i < std::min(nCount, combo.count()); ++i)
        texts.append(combo.itemText(i) + QLatin1Char('=') + QString::number(combo.itemData(i).toInt()));
    return texts;
}

// Return goes to the dialog itself, and QDialog answers it by clicking its default button. The
// tests therefore also depend on OK being that default.
void PressOk(QDialog& dlg)
{
    QTest::keyClick(&dlg, Qt::Key_Return);
}

} // namespace

class TestPickers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        theSettings() = CSettings();
        theKeyvaroConfig() = CKeyvaroConfig();
    }

    void trunkEntries_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("any");
        QTest::addColumn<QStringList>("top");
        QTest::addColumn<int>("count");
        // The count is the 10 visible trunks plus the special entries: 11 with one of them, 12
        // with two.
        QTest::newRow("all") << true << false << false << QStringList{"All Trunks=-1", "Trunk #1=0"} << 11;
        QTest::newRow("all, selected")
            << true << true << false << QStringList{"All Trunks=-1", "Selected Trunks=-2", "Trunk #1=0"}
            << 12;
        QTest::newRow("any, selected")
            << false << true << true << QStringList{"Any Trunk=-1", "Selected Trunks=-2", "Trunk #1=0"} << 12;
        // All and any share the value -1, so just one of them can be listed; all wins.
        QTest::newRow("all and any") << true << false << true << QStringList{"All Trunks=-1", "Trunk #1=0"}
                                     << 11;
        QTest::newRow("none") << false << false << false << QStringList{"Trunk #1=0", "Trunk #2=1"} << 10;
    }
    void trunkEntries()
    {
        QFETCH(bool, all);
        QFETCH(bool, selected);
        QFETCH(bool, any);
        QFETCH(QStringList, top);
        QFETCH(int, count);
        // Far more trunks are configured than are visible, so a last entry of "Trunk #10" shows
        // that VisibleTrunks sets the limit.
        theKeyvaroConfig().SetNumTrunks(999);
        theSettings().VisibleTrunks = 10;
        CDlgTrunkSelect dlg(IDS_SET_MAINTENANCE_TITLE, IDS_SET_MAINTENANCE_PROMPT);
        // The item flags must be set before InitDialog, which fills the combo from them.
        dlg.m_bAllItem = all;
        dlg.m_bSelectedItem = selected;
        dlg.m_bAnyItem = any;
        dlg.InitDialog();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Set Maintenance Mode"));
        QCOMPARE(dlg.GetPromptLabel()->text(), QStringLiteral("Set maintenance mode for:"));
        QCOMPARE(Entries(*dlg.GetCombo(), static_cast<int>(top.size())), top);
        QCOMPARE(dlg.GetCombo()->count(), count);
        QCOMPARE(dlg.GetCombo()->itemText(count - 1), QStringLiteral("Trunk #10"));
    }

    // The preset's entry is current; without one none is, and OK gives the preset back.
    void trunkPreset_data()
    {
        QTest::addColumn<int>("preset");
        QTest::addColumn<QString>("current");
        QTest::newRow("trunk 4") << 4 << "Trunk #5";
        QTest::newRow("all") << -1 << "All Trunks";
        QTest::newRow("selected") << -2 << "Selected Trunks";
        // Value 12 would be "Trunk #13", past the 10 visible ones, so no entry can be current, yet
        // OK must still return 12.
        QTest::newRow("beyond the visible") << 12 << "";
    }
    void trunkPreset()
    {
        QFETCH(int, preset);
        QFETCH(QString, current);
        theSettings().VisibleTrunks = 10;
        QString shown;
        // The text is copied out while the dialog is open and compared after the modal call has
        // returned.
        WhenShown(QStringLiteral("trunkselect"), [&](QDialog& dlg) {
            shown = dlg.findChild<QComboBox*>(QStringLiteral("list"))->currentText();
            PressOk(dlg);
        });
        const CDlgItemSelect::Result result = CDlgTrunkSelect::Run(
            IDS_CLEAR_MAINTENANCE_TITLE, IDS_CLEAR_MAINTENANCE_PROMPT, preset, true, true, false);
        QCOMPARE(shown, current);
        QVERIFY(result.bAccepted);
        QCOMPARE(result.nSelection, preset);
    }

    // Choosing an entry takes its item data; Cancel gives nothing back.
    void trunkChoice()
    {
        WhenShown(QStringLiteral("trunkchoice"), [](QDialog& dlg) {
            auto* combo = dlg.findChild<QComboBox*>(QStringLiteral("list"));
            // Entry 0 is "All Trunks", so index 3 is "Trunk #3" with item data 2. Setting the
            // index from code does not emit activated, so the signal is sent by hand as a user's
            // choice would.
            combo->setCurrentIndex(3);
            Q_EMIT combo->activated(3);
            PressOk(dlg);
        });
        CDlgItemSelect::Result result = CDlgTrunkSelect::Run(
            IDS_SET_MAINTENANCE_TITLE, IDS_SET_MAINTENANCE_PROMPT, -1, true, false, false);
        QVERIFY(result.bAccepted);
        QCOMPARE(result.nSelection, 2);

        WhenShown(QStringLiteral("trunkcancel"), [](QDialog& dlg) {
            auto* combo = dlg.findChild<QComboBox*>(QStringLiteral("list"));
            // An entry is chosen before Escape, so this covers a cancel after a change and not
            // just an untouched dialog.
            Q_EMIT combo->activated(3);
            QTest::keyClick(&dlg, Qt::Key_Escape);
        });
        result = CDlgTrunkSelect::Run(IDS_SET_MAINTENANCE_TITLE, IDS_SET_MAINTENANCE_PROMPT, -1, true, false,
                                      false);
        QVERIFY(!result.bAccepted);
    }

    void intercomEntries()
    {
        CVelmorantDoc doc(vm::test::AppState());
        BuildSelectFixture(doc);
        // A name is an entry's text, never an accelerator.
        NameIntercom(doc, 2, QStringLiteral("&A%1"));
        CDlgIcomSelect dlg(&doc);
        dlg.m_bSelectedItem = true;
        dlg.m_nSelection = 3;
        dlg.InitDialog();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Clear Allocations"));
        QCOMPARE(dlg.GetPromptLabel()->text(), QStringLiteral("Clear trunk allocations for:"));
        // The special entries come first and the intercoms follow by name, which puts intercom 2
        // ahead of intercom 0. The limit of 10 is above the six entries expected, so an extra one
        // would be noticed.
        QCOMPARE(Entries(*dlg.GetCombo(), 10), (QStringList{"All Intercoms=-1", "Selected Intercoms=-2",
                                                            "&A%1=2", "ALFA=0", "BETA=1", "DELT=3"}));
        QCOMPARE(dlg.GetCombo()->currentText(), QStringLiteral("DELT"));

        // Without a document the picker still initialises, with an empty combo.
        CDlgIcomSelect none(nullptr);
        none.InitDialog();
        QCOMPARE(none.GetCombo()->count(), 0);

        WhenShown(QStringLiteral("icomselect"), [](QDialog& shown) {
            auto* combo = shown.findChild<QComboBox*>(QStringLiteral("list"));
            // Just the signal is sent and the combo's current index is left alone, so the expected
            // 1 has to come from the index the signal carries.
            Q_EMIT combo->activated(combo->findText(QStringLiteral("BETA")));
            PressOk(shown);
        });
        const CDlgItemSelect::Result result = CDlgIcomSelect::Run(&doc, -1, false, false, true);
        QVERIFY(result.bAccepted);
        QCOMPARE(result.nSelection, 1);
    }

    // A double click on either choice closes the dialog as OK with that choice.
    void clearChangesDoubleClick_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("preset");
        QTest::addColumn<int>("which");
        // Each row presets the opposite choice, so the expected value can only come from the
        // double click. Selected items is 1 and all items is 0.
        QTest::newRow("selected") << "selectedItems" << 0 << 1;
        QTest::newRow("all") << "allItems" << 1 << 0;
    }
    void clearChangesDoubleClick()
    {
        QFETCH(QString, button);
        QFETCH(int, preset);
        QFETCH(int, which);
        QString text;
        WhenShown(QStringLiteral("clearchanges"), [&](QDialog& dlg) {
            auto* radio = dlg.findChild<QRadioButton*>(button);
            text = radio->text();
            QTest::mouseDClick(radio, Qt::LeftButton);
        });
        QCOMPARE(CDlgClearChanges::Run(preset), which);
        QCOMPARE(text, which ? QStringLiteral(" &Selected items") : QStringLiteral(" &All items"));
    }

    void clearChangesOkAndCancel()
    {
        CDlgClearChanges dlg;
        // The choice is set before DoModal, and OK without a click must leave it at 1 with the
        // matching button checked.
        dlg.m_nWhich = 1;
        WhenShown(QStringLiteral("clearchangesok"), [](QDialog& shown) { PressOk(shown); });
        QCOMPARE(dlg.DoModal(), int(QDialog::Accepted));
        QCOMPARE(dlg.m_nWhich, 1);
        QVERIFY(dlg.GetSelectedButton()->isChecked());

        WhenShown(QStringLiteral("clearchangescancel"), [](QDialog& shown) {
            shown.findChild<QRadioButton*>(QStringLiteral("allItems"))->click();
            QTest::keyClick(&shown, Qt::Key_Escape);
        });
        // Run gives -1 for a cancel, apart from the choices 0 and 1, even though the other button
        // was clicked first.
        QCOMPARE(CDlgClearChanges::Run(1), -1);
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its moc file is included after it.
VM_GUI_TEST_MAIN(TestPickers)
#include "tst_pickers.moc"
