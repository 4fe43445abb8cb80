/*
 * Tests CWndTimer through its ticked signal. COwner connects to the timers and logs the ID, the
 * time and the user value of each tick, and the tests let the event loop run and then read these
 * logs. Through the onTick hook a test can act on a timer from within its own tick. Start resets
 * both intervals and one-shot mode, so the tests set those after calling Start.
 */
#include "support/guitest.h"

#include "platform/ui/wndtimer.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

// Records the ticks of the timers it watches.
class COwner final : public QObject
{
public:
    COwner() { clock.start(); }
    // Connects once, however often a test starts the timer.
    void Watch(CWndTimer& timer)
    {
        // Without the unique flag a second Watch on the same timer would log each tick twice. Qt
        // supports it for member functions but not for lambdas, hence the named slot.
        connect(&timer, &CWndTimer::ticked, this, &COwner::OnTimer, Qt::UniqueConnection);
    }
    void OnTimer(unsigned int nIDEvent, qint32 nValue)
    {
        // The tick is logged before the hook runs, so a hook that looks at ticks.size() already
        // counts the current tick.
        ticks.append({nIDEvent, clock.elapsed()});
        values.append(nValue);
        if (onTick)
            onTick(nIDEvent);
    }
    QList<unsigned int> Ids() const
    {
        QList<unsigned int> ids;
        for (const auto& t : ticks)
            ids.append(t.first);
        return ids;
    }

    QElapsedTimer clock;
    QList<std::pair<unsigned int, qint64>> ticks;
    QList<qint32> values;
    std::function<void(unsigned int)> onTick;
};

} // namespace

class TestWndTimer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void idsFollowConstruction();
    void firstIntervalThenRepeat();
    void negativeRepeatMeansFirst();
    void oneShotTicksOnce();
    void startRestartsWithoutSecondTimer();
    void ownerTellsTimersApart();
    void ownerMayRearmStopOrDestroyInTick();
    void nothingRunsBeforeStart();
};

void TestWndTimer::idsFollowConstruction()
{
    CWndTimer a;
    CWndTimer b;
    QVERIFY(a.GetConfiguredId() >= 1);
    QCOMPARE(b.GetConfiguredId(), a.GetConfiguredId() + 1);
    // The configured ID exists from construction, while GetTimerId stays 0 until the timer runs.
    QCOMPARE(a.GetTimerId(), 0u);
    QCOMPARE(a.GetFirstInterval(), 1000u);
    QCOMPARE(a.GetRepeatInterval(), 1000u);
}

void TestWndTimer::firstIntervalThenRepeat()
{
    COwner owner;
    CWndTimer timer;
    owner.Watch(timer);
    timer.Start(1000);
    // Changes the timer while it runs; the clock is restarted next, so that the first tick is
    // measured from here.
    timer.SetIntervals(120, 15);
    owner.clock.restart();
    QTRY_VERIFY_WITH_TIMEOUT(owner.ticks.size() >= 4, 2000);
    timer.Stop();
    QVERIFY2(owner.ticks.at(0).second >= 115, qPrintable(QString::number(owner.ticks.at(0).second)));
    // Ticks 1 and 3 lie two repeats apart, about 30 ms at an interval of 15. Repeating at the
    // first interval would give about 240 ms, so the limit of 160 tells them apart even on a slow
    // machine.
    const qint64 gap = owner.ticks.at(3).second - owner.ticks.at(1).second;
    QVERIFY2(gap < 2 * 80, qPrintable(QString::number(gap)));
    QCOMPARE(owner.ticks.at(0).first, timer.GetConfiguredId());
    QCOMPARE(owner.values.at(0), 0);
}

void TestWndTimer::negativeRepeatMeansFirst()
{
    CWndTimer timer;
    // A repeat of -1 copies the first interval, giving 30, whereas 0 is kept as a value of its
    // own.
    timer.SetIntervals(30, -1);
    QCOMPARE(timer.GetRepeatInterval(), 30u);
    timer.SetIntervals(30, 0);
    QCOMPARE(timer.GetRepeatInterval(), 0u);
    // Start takes one interval for both.
    COwner owner;
    owner.Watch(timer);
    timer.Start(500);
    QCOMPARE(timer.GetFirstInterval(), 500u);
    QCOMPARE(timer.GetRepeatInterval(), 500u);
    timer.SetUserValue(7);
    timer.SetIntervals(10);
    QTRY_VERIFY(!owner.values.isEmpty());
    QCOMPARE(owner.values.first(), 7);
}

