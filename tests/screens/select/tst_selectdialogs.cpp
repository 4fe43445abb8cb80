/*
 * Checks four selection dialogs against small documents: the choice of an intercom, of an
 * assignment and of one alpha among several of the same name, and the list of changes to send.
 * Tests that just read what a dialog fills call InitDialog and look at its widgets without showing
 * it. Tests of OK, Cancel or a double click queue an action with WhenShown, then make the modal
 * call which that action ends. Runs expected to stop early put a CShowGuard in place first, so
 * that a stray dialog is closed and reported and does not block the test.
 */
#include "common/teststate.h"
#include "common/fakeuiservices.h"
#include "model/alpha.h"
#include "model/assignment.h"
#include "model/fieldids.h"
#include "model/keyvaroconfig.h"
#include "model/objspec.h"
#include "model/velmorantdoc.h"
#include "platform/settings.h"
#include "screens/select/selectalphadlg.h"
#include "screens/select/selectassigndlg.h"
#include "screens/select/selecticomdlg.h"
#include "screens/select/sendalllistdlg.h"
#include "screens/select/support/selectfixture.h"
#include "shell/nav/navbutton.h"
#include "ui/support/guitest.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace vm::test;

namespace {

// The rows of a list, each "column 0|column 1", in display order.
QStringList Rows(const QTreeWidget& list)
{
    QStringList rows;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        rows.append(list.topLevelItem(i)->text(0) + QLatin1Char('|') + list.topLevelItem(i)->text(1));
    return rows;
}

// Lists the whole combo in display order, so a comparison catches extra and misplaced entries as
// well as missing ones.
QStringList Texts(const QComboBox& combo)
{
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i)
        texts.append(combo.itemText(i));
    return texts;
}

// Clicks the OK button directly, so the result does not depend on which button is the default or
// where the focus is.
void PressOk(QDialog& dlg)
{
    dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

// nRow is a display row, so it depends on the current sort order and must exist. The events go to
// the viewport because visualItemRect gives viewport coordinates. The single click comes first, as
// it would from a real mouse.
void DoubleClickRow(QDialog& dlg, int nRow)
{
    auto* list = dlg.findChild<QTreeWidget*>(QStringLiteral("list"));
    QTreeWidgetItem* item = list->topLevelItem(nRow);
    const QRect rect = list->visualItemRect(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

// Closes any dialog that shows while it lives and says so: for the runs that must not show one.
class CShowGuard
{
public:
    CShowGuard()
    {
        // A modal dialog would block the test in its own event loop, but timers still fire there,
        // so polling every 50 ms finds the dialog and ends it. The timer is a member, so the
        // polling and the captured this end together with the guard.
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                bShown = true;
                dlg->reject();
            }
        });
        m_timer.start();
    }
    // Stays true once set, so it can be read after the modal call has returned.
    bool bShown = false;

private:
    QTimer m_timer;
};

// Names the starting documents that Build makes, so that a data row can carry one as an int.
enum Setup
{
    SETUP_NO_NAMES,
    SETUP_NO_ALPHAS,
    SETUP_FIXTURE,
    SETUP_ONLY_ALFA_AND_DELT_EMPTY, // intercom 3 without alphas, intercom 1 without alphas
    SETUP_DELT_EMPTY,               // intercom 3 without alphas
};

void Build(CVelmorantDoc& doc, int setup)
{
    // Intercom 0 gets an alpha but no name, so a refusal here is due to the missing names and not
    // to a lack of alphas.
    if (setup == SETUP_NO_NAMES) {
        ResetSetup(doc);
        doc.SetAlpha(Key(0, ASSIGN_PP, 0), QStringLiteral("MIC1"));
        return;
    }
    if (setup == SETUP_NO_ALPHAS) {
        ResetSetup(doc);
        NameIntercom(doc, 0, QStringLiteral("ALFA"));
        NameIntercom(doc, 1, QStringLiteral("BETA"));
        return;
    }
    // The remaining setups start from the full fixture and take alphas away by setting them to an
    // empty name. DELT has one alpha, PL5, and BETA has two, PP1 and SL3, so clearing these leaves
    // ALFA as the only intercom with alphas.
    BuildSelectFixture(doc);
    if (setup == SETUP_ONLY_ALFA_AND_DELT_EMPTY || setup == SETUP_DELT_EMPTY)
        doc.SetAlpha(Key(3, ASSIGN_PL, 4), QString());
    if (setup == SETUP_ONLY_ALFA_AND_DELT_EMPTY) {
        doc.SetAlpha(Key(1, ASSIGN_PP, 0), QString());
        doc.SetAlpha(Key(1, ASSIGN_SL, 2), QString());
    }
}

} // namespace

class TestSelectDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // --- Select Intercom ---

    void intercomNothingToChoose()
    {
        // Has to exist before the dialog runs, so that the message goes to the fake, where the
        // test can read it.
        CScopedFakeUi ui;
        CVelmorantDoc doc(vm::test::AppState());
        ResetSetup(doc);
        NameIntercom(doc, 2, QStringLiteral("ONLY"));
        CShowGuard guard;
        // Intercom 2 is the only named one and is also the excluded one, so nothing is left to
        // choose. Being the preset as well does not bring it back.
        const CDlgSelectIcom::Result result = CDlgSelectIcom::Run(&doc, 2, 2);
        QVERIFY(!guard.bShown);
        QVERIFY(!result.bAccepted);
        QCOMPARE(ui->Texts(), QStringList{"There are no intercoms available to choose from."});
        QCOMPARE(ui->shown.first().icon, MsgIcon::Exclamation);

        // The same refusal must come from DoModal when a caller sets up the dialog without Run.
        CDlgSelectIcom dlg(&doc);
        dlg.m_nExclude = 2;
        QCOMPARE(dlg.DoModal(), int(QDialog::Rejected));
        QVERIFY(!guard.bShown);
    }

    void intercomRows_data()
    {
        QTest::addColumn<bool>("byNumber");
        QTest::addColumn<QStringList>("rows");
        // The first column shows the intercom number from 1, so intercom 3, DELT, reads "4". BETA
        // is missing because the test excludes intercom 1. By name "Zed&%1" comes last; by number
        // its 3 puts it before DELT.
        QTest::newRow("by name") << false << QStringList{"1|ALFA", "4|DELT", "3|Zed&%1"};
        QTest::newRow("by number") << true << QStringList{"1|ALFA", "3|Zed&%1", "4|DELT"};
    }
    void intercomRows()
    {
        QFETCH(bool, byNumber);
        QFETCH(QStringList, rows);
        CVelmorantDoc doc(vm::test::AppState());
        BuildSelectFixture(doc);
        NameIntercom(doc, 2, QStringLiteral("Zed&%1"));
        // Set after BuildSelectFixture, which replaces the settings and would undo it, and before
        // InitDialog, which fills the list.
        theSettings().SortIntercomsByIntercomNumber = byNumber;
        CDlgSelectIcom dlg(&doc);
        dlg.m_nIntercom = 3;
        dlg.m_nExclude = 1;
        QVERIFY(dlg.InitDialog());
        QCOMPARE(Rows(*dlg.GetList()), rows);
        // The preset row must be found by intercom and not by position, since DELT is second in
        // one order and third in the other.
        QCOMPARE(dlg.GetList()->selectedItems().size(), 1);
        QCOMPARE(dlg.GetList()->selectedItems().first()->text(1), QStringLiteral("DELT"));
    }

    void intercomChoice()
    {
        CVelmorantDoc doc(vm::test::AppState());
        BuildSelectFixture(doc);
        // OK is pressed with nothing touched, so the result has to be the preset, intercom 3.
        WhenShown(QStringLiteral("selecticom"), [](QDialog& dlg) { PressOk(dlg); });
        CDlgSelectIcom::Result result = CDlgSelectIcom::Run(&doc, 3, -1);
        QVERIFY(result.bAccepted);
        QCOMPARE(result.nIntercom, 3);

        // The preset is again 3, so a result of 1 shows that the double click both chose the row
        // and accepted the dialog.
        WhenShown(QStringLiteral("selecticomdbl"), [](QDialog& dlg) { DoubleClickRow(dlg, 1); });
        result = CDlgSelectIcom::Run(&doc, 3, -1);
        QVERIFY(result.bAccepted);
        QCOMPARE(result.nIntercom, 1); // ALFA, BETA, DELT: the second row
    }

    // --- Select Assignment ---

    // Runs that end before the dialog shows: with a message, or (a preset type the fixed type
    // refuses) without one; the caller's assignment comes back unchanged.
    void assignNotShown_data()
    {
        QTest::addColumn<int>("setup");
        QTest::addColumn<QString>("rename3");
        QTest::addColumn<int>("preset");
        QTest::addColumn<int>("fixedIntercom");
        QTest::addColumn<int>("fixedType");
        QTest::addColumn<int>("exclude");
        QTest::addColumn<QString>("message");
        // Assignments travel through the data table as int keys, and assignNotShown turns them
        // back with FromKey.
        const int d3 = static_cast<int>(Key(3, ASSIGN_PP, 0).GetKey());
        const int unnamed2 = static_cast<int>(Key(2, ASSIGN_PP, 0).GetKey());
        // The missing names are reported ahead of anything about alphas, even though this setup
        // does have one alpha.
        QTest::newRow("no named intercom") << int(SETUP_NO_NAMES) << "" << d3 << -1 << -1 << -1
                                           << "There are no intercoms available to choose from.";
        QTest::newRow("no alphas") << int(SETUP_NO_ALPHAS) << "" << d3 << -1 << -1 << -1
                                   << "There are no alphas available to choose from.";
        // ALFA alone has alphas and intercom 0 is excluded. No intercom is fixed, so the message
        // names none.
        QTest::newRow("only the excluded has alphas")
            << int(SETUP_ONLY_ALFA_AND_DELT_EMPTY) << "" << d3 << -1 << -1 << 0
            << "There are no alphas available to choose from.";
        // DELT is fixed but has no alphas, and ALFA is the only intercom that has. The message
        // then names the fixed intercom. With two others left the dialog opens instead, as
        // assignFixedWithoutAlphasTwoOthers checks.
        QTest::newRow("fixed intercom without alphas, one other")
            << int(SETUP_ONLY_ALFA_AND_DELT_EMPTY) << "" << d3 << 3 << int(ASSIGN_PP) << -1
            << "There are no alphas available to choose from for DELT";
        // A name holding "&" and "%1" must reach the message unchanged, neither read as an
        // accelerator nor taken as a place to fill in.
        QTest::newRow("the name as it stands")
            << int(SETUP_ONLY_ALFA_AND_DELT_EMPTY) << "&D%1" << d3 << 3 << int(ASSIGN_PP) << -1
            << "There are no alphas available to choose from for &D%1";
        // Without a name the message falls back to the number counted from 1, so intercom 2 is
        // "#3".
        QTest::newRow("unnamed fixed intercom")
            << int(SETUP_ONLY_ALFA_AND_DELT_EMPTY) << "" << unnamed2 << 2 << int(ASSIGN_PP) << -1
            << "There are no alphas available to choose from for intercom #3";
        // The document has plenty to offer here, but a PL preset conflicts with the fixed type PP.
        // An empty message column means that no message may appear.
        QTest::newRow("preset type not the fixed one")
            << int(SETUP_FIXTURE) << "" << static_cast<int>(Key(0, ASSIGN_PL, 0).GetKey()) << -1
            << int(ASSIGN_PP) << -1 << "";
    }
    void assignNotShown()
    {
        QFETCH(int, setup);
        QFETCH(QString, rename3);
        QFETCH(int, preset);
        QFETCH(int, fixedIntercom);
        QFETCH(int, fixedType);
        QFETCH(int, exclude);
        QFETCH(QString, message);
        CScopedFakeUi ui;
        CVelmorantDoc doc(vm::test::AppState());
        Build(doc, setup);
        // The rename comes after Build, because the fixture names intercom 3 "DELT" and would
        // overwrite it.
        if (!rename3.isEmpty())
            NameIntercom(doc, 3, rename3);
        const CAssign presetKey = CAssign::FromKey(static_cast<std::uint32_t>(preset));
        CShowGuard guard;
        const CDlgSelectAssign::Result result =
            CDlgSelectAssign::Run(&doc, presetKey, fixedIntercom, fixedType, exclude);
        QVERIFY(!guard.bShown);
        QVERIFY(!result.bAccepted);
        // A refused run must hand back the caller's assignment, so that a caller who stores the
        // result without checking loses nothing.
        QVERIFY(result.assign == presetKey);
        QCOMPARE(ui->Texts(), message.isEmpty() ? QStringList() : QStringList{message});
    }

    // A trunk end on intercom 3, which has no PP alphas: the intercom stays, the list is empty
    // and disabled, and OK with nothing chosen keeps the caller's assignment.
    void assignFixedWithoutAlphasOfType()
    {
        CScopedFakeUi ui;
        CVelmorantDoc doc(vm::test::AppState());
        BuildSelectFixture(doc);
        // DELT's only alpha is PL5. Having an alpha of some type keeps it in the combo, while the
        // fixed type PP leaves its list empty.
        const CAssign preset = Key(3, ASSIGN_PP, 4);
        CDlgSelectAssign dlg(&doc);
        dlg.m_assign = preset;
        dlg.m_nFixedIntercom = 3;
        dlg.m_nFixedType = ASSIGN_PP;
        QVERIFY(dlg.InitDialog());
        QCOMPARE(Texts(*dlg.GetCombo()), (QStringList{"ALFA", "BETA", "DELT"}));
        QCOMPARE(dlg.GetCombo()->currentText(), QStringLiteral("DELT"));
        QVERIFY(!dlg.GetCombo()->isEnabled());
        QCOMPARE(dlg.GetList()->topLevelItemCount(), 0);
        QVERIFY(!dlg.GetList()->isEnabled());
        // A fixed type leaves its own button as the only enabled one, so the user cannot switch to
        // PL to find an alpha.
        for (int t = 0; t < CAssign::NUM_TYPES; ++t)
            QCOMPARE(dlg.GetTypeButton(t)->isEnabled(), t == ASSIGN_PP);

        WhenShown(QStringLiteral("selectassignempty"), [](QDialog& shown) { PressOk(shown); });
        const CDlgSelectAssign::Result result = CDlgSelectAssign::Run(&doc, preset, 3, ASSIGN_PP, -1);
        // OK was pressed, but with no row chosen there is no assignment to accept, so the run
        // counts as not accepted.
        QVERIFY(!result.bAccepted);
        QVERIFY(result.assign == preset);
        QVERIFY(ui->shown.isEmpty());
    }

    // A fixed intercom whose alphas are gone, with two others left: the dialog opens, its combo
    // disabled and without a current entry.
    void assignFixedWithoutAlphasTwoOthers()
    {
        CScopedFakeUi ui;
        CVelmorantDoc doc(vm::test::AppState());
        // ALFA and BETA still have alphas, which is enough for the dialog to open although the
        // fixed intercom has none.
        Build(doc, SETUP_DELT_EMPTY);
        CDlgSelectAssign dlg(&doc);
        dlg.m_assign = Key(3, ASSIGN_PP, 0);
        dlg.m_nFixedIntercom = 3;
        QVERIFY(dlg.InitDialog());
        QCOMPARE(Texts(*dlg.GetCombo()), (QStringList{"ALFA", "BETA"}));
        // DELT is not in the combo, so no entry may be current; showing ALFA instead would suggest
        // that the fixed intercom had changed.
        QCOMPARE(dlg.GetCombo()->currentIndex(), -1);
        QVERIFY(!dlg.GetCombo()->isEnabled());
        QVERIFY(ui->shown.isEmpty());
    }

    // A preset on the excluded intercom lists none of its alphas; choosing an intercom lists its.
    void assignPresetExcluded()
    {
        CVelmorantDoc doc(vm::test::AppState());
        BuildSelectFixture(doc);
        CDlgSelectAssign dlg(&doc);
        // BETA does have a PP alpha, "BMIC", so an empty list here comes from the exclusion and
        // not from a lack of alphas.
        dlg.m_assign = Key(1, ASSIGN_PP, 0);
        dlg.m_nExcludeIntercom = 1;
        QVERIFY(dlg.InitDialog());
        QCOMPARE(Texts(*dlg.GetCombo()), (QStringList{"ALFA", "DELT"}));
        QCOMPARE(dlg.GetCombo()->currentIndex(), -1);
        QCOMPARE(dlg.GetList()->topLevelItemCount(), 0);
        QVERIFY(!dlg.GetList()->isEnabled());
        // Setting the index from code does not emit activated, so the signal follows by hand.
        // Entry 0 is ALFA, and the type stays PP from the preset.
        dlg.GetCombo()->setCurrentIndex(0);
        Q_EMIT dlg.GetCombo()->activated(0);
        // Sorted by name as text, "MIC10" comes before "MIC2", so the numbers read 1, 10, 2.
        QCOMPARE(Rows(*dlg.GetList()), (QStringList{"1|MIC1", "10|MIC10", "2|MIC2"}));
        QVERIFY(dlg.GetList()->isEnabled());
    }

    void assignChoice()
    {
        CVelmorantDoc doc(vm::test::AppState());
        BuildSelectFixture(doc);
        CDlgSelectAssign dlg(&doc);
        dlg.m_assign = Key(0, ASSIGN_PP, 1);
        QVERIFY(dlg.InitDialog());
        QVERIFY(dlg.GetCombo()->isEnabled());
        // Sorted by name unless intercoms sort by number; the preset's row chosen.
        QCOMPARE(Rows(*dlg.GetList()), (QStringList{"1|MIC1", "10|MIC10", "2|MIC2"}));
        QCOMPARE(dlg.GetList()->selectedItems().size(), 1);
        QCOMPARE(dlg.GetList()->selectedItems().first()->text(1), QStringLiteral("MIC2"));

        WhenShown(QStringLiteral("selectassign"), [](QDialog& shown) { PressOk(shown); });
        // The three -1 arguments fix no intercom, fix no type and exclude no intercom. OK without
        // a change must return the preset.
        CDlgSelectAssign::Result result = CDlgSelectAssign::Run(&doc, Key(0, ASSIGN_PP, 1), -1, -1, -1);
        QVERIFY(result.bAccepted);
        QVERIFY(result.assign == Key(0, ASSIGN_PP, 1));

        // Another intercom and type, then a double click on the row.
        WhenShown(QStringLiteral("selectassignother"), [](QDialog& shown) {
            auto* combo = shown.findChild<QComboBox*>(QStringLiteral("intercom"));
            const int nBeta = combo->findText(QStringLiteral("BETA"));
            combo->setCurrentIndex(nBeta);
            Q_EMIT combo->activated(nBeta);
            // Type button 3 switches to ASSIGN_SL. BETA has one alpha of that type, at index 2, so
            // row 0 gives Key(1, ASSIGN_SL, 2), which differs from the preset in intercom, type
            // and index.
            shown.findChild<CNavButton*>(QStringLiteral("type3"))->click();
            DoubleClickRow(shown, 0);
        });
        result = CDlgSelectAssign::Run(&doc, Key(0, ASSIGN_PP, 1), -1, -1, -1);
        QVERIFY(result.bAccepted);
        QVERIFY(result.assign == Key(1, ASSIGN_SL, 2));
    }

    // UR needs a new Keyvaro, IL the IFBSL capability; a fixed type disables the other buttons.
    void assignTypeButtons_data()
    {
        // Flags and capabilities are stored as int for the table and cast back to the fixture's
        // types in the test.
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("capabilities");
        QTest::addColumn<int>("fixedType");
        QTest::addColumn<QString>("shown");   // one character per type: visible or hidden
        QTest::addColumn<QString>("enabled"); // enabled or not
        // Position in each string is the type number. UR is the seventh and IL the eighth, so
        // without either feature the first six remain.
        QTest::newRow("old Keyvaro") << 0 << 0 << -1 << "111111--"
                                     << "111111--";
        QTest::newRow("new Keyvaro") << int(CKeyvaroConfig::NewKeyvaro) << 0 << -1 << "1111111-"
                                     << "1111111-";
        QTest::newRow("IFBSL only") << 0 << int(CKeyvaroConfig::IFBSLSupport) << -1 << "111111-1"
                                    << "111111-1";
        QTest::newRow("both") << int(CKeyvaroConfig::NewKeyvaro) << int(CKeyvaroConfig::IFBSLSupport) << -1
                              << "11111111"
                              << "11111111";
        // Fixing the type disables buttons but hides none: seven stay visible while PP alone is
        // enabled.
        QTest::newRow("fixed PP") << int(CKeyvaroConfig::NewKeyvaro) << 0 << int(ASSIGN_PP) << "1111111-"
                                  << "1-------";
    }
    void assignTypeButtons()
    {
        QFETCH(int, flags);
        QFETCH(int, capabilities);
        QFETCH(int, fixedType);
        QFETCH(QString, shown);
        QFETCH(QString, enabled);
        CVelmorantDoc doc(vm::test::AppState());
        BuildSelectFixture(doc, static_cast<std::uint16_t>(flags), static_cast<std::uint32_t>(capabilities));
        CDlgSelectAssign dlg(&doc);
        dlg.m_assign = Key(0, ASSIGN_PP, 0);
        dlg.m_nFixedType = fixedType;
        QVERIFY(dlg.InitDialog());
        QString isShown;
        QString isEnabled;
        for (int t = 0; t < CAssign::NUM_TYPES; ++t) {
            // The dialog is never shown, so isVisible would be false for each button. isHidden
            // tells whether the button itself was hidden.
            isShown += dlg.GetTypeButton(t)->isHidden() ? QLatin1Char('-') : QLatin1Char('1');
            isEnabled += dlg.GetTypeButton(t)->isEnabled() ? QLatin1Char('1') : QLatin1Char('-');
        }
        QCOMPARE(isShown, shown);
        QCOMPARE(isEnabled, enabled);
        QVERIFY(dlg.GetTypeButton(ASSIGN_PP)->isChecked());
    }

    // The column and direction the user sorted by survive a refill for another type.
    void assignSortKept()
    {
        CVelmorantDoc doc(vm::test::AppState());
        BuildSelectFixture(doc);
        CDlgSelectAssign dlg(&doc);
        dlg.m_assign = Key(0, ASSIGN_PP, 0);
        QVERIFY(dlg.InitDialog());
        QHeaderView* header = dlg.GetList()->header();
        // The header signal stands in for a mouse click. The first one on column 0 sorts ascending
        // by number, so 10 comes after 2, where a text sort would put it before.
        Q_EMIT header->sectionClicked(0);
        QCOMPARE(Rows(*dlg.GetList()), (QStringList{"1|MIC1", "2|MIC2", "10|MIC10"}));
        // A second click on the same column reverses the direction.
        Q_EMIT header->sectionClicked(0);
        QCOMPARE(Rows(*dlg.GetList()), (QStringList{"10|MIC10", "2|MIC2", "1|MIC1"}));
        // The single PL row cannot show an order, so the sort is checked after going back to PP,
        // which refills the list a second time.
        dlg.GetTypeButton(ASSIGN_PL)->click();
        QCOMPARE(Rows(*dlg.GetList()), QStringList{"1|PL1"});
        dlg.GetTypeButton(ASSIGN_PP)->click();
        QCOMPARE(Rows(*dlg.GetList()), (QStringList{"10|MIC10", "2|MIC2", "1|MIC1"}));
        QCOMPARE(dlg.GetList()->GetSortColumn(), 0);
        QVERIFY(!dlg.GetList()->IsSortAscending());
    }

    // --- Select Alpha ---

    void alphaChooser()
    {
        CVelmorantDoc doc(vm::test::AppState());
        BuildSelectFixture(doc);
        // Two intercoms share one alpha name, which is what makes a choice necessary. The "%1&" in
        // it must appear in the window title as it stands.
        doc.SetAlpha(Key(1, ASSIGN_PL, 6), QStringLiteral("%1&X"));
        doc.SetAlpha(Key(3, ASSIGN_PP, 0), QStringLiteral("%1&X"));
        QList<CAlpha*> candidates;
        // Also fills candidates, whose order the rows below follow: BETA, then DELT.
        QCOMPARE(doc.FindAlphasByName(-1, QStringLiteral("%1&X"), -1, candidates), 2);

        CDlgSelectAlpha dlg(candidates, &doc);
        dlg.InitDialog();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Select assignment for alpha: %1&X"));
        QCOMPARE(Rows(*dlg.GetList()), (QStringList{"BETA|" + FormatAssignment(Key(1, ASSIGN_PL, 6)),
                                                    "DELT|" + FormatAssignment(Key(3, ASSIGN_PP, 0))}));
        // Nothing is chosen at first, so pressing OK straight away has no row to return.
        QVERIFY(dlg.GetList()->selectedItems().isEmpty());

        {
            // The chooser makes itself the current one while it lives, and leaving this block must
            // clear it again; otherwise later code would get a pointer to a destroyed object.
            CDlgSelectAlpha::CChooser chooser(&doc, nullptr);
            QCOMPARE(GetAlphaChooser(), &chooser);
            WhenShown(QStringLiteral("selectalpha"), [](QDialog& shown) { DoubleClickRow(shown, 1); });
            IAlphaChooser::Choice choice = GetAlphaChooser()->SelectAlpha(candidates);
            QVERIFY(choice.bAccepted);
            QCOMPARE(choice.nRow, 1);

            // OK without a row is still accepted, with row -1. Callers must therefore check nRow
            // as well as bAccepted before using it as an index.
            WhenShown(QStringLiteral("selectalphanone"), [](QDialog& shown) { PressOk(shown); });
            choice = GetAlphaChooser()->SelectAlpha(candidates);
            QVERIFY(choice.bAccepted);
            QCOMPARE(choice.nRow, -1);

            WhenShown(QStringLiteral("selectalphacancel"), [](QDialog& shown) { shown.reject(); });
            choice = GetAlphaChooser()->SelectAlpha(candidates);
            QVERIFY(!choice.bAccepted);
        }
        QCOMPARE(GetAlphaChooser(), nullptr);
    }

    // --- Send Changes ---

    // Trunks 1-3 and 6, the time-out and auto clear, the 4-character name of intercom 3 and the
    // 6-character name of intercom 5, the ports of intercoms 1 and 2 and group 3 changed.
    void sendRows_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("capabilities");
        QTest::addColumn<bool>("seconds");
        QTest::addColumn<QStringList>("rows");
        // Items are numbered from 1 and consecutive ones are joined, so trunks 0, 1, 2 and 5 read
        // "1-3, 6".
        const QString trunks = QStringLiteral("Trunk Definitions|1-3, 6");
        const QString ports = QStringLiteral("Intercom Ports|1-2");
        const QString groups = QStringLiteral("Intercom Groups|3");
        const QString autoClear = QStringLiteral("Auto Clear Allocations|ALL (1)");
        const QString minutes = QStringLiteral("Allocation Timeout (min)|ALL (1)");
        const QString seconds = QStringLiteral("Allocation Timeout (sec)|ALL (1)");
        const QString names4 = QStringLiteral("Intercom Names (4 character)|3");
        const QString names6 = QStringLiteral("Intercom Names (6 character)|5");
        const int tksupv = CKeyvaroConfig::TksupvSupport;
        const int newKy = CKeyvaroConfig::NewKeyvaro;
        const int minSec = static_cast<int>(CKeyvaroConfig::MinSecTimeout);
        // Supervision support adds the auto clear row. Without new Keyvaro support the names share
        // one row, which lists the 4-character change to intercom 3 and leaves out the 6-character
        // one to intercom 5.
        QTest::newRow("supervision") << tksupv << 0 << false
                                     << QStringList{trunks, minutes, autoClear, "Intercom Names|3",
                                                    ports,  groups};
        // Seconds need both the setting and the MinSecTimeout capability; the next row has just
        // the setting and stays with minutes.
        QTest::newRow("supervision, seconds")
            << tksupv << minSec << true
            << QStringList{trunks, seconds, autoClear, "Intercom Names|3", ports, groups};
        QTest::newRow("supervision, seconds without the capability")
            << tksupv << 0 << true
            << QStringList{trunks, minutes, autoClear, "Intercom Names|3", ports, groups};
        // A new Keyvaro splits the names by length, so the change to intercom 5 gets a row of its
        // own.
        QTest::newRow("supervision and new")
            << (tksupv | newKy) << 0 << false
            << QStringList{trunks, minutes, autoClear, names4, names6, ports, groups};
        // Without supervision the time-out reads in seconds even though the setting is off and the
        // capability is missing. The auto clear row is left out although that field is marked as
        // changed.
        QTest::newRow("neither") << 0 << 0 << false
                                 << QStringList{trunks, seconds, "Intercom Names|3", ports, groups};
        QTest::newRow("new only") << newKy << 0 << false
                                  << QStringList{trunks, seconds, names4, names6, ports, groups};
    }
    void sendRows()
    {
        QFETCH(int, flags);
        QFETCH(int, capabilities);
        QFETCH(bool, seconds);
        QFETCH(QStringList, rows);
        CVelmorantDoc doc(vm::test::AppState());
        BuildSelectFixture(doc, static_cast<std::uint16_t>(flags), static_cast<std::uint32_t>(capabilities));
        // These follow BuildSelectFixture, which replaces both globals and would discard them. The
        // size of 4 matches the names listed when there is a single names row.
        theKeyvaroConfig().SetAlphaSize(4);
        theSettings().AllocInSeconds = seconds;
        for (const int nTrunk : {0, 1, 2, 5})
            doc.SetFieldModified(CTrunkSpec(nTrunk, FLD_OBJECT), true);
        doc.SetFieldModified(COptionSpec(FLD_ALLOC_TIMEOUT), true);
        doc.SetFieldModified(COptionSpec(FLD_AUTO_CLEAR_ALLOCATIONS), true);
        doc.SetFieldModified(CIcomSpec(2, FLD_ICOM_NAME4), true);
        // This name is set with true as the first argument, and its change is expected in the
        // list. The fixture passes false, and none of its names appear in the expected rows.
        QVERIFY(doc.SetIntercomName(true, 6, QStringLiteral("SIXSIX"), 4));
        doc.SetFieldModified(CIcomSpec(0, FLD_ICOM_COM_PORT), true);
        doc.SetFieldModified(CIcomSpec(1, FLD_ICOM_COM_PORT), true);
        doc.SetFieldModified(CGroupSpec(2, FLD_OBJECT), true);

        CDlgSendAllList dlg(&doc);
        dlg.InitDialog();
        QCOMPARE(Rows(*dlg.GetList()), rows);
        QCOMPARE(dlg.GetList()->headerItem()->text(0), QStringLiteral("Resource Type"));
        QCOMPARE(dlg.GetList()->headerItem()->text(1), QStringLiteral("Changed Items"));
    }

    void sendButton()
    {
        CVelmorantDoc doc(vm::test::AppState());
        BuildSelectFixture(doc);
        // One changed trunk gives the dialog something to list.
        doc.SetFieldModified(CTrunkSpec(0, FLD_OBJECT), true);
        QString label;
        // The label is read before the click, while the dialog and its button still exist. The
        // standard OK button is the one that carries the text "Send".
        WhenShown(QStringLiteral("sendchanges"), [&](QDialog& shown) {
            QPushButton* ok = shown.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            label = ok->text();
            ok->click();
        });
        QVERIFY(CDlgSendAllList::Run(&doc));
        QCOMPARE(label, QStringLiteral("Send"));
        // The document still has its change, so the false result comes from the cancel and not
        // from an empty list.
        WhenShown(QStringLiteral("sendchangescancel"), [](QDialog& shown) { shown.reject(); });
        QVERIFY(!CDlgSendAllList::Run(&doc));
    }
};

VM_GUI_TEST_MAIN(TestSelectDialogs)
#include "tst_selectdialogs.moc"
