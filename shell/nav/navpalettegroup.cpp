/*
 * Fills a two-column grid with the alphas of one intercom and one type, both picked in choosers
 * above it. A pick goes through OnChoice, which stores it in the profile and refills the grid;
 * changes in the document come in through RefillChoosers, OnAlphaSet and OnAlphaRemoved. The state
 * is two pairs of numbers: the saved choice, which outlives a list that lacks it, and the current
 * choice, which the grid follows. The keys in m_shown match the grid's rows, so no alpha gets two.
 * Until Create has built the grid, the update methods return at once.
 */
#include "shell/nav/navpalettegroup.h"

#include "model/alpha.h"
#include "model/assign.h"
#include "model/fieldids.h"
#include "model/intercom.h"
#include "model/keyvaroconfig.h"
#include "model/objspec.h"
#include "model/velmorantdoc.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "screens/filter/cooledit.h"
#include "screens/grid/velmorantgridctrl.h"
#include "shell/nav/navimages.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <vm_string_ids.h>

namespace {
const QString kPaletteSection = QStringLiteral("Windows\\NavBars\\AlphaPalette");
const QString kIntercomKey = QStringLiteral("Intercom");
const QString kTypeKey = QStringLiteral("FunctionType");
} // namespace

CNavPaletteGroup::CNavPaletteGroup(CVelmorantDoc& doc, const CSettings& settings, QWidget* parent)
    : CNavGroup(parent), m_doc(doc), m_settings(settings)
{
    const CProfile& profile = CProfile::Instance();
    m_nSavedIntercom = profile.GetProfileInt(kPaletteSection, kIntercomKey, -1);
    m_nSavedType = profile.GetProfileInt(kPaletteSection, kTypeKey, -1);
    // The current pair starts as a copy; in Create, FillChooser replaces it with what the lists
    // really offer.
    m_nIntercom = m_nSavedIntercom;
    m_nType = m_nSavedType;
}

CNavPaletteGroup::~CNavPaletteGroup()
{
    // Detaching has to happen here, while the group is still whole: its members go as soon as this
    // body ends, and QWidget deletes child widgets only after that. The pointer is null when
    // Create never ran.
    if (m_pGrid)
        m_pGrid->DetachOwner();
}

CCoolEdit* CNavPaletteGroup::MakeChooser(const QString& caption, int nId)
{
    const int headerHeight = HeaderHeight(font());
    auto* chooser = new CCoolEdit(this);
    chooser->setFont(font());
    chooser->m_bExpanded = true;
    chooser->m_nStretchPart = CEP_VALUE;
    // The drop-down part is as wide as a scroll bar of the style. LayoutGrid counts on this when
    // it adds that width to the alpha column while the grid has no scroll bar.
    chooser->m_nDropDownWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    chooser->m_nDropDownDirection = CEA_RIGHT;
    chooser->m_nPopupWidth = QFontMetrics(font()).horizontalAdvance(QStringLiteral("  WWWWWWWW  "));
    chooser->SetListMode(false);
    chooser->SetCaption(caption);
    chooser->Create(QRect(0, 0, width(), headerHeight), this, nId);
    chooser->SetPopupAnchor(CEP_DROPDOWN, CEC_TOPRIGHT, CEC_TOPLEFT);
    connect(chooser, &CCoolEdit::Command, this, &CNavPaletteGroup::OnChoice);
    return chooser;
}

