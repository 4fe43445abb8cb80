/*
 * Tests the request scheduler of a device link without a real link: each test flags data to be
 * asked for, takes the built requests out again and compares their type and bytes as text. The
 * scheduler reaches its surroundings through a fake host that counts calls, and through a clock
 * that some tests replace, so time-outs and progress intervals are checked without waiting. A
 * scheduler refuses most requests until ResetRequestManagers has run, so most tests begin with
 * Allow. Later tests play the worker as well: they end exchanges as answered, refused, interrupted
 * or silent and check what is asked again. The last one runs a real second thread against the
 * flagging calls.
 */
#include "common/testenv.h"
#include "link/message.h"
#include "link/msgtypes.h"
#include "link/requests/scheduler.h"
#include "link/support/messagetext.h"
#include "model/snmpconfig.h"
#include "platform/appstate.h"
#include "platform/settings.h"

#include <QElapsedTimer>
#include <QTest>
#include <array>
#include <atomic>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

using linktest::Describe;

namespace {

// Records what the scheduler asks of its host. The wake counter is atomic because the host is also
// used in the test with two threads; the other fields are plain and belong to tests that run on
// one thread.
class FakeHost final : public IRequestHost
{
public:
    void WakeWorker() override { ++wakes; }
    void ResumeLink() override { ++resumes; }
    void PostUploadProgress(int done, int total) override { progress.emplace_back(done, total); }
    // The depth must be back at 0 after a wait, which proves begin and end are paired; the count
    // tells how many waits there were, which the depth alone cannot show.
    void BeginWaitCursor() override { ++waitDepth, ++waitCount; }
    void EndWaitCursor() override { --waitDepth; }
    // Returns at once instead of waiting. A test that needs time to pass moves its own clock in
    // onPump, by the maxWaitMs it is given.
    void PumpMessagesExcludingUserInput(int maxWaitMs) override
    {
        ++pumps;
        longestPump = std::max(longestPump, maxWaitMs);
        // Calling an empty std::function throws, so tests that set no handler must be skipped
        // here.
        if (onPump)
            onPump(maxWaitMs);
    }

    std::atomic<int> wakes{0};
    int resumes = 0;
    std::vector<std::pair<int, int>> progress;
    int pumps = 0;
    int longestPump = 0;
    int waitDepth = 0;
    int waitCount = 0;
    // Plays whatever happens during a wait: the clock moving on, the worker building a request, or
    // a reply handler clearing the wait flag.
    std::function<void(int)> onPump;
};

// The types of every request the scheduler hands out until it has none.
QList<std::uint32_t> DrainTypes(CRequestScheduler& s, int limit = 2000)
{
    QList<std::uint32_t> types;
    CMessage message;
    // The limit is tested first, so no request is taken from the scheduler and then thrown away;
    // it also ends the loop if requests keep coming.
    while (types.size() < limit && s.GetNextRequest(message))
        types.append(message.GetType());
    return types;
}

// As the worker does: a names reply of total 0 ends each alpha intercom at its first block.
QList<std::uint32_t> DrainClosingAlphas(CRequestScheduler& s)
{
    QList<std::uint32_t> types;
    CMessage message;
    while (types.size() < 5000 && s.GetNextRequest(message)) {
        types.append(message.GetType());
        if (message.GetType() == MT_GET_NAMES) {
            // The reply carries the sequence number of its request, and its two data bytes are the
            // total, high byte first. Without this reply the intercom would stay open and further
            // blocks of it would be asked for.
            CMessage reply(MT_GET_NAMES, message.GetSequence());
            const unsigned char none[2] = {0, 0};
            reply.SetData(none);
            s.CloseAlphaRange(CDualMessage(message, reply));
        }
    }
    return types;
}

// Gives the requests as text: the type in decimal, a colon, then the data bytes in hex. For
// example, "8:00 03 00 26" is type 8 with four data bytes, and "11:" is a request without data.
QStringList Drain(CRequestScheduler& s, int limit = 2000)
{
    QStringList out;
    CMessage message;
    while (out.size() < limit && s.GetNextRequest(message)) {
        out.append(Describe(message));
        // Starts the next round with a fresh message, so data of the previous request cannot show
        // up in the text of the next.
        message = CMessage();
    }
    return out;
}

} // namespace

// Each test creates its own scheduler on the shared host and state, so nothing pending is carried
// from one test to the next. Slots ending in _data supply the rows for the slot of the same name
// without that ending.
class TestScheduler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and, for tests with data, before each row.
    void init();

    void trunkDefsTravel50PerRequest();
    void pendingRangeWithdrawnWhole();
    void clearAllocationsAllAtOnce();
    void listsBAndCAlternateStartingWithC();
    void listBRotatesAmongItsManagers();
    void onlyMiscWhileNotAllowed();
    void entryPointsRefusedWhileNotAllowed();
    void entryPoints_data();
    void entryPoints();
    void alphasOnlyForEnabledCategories();
    void namesReplyClosesAlphaRange_data();
    void namesReplyClosesAlphaRange();

    void uploadProgressTotals_data();
    void uploadProgressTotals();
    void lifecycleEndsUploadProgress();
    void unansweredRequestIsAskedAgain_data();
    void unansweredRequestIsAskedAgain();
    void repeatedlyUnansweredRequestIsGivenUp_data();
    void repeatedlyUnansweredRequestIsGivenUp();
    void requestBuiltAhead_data();
    void requestBuiltAhead();
    void requestBuiltAheadEnds_data();
    void requestBuiltAheadEnds();
    void cancelKeepsAlphas();
    void resetSizesAndKeepsMisc();
    void consoleCommandsAllGoOut();
    void memoryRequestsFollowSelectedUnit();

    void syncRequestOutsideOnlineReturnsAtOnce();
    void syncRequestTimesOut();
    void syncRequestCompletes();
    void syncSnmpWriteSendsCurrentSettings();

    void concurrentFlaggingAndBuilding();

private:
    // The reset both sizes the managers from the configuration and allows requests. Set trunk,
    // intercom and group counts before calling it, as they take effect at the reset.
    void Allow(CRequestScheduler& s) { s.ResetRequestManagers(); }

    FakeHost m_host;
    // Must outlive the schedulers, which are constructed on it. Its mode matters to the
    // synchronous requests, which are sent while online; the other tests work in file mode.
    CAppState m_state;
};

void TestScheduler::init()
{
    // Configuration and settings are global to the process. Without fresh values, flags such as
    // TksupvSupport set by one test would change the requests expected by the next.
    theKeyvaroConfig() = CKeyvaroConfig();
    theSettings() = CSettings();
    m_state.SetMode(MODE_FILE);
    m_host.wakes = 0;
    m_host.resumes = 0;
    m_host.progress.clear();
    m_host.pumps = 0;
    m_host.longestPump = 0;
    m_host.waitDepth = 0;
    m_host.waitCount = 0;
    // The handlers capture local variables of their test by reference, so one left in place would
    // reach into variables that no longer exist.
    m_host.onPump = nullptr;
}

