/*
 * Checks how request managers keep their set of pending items and which exact bytes their requests
 * carry. In the table-driven tests a data slot supplies rows, the items are flagged by a small
 * script or by direct calls, and Drain builds requests until the manager declines. Describe turns
 * each message into text, the type in decimal, a colon and the data bytes in hex, so one string
 * comparison covers both type and layout. Building consumes pending items, so the order of
 * flagging, building and checking matters in every test. The alpha and misc tests also follow
 * state kept between builds: the current intercom, queued commands and queued memory writes.
 */
#include "common/testenv.h"
#include "link/message.h"
#include "link/msgtypes.h"
#include "link/requests/alphamgr.h"
#include "link/requests/icommgrs.h"
#include "link/requests/miscrequestmgr.h"
#include "link/requests/trunkmgrs.h"
#include "link/support/messagetext.h"
#include "model/snmpconfig.h"

#include <QTest>
#include <array>
#include <thread>

using linktest::Describe;

namespace {

// A manager whose requests name the cursor item, for the pending-set rules alone.
class CursorMgr final : public CRequestMgr
{
public:
    // The item index becomes the message type and no data is added, so item 5 is described as "5:"
    // and the order of service can be read straight from the drained list.
    bool BuildRequest(CMessage& message, const CRequestContext&) override
    {
        return BuildAtCursor([&](std::uint32_t index) {
            message.SetType(index);
            return true;
        });
    }
};

// A cursor manager that counts the times it is asked to build.
class CountingMgr final : public CRequestMgr
{
public:
    // The count goes up before any search for an item, so a look that finds nothing is counted
    // too. A TryBuild that declines without coming here leaves it unchanged.
    bool BuildRequest(CMessage& message, const CRequestContext&) override
    {
        ++calls;
        return BuildAtCursor([&](std::uint32_t index) {
            message.SetType(index);
            return true;
        });
    }
    int calls = 0;
};

// Every request the manager builds until it has none.
QStringList Drain(CRequestMgr& mgr, const CRequestContext& context, int limit = 200)
{
    // The limit ends the loop for a manager that would keep building for ever, so such an error
    // shows as a wrong list instead of a hanging test. Draining changes the manager: what it built
    // is no longer pending.
    QStringList out;
    CMessage message;
    while (out.size() < limit && mgr.BuildRequest(message, context)) {
        out.append(Describe(message));
        // Each build starts from an empty message, so data of the previous request cannot show up
        // in the next description.
        message = CMessage();
    }
    return out;
}

// By default nothing optional is supported and names are 4 characters wide. AllocInSeconds is not
// set here; a test that needs it sets it on the returned context.
CRequestContext Context(std::uint16_t flags = 0, std::uint32_t caps = 0, int alphaSize = 4)
{
    CRequestContext context;
    context.Config.SetFlags(flags);
    context.Config.SetCapabilities(caps);
    context.Config.SetAlphaSize(alphaSize);
    return context;
}

// "add 3; range 5 4; rm 3; rmrange 0 6; all; clear; size 4" on a manager of 10 items.
void RunScript(CRequestMgr& mgr, const QString& script)
{
    // Gives scripts a count of 10 to work with. A script that needs another count begins with its
    // own size step, which replaces this one before anything is flagged.
    mgr.SetSize(10);
    for (const QString& step : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList w = step.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // An absent or unreadable number becomes 0, because value() yields an empty string and
        // toUInt() then returns 0. A plain "rm" would therefore act on item 0.
        const auto arg = [&](int i) { return static_cast<std::uint32_t>(w.value(i).toUInt()); };
        const QString op = w.value(0);
        if (op == QLatin1String("add"))
            mgr.Add(arg(1));
        else if (op == QLatin1String("range"))
            mgr.AddRange(arg(1), arg(2));
        else if (op == QLatin1String("rm"))
            mgr.Remove(arg(1));
        else if (op == QLatin1String("rmrange"))
            mgr.RemoveRange(arg(1), arg(2));
        else if (op == QLatin1String("all"))
            mgr.AddAll();
        else if (op == QLatin1String("clear"))
            mgr.RemoveAll();
        else if (op == QLatin1String("size"))
            mgr.SetSize(arg(1));
        else
            QFAIL(qPrintable(QStringLiteral("bad step ") + step));
    }
}

// All four values go into one string, so a bound that falls out of step with the others fails the
// comparison and the whole state is printed.
QString State(const CRequestMgr& mgr)
{
    return QStringLiteral("first %1 last %2 cursor %3 pending %4")
        .arg(mgr.GetFirst())
        .arg(mgr.GetLast())
        .arg(mgr.GetCursor())
        .arg(mgr.GetPendingCount());
}

} // namespace

