// "Exclusive Control Denied": the Keyvaro refused control for a send; the dialog counts ten seconds
// down and then lets the send ask again, unless the user retries at once or gives the send up.
#pragma once

#include "shell/online/countdowndialog.h"

class CExclCtlRetry final : public CCountdownDialog
{
    Q_OBJECT

public:
    static constexpr unsigned int IDD = 169;

    enum Result : int
    {
        RESULT_RETRY = 1, // Retry Now, or the countdown ran out
        RESULT_ABORT = 2,
    };

    explicit CExclCtlRetry(QWidget* parent = nullptr);

    // Abort and Esc.
    void reject() override;
};