// With 999 trunks, 19 full blocks cover trunks 0 to 949 and the twentieth takes the remaining 49.
// The request holds start and count, two bytes each, high byte first.
void TestScheduler::trunkDefsTravel50PerRequest()
{
    CRequestScheduler s(m_state);
    s.SetHost(&m_host);
    Allow(s);
    s.RequestTrunkDefs();
    QCOMPARE(m_host.wakes.load(), 1);
    const QStringList requests = Drain(s);
    QCOMPARE(requests.size(), 20);
    for (int i = 0; i < 19; ++i) {
        // For i = 6 the start is 300, or 0x012c, so the text is "8:01 2c 00 32"; 0x32 is the count
        // of 50.
        const int start = i * 50;
        QCOMPARE(requests.at(i), QStringLiteral("8:%1 %2 00 32")
                                     .arg(start >> 8, 2, 16, QLatin1Char('0'))
                                     .arg(start & 0xFF, 2, 16, QLatin1Char('0')));
    }
    // The last block starts at 950 (0x03b6) and asks for 49 (0x31), so it does not run past the
    // last trunk.
    QCOMPARE(requests.last(), QStringLiteral("8:03 b6 00 31"));
}

// Two flags within one block become one request spanning both: from 3 to 40 is 38 trunks, hence
// the count 0x26. The trunks in between are asked for too, and nothing may stay pending
// afterwards.
void TestScheduler::pendingRangeWithdrawnWhole()
{
    CRequestScheduler s(m_state);
    Allow(s);
    s.GetTrunkDefsMgr().Add(3);
    s.GetTrunkDefsMgr().Add(40);
    QCOMPARE(Drain(s), QStringList{"8:00 03 00 26"});
    QCOMPARE(s.CountPendingRequests(), 0);
}

void TestScheduler::clearAllocationsAllAtOnce()
{
    CRequestScheduler s(m_state);
    Allow(s);
    // Clearing all takes one request whose byte is the number of intercoms, 31 or 0x1f, instead of
    // 31 single ones; a single intercom is sent as its own index.
    s.RequestClearAllocations(-1);
    QCOMPARE(Drain(s), QStringList{"29:1f"});
    s.RequestClearAllocations(5);
    QCOMPARE(Drain(s), QStringList{"29:05"});
}

// Names requests come from list C and trunk definitions from list B. With both waiting they take
// turns, and C has the first turn.
void TestScheduler::listsBAndCAlternateStartingWithC()
{
    CRequestScheduler s(m_state);
    Allow(s);
    s.RequestTrunkDefs();
    s.RequestAlphas(0, -1);
    CMessage m;
    QList<std::uint32_t> types;
    for (int i = 0; i < 4; ++i) {
        QVERIFY(s.GetNextRequest(m));
        types.append(m.GetType());
    }
    QCOMPARE(types, (QList<std::uint32_t>{MT_GET_NAMES, MT_GET_TRUNK_DEFS, MT_GET_NAMES, MT_GET_TRUNK_DEFS}));
    // A list A request in between: list C goes first again.
    QVERIFY(s.GetNextRequest(m));
    QCOMPARE(m.GetType(), MT_GET_NAMES);
    // List C has just had its turn, so list B would be next. The firmware request belongs to list
    // A, goes ahead of both and restarts the alternation, which is why names come before trunk
    // definitions again.
    s.RequestFirmwareVersion();
    types.clear();
    for (int i = 0; i < 3; ++i) {
        QVERIFY(s.GetNextRequest(m));
        types.append(m.GetType());
    }
    QCOMPARE(types, (QList<std::uint32_t>{MT_GET_FIRMWARE_VERSION, MT_GET_NAMES, MT_GET_TRUNK_DEFS}));
}

void TestScheduler::listBRotatesAmongItsManagers()
{
    // A busy kind of data does not starve the others of its list.
    CRequestScheduler s(m_state);
    // The three kinds take turns. Trunk status is done after two requests and the groups after
    // one, so by the sixth request only trunk definitions are left and they go twice in a row.
    Allow(s);
    s.RequestTrunkStatus(-1);
    s.RequestTrunkDefs();
    s.RequestIntercomGroups();
    const QList<std::uint32_t> types = DrainTypes(s).mid(0, 6);
    QCOMPARE(types, (QList<std::uint32_t>{MT_GET_TRUNK_STATUS, MT_GET_TRUNK_DEFS, MT_GET_ICOM_GROUPS,
                                          MT_GET_TRUNK_STATUS, MT_GET_TRUNK_DEFS, MT_GET_TRUNK_DEFS}));
}

// Disabling requests holds back lists B and C but lets misc requests through, which are needed
// while a session is being set up.
void TestScheduler::onlyMiscWhileNotAllowed()
{
    CRequestScheduler s(m_state);
    s.SetHost(&m_host);
    Allow(s);
    s.RequestTrunkDefs();
    s.RequestAlphas(-1, -1);
    s.DisableRequests();
    QCOMPARE(m_host.resumes, 1);
    // The value -1 tells "not allowed" apart from 0, which means allowed with nothing pending.
    QCOMPARE(s.CountPendingRequests(), -1);
    s.RequestFirmwareVersion();
    s.RequestSetClock();
    const QList<std::uint32_t> types = DrainTypes(s);
    // The clock goes first although it was flagged last: the order is the manager's own and not
    // that of the calls.
    QCOMPARE(types, (QList<std::uint32_t>{MT_SET_CLOCK, MT_GET_FIRMWARE_VERSION}));
    // The trunk definitions wait for the next session.
    QCOMPARE(s.GetTrunkDefsMgr().GetPendingCount(), 999u);
}

// A new scheduler does not allow requests until its first reset. Calls that are accepted in this
// state, such as the firmware version, the clock setting and console commands, are therefore not
// in the list.
void TestScheduler::entryPointsRefusedWhileNotAllowed()
{
    CRequestScheduler s(m_state);
    s.SetHost(&m_host);
    // Some of these entry points do nothing without supervision support. With the flag set, a
    // refusal here can be put down to requests not being allowed.
    theKeyvaroConfig().SetFlags(CKeyvaroConfig::TksupvSupport);
    s.RequestTrunkDefs();
    s.RequestTrunkStatus(-1);
    s.RequestMaintenanceMode(1);
    s.RequestTrunkOptions();
    s.RequestTrunkInspect(1);
    s.RequestTrunkSummary(0);
    s.RequestIntercomSetup();
    s.RequestIntercomStatus();
    s.RequestIntercomErrors();
    s.RequestClearAllocations(-1);
    s.RequestAlphas(-1, -1);
    s.RequestIntercomGroups();
    s.RequestPortErrors0();
    s.RequestClearPortErrors0();
    s.RequestPortStatus2();
    s.RequestPortErrors2();
    s.RequestClearPortErrors2();
    s.RequestMemoryRead(0x100);
    s.RequestFullUpload();
    s.RequestNamesAndAlphas();
    QCOMPARE(m_host.wakes.load(), 0);
    QVERIFY(!s.IsUploadProgressRunning());
    QVERIFY(!s.GetMiscRequestMgr().HasPending());
    QVERIFY(!s.IsIntercomSetupPending());
    QVERIFY(!s.GetMaintModeMgr().HasPending());
}

