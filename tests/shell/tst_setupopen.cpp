// Opening and loading a chosen setup file in each mode: what becomes of the mode, the histories,
// the frame's file, the requests and the change flags, when the read succeeds and when it fails.
#include "common/teststate.h"
#include "common/fakeuiservices.h"
#include "link/datamgr.h"
#include "model/keyvaroconfig.h"
#include "model/objspec.h"
#include "model/velmorantdoc.h"
#include "platform/fileerror.h"
#include "platform/stringtable.h"
#include "shell/files/dlgfiledescription.h"
#include "shell/files/support/dialogdriver.h"
#include "shell/setupopen.h"
#include "shell/velmorantapp.h"
#include "support/apptestenv.h"
#include "ui/support/guitest.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <optional>

// Runs the two steps of opening a setup file on a real document and data manager, while a
// recording frame and a fake user interface stand in for the windows and messages.
// OpenChosenSetupFile starts from a path and may show the description dialog; LoadChosenSetupFile
// starts from a description already read. Each row puts the global Keyvaro record back to the copy
// taken in initTestCase and builds its own application and document. The document is detached from
// the services before it goes out of scope.
Q_DECLARE_METATYPE(HistoryClear)
Q_DECLARE_METATYPE(SetupOpenResult)

namespace {

// Records what the opening code asks of the frame, so a test can also tell that a call was not
// made.
class CFakeOpenFrame final : public ISetupOpenFrame
{
public:
    void ClearHistories(HistoryClear operation) override { cleared = operation; }
    void SetOpenedFile(const QString& path) override { opened = path; }

    // Empty until ClearHistories is called, which is what the rows with a failed read expect.
    std::optional<HistoryClear> cleared;
    QString opened;
};

} // namespace

// The fake user interface lives as long as the test object and gathers messages across rows, so
// each test clears the list first.
class TestSetupOpen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void loadChosenFile_data();
    void loadChosenFile();
    void openChosenFile_data();
    void openChosenFile();

private:
    vm::test::CScopedFakeUi m_ui;
    // Reading a setup file can change the global Keyvaro record; this copy lets every row start
    // from the same one.
    CKeyvaroConfig m_config;
};

// Qt Test calls this before the first test. The fresh profile comes first, so the copy is taken
// with it in place.
void TestSetupOpen::initTestCase()
{
    apptest::FreshProfile();
    m_config = theKeyvaroConfig();
}

// The starting mode and the replace flag choose the kind of load; the missing column makes the
// read fail. The other columns say what must have changed or stayed.
void TestSetupOpen::loadChosenFile_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<bool>("missing"); // the file is gone once its description was read
    QTest::addColumn<int>("modeAfter");
    QTest::addColumn<std::optional<HistoryClear>>("cleared");
    QTest::addColumn<bool>("requestsAllowed");

    using H = std::optional<HistoryClear>;
    QTest::newRow("open") << int(MODE_FILE) << true << false << int(MODE_FILE) << H(HistoryClear::FileOpen)
                          << false;
    // Replacing the setup leaves ONLINE mode, and with it the link's requests stop.
    QTest::newRow("open while ONLINE")
        << int(MODE_ONLINE) << true << false << int(MODE_FILE) << H(HistoryClear::FileOpen) << false;
    QTest::newRow("merge") << int(MODE_FILE) << false << false << int(MODE_FILE) << H(HistoryClear::FileMerge)
                           << false;
    // Without replace the values go into the running setup, so the mode stays ONLINE and requests
    // stay allowed.
    QTest::newRow("load file while ONLINE")
        << int(MODE_ONLINE) << false << false << int(MODE_ONLINE) << H(HistoryClear::OnlineLoadFile) << true;
    QTest::newRow("failed open") << int(MODE_FILE) << true << true << int(MODE_FILE) << H() << false;
    // After a failure the program must be ONLINE again with requests allowed and no history
    // cleared, as if the file had not been chosen.
    QTest::newRow("failed open while ONLINE")
        << int(MODE_ONLINE) << true << true << int(MODE_ONLINE) << H() << true;
}

