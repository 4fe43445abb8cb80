// The link configuration: which transport each ComPort opens, with which time-outs, the messages of
// the three open failures, the modes it leaves, and the settings it keeps and saves.
#include "common/fakeuiservices.h"
#include "kyemu/emulator.h"
#include "link/devicecomm.h"
#include "link/linkevents.h"
#include "link/transports/commserial.h"
#include "link/transports/commudp.h"
#include "platform/appstate.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "shell/linkconfig.h"
#include "support/apptestenv.h"
#include "ui/support/guitest.h"

#include <QTest>
#include <optional>

namespace {

// What kind of link Open was handed. None covers both an engine that was never given a link and a
// link of neither known type. The data table carries it as int, so the enum needs no meta-type
// registration.
enum class Transport
{
    None,
    Serial,
    Udp,
};

// The engine as the link configuration sees it, noting what it was handed before it opens as usual.
class CCapturingComm final : public CDEVICEComm
{
public:
    // The engine works on the same AppState object that the tests set and read, so the modes
    // checked after a call are the ones the engine saw.
    CCapturingComm() : CDEVICEComm(vm::test::AppState())
    {
        LinkTiming timing;
        timing.goodbyeWaitMs = 300;
        SetTiming(timing);
    }
    // Closing here, while the object is still a CCapturingComm, lets a virtual call made during
    // the close still reach the OnReply below. Once the base destructor runs, such a call would
    // end in the base class.
    ~CCapturingComm() override { Close(); }

    // Everything is noted before the base call, because the link is moved away there and the local
    // pointer is empty afterwards. The count goes up on entry, so it counts attempts, whatever the
    // base Open returns.
    bool Open(std::unique_ptr<CComm> link, CLinkNotices* notify, bool takeControl) override
    {
        ++opens;
        // Only the kind is reset for each attempt; timeouts and udpReadTimeout keep the values of
        // the last link of their own type.
        transport = Transport::None;
        // A dynamic_cast of a null pointer gives null, so an empty link falls through both
        // branches and stays None.
        if (const auto* serial = dynamic_cast<const CCommSerial*>(link.get())) {
            transport = Transport::Serial;
            timeouts = serial->GetTimeouts();
        } else if (const auto* udp = dynamic_cast<const CCommUDP*>(link.get())) {
            transport = Transport::Udp;
            udpReadTimeout = udp->GetReadTimeout();
        }
        activity = link ? link->GetActivitySink() : nullptr;
        sink = notify;
        // Read before the base Open runs, so it shows the mode the configuration had already
        // chosen by the time it handed over the link.
        udpMode = IsUDPMode();
        tookControl = takeControl;
        return CDEVICEComm::Open(std::move(link), notify, takeControl);
    }

    // Takes replies until none is left and then reports the batch as done. The contents are
    // dropped, since these tests look only at how the link was set up.
    void OnReply(CVelmorantDoc*) override
    {
        CDualMessage pair;
        while (TakeReply(pair)) {
        }
        ReplyDone();
    }

    int opens = 0;
    Transport transport = Transport::None;
    // Empty until a serial link arrives, which lets a test tell "no serial link" from time-outs
    // that are all zero.
    std::optional<SerialTimeouts> timeouts;
    // Stays -1 until a UDP link arrives.
    int udpReadTimeout = -1;
    // This pointer and sink are borrowed: the object behind them belongs to the fixture's m_sink
    // and must outlive the open link.
    ICommActivitySink* activity = nullptr;
    CLinkNotices* sink = nullptr;
    bool udpMode = false;
    bool tookControl = false;
};

const QString kComm = QStringLiteral("Settings\\Communication");

// Builds the full set from the two numbers that depend on the baud rate. For 9600 baud, with 2200
// and 10, both total constants become 2200 and the write multiplier 10; the other two fields are
// the same at every rate.
SerialTimeouts Expected(std::uint32_t readMs, std::uint32_t perByteMs)
{
    SerialTimeouts t;
    t.readInterval = 0xFFFFFFFF;
    t.readTotalMultiplier = 0;
    t.readTotalConstant = readMs;
    t.writeTotalMultiplier = perByteMs;
    t.writeTotalConstant = readMs;
    return t;
}

} // namespace

class TestLinkConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void configure_data();
    void configure();
    void serialTimeoutsByBaud_data();
    void serialTimeoutsByBaud();
    void udpLinkReachesTheEmulator();
    void reconfigureClosesTheOldLink();
    void failedOpenKeepsTheAppliedSettings();

private:
    bool Configure(CCapturingComm& comm, const QString& port, int baud, const QString& host);

    // Started once and shared by all tests, so requests heard in one test are still there in the
    // next unless cleared.
    kyemu::Emulator m_emu{kyemu::Preset::Small};
    vm::test::CScopedFakeUi m_ui;
    // Freed only in cleanupTestCase. Each engine is a local of its test function and so is closed
    // before that.
    std::unique_ptr<CLinkNotices> m_sink;
    CSettings m_settings;
    // Counts the calls of the save callback that Configure passes in.
    int m_saves = 0;
};

