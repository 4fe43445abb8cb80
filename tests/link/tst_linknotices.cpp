// The link's notices on their way to the user-interface thread: the typed signals are emitted there,
// in the order each posting thread gave them; the refused-message question is answered by its
// receiver, sent again when nobody is there to ask, skipped once aborted, and released when the
// notices object goes.
#include "common/testenv.h"
#include "link/linkevents.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

// Writes every signal of the notices as one line, noting whether it came on the main thread.
class CNoticeLog
{
public:
    explicit CNoticeLog(CLinkNotices& notices)
    {
        QObject::connect(&notices, &CLinkNotices::replyReady, &notices,
                         [this] { Add(QStringLiteral("reply")); });
        QObject::connect(&notices, &CLinkNotices::linkEvent, &notices, [this](int id, qint64 w, qint64 l) {
            Add(QStringLiteral("msg %1 %2 %3").arg(id).arg(w).arg(l));
        });
        QObject::connect(&notices, &CLinkNotices::commandRequested, &notices, [this](LinkCommand command) {
            Add(QStringLiteral("command %1").arg(static_cast<int>(command)));
        });
        QObject::connect(&notices, &CLinkNotices::partnerAddressKnown, &notices,
                         [this](const QString& a) { Add(QStringLiteral("partner ") + a); });
        QObject::connect(&notices, &CLinkNotices::switchedToPartner, &notices,
                         [this](const QString& a) { Add(QStringLiteral("switched ") + a); });
    }

    void Add(const QString& line)
    {
        lines.append(line);
        offThread += QThread::currentThread() != QCoreApplication::instance()->thread() ? 1 : 0;
    }

    QStringList lines;
    int offThread = 0;
};

CDualMessage RefusedPair(std::uint32_t type)
{
    CDualMessage pair;
    pair.GetRequest().SetType(type);
    return pair;
}

} // namespace

class TestLinkNotices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyKindKeepsItsPlace();
    void eachThreadKeepsItsOrder();
    void plainActivityIsThinnedPerDirection();
    void refusedQuestionGetsTheReceiversAnswer_data();
    void refusedQuestionGetsTheReceiversAnswer();
    void abortedQuestionIsNotAsked();
    void heldQuestionsWaitForTheRelease();
    void destroyedNoticesReleaseTheWorker();
};

void TestLinkNotices::everyKindKeepsItsPlace()
{
    CLinkNotices notices;
    CNoticeLog log(notices);

    std::thread worker([&] {
        notices.PostLinkEvent(UWM_SEND_PROGRESS, 3, 0);
        notices.PostCommand(LinkCommand::LoggingOn);
        notices.CommActivity(COMM_ACTIVITY_READ | COMM_ACTIVITY_ERROR, -6);
        notices.PostPartnerAddress(QStringLiteral("127.0.0.9"));
        notices.PostLinkEvent(UWM_COMM_FAILURE, -4, 0);
        notices.PostSwitchedToPartner(QStringLiteral("127.0.0.8"));
        notices.PostLinkEvent(UWM_REPLY_READY);
        notices.PostLinkEvent(UWM_SEND_COMPLETE, 1, 7);
    });
    worker.join();
    QVERIFY(log.lines.isEmpty()); // nothing runs on the posting thread
    QTRY_COMPARE(log.lines.size(), 8);
    QCOMPARE(log.lines,
             (QStringList{QStringLiteral("msg 1284 3 0"),
                          QStringLiteral("command %1").arg(static_cast<int>(LinkCommand::LoggingOn)),
                          QStringLiteral("msg 1289 3 -6"), QStringLiteral("partner 127.0.0.9"),
                          QStringLiteral("msg 1288 -4 0"), QStringLiteral("switched 127.0.0.8"),
                          QStringLiteral("reply"), QStringLiteral("msg 1285 1 7")}));
    QCOMPARE(log.offThread, 0);
}

