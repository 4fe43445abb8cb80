// The data manager's reply dispatch and handlers, fed exchange by exchange: the link is open (so the
// notices flow through the recording sink to the main frame's handlers) but its worker never sends;
// the test stores each request/reply pair as the worker would after an exchange.
#include "common/fakeuiservices.h"
#include "common/testenv.h"
#include "link/catalogue/consolemsgs.h"
#include "link/catalogue/controlmsgs.h"
#include "link/catalogue/devicemsgs.h"
#include "link/catalogue/inspectmsgs.h"
#include "link/catalogue/memorymsgs.h"
#include "link/catalogue/namemsgs.h"
#include "link/catalogue/optionmsgs.h"
#include "link/catalogue/portmsgs.h"
#include "link/catalogue/resref.h"
#include "link/catalogue/snmpmsgs.h"
#include "link/catalogue/statusblock.h"
#include "link/catalogue/trunkmsgs.h"
#include "link/comm.h"
#include "link/datamgrfakes.h"
#include "link/msgtypes.h"
#include "model/hints.h"
#include "model/keyvaroconfig.h"
#include "model/snmpconfig.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/stringtable.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>

using namespace dmtest;
using linktest::CRecordingLinkSink;
using linktest::LinkEvent;
using vm::test::Bytes;

namespace {

// Replaces the worker's side of the data manager. The link is opened and its thread runs, but the
// thread is told at each turn that there is nothing to send, so the test alone decides which
// exchanges happen and in what order.
class CTestDataMgr final : public CKYDataMgr
{
public:
    using CKYDataMgr::CKYDataMgr;
    // The worker calls the GetNextMessage override, which uses m_asked. It has to be stopped while
    // this class still exists; by the time the base destructor runs, both are gone.
    ~CTestDataMgr() override { Close(); }
    // As the worker does after an exchange.
    void Store(const CMessage& request, const CMessage& reply) { StoreReply(CDualMessage(request, reply)); }
    // The engine's choice of the next message, as the worker asks it.
    int Choose(CMessage& message) { return CKYDataMgr::GetNextMessage(message); }

    // The worker has begun its cycles (its counters are cleared by then).
    bool WorkerStarted() const { return m_asked.load(); }

protected:
    // The worker never sends: the test hands in every exchange.
    int GetNextMessage(CMessage&) override
    {
        // Runs on the worker thread, while WorkerStarted reads the flag from the test's thread;
        // hence the atomic.
        m_asked.store(true);
        return NEXTMSG_NONE;
    }

private:
    std::atomic<bool> m_asked{false};
};

// A send source with nothing to send. It lets StartSendAll open a session whose states are then
// set by the test, without setup messages getting in between.
class CEmptySource final : public CSendAll
{
public:
    void Reset() override {}
    bool BuildNext(CMessage&) override { return false; }
};

// Builds either side of an exchange. Flag A carries a refusal (NAK) and flag B the CTRL mark,
// which the send session takes as lost control.
CMessage Message(std::uint32_t type, const QByteArray& data = {}, bool nak = false, bool ctrl = false)
{
    CMessage message(type);
    message.SetData(std::span(reinterpret_cast<const unsigned char*>(data.constData()),
                              static_cast<std::size_t>(data.size())));
    message.SetFlagA(nak);
    message.SetFlagB(ctrl);
    return message;
}

// Lays out one entry of a trunk definitions reply: four resource references of three bytes each in
// bytes 0 to 11, then the flags in byte 12. The first two references are the trunk's ends; the
// other two are written as unassigned.
QByteArray TrunkDefEntry(const CAssign& end1, const CAssign& end2, std::uint8_t flags)
{
    std::array<unsigned char, kTrunkDefEntrySize> entry{};
    WriteResourceRef(std::span(entry).subspan<0, 3>(), end1);
    WriteResourceRef(std::span(entry).subspan<3, 3>(), end2);
    WriteResourceRef(std::span(entry).subspan<6, 3>(), CAssign());
    WriteResourceRef(std::span(entry).subspan<9, 3>(), CAssign());
    entry[12] = flags;
    return Bytes(entry);
}

// Puts a data manager together with fakes for the host, the reply shell and the main frame, on a
// real document. The host and shell are handed over as plain pointers and are declared before dm,
// so they are destroyed after it.
struct Fixture
{
    Fixture()
    {
        // The configuration objects are global to the process and would carry one test's changes
        // into the next. The starting size is 4 intercoms, 60 trunks and 3 groups, so a status
        // block with 4, 60, 3 means an unchanged configuration in these tests.
        theKeyvaroConfig() = CKeyvaroConfig();
        theKeyvaroConfig().SetNumIntercoms(4);
        theKeyvaroConfig().SetNumTrunks(60);
        theKeyvaroConfig().SetNumGroups(3);
        theSNMPConfig().Reset();
        doc.CreateDefaultSetup();
        dm.SetLinkHost(&host);
        dm.SetReplyShell(&shell);
        LinkTiming timing;
        // Ten minutes is far beyond the length of a test. The 300 ms below bound the wait of
        // RunMiscRequestAndWait, which a test with an undecodable reply sits through in full.
        timing.pollTimeoutMs = 600000;
        timing.synchronousRequestMs = 300;
        dm.SetTiming(timing);
        // Opening is not enough: the worker clears the counters as it starts, and a test that
        // counted before that would lose its counts. Without a running link no test can mean
        // anything, so a failure ends the program.
        if (!dm.Open(std::make_unique<CCommStatic>(), &sink, false) ||
            !QTest::qWaitFor([this] { return dm.WorkerStarted(); }, 5000))
            qFatal("the link did not open");
    }

    // Lets the main frame handle what was posted.
    // Each notice takes a pass of the event loop, and each dispatch posts the notice of the next
    // stored reply: the passes go on while replies wait, and a few more for what the
    // last one posted.
    void Pump()
    {
        // The limit of 2000 passes keeps a reply that is never taken from hanging the test; the
        // checks that follow then fail instead.
        for (int i = 0; i < 2000 && dm.GetReplyCount() > 0; ++i)
            QCoreApplication::processEvents();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    // A UDP link that knows the partner's address: the partner's memory can be reached.
    void LearnPartner()
    {
        dm.SetUDPMode(true);
        CMessage request;
        BuildGetPartnerAddress(request);
        // The address arrives as a reply, the way the link learns it, with its highest byte first:
        // 7F 00 00 02 is 127.0.0.2. The explicit length 4 keeps the zero bytes in the array.
        Exchange(request, Message(MT_GET_PARTNER_ADDRESS, QByteArray("\x7F\x00\x00\x02", 4)));
        QCOMPARE_NE(dm.GetPartnerAddress(), 0u);
    }

    // One exchange: the reply carries the request's number.
    void Exchange(CMessage request, CMessage reply)
    {
        // Both sides get the same fresh number, because the dispatch drops a reply whose number
        // differs from its request's. Pump runs before returning, so the handler's effects can be
        // checked straight after the call.
        ++sequence;
        request.SetSequence(sequence);
        reply.SetSequence(sequence);
        dm.Store(request, reply);
        Pump();
    }

    // The link up and the setup fitted to the Keyvaro, ONLINE with requests allowed.
    void GoOnline(const QByteArray& block = StatusBlock(CKeyvaroConfig::NewKeyvaro, 4, 60, 3))
    {
        // Both the application mode and the session have to be connecting; the status reply then
        // completes the step to ONLINE. In MODE_FILE the same reply only makes the session ready,
        // as statusInFileModeOnlyConnects shows.
        appState.SetMode(MODE_CONNECTING);
        dm.SetSessionState(SESSION_CONNECTING);
        CMessage poll;
        BuildLinkControl(poll, LINK_POLL, false);
        Exchange(poll, Message(MT_STATUS, block));
    }

    // A send under way in state, its source active.
    void InSession(int state, SendContent content = SendContent::SetupChanges)
    {
        // The send is started from a ready session, and the state it sets is then overwritten.
        // That puts a test directly into a state the worker would otherwise reach by sending
        // messages. The source stays active throughout.
        dm.SetSessionState(SESSION_READY);
        QVERIFY(dm.StartSendAll(std::make_unique<CEmptySource>(), content));
        dm.SetSessionState(state);
    }

    CMiscRequestMgr& Misc() { return dm.GetScheduler().GetMiscRequestMgr(); }

    // The send session's clock goes on only when the test moves it.
    void DriveSendClock()
    {
        // The clock function reads sendNow at each call, so advancing that member is seen at once
        // by the deadline checks.
        dm.SetSendClock([this] { return sendNow; });
    }
    void AdvanceSendClock(int ms) { sendNow += std::chrono::milliseconds(ms); }

    vm::test::CScopedFakeUi ui;
    CRecordingLinkSink sink;
    CAppState appState;
    CFakeLinkHost host;
    CFakeReplyShell shell;
    CVelmorantDoc doc{appState};
    CTestDataMgr dm{appState};
    CFakeMainFrame frame{dm, sink, &doc};
    std::uint32_t sequence = 0;
    std::chrono::steady_clock::time_point sendNow{};
};

// Turns the recorded notices into "id:wParam" strings in the order they arrived, so a whole
// sequence can be compared in one step and a failure prints readable values.
QStringList NoticeTexts(const CRecordingLinkSink& sink)
{
    QStringList out;
    for (const auto& [id, wParam] : sink.Notices())
        out.append(QStringLiteral("%1:%2").arg(id).arg(wParam));
    return out;
}

// Only the failures and completions of sends.
QStringList SendNoticeTexts(const CRecordingLinkSink& sink)
{
    QStringList out;
    for (const QString& notice : NoticeTexts(sink)) {
        // The colon is part of the prefix, so an identifier that merely begins with the same
        // digits does not match.
        if (notice.startsWith(QString::number(UWM_SEND_FAILED) + QLatin1Char(':')) ||
            notice.startsWith(QString::number(UWM_SEND_COMPLETE) + QLatin1Char(':')))
            out.append(notice);
    }
    return out;
}

// Must give the same format as NoticeTexts, since the tables compare the two as strings.
QString Notice(int id, qint64 wParam = 0)
{
    return QStringLiteral("%1:%2").arg(id).arg(wParam);
}

} // namespace

class TestDataMgr : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    // The UWM_REPLY_READY protocol and the dispatch rules.
    void replyReadyIsPostedOncePerReply();
    void replyOfAnotherRequestIsDropped();
    void counterResetLosesNoConcurrentCount();
    void modeFiltersReplies_data();
    void modeFiltersReplies();

    // Status processing.
    void firstStatusFitsTheSetupOnce();
    void uncheckedConfigurationIsCheckedOnce();
    void configurationChangeOnlineIsAnnounced();
    void statusInFileModeOnlyConnects();
    void linkControlUdpNeedsExactBlock_data();
    void linkControlUdpNeedsExactBlock();
    void refusedUdpSessionFallsBackToFile();
    void clockIsSetWhenMoreThanTwoSecondsOff_data();
    void clockIsSetWhenMoreThanTwoSecondsOff();
    void logRecordsAreBoundedPerPoll();
    void waitingLogAsksForLoggingOn_data();
    void waitingLogAsksForLoggingOn();

