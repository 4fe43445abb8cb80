/*
 * Lets the user choose one alpha by narrowing the list to an intercom and an assignment type.
 * m_assign is the shared state: the combo and the type buttons change its intercom or type and
 * call FillList, which lists the matching alphas and selects the one whose key equals m_assign.
 * OnOK replaces m_assign with the key of the selected row. InitDialog must succeed before the list
 * can be filled; when it returns false, DoModal reports a rejection without showing the dialog. A
 * fixed intercom or type of 0 or more locks that control, and a negative one leaves it free.
 */
#include "screens/select/selectassigndlg.h"

#include "model/alpha.h"
#include "model/intercom.h"
#include "model/keyvaroconfig.h"
#include "model/velmorantdoc.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/ui/listsort.h"
#include "platform/uiservices.h"
#include "shell/nav/navbutton.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Indexed by assignment type, so the order must follow the type numbers. The array size does not
// enforce a full list: a missing last entry would compile and become string id 0.
constexpr unsigned int kTypeButtonText[CAssign::NUM_TYPES] = {
    IDS_TYPE_BUTTON_PP, IDS_TYPE_BUTTON_PL,  IDS_TYPE_BUTTON_IFB, IDS_TYPE_BUTTON_SL,
    IDS_TYPE_BUTTON_RY, IDS_TYPE_BUTTON_ISO, IDS_TYPE_BUTTON_UR,  IDS_TYPE_BUTTON_IL,
};

QString TrimRight(QString text)
{
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

} // namespace

// The settings give only the first sort column, 0 for the number or 1 for the name; GetSortType
// replaces it with the column it is asked about.
CDlgSelectAssign::CDlgSelectAssign(const CVelmorantDoc* pDoc, QWidget* parent)
    : CVelmorantDialog(IDD, parent), m_pCombo(new QComboBox), m_pList(new CVelmorantListCtrl),
      m_pTypeGroup(new QButtonGroup(this)), m_pDoc(pDoc),
      m_nSortColumn(theSettings().SortIntercomsByIntercomNumber ? 0 : 1)
{
    setWindowTitle(vm::LoadString(IDS_SELECT_ASSIGN_TITLE));
    auto* label = new QLabel(vm::LoadString(IDS_SELECT_ASSIGN_INTERCOM));
    label->setBuddy(m_pCombo);
    m_pCombo->setObjectName(QStringLiteral("intercom"));
    m_pCombo->setMinimumContentsLength(10);
    m_pCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    connect(m_pCombo, &QComboBox::activated, this, &CDlgSelectAssign::OnIntercomChosen);

    auto* types = new QGridLayout;
    types->setSpacing(2);
    m_pTypeGroup->setExclusive(true);
    for (int t = 0; t < CAssign::NUM_TYPES; ++t) {
        auto* button = new CNavButton(vm::LoadString(kTypeButtonText[t]));
        button->setObjectName(QStringLiteral("type%1").arg(t));
        button->setCheckable(true);
        // Push buttons in a dialog are auto-default, so without this Enter would press a focused
        // type button instead of OK.
        button->setAutoDefault(false);
        button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("IFBW")) + 16);
        m_typeButtons[static_cast<std::size_t>(t)] = button;
        m_pTypeGroup->addButton(button, t);
        types->addWidget(button, 0, t);
    }
    // The buttons fill columns 0 to NUM_TYPES - 1; the empty column after them takes the spare
    // width and keeps them together on the left.
    types->setColumnStretch(CAssign::NUM_TYPES, 1);
    // idClicked reports user clicks only, so checking the preset's button in InitDialog does not
    // call OnTypeClicked.
    connect(m_pTypeGroup, &QButtonGroup::idClicked, this, &CDlgSelectAssign::OnTypeClicked);

    m_pList->setObjectName(QStringLiteral("list"));
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setMinimumSize(220, 220);
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this, &CDlgSelectAssign::OnOK);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(vm::LoadString(IDS_OK_BUTTON));
    buttons->button(QDialogButtonBox::Cancel)->setText(vm::LoadString(IDS_CANCEL_BUTTON));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgSelectAssign::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(m_pCombo, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(types);
    layout->addWidget(m_pList, 1);
    layout->addWidget(buttons);
}

// Two types depend on the Keyvaro configuration, one on a flag and the other on a capability; the
// rest are available on every configuration.
bool CDlgSelectAssign::IsTypeAvailable(int nType)
{
    const CKeyvaroConfig& config = theKeyvaroConfig();
    if (nType == ASSIGN_UR)
        return config.HasFlag(CKeyvaroConfig::NewKeyvaro);
    if (nType == ASSIGN_IFBSL)
        return config.HasCapability(CKeyvaroConfig::IFBSLSupport);
    return true;
}

