#include "shell/linkeventsink.h"

#include "platform/ui/commands.h"

namespace {
// The sink's own notice: run the oldest queued call. Not a window message id.
constexpr unsigned int kRunCall = 0;

// The menu command that does what the link asks for.
unsigned int MenuCommandOf(LinkCommand command)
{
    switch (command) {
    case LinkCommand::LoggingOn:
        return ID_DIAGNOSTICS_LOGGING_ON;
    }
    return 0;
}
} // namespace

CLinkEventSink::CLinkEventSink(QObject* parent)
    : QObject(parent), m_sink([this](unsigned int nMsg, quintptr wParam, qintptr lParam) {
          return Deliver(nMsg, wParam, lParam);
      }),
      m_poster(m_sink.Poster())
{}

CLinkEventSink::~CLinkEventSink()
{
    // Questions still queued are answered as refused-reply-taken so that no worker keeps waiting,
    // nor asks a sink that is gone again.
    m_destroying = true;
    std::deque<Call> calls;
    {
        const std::lock_guard lock(m_lock);
        calls.swap(m_calls);
    }
    m_handler = nullptr;
    m_onCommand = {};
    m_onPartnerAddress = {};
    m_onSwitchedToPartner = {};
    for (const Call& call : calls)
        call();
}

void CLinkEventSink::PostLinkEvent(int id, qint64 wParam, qint64 lParam)
{
    const std::lock_guard lock(m_lock);
    m_poster.Post(static_cast<unsigned int>(id), static_cast<quintptr>(wParam), static_cast<qintptr>(lParam));
}

void CLinkEventSink::CommActivity(int flags, int result)
{
    PostLinkEvent(UWM_COMM_ACTIVITY, flags, result);
}

void CLinkEventSink::PostCommand(LinkCommand command)
{
    const unsigned int nID = MenuCommandOf(command);
    PostCall([this, nID] {
        if (m_onCommand && nID != 0)
            m_onCommand(nID);
    });
}

void CLinkEventSink::AskRefusedMessage(std::shared_ptr<CRefusedQuestion> question)
{
    if (!question)
        return;
    PostCall([this, question] { AnswerRefused(question); });
}

void CLinkEventSink::PostPartnerAddress(const QString& address)
{
    PostCall([this, address] {
        if (m_onPartnerAddress)
            m_onPartnerAddress(address);
    });
}

void CLinkEventSink::PostSwitchedToPartner(const QString& address)
{
    PostCall([this, address] {
        if (m_onSwitchedToPartner)
            m_onSwitchedToPartner(address);
    });
}

void CLinkEventSink::PostCall(Call call)
{
    const std::lock_guard lock(m_lock);
    m_calls.push_back(std::move(call));
    m_poster.Post(kRunCall, 0, 0);
}

void CLinkEventSink::AnswerRefused(const std::shared_ptr<CRefusedQuestion>& question)
{
    if (question->IsAborted())
        return;
    if (m_destroying) {
        question->Answer(0);
        return;
    }
    // Without a window nobody can be asked: the message is sent again, as the question's
    // countdown would.
    const int answer = m_handler ? m_handler->OnRefusedMessage(question->GetPair()) : 1;
    question->Answer(answer == 1 ? 1 : 0);
}

void CLinkEventSink::RunNextCall()
{
    Call call;
    {
        const std::lock_guard lock(m_lock);
        if (m_calls.empty())
            return;
        call = std::move(m_calls.front());
        m_calls.pop_front();
    }
    call();
}

qintptr CLinkEventSink::Deliver(unsigned int nMsg, quintptr wParam, qintptr lParam)
{
    if (nMsg == kRunCall)
        RunNextCall();
    else if (m_handler)
        m_handler->OnLinkMessage(static_cast<int>(nMsg), static_cast<qint64>(wParam),
                                 static_cast<qint64>(lParam));
    return 0;
}
