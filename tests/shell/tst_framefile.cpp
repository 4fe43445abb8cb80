// The main window's file commands driven as a user drives them: by the actions' object names, with
// the file dialogs and the message boxes answered by fakes, against real files in FILE mode.
#include "common/fakeuiservices.h"
#include "kyemu/emulator.h"
#include "kyemu/msgtypes.h"
#include "link/datamgr.h"
#include "link/requests/misctable.h"
#include "model/keyvaroconfig.h"
#include "model/kyobject.h"
#include "model/setupfile.h"
#include "model/velmorantdoc.h"
#include "platform/appstate.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/ui/commandgate.h"
#include "platform/ui/commands.h"
#include "platform/ui/commandset.h"
#include "platform/ui/help.h"
#include "platform/ui/uiservicesqt.h"
#include "screens/partialsave/partialsavesheet.h"
#include "shell/files/dlgconfirmsize.h"
#include "shell/files/dlgfiledescription.h"
#include "shell/files/support/dialogdriver.h"
#include "shell/mainframe.h"
#include "shell/support/apptestenv.h"
#include "shell/velmorantapp.h"
#include "ui/support/guitest.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QDir>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <memory>
#include <sys/resource.h>

using vm::test::CScopedFakeUi;

namespace {

const QString kEdited = QStringLiteral("Edited");
const QString kSaved = QStringLiteral("Saved");

// A fresh folder of the test run's temporary folder.
QString NewFolder(const QString& name)
{
    QDir dir(vm::test::TempDir());
    QDir(dir.filePath(name)).removeRecursively();
    dir.mkpath(name);
    return QDir::cleanPath(dir.absoluteFilePath(name));
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Lets the event loop wait, as the running program's does, until done holds or a few seconds pass.
template <typename Pred> bool SpinUntil(Pred done, int ms = 3000)
{
    QEventLoop loop;
    QTimer poll;
    QDeadlineTimer deadline(ms);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    poll.start(10);
    loop.exec();
    return done();
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}

// The file dialogs of the frame, answered from a list: an empty list cancels.
class CFakeFileDialogs
{
public:
    struct Answer
    {
        QString path;
        bool bSaveDirectory = false;
    };

    SetupFileDialogRunner Runner()
    {
        return [this](SetupFileDialogRequest& request, QWidget*) {
            asked.append(request);
            if (answers.isEmpty())
                return false;
            const Answer answer = answers.takeFirst();
            request.path = answer.path;
            request.bSaveDirectory = answer.bSaveDirectory;
            request.chosenDir = QFileInfo(answer.path).absolutePath();
            return true;
        };
    }

    QList<SetupFileDialogRequest> asked;
    QList<Answer> answers;
};

// The help ids of the boxes shown: each message box of the program is named by its string.
QList<unsigned int> HelpIds(const vm::test::CFakeUiServices& ui)
{
    QList<unsigned int> ids;
    for (const auto& shown : ui.shown)
        ids.append(shown.helpId);
    return ids;
}

// How a save target is set up before the save.
enum class Target
{
    New,            // no file there yet
    Existing,       // an older file is there
    ExistingBackup, // an older file and an older backup
    SameAsBackup,   // the backup's name is the file itself (as on a case-insensitive mount)
    ReadOnly,       // an older file without write permission
    FailingWrite,   // an older file and backup; the file system takes only half of the new file
};

} // namespace

Q_DECLARE_METATYPE(Target)

class TestFrameFile : public QObject
{
    Q_OBJECT

private:
    CMainFrame& NewFrame()
    {
        m_frame.reset();
        m_frame = std::make_unique<CMainFrame>(FrameServices{*m_app, *m_commands, *m_gate, *m_doc});
        m_frame->SetFileDialogRunner(m_dialogs.Runner());
        return *m_frame;
    }

    // Runs the command as its menu item would: by the action of that object name.
    bool Trigger(const char* objectName) { return TriggerIn(*m_commands, *m_gate, objectName); }
    static bool TriggerIn(CCommandSet& commands, CCommandGate& gate, const char* objectName)
    {
        QAction* action = nullptr;
        for (QAction* a : commands.Actions()) {
            if (a && a->objectName() == QLatin1String(objectName))
                action = a;
        }
        if (!action)
            return false;
        gate.UpdatePass();
        if (!action->isEnabled())
            return false;
        action->trigger();
        return true;
    }