// Qt Test pairs a slot with the one of the same name plus _data and runs it once per row. Managers
// are local to the slots, so no pending state passes from one row to the next.
class TestRequestMgr : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pendingSet_data();
    void pendingSet();
    void tryBuildLooksAgainOnlyAfterAChange_data();
    void tryBuildLooksAgainOnlyAfterAChange();
    void cursorServesUpwardThenWraps();

    void rangeBuilds_data();
    void rangeBuilds();
    void singleItemManagers_data();
    void singleItemManagers();
    void clearAllocations_data();
    void clearAllocations();
    void intercomWideManagers_data();
    void intercomWideManagers();
    void nameWidths_data();
    void nameWidths();

    void alphaBlocksUntilClosed();
    void alphaStopsAtStartLimit_data();
    void alphaStopsAtStartLimit();
    void alphaUnaskableWithdrawsEverything_data();
    void alphaUnaskableWithdrawsEverything();
    void alphaResizeDropsCurrentIntercom();

    void miscTable_data();
    void miscTable();
    void miscLowestFirstAndSkipsEmptyPayloads();
    void commandsQueueInOrder();
    void commandTooLongRefused();
    void memoryWritesMergeOrQueue();
    void withdrawingDropsPayloads();
    void snmpWriteCarriesImage();
};

void TestRequestMgr::pendingSet_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("state");

    // The idle form: first and cursor stand at the count, one past the highest valid item, and
    // last is 0. Since 0 is also a valid item, last alone does not tell an idle set from one
    // holding item 0.
    const QString idle = QStringLiteral("first 10 last 0 cursor 10 pending 0");
    QTest::newRow("new set is idle") << QString() << idle;
    // The first add finds the set idle and puts the cursor on 7. Adding 3 then lowers first but
    // leaves the cursor alone, so the item next in turn is not displaced.
    QTest::newRow("add moves idle cursor") << "add 7; add 3"
                                           << "first 3 last 7 cursor 7 pending 2";
    QTest::newRow("add twice counts once") << "add 4; add 4"
                                           << "first 4 last 4 cursor 4 pending 1";
    QTest::newRow("add beyond count ignored") << "add 10; add 99" << idle;
    QTest::newRow("remove not pending ignored") << "add 4; rm 5"
                                                << "first 4 last 4 cursor 4 pending 1";
    // The cursor stood on 2, so removing that item moves both first and cursor up to 5, the next
    // pending one.
    QTest::newRow("remove cursor moves to next") << "add 2; add 5; add 8; rm 2"
                                                 << "first 5 last 8 cursor 5 pending 2";
    // Nothing above 5 is pending, so the cursor goes round to the lowest pending item, 2.
    QTest::newRow("remove cursor wraps to first") << "add 5; add 2; rm 5"
                                                  << "first 2 last 2 cursor 2 pending 1";
    QTest::newRow("remove last end recomputes") << "add 2; add 5; add 8; rm 8"
                                                << "first 2 last 5 cursor 2 pending 2";
    QTest::newRow("remove the only one is idle") << "add 6; rm 6" << idle;
    // Start 4 and count 3 flag items 4, 5 and 6. With item 1 that makes four, and the cursor stays
    // on 1.
    QTest::newRow("range sets and widens") << "add 1; range 4 3"
                                           << "first 1 last 6 cursor 1 pending 4";
    QTest::newRow("range clipped to count") << "range 8 50"
                                            << "first 8 last 9 cursor 8 pending 2";
    QTest::newRow("range of zero ignored") << "range 3 0" << idle;
    QTest::newRow("range from beyond ignored") << "range 10 2" << idle;
    // In 32 bits 5 + 4294967295 wraps to 4, so an end computed that way would lie below the start.
    // The range must still be clipped to items 5 to 9.
    QTest::newRow("huge range does not wrap") << "range 5 4294967295"
                                              << "first 5 last 9 cursor 5 pending 5";
    // The range covers items 0 to 3 and takes out 1 and 3. The cursor was on 1 and has to skip
    // past the whole removed range to 7.
    QTest::newRow("remove range over cursor") << "add 1; add 3; add 7; rmrange 0 4"
                                              << "first 7 last 7 cursor 7 pending 1";
    // Items 2 to 7 go, which removes 3 and 7. The cursor on 1 is outside the range and stays,
    // while last has to drop from 7 to 1.
    QTest::newRow("remove range keeps set cursor") << "add 1; add 3; add 7; rmrange 2 6"
                                                   << "first 1 last 1 cursor 1 pending 1";
    QTest::newRow("add all") << "all"
                             << "first 0 last 9 cursor 0 pending 10";
    QTest::newRow("remove all") << "all; clear" << idle;
    // A new size discards what was pending even for items that still exist, leaving the idle form
    // for four items.
    QTest::newRow("resize clears") << "all; size 4"
                                   << "first 4 last 0 cursor 4 pending 0";
    // With a count of 0 even item 0 lies beyond the end, so no way of adding may flag it.
    QTest::newRow("empty set takes nothing") << "size 0; all; add 0; range 0 3"
                                             << "first 0 last 0 cursor 0 pending 0";
}

