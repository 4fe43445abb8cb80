/*
 * Stacks the navigation groups from top to bottom and links them in a chain from m_pFirst to
 * m_pLast, which layout, help lookup and destruction all walk. The constructor builds the icon
 * lists through MakeGroup, adds the palette if the settings enable it, and only then listens to
 * the document. Commands travel from a list through its sink to the gate, while OnUpdate sorts the
 * document's hints into refills of the Diagnostics list and calls to the palette. The width of the
 * bar is stored only when StoreWidth is called.
 */
#include "shell/nav/velmorantnavview.h"

#include "link/msgtypes.h"
#include "model/hints.h"
#include "model/velmorantdoc.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/ui/commandgate.h"
#include "platform/ui/commands.h"
#include "shell/nav/navgroup.h"
#include "shell/nav/navimages.h"
#include "shell/nav/navlist.h"
#include "shell/nav/navpalettegroup.h"

#include <QApplication>
#include <QResizeEvent>
#include <vm_string_ids.h>

namespace {

const QString kNavBarsSection = QStringLiteral("Windows\\NavBars");

// The tables hold string ids, which MakeGroup turns into text as it inserts the items. The image
// indexes run on through the groups: 2 to 5 for the trunk, 6 to 9 for the intercom and 10 to 13 in
// RefillDiagnostics.
struct NavItem
{
    unsigned int nText;
    unsigned int nCommand;
    int nImage;
};

constexpr NavItem kTrunkItems[] = {
    {IDS_NAV_DEFINITIONS, ID_TRUNK_DEFINITIONS, 2},
    {IDS_NAV_SUMMARY, ID_TRUNK_SUMMARY, 3},
    {IDS_NAV_INSPECT, ID_TRUNK_INSPECT, 4},
    {IDS_SECTION_OPTIONS, ID_TRUNK_OPTIONS, 5},
};
constexpr NavItem kIntercomItems[] = {
    {IDS_NAV_SETUP, ID_INTERCOM_SETUP, 6},
    {IDS_STATUS, ID_INTERCOM_STATUS, 7},
    {IDS_SECTION_ALPHAS, ID_INTERCOM_ALPHAS, 8},
    {IDS_SECTION_GROUPS, ID_INTERCOM_GROUPS, 9},
};

// The reply of the intercom names carries this name category.
constexpr qint64 kIntercomNamesCategory = 7;

} // namespace