// The entry number selects the case in entryPoints() and must match it. The expected texts are in
// the order of sending, which can differ from the order of the calls.
void TestScheduler::entryPoints_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<std::uint16_t>("flags");
    QTest::addColumn<QStringList>("requests");

    const auto none = std::uint16_t{0};
    const auto tk = CKeyvaroConfig::TksupvSupport;
    const auto nk = CKeyvaroConfig::NewKeyvaro;
    QTest::newRow("trunk status of one trunk") << 0 << none << QStringList{"14:00 07 00 01"};
    QTest::newRow("trunk options") << 1 << none << QStringList{"11:"};
    QTest::newRow("trunk options with supervision") << 1 << tk << QStringList{"11:", "46:", "48:", "50:"};
    QTest::newRow("inspect of no trunk") << 2 << none << QStringList{};
    // Summary -1 means the last entry. There is one entry more than there are intercoms, so with
    // 31 intercoms the last index is 31, or 0x1f.
    QTest::newRow("last summary entry") << 3 << none << QStringList{"34:1f"};
    QTest::newRow("intercom setup, old Keyvaro")
        << 4 << none << QStringList{"15:00 1f", "27:00 1f", "5:00 70 00 00 1f"};
    // Here the names take three requests, differing in their fourth byte, where the old Keyvaro is
    // asked once.
    QTest::newRow("intercom setup, new Keyvaro")
        << 4 << nk
        << QStringList{"15:00 1f", "27:00 1f", "5:00 70 00 10 1f", "5:00 70 00 20 1f", "5:00 70 00 30 1f"};
    QTest::newRow("Keyvaro link diagnostics")
        << 5 << none
        << QStringList{"20:00 00 01", "20:02 00 01", "19:00 00 01", "18:02 00 01", "19:02 00 01"};
    QTest::newRow("clock query needs supervision") << 6 << none << QStringList{};
    QTest::newRow("clock query") << 6 << tk << QStringList{"37:"};
    // Six calls leave five requests, because the three SetLogging values come down to two.
    QTest::newRow("logging") << 7 << none << QStringList{"7:01", "7:00", "13:01", "13:00", "10:"};
    // Covers both -1 and a single trunk: without supervision support neither is flagged.
    QTest::newRow("maintenance and normal mode without supervision") << 8 << none << QStringList{};
    QTest::newRow("COM port range and version") << 9 << none << QStringList{"58:", "21:00 00"};
}

void TestScheduler::entryPoints()
{
    QFETCH(int, entry);
    QFETCH(std::uint16_t, flags);
    QFETCH(QStringList, requests);
    theKeyvaroConfig().SetFlags(flags);
    CRequestScheduler s(m_state);
    Allow(s);
    switch (entry) {
    case 0:
        s.RequestTrunkStatus(7);
        break;
    case 1:
        s.RequestTrunkOptions();
        break;
    case 2:
        s.RequestTrunkInspect(-1);
        break;
    case 3:
        s.RequestTrunkSummary(-1);
        break;
    case 4:
        s.RequestIntercomSetup();
        // Checked before draining, since the last check of this test expects the setup to be no
        // longer pending once its requests have gone out.
        QVERIFY(s.IsIntercomSetupPending());
        break;
    case 5:
        s.RequestPortErrors2();
        s.RequestPortStatus2();
        s.RequestPortErrors0();
        s.RequestClearPortErrors2();
        s.RequestClearPortErrors0();
        break;
    case 6:
        s.RequestClock();
        break;
    case 7:
        s.SetLogging(2);
        s.SetLogging(0);
        s.SetLogging(1);
        s.RequestLogging();
        s.RequestLogRecords(false);
        s.RequestLogRecords(true);
        break;
    case 8:
        s.RequestMaintenanceMode(-1);
        s.RequestNormalMode(3);
        QVERIFY(!s.GetMaintModeMgr().HasPending());
        QVERIFY(!s.GetNormalModeMgr().HasPending());
        break;
    case 9:
        s.RequestFirmwareVersion();
        s.RequestComPortRange();
        break;
    default:
        QFAIL("no such entry");
    }
    QCOMPARE(Drain(s), requests);
    QVERIFY(!s.IsIntercomSetupPending());
}

// Categories 0 to 5 are enabled by default, 6 and 7 depend on flags and capabilities, and 8 is out
// of range. A request for a disabled or unknown category flags nothing.
void TestScheduler::alphasOnlyForEnabledCategories()
{
    CRequestScheduler s(m_state);
    s.SetHost(&m_host);
    Allow(s);
    s.RequestAlphas(6, -1);
    // The worker is woken even though category 6 is disabled and nothing was flagged.
    QCOMPARE(m_host.wakes.load(), 1);
    QVERIFY(!s.GetAlphaMgr(6)->HasPending());
    s.RequestAlphas(8, -1);
    QCOMPARE(s.CountPendingRequests(), 0);
    s.RequestAlphas(-1, 4);
    // One intercom in each of the six enabled categories.
    QCOMPARE(s.CountPendingRequests(), 6);
    QVERIFY(s.GetAlphaMgr(5)->IsPending(4));
    QVERIFY(!s.GetAlphaMgr(7)->HasPending());
    theKeyvaroConfig().SetFlags(CKeyvaroConfig::NewKeyvaro);
    theKeyvaroConfig().SetCapabilities(CKeyvaroConfig::IFBSLSupport);
    s.RequestAlphas(-1, -1);
    // All eight categories are enabled now, giving 8 x 31 = 248. Intercom 4 was already pending in
    // six of them and is not counted twice.
    QCOMPARE(s.CountPendingRequests(), 8 * 31);
}

// A reply starts with the total in two bytes, high byte first, followed by four bytes per entry.
// The block asked for holds 128 entries from 0, so a total of up to 128 (0x0080) ends the
// intercom, while 129 (0x0081) leaves entry 128 for a second block.
void TestScheduler::namesReplyClosesAlphaRange_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("closes");

    QTest::newRow("total 0") << QByteArray::fromHex("0000") << true;
    QTest::newRow("total within the block") << QByteArray::fromHex("0003") + QByteArray(12, 'a') << true;
    QTest::newRow("total exactly the block") << QByteArray::fromHex("0080") + QByteArray(512, 'a') << true;
    QTest::newRow("more beyond the block") << QByteArray::fromHex("0081") + QByteArray(512, 'a') << false;
    // One byte is too short to hold a total, so the intercom must stay open.
    QTest::newRow("no total") << QByteArray::fromHex("00") << false;
}

