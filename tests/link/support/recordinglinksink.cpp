#include "link/support/recordinglinksink.h"

namespace linktest {

CRecordingLinkSink::CRecordingLinkSink()
{
    using Kind = LinkEvent::Kind;
    connect(this, &CLinkNotices::replyReady, this, [this] { Record(Kind::Notification, UWM_REPLY_READY); });
    connect(this, &CLinkNotices::linkEvent, this,
            [this](int id, qint64 wParam, qint64 lParam) { Record(Kind::Notification, id, wParam, lParam); });
    connect(this, &CLinkNotices::commandRequested, this,
            [this](LinkCommand command) { Record(Kind::Command, static_cast<int>(command)); });
    connect(this, &CLinkNotices::partnerAddressKnown, this,
            [this](const QString& address) { Record(Kind::PartnerAddress, 0, 0, 0, address); });
    connect(this, &CLinkNotices::switchedToPartner, this,
            [this](const QString& address) { Record(Kind::SwitchedToPartner, 0, 0, 0, address); });
    connect(this, &CLinkNotices::refusedMessageAsked, this,
            [this](const std::shared_ptr<CRefusedQuestion>& question) {
                LinkEvent event;
                event.kind = Kind::Question;
                event.id = UWM_COMM_FAILURE;
                event.wParam = COMMFAIL_REFUSED;
                event.postedAt = std::chrono::steady_clock::now();
                m_events.append(event);
                m_questions.append(question);
                if (onQuestion)
                    onQuestion(question);
            });
}

void CRecordingLinkSink::Record(LinkEvent::Kind kind, int id, qint64 wParam, qint64 lParam,
                                const QString& text)
{
    LinkEvent event;
    event.kind = kind;
    event.id = id;
    event.wParam = wParam;
    event.lParam = lParam;
    event.text = text;
    event.postedAt = std::chrono::steady_clock::now();
    m_events.append(event);
    if (onEvent)
        onEvent(event);
}

QList<QPair<int, qint64>> CRecordingLinkSink::Notices() const
{
    QList<QPair<int, qint64>> out;
    for (const auto& e : m_events) {
        const bool notice = e.kind == LinkEvent::Kind::Notification || e.kind == LinkEvent::Kind::Question;
        if (notice && e.id != UWM_REPLY_READY && e.id != UWM_COMM_ACTIVITY)
            out.append({e.id, e.wParam});
    }
    return out;
}

int CRecordingLinkSink::CountOf(int id) const
{
    int n = 0;
    for (const auto& e : m_events)
        n += e.id == id && e.kind != LinkEvent::Kind::Command ? 1 : 0;
    return n;
}

int CRecordingLinkSink::CountOf(int id, qint64 wParam) const
{
    int n = 0;
    for (const auto& e : m_events)
        n += e.id == id && e.wParam == wParam && e.kind != LinkEvent::Kind::Command ? 1 : 0;
    return n;
}

void CRecordingLinkSink::Clear()
{
    m_events.clear();
    m_questions.clear();
}

} // namespace linktest