    // Setup replies.
    void trunkDefsKeepUnsentEdits();
    void alphaNamesEndAtTotal();
    void namesNeedExactEntries();
    void standbyPortStatusMarksOwnLink();
    void keyvaroSummaryGoesToConfiguration();
    void allocationTimeoutFitsTheSetup_data();
    void allocationTimeoutFitsTheSetup();
    void uploadEndWaitsForLastReply();
    void replyWithoutDataAsksAgain_data();
    void replyWithoutDataAsksAgain();

    // The send session.
    void sessionReplies_data();
    void sessionReplies();
    void controlRefusedAsksForRetry_data();
    void controlRefusedAsksForRetry();
    void endlessBusyFails();
    void otherTypeAnswersSession_data();
    void otherTypeAnswersSession();
    void deadlineEndsSession_data();
    void deadlineEndsSession();
    void failedSendAwaitsRelease_data();
    void failedSendAwaitsRelease();
    void refusedMessageDefault_data();
    void refusedMessageDefault();
    void completionTellsTheOutcome_data();
    void completionTellsTheOutcome();

    // Memory windows, console, SNMP.
    void setMemoryByte_data();
    void setMemoryByte();
    void memoryReadGoesToUnitAsked();
    void memoryWriteSendsSnapshot();
    void memoryOfAPartnerOutOfReach();
    void consoleHistory();
    void snmpReplyEndsSynchronousWait_data();
    void snmpReplyEndsSynchronousWait();
    void sendFailureTexts();
};

void TestDataMgr::init()
{
    // Going online can save a changed configuration to the profile. Removing the section keeps
    // what one test stored out of the next.
    CProfile::Instance().RemoveKey(QStringLiteral("Settings\\Configuration"), QString());
}

// --- The UWM_REPLY_READY protocol and the dispatch rules ------------------------------------------

void TestDataMgr::replyReadyIsPostedOncePerReply()
{
    Fixture f;
    // Two replies stored before the main frame runs: the first posts, handling it posts again for
    // the second, and after the second the notice is armed again.
    f.dm.Store(Message(MT_GET_LOGGING), Message(MT_GET_LOGGING, QByteArray(1, '\1')));
    f.dm.Store(Message(MT_GET_LOGGING), Message(MT_GET_LOGGING, QByteArray(1, '\0')));
    f.Pump();
    // One notice for each reply, not one for both: the second is posted only after the first has
    // been handled.
    QCOMPARE(f.sink.CountOf(UWM_REPLY_READY), 2);
    QCOMPARE(f.dm.GetReplyCount(), 0);
    // The replies carried 1 and then 0. Ending at 0 shows that they were handled in the order in
    // which they were stored.
    QCOMPARE(f.host.logging, 0);

    f.dm.Store(Message(MT_GET_LOGGING), Message(MT_GET_LOGGING, QByteArray(1, '\1')));
    f.Pump();
    QCOMPARE(f.sink.CountOf(UWM_REPLY_READY), 3);
    QCOMPARE(f.host.logging, 1);
}

void TestDataMgr::counterResetLosesNoConcurrentCount()
{
    // One thread counts while the window's Reset zeroes the counters again and again: every count
    // is either among the values a reset cleared or in what shows after the last one.
    Fixture f;
    // Starts from zero, so that the final sum consists of this test's counts alone.
    f.dm.ResetCommCounters();
    constexpr std::uint64_t kCounts = 200000;
    std::atomic<bool> done{false};
    std::thread counter([&] {
        for (std::uint64_t i = 0; i < kCounts; ++i)
            f.dm.CountDroppedReply();
        done.store(true);
    });
    std::uint64_t cleared = 0;
    int resets = 0;
    // The second condition forces at least one reset even if the counting thread has finished
    // before the loop begins.
    while (!done.load() || resets == 0) {
        // The reset returns the values it cleared. Reading and zeroing have to be one step for
        // each counter: with a separate read, a count made between the two would be in neither
        // sum.
        cleared += f.dm.ResetCommCounters()[COUNTER_MISC];
        ++resets;
    }
    counter.join();
    // Read after the join, when no more counts can arrive. Cleared values and remainder must add
    // up to exactly 200000.
    QCOMPARE(cleared + f.dm.GetCommCounters()[COUNTER_MISC], kCounts);
}

void TestDataMgr::replyOfAnotherRequestIsDropped()
{
    Fixture f;
    CMessage request = Message(MT_GET_LOGGING);
    CMessage reply = Message(MT_GET_CLOCK, QByteArray(6, '\0'));
    request.SetSequence(7);
    reply.SetSequence(7);
    // The numbers agree here but the type does not; the second pair has it the other way round.
    // Either mismatch alone is reason enough to drop the reply.
    f.dm.Store(request, reply);
    // The right type with another number.
    reply = Message(MT_GET_LOGGING, QByteArray(1, '\1'));
    reply.SetSequence(8);
    f.dm.Store(request, reply);
    f.Pump();
    // Both replies were dropped and counted, and the host's logging value is still its initial -1.
    QCOMPARE(f.dm.GetCommCounters()[COUNTER_MISC], 2u);
    QCOMPARE(f.host.logging, -1);

    // A matching exchange goes through afterwards, so the dropped replies did not block the queue.
    f.Exchange(Message(MT_GET_LOGGING), Message(MT_GET_LOGGING, QByteArray(1, '\1')));
    QCOMPARE(f.host.logging, 1);
}

void TestDataMgr::modeFiltersReplies_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("trunkDefsTaken");
    QTest::addColumn<bool>("logTaken");
    // Setup data such as trunk definitions is taken only in MODE_ONLINE. Log records are taken in
    // each of the three modes.
    QTest::newRow("file") << int(MODE_FILE) << false << true;
    QTest::newRow("connecting") << int(MODE_CONNECTING) << false << true;
    QTest::newRow("online") << int(MODE_ONLINE) << true << true;
}

void TestDataMgr::modeFiltersReplies()
{
    QFETCH(int, mode);
    QFETCH(bool, trunkDefsTaken);
    QFETCH(bool, logTaken);
    Fixture f;
    f.appState.SetMode(static_cast<AppMode>(mode));

    CMessage request;
    QVERIFY(BuildGetTrunkDefs(request, 5, 1));
    f.Exchange(request, Message(MT_GET_TRUNK_DEFS, TrunkDefEntry(CAssign(1, ASSIGN_PL, 7), CAssign(), 0)));
    // Comparing the keys covers both outcomes: when the reply is filtered out, trunk 5 keeps its
    // unassigned end and the keys differ.
    QCOMPARE(f.doc.GetTrunkEnd(5, true)->GetKey() == CAssign(1, ASSIGN_PL, 7).GetKey(), trunkDefsTaken);

    f.Exchange(Message(MT_GET_LOG), Message(MT_GET_LOG, QByteArray("\1record")));
    QCOMPARE(f.shell.logRecords == QStringList{QStringLiteral("record")}, logTaken);

    // The clock is looked at in every mode.
    f.dm.SetLocalClock([] { return QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)); });
    // The bytes are year since 1900, month, day, hour, minute and second in hexadecimal: 7c is
    // 124, so 2024, and 18 is minute 24. The Keyvaro shows 07:24:09 against the local 07:08:09, 16
    // minutes apart, so the clock has to be set.
    f.Exchange(Message(MT_GET_CLOCK), Message(MT_GET_CLOCK, vm::test::FromHex("7c 05 06 07 18 09")));
    QVERIFY(f.Misc().IsPending(MISC_SET_CLOCK));
}

// --- Status processing ----------------------------------------------------------------------------

void TestDataMgr::firstStatusFitsTheSetupOnce()
{
    Fixture f;
    QSignalSpy hints(&f.doc, &CVelmorantDoc::UpdateAllViews);
    // Reports 6 intercoms, 120 trunks and 5 groups against the fixture's 4, 60 and 3, so the
    // document has to be rebuilt to the new size.
    f.GoOnline(StatusBlock(CKeyvaroConfig::NewKeyvaro | CKeyvaroConfig::TksupvSupport, 6, 120, 5));

    QCOMPARE(f.appState.GetMode(), MODE_ONLINE);
    QVERIFY(f.host.controllerPresent);
    QVERIFY(f.host.configChecked);
    QCOMPARE(f.dm.GetSessionState(), int(SESSION_READY));
    QCOMPARE(int(theKeyvaroConfig().GetNumTrunks()), 120);
    QCOMPARE(f.doc.GetObjectCount(OBJ_TRUNK), 120);
    QCOMPARE(f.doc.GetObjectCount(OBJ_INTERCOM), 6);
    QCOMPARE(f.doc.GetObjectCount(OBJ_GROUP), 5);
    QVERIFY(f.dm.AreRequestsAllowed());
    QCOMPARE(f.shell.titles, QStringList{QStringLiteral("ONLINE")});
    // The changed configuration went to the profile.
    CKeyvaroConfig stored;
    // Loaded into a separate object: this shows that the new size was saved and not just set in
    // the global configuration.
    stored.LoadFromProfile(CProfile::Instance());
    QCOMPARE(int(stored.GetNumTrunks()), 120);
    // The names and alphas are asked for, and what a first status asks of the Keyvaro itself.
    QCOMPARE(f.dm.GetScheduler().GetIcomNameMgr(0)->GetPendingCount(), 6u);
    QCOMPARE(f.dm.GetScheduler().GetAlphaMgr(0)->GetPendingCount(), 6u);
    for (const int misc : {MISC_COM_PORT_RANGE, MISC_FIRMWARE_VERSION, MISC_GET_CLOCK, MISC_GET_LOGGING})
        QVERIFY2(f.Misc().IsPending(static_cast<std::uint32_t>(misc)), qPrintable(QString::number(misc)));
    // The clock has only been asked for. Whether it is set depends on the answer, which the clock
    // tests below cover.
    QVERIFY(!f.Misc().IsPending(MISC_SET_CLOCK));

    const auto rebuilds = [&] {
        // The second argument of the signal is the hint. Only rebuilds are counted, because other
        // hints may be sent while going online.
        return std::count_if(hints.begin(), hints.end(),
                             [](const QList<QVariant>& args) { return args.at(1).toInt() == HINT_REBUILD; });
    };
    QCOMPARE(rebuilds(), 1);
    // Later polls leave the setup alone: edits stay.
    QVERIFY(f.doc.SetTrunkFixed(1, true, 3));
    CMessage poll;
    BuildLinkControl(poll, LINK_POLL, false);
    for (int i = 0; i < 3; ++i)
        f.Exchange(poll,
                   Message(MT_STATUS, StatusBlock(CKeyvaroConfig::NewKeyvaro | CKeyvaroConfig::TksupvSupport,
                                                  6, 120, 5)));
    // Still the single rebuild from going online. A second one would discard the unsent edit of
    // trunk 3, which the next check finds still marked.
    QCOMPARE(rebuilds(), 1);
    QVERIFY(f.doc.IsTrunkModified(3));
    QCOMPARE(f.shell.titles.size(), 1);
    // The status display is refreshed for each poll, the first and the three after it, while the
    // title was set just once.
    QCOMPARE(f.shell.statusRefreshes, 4);
}

