/*
 * Builds the concrete pages of the partial-save sheet on the two shared page classes. The list
 * pages differ mainly in the Layout they hand to their base, while the trunk page also adds a row
 * of controls that selects trunks by the intercoms they use. That row only changes the selection
 * in the active list. The alpha page fills its available tree once and then moves the categories
 * already flagged in the document across to the chosen tree. A category's address is packed into
 * its tree item and unpacked again when the flag is written.
 */
#include "screens/partialsave/pspages.h"

#include "model/assign.h"
#include "model/assignment.h"
#include "model/fieldids.h"
#include "model/intercom.h"
#include "model/keyvaroconfig.h"
#include "model/kyobject.h"
#include "model/velmorantdoc.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/ui/listsort.h"
#include "platform/ui/velmoranttreectrl.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <algorithm>

namespace {

// The three lists run in parallel, one entry per column, so a column must be added to all of them
// at the same position.
CPSListDragPage::Layout TrunkLayout()
{
    CPSListDragPage::Layout layout;
    layout.nKind = OBJ_TRUNK;
    layout.headings = {vm::LoadString(IDS_COLUMN_NUMBER), vm::LoadString(IDS_PS_COLUMN_FROM),
                       vm::LoadString(IDS_PS_COLUMN_TO)};
    layout.fields = {FLD_OBJECT, FLD_TRUNK_END1, FLD_TRUNK_END2};
    // The ends' keys name the intercoms whose names the columns show.
    layout.nKind2 = OBJ_ALPHA;
    // The leading 0 keeps the trunk's own text in column 0; columns 1 and 2 go through the keys in
    // FLD_TRUNK_END1 and FLD_TRUNK_END2.
    layout.fields2 = {0, FLD_ICOM_NAME_CURRENT, FLD_ICOM_NAME_CURRENT};
    layout.nCounterId = IDS_PS_TRUNKS_COUNT;
    layout.nTextSortType = CListCtrlSortClass::LSDT_TEXT_EMPTYLAST;
    return layout;
}

// Leaves nKind2 and fields2 at their defaults, because the name is a field of the object itself
// and needs no second lookup.
CPSListDragPage::Layout NameLayout(int nKind, int nNameField, unsigned int nCounterId, int nTextSortType)
{
    CPSListDragPage::Layout layout;
    layout.nKind = nKind;
    layout.headings = {vm::LoadString(IDS_COLUMN_NUMBER), vm::LoadString(IDS_PS_COLUMN_NAME)};
    layout.fields = {FLD_OBJECT, nNameField};
    layout.nCounterId = nCounterId;
    layout.nTextSortType = nTextSortType;
    return layout;
}

void FillCombo(QComboBox& combo, const FillRows& fill)
{
    combo.clear();
    for (const FillRow& row : fill.rows)
        combo.addItem(row.text, row.data);
    // A negative select falls back to the first row, or to no selection when there are no rows: -1
    // with three rows gives index 0, with none it gives -1.
    combo.setCurrentIndex(fill.select >= 0 ? fill.select : (combo.count() > 0 ? 0 : -1));
}

} // namespace

// --- Trunks -----------------------------------------------------------------------------------

CPSPageTrunks::CPSPageTrunks(CVelmorantDoc& doc, QWidget* parent)
    : CPSListDragPage(IDD, vm::LoadString(IDS_PS_PAGE_TRUNKS), doc, TrunkLayout(), parent)
{}

void CPSPageTrunks::AddExtraControls(QGridLayout& layout, int nRow)
{
    m_pBetween = new QLabel(vm::LoadString(IDS_PS_BETWEEN), this);
    m_pAnd = new QLabel(vm::LoadString(IDS_PS_AND), this);
    m_pFirst = new QComboBox(this);
    m_pFirst->setObjectName(QStringLiteral("firstIntercom"));
    m_pSecond = new QComboBox(this);
    m_pSecond->setObjectName(QStringLiteral("secondIntercom"));
    m_pSelectTrunks = new QPushButton(vm::LoadString(IDS_PS_SELECT_TRUNKS), this);
    m_pSelectTrunks->setObjectName(QStringLiteral("selectTrunks"));
    // Otherwise Enter in the dialog could press this button.
    m_pSelectTrunks->setAutoDefault(false);
    auto* row = new QHBoxLayout;
    row->addWidget(m_pSelectTrunks);
    row->addWidget(m_pBetween);
    row->addWidget(m_pFirst);
    row->addWidget(m_pAnd);
    row->addWidget(m_pSecond);
    row->addStretch();
    layout.addLayout(row, nRow, 0, 1, 3);

    FillCombo(*m_pFirst, m_doc.FillIntercomCombo(false, false, false, 0));
    FillCombo(*m_pSecond, m_doc.FillIntercomCombo(false, false, true, CVelmorantDoc::ITEM_ALL));
    // Without a first intercom OnSelectTrunks has nothing to match and returns at once, so the
    // whole row is disabled.
    if (m_pFirst->count() == 0) {
        for (QWidget* w : {static_cast<QWidget*>(m_pSelectTrunks), static_cast<QWidget*>(m_pFirst),
                           static_cast<QWidget*>(m_pSecond), static_cast<QWidget*>(m_pBetween),
                           static_cast<QWidget*>(m_pAnd)})
            w->setEnabled(false);
    }
    connect(m_pSelectTrunks, &QPushButton::clicked, this, &CPSPageTrunks::OnSelectTrunks);
    // activated fires only on a user's choice, so the index set inside the handler does not call
    // it again.
    connect(m_pSecond, &QComboBox::activated, this, &CPSPageTrunks::OnSecondIntercomChanged);
}

