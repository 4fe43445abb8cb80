/*
 * Turns input in the unit and address fields into document hints and shows the address that comes
 * back. A typed or spun address goes out as HINT_MEMORY_ADDRESS; the grid records it in the shared
 * history and sends HINT_REFRESH, on which this pane reads the current entry into its field.
 * m_bUpdating is set while the code itself changes a field, so that such a change is not sent out
 * again. On a unit change the old unit's edits are settled before the data manager switches.
 */
#include "tools/memory/memoryfilterview.h"

#include "link/datamgr.h"
#include "model/context.h"
#include "model/hints.h"
#include "model/velmorantdoc.h"
#include "platform/stringtable.h"
#include "platform/ui/commands.h"
#include "shell/screenhost.h"
#include "shell/velmorantapp.h"
#include "tools/memory/memoryhistory.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <algorithm>

namespace {

// These numbers are both the data of the list items and the units passed to the data manager.
constexpr int kUnitActive = 0;
constexpr int kUnitStandby = 1;

} // namespace

CMemoryFilterView::CMemoryFilterView(const ScreenViewArgs& args)
    : CVelmorantFilterView(args), m_host(args.host), m_doc(args.doc), m_dataMgr(args.dataMgr),
      m_nKind(args.kind), m_unit(this)
{
    setObjectName(QStringLiteral("memoryFilterView"));
    // Held until the constructor ends, so commands raised by setting up the fields are not taken
    // for the user's input.
    const QScopedValueRollback updating(m_bUpdating, true);

    CCoolEdit& address = Field();
    address.m_bExpanded = true;
    address.m_nMode = CEM_NUMBER;
    address.m_bNumeric = true;
    address.m_bHex = true;
    address.m_bEditable = true;
    address.m_bSpin = true;
    address.m_nMin = 0;
    address.m_nMax = 0xFFFFFFFFu;
    address.m_nStep = kPageStep;
    address.SetPopupAnchor(CEP_DROPDOWN, CEC_BOTTOMRIGHT, CEC_TOPRIGHT);
    address.RecalcLayout();

    m_unit.m_bFlat = true;
    m_unit.m_nPartOrder = {CEP_EXPAND, CEP_VALUE, CEP_PREV, CEP_DROPDOWN};
    m_unit.m_bExpanded = true;
    m_unit.SetPopupAnchor(CEP_DROPDOWN, CEC_BOTTOMRIGHT, CEC_TOPRIGHT);
    m_unit.Create(QRect(), this, kUnitFieldId);
    if (const CVelmorantApp* app = theApp())
        m_unit.setFont(app->GetAppFont());
    m_unit.SetListMode(true);
    m_unit.SetCaption(vm::LoadString(IDS_MEMORY_UNIT_CAPTION));
    // The list is filled once, so a partner that becomes reachable later is offered only by a new
    // pane.
    if (CPopupList* list = m_unit.GetPopupList()) {
        list->setHeaderLabels({vm::LoadString(IDS_MEMORY_UNIT_COLUMN)});
        list->AddItem(vm::LoadString(IDS_MEMORY_UNIT_ACTIVE), kUnitActive);
        // Asked for through a link that does not reach it, the partner's memory would be the
        // connected unit's.
        if (m_dataMgr.IsMemoryUnitReachable(kUnitStandby))
            list->AddItem(vm::LoadString(IDS_MEMORY_UNIT_STANDBY), kUnitStandby);
    }
    m_unit.SetCurSel(0);

    // Both fields share one handler, which tells them apart by their ids.
    connect(&address, &CCoolEdit::Command, this, &CMemoryFilterView::OnFieldCommand);
    connect(&m_unit, &CCoolEdit::Command, this, &CMemoryFilterView::OnFieldCommand);
    connect(&m_doc, &CVelmorantDoc::UpdateAllViews, this,
            [this](QObject* sender, int hint, qint64 value) { OnUpdate(sender, hint, value); });
    LayOut();
}

CMemoryFilterView::~CMemoryFilterView()
{
    // The selected unit is kept in the data manager and would outlast this pane, while a new pane
    // starts by showing Active.
    m_dataMgr.SelectMemoryUnit(kUnitActive);
}

std::unique_ptr<QWidget> CMemoryFilterView::Create(const ScreenViewArgs& args)
{
    return std::make_unique<CMemoryFilterView>(args);
}

