// The program without any window against the Keyvaro emulator, over UDP and over a pseudo-terminal:
// the data manager with a real setup document and the main frame's handlers. It connects, fits the
// setup to the Keyvaro, uploads it, keeps it current, and sends changes and whole setups under
// exclusive control; every failure of a send ends as a failure, with the change flags kept.
#include "common/fakeuiservices.h"
#include "common/testenv.h"
#include "kyemu/emulator.h"
#include "link/catalogue/clockmsgs.h"
#include "link/datamgrfakes.h"
#include "link/msgtypes.h"
#include "link/send/kydatasendall.h"
#include "link/send/maintmodesendall.h"
#include "link/support/commio.h"
#include "link/support/setupmatch.h"
#include "model/hints.h"
#include "model/keyvaroconfig.h"
#include "model/kyobject.h"
#include "model/setupfile.h"
#include "platform/profile.h"

#include <QFile>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <thread>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

using namespace dmtest;
using linktest::LinkEvent;

namespace {

// Generous for loaded machines (sanitizer builds); the lost-link test waits through its time-outs with
// a shorter one.
constexpr int kReadTimeoutMs = 500;
constexpr int kShortReadTimeoutMs = 200;

LinkTiming TestTiming()
{
    LinkTiming t;
    t.pollTimeoutMs = 100;
    t.serialErrorPauseMs = 50;
    t.refusalRetryPauseMs = 50;
    // The real pause: the polls of the update task are measured.
    t.updateStatusPauseMs = LinkTiming{}.updateStatusPauseMs;
    t.goodbyeWaitMs = 300;
    t.sessionRefusedBackoffMs = 100;
    t.sessionRefusedBackoffMaxMs = 400;
    return t;
}

// The full preset, with alphas of every category and one list longer than a request block.
kyemu::DeviceState FullState()
{
    kyemu::DeviceState s = kyemu::MakeState(kyemu::Preset::Full);
    QStringList many;
    for (int i = 0; i < 130; ++i)
        many.append(QStringLiteral("A%1").arg(i, 3, 10, QLatin1Char('0')));
    s.alphas[{0, 0}] = many;
    for (int ic = 1; ic < 4; ++ic) {
        for (const int code : {0, 1, 2, 3, 4, 5, 6, 8})
            s.alphas[{ic, code}] = {QStringLiteral("%1%2X").arg(code).arg(ic),
                                    QStringLiteral("%1%2Y").arg(code).arg(ic)};
    }
    return s;
}

// The program on one link to the emulator.
class COnline
{
public:
    explicit COnline(kyemu::DeviceState device = FullState()) : emu(std::move(device))
    {
        theKeyvaroConfig() = CKeyvaroConfig();
        CProfile::Instance().RemoveKey(QStringLiteral("Settings\\Configuration"), QString());
        QObject::connect(&appState, &CAppState::modeSet, &appState,
                         [this](AppMode mode) { modes.append(mode); });
        dm.SetLinkHost(&host);
        dm.SetReplyShell(&shell);
        dm.SetTiming(TestTiming());
        // Refused messages are taken as they are (the user's Ignore).
        frame.refusedAnswer = 0;
    }
    ~COnline() { dm.Close(); }

    bool Open(bool udp, int readTimeoutMs = kReadTimeoutMs)
    {
        QString error;
        appState.SetMode(MODE_CONNECTING);
        if (udp) {
            if (!emu.StartUdp(&error))
                return false;
            auto link = linktest::OpenUdpTransport(emu.UdpAddress(), emu.UdpPort(), readTimeoutMs, &error);
            if (!link)
                return false;
            dm.SetUDPMode(true);
            return dm.Open(std::move(link), &sink, true);
        }
        if (!emu.StartSerial(&error))
            return false;
        auto link = linktest::OpenSerialTransport(emu.SerialPath(), readTimeoutMs, &error);
        if (!link)
            return false;
        dm.SetUDPMode(false);
        return dm.Open(std::move(link), &sink, true);
    }

    bool Connect(bool udp, int readTimeoutMs = kReadTimeoutMs)
    {
        return Open(udp, readTimeoutMs) &&
               QTest::qWaitFor([this] { return appState.GetMode() == MODE_ONLINE; }, 5000);
    }