    // The program started against the emulator and ONLINE with the whole setup read; its frame
    // answers file dialogs from m_dialogs. Null when it did not get there.
    CMainFrame* StartOnline(kyemu::Emulator& emu)
    {
        m_frame.reset();
        QString error;
        if (!emu.StartUdp(&error))
            return nullptr;
        CProfile& profile = CProfile::Instance();
        const QString comm = QStringLiteral("Settings\\Communication");
        profile.WriteProfileString(comm, QStringLiteral("ComPort"), QStringLiteral("NET:"));
        profile.WriteProfileString(comm, QStringLiteral("IPAddress"), emu.UdpAddress());
        profile.WriteProfileInt(QStringLiteral("Settings\\Startup and Shutdown"),
                                QStringLiteral("AutoConnect"), 1);
        // As at the program's start: the Keyvaro's configuration is still to be checked.
        m_app->SetConfigChecked(false);
        if (!m_app->InitInstance())
            return nullptr;
        auto* frame = qobject_cast<CMainFrame*>(m_app->GetMainWnd());
        if (!frame)
            return nullptr;
        frame->SetFileDialogRunner(m_dialogs.Runner());
        CKYDataMgr& dataMgr = m_app->DataMgr();
        const bool bConnected = SpinUntil(
            [&] { return m_app->GetMode() == MODE_ONLINE && dataMgr.CountPendingRequests() == 0; }, 10000);
        if (!bConnected) {
            qWarning("not ONLINE: mode %d, pending %d, shown %s", int(m_app->GetMode()),
                     dataMgr.CountPendingRequests(), qPrintable(m_ui->Texts().join(QLatin1Char('|'))));
            return nullptr;
        }
        return frame;
    }

    void StopOnline(CMainFrame& frame)
    {
        m_ui->defaultAnswer = MsgResult::Ok;
        frame.CloseWithoutQuestions();
        m_app->ExitInstance();
        m_app->Services().SetSetupDocument(m_doc.get());
        m_app->SetMode(MODE_FILE);
    }

    void Edit(const QString& name) { QVERIFY(m_doc->SetGroupName(true, 0, name)); }
    QString GroupName() const { return m_doc->GetGroup(0)->GetName().trimmed(); }
    bool Edited() const { return m_doc->HasModifiedObjects(); }
    QString Caption() const { return m_frame->windowTitle(); }

    // A setup file at path whose group 0 is called name.
    void WriteSetup(const QString& path, const QString& name)
    {
        CVelmorantDoc doc(m_app->DataMgr().AppState());
        QVERIFY(doc.CreateDefaultSetup());
        QVERIFY(doc.SetGroupName(false, 0, name));
        doc.SetAllObjectFlags(OBJF_INCLUDED, true);
        CVelmorantDoc* pInstalled = m_app->Services().GetSetupDocument();
        m_app->Services().SetSetupDocument(&doc);
        const bool bWritten = m_app->Services().WriteSetupFileWithBackup(path, true, false);
        m_app->Services().SetSetupDocument(pInstalled);
        QVERIFY(bWritten);
        m_ui->shown.clear();
    }

    CScopedFakeUi m_ui;
    CFakeFileDialogs m_dialogs;
    std::unique_ptr<CVelmorantApp> m_app;
    std::unique_ptr<CCommandSet> m_commands;
    std::unique_ptr<CCommandGate> m_gate;
    std::unique_ptr<CVelmorantDoc> m_doc;
    std::unique_ptr<CMainFrame> m_frame;
    QString m_strDefaultName;

private Q_SLOTS:
    void initTestCase()
    {
        apptest::FreshProfile();
        m_app = std::make_unique<CVelmorantApp>(theDataMgr());
        CMenuTables tables;
        QString error;
        QVERIFY2(LoadMenuTables(tables, &error), qPrintable(error));
        m_commands = std::make_unique<CCommandSet>(std::move(tables));
        m_gate = std::make_unique<CCommandGate>(*m_commands);
        m_gate->SetGate(m_app.get());
        m_doc = std::make_unique<CVelmorantDoc>(m_app->DataMgr().AppState());
        m_app->Services().SetSetupDocument(m_doc.get());
    }

    void init()
    {
        m_app->Settings() = CSettings();
        m_app->SetMode(MODE_FILE);
        m_app->SetControllerPresent(false);
        // The stored configuration is the current one: no Select Keyvaro Configuration question.
        QVERIFY(theKeyvaroConfig().SaveToProfile(CProfile::Instance()));
        QVERIFY(m_doc->CreateDefaultSetup());
        m_strDefaultName = GroupName();
        m_ui->shown.clear();
        m_ui->answers.clear();
        m_ui->defaultAnswer = MsgResult::Ok;
        m_ui->onPump = nullptr;
        m_dialogs.asked.clear();
        m_dialogs.answers.clear();
        NewFrame();
    }

