// A full upload against the Keyvaro emulator while one request of a kind meets one of the faults the
// emulator injects: the upload ends with a document equal to the Keyvaro's data, or with the user
// told that it could not be completed. Nothing the link loses on the way stays missing.
#include "common/fakeuiservices.h"
#include "common/testenv.h"
#include "kyemu/emulator.h"
#include "kyemu/emulatorpair.h"
#include "link/datamgrfakes.h"
#include "link/msgtypes.h"
#include "link/support/commio.h"
#include "link/support/setupmatch.h"
#include "model/keyvaroconfig.h"
#include "platform/profile.h"
#include "platform/settings.h"

#include <QTest>
#include <algorithm>
#include <memory>

using namespace dmtest;
using linktest::LinkEvent;

Q_DECLARE_METATYPE(kyemu::Fault)

namespace {

constexpr int kReadTimeoutMs = 150;
// Bounds of the scenario's waits: a fault costs at most a lost link and a new session.
constexpr int kConnectWaitMs = 5000;
constexpr int kUploadWaitMs = 15000;

LinkTiming TestTiming()
{
    LinkTiming t;
    t.pollTimeoutMs = 100;
    t.serialErrorPauseMs = 20;
    t.refusalRetryPauseMs = 20;
    t.updateStatusPauseMs = 20;
    t.goodbyeWaitMs = 200;
    t.sessionRefusedBackoffMs = 50;
    t.sessionRefusedBackoffMaxMs = 200;
    return t;
}

// A small Keyvaro whose intercom 0 has more PP alphas than one request carries.
kyemu::DeviceState UploadState()
{
    kyemu::DeviceState s = kyemu::MakeState(kyemu::Preset::Small);
    QStringList many;
    for (int i = 0; i < 130; ++i)
        many.append(QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0')));
    s.alphas[{0, 0}] = many;
    for (int ic = 1; ic < 4; ++ic) {
        for (const int code : {0, 1, 6, 8})
            s.alphas[{ic, code}] = {QStringLiteral("%1%2X").arg(code).arg(ic)};
    }
    return s;
}

// Something else in every kind of data an upload reads.
void ChangeSetup(kyemu::DeviceState& s)
{
    for (kyemu::Trunk& trunk : s.trunks) {
        trunk.end1.index = static_cast<std::uint16_t>(trunk.end1.index + 7);
        trunk.flags ^= kyemu::TRUNK_CASCADABLE;
    }
    for (kyemu::Intercom& intercom : s.intercoms) {
        intercom.name4 = QStringLiteral("N") + intercom.name4.left(3);
        intercom.name8 = QStringLiteral("NEW") + intercom.name8.left(5);
        intercom.baudIndex = intercom.baudIndex == 3 ? 2 : 3;
        intercom.comPort = intercom.comPort == 255 ? static_cast<std::uint8_t>(s.firstComPort) : 255;
    }
    for (kyemu::Group& group : s.groups)
        group.name = QStringLiteral("Chg ") + group.name.left(8);
    s.options.allocationTimeoutSeconds = static_cast<std::uint16_t>(s.options.allocationTimeoutSeconds + 180);
    s.options.autoClearAllocations ^= 1;
    for (auto& [key, names] : s.alphas) {
        for (QString& name : names)
            name = QStringLiteral("Z") + name.left(3);
    }
}

enum class Unit
{
    Serial,
    Udp,
    UdpPair,
};

// The program on one link to the emulator (or to an active/standby pair).
class CUploadRun
{
public:
    explicit CUploadRun(Unit unit) : m_unit(unit)
    {
        theKeyvaroConfig() = CKeyvaroConfig();
        theSettings() = CSettings();
        theSettings().IncludeAlphasInSetupFiles = true;
        CProfile::Instance().RemoveKey(QStringLiteral("Settings\\Configuration"), QString());
        if (unit == Unit::UdpPair)
            m_pair = std::make_unique<kyemu::EmulatorPair>(UploadState());
        else
            m_single = std::make_unique<kyemu::Emulator>(UploadState());
        dm.SetLinkHost(&host);
        dm.SetReplyShell(&shell);
        dm.SetTiming(TestTiming());
        // A refused message is taken as it is (the user's Ignore).
        frame.refusedAnswer = 0;
    }
    ~CUploadRun() { dm.Close(); }

    kyemu::Emulator& Active() { return m_pair ? m_pair->Active() : *m_single; }

    bool Connect()
    {
        QString error;
        host.SetMode(MODE_CONNECTING);
        bool opened = false;
        if (m_unit == Unit::Serial) {
            if (!m_single->StartSerial(&error))
                return false;
            auto link = linktest::OpenSerialTransport(m_single->SerialPath(), kReadTimeoutMs, &error);
            if (!link)
                return false;
            dm.SetUDPMode(false);
            opened = dm.Open(std::move(link), &sink, true);
        } else {
            if (m_pair ? !m_pair->Start(&error) : !m_single->StartUdp(&error))
                return false;
            auto link =
                linktest::OpenUdpTransport(Active().UdpAddress(), Active().UdpPort(), kReadTimeoutMs, &error);
            if (!link)
                return false;
            dm.SetUDPMode(true);
            opened = dm.Open(std::move(link), &sink, true);
        }
        return opened && QTest::qWaitFor([this] { return host.GetMode() == MODE_ONLINE; }, kConnectWaitMs) &&
               WaitIdle();
    }

    // Nothing pending, nothing on its way and every stored reply dispatched.
    bool WaitIdle()
    {
        return QTest::qWaitFor(
            [this] {
                return dm.CountPendingRequests() == 0 && dm.GetReplyCount() == 0 &&
                       dm.GetSessionState() == SESSION_READY;
            },
            kUploadWaitMs);
    }

    int UploadNotices(bool failures) const
    {
        return static_cast<int>(
            std::count_if(sink.Events().begin(), sink.Events().end(), [failures](const LinkEvent& e) {
                return e.kind == LinkEvent::Kind::Notification && e.id == UWM_UPLOAD_PROGRESS &&
                       (failures ? e.wParam < 0 : e.wParam == 0 && e.lParam == 0);
            }));
    }

    // The upload until it reports its end, or its failure.
    bool Upload()
    {
        const int ends = UploadNotices(false);
        dm.RequestFullUpload();
        return QTest::qWaitFor([&] { return UploadNotices(false) > ends || UploadNotices(true) > 0; },
                               kUploadWaitMs) &&
               WaitIdle();
    }

    linktest::CRecordingLinkSink sink;
    vm::test::CScopedFakeUi ui;
    CAppHost host;
    CFakeReplyShell shell;
    CVelmorantDoc doc;
    CKYDataMgr dm;
    CFakeMainFrame frame{dm, sink, &doc};

private:
    Unit m_unit;
    std::unique_ptr<kyemu::Emulator> m_single;
    std::unique_ptr<kyemu::EmulatorPair> m_pair;
};

// One request of each kind an upload sends.
const std::vector<std::pair<const char*, std::uint16_t>>& UploadRequests()
{
    static const std::vector<std::pair<const char*, std::uint16_t>> kinds = {
        {"names", kyemu::MT_GET_NAMES},         {"trunk defs", kyemu::MT_GET_TRUNK_DEFS},
        {"baud", kyemu::MT_GET_ICOM_BAUD},      {"ports", kyemu::MT_GET_ICOM_PORT},
        {"groups", kyemu::MT_GET_ICOM_GROUPS},  {"options 0", kyemu::MT_GET_OPTIONS_0},
        {"options 1", kyemu::MT_GET_OPTIONS_1},
    };
    return kinds;
}

struct FaultRow
{
    kyemu::Fault fault;
    int count;
};

} // namespace

Q_DECLARE_METATYPE(Unit)

class TestUploadFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void uploadSurvivesFault_data();
    void uploadSurvivesFault();
    void endlessRefusalTellsUser();
};