// Compares the item data and not the row indexes, since the two combos are filled differently and
// one intercom may sit at different rows.
void CPSPageTrunks::OnSecondIntercomChanged(int index)
{
    // A trunk from an intercom to itself is no choice: back to "Any Intercom".
    if (index >= 0 && m_pFirst->currentIndex() >= 0 &&
        m_pSecond->itemData(index).toInt() == m_pFirst->currentData().toInt())
        m_pSecond->setCurrentIndex(m_pSecond->findData(CVelmorantDoc::ITEM_ALL));
}

// Replaces the selection of the active list: rows that do not match are deselected. With first 2
// and second 5 a trunk must use both intercoms; with ITEM_ALL as second, using 2 is enough.
void CPSPageTrunks::OnSelectTrunks()
{
    CVelmorantListCtrl* list = GetActiveList();
    if (!list || m_pFirst->currentIndex() < 0)
        return;
    const int nFirst = m_pFirst->currentData().toInt();
    const int nSecond =
        m_pSecond->currentIndex() >= 0 ? m_pSecond->currentData().toInt() : CVelmorantDoc::ITEM_ALL;
    {
        // Keeps the list's signals from firing for every row; the counters are brought up to date
        // once, after the loop.
        const QSignalBlocker blocker(list);
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = list->topLevelItem(i);
            // Rows are sorted and move between the lists, so the trunk's slot comes from the item
            // data, not from i.
            const int nTrunk = static_cast<int>(CVelmorantListCtrl::GetItemData(*row));
            const bool bSelect =
                m_doc.TrunkUsesIntercom(nTrunk, nFirst) &&
                (nSecond == CVelmorantDoc::ITEM_ALL || m_doc.TrunkUsesIntercom(nTrunk, nSecond));
            row->setSelected(bSelect);
        }
    }
    list->viewport()->update();
    // Clicking the button may have taken the focus from the list.
    list->setFocus();
    UpdateCounters();
}

// --- Intercoms, groups, options ---------------------------------------------------------------

CPSPageIntercoms::CPSPageIntercoms(CVelmorantDoc& doc, QWidget* parent)
    : CPSListDragPage(IDD, vm::LoadString(IDS_PS_PAGE_INTERCOMS), doc,
                      NameLayout(OBJ_INTERCOM, FLD_ICOM_NAME_CURRENT, IDS_PS_INTERCOMS_COUNT,
                                 CListCtrlSortClass::LSDT_TEXT_EMPTYLAST),
                      parent)
{}

CPSPageGroups::CPSPageGroups(CVelmorantDoc& doc, QWidget* parent)
    : CPSListDragPage(
          IDD, vm::LoadString(IDS_PS_PAGE_GROUPS), doc,
          NameLayout(OBJ_GROUP, FLD_GROUP_NAME, IDS_PS_GROUPS_COUNT, CListCtrlSortClass::LSDT_TEXT), parent)
{}

CPSPageOptions::CPSPageOptions(CVelmorantDoc& doc, QWidget* parent)
    : CPSListDragPage(
          IDD, vm::LoadString(IDS_PS_PAGE_OPTIONS), doc,
          NameLayout(OBJ_OPTIONS, FLD_GROUP_NAME, IDS_PS_OPTIONS_COUNT, CListCtrlSortClass::LSDT_TEXT),
          parent)
{}

// --- Alphas -----------------------------------------------------------------------------------