    void cleanup()
    {
        m_frame.reset();
        m_ui->onPump = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void cleanupTestCase()
    {
        m_frame.reset();
        m_app->Services().SetSetupDocument(nullptr);
        m_gate.reset();
        m_commands.reset();
        m_doc.reset();
        m_app.reset();
    }

    // --- Before the setup is replaced or merged: the questions and the file dialog ---------------

    void questionsAndDialog_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("edited");
        QTest::addColumn<unsigned int>("question"); // 0: none
        QTest::addColumn<QString>("title");         // empty: no file dialog (New)
        QTest::addColumn<QString>("button");
        QTest::addColumn<unsigned int>("purpose");

        const int file = MODE_FILE;
        const int online = MODE_ONLINE;
        QTest::newRow("New, FILE, clean") << "ID_FILE_NEW" << file << false << 0u << ""
                                          << "" << 0u;
        QTest::newRow("New, FILE, edited") << "ID_FILE_NEW" << file << true << 2173u << ""
                                           << "" << 0u;
        QTest::newRow("New, ONLINE, clean") << "ID_FILE_NEW" << online << false << 2174u << ""
                                            << "" << 0u;
        QTest::newRow("New, ONLINE, edited") << "ID_FILE_NEW" << online << true << 2172u << ""
                                             << "" << 0u;
        QTest::newRow("Open, FILE, clean") << "ID_FILE_OPEN" << file << false << 0u << "Open"
                                           << "Open" << 108u;
        QTest::newRow("Open, FILE, edited") << "ID_FILE_OPEN" << file << true << 2171u << "Open"
                                            << "Open" << 108u;
        QTest::newRow("Open, ONLINE, clean") << "ID_FILE_OPEN" << online << false << 2175u << "Open"
                                             << "Open" << 109u;
        QTest::newRow("Open, ONLINE, edited") << "ID_FILE_OPEN" << online << true << 2170u << "Open"
                                              << "Open" << 109u;
        QTest::newRow("Merge, FILE, clean") << "ID_FILE_MERGE" << file << false << 0u << "Merge"
                                            << "Merge" << 110u;
        QTest::newRow("Merge, FILE, edited") << "ID_FILE_MERGE" << file << true << 2181u << "Merge"
                                             << "Merge" << 110u;
        QTest::newRow("Load File, ONLINE, clean")
            << "ID_ONLINE_LOAD_FILE" << online << false << 0u << "Load File"
            << "Load" << 111u;
        QTest::newRow("Load File, ONLINE, edited")
            << "ID_ONLINE_LOAD_FILE" << online << true << 2180u << "Load File"
            << "Load" << 111u;
    }

    void questionsAndDialog()
    {
        QFETCH(QString, command);
        QFETCH(int, mode);
        QFETCH(bool, edited);
        QFETCH(unsigned int, question);
        QFETCH(QString, title);
        QFETCH(QString, button);
        QFETCH(unsigned int, purpose);

        const QByteArray name = command.toLatin1();
        for (const bool bGoOn : {false, true}) {
            QVERIFY(m_doc->CreateDefaultSetup());
            m_app->SetMode(static_cast<AppMode>(mode));
            if (edited)
                Edit(kEdited);
            m_ui->shown.clear();
            m_ui->answers = {bGoOn ? MsgResult::Ok : MsgResult::Cancel};
            m_dialogs.asked.clear();

            QVERIFY(Trigger(name.constData()));
            QCOMPARE(HelpIds(*m_ui), question ? QList<unsigned int>{question} : QList<unsigned int>{});
            if (question && !bGoOn) {
                // Declined: nothing is asked further and nothing changes.
                QCOMPARE(m_dialogs.asked.size(), 0);
                QCOMPARE(m_app->GetMode(), static_cast<AppMode>(mode));
                QCOMPARE(Edited(), edited);
                continue;
            }
            if (title.isEmpty()) {
                // File/New: a default setup in FILE mode, without a file.
                QCOMPARE(m_dialogs.asked.size(), 0);
                QCOMPARE(m_app->GetMode(), MODE_FILE);
                QVERIFY(!Edited());
                QVERIFY(!m_frame->HasFileName());
                QCOMPARE(m_frame->GetFileTitle(), QStringLiteral("Untitled"));
                QCOMPARE(Caption(), QStringLiteral("Velmorant - [Untitled]"));
                continue;
            }
            // The dialog was cancelled: the setup is as it was.
            QCOMPARE(m_dialogs.asked.size(), 1);
            const SetupFileDialogRequest& asked = m_dialogs.asked.first();
            QVERIFY(asked.bOpen);
            QCOMPARE(asked.title, title);
            QCOMPARE(asked.okCaption, button);
            QCOMPARE(asked.nPurpose, purpose);
            QCOMPARE(asked.defExt, QStringLiteral("vmq"));
            QCOMPARE(asked.filter, QStringLiteral("Velmorant files (*.vmq)|*.vmq|All Files (*.*)|*.*||"));
            QCOMPARE(m_app->GetMode(), static_cast<AppMode>(mode));
            QCOMPARE(Edited(), edited);
            if (!question)
                break; // nothing to decline
        }
        m_app->SetMode(MODE_FILE);
    }

    // A configuration that differs from the stored default is asked about before a new setup.
    void differingConfigurationIsAsked()
    {
        CKeyvaroConfig& config = theKeyvaroConfig();
        const CKeyvaroConfig before = config;
        CKeyvaroConfig other = before;
        other.SetNumGroups(static_cast<std::uint16_t>(before.GetNumGroups() == 20 ? 10 : 20));
        QVERIFY(other.SaveToProfile(CProfile::Instance()));
        QVERIFY(!(other == before));

        bool asked = false;
        const auto watch = filestest::WhenModal([&](QWidget* modal) {
            auto* dlg = qobject_cast<CDlgConfirmSize*>(modal);
            asked = dlg != nullptr;
            if (dlg) {
                dlg->DefaultButton()->click();
                dlg->accept();
            } else {
                modal->close();
            }
        });
        QVERIFY(Trigger("ID_FILE_NEW"));
        QVERIFY(asked);
        // The default configuration was chosen: the stored record is the current one again.
        QVERIFY(config == other);
        config = before;
    }