void TestWndTimer::oneShotTicksOnce()
{
    COwner owner;
    CWndTimer timer;
    owner.Watch(timer);
    timer.Start(10);
    timer.SetOneShot(true);
    QTRY_COMPARE(owner.ticks.size(), 1);
    // Six intervals long, so a timer that wrongly repeated would show further ticks.
    QTest::qWait(60);
    QCOMPARE(owner.ticks.size(), 1);
    QVERIFY(!timer.IsRunning());
    QCOMPARE(timer.GetTimerId(), 0u);
    // Start clears one-shot.
    owner.Watch(timer);
    timer.Start(10);
    QTRY_VERIFY(owner.ticks.size() >= 3);
}

void TestWndTimer::startRestartsWithoutSecondTimer()
{
    COwner owner;
    CWndTimer timer;
    owner.Watch(timer);
    timer.Start(5000);
    owner.Watch(timer);
    timer.Start(10);
    // The second Start reuses the one QTimer child. The early first tick below shows that the
    // pending 5000 ms were replaced as well.
    QCOMPARE(timer.findChildren<QTimer*>().size(), 1);
    QTRY_VERIFY(!owner.ticks.isEmpty());
    QVERIFY(owner.ticks.first().second < 1000);
}

void TestWndTimer::ownerTellsTimersApart()
{
    COwner owner;
    CWndTimer fast;
    CWndTimer slow;
    owner.Watch(fast);
    fast.Start(10);
    owner.Watch(slow);
    slow.Start(35);
    // Waits for the slow timer's first tick at about 35 ms, by which time the fast one should have
    // ticked about three times.
    QTRY_VERIFY(owner.Ids().contains(slow.GetTimerId()));
    fast.Stop();
    slow.Stop();
    const QList<unsigned int> ids = owner.Ids();
    // Compares configured IDs, because GetTimerId reads 0 for a timer that has not started or has
    // run out.
    QVERIFY(ids.count(fast.GetConfiguredId()) > ids.count(slow.GetConfiguredId()));
    for (unsigned int id : ids)
        QVERIFY(id == fast.GetConfiguredId() || id == slow.GetConfiguredId());
}

void TestWndTimer::ownerMayRearmStopOrDestroyInTick()
{
    // A one-shot timer armed again from its own tick keeps going.
    {
        COwner owner;
        CWndTimer timer;
        owner.Watch(timer);
        timer.Start(10);
        timer.SetOneShot(true);
        // Tick 1 sees a size of 1 and arms the timer again; tick 2 sees 2 and does not, so the
        // count must stay at 2.
        owner.onTick = [&](unsigned int) {
            if (owner.ticks.size() == 1)
                timer.Arm();
        };
        QTRY_COMPARE(owner.ticks.size(), 2);
        QTest::qWait(40);
        QCOMPARE(owner.ticks.size(), 2);
    }
    // A timer with a pending first tick stopped from that tick stays stopped.
    {
        COwner owner;
        CWndTimer timer;
        owner.Watch(timer);
        timer.Start(10);
        timer.SetIntervals(10, 15);
        // Stopping here must also cancel the switch to the 15 ms repeat that would follow the
        // first tick.
        owner.onTick = [&](unsigned int) { timer.Stop(); };
        QTRY_COMPARE(owner.ticks.size(), 1);
        QTest::qWait(50);
        QCOMPARE(owner.ticks.size(), 1);
        QVERIFY(!timer.IsRunning());
    }
    // An owner may destroy the timer from its tick.
    {
        COwner owner;
        auto timer = std::make_unique<CWndTimer>();
        owner.Watch(*timer);
        timer->Start(10);
        // Destroys the sender while its signal is still being emitted, so CWndTimer must not touch
        // its members after that emission.
        owner.onTick = [&](unsigned int) { timer.reset(); };
        QTRY_VERIFY(!timer);
        QTest::qWait(30);
        QCOMPARE(owner.ticks.size(), 1);
    }
}

void TestWndTimer::nothingRunsBeforeStart()
{
    CWndTimer timer;
    timer.Arm();
    timer.Stop();
    QVERIFY(!timer.IsRunning());
    // No QTimer child exists before Start, not even after Arm.
    QCOMPARE(timer.findChildren<QTimer*>().size(), 0);
}

VM_GUI_TEST_MAIN(TestWndTimer)
#include "tst_wndtimer.moc"
