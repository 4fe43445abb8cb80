/*
 * Tests the open and save pickers built on QFileDialog: how filter strings are parsed, which
 * widgets appear, and what path, folder and flags remain after closing. initTestCase first makes a
 * folder of real files and diverts help links into a list, which later tests rely on. Tests that
 * show a picker pass Run an action that types and clicks inside the modal loop, then read the
 * results from the dialog object, which outlives DoModal. The accept button becomes enabled only
 * after a typed name has been looked up, so actions wait for it before they click.
 */
#include "common/testenv.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/ui/help.h"
#include "shell/files/dlgfilepicker.h"
#include "shell/files/dlgtemplate.h"
#include "shell/files/support/dialogdriver.h"
#include "ui/support/guitest.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// QFETCH and addColumn need the list type known to the meta-type system, and the macro has to
// stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(QList<CDlgFilePicker::FilterEntry>)

namespace {

using Entries = QList<CDlgFilePicker::FilterEntry>;

// Names and patterns alternate between bars, and the closing double bar leaves an empty name that
// ends the list.
const QString kSetupFilter = QStringLiteral("Velmorant files (*.vmq)|*.vmq|All Files (*.*)|*.*||");

// A folder with two setup files and a text file.
QString MakeFolder(const QString& name)
{
    const QString dir = QDir(vm::test::TempDir()).filePath(name);
    QDir().mkpath(dir);
    for (const char* file : {"a.vmq", "b.vmq", "notes.txt"}) {
        // WriteOnly truncates, so making the same folder again gives the same contents. Each file
        // is flushed and closed as f goes out of scope.
        QFile f(QDir(dir).filePath(QString::fromLatin1(file)));
        f.open(QIODevice::WriteOnly);
        f.write("Velmorant");
    }
    return dir;
}

QLineEdit* NameEdit(QWidget* dialog)
{
    // The object name that Qt's own widget dialog gives its name field; a native dialog has no
    // such child, and the result would be null.
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// Types a name as the user does (which drops the selection in the list).
void Type(QWidget* dialog, const QString& name)
{
    NameEdit(dialog)->clear();
    QTest::keyClicks(NameEdit(dialog), name);
}

QPushButton* AcceptButton(QWidget* dialog)
{
    // Found by standard button and not by text, because a caller can relabel it, as with "Merge".
    // An open dialog has no Save button and a save dialog no Open button, so the null from the
    // first lookup leads to the second.
    auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* b = box->button(QDialogButtonBox::Open);
    return b ? b : box->button(QDialogButtonBox::Save);
}

QPushButton* CancelButton(QWidget* dialog)
{
    return dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
        ->button(QDialogButtonBox::Cancel);
}

// The dialog enables its accept button once it has looked the typed name up.
void ClickAccept(QWidget* dialog)
{
    // On timeout the macro returns from this helper without clicking, and the dialog then stays up
    // until the timer in Run rejects it.
    QTRY_VERIFY_WITH_TIMEOUT(AcceptButton(dialog)->isEnabled(), 5000);
    AcceptButton(dialog)->click();
}

// Runs the dialog with act applied once it shows; a dialog that act leaves open is cancelled
// after a few seconds.
int Run(CDlgFilePicker& dialog, std::function<void(CDlgFilePicker*)> act)
{
    const auto watch = filestest::WhenModal([&dialog, act](QWidget* w) {
        // A modal window other than the dialog fails the test here, and act is not run.
        QCOMPARE(w, static_cast<QWidget*>(&dialog));
        act(&dialog);
    });
    // Ten seconds leaves room for a full five-second wait for the accept button. A message box
    // above the dialog runs an event loop of its own, so it is closed first; rejecting the dialog
    // alone would not let DoModal return.
    QTimer::singleShot(10000, &dialog, [&dialog] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != &dialog) {
            modal->close();
        }
        dialog.reject();
    });
    return dialog.DoModal();
}

} // namespace

class TestFileDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // QTest calls initTestCase once before the other tests. The opener records each link and
        // returns true as if it had been opened, so no browser starts.
        CHelp::SetUrlOpener([this](const QUrl& url) {
            m_opened.append(url);
            return true;
        });
        theSettings().LaunchHelp = true;
        m_folder = MakeFolder(QStringLiteral("setups"));
    }

    void filters_data()
    {
        // The entries column holds the parsed pairs as they stand in the filter string; the shown
        // column holds the texts handed to QFileDialog, which takes its patterns from the
        // brackets, separated by spaces.
        QTest::addColumn<QString>("filter");
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("setup files, open")
            << kSetupFilter << Entries{{"Velmorant files (*.vmq)", "*.vmq"}, {"All Files (*.*)", "*.*"}}
            << QStringList{"Velmorant files (*.vmq)", "All Files (*.*)"};
        QTest::newRow("setup files, save")
            << QStringLiteral("Velmorant files (*.vmq)|*.vmq||")
            << Entries{{"Velmorant files (*.vmq)", "*.vmq"}} << QStringList{"Velmorant files (*.vmq)"};
        QTest::newRow("text") << QStringLiteral("Text files (*.txt)|*.txt||")
                              << Entries{{"Text files (*.txt)", "*.txt"}}
                              << QStringList{"Text files (*.txt)"};
        // The semicolon stays in the parsed entry but turns into a space inside the shown
        // brackets.
        QTest::newRow("two patterns")
            << QStringLiteral("SNMP Configuration files (*.snq;*.qzt)|*.snq;*.qzt|All files (*.*)|*.*||")
            << Entries{{"SNMP Configuration files (*.snq;*.qzt)", "*.snq;*.qzt"}, {"All files (*.*)", "*.*"}}
            << QStringList{"SNMP Configuration files (*.snq *.qzt)", "All files (*.*)"};
        // With no brackets in the name, its pattern is added in brackets, as QFileDialog would
        // otherwise find none.
        QTest::newRow("name without brackets")
            << QStringLiteral("Setups|*.vmq||") << Entries{{"Setups", "*.vmq"}}
            << QStringList{"Setups (*.vmq)"};
        // "Odd" has no pattern after it and is dropped, while the complete pair before it is kept.
        QTest::newRow("no closing bars") << QStringLiteral("Setups|*.vmq|Odd") << Entries{{"Setups", "*.vmq"}}
                                         << QStringList{"Setups (*.vmq)"};
        // The empty name after *.a ends the parsing, so the pair for B is never read.
        QTest::newRow("ends at an empty name")
            << QStringLiteral("A|*.a||B|*.b||") << Entries{{"A", "*.a"}} << QStringList{"A (*.a)"};
        QTest::newRow("empty") << QString() << Entries{} << QStringList{};
    }

    void filters()
    {
        QFETCH(QString, filter);
        QFETCH(Entries, entries);
        QCOMPARE(CDlgFilePicker::ParseFilter(filter), entries);
        QTEST(CDlgFilePicker::NameFilters(entries), "shown");
        CDlgOpenFile dialog(filter, QString(), 108, QStringLiteral("Open"), QStringLiteral("Open"), "vmq",
                            OFN_FILEMUSTEXIST);
        // The dialog is built for the empty filter as well, but its list of filters is not
        // compared there.
        if (!entries.isEmpty())
            QTEST(dialog.nameFilters(), "shown");
    }

    void openDialogLooks()
    {
        // OFN_SHOWHELP is what brings the Preview button; saveDirectoryBox() leaves the flag out
        // and expects a null PreviewButton().
        CDlgOpenFile dialog(kSetupFilter, QString(), 110, QStringLiteral("Merge"), QStringLiteral("Merge"),
                            "vmq", OFN_FILEMUSTEXIST | OFN_SHOWHELP);
        dialog.SetInitialDir(m_folder);
        Run(dialog, [](CDlgFilePicker* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Merge"));
            QVERIFY(d->testOption(QFileDialog::DontUseNativeDialog));
            QCOMPARE(AcceptButton(d)->text(), QStringLiteral("Merge"));
            QVERIFY(d->SaveDirectoryBox()->isVisible());
            QCOMPARE(d->SaveDirectoryBox()->text(), QStringLiteral("Save Directory"));
            // Preview between OK and Cancel.
            QPushButton* preview = d->PreviewButton();
            QVERIFY(preview && preview->isVisible());
            QCOMPARE(preview->text(), QStringLiteral("Preview"));
            // The buttons' positions are mapped into the dialog's coordinates so that they can be
            // compared even if their parents differ. The order is checked from top to bottom, and
            // the three values are printed on failure.
            const int ok = AcceptButton(d)->mapTo(d, QPoint()).y();
            const int pv = preview->mapTo(d, QPoint()).y();
            const int cancel = CancelButton(d)->mapTo(d, QPoint()).y();
            QVERIFY2(ok < pv && pv < cancel,
                     qPrintable(QStringLiteral("%1 %2 %3").arg(ok).arg(pv).arg(cancel)));
            NameEdit(d)->setText(QStringLiteral("a.vmq"));
            filestest::SaveShot(*d, QStringLiteral("open-dialog"));
            CancelButton(d)->click();
        });
        QVERIFY(!dialog.IsPreviewRequested());
    }

    void closing_data()
    {
        QTest::addColumn<QString>("button"); // ok, preview, cancel
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("preview");
        // OK and Preview both end with IDOK; only IsPreviewRequested() tells them apart.
        QTest::newRow("ok") << "ok" << IDOK << false;
        QTest::newRow("preview") << "preview" << IDOK << true;
        QTest::newRow("cancel") << "cancel" << IDCANCEL << false;
    }

    void closing()
    {
        QFETCH(QString, button);
        CDlgOpenFile dialog(kSetupFilter, QString(), 108, "Open", "Open", "vmq",
                            OFN_FILEMUSTEXIST | OFN_SHOWHELP);
        dialog.SetInitialDir(m_folder);
        // The chosen folder is the dialog's, whatever the process's current folder is.
        const QString before = QDir::currentPath();
        // With the process in the root folder, a path resolved against the current folder instead
        // of the dialog's would differ from the expected one.
        QDir::setCurrent(QDir::rootPath());
        const int result = Run(dialog, [&](CDlgFilePicker* d) {
            Type(d, QStringLiteral("b.vmq"));
            QTRY_VERIFY_WITH_TIMEOUT(AcceptButton(d)->isEnabled(), 5000);
            if (button == QLatin1String("ok"))
                AcceptButton(d)->click();
            else if (button == QLatin1String("preview"))
                d->PreviewButton()->click();
            else
                CancelButton(d)->click();
        });
        // Restored before the checks, because a failing check returns at once and would leave the
        // later tests in the root folder.
        QDir::setCurrent(before);
        QTEST(result, "result");
        QTEST(dialog.IsPreviewRequested(), "preview");
        if (result == IDOK) {
            QCOMPARE(dialog.GetPathName(), QDir(m_folder).filePath(QStringLiteral("b.vmq")));
            QCOMPARE(dialog.GetChosenDirectory(), QDir(m_folder).absolutePath());
        }
    }

    // A preview of a file that is not there does not close the dialog, and an OK after it is no
    // preview.
    void previewChecksTheName()
    {
        CDlgOpenFile dialog(kSetupFilter, QString(), 108, "Open", "Open", "vmq",
                            OFN_FILEMUSTEXIST | OFN_SHOWHELP);
        dialog.SetInitialDir(m_folder);
        bool warned = false;
        const int result = Run(dialog, [&](CDlgFilePicker* d) {
            Type(d, QStringLiteral("missing.vmq"));
            // Set up before the click, because the message box opens during click() and blocks it
            // until Escape closes the box. By the next line the box is gone and the picker must
            // still be up.
            const auto watch = filestest::WhenModal([&](QWidget* w) {
                warned = qobject_cast<QMessageBox*>(w) != nullptr;
                QTest::keyClick(w, Qt::Key_Escape);
            });
            d->PreviewButton()->click();
            QVERIFY(d->isVisible());
            QVERIFY(!d->IsPreviewRequested());
            Type(d, QStringLiteral("a.vmq"));
            // The retyped name has to be looked up again before the button can be clicked. The
            // earlier preview attempt must leave no trace in the flag checked after the run.
            ClickAccept(d);
        });
        QVERIFY(warned);
        QCOMPARE(result, IDOK);
        QVERIFY(!dialog.IsPreviewRequested());
        QCOMPARE(dialog.GetPathName(), QDir(m_folder).filePath(QStringLiteral("a.vmq")));
    }

    void saveDirectoryBox_data()
    {
        // The read-only flags steer the Save Directory box: OFN_READONLY starts it ticked and
        // OFN_HIDEREADONLY hides it. The save row's flags are not passed on, since CDlgSaveFile is
        // built without them.
        QTest::addColumn<bool>("save");
        QTest::addColumn<unsigned int>("flags");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("ticked");
        QTest::newRow("open") << false << OFN_FILEMUSTEXIST << true << false;
        QTest::newRow("open, starts ticked") << false << (OFN_FILEMUSTEXIST | OFN_READONLY) << true << true;
        QTest::newRow("open, hidden") << false << (OFN_FILEMUSTEXIST | OFN_HIDEREADONLY) << false << false;
        QTest::newRow("save") << true << 0u << true << false;
    }

    void saveDirectoryBox()
    {
        QFETCH(bool, save);
        QFETCH(unsigned int, flags);
        QFETCH(bool, shown);
        std::unique_ptr<CDlgFilePicker> dialog;
        if (save)
            dialog =
                std::make_unique<CDlgSaveFile>("", "vmq", 105, "Save", "Velmorant files (*.vmq)|*.vmq||");
        else
            dialog = std::make_unique<CDlgOpenFile>(kSetupFilter, "a.vmq", 108, "Open", "Open", "vmq", flags);
        dialog->SetInitialDir(m_folder);
        QCOMPARE(dialog->PreviewButton() != nullptr, false);
        const int result = Run(*dialog, [&](CDlgFilePicker* d) {
            QCOMPARE(d->SaveDirectoryBox()->isVisible(), shown);
            QTEST(d->SaveDirectoryBox()->isChecked(), "ticked");
            // Clicked only when clear, as a click would untick the box that starts ticked. Every
            // row that shows the box thus ends with it ticked, and the hidden one stays clear, so
            // the final check can compare with shown.
            if (shown && !d->SaveDirectoryBox()->isChecked())
                d->SaveDirectoryBox()->click();
            // The open picker was given a.vmq when it was built, while the save picker starts with
            // an empty name.
            if (save)
                Type(d, QStringLiteral("new"));
            ClickAccept(d);
        });
        QCOMPARE(result, IDOK);
        QCOMPARE(dialog->IsSaveDirectoryChecked(), shown);
        if (save) {
            // The default extension is added.
            QCOMPARE(dialog->GetPathName(), QDir(m_folder).filePath(QStringLiteral("new.vmq")));
            QCOMPARE(dialog->testOption(QFileDialog::DontConfirmOverwrite), false);
            QCOMPARE(dialog->parent(), nullptr);
        }
    }

    // Texts may be given as string ids.
    void textsFromStringIds()
    {
        CDlgSaveFile dialog(QString(), "vmq", 106, IDS_FILE_DESCRIPTION_CAPTION, "Setups|*.vmq||");
        // The text behind the id is used as it stands, with its %1 left unfilled.
        QCOMPARE(dialog.windowTitle(), QStringLiteral("File Description - %1"));
        QCOMPARE(CTextOrId(2339).Text(), QStringLiteral("Cancel"));
        QCOMPARE(CTextOrId(QStringLiteral("As it stands")).Text(), QStringLiteral("As it stands"));
    }

    void saveDialogLooks()
    {
        CDlgSaveFile dialog("setup.vmq", "vmq", 106, "Save As", "Velmorant files (*.vmq)|*.vmq||");
        dialog.SetInitialDir(m_folder);
        Run(dialog, [](CDlgFilePicker* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Save As"));
            QCOMPARE(NameEdit(d)->text(), QStringLiteral("setup.vmq"));
            filestest::SaveShot(*d, QStringLiteral("save-dialog"));
            CancelButton(d)->click();
        });
    }

    void initialFolderAndName()
    {
        // The last folder name alone has 260 characters, so the path is longer than that wherever
        // the temporary folder lies. The first SetInitialDir must stay in force after the second.
        const QString longFolder = QDir(m_folder).filePath(QString(260, QLatin1Char('f')));
        CDlgOpenFile dialog(kSetupFilter, QString(300, QLatin1Char('n')), 108, "Open", "Open", "vmq",
                            OFN_FILEMUSTEXIST);
        dialog.SetInitialDir(m_folder);
        dialog.SetInitialDir(longFolder); // too long: ignored
        QCOMPARE(dialog.directory().absolutePath(), QDir(m_folder).absolutePath());
        Run(dialog, [](CDlgFilePicker* d) {
            // The 300 characters given as the name must be cut to the limit, not dropped like the
            // folder.
            QCOMPARE(NameEdit(d)->text().size(), CDlgFilePicker::kMaxPath);
            CancelButton(d)->click();
        });
    }

    void helpKey()
    {
        // The list is shared by the whole class, so links from earlier tests must not add to the
        // count below.
        m_opened.clear();
        CDlgOpenFile dialog(kSetupFilter, QString(), 111, "Load File", "Load", "vmq", OFN_FILEMUSTEXIST);
        dialog.SetInitialDir(m_folder);
        Run(dialog, [](CDlgFilePicker* d) {
            QApplication::setActiveWindow(d);
            // The key goes to the name field, so help has to work while a child widget is being
            // typed in, not just from the dialog itself.
            QTest::keyClick(NameEdit(d), Qt::Key_F1);
            CancelButton(d)->click();
        });
        // Checked before at(0), which must not be called on an empty list. The fragment comes from
        // a dialog built with 111.
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened.at(0).fragment(), QStringLiteral("load-file"));
    }

private:
    // Set once in initTestCase and only read afterwards; the tests expect a.vmq and b.vmq in it,
    // and no missing.vmq.
    QString m_folder;
    // Filled by the opener that initTestCase installs, which holds a pointer to this object.
    QList<QUrl> m_opened;
};

VM_GUI_TEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
