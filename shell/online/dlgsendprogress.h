// The send progress of Send Changes, Send File and the maintenance-mode commands: starts the send
// when it opens and shows its steps, its progress and the reason of a failure. The main frame passes
// each UWM_SEND_... notice to the matching method while the dialog runs.
#pragma once

#include "link/datamgr.h"
#include "platform/ui/velmorantdialog.h"

#include <QString>
#include <QtGlobal>
#include <memory>

class CSendAll;
class QLabel;
class QProgressBar;
class QPushButton;

// What the dialog asks of the link: to start the send and to give it up.
class ISendSession
{
public:
    virtual ~ISendSession() = default;
    // False when no send can start now; the source is gone either way.
    virtual bool StartSendAll(std::unique_ptr<CSendAll> source, SendContent content) = 0;
    virtual void AbortSession() = 0;
};

class CDlgSendProgress final : public CVelmorantDialog
{
    Q_OBJECT

public:
    static constexpr unsigned int IDD = 158;

    enum Result : int
    {
        RESULT_COMPLETE = 1,
        RESULT_CANCELLED = 2, // cancelled, failed, or the program left ONLINE mode
    };

    // Sends source through the data manager; nCaptionId and nMessageId name the caption and the
    // message (IDS_SENDCHANGES_..., IDS_SENDFILE_..., IDS_MAINTMODE_...).
    CDlgSendProgress(std::unique_ptr<CSendAll> source, SendContent content, unsigned int nCaptionId,
                     unsigned int nMessageId, QWidget* parent = nullptr);
    // session is not owned and must outlive the dialog.
    CDlgSendProgress(ISendSession& session, std::unique_ptr<CSendAll> source, SendContent content,
                     unsigned int nCaptionId, unsigned int nMessageId, QWidget* parent = nullptr);
    ~CDlgSendProgress() override;

    void OnSendInitializing();
    void OnSendSending(qint64 nQueued);
    void OnSendFailed(qint64 nCode);
    void OnSendProgress(qint64 nRemaining);
    // UWM_SEND_COMPLETE with the link's SendCompleteCode. 0: the send went through and the dialog
    // ends with RESULT_COMPLETE; nonzero: it failed (now or before), the dialog stays open showing
    // why, and the change flags must stay.
    int OnSendComplete(qint64 nCode);
    void OnSendWaiting();

    bool IsFailed() const { return m_bFailed; }
    QString GetStateText() const;
    QString GetMessageText() const;
    QString GetButtonText() const;
    // The Cancel button can be pressed (shown and enabled).
    bool IsCancelAvailable() const;
    int GetPosition() const;
    int GetRange() const;

    // Cancel, Esc, and OK after a failure: the send is given up. Nothing while the Keyvaro commits
    // the update (the button is hidden then).
    void reject() override;

protected:
    // Starts the send the first time the dialog shows.
    void showEvent(QShowEvent* event) override;

private:
    void Fail(const QString& reason);

    ISendSession& m_session;
    std::unique_ptr<CSendAll> m_source; // until the send starts
    const SendContent m_content;
    QProgressBar* m_pProgress;
    QPushButton* m_pCancel;
    QLabel* m_pState;
    QLabel* m_pMessage;
    // The bar's top, fixed by the first progress notice; 0 until then.
    int m_nProgressTop = 0;
    bool m_bStarted = false;
    bool m_bFailed = false;
};