    int UploadEnds() const
    {
        return static_cast<int>(
            std::count_if(sink.Events().begin(), sink.Events().end(), [](const LinkEvent& e) {
                return e.kind == LinkEvent::Kind::Notification && e.id == UWM_UPLOAD_PROGRESS &&
                       e.wParam == 0 && e.lParam == 0;
            }));
    }

    // The whole setup and the live status, read until the upload reports its end.
    bool Upload()
    {
        const int ends = UploadEnds();
        dm.RequestFullUpload();
        dm.RequestTrunkStatus(-1);
        dm.RequestIntercomStatus();
        // The serial line alone takes more than six seconds for the whole setup; a loaded machine
        // (or a sanitizer build) needs room beyond that.
        return QTest::qWaitFor([&] { return UploadEnds() > ends; }, 30000);
    }

    bool Send(std::unique_ptr<CSendAll> source, SendContent content = SendContent::SetupChanges)
    {
        const int completes = sink.CountOf(UWM_SEND_COMPLETE);
        emu.ClearRequests();
        sink.Clear();
        return dm.StartSendAll(std::move(source), content) &&
               QTest::qWaitFor([&] { return sink.CountOf(UWM_SEND_COMPLETE) > completes; }, 8000);
    }

    // The send's notices, in order.
    QStringList SendNotices() const
    {
        QStringList out;
        for (const auto& [id, wParam] : sink.Notices()) {
            if (id >= UWM_SEND_INITIALIZING && id <= UWM_SEND_WAITING)
                out.append(QStringLiteral("%1:%2").arg(id).arg(wParam));
        }
        return out;
    }

    // The request types of the emulator's log, leaving out the polls.
    QList<std::uint16_t> LoggedTypes() const
    {
        QList<std::uint16_t> out;
        for (const kyemu::RequestRecord& r : emu.Requests()) {
            if (r.type != kyemu::MT_LINK_CONTROL && r.type != kyemu::MT_LINK_CONTROL_UDP)
                out.append(r.type);
        }
        return out;
    }

    kyemu::Emulator emu;
    vm::test::CScopedFakeUi ui;
    linktest::CRecordingLinkSink sink;
    CAppState appState;
    CFakeLinkHost host;
    // Every mode the application was given, in order.
    QList<AppMode> modes;
    CFakeReplyShell shell;
    CVelmorantDoc doc{appState};
    CKYDataMgr dm{appState};
    CFakeMainFrame frame{dm, sink, &doc};
};

QString Notice(int id, qint64 wParam = 0)
{
    return QStringLiteral("%1:%2").arg(id).arg(wParam);
}

// Edits of every kind a send carries: five trunks, two intercom names, a group and the options.
void EditSetup(CVelmorantDoc& doc)
{
    for (const int t : {0, 10, 60, 500, 998})
        QVERIFY(doc.SetTrunkEnd(
            CAssign(static_cast<std::uint8_t>(t % 31), ASSIGN_PL, static_cast<std::uint16_t>(t)), true, t,
            true));
    QVERIFY(doc.SetTrunkFixedAssign(CAssign(4, ASSIGN_IFB, 44), true, 60, false));
    QVERIFY(doc.SetTrunkFixed(1, true, 500));
    QVERIFY(doc.SetIntercomName(true, 4, QStringLiteral("NEW2"), 2));
    QVERIFY(doc.SetIntercomName(true, 8, QStringLiteral("EIGHTCH5"), 5));
    QVERIFY(doc.SetGroupName(true, 1, QStringLiteral("Edited group")));
    QVERIFY(doc.SetGroupMember(1, 7, 1));
    QVERIFY(doc.SetAllocationTimeout(5, true));
    QVERIFY(doc.SetAutoClearAllocations(1, true));
}

} // namespace

