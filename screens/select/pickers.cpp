/*
 * Lets the user pick one entry from a drop-down list whose rows carry an int as item data. The
 * static Run of each picker copies the preset and the flags into a dialog; DoModal calls
 * InitDialog, which fills the list through the derived FillList and looks up the preset by its
 * data. A pick is stored in m_nSelection at once, not on OK. Cancel still discards it, since Run
 * then returns a default Result instead of the field.
 */
#include "screens/select/pickers.h"

#include "model/keyvaroconfig.h"
#include "model/velmorantdoc.h"
#include "platform/settings.h"
#include "platform/stringtable.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

CDlgItemSelect::CDlgItemSelect(QWidget* parent)
    : CVelmorantDialog(IDD, parent), m_pPrompt(new QLabel), m_pCombo(new QComboBox)
{
    m_pPrompt->setTextFormat(Qt::PlainText);
    m_pPrompt->setObjectName(QStringLiteral("prompt"));
    m_pCombo->setObjectName(QStringLiteral("list"));
    m_pCombo->setMinimumContentsLength(16);
    m_pCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_pCombo->setMaxVisibleItems(16);
    // The activated signal comes only from the user, so the setCurrentIndex call in InitDialog
    // cannot overwrite the preset in m_nSelection.
    connect(m_pCombo, &QComboBox::activated, this, &CDlgItemSelect::OnSelEndOk);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical);
    buttons->button(QDialogButtonBox::Ok)->setText(vm::LoadString(IDS_OK_BUTTON));
    buttons->button(QDialogButtonBox::Cancel)->setText(vm::LoadString(IDS_CANCEL_BUTTON));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(m_pPrompt, 0, 0);
    layout->addWidget(m_pCombo, 1, 0, Qt::AlignTop);
    layout->addWidget(buttons, 0, 1, 2, 1, Qt::AlignTop);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Title, prompt, flags and preset must be set before this call. The list is filled here and not in
// the constructor, where the virtual FillList would not yet reach the derived class.
void CDlgItemSelect::InitDialog()
{
    // Names are shown as they stand: the window title and the label interpret nothing.
    setWindowTitle(m_strTitle);
    m_pPrompt->setText(m_strPrompt);
    m_pCombo->clear();
    FillList();
    int nCurrent = -1;
    for (int i = 0; i < m_pCombo->count(); ++i) {
        if (m_pCombo->itemData(i).toInt() == m_nSelection) {
            nCurrent = i;
            break;
        }
    }
    // Without a matching entry none is current, and OK gives the preset back unchanged.
    m_pCombo->setCurrentIndex(nCurrent);
}

int CDlgItemSelect::DoModal()
{
    InitDialog();
    return exec();
}

void CDlgItemSelect::AddEntry(const QString& text, int nData)
{
    m_pCombo->addItem(text, nData);
}

void CDlgItemSelect::OnSelEndOk(int nIndex)
{
    if (nIndex >= 0)
        m_nSelection = m_pCombo->itemData(nIndex).toInt();
}

CDlgIcomSelect::CDlgIcomSelect(const CVelmorantDoc* pDoc, QWidget* parent)
    : CDlgItemSelect(parent), m_pDoc(pDoc)
{
    m_strTitle = vm::LoadString(IDS_CLEAR_ALLOCATIONS_TITLE);
    m_strPrompt = vm::LoadString(IDS_CLEAR_ALLOCATIONS_PROMPT);
}

// A cancelled run leaves nSelection at -1, the same number as ITEM_ALL, so a caller must test
// bAccepted before using the selection.
CDlgItemSelect::Result CDlgIcomSelect::Run(const CVelmorantDoc* pDoc, int nPreset, bool bAllItem,
                                           bool bSelectedItem, bool bAnyItem, QWidget* parent)
{
    CDlgIcomSelect dlg(pDoc, parent);
    dlg.m_nSelection = nPreset;
    dlg.m_bAllItem = bAllItem;
    dlg.m_bSelectedItem = bSelectedItem;
    dlg.m_bAnyItem = bAnyItem;
    if (dlg.DoModal() != QDialog::Accepted)
        return {};
    return {true, dlg.m_nSelection};
}

void CDlgIcomSelect::FillList()
{
    if (!m_pDoc)
        return;
    // The flags go in as selected, all, any, while Run takes all before selected; with plain bools
    // a mix-up would compile unnoticed. InitDialog finds the current row by its data, so only the
    // rows of the result are used.
    const FillRows fill = m_pDoc->FillIntercomCombo(m_bSelectedItem, m_bAllItem, m_bAnyItem, m_nSelection);
    for (const FillRow& row : fill.rows)
        AddEntry(row.text, row.data);
}

CDlgTrunkSelect::CDlgTrunkSelect(unsigned int nTitleId, unsigned int nPromptId, QWidget* parent)
    : CDlgItemSelect(parent)
{
    m_strTitle = vm::LoadString(nTitleId);
    m_strPrompt = vm::LoadString(nPromptId);
}

CDlgItemSelect::Result CDlgTrunkSelect::Run(unsigned int nTitleId, unsigned int nPromptId, int nPreset,
                                            bool bAllItem, bool bSelectedItem, bool bAnyItem, QWidget* parent)
{
    CDlgTrunkSelect dlg(nTitleId, nPromptId, parent);
    dlg.m_nSelection = nPreset;
    dlg.m_bAllItem = bAllItem;
    dlg.m_bSelectedItem = bSelectedItem;
    dlg.m_bAnyItem = bAnyItem;
    if (dlg.DoModal() != QDialog::Accepted)
        return {};
    return {true, dlg.m_nSelection};
}

// "All" and "any" share the data ITEM_ALL, so at most one of them is added, and "all" wins when
// both flags are set.
void CDlgTrunkSelect::FillList()
{
    if (m_bAllItem)
        AddEntry(vm::LoadString(IDS_ALL_TRUNKS), ITEM_ALL);
    else if (m_bAnyItem)
        AddEntry(vm::LoadString(IDS_ANY_TRUNK), ITEM_ALL);
    if (m_bSelectedItem)
        AddEntry(vm::LoadString(IDS_SELECTED_TRUNKS), ITEM_SELECTED);
    // The smaller of the two counts limits the list. With 8 trunks and VisibleTrunks at 5, the
    // rows carry data 0 to 4 and show the numbers 1 to 5; a preset of 6 then matches no row.
    const int nCount = std::min<int>(theKeyvaroConfig().GetNumTrunks(), theSettings().VisibleTrunks);
    const QString format = vm::LoadString(IDS_TRUNK_NUMBER);
    for (int i = 0; i < nCount; ++i)
        AddEntry(vm::FormatMessage(format, {QString::number(i + 1)}), i);
}
