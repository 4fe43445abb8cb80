// The Configuration sheet against fakes of the application: what each page offers, what OK writes
// back, and when the sheet stays open.
#include "common/fakeuiservices.h"
#include "common/testenv.h"
#include "model/keyvaroconfig.h"
#include "platform/settings.h"
#include "shell/config/oppages.h"
#include "shell/config/preferencessheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace {

struct ConfigureCall
{
    QString port;
    int baud = 0;
    QString ip;
};

// The application the sheet talks to, recording what it is asked.
struct Fixture
{
    CSettings settings;
    CKeyvaroConfig config;
    CAppState state;
    // Empty until the sheet asks for a link, so it also tells whether the link was touched at all.
    std::optional<ConfigureCall> configured;
    bool bLinkOpens = true;
    int saves = 0;
    int nameRequests = 0;
    QStringList folders;
    bool bResolves = true;

    Fixture()
    {
        // The last page is remembered across sheets, so without the reset a test would open on the
        // page an earlier test left behind.
        CPreferencesSheet::ResetLastPage();
        settings.ComPort = QStringLiteral("COM1:");
        settings.BaudRate = 9600;
    }

    // The callbacks capture this fixture by pointer, so it has to outlive every sheet made from
    // the context. Tests that need another callback change their copy before building the sheet.
    PreferencesContext Context()
    {
        PreferencesContext c;
        c.pSettings = &settings;
        c.pConfig = &config;
        c.pState = &state;
        c.configureComm = [this](const QString& port, int baud, const QString& ip, std::uint16_t,
                                 std::uint16_t) {
            configured = ConfigureCall{port, baud, ip};
            // Records the call first, then answers. "NUL:" never opens, in any letter case, even
            // with bLinkOpens set; the sheet has to tell this wanted absence of a link from a
            // failure.
            return bLinkOpens && port.compare(QLatin1String("NUL:"), Qt::CaseInsensitive) != 0;
        };
        // The comma counts the call and then returns true, so saving always succeeds here.
        c.saveSettings = [this] { return ++saves, true; };
        c.requestNamesAndAlphas = [this] { ++nameRequests; };
        c.optionsChanged = [] { return false; };
        c.setFolder = [this](FolderKind, const QString& folder) { folders.append(folder); };
        c.resolveHost = [this](const QString& host, std::uint32_t& address) {
            // With bResolves false the lookup is not even started, so a test of a failing host
            // needs no name server and no waiting.
            return bResolves && CPreferencesSheet::ResolveHostBounded(host, address);
        };
        // No devices by default, which keeps the list of types the same on every machine.
        c.serialDevices = [] { return QStringList(); };
        return c;
    }
};

// A sheet shown offscreen on the page given.
struct ShownSheet
{
    // Shows the sheet before switching pages, so the page it opens on is built as well as the one
    // asked for. With a fresh fixture that is the General page, number 0.
    explicit ShownSheet(Fixture& f, int page = 0) : sheet(f.Context())
    {
        sheet.show();
        sheet.SetActivePage(page);
    }
    CPreferencesSheet sheet;
    COPPageComm& Comm() { return *sheet.GetCommPage(); }
    COPPageAdvanced& Advanced() { return *sheet.GetAdvancedPage(); }
};

QStringList Items(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

} // namespace

class TestPreferencesSheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void generalOffers_data()
    {
        QTest::addColumn<QString>("comPort");
        QTest::addColumn<int>("baud");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("rates");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<bool>("network");
        // The fixed part of the type list. A stored port or rate that is not in its list is added
        // at the end, so the user's setting is still offered and selected.
        const QStringList base = {"COM1:", "COM2:", "COM3:", "COM4:", "NET:"};
        const QStringList rates = {"9600", "19.2K", "38.4K"};
        QTest::newRow("stored COM7: is a sixth type")
            << "COM7:" << 38400 << (base + QStringList{"COM7:"}) << "COM7:" << rates << "38.4K" << false;
        QTest::newRow("stored 4800 ends the rates")
            << "COM2:" << 4800 << base << "COM2:" << (rates + QStringList{"4800"}) << "4800" << false;
        // The stored "com3:" selects the existing entry and shows the list's spelling; it must not
        // become a sixth type.
        QTest::newRow("any case matches") << "com3:" << 19200 << base << "COM3:" << rates << "19.2K" << false;
        QTest::newRow("NET without colon is the network")
            << "net" << 9600 << base << "NET:" << rates << "9600" << true;
        QTest::newRow("a device path") << "/dev/ttyUSB0" << 9600 << (base + QStringList{"/dev/ttyUSB0"})
                                       << "/dev/ttyUSB0" << rates << "9600" << false;
    }
    void generalOffers()
    {
        QFETCH(QString, comPort);
        QFETCH(int, baud);
        QFETCH(QStringList, types);
        QFETCH(QString, type);
        QFETCH(QStringList, rates);
        QFETCH(QString, rate);
        QFETCH(bool, network);
        Fixture f;
        // The settings are changed before the sheet exists, because its pages take their first
        // values from them.
        f.settings.ComPort = comPort;
        f.settings.BaudRate = baud;
        ShownSheet s(f);
        QCOMPARE(Items(s.Comm().TypeCombo()), types);
        QCOMPARE(s.Comm().TypeCombo()->currentText(), type);
        QCOMPARE(Items(s.Comm().BaudCombo()), rates);
        QCOMPARE(s.Comm().BaudCombo()->currentText(), rate);
        // isHidden tells whether the widget itself was hidden, whatever its parents' state. The
        // host field and the baud box have to swap places: exactly one of them is offered.
        QCOMPARE(!s.Comm().HostEdit()->isHidden(), network);
        QCOMPARE(!s.Comm().BaudCombo()->isHidden(), !network);
    }

    void devicesPresentAreOffered()
    {
        Fixture f;
        PreferencesContext c = f.Context();
        c.serialDevices = [] { return QStringList{"/dev/ttyACM0", "/dev/ttyS0"}; };
        CPreferencesSheet sheet(c);
        sheet.show();
        // mid(5) skips the five fixed types and leaves only the devices the callback reported, in
        // the order given. Their presence must not change the selected port.
        QCOMPARE(Items(sheet.GetCommPage()->TypeCombo()).mid(5), (QStringList{"/dev/ttyACM0", "/dev/ttyS0"}));
        QCOMPARE(sheet.GetCommPage()->TypeCombo()->currentText(), QStringLiteral("COM1:"));
    }

    void typedHostNameBecomesConnectionName()
    {
        vm::test::CScopedFakeUi ui;
        Fixture f;
        f.settings.ComPort = QStringLiteral("NET:");
        f.settings.IPAddress = QStringLiteral("10.1.1.1");
        ShownSheet s(f);
        QTest::keyClicks(s.Comm().HostEdit(), QString()); // focus only
        // The stored address is cleared first, as typing would otherwise add to it. keyClicks
        // sends real key events, which make a line edit emit textEdited; setText does not.
        s.Comm().HostEdit()->clear();
        QTest::keyClicks(s.Comm().HostEdit(), QStringLiteral("localhost"));
        QCOMPARE(s.Comm().NameEdit()->text(), QStringLiteral("localhost"));
        s.sheet.accept();
        QCOMPARE(s.sheet.result(), int(QDialog::Accepted));
        // The typed name is kept as the connection name, while the settings and the link get the
        // address it resolved to.
        QCOMPARE(f.settings.IPAddress, QStringLiteral("127.0.0.1"));
        QCOMPARE(f.settings.ConnectionName, QStringLiteral("localhost"));
        QCOMPARE(f.settings.StandbyIP, QStringLiteral("0.0.0.0"));
        // The optional has to be checked before the next lines dereference it.
        QVERIFY(f.configured);
        QCOMPARE(f.configured->port, QStringLiteral("NET:"));
        QCOMPARE(f.configured->ip, QStringLiteral("127.0.0.1"));
        QCOMPARE(s.sheet.GetLinkOutcome(), LinkOutcome::Opened);
        QVERIFY(ui->shown.isEmpty());
    }

    // An unresolvable host or a network link without a name: the message, no link change, and
    // the sheet stays open; the options were stored all the same.
    void invalidHostKeepsSheetOpen_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("name");
        QTest::newRow("unresolved") << "no-such-host.invalid"
                                    << "x";
        QTest::newRow("no connection name") << "127.0.0.1"
                                            << "";
    }
    void invalidHostKeepsSheetOpen()
    {
        QFETCH(QString, host);
        QFETCH(QString, name);
        vm::test::CScopedFakeUi ui;
        Fixture f;
        f.bResolves = false;
        f.settings.ComPort = QStringLiteral("NET:");
        f.settings.IPAddress = QStringLiteral("127.0.0.1");
        // Starts as true so that the cleared box leaves a visible trace: it is false at the end
        // although the host was refused.
        f.settings.AutoConnect = true;
        ShownSheet s(f);
        s.Comm().HostEdit()->setText(host);
        s.Comm().NameEdit()->setText(name);
        s.sheet.findChild<QCheckBox*>(QStringLiteral("autoConnect"))->setChecked(false);
        s.sheet.accept();
        QVERIFY(s.sheet.isVisible());
        // Comparing the whole list also proves that the message came up only once.
        QCOMPARE(ui->Texts(), QStringList{QStringLiteral("Host name is invalid.")});
        QCOMPARE(ui->shown.first().helpId, 2440u);
        QVERIFY(!f.configured);
        QCOMPARE(f.settings.IPAddress, QStringLiteral("127.0.0.1"));
        QVERIFY(!f.settings.AutoConnect);
    }

    void linkOutcome_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("port");
        QTest::addColumn<LinkOutcome>("outcome");
        QTest::addColumn<QString>("name");
        // The link callback returns false here as in the "COM3:" row, yet the outcome differs and
        // the new connection name is stored.
        QTest::newRow("NUL: asks for no link") << "NUL:" << true << "NUL:" << LinkOutcome::NoLink << "ky-a";
        // When the port fails the sheet still closes as accepted, but the connection name stays
        // "old".
        QTest::newRow("a port that fails") << "COM3:" << false << "COM3:" << LinkOutcome::Failed << "old";
        QTest::newRow("NET typed without colon") << "net" << true << "NET:" << LinkOutcome::Opened << "ky-a";
        QTest::newRow("a typed device")
            << "/dev/ttyUSB3" << true << "/dev/ttyUSB3" << LinkOutcome::Opened << "ky-a";
    }
    void linkOutcome()
    {
        QFETCH(QString, type);
        QFETCH(bool, opens);
        QFETCH(QString, port);
        QFETCH(LinkOutcome, outcome);
        QFETCH(QString, name);
        vm::test::CScopedFakeUi ui;
        Fixture f;
        f.bLinkOpens = opens;
        f.settings.IPAddress = QStringLiteral("127.0.0.1");
        f.settings.ConnectionName = QStringLiteral("old");
        ShownSheet s(f);
        // setEditText stands for a type the user enters by hand, which need not be in the list.
        // "net" has to reach the link as "NET:", while a device path goes through as typed.
        s.Comm().TypeCombo()->setEditText(type);
        s.Comm().NameEdit()->setText(QStringLiteral("ky-a"));
        s.sheet.accept();
        QCOMPARE(s.sheet.result(), int(QDialog::Accepted));
        QVERIFY(f.configured);
        QCOMPARE(f.configured->port, port);
        QCOMPARE(f.configured->baud, 9600);
        QCOMPARE(s.sheet.GetLinkOutcome(), outcome);
        QCOMPARE(f.settings.ConnectionName, name);
    }

    void searchFillsTheUnit()
    {
        Fixture f;
        f.settings.ComPort = QStringLiteral("NET:");
        PreferencesContext c = f.Context();
        QString asked;
        // The host goes both ways: it arrives holding the name now on the page and leaves holding
        // the chosen unit's. Returning true stands for the user accepting the search.
        c.searchNetwork = [&](QWidget*, QString& host, QString& address, QString& partner) {
            asked = host;
            host = QStringLiteral("ky-north");
            address = QStringLiteral("127.0.0.11");
            partner = QStringLiteral("127.0.0.12");
            return true;
        };
        CPreferencesSheet sheet(c);
        sheet.show();
        sheet.GetCommPage()->NameEdit()->setText(QStringLiteral("before"));
        QTest::mouseClick(sheet.findChild<QWidget*>(QStringLiteral("search")), Qt::LeftButton);
        QCOMPARE(asked, QStringLiteral("before"));
        // The search only fills the page; the settings are checked after OK. The partner's address
        // ends up as StandbyIP.
        sheet.accept();
        QCOMPARE(f.settings.IPAddress, QStringLiteral("127.0.0.11"));
        QCOMPARE(f.settings.ConnectionName, QStringLiteral("ky-north"));
        QCOMPARE(f.settings.StandbyIP, QStringLiteral("127.0.0.12"));
    }

    void onlineKeepsTheKeyvaroFlags_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("editable");
        // Being online is the one state of the three that locks the flags; while still connecting
        // they can be edited.
        QTest::newRow("online") << int(MODE_ONLINE) << false;
        QTest::newRow("file") << int(MODE_FILE) << true;
        QTest::newRow("connecting") << int(MODE_CONNECTING) << true;
    }
    void onlineKeepsTheKeyvaroFlags()
    {
        QFETCH(int, mode);
        QFETCH(bool, editable);
        Fixture f;
        f.state.SetMode(static_cast<AppMode>(mode));
        // Set beforehand so the last check can show that OK does not lose a flag that was already
        // there.
        f.config.SetFlags(CKeyvaroConfig::NewKeyvaro);
        ShownSheet s(f, 1);
        QCOMPARE(s.Advanced().NamesCheck()->isEnabled(), editable);
        QCOMPARE(s.Advanced().OptionsCheck()->isEnabled(), editable);
        // Even a box changed behind the page's back is not written online.
        s.Advanced().OptionsCheck()->setChecked(true);
        s.sheet.accept();
        // The box was checked in all three modes, so the flag should appear exactly where editing
        // is allowed. Online, the sheet has to skip the write, not just disable the box.
        QCOMPARE(f.config.HasFlag(CKeyvaroConfig::TksupvSupport), editable);
        QVERIFY(f.config.HasFlag(CKeyvaroConfig::NewKeyvaro));
    }

    // The visible counts: 1 to 31 intercoms, and only a count the user changed is written back.
    void visibleCounts()
    {
        Fixture f;
        // Both stored counts exceed what the configuration has, 10 intercoms and 40 trunks, so the
        // boxes show less than is stored. Writing the shown values back would turn 31 into 10 and
        // 999 into 40 on a plain OK.
        f.settings.VisibleIntercoms = 31;
        f.settings.VisibleTrunks = 999;
        f.config.SetNumIntercoms(10);
        f.config.SetNumTrunks(40);
        {
            ShownSheet s(f, 1);
            QCOMPARE(s.Advanced().IntercomsSpin()->value(), 10);
            QCOMPARE(s.Advanced().IntercomsSpin()->minimum(), 1);
            QCOMPARE(s.Advanced().IntercomsSpin()->maximum(), 31);
            QCOMPARE(s.Advanced().TrunksSpin()->value(), 40);
            s.sheet.accept();
        }
        QCOMPARE(f.settings.VisibleIntercoms, 31);
        QCOMPARE(f.settings.VisibleTrunks, 999);
        // A second sheet on the same fixture changes the intercoms alone; the trunks have to keep
        // 999, which shows that each count is tracked for itself.
        ShownSheet s(f, 1);
        s.Advanced().IntercomsSpin()->setValue(1);
        s.sheet.accept();
        QCOMPARE(f.settings.VisibleIntercoms, 1);
        QCOMPARE(f.settings.VisibleTrunks, 999);
    }

    void alphaSize()
    {
        Fixture f;
        f.config.SetFlags(CKeyvaroConfig::NewKeyvaro);
        // Starts at 6 so that the later fall to 4 is a real change.
        f.config.SetAlphaSize(6);
        ShownSheet s(f, 1);
        QComboBox* sizes = s.Advanced().AlphaSizeCombo();
        QCOMPARE(Items(sizes), (QStringList{"4", "6", "8", "8W"}));
        QCOMPARE(sizes->currentText(), QStringLiteral("6"));
        // Clearing the names box drops the size to 4 and locks it at once; the configuration is
        // checked only after OK, which also asks for the names and alphas once.
        s.Advanced().NamesCheck()->setChecked(false);
        QVERIFY(!sizes->isEnabled());
        QCOMPARE(sizes->currentText(), QStringLiteral("4"));
        s.sheet.accept();
        QCOMPARE(f.config.GetAlphaSize(), 4);
        QCOMPARE(f.nameRequests, 1);
        QVERIFY(!f.config.HasFlag(CKeyvaroConfig::NewKeyvaro));
    }

    // OK applies the pages that were shown: here the Directories page was never built.
    void onlyCreatedPagesApplied()
    {
        Fixture f;
        // Set to true so that a page that was never built would be caught if it wrote its unset
        // default over the setting.
        f.settings.AllowMemoryPeek = true;
        {
            ShownSheet s(f, 0);
            s.sheet.accept();
            QVERIFY(!s.sheet.GetAdvancedPage()->IsCreated());
            QVERIFY(!s.sheet.GetDirectoriesPage()->IsCreated());
        }
        QVERIFY(f.folders.isEmpty());
        QCOMPARE(f.nameRequests, 0);
        QVERIFY(f.settings.AllowMemoryPeek);
        QCOMPARE(CPreferencesSheet::LastPage(), 0);

        f.settings.SetupFileDirectory = QStringLiteral("/tmp/setups");
        ShownSheet s(f, 3);
        // Only the second folder is edited. OK still reports all three, the first with its stored
        // value, so the page passes on unchanged folders too.
        s.sheet.GetDirectoriesPage()->FolderEdit(1)->setText(QStringLiteral("/tmp/logs"));
        s.sheet.accept();
        QCOMPARE(f.folders.size(), 3);
        QCOMPARE(f.folders.at(0), QStringLiteral("/tmp/setups"));
        QCOMPARE(f.folders.at(1), QStringLiteral("/tmp/logs"));
        QVERIFY(f.configured); // the General page is built first, as the sheet opens on it
    }

    void reopensOnTheLastPage()
    {
        Fixture f;
        {
            ShownSheet s(f, 2);
            // Leaving with Cancel remembers the page as well.
            s.sheet.reject();
        }
        QCOMPARE(CPreferencesSheet::LastPage(), 2);
        CPreferencesSheet again(f.Context());
        again.show();
        QCOMPARE(again.GetActiveIndex(), 2);
        // The new sheet opens straight on page 2 without building the General page first, unlike a
        // sheet opened after a reset.
        QVERIFY(!again.GetCommPage()->IsCreated());
    }

    void allocInSecondsNeedsTheCapability()
    {
        Fixture f;
        ShownSheet s(f, 2);
        QVERIFY(!s.sheet.GetPreferencesPage()->Check(7)->isVisible());
        f.config.SetCapabilities(CKeyvaroConfig::MinSecTimeout);
        // A second sheet is opened once the capability is set. Page 2 has to be the active one in
        // both, since isVisible is also false for a widget on a page that is not shown.
        ShownSheet t(f, 2);
        QVERIFY(t.sheet.GetPreferencesPage()->Check(7)->isVisible());
        QVERIFY(t.sheet.GetPreferencesPage()->Check(7)->isEnabled());
    }

    // A resolver that does not answer costs the bounded wait, not the sheet; its late answer
    // changes nothing.
    void resolutionIsBounded()
    {
        // Shared and captured by value because the resolver may still be running after the call
        // has given up, and even after this test returns; a reference to a local would then
        // dangle.
        auto release = std::make_shared<std::atomic<bool>>(false);
        // An arbitrary marker: if the late answer were written through, it would no longer be 7.
        std::uint32_t address = 7;
        const bool bResolved = CPreferencesSheet::ResolveHostBounded(
            QStringLiteral("slow"), address, 20, [release](const QString&, std::uint32_t& a) {
                // Sleeps at most 500 times 10 ms, about five seconds, far longer than the bound
                // given, yet ends by itself if never released.
                for (int i = 0; i < 500 && !release->load(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                a = 0x01020304;
                return true;
            });
        // Lets the resolver finish soon instead of sleeping out its loop. It comes after the call,
        // so the answer is always late.
        release->store(true);
        QVERIFY(!bResolved);
        QCOMPARE(address, 7u);
        QVERIFY(CPreferencesSheet::ResolveHostBounded(QStringLiteral("127.0.0.9"), address));
        // The first octet is in the highest byte: 127 gives 0x7F and the final 9 is the lowest
        // byte.
        QCOMPARE(address, 0x7F000009u);
    }

    void presentSerialDevices()
    {
        QTemporaryDir dir;
        // Created out of order to show that the result is sorted. "tty0" matches none of the
        // wanted prefixes and is left out, while the bare "ttyS" counts although no number
        // follows.
        for (const char* name : {"ttyUSB1", "ttyS0", "ttyACM0", "tty0", "ttyS"}) {
            QFile file(dir.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QStringList found = CPreferencesSheet::PresentSerialDevices(dir.path());
        QCOMPARE(found, (QStringList{dir.filePath("ttyACM0"), dir.filePath("ttyS"), dir.filePath("ttyS0"),
                                     dir.filePath("ttyUSB1")}));
    }

    // Pictures of the pages for a look by eye; written only when asked for.
    void grabPages()
    {
        const QString folder = qEnvironmentVariable("VM_GRAB_DIR");
        if (folder.isEmpty())
            QSKIP("set VM_GRAB_DIR to write the pictures");
        Fixture f;
        f.settings.ComPort = QStringLiteral("NET:");
        f.config.SetFlags(CKeyvaroConfig::NewKeyvaro);
        // Makes the option that depends on this capability appear in the picture of page 2.
        f.config.SetCapabilities(CKeyvaroConfig::MinSecTimeout);
        ShownSheet s(f);
        for (int i = 0; i < 4; ++i) {
            s.sheet.SetActivePage(i);
            // Gives the event loop time to lay out and paint the page before it is grabbed.
            QTest::qWait(50);
            QVERIFY(s.sheet.grab().save(QStringLiteral("%1/page%2.png").arg(folder).arg(i)));
        }
    }
};

QTEST_MAIN(TestPreferencesSheet)
#include "tst_preferencessheet.moc"