void TestScheduler::namesReplyClosesAlphaRange()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, closes);
    CRequestScheduler s(m_state);
    Allow(s);
    s.RequestAlphas(2, 3);
    CMessage request;
    QVERIFY(s.GetNextRequest(request));
    // The first byte is intercom 3, the third the start of the block and the last its size, 0x80
    // or 128. If the range stays open, the next request differs in the start alone, which moves
    // from 00 to 80.
    QCOMPARE(Describe(request), QStringLiteral("5:03 20 00 00 80"));
    CMessage answer(MT_GET_NAMES, request.GetSequence());
    QVERIFY(answer.SetData(std::span(reinterpret_cast<const unsigned char*>(reply.constData()),
                                     static_cast<std::size_t>(reply.size()))));
    s.CloseAlphaRange(CDualMessage(request, answer));
    // The value -1 means that no intercom is partly read.
    QCOMPARE(s.GetAlphaMgr(2)->GetCurrentIntercom(), closes ? -1 : 3);
    CMessage next;
    QCOMPARE(s.GetNextRequest(next), !closes);
    if (!closes)
        QCOMPARE(Describe(next), QStringLiteral("5:03 20 80 00 80"));
}

void TestScheduler::uploadProgressTotals_data()
{
    QTest::addColumn<std::uint16_t>("flags");
    QTest::addColumn<bool>("alphas");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("requests");
    // How far the clock moves per request built.
    QTest::addColumn<int>("stepMs");

    // 999 trunks, 31 baud rates, 31 ports, option blocks, 20 groups; with alphas also 4 x 31 names and
    // 6 x 31 alphas. Requests: 20 definition blocks, baud, port, groups, the options, and per name
    // width and alpha intercom one more (old Keyvaro: only width 4).
    constexpr int slow = CRequestScheduler::PROGRESS_INTERVAL_MS;
    QTest::newRow("plain") << std::uint16_t{0} << false << 1082 << 24 << slow;
    // Supervision adds three option blocks. Each counts as one unit and takes one request, so 1082
    // becomes 1085 and 24 becomes 27.
    QTest::newRow("with supervision") << CKeyvaroConfig::TksupvSupport << false << 1085 << 27 << slow;
    // The total is 1082 + 124 + 186 = 1392, while the requests are 24 + 1 + 186 = 211, as one
    // names request and 186 alpha requests are added.
    QTest::newRow("with alphas") << std::uint16_t{0} << true << 1392 << 24 + 1 + 186 << slow;
    QTest::newRow("quick link") << std::uint16_t{0} << true << 1392 << 24 + 1 + 186 << 1;
    QTest::newRow("clock standing") << std::uint16_t{0} << false << 1082 << 24 << 0;
}

void TestScheduler::uploadProgressTotals()
{
    QFETCH(std::uint16_t, flags);
    QFETCH(bool, alphas);
    QFETCH(int, total);
    QFETCH(int, requests);
    QFETCH(int, stepMs);
    theKeyvaroConfig().SetFlags(flags);
    theSettings().IncludeAlphasInSetupFiles = alphas;
    CRequestScheduler s(m_state);
    s.SetHost(&m_host);
    std::int64_t now = 1000;
    // The clock moves by stepMs at each reading, so time passes with the scheduler's own use of it
    // and the number of posts can be worked out.
    s.SetClock([&now, stepMs] { return now += stepMs; });
    Allow(s);
    s.RequestFullUpload();
    QVERIFY(s.IsUploadProgressRunning());
    QCOMPARE(s.GetUploadProgressTotal(), total);
    // Flagging many kinds of data for the upload wakes the worker once, not once per kind.
    QCOMPARE(m_host.wakes.load(), 1);
    QCOMPARE(DrainClosingAlphas(s).size(), requests);
    QVERIFY(!s.IsUploadProgressRunning());
    // At most one post per interval (the first request always posts), rising to the total, then
    // the end of the progress.
    const int interval = CRequestScheduler::PROGRESS_INTERVAL_MS;
    // The first request posts at once; after that a post needs a full interval. With 211 requests
    // and 1 ms steps, an interval of 100 ms, for instance, would give 210 / 100 + 1 = 3 posts.
    const int posts = stepMs >= interval ? requests
                      : stepMs == 0      ? 1
                                         : (requests - 1) * stepMs / interval + 1;
    QCOMPARE(int(m_host.progress.size()), posts + 1);
    int last = -1;
    for (int i = 0; i < posts; ++i) {
        QVERIFY(m_host.progress[i].first >= last);
        QCOMPARE(m_host.progress[i].second, total);
        last = m_host.progress[i].first;
    }
    // When posts are held back by the interval, the last one may come before the upload is
    // complete, so the total is expected only when each request posts.
    if (posts == requests)
        QCOMPARE(last, total);
    // The pair (0, 0) marks the end of the progress and accounts for the extra entry in the count
    // above.
    QCOMPARE(m_host.progress.back(), std::make_pair(0, 0));

    // The next upload posts its first progress at once, however little time has passed.
    m_host.progress.clear();
    s.RequestFullUpload();
    QVERIFY(!DrainClosingAlphas(s).empty());
    QVERIFY(m_host.progress.size() >= 2);
    QVERIFY(m_host.progress.front().first >= 0 && m_host.progress.front().second == total);
}

// Cancelling ends the progress with (0, 0), the same as finishing. Losing the link, by disabling
// or by resetting during an upload, posts a failure code together with the total instead.
void TestScheduler::lifecycleEndsUploadProgress()
{
    CRequestScheduler s(m_state);
    s.SetHost(&m_host);
    Allow(s);
    s.RequestFullUpload();
    s.CancelAllRequests();
    QVERIFY(!s.IsUploadProgressRunning());
    QCOMPARE(m_host.progress, (std::vector<std::pair<int, int>>{{0, 0}}));
    QCOMPARE(s.CountPendingRequests(), 0);

    // An upload cut short by the rebuild of the setup is reported as failed, not as finished.
    s.RequestFullUpload();
    const int total = s.GetUploadProgressTotal();
    s.DisableRequests();
    QCOMPARE(m_host.progress.size(), std::size_t{2});
    QCOMPARE(m_host.progress.back(), std::make_pair(UPLOAD_FAILED_LINK_LOST, total));
    // The failure was already posted by DisableRequests and the upload is no longer running, so
    // this reset must not report it again.
    Allow(s);
    QCOMPARE(m_host.progress.size(), std::size_t{2});
    s.RequestFullUpload();
    Allow(s);
    QCOMPARE(m_host.progress.size(), std::size_t{3});
    QCOMPARE(m_host.progress.back(), std::make_pair(UPLOAD_FAILED_LINK_LOST, total));
    // Only the option request survives the reset: misc requests are not resized.
    QCOMPARE(s.CountPendingRequests(), 1);
}