// If either emulator fails to start, Qt Test skips the test functions, as none of them could be
// trusted without it.
void TestLinkConfig::initTestCase()
{
    QString error;
    QVERIFY2(m_emu.StartSerial(&error), qPrintable(error));
    QVERIFY2(m_emu.StartUdp(&error), qPrintable(error));
    m_sink = std::make_unique<CLinkNotices>();
}

void TestLinkConfig::cleanupTestCase()
{
    m_emu.Stop();
    m_sink.reset();
}

// Runs before each test function and each data row. AppState outlives the single test, so without
// the reset a row that ends in MODE_CONNECTING with the net flag set would colour the next one.
void TestLinkConfig::init()
{
    apptest::FreshProfile();
    m_ui->shown.clear();
    m_saves = 0;
    m_settings = CSettings();
    vm::test::AppState().SetMode(MODE_FILE);
    vm::test::AppState().SetNetLink(false);
}

// Makes a new CLinkConfig for each call, so whatever carries over between two calls lives in comm,
// m_settings, AppState or the profile. The config is gone on return while the link stays open in
// comm.
bool TestLinkConfig::Configure(CCapturingComm& comm, const QString& port, int baud, const QString& host)
{
    CLinkConfig config(comm, m_settings, vm::test::AppState(), [this] {
        ++m_saves;
        return m_settings.SaveSettings(CProfile::Instance());
    });
    // One object serves as both sinks; configure() checks that each reaches the link or the
    // engine.
    config.SetEventSinks(m_sink.get(), m_sink.get());
    return config.ConfigureComm(port, baud, host, 5000, 5001);
}

// The rows share one rule for the mode: an opened link turns online into connecting and leaves
// file and connecting as they are, while "NUL:" and each failure end in MODE_FILE. The net flag is
// expected only where a "NET:" link opened.
void TestLinkConfig::configure_data()
{
    QTest::addColumn<QString>("port"); // "<pty>" is the emulator's terminal
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("host"); // "<udp>" is the emulator's address
    QTest::addColumn<int>("startMode");
    QTest::addColumn<bool>("linked");
    QTest::addColumn<int>("transport");
    QTest::addColumn<int>("endMode");
    QTest::addColumn<bool>("net");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("icon");

    const int none = static_cast<int>(Transport::None);
    const int serial = static_cast<int>(Transport::Serial);
    const int udp = static_cast<int>(Transport::Udp);
    // The icon is compared only in rows with a message, so in the silent rows this value is just a
    // filler.
    const int plain = static_cast<int>(MsgIcon::None);
    const int warn = static_cast<int>(MsgIcon::Exclamation);
    const QString openFailed = QStringLiteral("Could not open the specified COM port.");
    const QString baudFailed = QStringLiteral("Could not select the specified baud rate.");
    const QString noHost = QStringLiteral("Could not resolve host.");

    // "NUL:" gives no link but is no failure either: the result is false, yet no message appears.
    // The lower-case row below shows that the case of the name does not matter.
    QTest::newRow("NUL:") << "NUL:" << 38400 << "" << int(MODE_FILE) << false << none << int(MODE_FILE)
                          << false << "" << plain;
    QTest::newRow("nul: while online") << "nul:" << 38400 << "" << int(MODE_ONLINE) << false << none
                                       << int(MODE_FILE) << false << "" << plain;
    QTest::newRow("NET:") << "NET:" << 38400 << "<udp>" << int(MODE_FILE) << true << udp << int(MODE_FILE)
                          << true << "" << plain;
    QTest::newRow("net: while online") << "net:" << 38400 << "<udp>" << int(MODE_ONLINE) << true << udp
                                       << int(MODE_CONNECTING) << true << "" << plain;
    // A failed link leaves the stored one (here the default serial port) as the link to use.
    QTest::newRow("NET: unresolvable") << "NET:" << 38400 << "keyvaro.invalid" << int(MODE_CONNECTING)
                                       << false << none << int(MODE_FILE) << false << noHost << plain;
    // An empty host gets the same message as a name that does not resolve.
    QTest::newRow("NET: no host") << "NET:" << 38400 << "" << int(MODE_ONLINE) << false << none
                                  << int(MODE_FILE) << false << noHost << plain;
    QTest::newRow("missing device") << "/dev/no-such-keyvaro-tty" << 38400 << "" << int(MODE_ONLINE) << false
                                    << none << int(MODE_FILE) << false << openFailed << warn;
    QTest::newRow("not a port name") << "LPT1:" << 38400 << "" << int(MODE_FILE) << false << none
                                     << int(MODE_FILE) << false << openFailed << warn;
    QTest::newRow("pty") << "<pty>" << 38400 << "" << int(MODE_FILE) << true << serial << int(MODE_FILE)
                         << false << "" << plain;
    QTest::newRow("pty while online") << "<pty>" << 9600 << "" << int(MODE_ONLINE) << true << serial
                                      << int(MODE_CONNECTING) << false << "" << plain;
    QTest::newRow("pty while connecting") << "<pty>" << 19200 << "" << int(MODE_CONNECTING) << true << serial
                                          << int(MODE_CONNECTING) << false << "" << plain;
    // The terminal exists, so the message is about the baud rate and not the port. The engine is
    // still never handed the link.
    QTest::newRow("pty refuses 12345 baud") << "<pty>" << 12345 << "" << int(MODE_ONLINE) << false << none
                                            << int(MODE_FILE) << false << baudFailed << warn;
    QTest::newRow("pty refuses 0 baud") << "<pty>" << 0 << "" << int(MODE_FILE) << false << none
                                        << int(MODE_FILE) << false << baudFailed << warn;
}

