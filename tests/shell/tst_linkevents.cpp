// The link's notifications on their way to the UI thread: their order, the refused-message question
// (answered, aborted, or left without a window), and the application's own handlers.
#include "common/fakeuiservices.h"
#include "link/datamgr.h"
#include "platform/ui/commands.h"
#include "shell/linkeventsink.h"
#include "shell/velmorantapp.h"
#include "support/apptestenv.h"
#include "ui/support/guitest.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTest>
#include <future>
#include <thread>

namespace {

// Plays the window's part behind the sink and writes one line per call into log. The first test
// lets its command and partner lambdas write to the same list, so a single comparison shows the
// order across all kinds of notice.
class CRecordingHandler final : public ILinkMessageHandler
{
public:
    void OnLinkMessage(int nMsg, qint64 wParam, qint64 lParam) override
    {
        log.append(QStringLiteral("msg %1 %2 %3").arg(nMsg).arg(wParam).arg(lParam));
    }
    int OnRefusedMessage(const CDualMessage& pair) override
    {
        log.append(QStringLiteral("refused %1").arg(pair.GetRequest().GetType()));
        return answer;
    }

    QStringList log;
    // What OnRefusedMessage returns. A test may set a value other than 0 and 1 to see what the
    // waiting side gets for it.
    int answer = 1;
};

// The request gets a type and nothing more, because the type is all the handler logs: 21 comes
// back as "refused 21".
CDualMessage RefusedPair(std::uint32_t type)
{
    CDualMessage pair;
    pair.GetRequest().SetType(type);
    return pair;
}

} // namespace

class TestLinkEvents : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keepsTheOrderOfEachThread();
    void refusedQuestionGetsTheWindowsAnswer_data();
    void refusedQuestionGetsTheWindowsAnswer();
    void abortedQuestionIsNotShown();
    void destroyedSinkReleasesTheWorker();
    void applicationTakesThePartnerAddresses();
};

void TestLinkEvents::keepsTheOrderOfEachThread()
{
    CLinkEventSink sink;
    CRecordingHandler handler;
    sink.SetMessageHandler(&handler);
    sink.SetCommandHandler(
        [&](unsigned int nID) { handler.log.append(QStringLiteral("command %1").arg(nID)); });
    sink.SetPartnerAddressHandler(
        [&](const QString& a) { handler.log.append(QStringLiteral("partner ") + a); });
    sink.SetSwitchedToPartnerHandler(
        [&](const QString& a) { handler.log.append(QStringLiteral("switched ") + a); });

    // One thread posts every kind of notice in turn; if each kind had a queue of its own, the log
    // would show a changed order.
    std::thread worker([&] {
        sink.PostLinkEvent(UWM_SEND_PROGRESS, 3, 0);
        sink.PostCommand(LinkCommand::LoggingOn);
        sink.CommActivity(COMM_ACTIVITY_READ | COMM_ACTIVITY_ERROR, -6);
        sink.PostPartnerAddress(QStringLiteral("127.0.0.9"));
        sink.PostLinkEvent(UWM_COMM_FAILURE, -4, 0);
        sink.PostSwitchedToPartner(QStringLiteral("127.0.0.8"));
        sink.PostLinkEvent(UWM_REPLY_READY, 0, 0);
    });
    // After the join the log can be read without a race. No event has been processed yet, so an
    // entry could only come from a direct call on the worker.
    worker.join();
    QVERIFY(handler.log.isEmpty()); // nothing runs on the posting thread
    // The retrying macro runs the event loop while it waits, and that is what delivers the seven
    // notices.
    QTRY_COMPARE(handler.log.size(), 7);
    QCOMPARE(handler.log, (QStringList{QStringLiteral("msg 1284 3 0"),
                                       QStringLiteral("command %1").arg(ID_DIAGNOSTICS_LOGGING_ON),
                                       QStringLiteral("msg 1289 3 -6"), QStringLiteral("partner 127.0.0.9"),
                                       QStringLiteral("msg 1288 -4 0"), QStringLiteral("switched 127.0.0.8"),
                                       QStringLiteral("msg 1287 0 0")}));
}

