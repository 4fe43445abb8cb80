// The upload progress: how far the upload of the Keyvaro's data has come, or why it failed. The main
// frame passes each UWM_UPLOAD_PROGRESS to OnUploadProgress while the dialog runs.
#pragma once

#include "platform/ui/velmorantdialog.h"

#include <QString>
#include <QtGlobal>

class QLabel;
class QProgressBar;
class QPushButton;

// What the dialog reads of the running upload.
class IUploadProgress
{
public:
    virtual ~IUploadProgress() = default;
    virtual bool IsUploadProgressRunning() const = 0;
    virtual int GetUploadProgressTotal() const = 0;
};

// The state text of an upload that failed with code: "FAILED:  " and the reason (-2 the link was
// lost, -1 the user aborted, any other code has no reason of its own).
QString UploadFailureText(qint64 code);

class CDlgSaveAsOnlineProgress final : public CVelmorantDialog
{
    Q_OBJECT

public:
    static constexpr unsigned int IDD = 155;

    enum Result : int
    {
        RESULT_FINISHED = 1,
        RESULT_CANCELLED = 2, // cancelled, failed, or the program left ONLINE mode
    };

    // Follows the data manager's upload.
    explicit CDlgSaveAsOnlineProgress(QWidget* parent = nullptr);
    // upload is not owned and must outlive the dialog.
    explicit CDlgSaveAsOnlineProgress(const IUploadProgress& upload, QWidget* parent = nullptr);

    // UWM_UPLOAD_PROGRESS: nDone = requests answered (negative: the upload failed), nTotal = requests
    // in all (0 once the upload has ended).
    void OnUploadProgress(qint64 nDone, qint64 nTotal);

    bool IsFailed() const { return m_bFailed; }
    QString GetStateText() const;
    QString GetButtonText() const;
    int GetPosition() const;
    int GetRange() const;

    // Cancel, Esc, and OK after a failure.
    void reject() override;

private:
    const IUploadProgress& m_upload;
    QProgressBar* m_pProgress;
    QLabel* m_pState;
    QPushButton* m_pCancel;
    // The bar never moves back: only a position above this one is shown.
    int m_nHighestPos = 0;
    // False while the upload's total was not known at opening: the first total reported sets it.
    bool m_bRangeKnown = false;
    bool m_bFailed = false;
};