namespace {

// How the exchange of the request built last ended.
enum End
{
    END_NO_REPLY,
    END_REFUSED,
    END_INTERRUPTED,
    END_ANSWERED,
};

// Plays the worker's side at the end of an exchange. With no reply, EndExchange is skipped and
// ExchangeUnanswered alone tells of it. In the other cases that call follows an exchange already
// ended, and must not undo an answer.
void EndAs(CRequestScheduler& s, const CMessage& request, int end)
{
    CMessage reply(request.GetType(), request.GetSequence());
    // A refusal is marked in the reply itself, so the flag has to agree with the ExchangeEnd
    // passed along.
    reply.SetFlagA(end == END_REFUSED);
    const CDualMessage pair(request, reply);
    switch (end) {
    case END_NO_REPLY:
        break;
    case END_REFUSED:
        s.EndExchange(pair, ExchangeEnd::Refused);
        break;
    case END_INTERRUPTED:
        s.EndExchange(pair, ExchangeEnd::Interrupted);
        break;
    default:
        s.EndExchange(pair, ExchangeEnd::Answered);
        break;
    }
    // Before its next choice the worker always tells of an exchange that stored no reply.
    s.ExchangeUnanswered();
}

enum Kind
{
    // The kinds differ in what has to be restored: a range, a single flag, a whole set, a position
    // within an intercom's alphas, or the text of a command.
    KIND_TRUNK_RANGE,
    KIND_TRUNK_INSPECT,
    KIND_ALL_INTERCOMS,
    KIND_FIRST_ALPHA_BLOCK,
    KIND_SECOND_ALPHA_BLOCK,
    KIND_CONSOLE_COMMAND,
    KIND_CLEAR_ONE,
};

} // namespace

void TestScheduler::unansweredRequestIsAskedAgain_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("end");
    const std::vector<std::pair<const char*, int>> kinds = {
        {"trunk range", KIND_TRUNK_RANGE},
        {"trunk inspect", KIND_TRUNK_INSPECT},
        {"all intercoms", KIND_ALL_INTERCOMS},
        {"first alpha block", KIND_FIRST_ALPHA_BLOCK},
        {"second alpha block", KIND_SECOND_ALPHA_BLOCK},
        {"console command", KIND_CONSOLE_COMMAND},
        {"clear one", KIND_CLEAR_ONE},
    };
    const std::vector<std::pair<const char*, int>> ends = {
        {"no reply", END_NO_REPLY},
        {"refused", END_REFUSED},
        {"interrupted", END_INTERRUPTED},
        {"answered", END_ANSWERED},
    };
    // Combines 7 kinds with 4 ends into 28 rows, named for instance "trunk range, refused".
    for (const auto& [kindName, kind] : kinds) {
        for (const auto& [endName, end] : ends)
            QTest::addRow("%s, %s", kindName, endName) << kind << end;
    }
}

// What a request withdrew when it was built is pending again when its exchange brought no answer:
// the same request goes out next, data and alpha position included.
void TestScheduler::unansweredRequestIsAskedAgain()
{
    QFETCH(int, kind);
    QFETCH(int, end);
    CRequestScheduler s(m_state);
    Allow(s);
    switch (kind) {
    case KIND_TRUNK_RANGE:
        s.GetTrunkDefsMgr().AddRange(10, 5);
        break;
    case KIND_TRUNK_INSPECT:
        s.RequestTrunkInspect(2);
        break;
    case KIND_ALL_INTERCOMS:
        s.GetIcomBaudMgr().AddAll();
        break;
    case KIND_FIRST_ALPHA_BLOCK:
    case KIND_SECOND_ALPHA_BLOCK:
        s.RequestAlphas(0, 1);
        break;
    case KIND_CONSOLE_COMMAND:
        QVERIFY(s.QueueCommandLine(QStringLiteral("SHOW LINK")));
        break;
    default:
        s.RequestClearAllocations(5);
        break;
    }
    CMessage first;
    QVERIFY(s.GetNextRequest(first));
    if (kind == KIND_SECOND_ALPHA_BLOCK) {
        // The first block is answered with more to come.
        CMessage reply(MT_GET_NAMES, first.GetSequence());
        // A total of 200 is more than the 128 entries of the first block, so the intercom stays
        // open and the second block starts at 0x80. The range is updated before the exchange is
        // ended as answered.
        const unsigned char total[2] = {0, 200};
        reply.SetData(total);
        s.CloseAlphaRange(CDualMessage(first, reply));
        EndAs(s, first, END_ANSWERED);
        // Reuses the variable on purpose: from here on the second block is the request under test,
        // and it has to come back with its start of 0x80.
        QVERIFY(s.GetNextRequest(first));
        QCOMPARE(Describe(first), QStringLiteral("5:01 00 80 00 80"));
    }
    const QString asked = Describe(first);

    EndAs(s, first, end);
    const QStringList next = Drain(s);
    // Checks both directions: the same request comes first after a failed exchange, and must not
    // come first after an answered one.
    QCOMPARE(!next.isEmpty() && next.first() == asked, end != END_ANSWERED);
    // The alpha kinds are left out because Drain gives no names reply, so the intercom is not
    // closed and more blocks can follow the repeated one.
    if (end != END_ANSWERED && kind != KIND_FIRST_ALPHA_BLOCK && kind != KIND_SECOND_ALPHA_BLOCK)
        QCOMPARE(next, QStringList{asked});
}

void TestScheduler::repeatedlyUnansweredRequestIsGivenUp_data()
{
    QTest::addColumn<int>("end");
    QTest::addColumn<bool>("foreign"); // a request the upload does not need
    QTest::addColumn<bool>("givenUp");
    QTest::addColumn<int>("failure");
    QTest::newRow("no reply") << int(END_NO_REPLY) << false << true << UPLOAD_FAILED_LINK_LOST;
    QTest::newRow("refused") << int(END_REFUSED) << false << true << UPLOAD_FAILED_REFUSED;
    // An interruption does not count towards the limit, so the request is still repeated well
    // beyond it and the upload goes on.
    QTest::newRow("interrupted") << int(END_INTERRUPTED) << false << false << 0;
    // The clock setting is given up like any other request, but the upload does not need it and
    // keeps running.
    QTest::newRow("refused, not the upload's") << int(END_REFUSED) << true << true << 0;
}

// A request that never gets its answer is asked again a bounded number of times; then it is given
// up and a running upload reports that it cannot be completed.
void TestScheduler::repeatedlyUnansweredRequestIsGivenUp()
{
    QFETCH(int, end);
    QFETCH(bool, foreign);
    QFETCH(bool, givenUp);
    QFETCH(int, failure);
    CRequestScheduler s(m_state);
    s.SetHost(&m_host);
    Allow(s);
    s.RequestFullUpload();
    // The clock setting goes out ahead of the upload's requests, so it becomes the request whose
    // failures are counted.
    if (foreign)
        s.RequestSetClock();
    const int total = s.GetUploadProgressTotal();
    CMessage first;
    QVERIFY(s.GetNextRequest(first));
    QCOMPARE(first.GetType() == MT_SET_CLOCK, foreign);
    const QString asked = Describe(first);
    // Up to the limit each failed exchange brings the same request back; the one after the loop is
    // the first too many. Where nothing is given up, five more rounds show that the limit does not
    // apply.
    const int rounds = CRequestScheduler::MAX_ASKED_AGAIN_IN_A_ROW + (givenUp ? 0 : 5);
    for (int i = 0; i < rounds; ++i) {
        EndAs(s, first, end);
        QVERIFY(s.GetNextRequest(first));
        QCOMPARE(Describe(first), asked);
    }
    // Drops the posts made while the requests were built, so that what is left comes from the last
    // failed exchange.
    m_host.progress.clear();
    EndAs(s, first, end);
    if (failure == 0) {
        QVERIFY(s.IsUploadProgressRunning());
        QVERIFY(m_host.progress.empty());
    } else {
        QVERIFY(!s.IsUploadProgressRunning());
        QCOMPARE(m_host.progress, (std::vector<std::pair<int, int>>{{failure, total}}));
    }
    if (!givenUp)
        return;
    // The rest of the upload still goes out, without the request given up.
    const QStringList rest = Drain(s);
    QVERIFY(!rest.isEmpty());
    QVERIFY(!rest.contains(asked));
    // Sending the rest must not add a finished report after the failure.
    if (failure != 0)
        QCOMPARE(m_host.progress.size(), std::size_t{1});
}