void TestRequestMgr::tryBuildLooksAgainOnlyAfterAChange_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("built"); // the item then built, -1 none
    QTest::newRow("add") << "add 3" << 3;
    QTest::newRow("range") << "range 5 4" << 5;
    QTest::newRow("all") << "all" << 0;
    // A resize leaves nothing to build, yet it counts as a change and must cause one more look.
    // The same holds for the removal of an item that is not pending.
    QTest::newRow("resize") << "size 4" << -1;
    QTest::newRow("remove of nothing") << "rm 3" << -1;
    // Not a script step: the test calls PutBack for it. The item expected is 7, the one built
    // earlier, although the call passes 3, so the argument is not an item index.
    QTest::newRow("put back") << "putback" << 7;
}

void TestRequestMgr::tryBuildLooksAgainOnlyAfterAChange()
{
    QFETCH(QString, change);
    QFETCH(int, built);
    CountingMgr mgr;
    RunScript(mgr, QStringLiteral("add 7"));
    const CRequestContext context;
    CMessage message;
    QVERIFY(mgr.TryBuild(message, context));
    QCOMPARE(message.GetType(), 7u);
    // Having found nothing, the manager is not looked into (nor its lock taken) again...
    QVERIFY(!mgr.TryBuild(message, context));
    // Taken after the first empty look, so the test does not depend on how many calls were needed
    // to get there.
    const int looked = mgr.calls;
    QVERIFY(!mgr.TryBuild(message, context));
    QCOMPARE(mgr.calls, looked);
    // ...until something changes in it, from whichever thread.
    if (change == QLatin1String("putback")) {
        // The join completes the change before the next build, so the two threads never use the
        // manager at the same moment. QVERIFY returns only from the lambda.
        std::thread([&] { QVERIFY(mgr.PutBack(3)); }).join();
    } else {
        // The words are applied by hand because RunScript begins with SetSize(10), which would
        // itself be a change and hide the effect of the one under test.
        const QStringList w = change.split(QLatin1Char(' '));
        if (w[0] == QLatin1String("add"))
            mgr.Add(w[1].toUInt());
        else if (w[0] == QLatin1String("range"))
            mgr.AddRange(w[1].toUInt(), w[2].toUInt());
        else if (w[0] == QLatin1String("all"))
            mgr.AddAll();
        else if (w[0] == QLatin1String("size"))
            mgr.SetSize(w[1].toUInt());
        else
            mgr.Remove(w[1].toUInt());
    }
    // Without a fresh message the type 7 left from the first build could pass for the result of
    // the put back row.
    message = CMessage();
    // Item 0 is a valid result, so the test is for 0 or more and -1 stands for nothing built.
    QCOMPARE(mgr.TryBuild(message, context), built >= 0);
    // Exactly one further look is expected in each row, including those that build nothing.
    QCOMPARE(mgr.calls, looked + 1);
    if (built >= 0)
        QCOMPARE(message.GetType(), std::uint32_t(built));
}

void TestRequestMgr::pendingSet()
{
    QFETCH(QString, script);
    QFETCH(QString, state);
    CursorMgr mgr;
    RunScript(mgr, script);
    QCOMPARE(State(mgr), state);
    // The quick query must agree with the count after every script, idle or not.
    QCOMPARE(mgr.HasPending(), mgr.GetPendingCount() != 0);
}

void TestRequestMgr::cursorServesUpwardThenWraps()
{
    // A lower item flagged while a request is under way is served after the higher ones.
    CursorMgr mgr;
    mgr.SetSize(10);
    mgr.Add(5);
    mgr.Add(8);
    mgr.Add(2);
    // Item 5 entered an idle set and took the cursor. Service goes on to 8, finds nothing higher
    // and goes round to 2.
    QCOMPARE(Drain(mgr, {}), (QStringList{"5:", "8:", "2:"}));
    QCOMPARE(mgr.GetCursor(), 10u);
}

void TestRequestMgr::rangeBuilds_data()
{
    QTest::addColumn<bool>("status");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("requests");

    // Start and count, both u16.
    QTest::newRow("defs from first to last pending, gaps included")
        << false << "size 999; add 3; add 40" << QStringList{"8:00 03 00 26"};
    // Items 10 to 75 span 66, so the first request is cut to 50 (hex 32) and covers 10 to 59. The
    // second starts at 75 (hex 4b), the next pending item, not at 60. In the row above, 3 to 40 is
    // 38 items (hex 26) and fits in one request.
    QTest::newRow("defs at most 50, then from the next pending")
        << false << "size 999; add 10; add 75" << QStringList{"8:00 0a 00 32", "8:00 4b 00 01"};
    // 980 is hex 03d4 and 19 is hex 13, so the request ends at item 998, the last of 999.
    QTest::newRow("defs clipped at the count")
        << false << "size 999; range 980 19" << QStringList{"8:03 d4 00 13"};
    // The first request covers items 0 to 499 (hex 01f4 is 500) and the second the other 499 (hex
    // 01f3) from 500.
    QTest::newRow("states at most 500")
        << true << "size 999; all" << QStringList{"14:00 00 01 f4", "14:01 f4 01 f3"};
}