bool CNavPaletteGroup::Create(const QString& caption, const QRect& rect, int nId, const QString& section)
{
    // While this flag is set, OnChoice and FillGrid do nothing, so a half-built group neither
    // writes choices to the profile nor fills rows.
    QScopedValueRollback creating(m_bCreating, true);
    CNavGroup::Create(caption, QRect(rect.x(), rect.y(), rect.width(), 0), nId, section);

    m_pIntercom = MakeChooser(vm::LoadString(IDS_NAV_ICOM), kIntercomChooserId);
    FillChooser(*m_pIntercom, true, m_nSavedIntercom, m_nIntercom);
    AddChild(m_pIntercom, false);
    m_pType = MakeChooser(vm::LoadString(IDS_NAV_TYPE), kTypeChooserId);
    FillChooser(*m_pType, false, m_nSavedType, m_nType);
    AddChild(m_pType, false);
    // The two captions line up.
    const int captionWidth =
        std::max(m_pIntercom->GetPartRect(CEP_EXPAND).width(), m_pType->GetPartRect(CEP_EXPAND).width());
    for (CCoolEdit* chooser : {m_pIntercom, m_pType}) {
        chooser->m_nCaptionWidth = captionWidth;
        chooser->RecalcLayout();
    }

    m_pGrid = new CVelmorantGridCtrl(m_doc, m_settings, nullptr, this);
    m_pGrid->setObjectName(QStringLiteral("AlphaPaletteGrid"));
    m_pGrid->setProperty("controlId", kAlphaGridId);
    m_pGrid->SetColumnCount(2);
    m_pGrid->SetFixedColumnCount(0);
    m_pGrid->SetRowCount(CVelmorantGridCtrl::kFixedRows);
    m_pGrid->SetHeaderText(0, vm::LoadString(IDS_NAV_COLUMN_NUMBER));
    m_pGrid->SetHeaderText(1, vm::LoadString(IDS_NAV_COLUMN_ALPHA));
    // Compared as text, 10 would sort before 9, so the number column gets its own comparison.
    m_pGrid->SetColumnCompare(0, &CVelmorantGridCtrl::CompareNumber);
    m_pGrid->SetColumnCompare(1, &CVelmorantGridCtrl::CompareText);
    m_pGrid->SetEditable(false);
    m_pGrid->SetHeaderSort(true);
    m_pGrid->SetAllowDragDrop(m_settings.AllowDragDrop);
    m_pGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_pGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_pGrid->verticalHeader()->setDefaultSectionSize(HeaderHeight(font()));
    m_pGrid->setFrameShape(QFrame::NoFrame);
    QPalette palette = m_pGrid->palette();
    palette.setColor(QPalette::Text, NavShadowColor());
    palette.setColor(QPalette::Base, Qt::white);
    m_pGrid->setPalette(palette);
    // The grid fills what the stored height leaves below the choosers.
    m_pGrid->resize(rect.width(), std::max(rect.height() - GetCurrentHeight(), 0));
    AddChild(m_pGrid, true);
    // Cleared by hand because FillGrid returns at once while the flag is set; the rollback at the
    // end of the scope then puts back the value from before the call.
    m_bCreating = false;
    FillGrid();
    return true;
}

// Rebuilds one list and reports the resulting choice through nCurrent. The saved value is passed
// by copy and stays untouched: with 3 saved and an empty list nCurrent becomes -1, and the next
// fill tries 3 again.
void CNavPaletteGroup::FillChooser(CCoolEdit& chooser, bool bIntercoms, int nSaved, int& nCurrent)
{
    const FillRows rows = bIntercoms ? m_doc.FillIntercomList(false) : m_doc.FillTypeList(false);
    CPopupList* list = chooser.GetPopupList();
    list->DeleteAllItems();
    for (const FillRow& row : rows.rows)
        list->AddItem(row.text, row.data);
    // FillGrid and IsOfCurrent take -1 as no choice, so an empty list leaves the grid without
    // alphas.
    if (list->GetItemCount() == 0) {
        chooser.SetValueText(QString());
        nCurrent = -1;
        return;
    }
    chooser.SetCurSel(0);
    chooser.SelectItemByData(nSaved);
    nCurrent = chooser.GetCurSelData();
}

void CNavPaletteGroup::RefillChoosers(bool bTypes)
{
    if (!m_pIntercom || !m_pType)
        return;
    {
        // A selection signalled during the refill is ignored by OnChoice and cannot replace the
        // saved choice. The scope has to close before FillGrid, which would otherwise return at
        // once.
        QScopedValueRollback creating(m_bCreating, true);
        FillChooser(*m_pIntercom, true, m_nSavedIntercom, m_nIntercom);
        if (bTypes)
            FillChooser(*m_pType, false, m_nSavedType, m_nType);
    }
    FillGrid();
}

void CNavPaletteGroup::OnChoice(int /*nId*/, int nCode)
{
    // Both choosers end up here and both are read again below, so the id of the sender is not
    // needed.
    if (nCode != CBN_SELENDOK || m_bCreating || !m_pGrid)
        return;
    m_nIntercom = m_pIntercom->GetCurSelData();
    m_nType = m_pType->GetCurSelData();
    CProfile& profile = CProfile::Instance();
    // A negative value means no selection and is not stored, so the last real choice remains for
    // later fills and the next start.
    if (m_nIntercom >= 0) {
        m_nSavedIntercom = m_nIntercom;
        profile.WriteProfileInt(kPaletteSection, kIntercomKey, m_nIntercom);
    }
    if (m_nType >= 0) {
        m_nSavedType = m_nType;
        profile.WriteProfileInt(kPaletteSection, kTypeKey, m_nType);
    }
    FillGrid();
}