    // --- Round trips ---------------------------------------------------------------------------------

    void saveOpenMergeRoundTrip()
    {
        const QString folder = NewFolder(QStringLiteral("roundtrip"));
        const QString path = folder + QStringLiteral("/studio.vmq");

        // Save of an untitled setup: the Save dialog (purpose 106), then the file and its caption.
        Edit(kSaved);
        m_dialogs.answers = {{path, true}};
        QVERIFY(Trigger("ID_FILE_SAVE"));
        QCOMPARE(m_dialogs.asked.size(), 1);
        QVERIFY(!m_dialogs.asked[0].bOpen);
        QCOMPARE(m_dialogs.asked[0].title, QStringLiteral("Save"));
        QCOMPARE(m_dialogs.asked[0].nPurpose, 106u);
        QCOMPARE(m_dialogs.asked[0].filter, QStringLiteral("Velmorant files (*.vmq)|*.vmq||"));
        QCOMPARE(HelpIds(*m_ui), QList<unsigned int>{});
        QVERIFY(QFileInfo::exists(path));
        QVERIFY(!Edited());
        QVERIFY(m_frame->HasFileName());
        QCOMPARE(m_frame->GetFileTitle(), path);
        QCOMPARE(Caption(), QStringLiteral("Velmorant - [studio]"));
        // "Save Directory" was ticked: the folder is the setup files' folder now.
        QCOMPARE(QDir::cleanPath(m_app->Settings().SetupFileDirectory), folder);
        // What the writer was told to include is not left marked.
        QVERIFY(!(m_doc->GetGroup(0)->GetFlags() & OBJF_INCLUDED));

        // Save again: the named file, after the confirmation with its full path (answered Yes).
        Edit(kEdited);
        m_dialogs.asked.clear();
        m_ui->answers = {MsgResult::Yes};
        QVERIFY(Trigger("ID_FILE_SAVE"));
        QCOMPARE(m_dialogs.asked.size(), 0);
        QCOMPARE(HelpIds(*m_ui), QList<unsigned int>{2167});
        QCOMPARE(
            m_ui->shown[0].text,
            QStringLiteral("Are you sure you want to save this setup as:\n%1?\n\nTo save using a different "
                           "file name, choose No.")
                .arg(path));
        QVERIFY(!Edited());
        // The first save is the backup now.
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/studio.BAK")));

        // File/New, then File/Open of the saved file.
        QVERIFY(Trigger("ID_FILE_NEW"));
        QCOMPARE(GroupName(), m_strDefaultName);
        QCOMPARE(m_frame->GetFileTitle(), QStringLiteral("Untitled"));
        m_ui->shown.clear();
        m_dialogs.asked.clear();
        m_dialogs.answers = {{path}};
        QVERIFY(Trigger("ID_FILE_OPEN"));
        QCOMPARE(HelpIds(*m_ui), QList<unsigned int>{});
        QCOMPARE(GroupName(), kEdited);
        QVERIFY(!Edited());
        QCOMPARE(m_frame->GetFileTitle(), path);
        QVERIFY(m_frame->HasFileName());
        QCOMPARE(Caption(), QStringLiteral("Velmorant - [studio]"));

        // Merge into a new setup: the values arrive as pending changes; the file stays Untitled.
        QVERIFY(Trigger("ID_FILE_NEW"));
        m_dialogs.answers = {{path}};
        QVERIFY(Trigger("ID_FILE_MERGE"));
        QCOMPARE(GroupName(), kEdited);
        QVERIFY(Edited());
        QVERIFY(!m_frame->HasFileName());
        QCOMPARE(Caption(), QStringLiteral("Velmorant - [Untitled]"));

        // Save As: the Save As dialog even for a named file; the new name becomes the file.
        const QString other = folder + QStringLiteral("/copy.vmq");
        m_frame->SetFileTitle(path, true);
        m_dialogs.asked.clear();
        m_dialogs.answers = {{other}};
        m_ui->shown.clear();
        QVERIFY(Trigger("ID_FILE_SAVE_AS"));
        QCOMPARE(m_dialogs.asked.size(), 1);
        QCOMPARE(m_dialogs.asked[0].title, QStringLiteral("Save As"));
        QCOMPARE(m_dialogs.asked[0].nPurpose, 105u);
        QCOMPARE(HelpIds(*m_ui), QList<unsigned int>{});
        QCOMPARE(m_frame->GetFileTitle(), other);
        QCOMPARE(Caption(), QStringLiteral("Velmorant - [copy]"));
        QVERIFY(!Edited());
    }

    // The confirmation of the file name: No leads to Save As, Cancel ends the save.
    void confirmFileName_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<bool>("written");
        QTest::newRow("No, then Save As") << int(MsgResult::No) << true << true;
        QTest::newRow("Cancel") << int(MsgResult::Cancel) << false << false;
    }