void TestUploadFaults::uploadSurvivesFault_data()
{
    QTest::addColumn<Unit>("unit");
    QTest::addColumn<kyemu::Fault>("fault");
    QTest::addColumn<int>("count");
    QTest::addColumn<std::uint16_t>("type");

    // Five refusals use up the link's resends and the user's question; five lost replies lose the
    // link; the session faults make the program open a new session (with the partner after a
    // handover).
    const std::vector<FaultRow> common = {
        {kyemu::Fault::Nak, 5},         {kyemu::Fault::Drop, 5},        {kyemu::Fault::Delay, 1},
        {kyemu::Fault::Duplicate, 1},   {kyemu::Fault::BadChecksum, 5}, {kyemu::Fault::Framing, 5},
        {kyemu::Fault::LostControl, 1},
    };
    const auto addRows = [](Unit unit, const char* link, const std::vector<FaultRow>& faults) {
        for (const FaultRow& row : faults) {
            for (const auto& [name, type] : UploadRequests()) {
                QTest::addRow("%s, %s x%d, %s", link, qPrintable(kyemu::FaultName(row.fault)), row.count,
                              name)
                    << unit << row.fault << row.count << type;
            }
        }
    };
    addRows(Unit::Udp, "udp", common);
    addRows(Unit::Udp, "udp", {{kyemu::Fault::UnknownSession, 1}});
    addRows(Unit::UdpPair, "udp pair", {{kyemu::Fault::Handover, 1}, {kyemu::Fault::Drop, 5}});
    addRows(Unit::Serial, "serial", common);
}