void TestLinkNotices::eachThreadKeepsItsOrder()
{
    CLinkNotices notices;
    QList<std::pair<qint64, qint64>> seen;
    connect(&notices, &CLinkNotices::linkEvent, this, [&](int, qint64 w, qint64 l) { seen.append({w, l}); });
    std::vector<std::thread> workers;
    for (qint64 t = 0; t < 4; ++t) {
        workers.emplace_back([&notices, t] {
            for (qint64 i = 0; i < 200; ++i) {
                if (i % 50 == 7)
                    notices.PostCommand(LinkCommand::LoggingOn); // other kinds in between take their own turn
                notices.PostLinkEvent(UWM_COMM_ACTIVITY, t, i);
            }
        });
    }
    for (std::thread& w : workers)
        w.join();
    QTRY_COMPARE(seen.size(), 800);
    std::array<qint64, 4> next{};
    for (const auto& [t, i] : seen) {
        QCOMPARE(i, next.at(static_cast<std::size_t>(t)));
        ++next.at(static_cast<std::size_t>(t));
    }
}

// A lamp stays lit far longer than the interval: one notice per direction and interval lights it as
// one per read and write would, without waking the user-interface thread twice per exchange.
// Errors are never thinned.
void TestLinkNotices::plainActivityIsThinnedPerDirection()
{
    CLinkNotices notices;
    std::atomic<std::int64_t> ms{1000};
    notices.SetActivityClock([&ms] {
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms.load()));
    });
    CNoticeLog log(notices);
    constexpr int read = COMM_ACTIVITY_READ;
    constexpr int write = COMM_ACTIVITY_WRITE;
    constexpr int error = COMM_ACTIVITY_ERROR;
    const qint64 interval = CLinkNotices::kActivityInterval.count();
    const struct
    {
        qint64 at;
        int flags;
        int result;
        bool posted;
    } steps[] = {
        {0, read, 9, true},           // the first read of a run
        {0, read, 8, false},          // more reads at once
        {0, write, 7, true},          // the other direction has its own turn
        {interval - 1, write, 6, false},
        {1, read | error, -6, true},  // errors always
        {1, read | error, -6, true},
        {2, write | error, -5, true},
        {interval, read, 5, true},    // a full interval after the first read
        {interval, write, 4, true},
        {interval + 1, read, 3, false},
        {-5, read, 2, true},          // a clock that went back never silences the lamp
    };
    QStringList expected;
    std::thread worker([&] {
        for (const auto& step : steps) {
            ms.store(1000 + step.at);
            notices.CommActivity(step.flags, step.result);
        }
    });
    worker.join();
    for (const auto& step : steps) {
        if (step.posted)
            expected.append(QStringLiteral("msg %1 %2 %3").arg(UWM_COMM_ACTIVITY).arg(step.flags).arg(step.result));
    }
    QTRY_COMPARE(log.lines.size(), expected.size());
    QCoreApplication::processEvents();
    QCOMPARE(log.lines, expected);
}

void TestLinkNotices::refusedQuestionGetsTheReceiversAnswer_data()
{
    QTest::addColumn<bool>("receiver");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("expected");

    QTest::newRow("retry") << true << 1 << 1;
    QTest::newRow("take the reply") << true << 0 << 0;
    // Nobody to ask: the message is sent again, never taken as refused.
    QTest::newRow("no receiver") << false << 0 << 1;
}

void TestLinkNotices::refusedQuestionGetsTheReceiversAnswer()
{
    QFETCH(bool, receiver);
    QFETCH(int, answer);
    QFETCH(int, expected);

    CLinkNotices notices;
    QStringList asked;
    if (receiver) {
        connect(&notices, &CLinkNotices::refusedMessageAsked, this,
                [&](const std::shared_ptr<CRefusedQuestion>& question) {
                    asked.append(
                        QStringLiteral("refused %1").arg(question->GetPair().GetRequest().GetType()));
                    question->Answer(answer);
                });
    }
    const auto question = std::make_shared<CRefusedQuestion>(RefusedPair(21));
    auto result = std::async(std::launch::async, [&] {
        notices.AskRefusedMessage(question);
        return question->Wait();
    });
    QTRY_VERIFY(result.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready);
    QCOMPARE(result.get(), expected);
    QCOMPARE(asked, receiver ? QStringList{QStringLiteral("refused 21")} : QStringList());
}