class TestOnline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void uploadMatchesKeyvaro_data();
    void uploadMatchesKeyvaro();
    void pollsKeepEditsAndModeFilters();
    void clockIsCorrectedAtThreeSeconds();
    void sendChanges_data();
    void closedLinkLeavesNoReply();
    void sendChanges();
    void sendFile();
    void maintenanceModeSendClearsNoFlag();
    void sendFailures_data();
    void sendFailures();
    void linkLostMidSend_data();
    void linkLostMidSend();
    void pacedLineTakesWireTime();
};

void TestOnline::uploadMatchesKeyvaro_data()
{
    QTest::addColumn<bool>("udp");
    QTest::newRow("serial") << false;
    QTest::newRow("udp") << true;
}

void TestOnline::uploadMatchesKeyvaro()
{
    QFETCH(bool, udp);
    COnline on;
    QSignalSpy hints(&on.doc, &CVelmorantDoc::UpdateAllViews);
    QVERIFY(on.Connect(udp));
    // The first status fitted a default setup to the Keyvaro's sizes and went ONLINE.
    QCOMPARE(on.modes, (QList<AppMode>{MODE_CONNECTING, MODE_ONLINE}));
    QCOMPARE(on.shell.titles, QStringList{QStringLiteral("ONLINE")});
    QVERIFY(on.host.controllerPresent);
    QCOMPARE(on.doc.GetObjectCount(OBJ_TRUNK), 999);
    QCOMPARE(on.doc.GetObjectCount(OBJ_INTERCOM), 31);
    QCOMPARE(on.doc.GetObjectCount(OBJ_GROUP), 20);
    QVERIFY(theKeyvaroConfig().HasFlag(CKeyvaroConfig::UnicodeSupport));
    QVERIFY(theKeyvaroConfig().HasCapability(CKeyvaroConfig::IFBSLSupport));

    QVERIFY(on.Upload());
    const QStringList differences = linktest::SetupDifferences(on.doc, on.emu.State(), true, true);
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QStringLiteral(", "))));
    QCOMPARE(on.doc.FindFirstModifiedTrunk(), -1);
    QCOMPARE(on.sink.CountOf(UWM_COMM_FAILURE), 0);
    const auto rebuilds = std::count_if(hints.begin(), hints.end(), [](const QList<QVariant>& args) {
        return args.at(1).toInt() == HINT_REBUILD;
    });
    QCOMPARE(rebuilds, 1);
}

void TestOnline::pollsKeepEditsAndModeFilters()
{
    COnline on(kyemu::MakeState(kyemu::Preset::Small));
    QVERIFY(on.Connect(true));
    QVERIFY(on.Upload());

    // An unsent edit survives the next poll of the same trunk; the rest of the trunk is taken.
    const CAssign edit(3, ASSIGN_IFB, 33);
    QVERIFY(on.doc.SetTrunkEnd(edit, true, 3, true));
    on.emu.Update([](kyemu::DeviceState& s) {
        s.trunks[3].end1 = {1, 1, 101};
        s.trunks[3].end2 = {2, 1, 102};
    });
    on.dm.RequestTrunkDefs();
    QTRY_VERIFY_WITH_TIMEOUT(*on.doc.GetTrunkEnd(3, false) == CAssign(2, ASSIGN_PL, 102), 3000);
    QVERIFY(*on.doc.GetTrunkEnd(3, true) == edit);
    QVERIFY(on.doc.IsTrunkModified(3));

    // Outside ONLINE the answers are not taken, while the status polls still are.
    on.appState.SetMode(MODE_FILE);
    on.host.controllerPresent = false;
    on.emu.Update([](kyemu::DeviceState& s) { s.trunks[4].end2 = {3, 1, 104}; });
    on.emu.ClearRequests();
    on.dm.RequestTrunkDefs();
    QVERIFY(on.emu.WaitForRequests(kyemu::MT_GET_TRUNK_DEFS, 2, 3000));
    QTRY_VERIFY_WITH_TIMEOUT(on.host.controllerPresent && on.dm.GetReplyCount() == 0, 10000);
    QVERIFY(!(*on.doc.GetTrunkEnd(4, false) == CAssign(3, ASSIGN_PL, 104)));

    on.appState.SetMode(MODE_ONLINE);
    on.dm.RequestTrunkDefs();
    QTRY_VERIFY_WITH_TIMEOUT(*on.doc.GetTrunkEnd(4, false) == CAssign(3, ASSIGN_PL, 104), 3000);
}