void TestDataMgr::uncheckedConfigurationIsCheckedOnce()
{
    Fixture f;
    f.GoOnline();
    // The spy is created after going online, so the rebuild of the first status is not in its
    // count.
    QSignalSpy hints(&f.doc, &CVelmorantDoc::UpdateAllViews);
    // The flag is cleared while requests are allowed (a new link configuration): one more check,
    // then the flag holds again.
    f.host.configChecked = false;
    CMessage poll;
    BuildLinkControl(poll, LINK_POLL, false);
    for (int i = 0; i < 3; ++i)
        f.Exchange(poll, Message(MT_STATUS, StatusBlock(CKeyvaroConfig::NewKeyvaro, 4, 60, 3)));
    const auto rebuilds = std::count_if(hints.begin(), hints.end(), [](const QList<QVariant>& args) {
        return args.at(1).toInt() == HINT_REBUILD;
    });
    // The size reported is unchanged, yet the cleared flag alone causes one full check. The first
    // of the three polls sets the flag again, so the other two do nothing.
    QCOMPARE(rebuilds, 1);
    QVERIFY(f.host.configChecked);
    QVERIFY(f.dm.AreRequestsAllowed());
}

void TestDataMgr::configurationChangeOnlineIsAnnounced()
{
    Fixture f;
    f.GoOnline();
    QVERIFY(f.doc.SetTrunkFixed(1, true, 5));
    // Removes texts shown while going online, so that the comparison below sees only the
    // announcement of the change.
    f.ui->shown.clear();

    CMessage poll;
    BuildLinkControl(poll, LINK_POLL, false);
    f.Exchange(poll, Message(MT_STATUS, StatusBlock(CKeyvaroConfig::NewKeyvaro, 8, 100, 4)));

    QCOMPARE(f.ui->Texts(), QStringList{vm::LoadString(IDS_CONFIGURATION_CHANGED)});
    QCOMPARE(f.doc.GetObjectCount(OBJ_TRUNK), 100);
    // The edit of trunk 5 is gone: a changed configuration rebuilds the document, and unsent edits
    // do not survive that.
    QCOMPARE(f.doc.FindFirstModifiedTrunk(), -1);
    QCOMPARE(f.appState.GetMode(), MODE_ONLINE);
    // The whole setup is read again, with progress.
    QVERIFY(f.dm.IsUploadProgressRunning());
    // The requests follow the new size, not the old one: 100 trunks, 4 groups and 8 intercoms.
    QCOMPARE(f.dm.GetScheduler().GetTrunkDefsMgr().GetPendingCount(), 100u);
    QCOMPARE(f.dm.GetScheduler().GetIcomGroupMgr().GetPendingCount(), 4u);
    QCOMPARE(f.dm.GetScheduler().GetIcomNameMgr(0)->GetPendingCount(), 8u);
    // The progress total is what was waiting at the start. Nothing has been answered since, so it
    // still equals the pending count.
    QCOMPARE(f.dm.GetUploadProgressTotal(), f.dm.CountPendingRequests());
}

void TestDataMgr::statusInFileModeOnlyConnects()
{
    Fixture f;
    QSignalSpy hints(&f.doc, &CVelmorantDoc::UpdateAllViews);
    f.dm.SetSessionState(SESSION_CONNECTING);
    CMessage poll;
    BuildLinkControl(poll, LINK_POLL, false);
    // The block reports another size, 8, 100 and 4. In file mode it must not touch the document,
    // which may hold a setup that has nothing to do with this Keyvaro.
    f.Exchange(poll, Message(MT_STATUS, StatusBlock(0, 8, 100, 4)));
    QCOMPARE(f.dm.GetSessionState(), int(SESSION_READY));
    QVERIFY(f.host.controllerPresent);
    QCOMPARE(f.appState.GetMode(), MODE_FILE);
    QCOMPARE(hints.count(), 0);
    // Still the fixture's 60 trunks and not the 100 reported.
    QCOMPARE(int(theKeyvaroConfig().GetNumTrunks()), 60);
    QVERIFY(!f.dm.AreRequestsAllowed());
    QVERIFY(f.Misc().IsPending(MISC_FIRMWARE_VERSION));
    QVERIFY(f.Misc().IsPending(MISC_SET_CLOCK));
    QCOMPARE(f.shell.statusRefreshes, 0);
}

void TestDataMgr::linkControlUdpNeedsExactBlock_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("connects");
    QTest::newRow("flag only") << 1 << false;
    QTest::newRow("short") << 26 << false;
    QTest::newRow("exact") << 27 << true;
    QTest::newRow("long") << 28 << false;
}

void TestDataMgr::linkControlUdpNeedsExactBlock()
{
    QFETCH(int, length);
    QFETCH(bool, connects);
    Fixture f;
    f.dm.SetSessionState(SESSION_CONNECTING);
    // One leading byte, the status block, and one byte too many. Cutting this to 27 leaves the
    // leading byte and a whole block of 26; 26 cuts the block short, and 28 keeps the extra byte.
    // Only the exact length is accepted.
    QByteArray data = QByteArray(1, '\x9E') + StatusBlock(0, 4, 60, 3) + QByteArray(1, '\0');
    data.truncate(length);
    CMessage poll;
    BuildLinkControl(poll, LINK_POLL, true);
    f.Exchange(poll, Message(MT_LINK_CONTROL_UDP, data));
    QCOMPARE(f.dm.GetSessionState() == SESSION_READY, connects);
    QCOMPARE(f.host.controllerPresent, connects);
}

void TestDataMgr::refusedUdpSessionFallsBackToFile()
{
    Fixture f;
    f.appState.SetMode(MODE_CONNECTING);
    f.dm.SetSessionState(SESSION_UDP_OPENING);
    CMessage reply = Message(MT_UDP_OPEN_SESSION);
    // The message type and number are those of a proper answer; it is this address that marks the
    // session as refused.
    reply.SetAddress(0xFFFF);
    f.Exchange(Message(MT_UDP_OPEN_SESSION), reply);
    QCOMPARE(f.dm.GetSessionState(), int(SESSION_IDLE));
    QCOMPARE(f.appState.GetMode(), MODE_FILE);
    QCOMPARE(f.ui->Texts(),
             QStringList{QStringLiteral("Could not establish an ethernet connection to the Keyvaro.")});
}

void TestDataMgr::clockIsSetWhenMoreThanTwoSecondsOff_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("set");
    QTest::newRow("same") << 0 << false;
    // From 23:59:58 this lands on midnight of 1 January 2025. The difference has to be taken over
    // date and time together to come out as 2.
    QTest::newRow("2 s ahead") << 2 << false;
    QTest::newRow("2 s behind") << -2 << false;
    QTest::newRow("3 s ahead") << 3 << true;
    QTest::newRow("3 s behind") << -3 << true;
    QTest::newRow("a day") << 86400 << true;
}

void TestDataMgr::clockIsSetWhenMoreThanTwoSecondsOff()
{
    QFETCH(int, offset);
    QFETCH(bool, set);
    Fixture f;
    // The computer is 0.9 s into its second; the Keyvaro keeps whole seconds.
    const QDateTime now(QDate(2024, 12, 31), QTime(23, 59, 58, 900));
    f.dm.SetLocalClock([now] { return now; });
    // The fraction of the local time must not count. With an offset of -2 the raw distance is 58.9
    // - 56 = 2.9 s, which has to be treated as 2 and left alone; with -3 it is set.
    const QDateTime keyvaro = QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58)).addSecs(offset);
    QByteArray data(6, '\0');
    // Years are sent as an offset from 1900 to fit a byte: 2024 becomes 124, and the rows that
    // cross midnight send 125.
    data[0] = static_cast<char>(keyvaro.date().year() - 1900);
    data[1] = static_cast<char>(keyvaro.date().month());
    data[2] = static_cast<char>(keyvaro.date().day());
    data[3] = static_cast<char>(keyvaro.time().hour());
    data[4] = static_cast<char>(keyvaro.time().minute());
    data[5] = static_cast<char>(keyvaro.time().second());
    f.Exchange(Message(MT_GET_CLOCK), Message(MT_GET_CLOCK, data));
    QCOMPARE(f.Misc().IsPending(MISC_SET_CLOCK), set);
}

// A Keyvaro that always has another record gives a poll cycle's worth at a time; the next poll
// takes up where the bound stopped.
void TestDataMgr::logRecordsAreBoundedPerPoll()
{
    Fixture f;
    f.GoOnline();
    constexpr int kBound = CKYDataMgr::MAX_LOG_RECORDS_PER_POLL;
    for (int round = 0; round < 2; ++round) {
        for (int i = 1; i <= kBound; ++i) {
            // Takes the request off the list as the worker does when it sends it. Without this,
            // IsPending below would still see the earlier request and could not show whether the
            // reply asked for another.
            f.Misc().Remove(MISC_LOG_NEXT);
            f.Exchange(Message(MT_GET_LOG, QByteArray(1, '\1')), Message(MT_GET_LOG, QByteArray("\1more")));
            // Each record asks for the next one until the bound is reached; the reply with i equal
            // to kBound is stored too but asks for nothing more.
            QCOMPARE(f.Misc().IsPending(MISC_LOG_NEXT), i < kBound);
        }
        // The total grows by a full bound in each round, so the poll in between started a new
        // allowance.
        QCOMPARE(f.shell.logRecords.size(), (round + 1) * kBound);
        CMessage poll;
        BuildLinkControl(poll, LINK_POLL, false);
        f.Exchange(poll,
                   Message(MT_STATUS,
                           StatusBlock(CKeyvaroConfig::NewKeyvaro | KYStatusBlock::LOG_WAITING, 4, 60, 3)));
        // Going on, not starting over.
        QVERIFY(f.Misc().IsPending(MISC_LOG_NEXT));
        QVERIFY(!f.Misc().IsPending(MISC_LOG_FIRST));
    }
}

void TestDataMgr::waitingLogAsksForLoggingOn_data()
{
    QTest::addColumn<int>("logging");
    QTest::addColumn<bool>("asked");
    // The value -1 means that the Keyvaro has not yet said whether logging is on. It is treated
    // like off.
    QTest::newRow("logging unknown") << -1 << true;
    QTest::newRow("logging off") << 0 << true;
    QTest::newRow("logging on") << 1 << false;
}

void TestDataMgr::waitingLogAsksForLoggingOn()
{
    QFETCH(int, logging);
    QFETCH(bool, asked);
    Fixture f;
    f.GoOnline();
    f.host.logging = logging;
    // The data manager works with values it took from the host earlier, so the change above takes
    // effect only after this call.
    f.dm.RefreshHostValues();
    // Commands recorded while going online would otherwise be counted below.
    f.sink.Clear();
    CMessage poll;
    BuildLinkControl(poll, LINK_POLL, false);
    f.Exchange(poll, Message(MT_STATUS,
                             StatusBlock(CKeyvaroConfig::NewKeyvaro | KYStatusBlock::LOG_WAITING, 4, 60, 3)));
    int commands = 0;
    for (const LinkEvent& e : f.sink.Events()) {
        if (e.kind == LinkEvent::Kind::Command) {
            // No other command may be posted by this status; one with another identifier fails the
            // test here.
            QCOMPARE(e.id, static_cast<int>(LinkCommand::LoggingOn));
            ++commands;
        }
    }
    QCOMPARE(commands, asked ? 1 : 0);
}

// --- Setup replies --------------------------------------------------------------------------------

