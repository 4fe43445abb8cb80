// A link-event sink that delivers every notice on the thread it lives on (the test's main thread),
// as the shell's queued delivery does, records it, and hands it to the test's handlers.
#pragma once

#include "link/linkevents.h"

#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace linktest {

struct LinkEvent
{
    enum class Kind
    {
        Notification,
        Command,
        Question,
        PartnerAddress,
        SwitchedToPartner,
    };
    Kind kind = Kind::Notification;
    int id = 0; // the UWM_ id (UWM_COMM_FAILURE for a question), or the command id
    qint64 wParam = 0;
    qint64 lParam = 0;
    QString text; // the address of the partner notices
    std::chrono::steady_clock::time_point postedAt;
};

class CRecordingLinkSink : public QObject, public ILinkEventSink
{
    Q_OBJECT

public:
    void PostLinkEvent(int id, qint64 wParam, qint64 lParam) override;
    void PostCommand(LinkCommand command) override;
    void AskRefusedMessage(std::shared_ptr<CRefusedQuestion> question) override;
    void PostPartnerAddress(const QString& address) override;
    void PostSwitchedToPartner(const QString& address) override;

    // Run on the main thread for each delivered notice and question.
    std::function<void(const LinkEvent&)> onEvent;
    std::function<void(const std::shared_ptr<CRefusedQuestion>&)> onQuestion;

    // Main thread.
    const QList<LinkEvent>& Events() const { return m_events; }
    // The UWM_ notifications (and questions) with their wParam, leaving out the replies' and the
    // activity lamps' notices.
    QList<QPair<int, qint64>> Notices() const;
    int CountOf(int id) const;
    int CountOf(int id, qint64 wParam) const;
    QList<std::shared_ptr<CRefusedQuestion>> Questions() const { return m_questions; }
    void Clear();

private Q_SLOTS:
    void Drain();

private:
    // Hands the notice over under a lock of ours, so that the hand-over is visible to the thread
    // sanitizer whatever Qt does inside; a queued call then drains on the main thread.
    void Deliver(const LinkEvent& event, std::shared_ptr<CRefusedQuestion> question = nullptr);

    std::mutex m_lock;
    std::deque<std::pair<LinkEvent, std::shared_ptr<CRefusedQuestion>>> m_pending;

    QList<LinkEvent> m_events;
    QList<std::shared_ptr<CRefusedQuestion>> m_questions;
};

} // namespace linktest