// Makes one pending change, loads the file and then follows that change, the mode, the frame and
// the global record through success or failure.
void TestSetupOpen::loadChosenFile()
{
    QFETCH(int, mode);
    QFETCH(bool, replace);
    QFETCH(bool, missing);
    QFETCH(int, modeAfter);
    QFETCH(std::optional<HistoryClear>, cleared);
    QFETCH(bool, requestsAllowed);

    m_ui->shown.clear();
    theKeyvaroConfig() = m_config;
    CAppState state;
    CKYDataMgr dataMgr(state);
    CVelmorantApp app(dataMgr);
    CVelmorantDoc doc(vm::test::AppState());
    QVERIFY(doc.CreateDefaultSetup());
    app.Services().SetSetupDocument(&doc);
    app.SetMode(static_cast<AppMode>(mode));
    // A change not yet sent or saved.
    QVERIFY(doc.SetTrunkCascadable(1, true, 2));
    // Makes sure the change is really pending; otherwise the check after a failed read would prove
    // nothing.
    QVERIFY(doc.IsTrunkModified(2));

    const QString sample = vm::test::FixturePath(QStringLiteral("setupfile/golden-sample-full.vmq"));
    CFileDescription desc;
    // The description is read from the good sample even in the missing rows, so those fail in the
    // load itself and not earlier.
    QCOMPARE(app.Services().LoadFileDescription(sample, desc), SETUP_FILE_OK);
    const CKeyvaroConfig before = theKeyvaroConfig();
    const QString path = missing ? QDir(vm::test::TempDir()).filePath(QStringLiteral("gone.vmq")) : sample;

    CFakeOpenFrame frame;
    QCOMPARE(LoadChosenSetupFile(app, frame, path, desc, replace), !missing);
    QCOMPARE(int(app.GetMode()), modeAfter);
    QCOMPARE(frame.cleared, cleared);
    // Only a replacing open gives the frame a new file; after a merge the setup still belongs to
    // its earlier one.
    QCOMPARE(frame.opened, !missing && replace ? path : QString());
    QCOMPARE(dataMgr.AreRequestsAllowed(), requestsAllowed);
    if (missing) {
        QCOMPARE(m_ui->Texts(),
                 QStringList{vm::FileExceptionText(IDS_FILE_OPEN_ERROR, path, vm::FileCause::FileNotFound)});
        // A failed read must leave the Keyvaro record exactly as it was.
        QVERIFY(theKeyvaroConfig() == before);
        // While ONLINE the failed read drops the pending changes: the Keyvaro's values come again.
        QCOMPARE(doc.IsTrunkModified(2), mode != MODE_ONLINE);
        // The dropped changes are made good by asking the Keyvaro again, so requests must be
        // waiting.
        if (mode == MODE_ONLINE)
            QVERIFY(dataMgr.CountPendingRequests() > 0);
    } else {
        QCOMPARE(m_ui->Texts(), QStringList());
        // The default setup has 0 here and the sample 1, so this shows that the file's values
        // arrived.
        QCOMPARE(doc.GetTrunkCascadable(0), 1);
        // Merged values are changes still to be saved or sent.
        QCOMPARE(doc.IsTrunkModified(0), !replace);
    }
    // doc was declared after app and is destroyed before it, so the services must let go of the
    // pointer first.
    app.Services().SetSetupDocument(nullptr);
}

// The file column holds a word, not a path; the test turns it into a path for the current run.
void TestSetupOpen::openChosenFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("preview");
    QTest::addColumn<bool>("ok"); // the answer in the File Description dialog, when it shows
    QTest::addColumn<SetupOpenResult>("result");
    QTest::addColumn<int>("messages");

    QTest::newRow("setup file") << "sample" << false << true << SetupOpenResult::Read << 0;
    QTest::newRow("previewed, OK") << "sample" << true << true << SetupOpenResult::Read << 0;
    QTest::newRow("previewed, Cancel") << "sample" << true << false << SetupOpenResult::Cancelled << 0;
    // A readable file of another kind gives its own result and no message, while a missing file is
    // reported with one.
    QTest::newRow("no setup file") << "notes" << false << true << SetupOpenResult::NotSetupFile << 0;
    QTest::newRow("missing") << "missing" << false << true << SetupOpenResult::Unreadable << 1;
}

// Goes the whole way from path to document, answering the dialog if one appears. Anything but Read
// must leave frame and document untouched.
void TestSetupOpen::openChosenFile()
{
    QFETCH(QString, file);
    QFETCH(bool, preview);
    QFETCH(bool, ok);
    QFETCH(SetupOpenResult, result);
    QFETCH(int, messages);

    m_ui->shown.clear();
    theKeyvaroConfig() = m_config;
    const QString folder = vm::test::TempDir();
    QString path = vm::test::FixturePath(QStringLiteral("setupfile/golden-sample-full.vmq"));
    if (file == QLatin1String("notes")) {
        path = QDir(folder).filePath(QStringLiteral("notes.txt"));
        // The file object closes at the end of this block, so its content is written out before
        // the path is opened for reading.
        QFile notes(path);
        QVERIFY(notes.open(QIODevice::WriteOnly | QIODevice::Truncate));
        notes.write(QByteArray(300, 'x'));
    } else if (file == QLatin1String("missing")) {
        path = QDir(folder).filePath(QStringLiteral("gone.vmq"));
    }

    CAppState state;
    CKYDataMgr dataMgr(state);
    CVelmorantApp app(dataMgr);
    CVelmorantDoc doc(vm::test::AppState());
    QVERIFY(doc.CreateDefaultSetup());
    app.Services().SetSetupDocument(&doc);
    CFakeOpenFrame frame;
    bool bShown = false;
    // The dialog is modal and holds up the call below until it is answered, so the click has to be
    // arranged beforehand. Other modal windows are ignored.
    auto watch = filestest::WhenModal([&](QWidget* modal) {
        auto* pDlg = qobject_cast<CDlgFileDescription*>(modal);
        if (!pDlg)
            return;
        bShown = true;
        (ok ? pDlg->OkButton() : pDlg->CancelButton())->click();
    });
    QCOMPARE(OpenChosenSetupFile(app, frame, path, true, preview, nullptr), result);
    // Without this check, a preview that never appeared could pass unnoticed in the row that
    // answers OK.
    QCOMPARE(bShown, preview);
    QCOMPARE(m_ui->shown.size(), messages);
    QCOMPARE(frame.opened, result == SetupOpenResult::Read ? path : QString());
    // 1 comes from the sample and 0 from the default setup, so a cancelled or failed open is seen
    // to have changed nothing.
    QCOMPARE(doc.GetTrunkCascadable(0), result == SetupOpenResult::Read ? 1 : 0);
    app.Services().SetSetupDocument(nullptr);
}

VM_GUI_TEST_MAIN(TestSetupOpen)
#include "tst_setupopen.moc"