    void confirmFileName()
    {
        QFETCH(int, answer);
        QFETCH(bool, dialog);
        QFETCH(bool, written);

        const QString folder = NewFolder(QStringLiteral("confirm"));
        const QString path = folder + QStringLiteral("/named.vmq");
        const QString other = folder + QStringLiteral("/other.vmq");
        m_frame->SetFileTitle(path, true);
        Edit(kEdited);
        m_ui->answers = {static_cast<MsgResult>(answer)};
        m_dialogs.answers = {{other}};
        QVERIFY(Trigger("ID_FILE_SAVE"));
        QCOMPARE(HelpIds(*m_ui), QList<unsigned int>{2167});
        QCOMPARE(m_dialogs.asked.size(), dialog ? 1 : 0);
        if (dialog)
            QCOMPARE(m_dialogs.asked[0].title, QStringLiteral("Save As"));
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(QFileInfo::exists(other), written);
        QCOMPARE(m_frame->GetFileTitle(), written ? other : path);
        QCOMPARE(Edited(), !written);
    }

    // A file made by a partial save asks what to save: No makes a full file under a new name, Yes
    // the partial save, whose sheet starts with the edit chosen and which goes over its own file.
    void partialFileQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("target"); // the file written; empty: none
        QTest::addColumn<QList<unsigned int>>("messages");
        QTest::newRow("No: a full file, Save As") << int(MsgResult::No) << "full.vmq" << QList<unsigned int>{2408};
        QTest::newRow("Cancel") << int(MsgResult::Cancel) << "" << QList<unsigned int>{2408};
        QTest::newRow("Yes: keep the partial save")
            << int(MsgResult::Yes) << "part.vmq" << QList<unsigned int>{2408, 2167};
    }

    void partialFileQuestion()
    {
        QFETCH(int, answer);
        QFETCH(QString, target);
        QFETCH(QList<unsigned int>, messages);

        const QString folder = NewFolder(QStringLiteral("partial"));
        const QString path = folder + QStringLiteral("/part.vmq");
        const QString full = folder + QStringLiteral("/full.vmq");
        m_frame->SetFileTitle(path, true);
        m_doc->SetPartialFile(true);
        Edit(kEdited);
        m_ui->answers = {static_cast<MsgResult>(answer), MsgResult::Yes};
        m_dialogs.answers = {{full}};
        bool bSheet = false;
        const auto sheet = filestest::WhenModal([&](QWidget* w) {
            if (auto* dlg = qobject_cast<CPartialSaveSheet*>(w)) {
                bSheet = true;
                dlg->accept();
            }
        });
        QVERIFY(Trigger("ID_FILE_SAVE"));
        const bool bPartialAfter = m_doc->IsPartialFile();
        m_doc->SetPartialFile(false);

        QCOMPARE(HelpIds(*m_ui), messages);
        QCOMPARE(m_ui->shown[0].buttons, MsgButtons::YesNoCancel);
        QCOMPARE(bSheet, answer == int(MsgResult::Yes));
        QCOMPARE(m_dialogs.asked.size(), target == QLatin1String("full.vmq") ? 1 : 0);
        if (!m_dialogs.asked.isEmpty())
            QCOMPARE(m_dialogs.asked[0].title, QStringLiteral("Save As"));
        QCOMPARE(QFileInfo::exists(full), target == QLatin1String("full.vmq"));
        QCOMPARE(QFileInfo::exists(path), target == QLatin1String("part.vmq"));
        QCOMPARE(Edited(), target.isEmpty());
        if (!target.isEmpty()) {
            QFile file(folder + QLatin1Char('/') + target);
            QVERIFY(file.open(QIODevice::ReadOnly));
            bool bPartialFile = false;
            QCOMPARE(ReadSetupFileHeader(file, nullptr, &bPartialFile), SETUP_FILE_OK);
            QCOMPARE(bPartialFile, target == QLatin1String("part.vmq"));
            QCOMPARE(bPartialAfter, bPartialFile);
        }
    }

    // --- Save targets: the backup, and saves that fail -----------------------------------------------

    void saveTargets_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("backup"); // the backup's name; empty: none is made
        QTest::addColumn<Target>("target");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QList<unsigned int>>("messages");
        QTest::addColumn<bool>("written");

        using Ids = QList<unsigned int>;
        QTest::newRow("new file") << "setup.vmq"
                                  << "" << Target::New << QList<int>{} << Ids{} << true;
        QTest::newRow("backup of the old file")
            << "setup.vmq"
            << "setup.BAK" << Target::Existing << QList<int>{} << Ids{} << true;
        QTest::newRow("older backup replaced")
            << "setup.vmq"
            << "setup.BAK" << Target::ExistingBackup << QList<int>{} << Ids{} << true;
        // A "." in a folder's name is no extension.
        QTest::newRow("dotted folder")
            << "site.v2/setup"
            << "site.v2/setup.BAK" << Target::Existing << QList<int>{} << Ids{} << true;
        QTest::newRow("dotted folder and name")
            << "site.v2/setup.old.vmq"
            << "site.v2/setup.old.BAK" << Target::Existing << QList<int>{} << Ids{} << true;
        // x.bak's backup x.BAK is the same file: it is not deleted; the user decides.
        QTest::newRow("backup is the file, No")
            << "x.bak"
            << "" << Target::SameAsBackup << QList<int>{int(MsgResult::No)} << Ids{2157} << false;
        QTest::newRow("backup is the file, Yes")
            << "x.bak"
            << "" << Target::SameAsBackup << QList<int>{int(MsgResult::Yes)} << Ids{2157} << true;
        QTest::newRow("read-only target") << "setup.vmq"
                                          << "" << Target::ReadOnly << QList<int>{} << Ids{2151} << false;
        QTest::newRow("failed write")
            << "setup.vmq"
            << "setup.BAK" << Target::FailingWrite << QList<int>{} << Ids{2151} << false;
    }

    void saveTargets()
    {
        QFETCH(QString, file);
        QFETCH(QString, backup);
        QFETCH(Target, target);
        QFETCH(QList<int>, answers);
        QFETCH(QList<unsigned int>, messages);
        QFETCH(bool, written);

        const QString folder = NewFolder(QStringLiteral("targets"));
        const QString path = folder + QLatin1Char('/') + file;
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        const QByteArray oldContent("the previous setup");
        const QByteArray oldBackup("an older backup");
        if (target != Target::New)
            QVERIFY(WriteBytes(path, oldContent));
        if (target == Target::ExistingBackup || target == Target::FailingWrite)
            QVERIFY(WriteBytes(folder + QLatin1Char('/') + backup, oldBackup));
        if (target == Target::SameAsBackup)
            QVERIFY(QFile::link(path, QFileInfo(path).path() + QStringLiteral("/x.BAK")));
        if (target == Target::ReadOnly)
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        const QStringList before = Entries(QFileInfo(path).path());

        const QString oldTitle = folder + QStringLiteral("/before.vmq");
        m_frame->SetFileTitle(oldTitle, true);
        Edit(kEdited);
        for (int answer : answers)
            m_ui->answers.append(static_cast<MsgResult>(answer));
        m_dialogs.answers = {{path}};

        rlimit old{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (target == Target::FailingWrite) {
            rlimit small = old;
            small.rlim_cur = 64;
            QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        }
        const bool triggered = Trigger("ID_FILE_SAVE_AS");
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(triggered);

        QCOMPARE(HelpIds(*m_ui), messages);
        QCOMPARE(Edited(), !written);
        QCOMPARE(m_frame->GetFileTitle(), written ? path : oldTitle);
        QCOMPARE(Caption(), written
                                ? QStringLiteral("Velmorant - [%1]").arg(QFileInfo(path).completeBaseName())
                                : QStringLiteral("Velmorant - [before]"));
        if (!written) {
            // Everything on disk is as it was.
            QCOMPARE(ReadBytes(path), oldContent);
            QCOMPARE(Entries(QFileInfo(path).path()), before);
            if (target == Target::FailingWrite)
                QCOMPARE(ReadBytes(folder + QLatin1Char('/') + backup), oldBackup);
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            return;
        }
        QVERIFY(ReadBytes(path) != oldContent);
        QStringList expected{QFileInfo(path).fileName()};
        if (!backup.isEmpty()) {
            QCOMPARE(ReadBytes(folder + QLatin1Char('/') + backup), oldContent);
            expected.append(QFileInfo(backup).fileName());
        }
        if (target == Target::SameAsBackup)
            expected.append(QStringLiteral("x.BAK"));
        expected.sort();
        QStringList entries = Entries(QFileInfo(path).path());
        entries.sort();
        QCOMPARE(entries, expected);
        // Nothing went beside the folder of a dotted name.
        if (file.contains(QLatin1Char('/')))
            QCOMPARE(Entries(folder), QStringList{QFileInfo(path).dir().dirName()});
    }

    // --- Files dropped on the window -----------------------------------------------------------------

    void drops_data()
    {
        QTest::addColumn<int>("files");   // local setup files dropped
        QTest::addColumn<bool>("remote"); // an address that is no local file instead
        QTest::addColumn<bool>("edited"); // pending changes, the question answered Cancel
        QTest::addColumn<unsigned int>("message");
        QTest::addColumn<bool>("opened");
        QTest::newRow("one file") << 1 << false << false << 0u << true;
        QTest::newRow("one file over changes, Cancel") << 1 << false << true << 2171u << false;
        QTest::newRow("two files") << 2 << false << false << 8000u << false;
        QTest::newRow("a remote address") << 0 << true << false << 8001u << false;
    }

    void drops()
    {
        QFETCH(int, files);
        QFETCH(bool, remote);
        QFETCH(bool, edited);
        QFETCH(unsigned int, message);
        QFETCH(bool, opened);

        const QString folder = NewFolder(QStringLiteral("drops"));
        QList<QUrl> urls;
        for (int i = 0; i < files; ++i) {
            const QString path = folder + QStringLiteral("/dropped%1.vmq").arg(i);
            WriteSetup(path, kSaved);
            urls.append(QUrl::fromLocalFile(path));
        }
        if (remote)
            urls.append(QUrl(QStringLiteral("http://127.0.0.1/setup.vmq")));
        if (edited)
            Edit(kEdited);
        m_ui->answers = {MsgResult::Cancel};
        m_frame->GetHistory().PushHistory(*m_frame->GetContext(VIEW_TRUNK_OPTIONS));

        auto* mime = new QMimeData;
        mime->setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_frame.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_frame.get(), &drop);
        // The file is read once the drop has returned.
        QCOMPARE(m_frame->GetFileTitle(), QStringLiteral("Untitled"));
        QVERIFY(SpinUntil([&] { return !m_ui->shown.isEmpty() || m_frame->HasFileName(); }));

        QCOMPARE(HelpIds(*m_ui), message ? QList<unsigned int>{message} : QList<unsigned int>{});
        QCOMPARE(m_frame->HasFileName(), opened);
        if (opened) {
            // As File/Open: the file's setup, its title, and no history to go back to.
            QCOMPARE(m_frame->GetFileTitle(), folder + QStringLiteral("/dropped0.vmq"));
            QCOMPARE(Caption(), QStringLiteral("Velmorant - [dropped0]"));
            QCOMPARE(GroupName(), kSaved);
            QVERIFY(!m_frame->GetHistory().CanGoBack());
        } else {
            QCOMPARE(GroupName(), edited ? kEdited : m_strDefaultName);
            QVERIFY(m_frame->GetHistory().CanGoBack());
        }
        delete mime;
    }

    // --- Help/Release Notes --------------------------------------------------------------------------

    void releaseNotes()
    {
        QList<QUrl> opened;
        CHelp::SetUrlOpener([&](const QUrl& url) {
            opened.append(url);
            return true;
        });
        QVERIFY(Trigger("ID_HELP_RELEASE_NOTES"));
        CHelp::SetUrlOpener(nullptr);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0],
                 QUrl::fromLocalFile(
                     QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("WHATSNEW.HTM"))));
    }

    // --- The ONLINE save: the upload first, then the file ------------------------------------------

    void onlineSave_data()
    {
        QTest::addColumn<int>("answer"); // to "stay ONLINE?"
        QTest::addColumn<bool>("written");
        QTest::addColumn<bool>("partial");
        QTest::newRow("stay ONLINE") << int(MsgResult::Yes) << true << false;
        QTest::newRow("leave ONLINE") << int(MsgResult::No) << true << false;
        QTest::newRow("Cancel") << int(MsgResult::Cancel) << false << false;
        // Partial Save reads the whole setup too before it writes what the sheet chose.
        QTest::newRow("partial, stay ONLINE") << int(MsgResult::Yes) << true << true;
    }

    void onlineSave()
    {
        QFETCH(int, answer);
        QFETCH(bool, written);
        QFETCH(bool, partial);

        kyemu::Emulator emu(kyemu::Preset::Small);
        CMainFrame* frame = StartOnline(emu);
        QVERIFY(frame);
        CKYDataMgr& dataMgr = m_app->DataMgr();
        CVelmorantDoc& doc = frame->GetDocument();
        QVERIFY(doc.SetGroupName(true, 0, kEdited));
        const QString folder = NewFolder(QStringLiteral("online"));
        const QString path = folder + QStringLiteral("/unit.vmq");
        m_dialogs.answers = {{path}};
        m_ui->shown.clear();
        m_ui->answers = {static_cast<MsgResult>(answer)};
        emu.ClearRequests();
        // An upload that never ends must not hang the run: its dialog is cancelled in the end.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        guard.start(10000);
        // The sheet starts with the edited group chosen.
        bool bSheetShown = false;
        const auto sheet = filestest::WhenModal([&](QWidget* w) {
            if (auto* dlg = qobject_cast<CPartialSaveSheet*>(w)) {
                bSheetShown = true;
                dlg->accept();
            }
        });
        QVERIFY(TriggerIn(*m_app->Commands(), *m_app->CommandGate(),
                          partial ? "ID_FILE_PARTIAL_SAVE" : "ID_FILE_SAVE"));
        QVERIFY(guard.isActive());
        QCOMPARE(bSheetShown, partial);

        QCOMPARE(m_dialogs.asked.size(), 1);
        QCOMPARE(m_dialogs.asked[0].title,
                 partial ? QStringLiteral("Partial Save (Online setup)") : QStringLiteral("Save (Online setup)"));
        QCOMPARE(m_dialogs.asked[0].nPurpose, partial ? 104u : 107u);
        QCOMPARE(HelpIds(*m_ui), QList<unsigned int>{2213});
        QCOMPARE(QFileInfo::exists(path), written);
        if (partial) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            bool bPartialFile = false;
            QCOMPARE(ReadSetupFileHeader(file, nullptr, &bPartialFile), SETUP_FILE_OK);
            QVERIFY(bPartialFile);
        }
        if (written) {
            // The file has what the Keyvaro holds now: the whole setup was read first.
            QVERIFY(!emu.RequestsOfType(kyemu::MT_GET_TRUNK_DEFS).empty());
        } else {
            QVERIFY(!dataMgr.IsUploadProgressRunning());
        }
        const bool bStay = answer != int(MsgResult::No);
        QCOMPARE(m_app->GetMode(), bStay ? MODE_ONLINE : MODE_FILE);
        QCOMPARE(frame->HasFileName(), !bStay);
        if (!bStay)
            QCOMPARE(frame->windowTitle(), QStringLiteral("Velmorant - [unit]"));
        // Staying ONLINE keeps the edit pending for sending; leaving saves it.
        QCOMPARE(doc.IsGroupModified(0), bStay);
        QCOMPARE(doc.GetGroup(0)->GetName().trimmed(), kEdited);

        StopOnline(*frame);
    }

    // Load File while ONLINE: the file's values are pending changes for the Keyvaro, and the
    // program stays ONLINE.
    void onlineLoadFile()
    {
        kyemu::Emulator emu(kyemu::Preset::Small);
        CMainFrame* frame = StartOnline(emu);
        QVERIFY(frame);
        const QString folder = NewFolder(QStringLiteral("load"));
        const QString path = folder + QStringLiteral("/load.vmq");
        CVelmorantDoc& doc = frame->GetDocument();
        const QString original = doc.GetGroup(0)->GetName();
        QVERIFY(doc.SetGroupName(false, 0, kSaved));
        doc.SetAllObjectFlags(OBJF_INCLUDED, true);
        QVERIFY(m_app->Services().WriteSetupFileWithBackup(path, true, false));
        doc.SetAllObjectFlags(OBJF_INCLUDED, false);
        QVERIFY(doc.SetGroupName(false, 0, original));
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modal->close();
            }
        });
        guard.start(10000);
        QVERIFY(!doc.HasModifiedObjects());
        m_dialogs.answers = {{path}};
        m_ui->shown.clear();
        // The file does not carry every size the Keyvaro reports: its description warns, and the
        // user goes on.
        bool described = false;
        const auto watch = filestest::WhenModal([&](QWidget* modal) {
            auto* dlg = qobject_cast<CDlgFileDescription*>(modal);
            described = dlg && dlg->HasWarning();
            if (dlg)
                dlg->OkButton()->click();
        });
        QVERIFY(TriggerIn(*m_app->Commands(), *m_app->CommandGate(), "ID_ONLINE_LOAD_FILE"));
        QVERIFY(described);

        QVERIFY(guard.isActive());
        QCOMPARE(HelpIds(*m_ui), QList<unsigned int>{});
        QCOMPARE(m_dialogs.asked.size(), 1);
        QCOMPARE(m_dialogs.asked[0].nPurpose, 111u);
        QCOMPARE(m_app->GetMode(), MODE_ONLINE);
        QVERIFY(m_app->DataMgr().AreRequestsAllowed());
        QCOMPARE(doc.GetGroup(0)->GetName().trimmed(), kSaved);
        QVERIFY(doc.IsGroupModified(0));
        QVERIFY(!frame->HasFileName());
        StopOnline(*frame);
    }

    // --- A synchronous wait: neither a close nor a command runs inside it ----------------------------

    void closeDuringWaitIsDeferred()
    {
        CUiServicesQt qt;
        m_ui->onPump = [&qt] { qt.PumpWaitingMessages(); };
        m_frame->show();
        Edit(kEdited);
        m_app->SetMode(MODE_ONLINE);
        m_ui->answers = {MsgResult::Ok, MsgResult::Ok};

        bool visibleAfterClose = false;
        QString titleAfterNew;
        int shownInWait = -1;
        CRequestScheduler& scheduler = m_app->DataMgr().GetScheduler();
        QTimer::singleShot(0, m_frame.get(), [&] {
            // Both arrive while the wait pumps: a close of the window and File/New.
            m_frame->close();
            m_gate->PostCommand(ID_FILE_NEW);
            QTimer::singleShot(20, m_frame.get(), [&] {
                visibleAfterClose = m_frame->isVisible();
                titleAfterNew = GroupName();
                shownInWait = m_ui->shown.size();
                scheduler.ClearWaitFlag(MISC_GET_SNMP_CONFIG);
            });
        });
        QVERIFY(m_app->DataMgr().RunMiscRequestAndWait(MISC_GET_SNMP_CONFIG));
        m_ui->onPump = nullptr;
        QVERIFY(visibleAfterClose);
        QCOMPARE(titleAfterNew, kEdited);
        QCOMPARE(shownInWait, 0);
        QVERIFY(m_frame->isVisible());

        // Once the wait has returned both run: File/New asks, the close asks, the window goes.
        QVERIFY(SpinUntil([&] { return m_ui->shown.size() == 2 && !m_frame->isVisible(); }));
        QVERIFY(!Edited());
        m_app->SetMode(MODE_FILE);
    }
};

VM_GUI_TEST_MAIN(TestFrameFile)
#include "tst_framefile.moc"