void TestOnline::clockIsCorrectedAtThreeSeconds()
{
    // The computer's clock as the Keyvaro read it when it answered: its time less its offset. So the
    // comparison sees the offset exactly, however long the reply takes to be dispatched.
    struct
    {
        std::mutex lock;
        std::optional<QDateTime> computer;
        std::atomic<int> offset{0};
        // The clock is read once per clock reply handled, on this thread.
        int checks = 0;
    } clock;
    COnline on(kyemu::MakeState(kyemu::Preset::Small));
    on.emu.SetReplyHook([&clock](const kyemu::Request& request, kyemu::Reply& reply) {
        if (request.frame.type != kyemu::MT_GET_CLOCK)
            return;
        CMessage message(MT_GET_CLOCK);
        QDateTime keyvaro;
        if (message.SetData(std::span(reinterpret_cast<const unsigned char*>(reply.frame.data.constData()),
                                      static_cast<std::size_t>(reply.frame.data.size()))) &&
            ReadClockReply(message, keyvaro)) {
            const std::lock_guard lock(clock.lock);
            clock.computer = keyvaro.addSecs(-clock.offset.load());
        }
    });
    on.dm.SetLocalClock([&clock] {
        ++clock.checks;
        const std::lock_guard lock(clock.lock);
        return clock.computer.value_or(QDateTime::currentDateTime());
    });
    QVERIFY(on.Connect(true));
    // The connection asked for the clock, which was right.
    QVERIFY(on.emu.WaitForRequest(kyemu::MT_GET_CLOCK, 5000));
    // Waiting for the reply to be handled, not for an empty reply queue: the status polls may
    // keep that busy for as long as a loaded machine lags behind.
    QTRY_VERIFY_WITH_TIMEOUT(clock.checks > 0, 5000);
    QTest::qWait(200);
    QCOMPARE(on.emu.Log().CountOfType(kyemu::MT_SET_CLOCK), 0);

    for (const int offset : {2, -2, 3, -3}) {
        clock.offset.store(offset);
        on.emu.Update([offset](kyemu::DeviceState& s) { s.clockOffsetSeconds = offset; });
        on.emu.ClearRequests();
        const int checks = clock.checks;
        on.dm.RequestClock();
        QVERIFY(on.emu.WaitForRequest(kyemu::MT_GET_CLOCK, 5000));
        QTRY_VERIFY_WITH_TIMEOUT(clock.checks > checks, 5000);
        const bool set = std::abs(offset) > 2;
        // The reply is dispatched on this thread: the wait must let the main frame run.
        if (set)
            QVERIFY(QTest::qWaitFor([&] { return on.emu.Log().CountOfType(kyemu::MT_SET_CLOCK) > 0; }, 5000));
        else
            QTest::qWait(300);
        QCOMPARE(on.emu.Log().CountOfType(kyemu::MT_SET_CLOCK), set ? 1 : 0);
    }
    on.emu.SetReplyHook({});
}

void TestOnline::sendChanges_data()
{
    QTest::addColumn<bool>("udp");
    QTest::newRow("serial") << false;
    QTest::newRow("udp") << true;
}

// A reply stored but not yet dispatched when the link closes is the closed link's: the next link
// neither gets it nor waits for its notice.
void TestOnline::closedLinkLeavesNoReply()
{
    COnline on;
    QVERIFY(on.Connect(true));
    QVERIFY(on.Upload());
    on.dm.RequestFirmwareVersion();
    // No event is processed meanwhile, so the reply stays undispatched.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (on.dm.GetReplyCount() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QVERIFY(on.dm.GetReplyCount() > 0);
    on.dm.Close();
    QCOMPARE(on.dm.GetReplyCount(), 0);
}