void TestRequestMgr::rangeBuilds()
{
    QFETCH(bool, status);
    QFETCH(QString, script);
    QFETCH(QStringList, requests);
    CTrunkDefsMgr defs;
    CTrunkStatusMgr states;
    // One branch is cast to the base class because the conditional operator finds no common type
    // for two sibling classes.
    CRequestMgr& mgr = status ? static_cast<CRequestMgr&>(states) : defs;
    RunScript(mgr, script);
    QCOMPARE(Drain(mgr, Context()), requests);
    QVERIFY(!mgr.HasPending());
}

void TestRequestMgr::singleItemManagers_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<std::uint16_t>("flags");
    QTest::addColumn<QStringList>("requests");

    // Items 4 and 300 pending (the summary entries 4 and 30 of 32).
    QTest::newRow("maintenance mode") << 0 << std::uint16_t{0} << QStringList{"39:00 04 02", "39:01 2c 02"};
    // The item travels as two bytes, high byte first, so 300 becomes 01 2c. The last byte is the
    // mode: 02 for maintenance, 00 for normal.
    QTest::newRow("normal mode") << 1 << std::uint16_t{0} << QStringList{"39:00 04 00", "39:01 2c 00"};
    QTest::newRow("inspect") << 2 << std::uint16_t{0} << QStringList{"35:00 04", "35:01 2c"};
    QTest::newRow("summary") << 3 << std::uint16_t{0} << QStringList{"34:04", "34:1e"};
    // The flag changes only the message type, from 34 to 57. The one-byte index stays as it was.
    QTest::newRow("summary of a new Keyvaro")
        << 3 << CKeyvaroConfig::NewKeyvaro << QStringList{"57:04", "57:1e"};
    // The leading 01 selects intercoms; the rows of miscTable for the active and standby link use
    // 00 and 02 in that place.
    QTest::newRow("clear intercom errors")
        << 4 << std::uint16_t{0} << QStringList{"20:01 04 01", "20:01 1e 01"};
}

void TestRequestMgr::singleItemManagers()
{
    QFETCH(int, kind);
    QFETCH(std::uint16_t, flags);
    QFETCH(QStringList, requests);
    CMaintModeMgr maint;
    CNormalModeMgr normal;
    CTrunkInspectMgr inspect;
    CTrunkSummaryMgr summary;
    CClearIcomErrorsMgr clearErrors;
    // The kind column indexes this array, so its order must match the numbers in the data rows.
    const std::array<CRequestMgr*, 5> mgrs{&maint, &normal, &inspect, &summary, &clearErrors};
    CRequestMgr& mgr = *mgrs[static_cast<std::size_t>(kind)];
    const bool trunks = kind <= 2;
    // Item 300 exists only in the trunk managers, so the smaller ones get 30 as their second item.
    // With 31 intercoms that is the last valid index.
    mgr.SetSize(trunks ? 999 : (kind == 3 ? 32 : 31));
    mgr.Add(4);
    mgr.Add(trunks ? 300 : 30);
    QCOMPARE(Drain(mgr, Context(flags)), requests);
}

void TestRequestMgr::clearAllocations_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("requests");

    QTest::newRow("every intercom: one request for all") << "size 31; all" << QStringList{"29:1f"};
    // The manager has three intercoms here, yet the request still carries 1f. That byte is
    // therefore a fixed code for all intercoms and not the count.
    QTest::newRow("every intercom flagged one by one")
        << "size 3; add 0; add 1; add 2" << QStringList{"29:1f"};
    QTest::newRow("one intercom") << "size 31; add 5" << QStringList{"29:05"};
    // Item 7 was flagged first and holds the cursor, so it goes out before 5.
    QTest::newRow("some intercoms one by one") << "size 31; add 7; add 5" << QStringList{"29:07", "29:05"};
    QTest::newRow("nothing pending") << "size 31" << QStringList{};
}

void TestRequestMgr::clearAllocations()
{
    QFETCH(QString, script);
    QFETCH(QStringList, requests);
    CClearAllocationsMgr mgr;
    RunScript(mgr, script);
    QCOMPARE(Drain(mgr, Context()), requests);
}

void TestRequestMgr::intercomWideManagers_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<std::uint16_t>("flags");
    QTest::addColumn<QStringList>("requests");

    // 21 intercoms (20 groups), items 3 and 9 pending.
    QTest::newRow("baud rates") << 0 << std::uint16_t{0} << QStringList{"15:00 15"};
    // Only two items are pending, but the request spans all 21 (hex 15) from 0. One request
    // therefore has to settle both.
    QTest::newRow("ports") << 1 << std::uint16_t{0} << QStringList{"27:00 15"};
    QTest::newRow("errors") << 2 << std::uint16_t{0} << QStringList{"19:01 00 15"};
    QTest::newRow("status") << 3 << std::uint16_t{0} << QStringList{"18:01 00 15"};
    // With this flag the manager no longer asks for the whole span and sends one request for each
    // pending intercom.
    QTest::newRow("enhanced status one by one")
        << 3 << CKeyvaroConfig::EnhancedStatus << QStringList{"56:03", "56:09"};
    QTest::newRow("groups") << 4 << std::uint16_t{0} << QStringList{"32:00 14"};
    // Unicode support sets the top bit of the count byte: 20 is hex 14, and with hex 80 added it
    // becomes 94.
    QTest::newRow("wide groups") << 4 << CKeyvaroConfig::UnicodeSupport << QStringList{"32:00 94"};
}

