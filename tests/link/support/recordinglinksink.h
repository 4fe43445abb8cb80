// The link's notices as the tests receive them: every signal, emitted on the thread the notices
// live on (the test's main thread), is recorded and handed to the test's handlers.
#pragma once

#include "link/linkevents.h"

#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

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
    int id = 0; // the UWM_ id (UWM_COMM_FAILURE for a question), or the LinkCommand
    qint64 wParam = 0;
    qint64 lParam = 0;
    QString text;                                   // the address of the partner notices
    std::chrono::steady_clock::time_point postedAt; // when it was delivered
};

class CRecordingLinkSink : public CLinkNotices
{
    Q_OBJECT

public:
    CRecordingLinkSink();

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

private:
    void Record(LinkEvent::Kind kind, int id, qint64 wParam = 0, qint64 lParam = 0, const QString& text = {});

    QList<LinkEvent> m_events;
    QList<std::shared_ptr<CRefusedQuestion>> m_questions;
};

} // namespace linktest