void CMemoryFilterView::OnInitialUpdate()
{
    CVelmorantFilterView::OnInitialUpdate();
    // Fills the address field at the start, as no hint may have arrived yet; without a context it
    // shows 0.
    OnUpdate(this, HINT_REFRESH, 0);
}

void CMemoryFilterView::ShowAddress(std::uint32_t address)
{
    // Without the guard a change made here could go out as a new address, be answered with a
    // refresh and come back to this method.
    const QScopedValueRollback updating(m_bUpdating, true);
    CCoolEdit& field = Field();
    field.m_nMin = 0;
    field.m_nMax = 0xFFFFFFFFu;
    // The field starts with no value, which reads as 0xFFFFFFFF: that address needs another first
    // so that its text is written.
    if (field.GetValueText().isEmpty())
        field.SetValue(address == 0 ? 1 : 0);
    field.SetValue(address);
    field.update();
}

void CMemoryFilterView::OnUpdate(QObject* sender, int hint, qint64 value)
{
    CVelmorantFilterView::OnUpdate(sender, hint, value);
    // Other hints, including the two this pane sends, do not touch the address field.
    if (hint != HINT_REFRESH)
        return;
    CContext* context = m_host.GetContext(m_nKind);
    ShowAddress(context ? CMemoryGotoHistory(*context).GetCurrentAddress() : 0);
}

void CMemoryFilterView::OnFieldCommand(int nId, int nCode)
{
    if (m_bUpdating)
        return;
    if (nId == kAddressFieldId && nCode == EN_CHANGE) {
        Q_EMIT m_doc.UpdateAllViews(this, HINT_MEMORY_ADDRESS, static_cast<qint64>(Field().GetValue()));
        return;
    }
    if (nId != kUnitFieldId || nCode != CBN_SELENDOK)
        return;
    // The edits of the unit shown so far are settled before the other unit is shown.
    Q_EMIT m_doc.UpdateAllViews(this, HINT_MEMORY_UNIT_CHANGING, 0);
    // The choice is read before the switch and put back after it, under the guard so that putting
    // it back does not count as a second choice.
    const int item = m_unit.GetCurSel();
    // Comes after the hint above, because the change marks the grid looks at are those of the
    // selected unit.
    m_dataMgr.SelectMemoryUnit(m_unit.GetCurSelData());
    {
        const QScopedValueRollback updating(m_bUpdating, true);
        m_unit.SetCurSel(item);
    }
    // The address is sent again though it is the same, so that the grid asks the new unit for its
    // bytes. It is the field's address, not one the grid was stepped to.
    Q_EMIT m_doc.UpdateAllViews(this, HINT_MEMORY_ADDRESS, static_cast<qint64>(Field().GetValue()));
    LayOut();
}

bool CMemoryFilterView::OnCmdMsg(unsigned int nID)
{
    if (nID != ID_FILTER_GO)
        return CVelmorantFilterView::OnCmdMsg(nID);
    ClickIntoAddress();
    return true;
}

void CMemoryFilterView::ClickIntoAddress()
{
    CCoolEdit& field = Field();
    const QRect value = field.GetPartRect(CEP_VALUE);
    // Without a visible value part there is no point to click on.
    if (value.isEmpty())
        return;
    const QPointF at = value.center();
    const QPointF global = field.mapToGlobal(at);
    // A press and a release at the middle of the value let the field start editing as it does for
    // a real click. sendEvent returns only after the event is handled, so events on the stack are
    // enough.
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&field, &press);
    // No button is given as held, since a release reports the state after the button is up.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&field, &release);
}

void CMemoryFilterView::LayOut()
{
    // The buttons are as wide as half the field is high: the parts are measured at the pane's height.
    m_unit.setGeometry(0, 0, m_unit.width(), height());
    m_unit.RecalcLayout();
    // The unit field gets its wish up to the pane's width. With a hint of 120, a pane of 300
    // leaves 180 for the address; a pane of 80 leaves it nothing.
    const int unitWidth = std::min(m_unit.sizeHint().width(), width());
    m_unit.setGeometry(0, 0, unitWidth, height());
    m_unit.RecalcLayout();
    m_unit.update();
    Field().setGeometry(unitWidth, 0, std::max(width() - unitWidth, 0), height());
    Field().RecalcLayout();
    Field().update();
}

void CMemoryFilterView::resizeEvent(QResizeEvent* event)
{
    CVelmorantFilterView::resizeEvent(event);
    // Comes after the base class so that this division of the pane is the one that stands.
    LayOut();
}