void TestRequestMgr::intercomWideManagers()
{
    QFETCH(int, kind);
    QFETCH(std::uint16_t, flags);
    QFETCH(QStringList, requests);
    CIcomBaudMgr baud;
    CIcomPortMgr port;
    CIcomErrorsMgr errors;
    CIcomStatusMgr status;
    CIcomGroupMgr groups;
    const std::array<CRequestMgr*, 5> mgrs{&baud, &port, &errors, &status, &groups};
    CRequestMgr& mgr = *mgrs[static_cast<std::size_t>(kind)];
    // Groups number one less than the intercoms, and the expected count bytes, hex 14 and hex 15,
    // depend on these sizes.
    mgr.SetSize(kind == 4 ? 20 : 21);
    mgr.Add(3);
    mgr.Add(9);
    QCOMPARE(Drain(mgr, Context(flags)), requests);
    QVERIFY(!mgr.HasPending());
}

void TestRequestMgr::nameWidths_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<std::uint16_t>("flags");
    QTest::addColumn<QStringList>("requests");

    // Intercom 0, category 7 from 0, size code and 31 intercoms.
    const auto nk = CKeyvaroConfig::NewKeyvaro;
    // Combining two 16-bit values with | yields an int, and a table column accepts only its
    // declared type, so the result is cast back.
    const auto wide = static_cast<std::uint16_t>(nk | CKeyvaroConfig::UnicodeSupport);
    QTest::newRow("4 on an old Keyvaro") << 4 << std::uint16_t{0} << QStringList{"5:00 70 00 00 1f"};
    QTest::newRow("6 on an old Keyvaro") << 6 << std::uint16_t{0} << QStringList{};
    QTest::newRow("16 on an old Keyvaro") << 16 << std::uint16_t{0} << QStringList{};
    // The fourth byte holds the size code. A new Keyvaro gets 10, 20, 30 or 40 for widths 4, 6, 8
    // and 16, while an old one gets 00 and can be asked for width 4 only.
    QTest::newRow("4 on a new Keyvaro") << 4 << nk << QStringList{"5:00 70 00 10 1f"};
    QTest::newRow("6 on a new Keyvaro") << 6 << nk << QStringList{"5:00 70 00 20 1f"};
    QTest::newRow("8 on a new Keyvaro") << 8 << nk << QStringList{"5:00 70 00 30 1f"};
    QTest::newRow("16 without Unicode") << 16 << nk << QStringList{};
    QTest::newRow("16 with Unicode") << 16 << wide << QStringList{"5:00 70 00 40 1f"};
}

void TestRequestMgr::nameWidths()
{
    QFETCH(int, width);
    QFETCH(std::uint16_t, flags);
    QFETCH(QStringList, requests);
    CIcomNameMgr mgr(width);
    mgr.SetSize(31);
    mgr.AddAll();
    QCOMPARE(Drain(mgr, Context(flags)), requests);
    // A width that cannot be asked for is withdrawn as well, so it never blocks the list.
    QVERIFY(!mgr.HasPending());
}

void TestRequestMgr::alphaBlocksUntilClosed()
{
    CAlphaMgr mgr(7); // IFBSL travels as category code 8
    mgr.SetSize(31);
    mgr.Add(2);
    mgr.Add(5);
    const CRequestContext context = Context(0, CKeyvaroConfig::IFBSLSupport);
    CMessage message;
    // Building the first block clears the pending flag of intercom 2 but keeps it as the current
    // one. Later builds continue with it until CloseRange is called, so intercom 5 has to wait.
    QVERIFY(mgr.BuildRequest(message, context));
    QCOMPARE(Describe(message), QStringLiteral("5:02 80 00 00 80"));
    QCOMPARE(mgr.GetCurrentIntercom(), 2);
    QVERIFY(!mgr.IsPending(2));
    QVERIFY(mgr.BuildRequest(message, context));
    // The start index has moved on by the 128 entries (hex 80) of the first block. The high half
    // of the second byte still holds category code 8.
    QCOMPARE(Describe(message), QStringLiteral("5:02 80 80 00 80"));
    mgr.CloseRange();
    QVERIFY(mgr.BuildRequest(message, context));
    QCOMPARE(Describe(message), QStringLiteral("5:05 80 00 00 80"));
    mgr.CloseRange();
    // Closing the last range leaves no current intercom and nothing pending, and this build must
    // then reset both positions to -1.
    QVERIFY(!mgr.BuildRequest(message, context));
    QCOMPARE(mgr.GetCurrentIntercom(), -1);
    QCOMPARE(mgr.GetNextIndex(), -1);
}