void TestDataMgr::trunkDefsKeepUnsentEdits()
{
    Fixture f;
    f.GoOnline();
    const CAssign edited(3, ASSIGN_PP, 9);
    // An edit made locally and not yet sent, on one end of trunk 11. The reply below covers trunks
    // 10 to 12 and brings a different value for this end.
    QVERIFY(f.doc.SetTrunkEnd(edited, true, 11, true));

    CMessage request;
    QVERIFY(BuildGetTrunkDefs(request, 10, 3));
    const QByteArray data =
        TrunkDefEntry(CAssign(1, ASSIGN_PL, 1), CAssign(2, ASSIGN_PL, 2), TRUNKDEF_FIXED) +
        TrunkDefEntry(CAssign(1, ASSIGN_IFB, 3), CAssign(2, ASSIGN_IFB, 4), TRUNKDEF_CASCADABLE) +
        TrunkDefEntry(CAssign(1, ASSIGN_SL, 5), CAssign(2, ASSIGN_SL, 6), 0);
    // One byte short: nothing is taken.
    f.Exchange(request, Message(MT_GET_TRUNK_DEFS, data.chopped(1)));
    QVERIFY(f.doc.GetTrunkEnd(10, true)->IsNone());

    QSignalSpy hints(&f.doc, &CVelmorantDoc::UpdateAllViews);
    f.Exchange(request, Message(MT_GET_TRUNK_DEFS, data));
    QVERIFY(*f.doc.GetTrunkEnd(10, true) == CAssign(1, ASSIGN_PL, 1));
    QCOMPARE(f.doc.GetTrunkFixed(10), 1);
    // The unsent end stays; the rest of that trunk is taken.
    QVERIFY(*f.doc.GetTrunkEnd(11, true) == edited);
    QVERIFY(*f.doc.GetTrunkEnd(11, false) == CAssign(2, ASSIGN_IFB, 4));
    QCOMPARE(f.doc.GetTrunkCascadable(11), 1);
    QVERIFY(f.doc.IsTrunkModified(11));
    QVERIFY(*f.doc.GetTrunkEnd(12, false) == CAssign(2, ASSIGN_SL, 6));
    QCOMPARE(hints.count(), 1);
    QCOMPARE(hints.at(0).at(1).toInt(), int(MT_GET_TRUNK_DEFS));

    // The same values again change nothing and send no hint.
    f.Exchange(request, Message(MT_GET_TRUNK_DEFS, data));
    // Counted from before the first good reply, so 1 means that the repeated one added nothing.
    // Views are not redrawn for data they already show.
    QCOMPARE(hints.count(), 1);
}

void TestDataMgr::alphaNamesEndAtTotal()
{
    Fixture f;
    f.GoOnline(StatusBlock(0, 4, 60, 3));
    // Six names exist for intercom 2 in this category, at 0 to 5. The reply below gives a total of
    // three, so the last three have to disappear.
    for (int i = 0; i < 6; ++i)
        QVERIFY(f.doc.SetAlpha(CAssign(2, ASSIGN_PP, static_cast<std::uint16_t>(i)),
                               QStringLiteral("OLD%1").arg(i)));
    QVERIFY(f.doc.SetAlpha(CAssign(2, ASSIGN_PL, 4), QStringLiteral("KEEP")));

    CMessage request;
    QCOMPARE(BuildGetAlphas(request, 2, ASSIGN_PP, 0, theKeyvaroConfig()), 128);
    QSignalSpy hints(&f.doc, &CVelmorantDoc::UpdateAllViews);
    // The first two bytes are the total, 3, followed by names of four characters. The request
    // covered 128 positions from 0 on, so a position from 3 upwards is known to have no name, not
    // just to be left out.
    f.Exchange(request, Message(MT_GET_NAMES, vm::test::FromHex("0003") + "AAAA" + "BBBB" + "CCCC"));

    QCOMPARE(f.doc.GetAlpha(CAssign(2, ASSIGN_PP, 0).GetKey())->GetName().trimmed(), QStringLiteral("AAAA"));
    QCOMPARE(f.doc.GetAlpha(CAssign(2, ASSIGN_PP, 2).GetKey())->GetName().trimmed(), QStringLiteral("CCCC"));
    for (int i = 3; i < 6; ++i)
        QVERIFY(!f.doc.GetAlpha(CAssign(2, ASSIGN_PP, static_cast<std::uint16_t>(i)).GetKey()));
    // The total applies to the category asked for; a name of another category at position 4 stays.
    QVERIFY(f.doc.GetAlpha(CAssign(2, ASSIGN_PL, 4).GetKey()));
    // The names hint carries the category code.
    QVERIFY(std::any_of(hints.begin(), hints.end(), [](const QList<QVariant>& args) {
        return args.at(1).toInt() == int(MT_GET_NAMES) && args.at(2).toLongLong() == ASSIGN_PP;
    }));
}

void TestDataMgr::namesNeedExactEntries()
{
    Fixture f;
    f.GoOnline(StatusBlock(0, 4, 60, 3));
    CMessage request;
    QVERIFY(BuildGetIntercomNames(request, 4, 4, theKeyvaroConfig()));
    // Three names for four intercoms.
    f.Exchange(request, Message(MT_GET_NAMES, vm::test::FromHex("0004") + "AAAABBBBCCCC"));
    QCOMPARE(f.doc.GetIntercomName(0, 4, true, false), QString());
    f.Exchange(request, Message(MT_GET_NAMES, vm::test::FromHex("0004") + "AAAABBBBCCCCDDDD"));
    QCOMPARE(f.doc.GetIntercomName(0, 4, true, false), QStringLiteral("AAAA"));
    QCOMPARE(f.doc.GetIntercomName(3, 4, true, false), QStringLiteral("DDDD"));

    // Wide names from a Keyvaro without UnicodeSupport are not taken.
    CMessage wide;
    QVERIFY(BuildGetNames(wide, {0, {kNameCategoryIntercoms, 0, NAMESIZE_WIDE, 1}}));
    // One wide name of 16 bytes, its first character 00 57, a 'W' with the high byte first. The
    // entry is well formed, so only the Keyvaro's lack of the capability is a reason to refuse it.
    QByteArray entry(16, '\0');
    entry[1] = 'W';
    f.Exchange(wide, Message(MT_GET_NAMES, vm::test::FromHex("0001") + entry));
    QCOMPARE(f.doc.GetIntercomName(0, 16, true, false), QString());
}

void TestDataMgr::standbyPortStatusMarksOwnLink()
{
    Fixture f;
    f.GoOnline();
    CMessage request;
    QVERIFY(BuildGetPortStatus(request, PORTCLASS_STANDBY, 0, 1));
    // In 0x85 the top bit reports the port as OK and the lower bits give type code 5. This single
    // reply fills in two entries: the standby controller's, and that of the connected controller,
    // which answered and so must be working.
    f.Exchange(request, Message(MT_GET_PORT_STATUS, QByteArray(1, '\x85')));
    const CCommStat& standby = GetControllerCommStat(true);
    QCOMPARE(standby.OK, 1);
    QCOMPARE(standby.TypeCode, 5);
    const CCommStat& own = GetControllerCommStat(false);
    QCOMPARE(own.OK, 1);
    QCOMPARE(own.TypeCode, 13);
    QCOMPARE(own.Cur, standby.Cur);

    // Intercom ports past the setup's intercoms are not stored.
    QVERIFY(BuildGetPortStatus(request, PORTCLASS_INTERCOMS, 2, 5));
    // The five bytes are for ports 2 to 6, but the setup has intercoms 0 to 3. Only the first two,
    // with codes 1 and 2, have a place; the other three must not be written past the end.
    f.Exchange(request, Message(MT_GET_PORT_STATUS, vm::test::FromHex("81 82 83 84 85")));
    QCOMPARE(f.doc.GetIntercom(2)->GetCommStat().TypeCode, 1);
    QCOMPARE(f.doc.GetIntercom(3)->GetCommStat().TypeCode, 2);
}

void TestDataMgr::keyvaroSummaryGoesToConfiguration()
{
    Fixture f;
    f.GoOnline(StatusBlock(0, 4, 60, 3));
    // Entries are six bytes long, three counters of two bytes with the high byte first, so 186
    // bytes make 31 entries. Index 1 is the low byte of entry 0's first counter, and 6 + 3 = 9 the
    // low byte of entry 1's second.
    QByteArray data(186, '\0');
    data[1] = 7;     // entry 0, first counter
    data[6 + 3] = 9; // entry 1, second counter
    CMessage request;
    // The Keyvaro's own entry follows the intercoms.
    QVERIFY(BuildGetTrunkSummary(request, 4, theKeyvaroConfig()));
    f.Exchange(request, Message(MT_GET_TRUNK_SUMMARY, data));
    QCOMPARE(GetIntercomSummary(0).GetValue(0), 7u);
    QCOMPARE(GetIntercomSummary(1).GetValue(1), 9u);

    QVERIFY(BuildGetTrunkSummary(request, 2, theKeyvaroConfig()));
    f.Exchange(request, Message(MT_GET_TRUNK_SUMMARY, data));
    // An intercom's own summary is kept by that intercom, the last intercom's included.
    QCOMPARE(f.doc.GetIntercom(2)->GetSummary(0).GetValue(0), 7u);
    QCOMPARE(f.doc.GetIntercom(2)->GetSummary(1).GetValue(1), 9u);
    // Guards against mixing up the two indices: entry 0 of intercom 2 must not land in entry 2 of
    // intercom 0.
    QCOMPARE(f.doc.GetIntercom(0)->GetSummary(2).GetValue(0), 0u);
    // The boundary case: 3 is the last intercom and must not be mistaken for the Keyvaro's own
    // index, which is one higher.
    QVERIFY(BuildGetTrunkSummary(request, 3, theKeyvaroConfig()));
    f.Exchange(request, Message(MT_GET_TRUNK_SUMMARY, data));
    QCOMPARE(f.doc.GetIntercom(3)->GetSummary(0).GetValue(0), 7u);
    // The long form is not this Keyvaro's.
    QVERIFY(BuildGetTrunkSummary(request, 1, theKeyvaroConfig()));
    // The number and types of request and reply match, so the dispatch lets the reply through. It
    // has to be turned down because of its form, and intercom 1 keeps its zero counters.
    request.SetType(MT_GET_TRUNK_SUMMARY_EXT);
    f.Exchange(request, Message(MT_GET_TRUNK_SUMMARY_EXT, QByteArray(248, '\1')));
    QCOMPARE(f.doc.GetIntercom(1)->GetSummary(0).GetValue(0), 0u);
}

void TestDataMgr::allocationTimeoutFitsTheSetup_data()
{
    QTest::addColumn<bool>("seconds");
    QTest::addColumn<int>("reported");
    QTest::addColumn<int>("kept");
    QTest::newRow("minutes") << false << 99 << 99;
    QTest::newRow("most minutes the setup holds") << false << 255 << 255;
    // Saved in the minutes byte it would come back as 97.
    QTest::newRow("more minutes than the setup holds") << false << 353 << 1;
    QTest::newRow("seconds") << true << 3000 << 3000;
    QTest::newRow("most seconds") << true << 0xFFFF << 0xFFFF;
}

