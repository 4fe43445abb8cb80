// A setup file named on the command line, driven through the application object in this process:
// it is opened as File/Open opens a file, and a file that cannot be opened leaves the program
// running with a new setup. The splash shows unless the command line asks for none.
#include "common/teststate.h"
#include "common/fakeuiservices.h"
#include "link/datamgr.h"
#include "model/keyvaroconfig.h"
#include "model/setupfile.h"
#include "model/velmorantdoc.h"
#include "platform/fileerror.h"
#include "platform/stringtable.h"
#include "shell/splash.h"
#include "shell/velmorantapp.h"
#include "support/apptestenv.h"
#include "ui/support/guitest.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QPointer>
#include <QTest>

namespace {

const QString kSample = QStringLiteral("setupfile/golden-sample-full.vmq");

// A profile that names no real port: no start-up here opens the computer's serial lines.
void ProfileWithoutLink()
{
    // The fresh profile comes first, because the port has to be written into the profile that the
    // start-up will read.
    apptest::FreshProfile();
    apptest::Profile().WriteProfileString(QStringLiteral("Settings\\Communication"),
                                          QStringLiteral("ComPort"), QStringLiteral("NUL:"));
    apptest::Profile().Sync();
}

// The trunks as the document holds them: both ends, cascadable and fixed, one line per trunk.
QStringList TrunkLines(const CVelmorantDoc& doc)
{
    QStringList lines;
    for (int i = 0; i < doc.GetObjectCount(OBJ_TRUNK); ++i) {
        const CAssign* pFirst = doc.GetTrunkEnd(i, true);
        const CAssign* pSecond = doc.GetTrunkEnd(i, false);
        // Each trunk gives one line of numbers, so two documents can be compared as string lists.
        // An end that is null is written as key 0, so a trunk with neither end starts as "0: 0 0"
        // instead of reading through a null pointer.
        lines.append(QStringLiteral("%1: %2 %3 %4 %5")
                         .arg(i)
                         .arg(pFirst ? pFirst->GetKey() : 0)
                         .arg(pSecond ? pSecond->GetKey() : 0)
                         .arg(doc.GetTrunkCascadable(i))
                         .arg(doc.GetTrunkFixed(i)));
    }
    return lines;
}

// The sample file read straight into a document of its own.
QStringList SampleTrunks()
{
    // Returns an empty list when the file cannot be opened or read, so a caller has to check for
    // that before it compares. The two QFile objects each keep their own position: reading the
    // description through head leaves file at its start for the full read.
    const QString path = vm::test::FixturePath(kSample);
    QFile head(path);
    QFile file(path);
    if (!head.open(QIODevice::ReadOnly) || !file.open(QIODevice::ReadOnly))
        return {};
    CFileDescription desc;
    CVelmorantDoc doc(vm::test::AppState());
    doc.CreateDefaultSetup();
    // The order matters: the description fills desc, which the full read takes as input. The ||
    // stops at the first failure, so the second read never runs on an unfilled description.
    if (ReadSetupFileDescription(head, desc) != SETUP_FILE_OK ||
        ReadSetupFile(file, desc, doc, path, true, false) != SETUP_FILE_OK)
        return {};
    return TrunkLines(doc);
}

// The trunks of a new setup, which is what the window must still hold after a file failed to open.
QStringList DefaultTrunks()
{
    CVelmorantDoc doc(vm::test::AppState());
    doc.CreateDefaultSetup();
    return TrunkLines(doc);
}

} // namespace

class TestStartupFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void fileOnTheCommandLine_data();
    void fileOnTheCommandLine();
    void splashUnlessAskedForNone();

private:
    // Collects the message texts in place of real boxes, so a failed open can be checked through
    // Texts() without anyone answering it.
    vm::test::CScopedFakeUi m_ui;
    QString m_folder;
    QString m_startFolder;
    // The global configuration as it was before the first test; init() copies it back, so nothing
    // a start-up changed there reaches the next row.
    CKeyvaroConfig m_config;
};

// Prepares one readable setup and one file that is no setup. The third case, gone.vmq, is never
// created here.
void TestStartupFile::initTestCase()
{
    m_startFolder = QDir::currentPath();
    m_config = theKeyvaroConfig();
    m_folder = QDir(vm::test::TempDir()).filePath(QStringLiteral("startupfile"));
    QVERIFY(QDir().mkpath(m_folder));
    const QString studio = QDir(m_folder).filePath(QStringLiteral("studio.vmq"));
    // QFile::copy does not overwrite, so a copy left by an earlier run would make the next step
    // fail.
    QFile::remove(studio);
    QVERIFY(QFile::copy(vm::test::FixturePath(kSample), studio));
    QFile notes(QDir(m_folder).filePath(QStringLiteral("notes.txt")));
    QVERIFY(notes.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file exists and can be opened, so the row that names it gets past the missing-file error
    // and fails on the content.
    notes.write(QByteArray(300, 'x'));
}

void TestStartupFile::init()
{
    // The tests compare the whole list of shown texts, so one left from an earlier row would fail
    // the next.
    m_ui->shown.clear();
    theKeyvaroConfig() = m_config;
    ProfileWithoutLink();
}

void TestStartupFile::cleanup()
{
    // The current folder belongs to the whole process. Qt Test calls cleanup() after a failed row
    // too, so the folder is restored even when a check returned early.
    QDir::setCurrent(m_startFolder);
}

void TestStartupFile::fileOnTheCommandLine_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("file"); // the file the program tries, in the test's folder
    QTest::addColumn<bool>("read");
    QTest::addColumn<unsigned int>("error"); // the message shown, 0 for none

    // The data function leaves "%1" as it is in the words; the test puts its folder there before
    // it hands them to the application.
    QTest::newRow("-nologo file") << QStringList{"-nologo", "%1/studio.vmq"} << "studio.vmq" << true << 0u;
    QTest::newRow("file alone") << QStringList{"%1/studio.vmq"} << "studio.vmq" << true << 0u;
    QTest::newRow("relative to the folder started in")
        << QStringList{"--nologo", "studio.vmq"} << "studio.vmq" << true << 0u;
    QTest::newRow("missing file") << QStringList{"-nologo", "%1/gone.vmq"} << "gone.vmq" << false
                                  << static_cast<unsigned int>(IDS_FILE_OPEN_ERROR);
    QTest::newRow("not a setup file") << QStringList{"-nologo", "%1/notes.txt"} << "notes.txt" << false
                                      << static_cast<unsigned int>(IDS_NOT_SETUP_FILE);
}