void TestRequestMgr::alphaStopsAtStartLimit_data()
{
    QTest::addColumn<std::uint16_t>("flags");
    QTest::addColumn<int>("alphaSize");
    QTest::addColumn<int>("perIntercom");
    QTest::addColumn<QString>("last");

    const auto nk = CKeyvaroConfig::NewKeyvaro;
    const auto wide = static_cast<std::uint16_t>(nk | CKeyvaroConfig::UnicodeSupport);
    // The last block of intercom 0 ends exactly at index 1023.
    QTest::newRow("blocks of 128") << nk << 8 << 8 << "5:00 13 80 30 80";
    // The last start is hex 3c0, or 960, and 960 + 64 = 1024. In the row above it is hex 380, or
    // 896, and 896 + 128 = 1024.
    QTest::newRow("wide blocks of 64") << wide << 16 << 16 << "5:00 13 c0 40 40";
}

void TestRequestMgr::alphaStopsAtStartLimit()
{
    // A Keyvaro that never reports the end must not make the start index wrap into the category
    // bits or keep the manager asking for ever.
    QFETCH(std::uint16_t, flags);
    QFETCH(int, alphaSize);
    QFETCH(int, perIntercom);
    QFETCH(QString, last);
    CAlphaMgr mgr(1);
    mgr.SetSize(31);
    mgr.Add(0);
    mgr.Add(1);
    // CloseRange is never called while draining, which plays the part of a Keyvaro that does not
    // report the end.
    const QStringList requests = Drain(mgr, Context(flags, 0, alphaSize));
    // Two intercoms give 16 or 32 requests, well under the limit in Drain, so a manager that kept
    // asking would fail here.
    QCOMPARE(requests.size(), 2 * perIntercom);
    // The last block of intercom 0 is followed directly by the first block of intercom 1, whose
    // start index must be back at 0.
    QCOMPARE(requests.at(perIntercom - 1), last);
    QVERIFY(requests.at(perIntercom).startsWith(QLatin1String("5:01 10 00")));
    QCOMPARE(mgr.GetCurrentIntercom(), -1);
}

void TestRequestMgr::alphaUnaskableWithdrawsEverything_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<std::uint16_t>("flags");
    QTest::addColumn<int>("alphaSize");

    QTest::newRow("wide alphas without Unicode") << 0 << CKeyvaroConfig::NewKeyvaro << 16;
    // The width of 4 is acceptable in itself, so the refusal comes from the absent flag alone.
    QTest::newRow("UR without NewKeyvaro") << 6 << std::uint16_t{0} << 4;
    // NewKeyvaro is given to show that it does not replace IFBSLSupport, which is a capability and
    // not a flag. The test sets no capabilities.
    QTest::newRow("IFBSL without IFBSLSupport") << 7 << CKeyvaroConfig::NewKeyvaro << 4;
}

void TestRequestMgr::alphaUnaskableWithdrawsEverything()
{
    QFETCH(int, category);
    QFETCH(std::uint16_t, flags);
    QFETCH(int, alphaSize);
    CAlphaMgr mgr(category);
    mgr.SetSize(31);
    mgr.AddAll();
    CRequestContext context;
    context.Config.SetFlags(flags);
    // The record itself keeps wide names only with UnicodeSupport; the stored size is what counts.
    context.Config.SetAlphaSize(alphaSize);
    // A single refusal must withdraw all 31 intercoms, since none of them could be asked for under
    // this configuration.
    QVERIFY(Drain(mgr, context).isEmpty());
    QVERIFY(!mgr.HasPending());
}

void TestRequestMgr::alphaResizeDropsCurrentIntercom()
{
    CAlphaMgr mgr(0);
    mgr.SetSize(31);
    mgr.Add(3);
    CMessage message;
    QVERIFY(mgr.BuildRequest(message, Context()));
    // The size is deliberately the same as before: the call must drop the current intercom even
    // when the count does not change. Otherwise the next build would go on with the second block
    // of intercom 3.
    mgr.SetSize(31);
    QCOMPARE(mgr.GetCurrentIntercom(), -1);
    QVERIFY(!mgr.BuildRequest(message, Context()));
}

