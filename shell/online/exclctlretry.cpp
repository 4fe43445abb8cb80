/*
 * Offers a choice between asking for control again and giving the send up. The countdown comes
 * from CCountdownDialog, which is given RESULT_RETRY as its result, so waiting and pressing Retry
 * Now end alike. This class adds the texts and buttons and places the base's countdown label among
 * them.
 */
#include "shell/online/exclctlretry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CExclCtlRetry::CExclCtlRetry(QWidget* parent) : CCountdownDialog(IDD, RESULT_RETRY, parent)
{
    setWindowTitle(QStringLiteral("Exclusive Control Denied"));
    auto* headline =
        new QLabel(QStringLiteral("Velmorant could not obtain exlusive control of the Keyvaro!"), this);
    headline->setObjectName(QStringLiteral("deniedText"));
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    auto* reason = new QLabel(QStringLiteral("Exclusive control is required in order to send changes.\nIt is "
                                             "likely that another user is currently sending changes,\nand "
                                             "that you will be granted exclusive control shortly."),
                              this);
    reason->setObjectName(QStringLiteral("reasonText"));

    auto* retry = new QPushButton(QStringLiteral("&Retry Now"), this);
    retry->setObjectName(QStringLiteral("retryButton"));
    retry->setDefault(true);
    auto* abort = new QPushButton(QStringLiteral("&Abort"), this);
    abort->setObjectName(QStringLiteral("abortButton"));
    // The lambda supplies the result code; connected directly to done, clicked would pass its
    // checked flag as the result.
    connect(retry, &QPushButton::clicked, this, [this] { done(RESULT_RETRY); });
    connect(abort, &QPushButton::clicked, this, &CExclCtlRetry::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(retry);
    buttons->addWidget(abort);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(headline);
    layout->addSpacing(4);
    layout->addWidget(reason);
    layout->addSpacing(8);
    layout->addWidget(CountdownLabel());
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Overridden because QDialog's own reject ends with 0, which is neither of this dialog's results.
void CExclCtlRetry::reject()
{
    done(RESULT_ABORT);
}