void TestDataMgr::allocationTimeoutFitsTheSetup()
{
    QFETCH(bool, seconds);
    QFETCH(int, reported);
    QFETCH(int, kept);
    Fixture f;
    theSettings().AllocInSeconds = seconds;
    f.GoOnline(
        StatusBlock(CKeyvaroConfig::NewKeyvaro, 4, 60, 3, seconds ? CKeyvaroConfig::MinSecTimeout : 0));
    // A known starting value, different from the reported ones, so a refused reply can be told
    // from an accepted one.
    f.doc.SetAllocationTimeout(1, false);

    CMessage request;
    BuildGetOptions0(request, seconds);
    QByteArray data(2, '\0');
    // The high byte goes first: 353 is sent as 01 61 and 3000 as 0B B8.
    data[0] = static_cast<char>(reported >> 8);
    data[1] = static_cast<char>(reported);
    f.Exchange(request, Message(request.GetType(), data));
    // Put back before the comparison, because a failing QCOMPARE leaves the function at once and
    // the global setting would stay in seconds for the tests that follow.
    theSettings().AllocInSeconds = false;
    QCOMPARE(f.doc.GetAllocationTimeout(), kept);
}

void TestDataMgr::uploadEndWaitsForLastReply()
{
    Fixture f;
    f.GoOnline();
    f.sink.Clear();
    f.dm.RequestFullUpload();
    QVERIFY(f.dm.IsUploadProgressRunning());

    // The worker's order: each exchange is stored before the next request is chosen, and the
    // dispatcher has not run yet when the scheduler finds nothing more to ask.
    int trunkRequests = 0;
    // Stores the replies without calling Pump, so they pile up while the scheduler runs dry. This
    // is the case in which the end of the upload could be announced before its data is in the
    // document.
    for (;;) {
        CMessage request;
        if (!f.dm.GetScheduler().GetNextRequest(request))
            break;
        request.SetSequence(++f.sequence);
        // Requests other than those for trunks get an empty reply of the right type and number.
        // What they contain does not matter here; they only have to be queued and dispatched.
        CMessage reply(request.GetType(), request.GetSequence());
        KYTrunkRange range;
        if (ReadTrunkDefsRequest(request, range)) {
            ++trunkRequests;
            QByteArray data;
            for (int i = 0; i < range.Count; ++i)
                data += TrunkDefEntry(CAssign(0, ASSIGN_PP, static_cast<std::uint16_t>(range.Start + i)),
                                      CAssign(), 0);
            reply = Message(MT_GET_TRUNK_DEFS, data);
            reply.SetSequence(request.GetSequence());
        }
        f.dm.Store(request, reply);
    }
    QCOMPARE(trunkRequests, 2);
    // Nothing is left to ask, so the progress has stopped running, although not one of the stored
    // replies has been handled yet.
    QVERIFY(!f.dm.IsUploadProgressRunning());

    bool endSeen = false;
    int repliesAfterEnd = 0;
    // Runs after the main frame has handled each event, which lets the test look at the document
    // at the very moment the end is announced.
    f.frame.afterEvent = [&](const LinkEvent& event) {
        if (event.id == UWM_REPLY_READY && endSeen)
            ++repliesAfterEnd;
        // A progress notice with both parameters zero is the announcement that the upload has
        // ended.
        if (event.id == UWM_UPLOAD_PROGRESS && event.wParam == 0 && event.lParam == 0) {
            endSeen = true;
            // Everything the upload asked for is in the document by now.
            QCOMPARE(f.dm.GetReplyCount(), 0);
            QVERIFY(*f.doc.GetTrunkEnd(59, true) == CAssign(0, ASSIGN_PP, 59));
        }
    };
    f.Pump();
    QVERIFY(endSeen);
    QCOMPARE(repliesAfterEnd, 0);
    QCOMPARE(f.sink.CountOf(UWM_UPLOAD_PROGRESS, 0), 1);
}

void TestDataMgr::replyWithoutDataAsksAgain_data()
{
    QTest::addColumn<bool>("udp");
    QTest::addColumn<bool>("nak");
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<int>("replyType");
    QTest::addColumn<int>("address");
    QTest::addColumn<bool>("askedAgain");
    const int names = int(MT_GET_NAMES);
    const int none = SESSION_ADDRESS_NONE;
    QTest::newRow("answered") << false << false << false << names << none << false;
    QTest::newRow("answered, udp") << true << false << false << names << 7 << false;
    QTest::newRow("refused") << false << true << false << names << none << true;
    QTest::newRow("refused, udp") << true << true << false << names << 7 << true;
    QTest::newRow("control lost") << false << false << true << names << none << true;
    QTest::newRow("another type") << false << false << false << int(MT_GET_ICOM_BAUD) << none << true;
    QTest::newRow("handed over") << true << false << false << names << int(SESSION_ADDRESS_HANDED_OVER)
                                 << true;
    // The refusal comes back without a session address, so it cannot be matched to the session;
    // the block still has to be asked for again.
    QTest::newRow("unknown session") << true << true << false << names << none << true;
}

// The first alpha block meets a reply the dispatcher cannot take: it is the next request again.
void TestDataMgr::replyWithoutDataAsksAgain()
{
    QFETCH(bool, udp);
    QFETCH(bool, nak);
    QFETCH(bool, ctrl);
    QFETCH(int, replyType);
    QFETCH(int, address);
    QFETCH(bool, askedAgain);
    Fixture f;
    f.GoOnline();
    f.dm.SetUDPMode(udp);
    // Only the alphas stay pending.
    f.dm.CancelAllRequests();
    CRequestScheduler& s = f.dm.GetScheduler();
    CMessage request;
    QVERIFY(s.GetNextRequest(request));
    KYNamesRequest asked;
    QVERIFY(ReadGetNamesRequest(request, asked));
    QCOMPARE(asked.Selector.Start, 0);

    QByteArray data;
    if (!nak)
        data = QByteArray("\0\0", 2); // no alphas at all
    CMessage reply = Message(static_cast<std::uint32_t>(replyType), data, nak, ctrl);
    reply.SetAddress(static_cast<std::uint16_t>(address));
    f.Exchange(request, reply);

    CMessage next;
    const bool built = s.GetNextRequest(next);
    KYNamesRequest again;
    // The block counts as asked again only if intercom, category and start all match. After a
    // proper answer the scheduler goes on to another block or has nothing left, and either gives
    // false.
    const bool same = built && ReadGetNamesRequest(next, again) && again.Intercom == asked.Intercom &&
                      again.Selector.Category == asked.Selector.Category && again.Selector.Start == 0;
    QCOMPARE(same, askedAgain);
}

// --- The send session -----------------------------------------------------------------------------

void TestDataMgr::sessionReplies_data()
{
    // Each row puts the session into a state, feeds one reply and names the state and the exact
    // notices that must follow. The request always has the reply's type, so these rows test the
    // handlers and not the dispatch's type check.
    QTest::addColumn<int>("state");
    QTest::addColumn<std::uint32_t>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("flags"); // 1 NAK, 2 CTRL
    QTest::addColumn<int>("endState");
    QTest::addColumn<QStringList>("notices");

    const QString failed = QString::number(UWM_SEND_FAILED) + QStringLiteral(":%1");
    const auto fail = [&](int code) { return QStringList{failed.arg(code)}; };
    QTest::newRow("control granted") << int(SESSION_AWAIT_CONTROL) << MT_REQUEST_CONTROL << QByteArray() << 0
                                     << int(SESSION_BEGIN_UPDATE) << QStringList();
    // Granting control is only right while it is awaited. In another state it shows that the two
    // sides disagree, so the send fails and goes on to give control back.
    QTest::newRow("control granted out of turn")
        << int(SESSION_SENDING) << MT_REQUEST_CONTROL << QByteArray() << 0 << int(SESSION_RELEASE) << fail(2);
    QTest::newRow("control with data") << int(SESSION_AWAIT_CONTROL) << MT_REQUEST_CONTROL << QByteArray("x")
                                       << 0 << int(SESSION_RELEASE) << fail(2);
    QTest::newRow("control refused out of turn")
        << int(SESSION_SENDING) << MT_REQUEST_CONTROL << QByteArray() << 1 << int(SESSION_RELEASE) << fail(2);
    // The way into SESSION_SENDING announces two steps in a fixed order, and the order is part of
    // the comparison.
    QTest::newRow("update engaged") << int(SESSION_AWAIT_UPDATE) << MT_BEGIN_UPDATE << QByteArray() << 0
                                    << int(SESSION_SENDING)
                                    << QStringList{Notice(UWM_SEND_INITIALIZING), Notice(UWM_SEND_SENDING)};
    QTest::newRow("update refused") << int(SESSION_AWAIT_UPDATE) << MT_BEGIN_UPDATE << QByteArray() << 1
                                    << int(SESSION_RELEASE) << fail(SENDFAIL_DENIED_CONTROL);
    QTest::newRow("update with data") << int(SESSION_AWAIT_UPDATE) << MT_BEGIN_UPDATE << QByteArray(1, '\0')
                                      << 0 << int(SESSION_RELEASE) << fail(2);
    QTest::newRow("update refused out of turn")
        << int(SESSION_AWAIT_END) << MT_BEGIN_UPDATE << QByteArray() << 1 << int(SESSION_RELEASE) << fail(2);
    QTest::newRow("update engaged out of turn") << int(SESSION_AWAIT_CONTROL) << MT_BEGIN_UPDATE
                                                << QByteArray() << 0 << int(SESSION_RELEASE) << fail(2);
    QTest::newRow("stored") << int(SESSION_AWAIT_END) << MT_END_UPDATE << QByteArray(1, '\0') << 0
                            << int(SESSION_RELEASE) << QStringList();
    QTest::newRow("stored (1)") << int(SESSION_AWAIT_END) << MT_UPDATE_STATUS << QByteArray(1, '\1') << 0
                                << int(SESSION_RELEASE) << QStringList();
    QTest::newRow("eeprom") << int(SESSION_AWAIT_END) << MT_END_UPDATE << QByteArray(1, '\2') << 0
                            << int(SESSION_RELEASE) << fail(SENDFAIL_EEPROM);
    // Busy is no failure: the session moves to asking for the update's status. How long that may
    // go on is tested in endlessBusyFails.
    QTest::newRow("busy") << int(SESSION_AWAIT_END) << MT_END_UPDATE << QByteArray(1, '\3') << 0
                          << int(SESSION_POLL_UPDATE) << QStringList();
    QTest::newRow("unknown status") << int(SESSION_AWAIT_END) << MT_UPDATE_STATUS << QByteArray(1, '\7') << 0
                                    << int(SESSION_RELEASE) << fail(2);
    QTest::newRow("no status byte") << int(SESSION_AWAIT_END) << MT_END_UPDATE << QByteArray() << 0
                                    << int(SESSION_RELEASE) << fail(2);
    QTest::newRow("status byte missing out of turn")
        << int(SESSION_SENDING) << MT_UPDATE_STATUS << QByteArray() << 0 << int(SESSION_RELEASE) << fail(2);
    QTest::newRow("eeprom out of turn") << int(SESSION_SENDING) << MT_END_UPDATE << QByteArray(1, '\2') << 0
                                        << int(SESSION_RELEASE) << fail(2);
    QTest::newRow("two status bytes") << int(SESSION_AWAIT_END) << MT_UPDATE_STATUS << QByteArray(2, '\0')
                                      << 0 << int(SESSION_RELEASE) << fail(2);
    QTest::newRow("end refused") << int(SESSION_AWAIT_END) << MT_END_UPDATE << QByteArray() << 1
                                 << int(SESSION_RELEASE) << fail(2);
    QTest::newRow("stored out of turn") << int(SESSION_SENDING) << MT_END_UPDATE << QByteArray(1, '\0') << 0
                                        << int(SESSION_RELEASE) << fail(2);
    QTest::newRow("control lost") << int(SESSION_SENDING) << MT_SET_TRUNK_DEFS << QByteArray() << 2
                                  << int(SESSION_RELEASE) << fail(SENDFAIL_LOST_CONTROL);
    // NAK and CTRL together: lost control takes precedence, so the failure names the cause and not
    // the refusal.
    QTest::newRow("control lost and refused") << int(SESSION_AWAIT_END) << MT_END_UPDATE << QByteArray() << 3
                                              << int(SESSION_RELEASE) << fail(SENDFAIL_LOST_CONTROL);
    // A refused setup message does not end the session at this point. The send goes on, and
    // completionTellsTheOutcome checks that its result is then reported as failed.
    QTest::newRow("refused setup message")
        << int(SESSION_SENDING) << MT_SET_NAMES << QByteArray() << 1 << int(SESSION_SENDING) << QStringList();
    // These rows jump straight to the release without the Keyvaro having confirmed an update, so
    // the completion reports a failure.
    QTest::newRow("released") << int(SESSION_RELEASED) << MT_RELEASE_CONTROL << QByteArray() << 0
                              << int(SESSION_READY)
                              << QStringList{Notice(UWM_SEND_COMPLETE, SENDCOMPLETE_FAILED)};
    // The answer to the release ends the session even when it is a refusal; there is nothing left
    // that the send could wait for.
    QTest::newRow("release refused") << int(SESSION_RELEASED) << MT_RELEASE_CONTROL << QByteArray() << 1
                                     << int(SESSION_READY)
                                     << QStringList{Notice(UWM_SEND_COMPLETE, SENDCOMPLETE_FAILED)};
    QTest::newRow("release with CTRL")
        << int(SESSION_RELEASED) << MT_RELEASE_CONTROL << QByteArray() << 2 << int(SESSION_READY)
        << QStringList{failed.arg(SENDFAIL_LOST_CONTROL), Notice(UWM_SEND_COMPLETE, SENDCOMPLETE_FAILED)};
    // A late answer to the release must not disturb a link that is already being set up again: the
    // state stays and no completion is announced.
    QTest::newRow("release after the link was lost")
        << int(SESSION_CONNECT) << MT_RELEASE_CONTROL << QByteArray() << 0 << int(SESSION_CONNECT)
        << QStringList();
}

