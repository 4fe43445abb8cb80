// "Communications Error!": the Keyvaro kept refusing a message of the running operation. The user
// aborts the operation, ignores the refusal, or retries; after ten seconds the dialog retries by
// itself.
#pragma once

#include "shell/online/countdowndialog.h"

#include <QString>

class QLabel;
class QPushButton;

class CTimedARIDlg final : public CCountdownDialog
{
    Q_OBJECT

public:
    static constexpr unsigned int IDD = 170;

    // The ids of the buttons that end the dialog.
    enum Result : int
    {
        RESULT_ABORT = 1,
        RESULT_IGNORE = 2,
        RESULT_RETRY = 4, // Retry, or the countdown ran out
    };

    explicit CTimedARIDlg(QWidget* parent = nullptr);

    // Set before the dialog opens.
    void SetErrorDescription(const QString& text);
    void SetIgnoreAllowed(bool bAllowed);

    QString GetErrorDescription() const;
    bool IsIgnoreEnabled() const;

    // Ignore and Esc; nothing when ignoring is not allowed.
    void reject() override;

protected:
    void OnOpened() override;

private:
    QPushButton* m_pIgnore;
    QLabel* m_pError;
    bool m_bIgnoreAllowed = true;
};