namespace {

enum AheadSetup
{
    AHEAD_TRUNK_RANGES,
    AHEAD_ALPHAS_OF_ONE_CATEGORY,
    AHEAD_ALPHAS_OF_TWO_CATEGORIES,
    AHEAD_MISC_IN_FLIGHT,
    AHEAD_MISC_FLAGGED_MEANWHILE,
    AHEAD_NOT_ALLOWED,
};

// Works out the expected text with a separate scheduler, so the table need not repeat the byte
// layout of an alpha request.
QString FirstRequestOf(CAppState& state, const std::function<void(CRequestScheduler&)>& flag)
{
    CRequestScheduler s(state);
    s.ResetRequestManagers();
    flag(s);
    CMessage m;
    return s.GetNextRequest(m) ? Describe(m) : QString();
}

// Unlike EndAs, this does not call ExchangeUnanswered, so two exchanges under way at once can be
// ended one after the other.
void EndOne(CRequestScheduler& s, const CMessage& request, ExchangeEnd how)
{
    CMessage reply(request.GetType(), request.GetSequence());
    s.EndExchange(CDualMessage(request, reply), how);
}

} // namespace

void TestScheduler::requestBuiltAhead_data()
{
    QTest::addColumn<int>("setup");
    QTest::addColumn<QString>("ahead"); // empty: none is built
    // The request on its way covers trunks 0 to 49, so the one built ahead starts at 50 (0x32) and
    // takes the other 50.
    QTest::newRow("the next range of the same kind") << int(AHEAD_TRUNK_RANGES) << "8:00 32 00 32";
    // The next block of an intercom's alphas depends on the answer to the block before.
    QTest::newRow("alphas of one category") << int(AHEAD_ALPHAS_OF_ONE_CATEGORY) << QString();
    QTest::newRow("alphas of another category")
        << int(AHEAD_ALPHAS_OF_TWO_CATEGORIES)
        << FirstRequestOf(m_state, [](CRequestScheduler& s) { s.RequestAlphas(1, 0); });
    QTest::newRow("a misc request in flight") << int(AHEAD_MISC_IN_FLIGHT) << QString();
    QTest::newRow("a misc request flagged meanwhile") << int(AHEAD_MISC_FLAGGED_MEANWHILE) << QString();
    QTest::newRow("requests not allowed") << int(AHEAD_NOT_ALLOWED) << QString();
}

// While a request is on its way, the one to follow it is built only when it cannot depend on that
// request's answer and nothing of higher rank may be waiting.
void TestScheduler::requestBuiltAhead()
{
    QFETCH(int, setup);
    QFETCH(QString, ahead);
    CRequestScheduler s(m_state);
    Allow(s);
    switch (setup) {
    case AHEAD_TRUNK_RANGES:
    case AHEAD_MISC_FLAGGED_MEANWHILE:
        s.GetTrunkDefsMgr().AddRange(0, 100);
        break;
    case AHEAD_ALPHAS_OF_ONE_CATEGORY:
        s.RequestAlphas(0, 0);
        break;
    case AHEAD_ALPHAS_OF_TWO_CATEGORIES:
        s.RequestAlphas(0, 0);
        s.RequestAlphas(1, 0);
        break;
    case AHEAD_MISC_IN_FLIGHT:
        s.RequestFirmwareVersion();
        s.GetTrunkDefsMgr().AddRange(0, 100);
        break;
    default:
        s.RequestFirmwareVersion();
        s.GetTrunkDefsMgr().AddRange(0, 100);
        // The firmware version still goes out after this, as a misc request; it is the trunk range
        // that may not be built behind it.
        s.DisableRequests();
        break;
    }
    CMessage first;
    QVERIFY(s.GetNextRequest(first));
    // Flagged after the first request was built. Misc requests rank higher than trunk ranges, so
    // building a range ahead now would let it overtake this one.
    if (setup == AHEAD_MISC_FLAGGED_MEANWHILE)
        s.RequestFirmwareVersion();
    CMessage next;
    QCOMPARE(s.BuildAhead(next), !ahead.isEmpty());
    if (!ahead.isEmpty())
        QCOMPARE(Describe(next), ahead);
}

void TestScheduler::requestBuiltAheadEnds_data()
{
    QTest::addColumn<QString>("fate");
    QTest::addColumn<bool>("goes");
    QTest::addColumn<QStringList>("askedAgain");
    // Text a is the request for trunks 0 to 49, sent first, and b the one for 50 to 99, built
    // ahead. The last column names the one that got no answer.
    const QString a = QStringLiteral("8:00 00 00 32");
    const QString b = QStringLiteral("8:00 32 00 32");
    QTest::newRow("not sent") << "drop" << false << QStringList{b};
    QTest::newRow("sent, both answered") << "answered" << true << QStringList{};
    QTest::newRow("sent, the one before refused") << "before refused" << true << QStringList{a};
    QTest::newRow("sent, the one before interrupted") << "before interrupted" << true << QStringList{a};
    QTest::newRow("sent, itself unanswered") << "unanswered" << true << QStringList{b};
    QTest::newRow("sent, itself refused") << "refused" << true << QStringList{b};
    QTest::newRow("cancelled before it went") << "cancel" << false << QStringList{};
    QTest::newRow("reset before it went") << "reset" << false << QStringList{};
}

// A request built ahead is never lost and never asked twice: whether it went or not, and however
// its exchange and the one before it end, what it asked for is pending again exactly when it got
// no answer.
void TestScheduler::requestBuiltAheadEnds()
{
    QFETCH(QString, fate);
    QFETCH(bool, goes);
    QFETCH(QStringList, askedAgain);
    CRequestScheduler s(m_state);
    Allow(s);
    s.GetTrunkDefsMgr().AddRange(0, 100);
    CMessage first;
    CMessage next;
    QVERIFY(s.GetNextRequest(first));
    QVERIFY(s.BuildAhead(next));
    QVERIFY(!s.BuildAhead(next)); // one at a time
    // Until it goes, what it asks for still counts as waiting; the one on its way does not.
    QCOMPARE(s.CountPendingRequests(), 50);
    if (fate == "drop") {
        s.DropAhead();
    } else if (fate == "cancel") {
        s.CancelAllRequests();
    } else if (fate == "reset") {
        s.ResetRequestManagers();
        s.GetTrunkDefsMgr().SetSize(100);
    }
    // Committing marks the request as sent. It returns false when a drop, cancel or reset has
    // taken the request away, and the worker then has nothing to send.
    QCOMPARE(s.CommitAhead(), goes);
    if (goes) {
        QCOMPARE(s.CountPendingRequests(), 0);
        // The first reply is stored after the request built ahead went out.
        const ExchangeEnd before = fate == "before refused"       ? ExchangeEnd::Refused
                                   : fate == "before interrupted" ? ExchangeEnd::Interrupted
                                                                  : ExchangeEnd::Answered;
        // The exchanges end in the order in which they were sent. The failure of the first must
        // put back its own range and leave the second alone.
        EndOne(s, first, before);
        if (fate == "unanswered")
            s.ExchangeUnanswered();
        else
            EndOne(s, next, fate == "refused" ? ExchangeEnd::Refused : ExchangeEnd::Answered);
    } else if (fate != "reset") {
        EndOne(s, first, ExchangeEnd::Answered);
    }
    s.ExchangeUnanswered();
    QCOMPARE(Drain(s), askedAgain);
}