void TestDataMgr::sessionReplies()
{
    QFETCH(int, state);
    QFETCH(std::uint32_t, type);
    QFETCH(QByteArray, data);
    QFETCH(int, flags);
    QFETCH(int, endState);
    QFETCH(QStringList, notices);
    Fixture f;
    f.appState.SetMode(MODE_ONLINE);
    f.InSession(state);
    f.sink.Clear();
    // The flags column is split here: 1 becomes NAK, 2 becomes CTRL and 3 sets both.
    f.Exchange(Message(type), Message(type, data, flags & 1, flags & 2));
    QCOMPARE(f.dm.GetSessionState(), endState);
    QCOMPARE(NoticeTexts(f.sink), notices);
    // The only refusal that puts a question to the user is one of the control request while it is
    // awaited, which has its own test below.
    QCOMPARE(f.shell.retryQuestions, 0);
}

void TestDataMgr::controlRefusedAsksForRetry_data()
{
    QTest::addColumn<bool>("retry");
    QTest::addColumn<int>("endState");
    QTest::addColumn<QStringList>("notices");
    QTest::newRow("retry") << true << int(SESSION_REQUEST_CONTROL) << QStringList();
    QTest::newRow("abort") << false << int(SESSION_RELEASE)
                           << QStringList{Notice(UWM_SEND_FAILED, SENDFAIL_DENIED_CONTROL)};
}

void TestDataMgr::controlRefusedAsksForRetry()
{
    QFETCH(bool, retry);
    QFETCH(int, endState);
    QFETCH(QStringList, notices);
    Fixture f;
    f.appState.SetMode(MODE_ONLINE);
    f.InSession(SESSION_AWAIT_CONTROL);
    f.sink.Clear();
    // The fake shell answers the question from this list, so no window waits for a user.
    f.shell.retryAnswers = {retry};
    f.Exchange(Message(MT_REQUEST_CONTROL), Message(MT_REQUEST_CONTROL, {}, true));
    QCOMPARE(f.shell.retryQuestions, 1);
    // A retry goes back to requesting control without a notice, so the send is still under way;
    // declining it fails the send and moves on to the release.
    QCOMPARE(f.dm.GetSessionState(), endState);
    QCOMPARE(NoticeTexts(f.sink), notices);
}

void TestDataMgr::endlessBusyFails()
{
    Fixture f;
    f.appState.SetMode(MODE_ONLINE);
    // Shortens the time the Keyvaro may stay busy to 30 ms, so that the pause of 50 ms below
    // passes it.
    f.dm.SetCommitTimeout(30);
    f.InSession(SESSION_AWAIT_END);
    f.Exchange(Message(MT_END_UPDATE), Message(MT_END_UPDATE, QByteArray(1, '\3')));
    QCOMPARE(f.dm.GetSessionState(), int(SESSION_POLL_UPDATE));
    // Stands for the worker having sent the status query; the next reply is expected in this
    // state.
    f.dm.SetSessionState(SESSION_AWAIT_END);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    f.sink.Clear();
    // The same busy answer that was accepted before now comes after the limit and is reported as
    // an EEPROM failure, since the update was never confirmed as stored.
    f.Exchange(Message(MT_UPDATE_STATUS), Message(MT_UPDATE_STATUS, QByteArray(1, '\3')));
    QCOMPARE(f.dm.GetSessionState(), int(SESSION_RELEASE));
    QCOMPARE(NoticeTexts(f.sink), QStringList{Notice(UWM_SEND_FAILED, SENDFAIL_EEPROM)});
}

void TestDataMgr::otherTypeAnswersSession_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<std::uint32_t>("request");
    QTest::addColumn<std::uint32_t>("reply");
    QTest::addColumn<int>("endState");
    QTest::addColumn<QStringList>("notices");
    const QStringList corrupted{Notice(UWM_SEND_FAILED, SENDFAIL_STATE_CORRUPTED)};
    // The replies here carry the right number but another type. The dispatch usually just drops
    // such a reply, but a session waiting for its answer would then wait in vain, so for session
    // messages it fails the send.
    QTest::newRow("control") << int(SESSION_AWAIT_CONTROL) << MT_REQUEST_CONTROL << MT_RELEASE_CONTROL
                             << int(SESSION_RELEASE) << corrupted;
    QTest::newRow("begin update") << int(SESSION_AWAIT_UPDATE) << MT_BEGIN_UPDATE << MT_END_UPDATE
                                  << int(SESSION_RELEASE) << corrupted;
    QTest::newRow("end update") << int(SESSION_AWAIT_END) << MT_END_UPDATE << MT_BEGIN_UPDATE
                                << int(SESSION_RELEASE) << corrupted;
    QTest::newRow("update status") << int(SESSION_AWAIT_END) << MT_UPDATE_STATUS << MT_GET_TRUNK_DEFS
                                   << int(SESSION_RELEASE) << corrupted;
    // At the release there is no further step to fall back to: the session ends at once, with the
    // failure first and the completion after it.
    QTest::newRow("release") << int(SESSION_RELEASED) << MT_RELEASE_CONTROL << MT_END_UPDATE
                             << int(SESSION_READY)
                             << (corrupted + QStringList{Notice(UWM_SEND_COMPLETE, SENDCOMPLETE_FAILED)});
    // Not a session message: dropped, the send goes on.
    QTest::newRow("setup message") << int(SESSION_SENDING) << MT_SET_NAMES << MT_GET_NAMES
                                   << int(SESSION_SENDING) << QStringList();
}

void TestDataMgr::otherTypeAnswersSession()
{
    QFETCH(int, state);
    QFETCH(std::uint32_t, request);
    QFETCH(std::uint32_t, reply);
    QFETCH(int, endState);
    QFETCH(QStringList, notices);
    Fixture f;
    f.appState.SetMode(MODE_ONLINE);
    f.InSession(state);
    f.sink.Clear();
    f.Exchange(Message(request), Message(reply));
    QCOMPARE(f.dm.GetSessionState(), endState);
    QCOMPARE(NoticeTexts(f.sink), notices);
}

void TestDataMgr::deadlineEndsSession_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("overdue");
    QTest::addColumn<int>("endState");
    QTest::addColumn<QStringList>("notices");
    const QStringList corrupted{Notice(UWM_SEND_FAILED, SENDFAIL_STATE_CORRUPTED)};
    QTest::newRow("in time") << int(SESSION_AWAIT_CONTROL) << false << int(SESSION_AWAIT_CONTROL)
                             << QStringList();
    QTest::newRow("awaiting control")
        << int(SESSION_AWAIT_CONTROL) << true << int(SESSION_RELEASE) << corrupted;
    QTest::newRow("awaiting the update")
        << int(SESSION_AWAIT_UPDATE) << true << int(SESSION_RELEASE) << corrupted;
    // The deadline covers the whole send and not just the states that wait for an answer.
    QTest::newRow("sending") << int(SESSION_SENDING) << true << int(SESSION_RELEASE) << corrupted;
    QTest::newRow("awaiting the end") << int(SESSION_AWAIT_END) << true << int(SESSION_RELEASE) << corrupted;
    // The state is already the one a failure leads to, so it does not change; the failure is still
    // announced.
    QTest::newRow("release not yet sent")
        << int(SESSION_RELEASE) << true << int(SESSION_RELEASE) << corrupted;
    // The release has its own time from the failure on.
    QTest::newRow("release unanswered")
        << int(SESSION_RELEASED) << true << int(SESSION_RELEASED) << corrupted;
}

void TestDataMgr::deadlineEndsSession()
{
    QFETCH(int, state);
    QFETCH(bool, overdue);
    QFETCH(int, endState);
    QFETCH(QStringList, notices);
    Fixture f;
    f.GoOnline();
    // Installed before the send is started, so that its start and the later checks are measured on
    // the same clock.
    f.DriveSendClock();
    f.InSession(state);
    if (overdue)
        f.AdvanceSendClock(f.dm.GetTiming().sendSessionMs);
    f.sink.Clear();
    // The idle poll of a waiting send.
    CMessage poll;
    BuildLinkControl(poll, LINK_POLL, false);
    f.Exchange(poll, Message(MT_STATUS, StatusBlock(CKeyvaroConfig::NewKeyvaro, 4, 60, 3)));
    QCOMPARE(f.dm.GetSessionState(), endState);
    // Polls and status replies cause other notices as well, so only those of the send are
    // compared.
    QCOMPARE(SendNoticeTexts(f.sink), notices);
    // One failure only, however many replies follow.
    f.Exchange(poll, Message(MT_STATUS, StatusBlock(CKeyvaroConfig::NewKeyvaro, 4, 60, 3)));
    QCOMPARE(f.sink.CountOf(UWM_SEND_FAILED), overdue ? 1 : 0);
}