CVelmorantNavView::CVelmorantNavView(CVelmorantDoc& doc, CSettings& settings, CCommandGate* gate,
                                     QWidget* parent)
    : QWidget(parent), m_doc(doc), m_settings(settings), m_gate(gate),
      m_menuFont(QApplication::font("QMenu")),
      m_pSmallImages(std::make_unique<CNavImageList>(CNavImageList::kSmallSize)),
      m_pLargeImages(std::make_unique<CNavImageList>(CNavImageList::kLargeSize))
{
    setObjectName(QStringLiteral("NavigationBar"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, NavShadowColor());
    setPalette(palette);
    // Needed before the first MakeGroup, which takes it off the stored height to size the list.
    m_nHeaderHeight = CNavGroup::HeaderHeight(m_menuFont);

    // MakeGroup moves top down by the height of the group it made: after groups of 100 and 80 the
    // third one starts at 180.
    int top = 0;
    MakeGroup(IDS_NAV_TRUNK, kTrunkGroupId, kTrunkListId, kNavBarsSection + QStringLiteral("\\Trunk"), top);
    MakeGroup(IDS_COLUMN_INTERCOM, kIntercomGroupId, kIntercomListId,
              kNavBarsSection + QStringLiteral("\\Intercom"), top);
    m_pDiagnostics = MakeGroup(IDS_NAV_DIAGNOSTICS, kDiagnosticsGroupId, kDiagnosticsListId,
                               kNavBarsSection + QStringLiteral("\\Diagnostic"), top);
    if (m_settings.EnableAlphaPalette) {
        const QString section = kNavBarsSection + QStringLiteral("\\AlphaPalette");
        const int height = CNavGroup::ReadStoredHeight(section, m_nHeaderHeight);
        m_pPalette = new CNavPaletteGroup(m_doc, m_settings, this);
        m_pPalette->setFont(m_menuFont);
        // The palette gets its whole stored height, since its Create takes off the header and
        // choosers itself; MakeGroup passes 0 and sizes the list instead.
        m_pPalette->Create(vm::LoadString(IDS_NAV_ALPHA_PALETTE), QRect(0, top, width(), height),
                           kPaletteGroupId, section);
        AppendGroup(m_pPalette);
    }
    // Connected after the groups exist, so an update finds the whole chain.
    connect(&m_doc, &CVelmorantDoc::UpdateAllViews, this, &CVelmorantNavView::OnUpdate);
    RecalcLayout();
}

void CVelmorantNavView::StoreWidth()
{
    // A bar hidden by the user had its width stored when it was hidden; one never shown has none.
    if (!m_bShown || isHidden() || width() <= 0)
        return;
    // A width of 120 is stored as 160, one of 240 as it is.
    const int stored = std::max(width(), kMinStoredWidth);
    m_settings.NavBarWidth = stored;
    CProfile& profile = CProfile::Instance();
    // Written only when it differs. A missing entry reads as -1, which no stored width can equal,
    // so it is written too.
    if (profile.GetProfileInt(kNavBarsSection, QStringLiteral("Width"), -1) != stored)
        profile.WriteProfileInt(kNavBarsSection, QStringLiteral("Width"), stored);
}

// Deleting the groups here keeps them from outliving the image lists their icon lists were created
// with: QWidget would delete remaining children only after the members of this class are gone.
CVelmorantNavView::~CVelmorantNavView()
{
    // The groups go in chain order, each leaving the chain as it goes.
    for (CNavGroup* group = m_pFirst; group;) {
        // Read before the delete, as the group cannot be asked afterwards.
        CNavGroup* next = group->GetNextGroup();
        delete group;
        group = next;
    }
}

CNavList* CVelmorantNavView::MakeGroup(unsigned int nCaption, int nGroupId, int nListId,
                                       const QString& section, int& top)
{
    const int height = CNavGroup::ReadStoredHeight(section, m_nHeaderHeight);
    auto* group = new CNavGroup(this);
    group->setFont(m_menuFont);
    group->Create(nCaption, QRect(0, top, width(), 0), nGroupId, section);
    auto* list = new CNavList(*m_pSmallImages, *m_pLargeImages);
    list->setObjectName(QStringLiteral("NavList%1").arg(nListId));
    // With a stored height of 150 and a header of 22 the list starts 128 high.
    list->Create(QRect(0, 0, width(), height - m_nHeaderHeight), nListId, section);
    // Both callbacks capture the view, so the list must not outlive it.
    list->SetCommandQuery([this](unsigned int nID) { return IsCommandAllowed(nID); });
    list->SetCommandSink([this](unsigned int nID) { SendCommand(nID); });
    m_lists.push_back(list);
    if (nListId == kTrunkListId) {
        for (const NavItem& item : kTrunkItems)
            list->InsertItem(vm::LoadString(item.nText), item.nCommand, item.nImage);
    } else if (nListId == kIntercomListId) {
        for (const NavItem& item : kIntercomItems)
            list->InsertItem(vm::LoadString(item.nText), item.nCommand, item.nImage);
    }
    group->AddChild(list, true);
    if (nListId == kDiagnosticsListId) {
        // Set here, before the constructor receives the return value, because RefillDiagnostics
        // does nothing while this pointer is null.
        m_pDiagnostics = list;
        RefillDiagnostics();
    } else {
        list->Arrange();
    }
    AppendGroup(group);
    top += group->GetCurrentHeight();
    return list;
}

void CVelmorantNavView::AppendGroup(CNavGroup* group)
{
    // The first group is linked after null. The order of these calls is the order on screen, and
    // the group appended last is the one that RecalcLayout stretches.
    group->LinkAfter(m_pLast);
    if (!m_pFirst)
        m_pFirst = group;
    m_pLast = group;
    connect(group, &CNavGroup::FocusPassed, this, &CVelmorantNavView::PassFocus);
}

std::vector<CNavGroup*> CVelmorantNavView::GetGroups() const
{
    std::vector<CNavGroup*> groups;
    for (CNavGroup* group = m_pFirst; group; group = group->GetNextGroup())
        groups.push_back(group);
    return groups;
}

// Returns null for an unknown id. The palette is not found here either, since m_lists holds only
// what MakeGroup created.
CNavList* CVelmorantNavView::GetList(int nListId) const
{
    for (CNavList* list : m_lists)
        if (list->GetDlgCtrlID() == nListId)
            return list;
    return nullptr;
}

void CVelmorantNavView::RefillDiagnostics()
{
    if (!m_pDiagnostics)
        return;
    // Emptying the list first keeps the order fixed and avoids duplicates. With both settings off,
    // only the status and log file items remain.
    m_pDiagnostics->DeleteAllItems();
    m_pDiagnostics->InsertItem(vm::LoadString(IDS_NAV_KY_STATUS), ID_DIAGNOSTICS_STATUS, 10);
    if (m_settings.AllowCommandLineProtocol)
        m_pDiagnostics->InsertItem(vm::LoadString(IDS_NAV_COMMAND_LINE), ID_DIAGNOSTICS_COMMAND_LINE_PROTOCOL,
                                   11);
    if (m_settings.AllowMemoryPeek)
        m_pDiagnostics->InsertItem(vm::LoadString(IDS_NAV_EXAMINE_MEMORY), ID_DIAGNOSTICS_EXAMINE_MEMORY, 12);
    m_pDiagnostics->InsertItem(vm::LoadString(IDS_NAV_VIEW_LOG_FILE), ID_DIAGNOSTICS_VIEW_LOG_FILE, 13);
    m_pDiagnostics->Arrange();
}

void CVelmorantNavView::RecalcLayout()
{
    if (height() < 1)
        return;
    int top = 0;
    for (CNavGroup* group = m_pFirst; group; group = group->GetNextGroup()) {
        // In a bar 600 high, with three groups of 100 above it, the last group gets 300.
        const int h = group == m_pLast ? height() - top : group->GetCurrentHeight();
        group->SetBounds(top, width(), h);
        // Moves on by the height the group reports after SetBounds, not by the height it was
        // offered.
        top += group->GetCurrentHeight();
    }
}

void CVelmorantNavView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Never cleared again; StoreWidth uses it to tell a bar that was once on screen from one that
    // still has its initial size.
    m_bShown = true;
}