void TestLinkEvents::refusedQuestionGetsTheWindowsAnswer_data()
{
    // window says whether a handler is set, answer is what that handler returns, and expected is
    // what Wait gives the worker.
    QTest::addColumn<bool>("window");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("expected");

    QTest::newRow("retry") << true << 1 << 1;
    QTest::newRow("take the reply") << true << 0 << 0;
    QTest::newRow("odd answer taken as 0") << true << 7 << 0;
    // Nobody to ask: the message is sent again, never taken as refused.
    QTest::newRow("no window") << false << 0 << 1;
}

void TestLinkEvents::refusedQuestionGetsTheWindowsAnswer()
{
    QFETCH(bool, window);
    QFETCH(int, answer);
    QFETCH(int, expected);

    CLinkEventSink sink;
    CRecordingHandler handler;
    handler.answer = answer;
    if (window)
        sink.SetMessageHandler(&handler);
    const auto question = std::make_shared<CRefusedQuestion>(RefusedPair(21));
    // Wait blocks until there is an answer, so it gets a thread of its own while this one
    // processes the events that carry the question.
    auto result = std::async(std::launch::async, [&] {
        sink.AskRefusedMessage(question);
        return question->Wait();
    });
    // A wait of zero only polls, which lets events run between two looks. A blocking get() here
    // would stop the delivery the worker depends on.
    QTRY_VERIFY(result.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready);
    QCOMPARE(result.get(), expected);
    QCOMPARE(handler.log, window ? QStringList{QStringLiteral("refused 21")} : QStringList());
}

void TestLinkEvents::abortedQuestionIsNotShown()
{
    CLinkEventSink sink;
    CRecordingHandler handler;
    sink.SetMessageHandler(&handler);
    const auto question = std::make_shared<CRefusedQuestion>(RefusedPair(21));
    // Asked from the test's own thread the question is still only queued, which leaves time to
    // abort it before processEvents.
    sink.AskRefusedMessage(question);
    // The link closed before the UI thread came to it.
    question->Abort();
    QCoreApplication::processEvents();
    QVERIFY(handler.log.isEmpty());
    // The handler would have answered 1, so the 0 comes from the abort.
    QCOMPARE(question->Wait(), 0);
}

void TestLinkEvents::destroyedSinkReleasesTheWorker()
{
    const auto question = std::make_shared<CRefusedQuestion>(RefusedPair(21));
    CRecordingHandler handler;
    {
        CLinkEventSink sink;
        sink.SetMessageHandler(&handler);
        sink.AskRefusedMessage(question);
        sink.PostLinkEvent(UWM_REPLY_READY, 0, 0);
    }
    // The sink went away with the question still queued. Its end has to settle the question with
    // 0, or this call would block for good.
    QCOMPARE(question->Wait(), 0);
    // The handler outlives the sink, so a notice delivered late would show up in its log.
    QCoreApplication::processEvents();
    QVERIFY(handler.log.isEmpty());
}

void TestLinkEvents::applicationTakesThePartnerAddresses()
{
    apptest::FreshProfile();
    CKYDataMgr dataMgr;
    CVelmorantApp app(dataMgr);
    app.LoadSettings();
    // Both values are set after LoadSettings, which could otherwise replace them.
    app.Settings().IPAddress = QStringLiteral("127.0.0.5");
    app.Settings().ConnectionName = QStringLiteral("studio A");

    app.LinkEvents().PostPartnerAddress(QStringLiteral("127.0.0.6"));
    QTRY_COMPARE(app.Settings().StandbyIP, QStringLiteral("127.0.0.6"));

    app.LinkEvents().PostSwitchedToPartner(QStringLiteral("127.0.0.6"));
    QTRY_COMPARE(app.Settings().IPAddress, QStringLiteral("127.0.0.6"));
    QCOMPARE(app.Settings().StandbyIP, QStringLiteral("127.0.0.5"));
    QCOMPARE(app.Settings().ConnectionName, QStringLiteral("127.0.0.6"));
}

VM_GUI_TEST_MAIN(TestLinkEvents)
#include "tst_linkevents.moc"