void TestDataMgr::failedSendAwaitsRelease_data()
{
    QTest::addColumn<int>("failedIn");
    QTest::addColumn<QString>("end"); // what ends the wait for the release
    // One row set fails while waiting for the update to end, the other while the answer to the
    // release is outstanding. Both must then wait for the release in the same way.
    for (const int state : {int(SESSION_AWAIT_END), int(SESSION_RELEASED)}) {
        const QByteArray name = state == SESSION_AWAIT_END ? "ending the update" : "release outstanding";
        QTest::newRow(name + ", release answered") << state << QStringLiteral("reply");
        QTest::newRow(name + ", release time passed") << state << QStringLiteral("time");
    }
}

void TestDataMgr::failedSendAwaitsRelease()
{
    // The deadline fails the send; the release that follows is sent after it, and the replies
    // dispatched meanwhile must not end the session before its reply (or its own time) has come.
    QFETCH(int, failedIn);
    QFETCH(QString, end);
    Fixture f;
    f.GoOnline();
    f.DriveSendClock();
    f.InSession(failedIn);
    f.AdvanceSendClock(f.dm.GetTiming().sendSessionMs);
    f.sink.Clear();
    CMessage poll;
    BuildLinkControl(poll, LINK_POLL, false);
    const CMessage status = Message(MT_STATUS, StatusBlock(CKeyvaroConfig::NewKeyvaro, 4, 60, 3));
    // This reply is what makes the data manager look at the clock; the passing of time alone
    // changes nothing here.
    f.Exchange(poll, status);
    // In the other case the release had been sent before the failure, and the session simply stays
    // in SESSION_RELEASED.
    if (failedIn == SESSION_AWAIT_END) {
        QCOMPARE(f.dm.GetSessionState(), int(SESSION_RELEASE));
        // The worker sends the release.
        f.dm.SetSessionState(SESSION_RELEASED);
    }
    f.Exchange(poll, status);
    // One millisecond short of the limit, measured from the failure: the session must still be
    // waiting, and no completion may have been posted.
    f.AdvanceSendClock(f.dm.GetTiming().releaseWaitMs - 1);
    f.Exchange(poll, status);
    QCOMPARE(f.dm.GetSessionState(), int(SESSION_RELEASED));
    QCOMPARE(f.sink.CountOf(UWM_SEND_COMPLETE), 0);

    if (end == QLatin1String("reply")) {
        f.Exchange(Message(MT_RELEASE_CONTROL), Message(MT_RELEASE_CONTROL));
    } else {
        // The missing millisecond. The limit is now reached exactly, and the next reply ends the
        // session without an answer to the release.
        f.AdvanceSendClock(1);
        f.Exchange(poll, status);
    }
    QCOMPARE(f.dm.GetSessionState(), int(SESSION_READY));
    QVERIFY(!f.dm.IsSourceActive());
    // Both ways lead to the same two notices in this order, with the failure announced once
    // although several replies followed it.
    QCOMPARE(SendNoticeTexts(f.sink), (QStringList{Notice(UWM_SEND_FAILED, SENDFAIL_STATE_CORRUPTED),
                                                   Notice(UWM_SEND_COMPLETE, SENDCOMPLETE_FAILED)}));
}

void TestDataMgr::refusedMessageDefault_data()
{
    QTest::addColumn<int>("state"); // -1: no send
    QTest::addColumn<bool>("failed");
    QTest::addColumn<bool>("overdue");
    QTest::addColumn<int>("answer");
    // The answer is the choice made when nobody answers the question about a refused message: 1
    // goes on with the send and 0 does not hold up the release.
    QTest::newRow("no send") << -1 << false << false << 1;
    QTest::newRow("sending") << int(SESSION_SENDING) << false << false << 1;
    QTest::newRow("ending the update") << int(SESSION_AWAIT_END) << false << false << 1;
    // The send is giving control back: its refused message must not hold the release up.
    QTest::newRow("failed send") << int(SESSION_SENDING) << true << false << 0;
    QTest::newRow("send past its deadline") << int(SESSION_AWAIT_END) << false << true << 0;
}

void TestDataMgr::refusedMessageDefault()
{
    QFETCH(int, state);
    QFETCH(bool, failed);
    QFETCH(bool, overdue);
    QFETCH(int, answer);
    Fixture f;
    f.appState.SetMode(MODE_ONLINE);
    LinkTiming timing = f.dm.GetTiming();
    // With no time allowed a send is overdue as soon as it starts, so the row does not need a
    // clock of its own.
    if (overdue)
        timing.sendSessionMs = 0;
    f.dm.SetTiming(timing);
    if (state >= 0)
        f.InSession(state);
    if (failed)
        f.Exchange(Message(MT_REQUEST_CONTROL), Message(MT_REQUEST_CONTROL, QByteArray("x")));
    QCOMPARE(f.dm.GetRefusedMessageDefault(), answer);
    f.Pump();
    // In the overdue row no reply has been fed: asking for the default was itself enough to notice
    // the deadline and announce the failure.
    QCOMPARE(f.sink.CountOf(UWM_SEND_FAILED), failed || overdue ? 1 : 0);
}

void TestDataMgr::completionTellsTheOutcome_data()
{
    QTest::addColumn<bool>("commands");
    QTest::addColumn<std::uint32_t>("refused"); // a message of the send taken as refused; 0: none
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<int>("code");
    // Status bytes 0 and 1 both mean that the update was stored; which completion code follows
    // then depends on what was sent.
    QTest::newRow("setup stored") << false << 0u << QByteArray(1, '\0') << int(SENDCOMPLETE_SETUP_SENT);
    QTest::newRow("commands done") << true << 0u << QByteArray(1, '\1') << int(SENDCOMPLETE_COMMANDS_SENT);
    QTest::newRow("eeprom") << false << 0u << QByteArray(1, '\2') << int(SENDCOMPLETE_FAILED);
    QTest::newRow("corrupted") << false << 0u << QByteArray(1, '\5') << int(SENDCOMPLETE_FAILED);
    QTest::newRow("trunk edits refused")
        << false << std::uint32_t(MT_SET_TRUNK_DEFS) << QByteArray(1, '\0') << int(SENDCOMPLETE_FAILED);
    QTest::newRow("a command refused")
        << true << std::uint32_t(MT_SET_TRUNK_MODE) << QByteArray(1, '\1') << int(SENDCOMPLETE_FAILED);
    // A refused poll says nothing about what was sent.
    QTest::newRow("poll refused") << false << std::uint32_t(MT_LINK_CONTROL) << QByteArray(1, '\0')
                                  << int(SENDCOMPLETE_SETUP_SENT);
}

void TestDataMgr::completionTellsTheOutcome()
{
    QFETCH(bool, commands);
    QFETCH(std::uint32_t, refused);
    QFETCH(QByteArray, status);
    QFETCH(int, code);
    Fixture f;
    f.appState.SetMode(MODE_ONLINE);
    // An edit to watch: its mark may be cleared only when the setup has really arrived.
    QVERIFY(f.doc.SetTrunkFixed(1, true, 2));
    f.InSession(SESSION_SENDING, commands ? SendContent::Commands : SendContent::SetupChanges);
    // The user (or nobody) chose to take the refusal: the send goes on.
    if (refused != 0)
        f.Exchange(Message(refused), Message(refused, {}, true));
    // The refusal has been taken note of, but it neither ends the session nor posts the outcome
    // yet.
    QCOMPARE(f.dm.GetSessionState(), int(SESSION_SENDING));
    f.dm.SetSessionState(SESSION_AWAIT_END);
    f.Exchange(Message(MT_END_UPDATE), Message(MT_END_UPDATE, status));
    QCOMPARE(f.dm.GetSessionState(), int(SESSION_RELEASE));
    // The worker sends the release.
    f.dm.SetSessionState(SESSION_RELEASED);
    f.sink.Clear();
    f.Exchange(Message(MT_RELEASE_CONTROL), Message(MT_RELEASE_CONTROL));
    QCOMPARE(f.dm.GetSessionState(), int(SESSION_READY));
    QVERIFY(!f.dm.IsSourceActive());
    QCOMPARE(f.sink.CountOf(UWM_SEND_COMPLETE, code), 1);
    QCOMPARE(int(f.dm.GetLastSendResult()), code);
    // Only a completely stored setup clears the mark. After a failed send the edit is still to be
    // sent, and a send of commands did not contain it in the first place.
    QCOMPARE(f.doc.IsTrunkModified(2), code != SENDCOMPLETE_SETUP_SENT);
}

// --- Memory windows, console, SNMP ---------------------------------------------------------------

void TestDataMgr::setMemoryByte_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<std::uint32_t>("address");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("marked");
    // The window at 0x1000 holds 0x10 + offset.
    QTest::newRow("first byte") << true << 0x1000u << 0x55 << true << true;
    // The window holds 255 bytes, so with base 0x1000 the last one is at 0x10FE and 0x10FF is
    // already outside.
    QTest::newRow("last byte") << true << 0x10FEu << 0x00 << true << true;
    QTest::newRow("just past the window") << true << 0x10FFu << 0x00 << false << false;
    QTest::newRow("below the window") << true << 0x0FFFu << 0x00 << false << false;
    QTest::newRow("value too big") << true << 0x1000u << 256 << false << false;
    QTest::newRow("negative value") << true << 0x1000u << -1 << false << false;
    // Offset 2 holds 0x10 + 2 = 0x12. Writing the value that is already there is accepted but
    // leaves nothing to send, so no mark is set.
    QTest::newRow("same value") << true << 0x1002u << 0x12 << true << false;
    QTest::newRow("offline") << false << 0x1000u << 0x55 << false << false;
}

void TestDataMgr::setMemoryByte()
{
    QFETCH(bool, online);
    QFETCH(std::uint32_t, address);
    QFETCH(int, value);
    QFETCH(bool, accepted);
    QFETCH(bool, marked);
    Fixture f;
    f.appState.SetMode(MODE_ONLINE);
    QByteArray window(255, '\0');
    // Gives each offset its own value. The cast wraps from offset 240 on: the last byte is 0x10 +
    // 254 = 0x10E, kept as 0x0E, which differs from the 0x00 written in the "last byte" row.
    for (int i = 0; i < 255; ++i)
        window[i] = static_cast<char>(0x10 + i);
    CMessage request;
    QVERIFY(BuildReadMemory(request, 0, 0x1000));
    f.Exchange(request, Message(MT_READ_MEMORY, window));
    QCOMPARE(f.dm.GetWindowBase(), 0x1000u);
    QCOMPARE(GetMemoryWindow(), static_cast<IMemoryWindow*>(&f.dm));

    // Changed only after the window has been filled online, so that the offline row is refused for
    // the mode and not for lack of a window.
    f.appState.SetMode(online ? MODE_ONLINE : MODE_FILE);
    QCOMPARE(f.dm.SetMemoryByte(address, value), accepted);
    QCOMPARE(f.dm.GetChangedMarks().CountSet() == 1, marked);
    if (marked) {
        const int offset = static_cast<int>(address - 0x1000);
        QCOMPARE(int(f.dm.GetNewValue(offset)), value);
        // A marked byte takes a new value, even its old one back.
        const int old = (0x10 + offset) & 0xFF;
        // The mark stays although the value equals the window's again: once marked, a byte is
        // written with whatever value was set last.
        QVERIFY(f.dm.SetMemoryByte(address, old));
        QCOMPARE(int(f.dm.GetNewValue(offset)), old);
        QVERIFY(f.dm.IsByteChanged(offset));
    }
}