void CVelmorantNavView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    RecalcLayout();
}

void CVelmorantNavView::OnUpdate(QObject* /*sender*/, int hint, qint64 value)
{
    // Handled before the palette test, because the Diagnostics list follows the settings even in a
    // bar without a palette.
    if (hint == HINT_REBUILD)
        RefillDiagnostics();
    if (!m_pPalette)
        return;
    // The meaning of value depends on the hint: the alpha's key for a set or removed alpha, the
    // name category for MT_GET_NAMES. Only a rebuild or a loaded file refills the types; the other
    // refills touch the intercoms and the grid.
    if (hint == HINT_REBUILD || hint == HINT_FILE_LOADED)
        m_pPalette->RefillChoosers(true);
    else if (hint == HINT_ALPHAS_LOADED)
        m_pPalette->RefillChoosers(false);
    else if (hint == HINT_ALPHA_SET)
        m_pPalette->OnAlphaSet(static_cast<std::uint32_t>(value));
    else if (hint == HINT_ALPHA_REMOVED)
        m_pPalette->OnAlphaRemoved(static_cast<std::uint32_t>(value));
    else if (hint == static_cast<int>(MT_GET_NAMES) && value == kIntercomNamesCategory)
        m_pPalette->RefillChoosers(false);
}

bool CVelmorantNavView::IsCommandAllowed(unsigned int nID) const
{
    // A missing gate, or one that gives no answer on the enabled state, counts as disabled.
    return m_gate && m_gate->Evaluate(nID).Enabled().value_or(false);
}

void CVelmorantNavView::SendCommand(unsigned int nID)
{
    if (m_gate)
        m_gate->PostCommand(nID);
}

void CVelmorantNavView::PassFocus()
{
    // Calling an empty std::function would throw, so without a target the focus request is
    // dropped.
    if (m_focusTarget)
        m_focusTarget();
}

quint32 CVelmorantNavView::OnHelpHitTest(const QPoint& pos) const
{
    // Hidden groups are skipped. A point on the intercom group gives HID_BASE_RESOURCE + 32813; 0
    // means that no group lies there.
    for (CNavGroup* group = m_pFirst; group; group = group->GetNextGroup())
        if (group->isVisible() && group->geometry().contains(pos))
            return HID_BASE_RESOURCE + static_cast<quint32>(group->GetDlgCtrlID());
    return 0;
}