void TestOnline::sendChanges()
{
    QFETCH(bool, udp);
    COnline on;
    QVERIFY(on.Connect(udp));
    QVERIFY(on.Upload());
    EditSetup(on.doc);
    // The Keyvaro is busy storing three times before it is done.
    on.emu.Update([](kyemu::DeviceState& s) { s.busyAnswers = 3; });

    QVERIFY(on.Send(std::make_unique<CKYDataSendAll>(&on.doc)));
    QCOMPARE(on.sink.CountOf(UWM_SEND_COMPLETE, SENDCOMPLETE_SETUP_SENT), 1);
    QCOMPARE(on.frame.flagClears, 1);
    QVERIFY(!on.doc.HasModifiedObjects());
    const kyemu::DeviceState state = on.emu.State();
    QCOMPARE(state.commits, 1);
    const QStringList differences = linktest::SetupDifferences(on.doc, state, false, false);
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QStringLiteral(", "))));

    const QList<std::uint16_t> expected{
        kyemu::MT_REQUEST_CONTROL, kyemu::MT_BEGIN_UPDATE,    kyemu::MT_SET_TRUNK_DEFS,
        kyemu::MT_SET_TRUNK_DEFS,  kyemu::MT_SET_TRUNK_DEFS,  kyemu::MT_SET_TRUNK_DEFS,
        kyemu::MT_SET_NAMES,       kyemu::MT_SET_NAMES,       kyemu::MT_SET_OPTIONS_0,
        kyemu::MT_SET_OPTIONS_1,   kyemu::MT_SET_ICOM_GROUPS, kyemu::MT_END_UPDATE,
        kyemu::MT_UPDATE_STATUS,   kyemu::MT_UPDATE_STATUS,   kyemu::MT_UPDATE_STATUS,
        kyemu::MT_RELEASE_CONTROL};
    QList<std::uint16_t> logged = on.LoggedTypes();
    // Requests may follow once control is back.
    logged = logged.mid(0, logged.indexOf(kyemu::MT_RELEASE_CONTROL) + 1);
    QCOMPARE(logged, expected);
    const auto polls = on.emu.RequestsOfType(kyemu::MT_UPDATE_STATUS);
    QCOMPARE(polls.size(), std::size_t{3});
    // The pause paces the polls; a loaded machine only stretches the gaps, so no upper bound.
    for (std::size_t i = 1; i < polls.size(); ++i) {
        const qint64 gap = polls[i].timeMs - polls[i - 1].timeMs;
        QVERIFY2(gap >= 450, qPrintable(QString::number(gap)));
    }

    const int sent = 9;
    QStringList notices{Notice(UWM_SEND_INITIALIZING), Notice(UWM_SEND_SENDING, sent)};
    for (int left = sent - 1; left >= 0; --left)
        notices.append(Notice(UWM_SEND_PROGRESS, left));
    notices << Notice(UWM_SEND_WAITING) << Notice(UWM_SEND_COMPLETE, SENDCOMPLETE_SETUP_SENT);
    QCOMPARE(on.SendNotices(), notices);
    QCOMPARE(on.dm.GetSessionState(), int(SESSION_READY));
}

void TestOnline::sendFile()
{
    COnline on;
    QVERIFY(on.Connect(true));
    QVERIFY(on.Upload());

    // The setup as a file...
    const QString path = vm::test::TempDir() + QStringLiteral("/whole.vmq");
    on.doc.SetAllObjectFlags(OBJF_INCLUDED, true);
    {
        QSaveFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(WriteSetupFile(file, on.doc, path, false, false), SETUP_FILE_OK);
    }
    // ...while the Keyvaro's setup changes in every part the file carries...
    on.emu.Update([](kyemu::DeviceState& s) {
        for (auto& t : s.trunks)
            t.end1.index = static_cast<std::uint16_t>((t.end1.index + 1) % 500);
        for (auto& icom : s.intercoms) {
            icom.name4 = QStringLiteral("XXXX");
            icom.nameWide = QStringLiteral("WWWWWWWW");
            icom.baudIndex = static_cast<std::uint8_t>((icom.baudIndex + 1) % 4);
        }
        s.groups[0].name = QStringLiteral("Changed");
        s.options.allocationTimeoutSeconds = 600;
    });
    // ...is loaded as pending changes and sent whole.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    CFileDescription desc;
    QCOMPARE(ReadSetupFileDescription(file, desc), SETUP_FILE_OK);
    QVERIFY(file.seek(0));
    QCOMPARE(ReadSetupFile(file, desc, on.doc, path, false, true), SETUP_FILE_OK);
    QCOMPARE(on.doc.FindFirstModifiedTrunk(), 0);

    QVERIFY(on.Send(std::make_unique<CKYDataSendAll>(&on.doc)));
    QCOMPARE(on.sink.CountOf(UWM_SEND_COMPLETE, SENDCOMPLETE_SETUP_SENT), 1);
    QCOMPARE(on.emu.RequestsOfType(kyemu::MT_SET_TRUNK_DEFS).size(), std::size_t{20});
    const QStringList differences = linktest::SetupDifferences(on.doc, on.emu.State(), false, false);
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QStringLiteral(", "))));
    QVERIFY(!on.doc.HasModifiedObjects());
}