void TestUploadFaults::uploadSurvivesFault()
{
    QFETCH(Unit, unit);
    QFETCH(kyemu::Fault, fault);
    QFETCH(int, count);
    QFETCH(std::uint16_t, type);

    CUploadRun run(unit);
    QVERIFY(run.Connect());
    // The Keyvaro's setup changed since it was connected: only the upload brings the document up to
    // date.
    kyemu::Emulator& active = run.Active();
    active.Update(ChangeSetup);
    // Armed on the unit that answers the upload: its first request of the type meets the fault
    // (for the names that is the first block of intercom 0's PP alphas).
    active.ArmFault(type, fault, count, 2 * kReadTimeoutMs);
    QVERIFY(run.Upload());
    // A request that keeps costing the link its session is given up in the end, and the user told.
    if (run.UploadNotices(true) > 0)
        return;
    QCOMPARE(active.FaultsRemaining(type), 0);
    const QStringList differences = linktest::SetupDifferences(run.doc, run.Active().State(), true);
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QStringLiteral(", "))));
}

void TestUploadFaults::endlessRefusalTellsUser()
{
    CUploadRun run(Unit::Udp);
    QVERIFY(run.Connect());
    run.Active().ArmFault(kyemu::MT_GET_ICOM_GROUPS, kyemu::Fault::Nak, kyemu::FAULT_FOREVER);
    QVERIFY(run.Upload());
    QCOMPARE(run.UploadNotices(true), 1);
    QCOMPARE(run.sink.CountOf(UWM_UPLOAD_PROGRESS, UPLOAD_FAILED_REFUSED), 1);
    // Asked again a bounded number of times, each after the link's own resends and a question.
    const int asked = run.Active().Log().CountOfType(kyemu::MT_GET_ICOM_GROUPS);
    QCOMPARE(asked, (1 + LINK_RETRIES) * (1 + CRequestScheduler::MAX_ASKED_AGAIN_IN_A_ROW));
    QCOMPARE(run.frame.questions, 1 + CRequestScheduler::MAX_ASKED_AGAIN_IN_A_ROW);
    // The rest of the setup is there.
    QVERIFY(!run.dm.IsUploadProgressRunning());
    QCOMPARE(*run.doc.GetTrunkEnd(5, true), linktest::ToAssign(run.Active().State().trunks[5].end1));
}

VM_TEST_MAIN(TestUploadFaults)
#include "tst_uploadfaults.moc"