bool CNavPaletteGroup::IsOfCurrent(std::uint32_t key) const
{
    const CAssign alpha = CAssign::FromKey(key);
    return m_nIntercom >= 0 && m_nType >= 0 && alpha.GetIntercom() == m_nIntercom &&
           alpha.GetType() == m_nType;
}

bool CNavPaletteGroup::AppendRow(std::uint32_t key)
{
    // With four visible intercoms only 0 to 3 pass. The test comes before any change, so a refused
    // key leaves neither a row nor an entry in m_shown.
    const CAlpha* alpha = m_doc.GetAlpha(key);
    if (!alpha || alpha->GetKey().GetIntercom() >= GetVisibleIntercoms())
        return false;
    m_shown.insert(key, true);
    const int row = m_pGrid->GetRowCount();
    m_pGrid->SetRowCount(row + 1);
    CVelmorantGridCell& number = m_pGrid->Cell(row, 0);
    // The cells get no text here, only the alpha's key and the field each one stands for.
    number.object = CObjSpec(OBJ_ALPHA, static_cast<int>(key), FLD_ALPHA_INDEX);
    CVelmorantGridCell& name = m_pGrid->Cell(row, 1);
    name.object = CObjSpec(OBJ_ALPHA, static_cast<int>(key), FLD_ALPHA_NAME);
    name.readOnly = true;
    return true;
}

void CNavPaletteGroup::FillGrid()
{
    if (m_bCreating || !m_pGrid)
        return;
    m_shown.clear();
    // Drops the alpha rows and keeps the fixed ones; m_shown is cleared with them so that the two
    // agree.
    m_pGrid->SetRowCount(CVelmorantGridCtrl::kFixedRows);
    if (m_nIntercom >= 0 && m_nType >= 0) {
        // The type fills one byte of the key and the intercom the byte above it. A type over 0xFF
        // would run into the intercom's bits, and an intercom over 0xFF would lose its upper bits
        // in the shift.
        if (m_doc.GetIntercom(m_nIntercom) && m_nIntercom <= 0xFF && m_nType <= 0xFF) {
            // The document's map iterates in key order: the intercom's alphas of the type lie together.
            const std::uint32_t first =
                (static_cast<std::uint32_t>(m_nIntercom) << 24) | (static_cast<std::uint32_t>(m_nType) << 16);
            // Intercom 2 and type 5 give a first key of 0x02050000; the loop starts at the first
            // key not below it and stops after the highest index of that type.
            const std::uint32_t last = first | static_cast<std::uint32_t>(CVelmorantDoc::MAX_ALPHA_INDEX);
            const CVelmorantDoc::AlphaMap& alphas = m_doc.GetAlphaMap();
            for (auto it = alphas.lower_bound(first); it != alphas.end() && it->first <= last; ++it)
                AppendRow(it->first);
        }
    }
    LayoutGrid();
    m_pGrid->Model().RefreshAll();
}

void CNavPaletteGroup::OnAlphaSet(std::uint32_t key)
{
    // An alpha that already has a row is left alone, or it would be listed twice.
    if (!m_pGrid || !IsOfCurrent(key) || m_shown.contains(key))
        return;
    AppendRow(key);
    LayoutGrid();
    m_pGrid->viewport()->update();
}

void CNavPaletteGroup::OnAlphaRemoved(std::uint32_t key)
{
    // FillGrid reads the document again, so this has to be called after the alpha has left the
    // map, or its row would come back.
    if (!m_pGrid || !IsOfCurrent(key) || !m_shown.contains(key))
        return;
    // The rows may be sorted in any order: the grid is rebuilt without the alpha.
    FillGrid();
}

int CNavPaletteGroup::GetStretchWantedHeight() const
{
    return m_pGrid ? m_pGrid->GetWantedHeight(-1) : 0;
}

void CNavPaletteGroup::RecalcLayout()
{
    // The base goes first because the column widths are read from the parts of the choosers.
    CNavGroup::RecalcLayout();
    LayoutGrid();
}

void CNavPaletteGroup::LayoutGrid()
{
    if (!m_pGrid || !m_pType || !m_pIntercom)
        return;
    // With a caption part of 60, a value part of 120 and a drop-down part of 17, the columns are
    // 60 and 137 wide, or 60 and 120 while the scroll bar shows.
    m_pGrid->SetColumnWidthClamped(0, m_pType->GetPartRect(CEP_EXPAND).width());
    int alphaWidth = m_pIntercom->GetPartRect(CEP_VALUE).width();
    if (!m_pGrid->verticalScrollBar()->isVisible())
        alphaWidth += m_pIntercom->GetPartRect(CEP_DROPDOWN).width();
    m_pGrid->SetColumnWidthClamped(1, alphaWidth);
}
