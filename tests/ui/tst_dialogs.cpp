/*
 * Drives property sheets and dialogs through their tabs, buttons and keys, and checks which page
 * callbacks run, in what order, and which help ids are reported. CTestPage writes each callback
 * into a string list held by SheetFixture, so a test can clear the list, perform one action and
 * compare the whole sequence. The sheet builds a page's controls when the page is first shown, and
 * most sheet tests depend on that. The help tests hold a HelpBoxes, whose fake UI records the
 * boxes, and compare the texts in the order of the requests.
 */
#include "support/guitest.h"

#include "common/fakeuiservices.h"
#include "platform/settings.h"
#include "platform/ui/help.h"
#include "platform/ui/velmorantdialog.h"
#include "platform/ui/velmorantsheet.h"

#include <QDialogButtonBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

namespace {

class CTestPage final : public CVelmorantPage
{
public:
    CTestPage(unsigned int id, const QString& caption, QStringList& log)
        : CVelmorantPage(id, caption), m_log(log)
    {}

    // Runs when the page is first shown, not when it is added, so its log entry marks the moment
    // of creation. The context id 5 given to the edit is what sheetHelp() later finds in the low
    // word of a help id.
    void OnInitDialog() override
    {
        m_log.append(GetCaption() + QStringLiteral(" init"));
        edit = new QLineEdit(this);
        SetContextHelpId(*edit, 5);
        (new QVBoxLayout(this))->addWidget(edit);
    }
    void OnSetActive() override { m_log.append(GetCaption() + QStringLiteral(" active")); }
    bool OnKillActive() override
    {
        m_log.append(GetCaption() + QStringLiteral(" kill"));
        return mayLeave;
    }
    bool OnApply() override
    {
        m_log.append(GetCaption() + QStringLiteral(" apply"));
        return applies;
    }
    void OnCancel() override { m_log.append(GetCaption() + QStringLiteral(" cancel")); }

    // Null until OnInitDialog() has run; a test must have shown the page before it uses this.
    QLineEdit* edit = nullptr;
    // False makes OnKillActive() refuse, which holds the sheet on this page for a tab change as
    // well as for OK.
    bool mayLeave = true;
    // False makes OnApply() fail, which stops OK at this page and keeps the sheet open.
    bool applies = true;

private:
    // Shared by all pages of a fixture, so that the entries of different pages stand in the order
    // they happened.
    QStringList& m_log;
};

// A sheet of three pages: General (153), Advanced (163), Directories (181).
struct SheetFixture
{
    SheetFixture()
    {
        for (auto [id, caption] : {std::pair{153u, "General"}, {163u, "Advanced"}, {181u, "Directories"}}) {
            pages.append(new CTestPage(id, QString::fromLatin1(caption), log));
            sheet.AddPage(pages.last());
        }
    }
    QTabWidget* Tabs() const { return sheet.findChild<QTabWidget*>(); }

    // Declared before the sheet and therefore destroyed after it: the pages hold a reference to
    // this list.
    QStringList log;
    CVelmorantSheet sheet{QStringLiteral("Configuration")};
    QList<CTestPage*> pages;
};

// Help requests show only the help-id box, as with PopupHelpID on and LaunchHelp off.
struct HelpBoxes
{
    HelpBoxes()
    {
        theSettings().PopupHelpID = true;
        theSettings().LaunchHelp = false;
    }
    ~HelpBoxes() { theSettings().PopupHelpID = false; }
    QStringList Texts() const { return ui->Texts(); }
    vm::test::CScopedFakeUi ui;
};

// Delivers the event synchronously, so any box it causes is already recorded on return. The
// position is in the target's own coordinates.
void SendWhatsThis(QWidget* target, const QPoint& pos)
{
    QHelpEvent event(QEvent::WhatsThis, pos, target->mapToGlobal(pos));
    QApplication::sendEvent(target, &event);
}

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pagesAreCreatedOnFirstShow();
    void okAppliesOnlyCreatedPages();
    void cancelReachesOnlyCreatedPages();
    void pageMayRefuseToBeLeft();
    void failedApplyKeepsSheetOpen();
    void dialogHelp();
    void dialogContextHelpMode();
    void sheetHelp();
};

void TestDialogs::pagesAreCreatedOnFirstShow()
{
    SheetFixture f;
    // Before the sheet is shown, choosing a page only sets the index: no page is created and no
    // callback runs.
    QVERIFY(f.sheet.SetActivePage(1));
    QVERIFY(f.log.isEmpty());
    QCOMPARE(f.sheet.GetActiveIndex(), 1);
    f.sheet.show();
    QCOMPARE(f.log, QStringList({"Advanced init", "Advanced active"}));
    QVERIFY(!f.pages.at(0)->IsCreated() && f.pages.at(1)->IsCreated() && !f.pages.at(2)->IsCreated());

    f.log.clear();
    f.Tabs()->setCurrentIndex(2);
    QCOMPARE(f.log, QStringList({"Advanced kill", "Directories init", "Directories active"}));
    f.log.clear();
    f.Tabs()->setCurrentIndex(1);
    // Advanced was created earlier, so coming back activates it without a second init.
    QCOMPARE(f.log, QStringList({"Directories kill", "Advanced active"}));
    QCOMPARE(f.sheet.GetActivePage(), f.pages.at(1));
}

