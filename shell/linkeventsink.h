// The link's notifications on their way to the user-interface thread: the engine and the transports
// call the sink from any thread, and everything they report is delivered on the UI thread, in the
// order each thread reported it. Window messages (UWM_) and the refused-message question go to the
// handler the main window installs; menu commands and the partner unit's addresses go to the
// handlers the application installs.
#pragma once

#include "link/comm.h"
#include "link/linkevents.h"
#include "platform/ui/postsink.h"

#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// What the main window does with the link's notifications. UI thread only.
class ILinkMessageHandler
{
public:
    virtual ~ILinkMessageHandler() = default;
    // A UWM_ notification with its parameters, UWM_COMM_ACTIVITY (flags, result) included.
    virtual void OnLinkMessage(int nMsg, qint64 wParam, qint64 lParam) = 0;
    // UWM_COMM_FAILURE with COMMFAIL_REFUSED: 1 sends the refused message again, 0 takes the
    // refused reply. The worker waits for the answer.
    virtual int OnRefusedMessage(const CDualMessage& pair) = 0;
};

class CLinkEventSink final : public QObject, public ILinkEventSink, public ICommActivitySink
{
    Q_OBJECT

public:
    // Create on the UI thread.
    explicit CLinkEventSink(QObject* parent = nullptr);
    ~CLinkEventSink() override;

    // Not owned; null drops the window messages and answers a refused message with 1 (send it
    // again), so that the worker never waits for a window that is not there and never takes a
    // refusal as an answer.
    void SetMessageHandler(ILinkMessageHandler* handler) { m_handler = handler; }
    ILinkMessageHandler* GetMessageHandler() const { return m_handler; }
    // The application's handlers; an empty one drops its notices.
    void SetCommandHandler(std::function<void(unsigned int)> handler) { m_onCommand = std::move(handler); }
    void SetPartnerAddressHandler(std::function<void(const QString&)> handler)
    {
        m_onPartnerAddress = std::move(handler);
    }
    void SetSwitchedToPartnerHandler(std::function<void(const QString&)> handler)
    {
        m_onSwitchedToPartner = std::move(handler);
    }

    // ILinkEventSink, any thread; none of them blocks.
    void PostLinkEvent(int id, qint64 wParam, qint64 lParam) override;
    void PostCommand(LinkCommand command) override;
    void AskRefusedMessage(std::shared_ptr<CRefusedQuestion> question) override;
    void PostPartnerAddress(const QString& address) override;
    void PostSwitchedToPartner(const QString& address) override;

    // ICommActivitySink, any thread: UWM_COMM_ACTIVITY with the flags and the result.
    void CommActivity(int flags, int result) override;

private:
    // A notice that carries more than two numbers waits here until its turn on the UI thread.
    using Call = std::function<void()>;

    void PostCall(Call call);
    qintptr Deliver(unsigned int nMsg, quintptr wParam, qintptr lParam);
    void RunNextCall();
    void AnswerRefused(const std::shared_ptr<CRefusedQuestion>& question);

    CPostSink m_sink;
    CPostSink::CPoster m_poster;
    // Guards the calls; a call is queued and its notice posted under it, so calls and plain notices
    // keep the order in which each thread made them.
    std::mutex m_lock;
    std::deque<Call> m_calls;

    ILinkMessageHandler* m_handler = nullptr;
    bool m_destroying = false;
    std::function<void(unsigned int)> m_onCommand;
    std::function<void(const QString&)> m_onPartnerAddress;
    std::function<void(const QString&)> m_onSwitchedToPartner;
};
