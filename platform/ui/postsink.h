// Delivers notifications (a message id with two parameters) from any thread to a handler on the UI
// thread, in the order in which each thread posted them, and runs the one synchronous send: a call
// that blocks its thread until the UI thread answered, or until the send is aborted.
#pragma once

#include <QObject>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

class CPostSink : public QObject
{
    Q_OBJECT

public:
    // Runs on the UI thread for every notification; the answer counts only for a send.
    using Handler = std::function<qintptr(unsigned int nMsg, quintptr wParam, qintptr lParam)>;

    // A copyable handle for other threads. It stays safe to use after the sink is gone: posts are
    // then dropped and sends return at once without an answer.
    class CPoster
    {
    public:
        CPoster() = default;
        // Queues the notification; false when the sink is gone.
        bool Post(unsigned int nMsg, quintptr wParam, qintptr lParam) const;
        // Blocks until the UI thread has handled the notification and gives its answer; no answer
        // when the send was aborted or the sink is gone. On the UI thread the handler runs at once.
        std::optional<qintptr> Send(unsigned int nMsg, quintptr wParam, qintptr lParam) const;
        // Ends every send that waits now (without an answer); a send whose handler has not started
        // yet is not handled at all. Closing the link calls this.
        void AbortSends() const;

    private:
        friend class CPostSink;
        struct Channel;
        explicit CPoster(std::shared_ptr<Channel> channel) : m_channel(std::move(channel)) {}
        std::shared_ptr<Channel> m_channel;
    };

    // Create on the UI thread.
    explicit CPostSink(Handler handler, QObject* parent = nullptr);
    ~CPostSink() override;

    CPoster Poster() const { return CPoster(m_channel); }
    bool Post(unsigned int nMsg, quintptr wParam, qintptr lParam) const
    {
        return Poster().Post(nMsg, wParam, lParam);
    }

protected:
    void customEvent(QEvent* event) override;

private:
    std::shared_ptr<CPoster::Channel> m_channel;
    Handler m_handler;
};
