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
#include <QMainWindow>
#include <QTest>
#include <QTimer>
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
    CKYDataMgr dataMgr;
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
    QCOMPARE(app.GetAppFont().family(), QStringLiteral("Tahoma"));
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
    CKYDataMgr dataMgr;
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

    CKYDataMgr dataMgr;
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

VM_GUI_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