CPSPageAlphas::CPSPageAlphas(CVelmorantDoc& doc, QWidget* parent)
    : CPSTreeDragPage(IDD, vm::LoadString(IDS_PS_PAGE_ALPHAS), parent), m_doc(doc)
{}

// Intercom 3 with type 2 gives 0x03020000. Each part keeps only 8 bits, so an intercom of 256
// would wrap to 0. Intercom 0 with type 0 gives 0, the same as the root, so an address is unique
// only together with its level.
quint32 CPSPageAlphas::MakeItemData(int nIntercom, int nType)
{
    return (static_cast<quint32>(nIntercom) & 0xFFu) << 24 | (static_cast<quint32>(nType) & 0xFFu) << 16;
}

bool CPSPageAlphas::IsTypeShown(int nType)
{
    const CKeyvaroConfig& config = theKeyvaroConfig();
    if (nType < 0 || nType >= CAssign::NUM_TYPES)
        return false;
    if (nType == ASSIGN_UR)
        return config.HasFlag(CKeyvaroConfig::NewKeyvaro);
    if (nType == ASSIGN_IFBSL)
        return (config.GetCapabilities() & CKeyvaroConfig::IFBSLSupport) != 0;
    return true;
}

// Counts the first selected item with its subtree: an intercom whose types hold 4 and 6 alphas
// shows 10.
QString CPSPageAlphas::FormatSelectionCount(const QTreeWidget& tree) const
{
    const QList<QTreeWidgetItem*> selected = tree.selectedItems();
    const qint64 nSelected = selected.isEmpty() ? 0 : CountAlphas(selected.first());
    return vm::FormatMessage(IDS_PS_ALPHAS_COUNT,
                             {QString::number(nSelected), QString::number(CountAlphas(tree))});
}

// The level has to be tested first, because the root's 0 would unpack as intercom 0, type 0. For a
// type item, 0x03020000 unpacks to intercom 3, type 2.
void CPSPageAlphas::SetChosen(quint32 itemData, int nLevel, bool bChosen)
{
    if (nLevel != LEVEL_TYPE)
        return;
    m_doc.SetAlphaCategoryFlags(static_cast<int>(itemData >> 24), static_cast<int>((itemData >> 16) & 0xFFu),
                                OBJF_PARTIAL_SAVE, bChosen);
}

bool CPSPageAlphas::SortIntercomsByText() const
{
    return !theSettings().SortIntercomsByIntercomNumber;
}

void CPSPageAlphas::FillTrees()
{
    CVelmorantTreeCtrl& available = *GetAvailableTree();
    QTreeWidgetItem* root = InsertItem(available, nullptr, vm::LoadString(IDS_PS_ALPHAS_ROOT), 0, 0);
    const int nIntercoms = std::min(GetVisibleIntercoms(), m_doc.GetObjectCount(OBJ_INTERCOM));
    const int nLength = theKeyvaroConfig().GetAlphaSize();
    std::vector<QTreeWidgetItem*> chosenItems;
    for (int i = 0; i < nIntercoms; ++i) {
        const CIntercom* pIntercom = m_doc.GetIntercom(i);
        if (!pIntercom)
            continue;
        QTreeWidgetItem* intercomItem = nullptr;
        for (int nType = 0; nType < CAssign::NUM_TYPES; ++nType) {
            const int nCount = pIntercom->GetAlphaCount(nType);
            if (nCount <= 0 || !IsTypeShown(nType))
                continue;
            // Created at the first type that is shown and has alphas, so an intercom without one
            // gets no item.
            if (!intercomItem)
                intercomItem = InsertItem(available, root, m_doc.GetIntercomName(i, nLength, true, true),
                                          MakeItemData(i, static_cast<int>(INTERCOM_ITEM_TYPE)), 0);
            QTreeWidgetItem* typeItem =
                InsertItem(available, intercomItem, AssignTypeName(nType), MakeItemData(i, nType), nCount);
            // Moving is put off until the loops end, since a move removes ancestors left without
            // alphas and could delete intercomItem or root while they are still in use.
            if (pIntercom->GetTypeFlags(nType) & OBJF_PARTIAL_SAVE)
                chosenItems.push_back(typeItem);
        }
    }
    // The pointers in chosenItems are used after this, so sorting must keep the item objects.
    SortIntercomItems(available);
    for (QTreeWidgetItem* item : chosenItems) {
        // MoveSelectedItem works on the selection, so each item is made current first. Items still
        // waiting have a count above 0, which keeps their ancestors in the tree.
        available.setCurrentItem(item);
        MoveSelectedItem(&available, GetChosenTree());
    }
}