void TestDialogs::okAppliesOnlyCreatedPages()
{
    SheetFixture f;
    f.sheet.show();
    f.Tabs()->setCurrentIndex(2);
    f.log.clear();
    f.sheet.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    // The active page is asked to let go first, then the pages are applied in tab order. Advanced
    // was skipped over on the way from tab 0 to tab 2, so it was never created and gets no apply.
    QCOMPARE(f.log, QStringList({"Directories kill", "General apply", "Directories apply"}));
    QCOMPARE(f.sheet.result(), int(QDialog::Accepted));
    QVERIFY(!f.pages.at(1)->IsCreated());
}

void TestDialogs::cancelReachesOnlyCreatedPages()
{
    SheetFixture f;
    f.sheet.show();
    f.log.clear();
    f.sheet.reject();
    // Cancel asks no page for permission: there is no kill entry, even for the active page.
    QCOMPARE(f.log, QStringList({"General cancel"}));
    QCOMPARE(f.sheet.result(), int(QDialog::Rejected));
}

void TestDialogs::pageMayRefuseToBeLeft()
{
    SheetFixture f;
    f.sheet.show();
    f.pages.at(0)->mayLeave = false;
    f.log.clear();
    f.Tabs()->setCurrentIndex(1);
    // The tab bar had already moved to 1 when the page refused, so the sheet has to set it back;
    // both indexes must agree again.
    QCOMPARE(f.Tabs()->currentIndex(), 0);
    QCOMPARE(f.sheet.GetActiveIndex(), 0);
    QVERIFY(!f.pages.at(1)->IsCreated());
    // The refusal also holds for a change made by code, which reports it by returning false.
    QVERIFY(!f.sheet.SetActivePage(2));
    // OK validates the active page first.
    f.log.clear();
    f.sheet.accept();
    QCOMPARE(f.log, QStringList({"General kill"}));
    QVERIFY(f.sheet.isVisible());
}

void TestDialogs::failedApplyKeepsSheetOpen()
{
    SheetFixture f;
    f.sheet.show();
    f.Tabs()->setCurrentIndex(1);
    f.Tabs()->setCurrentIndex(2);
    f.pages.at(1)->applies = false;
    f.log.clear();
    f.sheet.accept();
    // Advanced fails, so Directories, which comes after it, is not applied. The sheet then brings
    // the failing page to the front. Directories has already been left by the first kill and gets
    // no second one.
    QCOMPARE(f.log, QStringList({"Directories kill", "General apply", "Advanced apply", "Advanced active"}));
    QVERIFY(f.sheet.isVisible());
    QCOMPARE(f.sheet.GetActiveIndex(), 1);
    QCOMPARE(f.Tabs()->currentIndex(), 1);
}

void TestDialogs::dialogHelp()
{
    HelpBoxes help;
    CVelmorantDialog dialog(163);
    auto* edit = new QLineEdit(&dialog);
    auto* plain = new QLineEdit(&dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(edit);
    layout->addWidget(plain);
    SetContextHelpId(*edit, 1234);
    dialog.show();

    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_F1, Qt::ShiftModifier);
    QTest::keyClick(edit, Qt::Key_F1);
    // A control without a context id gets the dialog's help.
    plain->setFocus();
    QTest::keyClick(plain, Qt::Key_F1, Qt::ShiftModifier);
    // 163 is 0xA3 and 1234 is 0x4D2, so the control's id is 80a304d2 with the dialog in the high
    // word, and the dialog's own id is 200a3. Style 8 is the popup for a control, style 1 the full
    // topic.
    QCOMPARE(help.Texts(), QStringList({"Help ID: 80a304d2 - Style: 8", "Help ID: 200a3 - Style: 1",
                                        "Help ID: 200a3 - Style: 1"}));
    QCOMPARE(help.ui->shown.first().icon, MsgIcon::Exclamation);
}

void TestDialogs::dialogContextHelpMode()
{
    HelpBoxes help;
    CVelmorantDialog dialog(163);
    auto* edit = new QLineEdit(&dialog);
    auto* button = new QPushButton(QStringLiteral("OK"), &dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(edit);
    layout->addWidget(button);
    SetContextHelpId(*edit, 1234);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    // The click in context-help mode reaches the control first and is passed up to the dialog.
    SendWhatsThis(edit, edit->rect().center());
    SendWhatsThis(button, button->rect().center());
    // The button has no context id, so its request ends at the dialog's own topic with style 1.
    QCOMPARE(help.Texts(), QStringList({"Help ID: 80a304d2 - Style: 8", "Help ID: 200a3 - Style: 1"}));
}

void TestDialogs::sheetHelp()
{
    HelpBoxes help;
    SheetFixture f;
    f.sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.sheet));
    QTabBar* bar = f.Tabs()->tabBar();

    // On the tab of a page: that page's help, whichever page is active.
    SendWhatsThis(bar, bar->tabRect(0).center());
    SendWhatsThis(bar, bar->tabRect(2).center());
    // On a control of the active page: the page's help id with the control's context id.
    SendWhatsThis(f.pages.at(0)->edit, QPoint(2, 2));
    // F1: the active page's help.
    QTest::keyClick(f.pages.at(0)->edit, Qt::Key_F1);
    // 153 is 0x99 and 181 is 0xB5, giving 20099 and 200b5 for the two tabs. The edit's context id
    // 5 gives 80990005. A tab and F1 ask for the same General id but differ in style, 8 against 1.
    QCOMPARE(help.Texts(), QStringList({"Help ID: 20099 - Style: 8", "Help ID: 200b5 - Style: 8",
                                        "Help ID: 80990005 - Style: 8", "Help ID: 20099 - Style: 1"}));
    QVERIFY(f.sheet.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
}

VM_GUI_TEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
