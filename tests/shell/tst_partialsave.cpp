// File/Partial Save on the real main window: the sheet and the file dialog answered as a user
// would, and the file read back through the model's reader.
#include "common/fakeuiservices.h"
#include "link/datamgr.h"
#include "model/assign.h"
#include "model/fieldids.h"
#include "model/keyvaroconfig.h"
#include "model/kyobject.h"
#include "model/objspec.h"
#include "model/setupfile.h"
#include "model/velmorantdoc.h"
#include "platform/appstate.h"
#include "platform/settings.h"
#include "platform/ui/commandgate.h"
#include "platform/ui/commands.h"
#include "platform/ui/commandset.h"
#include "platform/ui/velmoranttreectrl.h"
#include "screens/partialsave/partialsavesheet.h"
#include "screens/partialsave/pspages.h"
#include "shell/files/dlgfilepicker.h"
#include "shell/mainframe.h"
#include "shell/velmorantapp.h"
#include "support/apptestenv.h"
#include "ui/support/guitest.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

using vm::test::CScopedFakeUi;

namespace {

CAssign Key(int intercom, int type, int index)
{
    return CAssign(static_cast<std::uint8_t>(intercom), static_cast<std::uint8_t>(type),
                   static_cast<std::uint16_t>(index));
}

// Answers the modal windows that open, in turn, each by the next step; a window no step is left
// for is cancelled, and the script gives up after a few seconds.
class CModalScript
{
public:
    using Step = std::function<void(QWidget*)>;

    explicit CModalScript(QList<Step> steps) : m_steps(std::move(steps))
    {
        m_deadline = QDeadlineTimer(5000);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }
    // The windows that were answered.
    QStringList seen;

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (m_deadline.hasExpired()) {
            m_timer.stop();
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            return;
        }
        // A window shows up again as the active one once the window it opened closes.
        if (!modal || m_handled.contains(modal) || !modal->isVisible())
            return;
        m_handled.append(modal);
        seen.append(QString::fromLatin1(modal->metaObject()->className()));
        if (m_steps.isEmpty()) {
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            return;
        }
        // Out of the timer's slot: a window the step opens in turn must find the timer free.
        QTimer::singleShot(0, modal, [step = m_steps.takeFirst(), modal] { step(modal); });
    }

    QList<Step> m_steps;
    QList<QPointer<QWidget>> m_handled;
    QDeadlineTimer m_deadline;
    QTimer m_timer;
};

QTreeWidgetItem* TypeItem(const QTreeWidget& tree, const QString& intercom, const QString& type)
{
    QTreeWidgetItem* root = tree.topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i) {
        QTreeWidgetItem* item = root->child(i);
        for (int j = 0; item->text(0) == intercom && j < item->childCount(); ++j) {
            if (item->child(j)->text(0) == type)
                return item->child(j);
        }
    }
    return nullptr;
}

// The sheet's step: the trunks numbered (1-based) go to "Chosen", and so do the alpha categories
// given as "intercom/type"; then OK, or Cancel.
CModalScript::Step Choose(const QStringList& trunks, const QStringList& alphas, bool bOk = true)
{
    return [=](QWidget* w) {
        auto* sheet = qobject_cast<CPartialSaveSheet*>(w);
        QVERIFY(sheet);
        sheet->SetActivePage(CPartialSaveSheet::PAGE_TRUNKS);
        auto* page = static_cast<CPSPageTrunks*>(sheet->GetPage(CPartialSaveSheet::PAGE_TRUNKS));
        CVelmorantListCtrl& list = *page->GetAvailableList();
        list.clearSelection();
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            list.topLevelItem(i)->setSelected(trunks.contains(list.topLevelItem(i)->text(0)));
        page->OnAdd();
        if (!alphas.isEmpty()) {
            sheet->SetActivePage(CPartialSaveSheet::PAGE_ALPHAS);
            auto* alphaPage = static_cast<CPSPageAlphas*>(sheet->GetPage(CPartialSaveSheet::PAGE_ALPHAS));
            for (const QString& category : alphas) {
                const QStringList parts = category.split(QLatin1Char('/'));
                QTreeWidgetItem* item = TypeItem(*alphaPage->GetAvailableTree(), parts[0], parts[1]);
                QVERIFY(item);
                alphaPage->GetAvailableTree()->setCurrentItem(item);
                alphaPage->OnAdd();
            }
        }
        if (bOk)
            sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        else
            sheet->reject();
    };
}

