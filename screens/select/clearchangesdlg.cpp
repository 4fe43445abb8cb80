/*
 * Asks a question with two radio buttons and hands back the answer as a number. Run builds the
 * dialog, stores the preset in m_nWhich and calls DoModal, which checks the matching button. OnOK
 * writes the checked button back into m_nWhich before it accepts, so Run reads the answer from the
 * field that held the preset. Cancel goes past OnOK, and Run then returns -1 instead of the field.
 */
#include "screens/select/clearchangesdlg.h"

#include "platform/stringtable.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

CDlgClearChanges::CDlgClearChanges(QWidget* parent)
    : CVelmorantDialog(IDD, parent), m_pAll(new QRadioButton(vm::LoadString(IDS_CLEAR_CHANGES_ALL))),
      m_pSelected(new QRadioButton(vm::LoadString(IDS_CLEAR_CHANGES_SELECTED)))
{
    setWindowTitle(vm::LoadString(IDS_CLEAR_CHANGES_TITLE));
    m_pAll->setObjectName(QStringLiteral("allItems"));
    m_pSelected->setObjectName(QStringLiteral("selectedItems"));

    auto* group = new QGroupBox(vm::LoadString(IDS_CLEAR_CHANGES_GROUP));
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_pAll);
    groupLayout->addWidget(m_pSelected);
    // A double click on a choice confirms it, as OK does.
    m_pAll->installEventFilter(this);
    m_pSelected->installEventFilter(this);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical);
    buttons->button(QDialogButtonBox::Ok)->setText(vm::LoadString(IDS_OK_BUTTON));
    buttons->button(QDialogButtonBox::Cancel)->setText(vm::LoadString(IDS_CANCEL_BUTTON));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgClearChanges::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons, 0, Qt::AlignTop);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// A preset other than WHICH_SELECTED, even an unknown number such as 7, checks the "all" button,
// so the dialog opens with an answer ready for OK.
int CDlgClearChanges::DoModal()
{
    (m_nWhich == WHICH_SELECTED ? m_pSelected : m_pAll)->setChecked(true);
    return exec();
}

int CDlgClearChanges::Run(int nPreset, QWidget* parent)
{
    CDlgClearChanges dlg(parent);
    dlg.m_nWhich = nPreset;
    return dlg.DoModal() == QDialog::Accepted ? dlg.m_nWhich : -1;
}

void CDlgClearChanges::OnOK()
{
    m_nWhich = m_pSelected->isChecked() ? WHICH_SELECTED : WHICH_ALL;
    accept();
}

bool CDlgClearChanges::eventFilter(QObject* watched, QEvent* event)
{
    // The button is checked before OnOK because OnOK reads the choice from the buttons. Returning
    // true keeps the double click from reaching a button whose dialog has just been accepted.
    if (event->type() == QEvent::MouseButtonDblClick && (watched == m_pAll || watched == m_pSelected)) {
        static_cast<QRadioButton*>(watched)->setChecked(true);
        OnOK();
        return true;
    }
    return CVelmorantDialog::eventFilter(watched, event);
}