// Prepares the controls from m_assign and the fixed and excluded values, which must be set
// beforehand. It returns false if no intercom is left to choose from, or if a fixed intercom or
// type conflicts with what is offered.
bool CDlgSelectAssign::InitDialog()
{
    m_bInitialized = false;
    m_pCombo->clear();
    if (m_pDoc) {
        const FillRows fill = m_pDoc->FillIntercomCombo(false, false, false, m_assign.GetIntercom());
        for (const FillRow& row : fill.rows)
            m_pCombo->addItem(row.text, row.data);
        m_pCombo->setCurrentIndex(fill.select);
    }
    // A missing document also ends here, since the combo was not filled; below this check m_pDoc
    // is not null.
    if (m_pCombo->count() == 0) {
        UiServices().MessageBox(vm::LoadString(IDS_NO_INTERCOMS_TO_CHOOSE), MsgButtons::Ok,
                                MsgIcon::Exclamation, 0);
        return false;
    }
    // Only intercoms with alphas to choose from stay.
    for (int i = m_pCombo->count() - 1; i >= 0; --i) {
        // The loop runs from the end because removing an entry moves the later ones up, and those
        // have already been checked.
        const int nIntercom = m_pCombo->itemData(i).toInt();
        const CIntercom* pIntercom = m_pDoc->GetIntercom(nIntercom);
        if (nIntercom == m_nExcludeIntercom || !pIntercom || pIntercom->GetAlphaCount(-1) == 0)
            m_pCombo->removeItem(i);
    }
    if (m_pCombo->count() == 0) {
        UiServices().MessageBox(vm::LoadString(IDS_NO_ALPHAS_TO_CHOOSE), MsgButtons::Ok, MsgIcon::Exclamation,
                                0);
        return false;
    }
    // A single remaining intercom is taken as the choice. With a preset of 4 and only 2 left,
    // m_assign moves to 2; if the intercom is fixed, the switch is refused with a message, which
    // names the intercom by its number, 5, when it has no name.
    if (m_pCombo->count() == 1) {
        m_pCombo->setCurrentIndex(0);
        const int nOnly = m_pCombo->itemData(0).toInt();
        if (m_nFixedIntercom >= 0 && nOnly != m_assign.GetIntercom()) {
            QString name = m_pDoc->GetIntercomName(m_assign.GetIntercom(), theKeyvaroConfig().GetAlphaSize(),
                                                   true, false);
            if (name.isEmpty())
                name = vm::FormatMessage(IDS_INTERCOM_NUMBER, {QString::number(m_assign.GetIntercom() + 1)});
            // One pass: the name is inserted as it stands.
            UiServices().MessageBox(vm::FormatMessage(IDS_NO_ALPHAS_FOR_INTERCOM, {name}), MsgButtons::Ok,
                                    MsgIcon::Exclamation, IDS_NO_ALPHAS_FOR_INTERCOM);
            return false;
        }
        m_assign.SetIntercom(static_cast<std::uint8_t>(nOnly));
    } else {
        // The preset's entry, or none when the preset left the list.
        m_pCombo->setCurrentIndex(m_pCombo->findData(m_assign.GetIntercom()));
    }
    m_pCombo->setEnabled(m_nFixedIntercom < 0);

    // A preset of another type than the fixed one cannot be shown, so the dialog gives up here
    // without a message.
    if (m_nFixedType >= 0 && m_assign.GetType() != m_nFixedType)
        return false;
    for (int t = 0; t < CAssign::NUM_TYPES; ++t) {
        CNavButton* button = GetTypeButton(t);
        const bool bAvailable = IsTypeAvailable(t);
        button->setVisible(bAvailable);
        // With a fixed type the other available types stay visible but disabled; unavailable ones
        // are hidden.
        button->setEnabled(bAvailable && (m_nFixedType < 0 || t == m_nFixedType));
    }

    m_nRadio = m_assign.GetType();
    if (QAbstractButton* button = m_pTypeGroup->button(m_nRadio))
        button->setChecked(true);
    m_pList->clear();
    // Dropping the columns first keeps a second InitDialog from adding the two columns again.
    m_pList->setColumnCount(0);
    m_pList->AddColumn(vm::LoadString(IDS_COLUMN_NUMBER));
    m_pList->AddColumn(vm::LoadString(IDS_COLUMN_ALPHA));
    // Must be set before the call below, because FillList returns at once while it is false.
    m_bInitialized = true;
    FillList();
    return true;
}