void TestRequestMgr::miscTable_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<std::uint16_t>("flags");
    QTest::addColumn<std::uint32_t>("caps");
    QTest::addColumn<bool>("allocInSeconds");
    QTest::addColumn<QString>("request");

    // These are typed because each table column accepts only values of exactly its declared type.
    const auto none = std::uint16_t{0};
    const auto noCaps = std::uint32_t{0};
    QTest::newRow("log next") << 0 << none << noCaps << false << "7:01";
    QTest::newRow("log first") << 1 << none << noCaps << false << "7:00";
    QTest::newRow("get clock") << 2 << none << noCaps << false << "37:";
    QTest::newRow("logging on") << 4 << none << noCaps << false << "13:01";
    QTest::newRow("logging off") << 5 << none << noCaps << false << "13:00";
    QTest::newRow("get logging") << 6 << none << noCaps << false << "10:";
    QTest::newRow("com port range") << 7 << none << noCaps << false << "58:";
    QTest::newRow("clear active link errors") << 8 << none << noCaps << false << "20:00 00 01";
    QTest::newRow("clear standby link errors") << 9 << none << noCaps << false << "20:02 00 01";
    QTest::newRow("options 0") << 10 << none << noCaps << false << "11:";
    // Request 64 needs both the MinSecTimeout capability and AllocInSeconds. This row and the next
    // supply one each and must fall back to request 11.
    QTest::newRow("options 0, seconds not set")
        << 10 << none << CKeyvaroConfig::MinSecTimeout << false << "11:";
    QTest::newRow("options 0, Keyvaro cannot") << 10 << none << noCaps << true << "11:";
    QTest::newRow("options 0 in seconds") << 10 << none << CKeyvaroConfig::MinSecTimeout << true << "64:";
    QTest::newRow("options 1") << 11 << none << noCaps << false << "46:";
    QTest::newRow("options 2") << 12 << none << noCaps << false << "48:";
    QTest::newRow("options 3") << 13 << none << noCaps << false << "50:";
    QTest::newRow("firmware version") << 14 << none << noCaps << false << "21:00 00";
    QTest::newRow("active link status") << 15 << none << noCaps << false << "18:00 00 01";
    QTest::newRow("active link errors") << 16 << none << noCaps << false << "19:00 00 01";
    QTest::newRow("standby link status") << 17 << none << noCaps << false << "18:02 00 01";
    QTest::newRow("standby link errors") << 18 << none << noCaps << false << "19:02 00 01";
    QTest::newRow("partner address") << 22 << none << noCaps << false << "61:";
    QTest::newRow("get SNMP configuration") << 25 << none << noCaps << false << "66:";
}

void TestRequestMgr::miscTable()
{
    QFETCH(int, index);
    QFETCH(std::uint16_t, flags);
    QFETCH(std::uint32_t, caps);
    QFETCH(bool, allocInSeconds);
    QFETCH(QString, request);
    CMiscRequestMgr mgr;
    // This manager sets its own count, so the test adds items without calling SetSize first.
    QCOMPARE(mgr.GetCount(), 27u);
    mgr.Add(static_cast<std::uint32_t>(index));
    CRequestContext context = Context(flags, caps);
    context.AllocInSeconds = allocInSeconds;
    // Comparing the whole list also shows that one flag gives one request and nothing after it.
    QCOMPARE(Drain(mgr, context), QStringList{request});
}

void TestRequestMgr::miscLowestFirstAndSkipsEmptyPayloads()
{
    CMiscRequestMgr mgr;
    mgr.Add(MISC_FIRMWARE_VERSION);
    mgr.Add(MISC_SET_SNMP_CONFIG); // flagged without an image: nothing to send
    mgr.Add(MISC_COMMAND_LINE);    // flagged without a command
    mgr.Add(MISC_WRITE_MEMORY_0);  // flagged without changed bytes
    mgr.Add(MISC_GET_LOGGING);
    mgr.Add(MISC_SET_CLOCK);
    const QStringList requests = Drain(mgr, Context());
    QCOMPARE(requests.size(), 3);
    // Six requests were flagged and the three without a payload fall out. Of the clock request
    // only the type is compared, because the test does not fix its data.
    QVERIFY(requests.at(0).startsWith(QLatin1String("17:")));
    // Firmware version was flagged first yet goes out last. This manager serves the lowest index
    // first and does not start at the item that took the cursor.
    QCOMPARE(requests.mid(1), (QStringList{"10:", "21:00 00"}));
    QVERIFY(!mgr.HasPending());
}

void TestRequestMgr::commandsQueueInOrder()
{
    CMiscRequestMgr mgr;
    QVERIFY(mgr.QueueCommandLine(QStringLiteral("ab")));
    QVERIFY(mgr.QueueCommandLine(QStringLiteral("cd")));
    mgr.Add(MISC_PARTNER_ADDRESS);
    QCOMPARE(mgr.GetQueuedCommandCount(), 2);
    // Each command travels in a request of its own, and the request stays pending until the queue
    // is empty. The partner address therefore follows both commands.
    QCOMPARE(Drain(mgr, Context()), (QStringList{"45:61 62", "45:63 64", "61:"}));
    QCOMPARE(mgr.GetQueuedCommandCount(), 0);
}

void TestRequestMgr::commandTooLongRefused()
{
    CMiscRequestMgr mgr;
    // Exactly MaxData characters still fit. One more is refused as a whole, neither cut short nor
    // queued.
    QVERIFY(mgr.QueueCommandLine(QString(int(CMessage::MaxData), QLatin1Char('x'))));
    QVERIFY(!mgr.QueueCommandLine(QString(int(CMessage::MaxData) + 1, QLatin1Char('y'))));
    QCOMPARE(mgr.GetQueuedCommandCount(), 1);
    CMessage message;
    QVERIFY(mgr.BuildRequest(message, Context()));
    QCOMPARE(message.GetDataLength(), CMessage::MaxData);
    QCOMPARE(message.GetData()[0], static_cast<unsigned char>('x'));
    // With the only accepted command sent, the flag must be cleared too, or an empty command
    // request would remain pending.
    QVERIFY(!mgr.IsPending(MISC_COMMAND_LINE));
}