// Cancelling withdraws trunk and misc requests but leaves alphas flagged, so one pending entry
// remains: category 0, intercom 1.
void TestScheduler::cancelKeepsAlphas()
{
    CRequestScheduler s(m_state);
    Allow(s);
    s.RequestTrunkDefs();
    s.RequestTrunkInspect(2);
    s.RequestFirmwareVersion();
    s.RequestAlphas(0, 1);
    s.CancelAllRequests();
    QCOMPARE(s.CountPendingRequests(), 1);
    CMessage m;
    QVERIFY(s.GetNextRequest(m));
    QCOMPARE(Describe(m), QStringLiteral("5:01 00 00 00 80"));
}

// The counts are changed after the first reset, so the second one has to pick them up. Resizing
// withdraws what was flagged in the sized managers; the misc manager has a fixed size and keeps
// its flags.
void TestScheduler::resetSizesAndKeepsMisc()
{
    CRequestScheduler s(m_state);
    Allow(s);
    s.RequestFirmwareVersion();
    theKeyvaroConfig().SetNumTrunks(120);
    theKeyvaroConfig().SetNumIntercoms(8);
    theKeyvaroConfig().SetNumGroups(5);
    s.RequestTrunkDefs();
    s.ResetRequestManagers();
    QCOMPARE(s.GetTrunkDefsMgr().GetCount(), 120u);
    // One entry more than the 8 intercoms.
    QCOMPARE(s.GetTrunkSummaryMgr().GetCount(), 9u);
    QCOMPARE(s.GetAlphaMgr(3)->GetCount(), 8u);
    QCOMPARE(s.GetIcomGroupMgr().GetCount(), 5u);
    QCOMPARE(s.GetMiscRequestMgr().GetCount(), 27u);
    QCOMPARE(s.GetIcomNameMgr(3)->GetWidth(), 16);
    // Name managers have the indexes 0 to 3 and alpha managers 0 to 7; outside these the getters
    // return null, so callers with a variable index must check.
    QVERIFY(!s.GetIcomNameMgr(4));
    QVERIFY(!s.GetAlphaMgr(-1));
    QVERIFY(!s.GetAlphaMgr(8));
    // Sizing withdrew the definitions; the firmware request flagged while connecting still goes out.
    QCOMPARE(Drain(s), QStringList{"21:00 00"});
    s.RequestFullUpload();
    // 120 trunks, 8 baud rates, 8 ports, one option block and 5 groups make 142; alphas are off by
    // default.
    QCOMPARE(s.GetUploadProgressTotal(), 120 + 8 + 8 + 1 + 5);
}

// Runs without Allow, which shows that console commands are accepted before requests are allowed.
void TestScheduler::consoleCommandsAllGoOut()
{
    // Commands typed before the first went out are queued, not overwritten.
    CRequestScheduler s(m_state);
    s.SetHost(&m_host);
    QVERIFY(s.QueueCommandLine(QStringLiteral("ST")));
    QVERIFY(s.QueueCommandLine(QStringLiteral("LS")));
    // One character more than a message can hold is refused whole and does not wake the worker, so
    // the wake count stays at 2.
    QVERIFY(!s.QueueCommandLine(QString(int(CMessage::MaxData) + 1, QLatin1Char('z'))));
    QCOMPARE(m_host.wakes.load(), 2);
    QCOMPARE(Drain(s), (QStringList{"45:53 54", "45:4c 53"}));
}

// Units 0 and 1 exist. A request keeps the unit selected when it was made, so both requests below
// carry unit 1 although unit 0 is selected by the time they go out.
void TestScheduler::memoryRequestsFollowSelectedUnit()
{
    CRequestScheduler s(m_state);
    Allow(s);
    QVERIFY(!s.SelectMemoryUnit(2));
    QVERIFY(!s.SelectMemoryUnit(-1));
    QCOMPARE(s.GetSelectedMemoryUnit(), 0);
    QVERIFY(s.SelectMemoryUnit(1));
    s.RequestMemoryRead(0x1234);
    std::array<std::uint8_t, CMiscRequestMgr::MEMORY_WINDOW_SIZE> values{};
    values[1] = 0x55;
    CBitArray changed(255);
    // Marks value 1 as changed. Bit 1 of the first mask byte gives the 02 that follows the window
    // size ff (255) in the write request.
    changed.SetBit(1, true);
    QVERIFY(s.RequestMemoryWrite(0x1234, changed, values));
    QVERIFY(s.IsMemoryWriteQueued());
    QVERIFY(s.SelectMemoryUnit(0));
    // The answer is for the selected unit: the write of unit 1 is still waiting, but unit 0 has
    // none.
    QVERIFY(!s.IsMemoryWriteQueued());
    const QStringList requests = Drain(s);
    QCOMPARE(requests.size(), 2);
    // The write goes before the read even though the read was asked for first.
    QVERIFY(requests.at(0).startsWith(QLatin1String("31:00 01 00 00 12 34 ff 02")));
    QCOMPARE(requests.at(1), QStringLiteral("22:00 01 00 00 12 34 ff"));

    // A write still waiting when the setup is rebuilt is dropped; so is one while not allowed.
    QVERIFY(s.RequestMemoryWrite(0x10, changed, values));
    // Unlike flagged misc requests, a waiting memory write does not survive the reset.
    s.ResetRequestManagers();
    QVERIFY(!s.IsMemoryWriteQueued());
    s.DisableRequests();
    QVERIFY(!s.RequestMemoryWrite(0x10, changed, values));
    QVERIFY(Drain(s).isEmpty());
}

// In file mode there is no link to wait for. A read returns true at once without flagging
// anything, while a write and a request number out of range return false.
void TestScheduler::syncRequestOutsideOnlineReturnsAtOnce()
{
    CRequestScheduler s(m_state);
    s.SetHost(&m_host);
    QVERIFY(s.RunMiscRequestAndWait(MISC_GET_SNMP_CONFIG));
    QCOMPARE(m_host.wakes.load(), 0);
    QCOMPARE(m_host.pumps, 0);
    QVERIFY(!s.GetMiscRequestMgr().HasPending());
    QVERIFY(!s.RunMiscRequestAndWait(NUM_MISC_REQUESTS));
    // A write that was never sent is not reported as done.
    QVERIFY(!s.RunMiscRequestAndWait(MISC_SET_SNMP_CONFIG));
    QCOMPARE(m_host.wakes.load(), 0);
    QVERIFY(!s.GetMiscRequestMgr().HasPending());
}

