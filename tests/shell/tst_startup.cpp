// Start-up and shut-down of the application object, driven in this process: the settings written at
// start-up and at exit, the main window, the link opened from the settings, and the About box.
#include "common/fakeuiservices.h"
#include "kyemu/emulator.h"
#include "link/datamgr.h"
#include "model/validation.h"
#include "model/versioninfo.h"
#include "platform/appstate.h"
#include "platform/ui/commandset.h"
#include "shell/aboutdlg.h"
#include "shell/velmorantapp.h"
#include "support/apptestenv.h"
#include "ui/support/guitest.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <functional>
#include <sys/inotify.h>
#include <unistd.h>
#include <vm_version.h>

using apptest::Profile;

namespace {
const QString kComm = QStringLiteral("Settings\\Communication");
const QString kStartup = QStringLiteral("Settings\\Startup and Shutdown");
const QString kConfig = QStringLiteral("Settings\\Configuration");

// A profile that names no real port: a start-up test never opens the computer's serial lines.
QString ProfileWithoutLink()
{
    const QString path = apptest::FreshProfile();
    Profile().WriteProfileString(kComm, QStringLiteral("ComPort"), QStringLiteral("NUL:"));
    Profile().Sync();
    return path;
}

// Counts the times a file is written: the store writes a new file and renames it over the old.
// The creations are watched as well, since the kernel merges identical events that follow each
// other unread.
class CFileWrites
{
public:
    explicit CFileWrites(const QString& path) : m_name(QFileInfo(path).fileName().toLocal8Bit())
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            inotify_add_watch(m_fd, QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                              IN_MOVED_TO | IN_CREATE);
    }
    ~CFileWrites()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CFileWrites(const CFileWrites&) = delete;
    CFileWrites& operator=(const CFileWrites&) = delete;

    bool IsWatching() const { return m_fd >= 0; }

    // The writes since the last call.
    int Take()
    {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if ((event->mask & IN_MOVED_TO) && event->len > 0 && m_name == event->name)
                    ++count;
                p += sizeof(inotify_event) + event->len;
            }
        }
        return count;
    }

private:
    QByteArray m_name;
    int m_fd = -1;
};

// Runs the application until the user closes its window, once it is shown and laid out (the bar
// state holds the size of the central area); change runs just before the close.
int RunAndClose(CKYDataMgr& dataMgr, const std::function<void(CVelmorantApp&)>& change = {})
{
    CVelmorantApp app(dataMgr);
    QTimer::singleShot(0, &app, [&] {
        QMainWindow* window = app.GetMainWnd();
        if (!window)
            return;
        if (!QTest::qWaitForWindowExposed(window))
            qWarning("the main window was not shown");
        QCoreApplication::processEvents();
        if (change) {
            change(app);
            QCoreApplication::processEvents();
        }
        window->close();
    });
    return app.Run();
}
} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void startsAndWritesEverySetting();
    void runEndsWhenTheMainWindowCloses();
    void linkFromTheSettings_data();
    void linkFromTheSettings();
    void aboutBoxShowsTheVersion();
    void settingsWrittenOnlyWhenChanged();
    void terminationSignalClosesTheProgram_data();
    void terminationSignalClosesTheProgram();

private:
    kyemu::Emulator m_emu{kyemu::Preset::Small};
    vm::test::CScopedFakeUi m_ui;
};

void TestStartup::initTestCase()
{
    QString error;
    QVERIFY2(m_emu.StartUdp(&error), qPrintable(error));
}

void TestStartup::init()
{
    m_ui->shown.clear();
}

void TestStartup::startsAndWritesEverySetting()
{
    const QString path = ProfileWithoutLink();
    CAppState state;
    CKYDataMgr dataMgr(state);
    CVelmorantApp app(dataMgr);
    QCOMPARE(theApp(), &app);
    QVERIFY(app.InitInstance());

    QVERIFY(app.GetMainWnd());
    QVERIFY(app.GetMainWnd()->isVisible());
    QCOMPARE(app.GetMainWnd()->windowTitle(), QStringLiteral("Velmorant - [Untitled]"));
    QCOMPARE(app.GetMode(), MODE_FILE);
    QVERIFY(!dataMgr.IsOpen());
    QVERIFY(app.Commands() && app.CommandGate());
    QVERIFY(app.Commands()->Action(ID_APP_ABOUT));
    QCOMPARE(GetValidationSink(), static_cast<IValidationSink*>(&app.Services()));
    const bool bTahoma = QFontDatabase::families().contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive);
    QCOMPARE(app.GetAppFont().family(), bTahoma ? QStringLiteral("Tahoma") : QApplication::font().family());
    QCOMPARE(app.GetAppFont().pointSizeF(), 12.5);
    QVERIFY(app.GetAppFont().bold());
    QVERIFY(m_ui->shown.isEmpty());

    // Start-up has already written every value, the defaults included.
    {
        const CProfile disk(path);
        QCOMPARE(apptest::StoredIn(disk, kComm, QStringLiteral("BaudRate")), QStringLiteral("38400"));
        QCOMPARE(apptest::StoredIn(disk, kStartup, QStringLiteral("AutoConnect")), QStringLiteral("1"));
        QCOMPARE(apptest::StoredIn(disk, kConfig, QStringLiteral("VisibleTrunks")), QStringLiteral("999"));
        QVERIFY(disk.HasKey(QStringLiteral("Keyvaro\\Configuration"), QStringLiteral("NumIntercoms")));
    }

    // A value changed while the program runs reaches the file at exit.
    app.Settings().ConfirmExit = false;
    app.GetMainWnd()->close();
    QVERIFY(!app.GetMainWnd()->isVisible());
    QCOMPARE(app.ExitInstance(), 0);
    QVERIFY(!app.GetMainWnd());
    QVERIFY(!app.Commands());
    const CProfile disk(path);
    QCOMPARE(apptest::StoredIn(disk, kStartup, QStringLiteral("ConfirmExit")), QStringLiteral("0"));
}

