/*
 * Lets the user pick one intercom from a list and hands back its zero-based index. Run sets the
 * preset and the intercom to leave out on a local dialog, and DoModal fills the list through
 * InitDialog before it shows anything. With no row to offer, a message takes the dialog's place
 * and the result counts as Cancel. Each row carries the intercom index as item data, which OnOK
 * reads back into m_nIntercom, so the row order has no bearing on the choice.
 */
#include "screens/select/selecticomdlg.h"

#include "model/keyvaroconfig.h"
#include "model/velmorantdoc.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/ui/listsort.h"
#include "platform/uiservices.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

CDlgSelectIcom::CDlgSelectIcom(const CVelmorantDoc* pDoc, QWidget* parent)
    : CVelmorantDialog(IDD, parent), m_pList(new CVelmorantListCtrl), m_pDoc(pDoc)
{
    setWindowTitle(vm::LoadString(IDS_SELECT_ICOM_TITLE));
    m_pList->setObjectName(QStringLiteral("list"));
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setMinimumSize(200, 240);
    // A double click ends the dialog the same way as the OK button, with the selection read in
    // OnOK.
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this, &CDlgSelectIcom::OnOK);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(vm::LoadString(IDS_OK_BUTTON));
    buttons->button(QDialogButtonBox::Cancel)->setText(vm::LoadString(IDS_CANCEL_BUTTON));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgSelectIcom::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pList, 1);
    layout->addWidget(buttons);
}

bool CDlgSelectIcom::InitDialog()
{
    m_pList->clear();
    m_pList->setColumnCount(0);
    m_pList->AddColumn(vm::LoadString(IDS_COLUMN_NUMBER));
    m_pList->AddColumn(vm::LoadString(IDS_COLUMN_ALPHA));
    m_pList->LockRedraw();
    const int nAlphaSize = theKeyvaroConfig().GetAlphaSize();
    // A null document gives a count of 0 and so ends in the message below; otherwise the smaller
    // of the setting and the document's count is the limit.
    const int nCount =
        m_pDoc ? std::min<int>(theSettings().VisibleIntercoms, m_pDoc->GetObjectCount(OBJ_INTERCOM)) : 0;
    for (int i = 0; i < nCount; ++i) {
        if (i == m_nExclude)
            continue;
        const QString name = m_pDoc->GetIntercomName(i, nAlphaSize, true, false);
        if (name.isEmpty())
            continue;
        // The number shown is one-based while the item data stays zero-based: index 4 is listed as
        // 5.
        QTreeWidgetItem* item = m_pList->AddItem({QString::number(i + 1), name}, i);
        if (i == m_nIntercom) {
            item->setSelected(true);
            m_pList->setCurrentItem(item);
        }
    }
    if (m_pList->topLevelItemCount() == 0) {
        // The redraw lock must be undone on this early way out as well.
        m_pList->UnlockRedraw();
        UiServices().MessageBox(vm::LoadString(IDS_NO_INTERCOMS_TO_CHOOSE), MsgButtons::Ok,
                                MsgIcon::Exclamation, 0);
        return false;
    }
    // The arrow first, so that the columns are sized with the room it takes in the heading.
    m_pList->SetSortArrow(theSettings().SortIntercomsByIntercomNumber ? 0 : 1);
    m_pList->AutoSizeColumn(0, false, false, false);
    m_pList->AutoSizeColumn(1, false, false, false);
    // A preset that is excluded, unnamed or beyond the visible count has no row, and then nothing
    // is scrolled to.
    if (const int nRow = m_pList->FindItemByData(m_nIntercom); nRow >= 0)
        m_pList->scrollToItem(m_pList->topLevelItem(nRow));
    m_pList->UnlockRedraw();
    return true;
}

int CDlgSelectIcom::DoModal()
{
    if (!InitDialog())
        return QDialog::Rejected;
    return exec();
}

CDlgSelectIcom::Result CDlgSelectIcom::Run(const CVelmorantDoc* pDoc, int nPreset, int nExclude,
                                           QWidget* parent)
{
    CDlgSelectIcom dlg(pDoc, parent);
    dlg.m_nIntercom = nPreset;
    dlg.m_nExclude = nExclude;
    if (dlg.DoModal() != QDialog::Accepted)
        return {false, nPreset};
    return {true, dlg.m_nIntercom};
}

// Numbers compare as integers, so that 10 comes after 9 and not between 1 and 2.
int CDlgSelectIcom::GetSortType(const CVelmorantListCtrl&, int nColumn, bool)
{
    return nColumn == 0 ? CListCtrlSortClass::LSDT_INT : CListCtrlSortClass::LSDT_TEXT;
}

void CDlgSelectIcom::OnOK()
{
    // OK without a selected row is still accepted, with -1 as the choice, so callers must test the
    // index as well as bAccepted.
    const QList<QTreeWidgetItem*> selected = m_pList->selectedItems();
    m_nIntercom =
        selected.isEmpty() ? -1 : static_cast<int>(CVelmorantListCtrl::GetItemData(*selected.first()));
    accept();
}
