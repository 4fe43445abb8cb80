// The data manager's surroundings for its tests: the shell of the reply handlers and the main
// frame's handlers of the link's notifications, all running on the test's thread as the recording
// sink delivers them. The application as the link host is the link tests' fake host.
#pragma once

#include "link/datamgr.h"
#include "link/linkevents.h"
#include "link/support/fakelinkhost.h"
#include "link/support/recordinglinksink.h"
#include "model/objspec.h"
#include "model/velmorantdoc.h"
#include "platform/appstate.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>

namespace dmtest {

using linktest::CFakeLinkHost;

class CFakeReplyShell final : public IReplyShell
{
public:
    bool AskControlRetry() override
    {
        ++retryQuestions;
        if (retryAnswers.empty())
            return false;
        const bool answer = retryAnswers.front();
        retryAnswers.pop_front();
        return answer;
    }
    void UpdateTitle(const QString& text) override { titles.append(text); }
    void RefreshCommunicationStatus() override { ++statusRefreshes; }
    bool WriteLogRecord(const QString& record) override
    {
        logRecords.append(record);
        return true;
    }

    std::deque<bool> retryAnswers;
    int retryQuestions = 0;
    QStringList titles;
    int statusRefreshes = 0;
    QStringList logRecords;
};

// The main frame's handlers: the reply dispatch, the steps of a send, and the change flags cleared
// after a send that stored the setup.
class CFakeMainFrame
{
public:
    CFakeMainFrame(CKYDataMgr& dm, linktest::CRecordingLinkSink& sink, CVelmorantDoc* doc) : m_dm(dm)
    {
        sink.onEvent = [this, doc](const linktest::LinkEvent& event) {
            if (event.kind == linktest::LinkEvent::Kind::Notification)
                Handle(event, doc);
            if (afterEvent)
                afterEvent(event);
        };
        sink.onQuestion = [this](const std::shared_ptr<CRefusedQuestion>& question) {
            ++questions;
            if (refusedAnswer)
                question->Answer(*refusedAnswer);
        };
    }

    // The answer to a refused message (1 retry, 0 take it); unset leaves the question open.
    std::optional<int> refusedAnswer;
    // Runs after the frame's own handling of every notice.
    std::function<void(const linktest::LinkEvent&)> afterEvent;
    int questions = 0;
    int flagClears = 0;

private:
    void Handle(const linktest::LinkEvent& event, CVelmorantDoc* doc)
    {
        switch (event.id) {
        case UWM_REPLY_READY:
            m_dm.OnReply(doc);
            break;
        case UWM_SEND_INITIALIZING:
            m_dm.QueueFromSource(-1);
            break;
        case UWM_SEND_SENDING:
            m_dm.StartSending();
            break;
        case UWM_SEND_WAITING:
            m_dm.StartCommit();
            break;
        case UWM_SEND_FAILED:
            m_dm.AbortSession();
            break;
        case UWM_SEND_COMPLETE:
            if (event.wParam == SENDCOMPLETE_SETUP_SENT && doc) {
                for (const int kind : {OBJ_TRUNK, OBJ_OPTIONS, OBJ_INTERCOM, OBJ_GROUP})
                    doc->ClearModified(kind);
                ++flagClears;
            }
            break;
        default:
            break;
        }
    }

    CKYDataMgr& m_dm;
};

// A 26-byte status block.
inline QByteArray StatusBlock(std::uint8_t flags, int intercoms, int trunks, int groups,
                              std::uint32_t caps = 0)
{
    QByteArray block(26, '\0');
    block[0] = static_cast<char>(flags);
    block[1] = static_cast<char>(intercoms);
    block[2] = static_cast<char>(trunks >> 8);
    block[3] = static_cast<char>(trunks);
    block[5] = 6;
    block[10] = static_cast<char>(groups);
    block[22] = static_cast<char>(caps >> 24);
    block[23] = static_cast<char>(caps >> 16);
    block[24] = static_cast<char>(caps >> 8);
    block[25] = static_cast<char>(caps);
    return block;
}

} // namespace dmtest