// Time passes only in the pump handler, so the wait is exact: pumping goes on in slices until
// synchronousRequestMs have gone by.
void TestScheduler::syncRequestTimesOut()
{
    m_state.SetMode(MODE_ONLINE);
    std::int64_t now = 1000000;
    CRequestScheduler s(m_state);
    s.SetHost(&m_host);
    s.SetClock([&] { return now; });
    m_host.onPump = [&](int maxWaitMs) {
        QCOMPARE(m_host.waitDepth, 1);
        now += maxWaitMs;
    };
    QVERIFY(!s.RunMiscRequestAndWait(MISC_GET_SNMP_CONFIG));
    // The elapsed time matches exactly, so the wait does not overshoot even when the time-out is
    // not a multiple of the slice.
    QCOMPARE(now - 1000000, std::int64_t{LinkTiming{}.synchronousRequestMs});
    QCOMPARE(m_host.longestPump, CRequestScheduler::SYNC_PUMP_SLICE_MS);
    QCOMPARE(m_host.wakes.load(), 1);
    QCOMPARE(m_host.waitDepth, 0);
    QCOMPARE(m_host.waitCount, 1);
    // The flag does not outlive the wait; the read that was asked for may still be answered.
    QVERIFY(!s.IsWaitFlagSet(MISC_GET_SNMP_CONFIG));
    // The wait flag and the pending request are separate: giving up clears the flag but leaves the
    // read to go out later.
    QCOMPARE(Drain(s), QStringList{"66:"});

    // The time-out comes from the link's timing record.
    LinkTiming timing;
    timing.synchronousRequestMs = 120;
    s.SetTiming(timing);
    now = 0;
    QVERIFY(!s.RunMiscRequestAndWait(MISC_SET_SNMP_CONFIG));
    QCOMPARE(now, std::int64_t{120});
    // A write given up does not go out later.
    QVERIFY(!s.IsWaitFlagSet(MISC_SET_SNMP_CONFIG));
    // A write is treated differently from a read: the caller has been told that it failed, so
    // sending it later would change the device behind their back.
    QVERIFY(Drain(s).isEmpty());

    // Nor when it was on the wire already and its exchange then fails.
    m_host.onPump = [&](int maxWaitMs) {
        now += maxWaitMs;
        CMessage m;
        // Takes the write on the first pump, so that it is already on its way when the wait times
        // out.
        if (m_host.pumps == 1)
            QVERIFY(s.GetNextRequest(m));
    };
    // The earlier waits have counted pumps too; without this the handler would not see its first
    // pump as number 1.
    m_host.pumps = 0;
    QVERIFY(!s.RunMiscRequestAndWait(MISC_SET_SNMP_CONFIG));
    // Putting back is what follows a failed exchange. It must not revive a write that was given up
    // while on its way.
    s.GetMiscRequestMgr().PutBack(3);
    QVERIFY(Drain(s).isEmpty());
}

// Clearing the wait flag is what ends the wait with success, and a single pump is enough for it.
void TestScheduler::syncRequestCompletes()
{
    m_state.SetMode(MODE_ONLINE);
    std::int64_t now = 0;
    CRequestScheduler s(m_state);
    s.SetHost(&m_host);
    s.SetClock([&] { return now; });
    // The worker sends the request; the reply's handler, run from the pump, clears the flag.
    m_host.onPump = [&](int maxWaitMs) {
        now += maxWaitMs;
        CMessage m;
        if (s.GetNextRequest(m) && m.GetType() == MT_GET_SNMP_CONFIG)
            s.ClearWaitFlag(MISC_GET_SNMP_CONFIG);
    };
    QVERIFY(s.RunMiscRequestAndWait(MISC_GET_SNMP_CONFIG));
    QCOMPARE(m_host.pumps, 1);
    QCOMPARE(m_host.waitDepth, 0);
    QVERIFY(!s.IsWaitFlagSet(MISC_GET_SNMP_CONFIG));
}

void TestScheduler::syncSnmpWriteSendsCurrentSettings()
{
    m_state.SetMode(MODE_ONLINE);
    // init() does not reset this global, so the test clears it before use and again at the end.
    theSNMPConfig().Reset();
    theSNMPConfig().SetContact(QStringLiteral("Ops desk"), true);
    std::int64_t now = 0;
    CRequestScheduler s(m_state);
    s.SetHost(&m_host);
    s.SetClock([&] { return now; });
    CMessage sent;
    m_host.onPump = [&](int maxWaitMs) {
        now += maxWaitMs;
        if (s.GetNextRequest(sent))
            s.ClearWaitFlag(MISC_SET_SNMP_CONFIG);
    };
    QVERIFY(s.RunMiscRequestAndWait(MISC_SET_SNMP_CONFIG));
    QCOMPARE(sent.GetType(), MT_SET_SNMP_CONFIG);
    // Sending the settings also clears their modified mark.
    QVERIFY(!theSNMPConfig().IsModified());
    CSNMPConfig decoded;
    // Decodes the bytes actually sent into a separate object, which proves that the contact
    // travelled in the message and was not just read back from the global.
    QVERIFY(decoded.Decode(sent.GetData(), false) != 0);
    QCOMPARE(decoded.GetContact(), QStringLiteral("Ops desk"));
    theSNMPConfig().Reset();
}

void TestScheduler::concurrentFlaggingAndBuilding()
{
    // The worker builds while the user-interface thread flags; every flagged trunk state is asked for.
    CRequestScheduler s(m_state);
    s.SetHost(&m_host);
    Allow(s);
    std::atomic<bool> stop{false};
    std::atomic<int> built{0};
    std::thread worker([&] {
        CMessage m;
        while (!stop.load()) {
            if (s.GetNextRequest(m))
                ++built;
            else
                std::this_thread::yield();
        }
    });
    // Covers trunks 0 to 199, the six categories enabled by default and all 31 intercoms, while
    // the worker keeps withdrawing what has just been flagged.
    for (int round = 0; round < 200; ++round) {
        s.RequestTrunkStatus(round % 999);
        s.RequestAlphas(round % 6, round % 31);
        s.RequestTrunkDefs();
        s.RequestTrunkOptions();
        s.RequestIntercomSetup();
    }
    QElapsedTimer elapsed;
    elapsed.start();
    // Waits until the worker has taken everything; the five seconds keep a lost request from
    // hanging the test.
    while (s.CountPendingRequests() > 0 && elapsed.elapsed() < 5000)
        std::this_thread::yield();
    // The worker is stopped and joined before the checks, because a failed check returns at once
    // and destroying a thread that is still joinable ends the program.
    stop = true;
    worker.join();
    QCOMPARE(s.CountPendingRequests(), 0);
    QVERIFY(built.load() > 0);
}

// The moc output is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
VM_TEST_MAIN(TestScheduler)
#include "tst_scheduler.moc"