void TestOnline::maintenanceModeSendClearsNoFlag()
{
    COnline on(kyemu::MakeState(kyemu::Preset::Small));
    QVERIFY(on.Connect(true));
    QVERIFY(on.doc.SetTrunkFixed(1, true, 7));
    on.dm.RequestMaintenanceMode(5);
    QVERIFY(on.Send(std::make_unique<CMaintModeSendAll>(on.dm.GetScheduler()), SendContent::Commands));
    QCOMPARE(on.sink.CountOf(UWM_SEND_COMPLETE, SENDCOMPLETE_COMMANDS_SENT), 1);
    QCOMPARE(on.frame.flagClears, 0);
    QVERIFY(on.doc.IsTrunkModified(7));
    QVERIFY(on.emu.State().trunks[5].state & kyemu::TRUNK_MAINTENANCE);
    QCOMPARE(on.emu.RequestsOfType(kyemu::MT_SET_TRUNK_DEFS).size(), std::size_t{0});
}

void TestOnline::sendFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("failure"); // -1: none
    QTest::addColumn<int>("complete");
    QTest::addColumn<int>("controlRequests");
    QTest::newRow("control refused, retried")
        << QStringLiteral("refuse-once") << -1 << int(SENDCOMPLETE_SETUP_SENT) << 2;
    QTest::newRow("control refused, aborted")
        << QStringLiteral("refuse-always") << int(SENDFAIL_DENIED_CONTROL) << int(SENDCOMPLETE_FAILED) << 1;
    QTest::newRow("EEPROM failure") << QStringLiteral("eeprom") << int(SENDFAIL_EEPROM)
                                    << int(SENDCOMPLETE_FAILED) << 1;
    QTest::newRow("control lost") << QStringLiteral("lost-control") << int(SENDFAIL_LOST_CONTROL)
                                  << int(SENDCOMPLETE_FAILED) << 1;
    // The refusals are taken (the user's Ignore): the send goes on, but the setup is not stored.
    QTest::newRow("trunk edits refused")
        << QStringLiteral("refuse-trunks") << -1 << int(SENDCOMPLETE_FAILED) << 1;
    QTest::newRow("control granted with data")
        << QStringLiteral("control-data") << int(SENDFAIL_STATE_CORRUPTED) << int(SENDCOMPLETE_FAILED) << 1;
    QTest::newRow("update engaged with data")
        << QStringLiteral("update-data") << int(SENDFAIL_STATE_CORRUPTED) << int(SENDCOMPLETE_FAILED) << 1;
    QTest::newRow("end answered with another type")
        << QStringLiteral("end-other-type") << int(SENDFAIL_STATE_CORRUPTED) << int(SENDCOMPLETE_FAILED) << 1;
    // Nobody answers the refusals: the end is sent again until the session's deadline, which the
    // test passes at the second refusal.
    QTest::newRow("end refused until the deadline")
        << QStringLiteral("end-refused") << int(SENDFAIL_STATE_CORRUPTED) << int(SENDCOMPLETE_FAILED) << 1;
}