void TestDataMgr::memoryReadGoesToUnitAsked()
{
    Fixture f;
    f.GoOnline();
    f.dm.SetSessionState(SESSION_READY);
    // Drain what going online asked for, as the worker would.
    CMessage message;
    // Ends when the engine has nothing better to offer than the idle poll. The memory request made
    // below is then the next one chosen.
    while (f.dm.Choose(message) == NEXTMSG_SEQUENCED && message.GetType() != MT_LINK_CONTROL) {
    }
    f.LearnPartner();
    QVERIFY(f.dm.SelectMemoryUnit(1));
    f.dm.RequestMemoryRead(0x2000);
    QCOMPARE(f.dm.Choose(message), int(NEXTMSG_SEQUENCED));
    QCOMPARE(message.GetType(), MT_READ_MEMORY);
    // The unit selector does not travel; meanwhile the user looks at the other unit.
    message.GetBuffer()[1] = 0;
    QVERIFY(f.dm.SelectMemoryUnit(0));
    f.Exchange(message, Message(MT_READ_MEMORY, QByteArray(255, '\x5A')));

    // The window on display, unit 0, must not have received the data; unit 1 has it although it
    // was not selected when the reply came.
    QCOMPARE(f.dm.GetWindowBase(), 0u);
    QCOMPARE(int(f.dm.GetWindowByte(0)), 0);
    QVERIFY(f.dm.SelectMemoryUnit(1));
    QCOMPARE(f.dm.GetWindowBase(), 0x2000u);
    QCOMPARE(int(f.dm.GetWindowByte(254)), 0x5A);
}

void TestDataMgr::memoryOfAPartnerOutOfReach()
{
    // The selector does not travel: a request of unit 1 on a link that does not reach the partner
    // would read or write the connected unit.
    Fixture f;
    f.GoOnline();
    f.dm.SetSessionState(SESSION_READY);
    CMessage message;
    while (f.dm.Choose(message) == NEXTMSG_SEQUENCED && message.GetType() != MT_LINK_CONTROL) {
    }
    // Asks the engine ten times and counts the memory requests among its choices. Several turns
    // are needed, because a request might be held back at one turn and still be chosen at the
    // next.
    const auto memoryRequestsBuilt = [&] {
        int n = 0;
        for (int i = 0; i < 10; ++i) {
            if (f.dm.Choose(message) == NEXTMSG_SEQUENCED &&
                (message.GetType() == MT_READ_MEMORY || message.GetType() == MT_WRITE_MEMORY))
                ++n;
        }
        return n;
    };
    QVERIFY(f.dm.SelectMemoryUnit(1));
    // The link is not in UDP mode and no partner address has been learned, so unit 1 cannot be
    // reached yet.
    QVERIFY(!f.dm.IsMemoryUnitReachable(1));
    f.dm.RequestMemoryRead(0x2000);
    QVERIFY(f.dm.SetMemoryByte(3, 0x77));
    QVERIFY(!f.dm.RequestMemoryWrite(0));
    // Refused, the edit stays marked.
    QCOMPARE(f.dm.GetChangedMarks().CountSet(), 1u);
    QCOMPARE(memoryRequestsBuilt(), 0);

    // Queued while the partner was known, then the link no longer reaches it: nothing goes out.
    f.LearnPartner();
    QVERIFY(f.dm.IsMemoryUnitReachable(1));
    QVERIFY(f.dm.RequestMemoryWrite(0));
    // The write was accepted and is waiting when the link changes. Reachability must therefore be
    // checked again when the message is chosen, not only when it is requested.
    f.dm.SetUDPMode(false);
    QCOMPARE(memoryRequestsBuilt(), 0);
    // The waiting write has been discarded, not kept: sent later, it could reach a different unit
    // than the one it was meant for.
    QVERIFY(!f.dm.IsMemoryWritePending());
    // The connected unit is always reached.
    QVERIFY(f.dm.SelectMemoryUnit(0));
    QVERIFY(f.dm.IsMemoryUnitReachable(0));
    f.dm.RequestMemoryRead(0x100);
    // Unanswered here, it is asked again at each turn.
    QVERIFY(memoryRequestsBuilt() > 0);
}

void TestDataMgr::memoryWriteSendsSnapshot()
{
    Fixture f;
    f.GoOnline();
    f.dm.SetSessionState(SESSION_READY);
    CMessage message;
    while (f.dm.Choose(message) == NEXTMSG_SEQUENCED && message.GetType() != MT_LINK_CONTROL) {
    }
    QVERIFY(f.dm.SetMemoryByte(3, 0x77));
    QVERIFY(f.dm.IsMemoryWritePending());
    // Takes a copy of the marked bytes and their values at this moment. What goes out later is
    // this copy, whatever is edited in between.
    QVERIFY(f.dm.RequestMemoryWrite(0));
    // Handed to the link: the marks are cleared, the write still waits.
    QCOMPARE(f.dm.GetChangedMarks().CountSet(), 0u);
    QVERIFY(f.dm.IsMemoryWritePending());
    // An edit after the confirmation belongs to the next write.
    QVERIFY(f.dm.SetMemoryByte(3, 0x99));
    QVERIFY(f.dm.SetMemoryByte(4, 0x98));

    QCOMPARE(f.dm.Choose(message), int(NEXTMSG_SEQUENCED));
    QCOMPARE(message.GetType(), MT_WRITE_MEMORY);
    // Header (7), the bit map of 255 bytes (32), then the one marked value.
    QCOMPARE(message.GetDataLength(), 7u + 32u + 1u);
    // Offset 3 is bit 3 of the first map byte, 1 << 3 = 0x08. The value follows the map at 7 + 32
    // = 39 and is the confirmed 0x77, not the later 0x99.
    QCOMPARE(int(message.GetData()[7]), 0x08);
    QCOMPARE(int(message.GetData()[39]), 0x77);
    // The later edits at offsets 3 and 4 are still marked and wait for a write of their own.
    QCOMPARE(f.dm.GetChangedMarks().CountSet(), 2u);
}

void TestDataMgr::consoleHistory()
{
    Fixture f;
    f.appState.SetMode(MODE_ONLINE);
    f.host.settings.clpCommandText = 0x0000FF;
    f.host.settings.clpResponseText = 0x00FF00;
    QVERIFY(f.dm.SendCommandLine(QStringLiteral("ver")));
    QCOMPARE(f.dm.GetPendingCommandText(), QStringLiteral("ver"));
    QVERIFY(f.Misc().IsPending(MISC_COMMAND_LINE));
    // A text of 2001 characters is too long and is refused, leaving the command queued before it
    // in place.
    QVERIFY(!f.dm.SendCommandLine(QString(2001, QLatin1Char('x'))));

    CMessage request;
    QVERIFY(BuildCommandLine(request, QStringLiteral("ver")));
    f.Exchange(request, Message(MT_COMMAND_LINE, "V 1.2\r\nOK"));
    QCOMPARE(f.dm.GetLastAnswerText(), QStringLiteral("V 1.2\r\nOK"));
    const std::vector<ConsoleHistoryRow> rows = f.dm.FillCommandHistory();
    // The command and its answer each have their own colour, taken from the host's settings. The
    // list ends with an empty row in the command colour.
    const std::vector<ConsoleHistoryRow> expected{
        {QStringLiteral("ver"), 0x0000FF}, {QStringLiteral("V 1.2\r\nOK"), 0x00FF00}, {QString(), 0x0000FF}};
    QVERIFY(rows == expected);
    QCOMPARE(f.dm.GetCommandHistoryLine(1), QStringLiteral("V 1.2\r\nOK"));
    QCOMPARE(f.dm.GetCommandHistoryLine(5), QString());
    // Clearing still returns the empty row, yet the count below is 0: that row is added for
    // display and is not part of the history.
    const std::vector<ConsoleHistoryRow> cleared{{QString(), 0x0000FF}};
    QVERIFY(f.dm.ClearCommandHistory() == cleared);
    QCOMPARE(f.dm.GetCommandHistoryCount(), 0);
}

void TestDataMgr::snmpReplyEndsSynchronousWait_data()
{
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<QString>("name");
    QTest::newRow("decoded") << true << false << true << QStringLiteral("remote");
    // The reply is valid and ends the wait, but its content is not taken over while the local
    // configuration is being edited.
    QTest::newRow("held for editing") << true << true << true << QStringLiteral("local");
    QTest::newRow("bad image") << false << false << false << QString();
}

void TestDataMgr::snmpReplyEndsSynchronousWait()
{
    QFETCH(bool, valid);
    QFETCH(bool, editing);
    QFETCH(bool, ended);
    QFETCH(QString, name);
    Fixture f;
    f.appState.SetMode(MODE_ONLINE);
    CSNMPConfig remote;
    remote.SetName(QStringLiteral("remote"), false);
    CMessage image;
    BuildSetSNMPConfig(image, remote);
    QByteArray data = Bytes(image.GetData());
    // Changing a single bit makes the image invalid. The reply then does not count as an answer,
    // and the wait runs until the 300 ms set in the fixture have passed.
    if (!valid)
        data[0] = static_cast<char>(data[0] ^ 1);
    if (editing)
        theSNMPConfig().SetName(QStringLiteral("local"), true);

    // The reply arrives while the synchronous form pumps the main frame's messages.
    CMessage request;
    BuildGetSNMPConfig(request);
    // The call below blocks this function, so the reply has to come from a timer, which fires only
    // because the wait keeps processing events. Its 20 ms lie well within the limit of 300 ms.
    QTimer::singleShot(20, [&] { f.dm.Store(request, Message(MT_GET_SNMP_CONFIG, data)); });
    QCOMPARE(f.dm.RunMiscRequestAndWait(MISC_GET_SNMP_CONFIG), ended);
    QCOMPARE(theSNMPConfig().GetName(), name);
}

void TestDataMgr::sendFailureTexts()
{
    QCOMPARE(SendFailureText(SENDFAIL_DENIED_CONTROL),
             QStringLiteral("Velmorant was denied exclusive control"));
    QCOMPARE(SendFailureText(SENDFAIL_LOST_CONTROL), QStringLiteral("Velmorant has lost exclusive control"));
    QCOMPARE(SendFailureText(SENDFAIL_STATE_CORRUPTED),
             QStringLiteral("the send changes state machine has been corrupted"));
    QCOMPARE(SendFailureText(SENDFAIL_EEPROM), QStringLiteral("EEPROM failure in Keyvaro"));
    QCOMPARE(SendFailureText(SENDFAIL_ABORTED), QStringLiteral("the operation was aborted by the user"));
    QCOMPARE(SendFailureText(SENDFAIL_LOST_COMMUNICATION),
             QStringLiteral("lost communication with the Keyvaro"));
    // Codes without a text of their own, a negative one included, must give the general text
    // instead of an empty string.
    for (const int unused : {4, 5, 8, -1})
        QCOMPARE(SendFailureText(unused), QStringLiteral("reason unknown"));
}

VM_TEST_MAIN(TestDataMgr)
#include "tst_datamgr.moc"
