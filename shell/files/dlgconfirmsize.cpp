/*
 * Lets the user pick the default or the current Keyvaro configuration and, for the current one,
 * whether it becomes the new default. The radio buttons drive the visibility of the check box
 * through UpdateMakeDefault. The widgets hold the choice while the dialog is open, and accept
 * copies it into the members that the getters read, so callers should look at them after DoModal
 * returned IDOK.
 */
#include "shell/files/dlgconfirmsize.h"

#include "shell/files/dlgtemplate.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

CDlgConfirmSize::CDlgConfirmSize(QWidget* parent) : CVelmorantDialog(IDD, parent)
{
    setWindowTitle(QStringLiteral("Select Keyvaro Configuration"));
    m_pText =
        new QLabel(QStringLiteral("The current Keyvaro configuration is different than the default "
                                  "configuration.  Before opening a file, or creating a new file you must "
                                  "select which configuration to use:"),
                   this);
    m_pText->setObjectName(QStringLiteral("text"));
    m_pText->setWordWrap(true);
    m_pDefault = new QRadioButton(QStringLiteral(" Use &Default Configuration"), this);
    m_pDefault->setObjectName(QStringLiteral("useDefault"));
    m_pCurrent = new QRadioButton(QStringLiteral(" Use &Current Configuration"), this);
    m_pCurrent->setObjectName(QStringLiteral("useCurrent"));
    m_pMakeDefault =
        new QCheckBox(QStringLiteral(" &Make the current configuration the new system default"), this);
    m_pMakeDefault->setObjectName(QStringLiteral("makeDefault"));
    m_pOk = new QPushButton(QStringLiteral("OK"), this);
    m_pOk->setObjectName(QStringLiteral("ok"));
    m_pOk->setDefault(true);

    auto* group = new QButtonGroup(this);
    group->addButton(m_pDefault, kUseDefault);
    group->addButton(m_pCurrent, kUseCurrent);
    // The button ids equal the configuration constants, so the member selects its button directly;
    // it starts as kUseCurrent.
    group->button(m_nConfiguration)->setChecked(true);
    m_pMakeDefault->setChecked(m_bMakeCurrentDefault);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pText);
    layout->addSpacing(style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing));
    layout->addWidget(m_pDefault);
    layout->addWidget(m_pCurrent);
    auto* indented = new QHBoxLayout;
    indented->addSpacing(style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) * 2);
    indented->addWidget(m_pMakeDefault);
    layout->addLayout(indented);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pOk);
    layout->addLayout(buttons);
    m_pText->setMinimumWidth(m_pMakeDefault->sizeHint().width() + 40);
    // The box keeps its place when it hides, so the dialog does not jump.
    QSizePolicy keep = m_pMakeDefault->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_pMakeDefault->setSizePolicy(keep);

    // A switch toggles two buttons, one off and one on; reacting to the one turned on updates the
    // box once.
    connect(group, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            UpdateMakeDefault();
    });
    connect(m_pOk, &QPushButton::clicked, this, &CDlgConfirmSize::accept);
    // The initial selection was made before the connection existed, so the box is brought in line
    // here.
    UpdateMakeDefault();
}

// Hiding the box does not clear its tick, so it comes back as it was when the user returns to the
// current configuration.
void CDlgConfirmSize::UpdateMakeDefault()
{
    const bool current = m_pCurrent->isChecked();
    m_pMakeDefault->setEnabled(current);
    m_pMakeDefault->setVisible(current);
}

int CDlgConfirmSize::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Cancel does not come through here and leaves both members as they were.
void CDlgConfirmSize::accept()
{
    m_nConfiguration = m_pDefault->isChecked() ? kUseDefault : kUseCurrent;
    // A tick on the hidden box must not count: ticked under Current, then switched to Default, it
    // gives kUseDefault and false.
    m_bMakeCurrentDefault = m_nConfiguration == kUseCurrent && m_pMakeDefault->isChecked();
    CVelmorantDialog::accept();
}