void TestOnline::sendFailures()
{
    QFETCH(QString, fault);
    QFETCH(int, failure);
    QFETCH(int, complete);
    QFETCH(int, controlRequests);
    std::chrono::steady_clock::time_point sendNow{};
    QList<int> refusedAnswers;
    COnline on(kyemu::MakeState(kyemu::Preset::Small));
    if (fault == QLatin1String("end-refused")) {
        on.dm.SetSendClock([&sendNow] { return sendNow; });
        on.sink.onQuestion = [&](const std::shared_ptr<CRefusedQuestion>& question) {
            if (!refusedAnswers.isEmpty())
                sendNow += std::chrono::milliseconds(on.dm.GetTiming().sendSessionMs);
            refusedAnswers.append(on.dm.GetRefusedMessageDefault());
            question->Answer(refusedAnswers.last());
        };
    }
    QVERIFY(on.Connect(true));
    QVERIFY(on.doc.SetTrunkEnd(CAssign(1, ASSIGN_PP, 9), true, 2, true));
    QVERIFY(on.doc.SetGroupName(true, 0, QStringLiteral("Renamed")));
    if (fault == QLatin1String("refuse-once")) {
        on.emu.Update([](kyemu::DeviceState& s) { s.controlRefusals = 1; });
        on.shell.retryAnswers = {true};
    } else if (fault == QLatin1String("refuse-always")) {
        on.emu.Update([](kyemu::DeviceState& s) { s.controlRefusals = -1; });
        on.shell.retryAnswers = {false};
    } else if (fault == QLatin1String("eeprom")) {
        on.emu.Update([](kyemu::DeviceState& s) { s.updateResult = kyemu::UPDATE_EEPROM_FAILURE; });
    } else if (fault == QLatin1String("refuse-trunks")) {
        on.emu.ArmFault(kyemu::MT_SET_TRUNK_DEFS, kyemu::Fault::Nak, kyemu::FAULT_FOREVER);
    } else if (fault == QLatin1String("end-refused")) {
        on.emu.ArmFault(kyemu::MT_END_UPDATE, kyemu::Fault::Nak, kyemu::FAULT_FOREVER);
    } else if (fault == QLatin1String("control-data") || fault == QLatin1String("update-data") ||
               fault == QLatin1String("end-other-type")) {
        const std::uint16_t type = fault == QLatin1String("control-data")  ? kyemu::MT_REQUEST_CONTROL
                                   : fault == QLatin1String("update-data") ? kyemu::MT_BEGIN_UPDATE
                                                                           : kyemu::MT_END_UPDATE;
        const bool otherType = fault == QLatin1String("end-other-type");
        on.emu.SetReplyHook([type, otherType](const kyemu::Request& request, kyemu::Reply& reply) {
            if (request.frame.type != type)
                return;
            if (otherType)
                reply.frame.type = kyemu::MT_BEGIN_UPDATE;
            else
                reply.frame.data.append('\0');
        });
    } else {
        on.emu.ArmFault(kyemu::MT_SET_ICOM_GROUPS, kyemu::Fault::LostControl);
    }

    QVERIFY(on.Send(std::make_unique<CKYDataSendAll>(&on.doc)));
    QCOMPARE(on.shell.retryQuestions, controlRequests - 1 + (failure == SENDFAIL_DENIED_CONTROL ? 1 : 0));
    QCOMPARE(on.sink.CountOf(UWM_SEND_FAILED), failure < 0 ? 0 : 1);
    if (failure >= 0)
        QCOMPARE(on.sink.CountOf(UWM_SEND_FAILED, failure), 1);
    QCOMPARE(on.sink.CountOf(UWM_SEND_COMPLETE, complete), 1);
    // The failure came first, then control was given back.
    const QStringList notices = on.SendNotices();
    QCOMPARE(notices.last(), Notice(UWM_SEND_COMPLETE, complete));
    if (failure >= 0)
        QCOMPARE(notices.at(notices.size() - 2), Notice(UWM_SEND_FAILED, failure));
    QCOMPARE(on.emu.RequestsOfType(kyemu::MT_REQUEST_CONTROL).size(), std::size_t(controlRequests));
    QCOMPARE(on.emu.RequestsOfType(kyemu::MT_RELEASE_CONTROL).size(), std::size_t{1});
    QCOMPARE(on.dm.GetSessionState(), int(SESSION_READY));
    QVERIFY(!on.emu.State().ControlHeld());
    if (fault == QLatin1String("end-refused"))
        QCOMPARE(refusedAnswers, (QList<int>{1, 0}));
    // Only a send that stored the setup clears the change flags.
    const bool sent = complete == SENDCOMPLETE_SETUP_SENT;
    QCOMPARE(on.doc.IsTrunkModified(2), !sent);
    QCOMPARE(on.doc.IsGroupModified(0), !sent);
}