void CDlgSelectAssign::FillList()
{
    if (!m_bInitialized)
        return;
    // Each path from here on must reach UnlockRedraw at the end, so an early return would leave
    // the list locked.
    m_pList->LockRedraw();
    m_pList->clear();
    const std::uint32_t key = m_assign.GetKey();
    // Only an intercom the combo offers: an excluded one's alphas are never listed for choice.
    const CIntercom* pIntercom = m_pDoc && m_pCombo->findData(m_assign.GetIntercom()) >= 0
                                     ? m_pDoc->GetIntercom(m_assign.GetIntercom())
                                     : nullptr;
    if (pIntercom) {
        for (const CAlpha* pAlpha : pIntercom->GetAlphas(m_assign.GetType())) {
            const std::uint32_t alphaKey = pAlpha->GetKey().GetKey();
            // The number shown is one higher than the index, so index 0 appears as 1. The row's
            // data is the complete key, which lets OnOK rebuild the assignment without looking up
            // the alpha.
            QTreeWidgetItem* item = m_pList->AddItem(
                {QString::number(pAlpha->GetKey().GetIndex() + 1), TrimRight(pAlpha->GetName())}, alphaKey);
            if (alphaKey == key) {
                item->setSelected(true);
                m_pList->setCurrentItem(item);
            }
        }
    }
    // Sorted again by the column and in the direction the user chose last.
    m_pList->ClearSortColumn();
    m_pList->SetSortArrow(m_nSortColumn);
    // Searched for only after sorting, because sorting moves the rows and a position noted while
    // adding them would be wrong.
    if (const int nRow = m_pList->FindItemByData(key); nRow >= 0)
        m_pList->scrollToItem(m_pList->topLevelItem(nRow));
    m_pList->setEnabled(m_pList->topLevelItemCount() > 0);
    m_pList->AutoSizeColumn(0, false, false, false);
    m_pList->AutoSizeColumn(1, false, false, false);
    m_pList->UnlockRedraw();
}

int CDlgSelectAssign::DoModal()
{
    if (!InitDialog())
        return QDialog::Rejected;
    return exec();
}

// On a rejection the caller gets its preset back, not dlg.m_assign, which clicks on types or
// intercoms may already have changed.
CDlgSelectAssign::Result CDlgSelectAssign::Run(const CVelmorantDoc* pDoc, const CAssign& preset,
                                               int nFixedIntercom, int nFixedType, int nExclude,
                                               QWidget* parent)
{
    CDlgSelectAssign dlg(pDoc, parent);
    dlg.m_assign = preset;
    dlg.m_nFixedIntercom = nFixedIntercom;
    dlg.m_nFixedType = nFixedType;
    dlg.m_nExcludeIntercom = nExclude;
    if (dlg.DoModal() != QDialog::Accepted)
        return {false, preset};
    return {true, dlg.m_assign};
}

// The number column is compared as integers, so 10 follows 9; as text it would come before 2.
// Recording the column here is what lets FillList sort by it again after a refill.
int CDlgSelectAssign::GetSortType(const CVelmorantListCtrl&, int nColumn, bool)
{
    m_nSortColumn = nColumn;
    return nColumn == 0 ? CListCtrlSortClass::LSDT_INT : CListCtrlSortClass::LSDT_TEXT;
}

void CDlgSelectAssign::OnTypeClicked(int nType)
{
    m_nRadio = nType;
    // Clicking the type already shown does nothing, so the list keeps the row the user has
    // selected.
    if (m_nRadio != m_assign.GetType()) {
        m_assign.SetType(static_cast<std::uint8_t>(m_nRadio));
        FillList();
    }
}

void CDlgSelectAssign::OnIntercomChosen(int nIndex)
{
    // The combo is disabled while the intercom is fixed; this check keeps m_assign unchanged even
    // if the slot is called then.
    if (m_nFixedIntercom >= 0 || nIndex < 0)
        return;
    const int nIntercom = m_pCombo->itemData(nIndex).toInt();
    if (nIntercom != m_assign.GetIntercom()) {
        m_assign.SetIntercom(static_cast<std::uint8_t>(nIntercom));
        FillList();
    }
}

void CDlgSelectAssign::OnOK()
{
    const QList<QTreeWidgetItem*> selected = m_pList->selectedItems();
    // Nothing chosen: the caller's trunk end or fixed assignment must stay as it is.
    if (selected.isEmpty()) {
        reject();
        return;
    }
    // The key of the row replaces the whole assignment, so intercom, type and index all come from
    // the alpha the user selected.
    m_assign =
        CAssign::FromKey(static_cast<std::uint32_t>(CVelmorantListCtrl::GetItemData(*selected.first())));
    accept();
}