void TestStartup::runEndsWhenTheMainWindowCloses()
{
    const QString path = ProfileWithoutLink();
    CAppState state;
    CKYDataMgr dataMgr(state);
    CVelmorantApp app(dataMgr);
    bool closed = false;
    // The user closes the window once the event loop runs.
    QTimer::singleShot(0, this, [&] {
        if (QMainWindow* window = app.GetMainWnd()) {
            app.Settings().VisibleIntercoms = 12;
            closed = window->close();
        }
    });
    QCOMPARE(app.Run(), 0);
    QVERIFY(closed);
    QVERIFY(!app.GetMainWnd());
    const CProfile disk(path);
    QCOMPARE(apptest::StoredIn(disk, kConfig, QStringLiteral("VisibleIntercoms")), QStringLiteral("12"));
}

void TestStartup::linkFromTheSettings_data()
{
    QTest::addColumn<QString>("comPort");
    QTest::addColumn<QString>("host"); // "<udp>" is the emulator's address
    QTest::addColumn<int>("autoConnect");
    QTest::addColumn<bool>("open");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("message");

    QTest::newRow("NET: auto-connect") << "NET:"
                                       << "<udp>" << 1 << true << int(MODE_CONNECTING) << "";
    QTest::newRow("net: auto-connect") << "net:"
                                       << "<udp>" << 1 << true << int(MODE_CONNECTING) << "";
    QTest::newRow("NET: no auto-connect") << "NET:"
                                          << "<udp>" << 0 << true << int(MODE_FILE) << "";
    QTest::newRow("NUL: auto-connect") << "NUL:"
                                       << "" << 1 << false << int(MODE_FILE) << "";
    QTest::newRow("unresolvable host")
        << "NET:"
        << "keyvaro.invalid" << 1 << false << int(MODE_FILE) << "Could not resolve host.";
    QTest::newRow("missing device") << "/dev/no-such-keyvaro-tty"
                                    << "" << 1 << false << int(MODE_FILE)
                                    << "Could not open the specified COM port.";
}

void TestStartup::linkFromTheSettings()
{
    QFETCH(QString, comPort);
    QFETCH(QString, host);
    QFETCH(int, autoConnect);
    QFETCH(bool, open);
    QFETCH(int, mode);
    QFETCH(QString, message);

    if (host == QLatin1String("<udp>"))
        host = m_emu.UdpAddress();
    apptest::FreshProfile();
    Profile().WriteProfileString(kComm, QStringLiteral("ComPort"), comPort);
    Profile().WriteProfileString(kComm, QStringLiteral("IPAddress"), host);
    Profile().WriteProfileInt(kStartup, QStringLiteral("AutoConnect"), autoConnect);
    m_emu.ClearRequests();

    CAppState state;
    CKYDataMgr dataMgr(state);
    {
        LinkTiming timing;
        timing.goodbyeWaitMs = 300;
        dataMgr.SetTiming(timing);
    }
    CVelmorantApp app(dataMgr);
    // A link that cannot be opened does not stop the start-up.
    QVERIFY(app.InitInstance());
    QCOMPARE(dataMgr.IsOpen(), open);
    QCOMPARE(static_cast<int>(app.GetMode()), mode);
    QCOMPARE(m_ui->Texts(), message.isEmpty() ? QStringList() : QStringList{message});
    if (open) {
        QVERIFY(app.IsNetLink());
        QVERIFY(dataMgr.IsUDPMode());
        QVERIFY(m_emu.WaitForRequest(kyemu::MT_UDP_OPEN_SESSION, 3000));
    }
    QCOMPARE(app.ExitInstance(), 0);
    QVERIFY(!dataMgr.IsOpen());
}