void TestOnline::linkLostMidSend_data()
{
    QTest::addColumn<bool>("udp");
    QTest::newRow("serial") << false;
    QTest::newRow("udp") << true;
}

void TestOnline::linkLostMidSend()
{
    QFETCH(bool, udp);
    COnline on(kyemu::MakeState(kyemu::Preset::Small));
    QVERIFY(on.Connect(udp, kShortReadTimeoutMs));
    QVERIFY(on.doc.SetIntercomName(true, 4, QStringLiteral("LOST"), 1));
    QVERIFY(on.doc.SetGroupName(true, 0, QStringLiteral("Renamed")));
    // Every try of the names message goes unanswered.
    on.emu.ArmFault(kyemu::MT_SET_NAMES, kyemu::Fault::Drop, LINK_RETRIES + 1);
    on.sink.Clear();
    on.emu.ClearRequests();
    QVERIFY(on.dm.StartSendAll(std::make_unique<CKYDataSendAll>(&on.doc), SendContent::SetupChanges));

    QTRY_COMPARE_WITH_TIMEOUT(on.sink.CountOf(UWM_SEND_FAILED, SENDFAIL_LOST_COMMUNICATION), 1, 5000);
    QVERIFY(on.sink.CountOf(UWM_COMM_FAILURE) >= 1);
    // The link comes back by itself; the aborted send does not hold it in a release loop.
    QTRY_VERIFY_WITH_TIMEOUT(on.dm.GetSessionState() == SESSION_READY && !on.dm.IsSourceActive(), 5000);
    QTest::qWait(300);
    QCOMPARE(on.dm.GetSessionState(), int(SESSION_READY));
    QCOMPARE(on.emu.RequestsOfType(kyemu::MT_RELEASE_CONTROL).size(), std::size_t{0});
    QCOMPARE(on.sink.CountOf(UWM_SEND_COMPLETE), 0);
    QVERIFY(on.doc.IsIntercomNameModified(1, 4));
    QVERIFY(on.doc.IsGroupModified(0));
    QCOMPARE(on.appState.GetMode(), MODE_ONLINE);
    // Requests flow again.
    on.emu.ClearRequests();
    on.dm.RequestIntercomGroups();
    QVERIFY(on.emu.WaitForRequest(kyemu::MT_GET_ICOM_GROUPS, 3000));
}

void TestOnline::pacedLineTakesWireTime()
{
    COnline on(kyemu::MakeState(kyemu::Preset::Small));
    on.emu.SetSerialBaudRate(9600);
    QVERIFY(on.Connect(false));
    // 60 trunk definitions: 13 bytes each in the reply, about 800 bytes with the frames; at 9600
    // baud about 0.8 s on the line.
    QElapsedTimer timer;
    timer.start();
    const auto before = on.emu.Log().CountOfType(kyemu::MT_GET_TRUNK_DEFS);
    on.dm.RequestTrunkDefs();
    QVERIFY(QTest::qWaitFor([&] { return on.emu.Log().CountOfType(kyemu::MT_GET_TRUNK_DEFS) == before + 2; },
                            5000));
    QTRY_VERIFY_WITH_TIMEOUT(on.dm.GetReplyCount() == 0 && !on.doc.GetTrunkEnd(59, true)->IsNone(), 5000);
    QVERIFY2(timer.elapsed() >= 700, qPrintable(QString::number(timer.elapsed())));
    // The paced bytes arrive as on a line, well within the per-byte read time-out.
    QCOMPARE(on.dm.GetCommCounters()[COUNTER_TIMEOUTS], 0u);
}

VM_TEST_MAIN(TestOnline)
#include "tst_online.moc"