void TestLinkConfig::configure()
{
    QFETCH(QString, port);
    QFETCH(int, baud);
    QFETCH(QString, host);
    QFETCH(int, startMode);
    QFETCH(bool, linked);
    QFETCH(int, transport);
    QFETCH(int, endMode);
    QFETCH(bool, net);
    QFETCH(QString, message);
    QFETCH(int, icon);

    // The placeholders are replaced in the fetched variables themselves, so the stored settings
    // are later compared with the real path and address.
    if (port == QLatin1String("<pty>"))
        port = m_emu.SerialPath();
    if (host == QLatin1String("<udp>"))
        host = m_emu.UdpAddress();
    vm::test::AppState().SetMode(static_cast<AppMode>(startMode));

    CCapturingComm comm;
    QCOMPARE(Configure(comm, port, baud, host), linked);
    QCOMPARE(comm.IsOpen(), linked);
    // A failed row expects 0: the failure is found before the engine is called, not reported by
    // it.
    QCOMPARE(comm.opens, linked ? 1 : 0);
    QCOMPARE(static_cast<int>(comm.transport), transport);
    QCOMPARE(static_cast<int>(vm::test::AppState().GetMode()), endMode);
    QCOMPARE(vm::test::AppState().IsNetLink(), net);
    if (message.isEmpty()) {
        // Any message at all fails the row, and the texts shown are printed joined by "|".
        QVERIFY2(m_ui->shown.isEmpty(), qPrintable(m_ui->Texts().join(QLatin1Char('|'))));
    } else {
        QCOMPARE(m_ui->Texts(), QStringList{message});
        QCOMPARE(static_cast<int>(m_ui->shown.at(0).icon), icon);
        QCOMPARE(m_ui->shown.at(0).buttons, MsgButtons::Ok);
    }
    // These fields are filled in by Open, so they mean something only when a link was handed over.
    if (linked) {
        QVERIFY(comm.tookControl);
        QCOMPARE(comm.udpMode, transport == static_cast<int>(Transport::Udp));
        QCOMPARE(comm.sink, static_cast<CLinkNotices*>(m_sink.get()));
        QCOMPARE(comm.activity, static_cast<ICommActivitySink*>(m_sink.get()));
    }
    // A link that opened, or "NUL:", is the stored link now, in memory and in the profile; a failed
    // one leaves the link stored before (the defaults of the fresh profile).
    const bool bStored = linked || port.compare(QLatin1String("NUL:"), Qt::CaseInsensitive) == 0;
    // For "pty refuses 12345 baud" nothing new is stored, so "COM1:", 38400 and an empty host are
    // expected. For "nul: while online" the port is stored as "nul:", in the spelling given.
    const QString storedPort = bStored ? port : QStringLiteral("COM1:");
    const QString storedHost = bStored ? host : QString();
    // One save is expected in every row, the failed ones included.
    QCOMPARE(m_saves, 1);
    QCOMPARE(m_settings.ComPort, storedPort);
    QCOMPARE(m_settings.BaudRate, bStored ? baud : 38400);
    QCOMPARE(m_settings.IPAddress, storedHost);
    QCOMPARE(CProfile::Instance().GetProfileString(kComm, QStringLiteral("ComPort")), storedPort);
    QCOMPARE(CProfile::Instance().GetProfileString(kComm, QStringLiteral("IPAddress")), storedHost);
}

// The values do not all scale with the rate: the read time halves from 9600 to 19200 baud and then
// stays at 1100, while the time per byte keeps falling.
void TestLinkConfig::serialTimeoutsByBaud_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("readMs");
    QTest::addColumn<int>("perByteMs");

    QTest::newRow("9600") << 9600 << 2200 << 10;
    QTest::newRow("19200") << 19200 << 1100 << 5;
    QTest::newRow("38400") << 38400 << 1100 << 2;
}