void TestStartup::aboutBoxShowsTheVersion()
{
    CVersionInfo::SetOverride(QString::fromLatin1(CVersionInfo::BUILD_DATE), QStringLiteral("Jul  4 2026"));
    CAboutDlg dlg;
    CVersionInfo::ClearOverrides();
    QCOMPARE(dlg.windowTitle(), QStringLiteral("About Velmorant"));
    QCOMPARE(dlg.GetHelpId(), 102u);
    QCOMPARE(dlg.GetVersionLine(), QStringLiteral("Velmorant ") + QString::fromLatin1(vm::version::kText));
    QCOMPARE(dlg.GetLegalLine(), QStringLiteral("Varnholt"));
    QCOMPARE(dlg.GetBuildLine(), QStringLiteral("Build Date: Jul  4 2026"));
}

void TestStartup::settingsWrittenOnlyWhenChanged()
{
    const QString path = ProfileWithoutLink();
    Profile().WriteProfileInt(kStartup, QStringLiteral("ConfirmExit"), 0);
    Profile().Sync();
    CFileWrites writes(path);
    if (!writes.IsWatching())
        QSKIP("inotify is not available here");
    CAppState state;
    CKYDataMgr dataMgr(state);

    // A first start fills the profile: the settings, the frame's first values, the window's place.
    QCOMPARE(RunAndClose(dataMgr), 0);
    QCOMPARE(writes.Take(), 3);

    // Started again on what it wrote, the program writes nothing at all.
    QCOMPARE(RunAndClose(dataMgr), 0);
    QCOMPARE(writes.Take(), 0);

    // What the close and the exit save change goes to the disk in one write.
    QCOMPARE(RunAndClose(dataMgr,
                         [](CVelmorantApp& app) {
                             app.Settings().VisibleIntercoms = 12;
                             app.GetMainWnd()->showNormal();
                         }),
             0);
    QCOMPARE(writes.Take(), 1);
    const CProfile disk(path);
    QCOMPARE(apptest::StoredIn(disk, kConfig, QStringLiteral("VisibleIntercoms")), QStringLiteral("12"));
    QCOMPARE(apptest::StoredIn(disk, QStringLiteral("Windows\\Application"), QStringLiteral("Maximized")),
             QStringLiteral("0"));
}

void TestStartup::terminationSignalClosesTheProgram_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
}

void TestStartup::terminationSignalClosesTheProgram()
{
    QFETCH(int, signal);
    const QString path = apptest::FreshProfile();
    Profile().WriteProfileString(kComm, QStringLiteral("ComPort"), QStringLiteral("NET:"));
    Profile().WriteProfileString(kComm, QStringLiteral("IPAddress"), m_emu.UdpAddress());
    // The close would ask; the signal's close does not.
    Profile().WriteProfileInt(kStartup, QStringLiteral("ConfirmExit"), 1);
    Profile().Sync();
    m_emu.ClearRequests();

    struct sigaction before = {};
    QVERIFY(::sigaction(signal, nullptr, &before) == 0);
    CAppState state;
    CKYDataMgr dataMgr(state);
    CVelmorantApp app(dataMgr);
    bool bSignalled = false;
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    connect(&poll, &QTimer::timeout, this, [&] {
        if (!bSignalled && !m_emu.RequestsOfType(kyemu::MT_UDP_OPEN_SESSION).empty()) {
            bSignalled = true;
            app.Settings().VisibleIntercoms = 9;
            ::kill(::getpid(), signal);
        } else if (waited.elapsed() > 5000) {
            // Bounded: a program that ignores the signal is closed here and the test fails.
            app.Settings().ConfirmExit = false;
            if (app.GetMainWnd())
                app.GetMainWnd()->close();
        }
    });
    poll.start(10);
    QCOMPARE(app.Run(), 0);
    poll.stop();
    QVERIFY(bSignalled);
    QVERIFY2(waited.elapsed() < 5000, "the signal did not close the program");
    QCOMPARE(m_ui->Texts(), QStringList());

    // The goodbye under the open session, and the settings on the disk.
    const auto controls = m_emu.RequestsOfType(kyemu::MT_LINK_CONTROL_UDP);
    QVERIFY(!controls.empty());
    QCOMPARE(controls.back().payload, QByteArray(1, '\x1A'));
    QVERIFY(controls.back().address != 0xFFFF);
    const CProfile disk(path);
    QCOMPARE(apptest::StoredIn(disk, kConfig, QStringLiteral("VisibleIntercoms")), QStringLiteral("9"));
    QVERIFY(disk.HasKey(QStringLiteral("Windows\\Application"), QStringLiteral("Top")));

    // The handlers found before the run are back.
    struct sigaction current = {};
    QVERIFY(::sigaction(signal, nullptr, &current) == 0);
    QVERIFY(current.sa_handler == before.sa_handler);
}

VM_GUI_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