// The file dialog's step: the name typed, then the accept button once the dialog enables it.
CModalScript::Step SaveAs(const QString& path)
{
    return [=](QWidget* w) {
        auto* dialog = qobject_cast<CDlgFilePicker*>(w);
        QVERIFY(dialog);
        dialog->setDirectory(QFileInfo(path).absolutePath());
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->clear();
        QTest::keyClicks(name, QFileInfo(path).fileName());
        auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QPushButton* accept = box->button(QDialogButtonBox::Save);
        QTRY_VERIFY_WITH_TIMEOUT(accept->isEnabled(), 3000);
        accept->click();
    };
}

CModalScript::Step ReplaceYes()
{
    return [](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        box->button(QMessageBox::Yes)->click();
    };
}

// What a setup file holds: "T1 T4" the trunk slots (0-based), then "A" and the alpha names; the
// header's kind ('P' partial, 'F' whole) first.
QString FileContents(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<none>");
    bool bPartial = false;
    if (ReadSetupFileHeader(file, nullptr, &bPartial) != SETUP_FILE_OK)
        return QStringLiteral("<no setup>");
    CFileDescription desc;
    if (ReadSetupFileDescription(file, desc) != SETUP_FILE_OK)
        return QStringLiteral("<unreadable>");
    QStringList parts{QString(QLatin1Char(bPartial ? 'P' : 'F'))};
    const std::pair<int, char> kinds[] = {
        {OBJ_TRUNK, 'T'}, {OBJ_OPTIONS, 'O'}, {OBJ_INTERCOM, 'I'}, {OBJ_GROUP, 'G'}};
    for (const auto& [nKind, letter] : kinds) {
        const CBitArray& bits = *desc.GetInclusion(nKind);
        for (unsigned i = 0; i < bits.GetSize(); ++i) {
            if (bits.GetBit(i))
                parts.append(QStringLiteral("%1%2").arg(QLatin1Char(letter)).arg(i));
        }
    }
    // The alphas as the reader brings them into a setup of their own.
    CVelmorantDoc doc(vm::test::AppState());
    if (ReadSetupFile(file, desc, doc, path, true, false) != SETUP_FILE_OK)
        return QStringLiteral("<unread>");
    for (const CAlpha* alpha : doc.GetAlphasInKeyOrder())
        parts.append(QStringLiteral("A:") + alpha->GetName().trimmed());
    return parts.join(QLatin1Char(' '));
}

QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestPartialSave : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        apptest::FreshProfile();
        m_app = std::make_unique<CVelmorantApp>(theDataMgr());
        m_app->LoadSettings();
        CMenuTables tables;
        QVERIFY(LoadMenuTables(tables, nullptr));
        m_commands = std::make_unique<CCommandSet>(std::move(tables));
        m_gate = std::make_unique<CCommandGate>(*m_commands);
        m_gate->SetGate(m_app.get());
        m_gate->Router().SetTarget(CmdRoute::Application, m_app.get());
        m_doc = std::make_unique<CVelmorantDoc>(m_app->DataMgr().AppState());
        m_app->Services().SetSetupDocument(m_doc.get());
        m_folder = QDir(vm::test::TempDir()).filePath(QStringLiteral("partial"));
        QDir().mkpath(m_folder);
    }

    void init()
    {
        m_app->SetMode(MODE_FILE);
        CSettings& s = m_app->Settings();
        s.AllowAlphasInPartialSave = true;
        s.IncludeAlphasInSetupFiles = true;
        s.ConfirmFileName = true;
        s.CreateBAKFiles = true;
        s.VisibleTrunks = 10;
        s.SetupFileDirectory = m_folder;
        theKeyvaroConfig().SetNumTrunks(10);
        QVERIFY(m_doc->CreateDefaultSetup());
        m_doc->SetPartialFile(false);
        for (const auto& [key, name] : {std::pair{Key(0, ASSIGN_PP, 0), "MIC1"},
                                        {Key(0, ASSIGN_PL, 0), "PL1"},
                                        {Key(1, ASSIGN_PP, 0), "BMIC"},
                                        {Key(1, ASSIGN_PP, 1), "BMIC2"}}) {
            m_doc->SetAlpha(key, QString::fromLatin1(name));
        }
        for (const int nLength : {4, 6, 8, 16}) {
            m_doc->SetIntercomName(false, nLength, QStringLiteral("ALFA"), 0);
            m_doc->SetIntercomName(false, nLength, QStringLiteral("BETA"), 1);
        }
        CPartialSaveSheet::SetLastPage(CPartialSaveSheet::PAGE_TRUNKS);
        m_frame = std::make_unique<CMainFrame>(FrameServices{*m_app, *m_commands, *m_gate, *m_doc});
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame.get()));
        m_gate->UpdatePass();
    }

    void cleanup() { m_frame.reset(); }

    void cleanupTestCase()
    {
        m_app->Services().SetSetupDocument(nullptr);
        m_frame.reset();
        m_gate.reset();
        m_commands.reset();
        m_doc.reset();
        m_app.reset();
    }

    // Three of ten trunks and one alpha category: exactly those are in the file. Saved again, the
    // partial file starts from what it holds and goes to its own path after the question, with a
    // backup of the first.
    void roundTrip()
    {
        CScopedFakeUi ui;
        const QString path = QDir(m_folder).filePath(QStringLiteral("three.vmq"));
        QFile::remove(path);
        // An edit of trunk 4 starts chosen; the user takes it out again.
        QVERIFY(m_doc->SetTrunkCascadable(1, true, 3));
        {
            CModalScript script({[](QWidget* w) {
                                     auto* sheet = qobject_cast<CPartialSaveSheet*>(w);
                                     sheet->SetActivePage(CPartialSaveSheet::PAGE_TRUNKS);
                                     auto* page = static_cast<CPSPageTrunks*>(
                                         sheet->GetPage(CPartialSaveSheet::PAGE_TRUNKS));
                                     QCOMPARE(page->GetChosenList()->topLevelItemCount(), 1);
                                     page->GetChosenList()->topLevelItem(0)->setSelected(true);
                                     page->OnRemove();
                                     Choose({"2", "5", "9"}, {"BETA/PP"})(w);
                                 },
                                 SaveAs(path)});
            Trigger();
            QCOMPARE(script.seen, QStringList({"CPartialSaveSheet", "CDlgSaveFile"}));
        }
        QCOMPARE(FileContents(path), QStringLiteral("P T1 T4 T8 A:BMIC A:BMIC2"));
        QCOMPARE(m_frame->GetFileTitle(), path);
        QVERIFY(m_frame->windowTitle().contains(QStringLiteral("three")));
        QVERIFY(m_doc->IsPartialFile());
        QVERIFY(ui->shown.isEmpty());
        // Trunk 4 was not written: its edit is still to be saved.
        QVERIFY(m_doc->IsTrunkModified(3));

        const QByteArray first = Bytes(path);
        {
            CModalScript script({[](QWidget* w) {
                auto* sheet = qobject_cast<CPartialSaveSheet*>(w);
                sheet->SetActivePage(CPartialSaveSheet::PAGE_TRUNKS);
                auto* page = static_cast<CPSPageTrunks*>(sheet->GetPage(CPartialSaveSheet::PAGE_TRUNKS));
                // The file's trunks and the edited one.
                QCOMPARE(page->GetChosenList()->topLevelItemCount(), 4);
                sheet->accept();
            }});
            ui->answers = {MsgResult::Yes};
            Trigger();
            QCOMPARE(script.seen, QStringList({"CPartialSaveSheet"}));
        }
        QCOMPARE(ui->Texts(),
                 QStringList({QStringLiteral("Are you sure you want to save this setup as:\n%1?\n\n"
                                             "To save using a different file name, choose No.")
                                  .arg(path)}));
        QCOMPARE(FileContents(path), QStringLiteral("P T1 T3 T4 T8 A:BMIC A:BMIC2"));
        QCOMPARE(Bytes(QDir(m_folder).filePath(QStringLiteral("three.BAK"))), first);
        QVERIFY(!m_doc->IsTrunkModified(3));
    }

    // A whole setup's file is never replaced by a part of it without the file dialog.
    void wholeFileGetsTheDialog()
    {
        CScopedFakeUi ui;
        const QString path = QDir(m_folder).filePath(QStringLiteral("other.vmq"));
        QFile::remove(path);
        CModalScript script({Choose({"1"}, {}), SaveAs(path)});
        Trigger();
        QCOMPARE(script.seen, QStringList({"CPartialSaveSheet", "CDlgSaveFile"}));
        QCOMPARE(FileContents(path), QStringLiteral("P T0"));
    }

    // Cancel writes nothing and keeps the marks the user set.
    void cancelWritesNothing()
    {
        CScopedFakeUi ui;
        const QString path = QDir(m_folder).filePath(QStringLiteral("cancelled.vmq"));
        QFile::remove(path);
        {
            CModalScript script({Choose({"3"}, {"ALFA/PL"}, false)});
            Trigger();
            QCOMPARE(script.seen, QStringList({"CPartialSaveSheet"}));
        }
        QVERIFY(!QFile::exists(path));
        QVERIFY(m_doc->GetTrunk(2)->HasFlags(OBJF_PARTIAL_SAVE));
        QVERIFY(m_doc->GetIntercom(0)->GetTypeFlags(ASSIGN_PL) & OBJF_PARTIAL_SAVE);
        QVERIFY(!m_doc->GetTrunk(2)->HasFlags(OBJF_INCLUDED));
        // The save dialog cancelled: nothing either.
        {
            CModalScript script({Choose({"3"}, {}), [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); }});
            Trigger();
            QCOMPARE(script.seen, QStringList({"CPartialSaveSheet", "CDlgSaveFile"}));
        }
        QVERIFY(!QFile::exists(path));
        QCOMPARE(m_frame->GetFileTitle(), QStringLiteral("Untitled"));
        QVERIFY(ui->shown.isEmpty());
    }

    // A write that fails leaves the old file as it was, the title and the edits with it.
    void failedWriteKeepsTheOldFile()
    {
        CScopedFakeUi ui;
        const QString path = QDir(m_folder).filePath(QStringLiteral("locked.vmq"));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(path);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("old contents");
        }
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        QVERIFY(m_doc->SetTrunkCascadable(1, true, 1));
        {
            CModalScript script({Choose({}, {}), SaveAs(path), ReplaceYes()});
            Trigger();
            QCOMPARE(script.seen, QStringList({"CPartialSaveSheet", "CDlgSaveFile", "QMessageBox"}));
        }
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(Bytes(path), QByteArray("old contents"));
        QVERIFY(!QFile::exists(QDir(m_folder).filePath(QStringLiteral("locked.BAK"))));
        QCOMPARE(ui->shown.size(), 1);
        QVERIFY(ui->shown.first().text.startsWith(QStringLiteral("Could not write to file:\n%1").arg(path)));
        QCOMPARE(m_frame->GetFileTitle(), QStringLiteral("Untitled"));
        QVERIFY(m_doc->IsTrunkModified(1));
        QVERIFY(!m_doc->IsPartialFile());
    }

private:
    void Trigger()
    {
        QAction* action = m_commands->Action(ID_FILE_PARTIAL_SAVE);
        QVERIFY(action->isEnabled());
        action->trigger();
    }

    std::unique_ptr<CVelmorantApp> m_app;
    std::unique_ptr<CCommandSet> m_commands;
    std::unique_ptr<CCommandGate> m_gate;
    std::unique_ptr<CVelmorantDoc> m_doc;
    std::unique_ptr<CMainFrame> m_frame;
    QString m_folder;
};

VM_GUI_TEST_MAIN(TestPartialSave)
#include "tst_partialsave.moc"