void TestLinkConfig::serialTimeoutsByBaud()
{
    QFETCH(int, baud);
    QFETCH(int, readMs);
    QFETCH(int, perByteMs);

    // Cleared before the link opens, so that the wait at the end can be met only by a request that
    // comes after this point.
    m_emu.ClearRequests();
    CCapturingComm comm;
    QVERIFY(Configure(comm, m_emu.SerialPath(), baud, QString()));
    QVERIFY(comm.timeouts.has_value());
    QCOMPARE(*comm.timeouts,
             Expected(static_cast<std::uint32_t>(readMs), static_cast<std::uint32_t>(perByteMs)));
    // The link runs: the emulator hears the connect poll.
    QVERIFY(m_emu.WaitForRequest(kyemu::MT_LINK_CONTROL, 3000));
}

void TestLinkConfig::udpLinkReachesTheEmulator()
{
    m_emu.ClearRequests();
    CCapturingComm comm;
    QVERIFY(Configure(comm, QStringLiteral("NET:"), 38400, m_emu.UdpAddress()));
    // Taken from the link as it was handed over, before the engine could touch it.
    QCOMPARE(comm.udpReadTimeout, 1000);
    QVERIFY(m_emu.WaitForRequest(kyemu::MT_UDP_OPEN_SESSION, 3000));
    // UDPTxPort and UDPRxPort are stored only.
    QCOMPARE(m_settings.UDPRxPort, 5001);
}

// One engine goes through five configurations, so each call starts from what the last one left,
// open or closed.
void TestLinkConfig::reconfigureClosesTheOldLink()
{
    CCapturingComm comm;
    QVERIFY(Configure(comm, m_emu.SerialPath(), 38400, QString()));
    QVERIFY(comm.IsOpen());
    // The same terminal again: the old link let go of it first.
    QVERIFY(Configure(comm, m_emu.SerialPath(), 19200, QString()));
    QCOMPARE(comm.opens, 2);
    // "NUL:" returns false and also closes the serial link that was running.
    QVERIFY(!Configure(comm, QStringLiteral("NUL:"), 19200, QString()));
    QVERIFY(!comm.IsOpen());
    QVERIFY(Configure(comm, QStringLiteral("NET:"), 19200, m_emu.UdpAddress()));
    // The UDP link opened just before is closed even though nothing replaces it; a failed change
    // does not fall back to the old link.
    QVERIFY(!Configure(comm, QStringLiteral("/dev/no-such-keyvaro-tty"), 19200, QString()));
    QVERIFY(!comm.IsOpen());
}

void TestLinkConfig::failedOpenKeepsTheAppliedSettings()
{
    // The link that worked is stored.
    CCapturingComm comm;
    // 19200 differs both from the default 38400 and from the 9600 of the failing call, so the
    // checks below can tell which of the three was kept.
    QVERIFY(Configure(comm, QStringLiteral("NET:"), 19200, m_emu.UdpAddress()));
    // Values applied on other pages but not saved yet must survive a failed link; the link's own
    // settings go back to the stored link.
    m_settings.AllowMemoryPeek = true;
    m_settings.ConfirmExit = false;
    m_settings.StandbyIP = QStringLiteral("127.0.0.7");
    QVERIFY(!Configure(comm, QStringLiteral("COM250:"), 9600, QStringLiteral("127.0.0.5")));
    QVERIFY(!comm.IsOpen());
    QVERIFY(m_settings.AllowMemoryPeek);
    QVERIFY(!m_settings.ConfirmExit);
    QCOMPARE(m_settings.StandbyIP, QStringLiteral("127.0.0.7"));
    QCOMPARE(m_settings.ComPort, QStringLiteral("NET:"));
    QCOMPARE(m_settings.BaudRate, 19200);
    QCOMPARE(m_settings.IPAddress, m_emu.UdpAddress());
    // The flag follows the stored link, which is "NET:" again, and not whether a link is open.
    QVERIFY(vm::test::AppState().IsNetLink());

    // A fresh object read from the profile shows that the failed call also saved: the three values
    // changed above were only in memory until then.
    CSettings reloaded;
    reloaded.LoadSettings(CProfile::Instance());
    QVERIFY(reloaded.AllowMemoryPeek);
    QVERIFY(!reloaded.ConfirmExit);
    QCOMPARE(reloaded.StandbyIP, QStringLiteral("127.0.0.7"));
    QCOMPARE(reloaded.ComPort, QStringLiteral("NET:"));
    QCOMPARE(reloaded.BaudRate, 19200);
    QCOMPARE(reloaded.IPAddress, m_emu.UdpAddress());
}

VM_GUI_TEST_MAIN(TestLinkConfig)
#include "tst_linkconfig.moc"