void TestLinkNotices::abortedQuestionIsNotAsked()
{
    CLinkNotices notices;
    int asked = 0;
    connect(&notices, &CLinkNotices::refusedMessageAsked, this,
            [&](const std::shared_ptr<CRefusedQuestion>&) { ++asked; });
    const auto question = std::make_shared<CRefusedQuestion>(RefusedPair(21));
    notices.AskRefusedMessage(question);
    // The link closed before the UI thread came to it.
    question->Abort();
    QCoreApplication::processEvents();
    QCOMPARE(asked, 0);
    QCOMPARE(question->Wait(), 0);
}

void TestLinkNotices::heldQuestionsWaitForTheRelease()
{
    CLinkNotices notices;
    CNoticeLog log(notices);
    connect(&notices, &CLinkNotices::refusedMessageAsked, this,
            [&](const std::shared_ptr<CRefusedQuestion>& q) {
                log.Add(QStringLiteral("refused %1").arg(q->GetPair().GetRequest().GetType()));
                q->Answer(1);
            });
    const auto first = std::make_shared<CRefusedQuestion>(RefusedPair(21));
    const auto second = std::make_shared<CRefusedQuestion>(RefusedPair(22));
    const auto aborted = std::make_shared<CRefusedQuestion>(RefusedPair(23));
    notices.HoldQuestions();
    notices.HoldQuestions();
    notices.AskRefusedMessage(first);
    notices.PostLinkEvent(UWM_REPLY_READY);
    notices.AskRefusedMessage(aborted);
    notices.AskRefusedMessage(second);
    QCoreApplication::processEvents();
    // Replies still come through a wait; only the questions stay back.
    QCOMPARE(log.lines, QStringList{QStringLiteral("reply")});
    aborted->Abort();
    notices.ReleaseQuestions();
    QCoreApplication::processEvents();
    QCOMPARE(log.lines.size(), 1);
    notices.ReleaseQuestions();
    QCoreApplication::processEvents();
    QCOMPARE(log.lines, (QStringList{"reply", "refused 21", "refused 22"}));
    QCOMPARE(first->Wait(), 1);
    QCOMPARE(second->Wait(), 1);
    // A release too many holds nothing.
    notices.ReleaseQuestions();
    const auto later = std::make_shared<CRefusedQuestion>(RefusedPair(24));
    notices.AskRefusedMessage(later);
    QCoreApplication::processEvents();
    QCOMPARE(later->Wait(), 1);

    // Questions still held when the notices go release their workers too.
    const auto stranded = std::make_shared<CRefusedQuestion>(RefusedPair(25));
    {
        CLinkNotices gone;
        gone.HoldQuestions();
        gone.AskRefusedMessage(stranded);
        QCoreApplication::processEvents();
    }
    QCOMPARE(stranded->Wait(), 0);
}

void TestLinkNotices::destroyedNoticesReleaseTheWorker()
{
    const auto question = std::make_shared<CRefusedQuestion>(RefusedPair(21));
    int delivered = 0;
    {
        CLinkNotices notices;
        connect(&notices, &CLinkNotices::refusedMessageAsked, this,
                [&](const std::shared_ptr<CRefusedQuestion>& q) {
                    ++delivered;
                    q->Answer(1);
                });
        connect(&notices, &CLinkNotices::replyReady, this, [&] { ++delivered; });
        notices.AskRefusedMessage(question);
        notices.PostLinkEvent(UWM_REPLY_READY);
    }
    QCOMPARE(question->Wait(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(delivered, 0);
}

VM_TEST_MAIN(TestLinkNotices)
#include "tst_linknotices.moc"