void TestRequestMgr::memoryWritesMergeOrQueue()
{
    CMiscRequestMgr mgr;
    std::array<std::uint8_t, CMiscRequestMgr::MEMORY_WINDOW_SIZE> values{};
    // Marks by offset from the page address which entries of values are to be written. Unmarked
    // entries are ignored.
    CBitArray changed(255);
    changed.SetBit(0, true);
    values[0] = 0xA1;
    QVERIFY(mgr.QueueMemoryWrite(0, 0x1000, changed, values));
    // A second edit of the same page before the first write went out adds its byte.
    changed.SetAll(false);
    changed.SetBit(8, true);
    // Bit 0 is now clear, so this zero must not replace the A1 queued before. Merging takes over
    // marked bytes only.
    values[0] = 0x00;
    values[8] = 0xB2;
    QVERIFY(mgr.QueueMemoryWrite(0, 0x1000, changed, values));
    // Another page waits behind it.
    QVERIFY(mgr.QueueMemoryWrite(0, 0x2000, changed, values));
    changed.SetAll(false);
    // No byte is marked, so there is nothing to write and the call is refused. Page 0x3000
    // accordingly does not appear among the requests below.
    QVERIFY(!mgr.QueueMemoryWrite(0, 0x3000, changed, values));
    QVERIFY(!mgr.QueueMemoryWrite(2, 0x3000, changed, values));
    QVERIFY(mgr.IsMemoryWriteQueued(0));
    QVERIFY(!mgr.IsMemoryWriteQueued(1));
    QVERIFY(mgr.QueueMemoryRead(1, 0x00ABCDEF));

    const QStringList requests = Drain(mgr, Context());
    QCOMPARE(requests.size(), 3);
    // u8 0; u8 unit; u32 address; u8 255; 32 bytes of bit map; the marked values in order.
    const QString map1 = QStringLiteral("01 01") + QString(QStringLiteral(" 00")).repeated(30);
    // Bit 0 is the lowest bit of map byte 0 and bit 8 the lowest bit of byte 1. The merged write
    // therefore starts with 01 01, and the second, with bit 8 alone, with 00 01. Thirty zero bytes
    // complete the 32.
    const QString map2 = QStringLiteral("00 01") + QString(QStringLiteral(" 00")).repeated(30);
    QCOMPARE(requests.at(0), QStringLiteral("31:00 00 00 00 10 00 ff ") + map1 + QStringLiteral(" a1 b2"));
    QCOMPARE(requests.at(1), QStringLiteral("31:00 00 00 00 20 00 ff ") + map2 + QStringLiteral(" b2"));
    // A read carries the unit, the address with its high byte first and the length 255 (hex ff),
    // but no bit map.
    QCOMPARE(requests.at(2), QStringLiteral("22:00 01 00 ab cd ef ff"));
    QVERIFY(!mgr.IsMemoryWriteQueued(0));
}

void TestRequestMgr::withdrawingDropsPayloads()
{
    // Data kept for a withdrawn request must not go out with a later flag of the same request.
    CMiscRequestMgr mgr;
    QVERIFY(mgr.QueueCommandLine(QStringLiteral("old")));
    std::array<std::uint8_t, CMiscRequestMgr::MEMORY_WINDOW_SIZE> values{};
    CBitArray changed(255);
    changed.SetBit(3, true);
    QVERIFY(mgr.QueueMemoryWrite(1, 0x10, changed, values));
    // Takes the place of sending: the flags go, and the command text and the memory bytes must go
    // with them.
    mgr.RemoveAll();
    QCOMPARE(mgr.GetQueuedCommandCount(), 0);
    QVERIFY(!mgr.IsMemoryWriteQueued(1));
    QVERIFY(mgr.QueueCommandLine(QStringLiteral("new")));
    // Had the old command survived, 45:6f 6c 64 would come out first, and a surviving memory write
    // would add a request of type 31.
    QCOMPARE(Drain(mgr, Context()), QStringList{"45:6e 65 77"});
}

void TestRequestMgr::snmpWriteCarriesImage()
{
    CSNMPConfig config;
    config.SetName(QStringLiteral("Studio"), true);
    CMiscRequestMgr mgr;
    mgr.QueueSnmpConfig(config);
    // Changed after queueing, so a manager that kept a reference and encoded only when building
    // would send "Later".
    config.SetName(QStringLiteral("Later"), true);
    CMessage message;
    QVERIFY(mgr.BuildRequest(message, Context()));
    QCOMPARE(message.GetType(), MT_SET_SNMP_CONFIG);
    QCOMPARE(message.GetDataLength(), static_cast<std::uint32_t>(kSNMPImageSize));
    // The image is the one taken when the request was flagged.
    CSNMPConfig decoded;
    QVERIFY(decoded.Decode(message.GetData(), false) != 0);
    QCOMPARE(decoded.GetName(), QStringLiteral("Studio"));
    // The image is sent once; building it must clear the request.
    QVERIFY(!mgr.BuildRequest(message, Context()));
}

// The moc output is included after this line because a class with Q_OBJECT declared in a source
// file needs its generated code in the same translation unit.
VM_TEST_MAIN(TestRequestMgr)
#include "tst_requestmgr.moc"
