/*
 * Drives CPostSink from its two sides: the UI thread owns the sink and its handler lambda, while
 * worker threads reach the handler through a copied or captured CPoster. Post queues a message and
 * returns at once, and Send waits for the handler's answer. Whether the UI thread runs its event
 * loop decides what happens next, so the tests let it run with the QTRY macros or keep it idle
 * with joins and sleeps.
 */
#include "support/guitest.h"

#include "platform/ui/postsink.h"

#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>
#include <thread>

namespace {

struct Notice
{
    unsigned int msg;
    quintptr w;
    qintptr l;
    bool onUiThread;
};

} // namespace

class TestPostSink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deliversOnUiThreadInOrder();
    void eachThreadKeepsItsOrder();
    void postsAfterTheSinkIsGoneAreDropped();
    void sendGetsTheAnswer();
    void sendOnUiThreadRunsAtOnce();
    void abortEndsAWaitingSend();
    void sendEndsWhenTheSinkGoes();
};

void TestPostSink::deliversOnUiThreadInOrder()
{
    QList<Notice> seen;
    CPostSink sink([&](unsigned int msg, quintptr w, qintptr l) {
        // The thread is checked inside the handler, because the assertions run on the UI thread
        // anyway and could not tell afterwards.
        seen.append({msg, w, l, QThread::currentThread() == qApp->thread()});
        return 0;
    });
    const CPostSink::CPoster poster = sink.Poster();
    std::thread worker([poster] {
        for (int i = 0; i < 100; ++i)
            poster.Post(1284, quintptr(i), -i);
        poster.Post(1285, 0, 7);
    });
    // The join blocks the UI thread without running its event loop, so all 101 messages are queued
    // and none can have been handled yet.
    worker.join();
    // Nothing is delivered on the posting thread.
    QVERIFY(seen.isEmpty());
    QTRY_COMPARE(seen.size(), 101);
    for (int i = 0; i < 100; ++i) {
        QCOMPARE(seen.at(i).msg, 1284u);
        QCOMPARE(seen.at(i).w, quintptr(i));
        QCOMPARE(seen.at(i).l, qintptr(-i));
        QVERIFY(seen.at(i).onUiThread);
    }
    QCOMPARE(seen.last().msg, 1285u);
    QCOMPARE(seen.last().l, qintptr(7));
}

void TestPostSink::eachThreadKeepsItsOrder()
{
    QList<std::pair<quintptr, qintptr>> seen;
    CPostSink sink([&](unsigned int, quintptr w, qintptr l) {
        seen.append({w, l});
        return 0;
    });
    const CPostSink::CPoster poster = sink.Poster();
    std::vector<std::thread> workers;
    for (quintptr t = 0; t < 4; ++t) {
        workers.emplace_back([poster, t] {
            for (qintptr i = 0; i < 200; ++i)
                poster.Post(1289, t, i);
        });
    }
    for (std::thread& w : workers)
        w.join();
    QTRY_COMPARE(seen.size(), 800);
    // Holds the value expected next from each worker. The pairs (0,0), (2,0), (0,1) pass, as
    // workers may interleave; (0,1) before (0,0) fails, since next[0] is still 0.
    std::array<qintptr, 4> next{};
    for (const auto& [t, i] : seen) {
        QCOMPARE(i, next.at(t));
        ++next.at(t);
    }
}

void TestPostSink::postsAfterTheSinkIsGoneAreDropped()
{
    int handled = 0;
    auto sink = std::make_unique<CPostSink>([&](unsigned int, quintptr, qintptr) {
        ++handled;
        return 0;
    });
    const CPostSink::CPoster poster = sink->Poster();
    QVERIFY(poster.Post(1287, 0, 0));
    // The sink goes while an accepted message is still queued, as no event loop has run since the
    // Post.
    sink.reset();
    QVERIFY(!poster.Post(1287, 0, 0));
    // Gives that queued message its chance to run; the count must stay 0.
    QCoreApplication::processEvents();
    QCOMPARE(handled, 0);
    QVERIFY(!CPostSink::CPoster().Post(1, 0, 0));
}

void TestPostSink::sendGetsTheAnswer()
{
    std::atomic<bool> uiThread{false};
    CPostSink sink([&](unsigned int msg, quintptr w, qintptr l) -> qintptr {
        uiThread = QThread::currentThread() == qApp->thread();
        // The answer depends on all three arguments: 1288 with 21 and -1 gives 42, and a wrong
        // number or l gives 0.
        return msg == 1288 && l == -1 ? qintptr(w) * 2 : 0;
    });
    const CPostSink::CPoster poster = sink.Poster();
    std::optional<qintptr> answer;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        answer = poster.Send(1288, 21, -1);
        done = true;
    });
    // The loop has to run before the join. Send waits for a handler that runs on this thread, so
    // joining first would block both threads.
    QTRY_VERIFY(done);
    worker.join();
    QCOMPARE(answer, std::optional<qintptr>(42));
    QVERIFY(uiThread);
}

void TestPostSink::sendOnUiThreadRunsAtOnce()
{
    int handled = 0;
    CPostSink sink([&](unsigned int, quintptr, qintptr) {
        ++handled;
        return qintptr(5);
    });
    // No event loop runs here, so a Send that queued its message and waited would never return.
    QCOMPARE(sink.Poster().Send(1288, 0, -1), std::optional<qintptr>(5));
    QCOMPARE(handled, 1);
}

void TestPostSink::abortEndsAWaitingSend()
{
    int handled = 0;
    CPostSink sink([&](unsigned int, quintptr, qintptr) {
        ++handled;
        return qintptr(1);
    });
    const CPostSink::CPoster poster = sink.Poster();
    std::atomic<bool> finished{false};
    // Starts with a value, so an empty answer can only have come from Send.
    std::optional<qintptr> answer = 99;
    // The UI thread does not run its event loop, as when it waits for the link to close.
    std::thread worker([&] {
        answer = poster.Send(1288, 0, -1);
        finished = true;
    });
    // Gives the worker time to enter Send, so that AbortSends meets a call that is already
    // waiting.
    QTest::qSleep(50);
    QVERIFY(!finished);
    poster.AbortSends();
    worker.join();
    QVERIFY(!answer.has_value());
    // The aborted question is not asked afterwards.
    QCoreApplication::processEvents();
    QCOMPARE(handled, 0);
    // Later sends work again.
    finished = false;
    std::thread again([&] {
        answer = poster.Send(1288, 0, -1);
        finished = true;
    });
    QTRY_VERIFY(finished);
    again.join();
    QCOMPARE(answer, std::optional<qintptr>(1));
}

void TestPostSink::sendEndsWhenTheSinkGoes()
{
    auto sink = std::make_unique<CPostSink>([](unsigned int, quintptr, qintptr) { return qintptr(1); });
    const CPostSink::CPoster poster = sink->Poster();
    std::optional<qintptr> answer = 99;
    std::atomic<bool> started{false};
    std::thread worker([&] {
        started = true;
        answer = poster.Send(1288, 0, -1);
    });
    // The flag is set just before Send, so the sleep after this loop covers the short step into
    // the call.
    while (!started)
        QThread::yieldCurrentThread();
    QTest::qSleep(20);
    sink.reset();
    worker.join();
    QVERIFY(!answer.has_value());
    QVERIFY(!poster.Send(1288, 0, -1).has_value());
}

VM_GUI_TEST_MAIN(TestPostSink)
#include "tst_postsink.moc"