void TestStartupFile::fileOnTheCommandLine()
{
    QFETCH(QStringList, words);
    QFETCH(QString, file);
    QFETCH(bool, read);
    QFETCH(unsigned int, error);

    // Set before start-up, because the row with a bare "studio.vmq" finds the file only through
    // the current folder.
    QDir::setCurrent(m_folder);
    for (QString& word : words)
        word.replace(QLatin1String("%1"), m_folder);
    const QString path = QDir(m_folder).filePath(file);

    CAppState state;
    CKYDataMgr dataMgr(state);
    CVelmorantApp app(dataMgr);
    // InitInstance() acts on these words, so they have to be set before it is called.
    app.SetCommandLine(words);
    QVERIFY(app.InitInstance());
    QVERIFY(app.GetMainWnd());
    CVelmorantDoc* pDoc = app.Services().GetSetupDocument();
    QVERIFY(pDoc);
    QCOMPARE(app.GetMode(), MODE_FILE);

    if (read) {
        QCOMPARE(m_ui->Texts(), QStringList());
        const QStringList sample = SampleTrunks();
        // An empty list means that the helper could not read the sample. The next check makes sure
        // that the sample differs from a new setup, as otherwise a program that loaded nothing
        // would pass too.
        QVERIFY(!sample.isEmpty());
        QVERIFY(sample != DefaultTrunks());
        QCOMPARE(TrunkLines(*pDoc), sample);
        QCOMPARE(app.GetMainWnd()->windowTitle(), QStringLiteral("Velmorant - [studio]"));
    } else {
        // A missing file is reported with its path and cause, a file of the wrong kind with the
        // setup-file text and the path. Both use the full path, as the words of these rows do.
        const QString text = error == IDS_FILE_OPEN_ERROR ? vm::FileExceptionText(IDS_FILE_OPEN_ERROR, path,
                                                                                  vm::FileCause::FileNotFound)
                                                          : vm::LoadString(IDS_NOT_SETUP_FILE).arg(path);
        QCOMPARE(m_ui->Texts(), QStringList{text});
        QCOMPARE(TrunkLines(*pDoc), DefaultTrunks());
        QCOMPARE(app.GetMainWnd()->windowTitle(), QStringLiteral("Velmorant - [Untitled]"));
    }
    // Without "nologo" the splash shows as well.
    QCOMPARE(app.GetSplash() != nullptr,
             !words.contains(QStringLiteral("-nologo")) && !words.contains(QStringLiteral("--nologo")));
    QCOMPARE(app.ExitInstance(), 0);
}

// Three runs: the display time ends, the program ends first, and the command line suppresses the
// splash. Each has its own block, so one application object is destroyed before the next is built.
void TestStartupFile::splashUnlessAskedForNone()
{
    {
        CAppState state;
    CKYDataMgr dataMgr(state);
        CVelmorantApp app(dataMgr);
        app.SetCommandLine({});
        QVERIFY(app.InitInstance());
        // A QPointer turns null when its object is deleted, so the checks below can tell a deleted
        // splash from a hidden one.
        QPointer<CSplashWnd> splash = app.GetSplash();
        QVERIFY(splash);
        QVERIFY(splash->isVisible());
        // The main window is up, so the display time's end closes the splash.
        splash->OnTimer(splash->GetTimer().GetTimerId(), 0);
        // An object released with deleteLater() goes only when its deferred-delete event is
        // delivered. No event loop runs here, so the test delivers it by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!splash);
        QVERIFY(!app.GetSplash());
        QCOMPARE(app.ExitInstance(), 0);
    }
    {
        // A splash still up when the program ends goes with it.
        CAppState state;
    CKYDataMgr dataMgr(state);
        CVelmorantApp app(dataMgr);
        app.SetCommandLine({});
        QVERIFY(app.InitInstance());
        QPointer<CSplashWnd> splash = app.GetSplash();
        QVERIFY(splash);
        QCOMPARE(app.ExitInstance(), 0);
        QVERIFY(!splash);
    }
    {
        CAppState state;
    CKYDataMgr dataMgr(state);
        CVelmorantApp app(dataMgr);
        // This word suppresses the splash as well, although it is neither form of "nologo".
        app.SetCommandLine({"-Embedding"});
        QVERIFY(app.InitInstance());
        QVERIFY(!app.GetSplash());
        QCOMPARE(app.ExitInstance(), 0);
    }
}

VM_GUI_TEST_MAIN(TestStartupFile)
#include "tst_startupfile.moc"
