/*
 * Keeps the field's chosen entry and word 0 of the current screen's context in step. A choice in
 * the list or a step command puts the context on the history, writes the new trunk into the word
 * and announces it through the document. OnUpdate does not look at the sender, so this pane also
 * answers its own announcements: the refresh and rebuild hints refill the list, and the selection
 * hint looks the word up in it. While either runs, m_bUpdating keeps field commands from being
 * taken for a user's choice.
 */
#include "screens/trunks/trunknumbfilterview.h"

#include "model/context.h"
#include "model/hints.h"
#include "model/keyvaroconfig.h"
#include "model/velmorantdoc.h"
#include "platform/settings.h"
#include "platform/ui/commands.h"
#include "shell/screenhost.h"

#include <QScopedValueRollback>
#include <algorithm>

CTrunkNumbFilterView::CTrunkNumbFilterView(const ScreenViewArgs& args)
    : CVelmorantFilterView(args), m_host(args.host), m_doc(args.doc), m_settings(args.settings)
{
    setObjectName(QStringLiteral("trunkNumbFilterView"));
    CCoolEdit& field = Field();
    // The field expands and starts expanded; the list opens below the drop-down button's right edge.
    field.m_bCanExpand = true;
    field.RecalcLayout();
    field.m_bFlat = true;
    field.RecalcLayout();
    field.m_nPartOrder = {CEP_EXPAND, CEP_VALUE, CEP_PREV, CEP_DROPDOWN};
    field.RecalcLayout();
    field.SetPopupAnchor(CEP_DROPDOWN, CEC_BOTTOMRIGHT, CEC_TOPRIGHT);
    field.m_bExpanded = true;
    field.SetListMode(true);
    field.RecalcLayout();
    connect(&field, &CCoolEdit::Command, this, &CTrunkNumbFilterView::OnFieldCommand);
    connect(&m_doc, &CVelmorantDoc::UpdateAllViews, this,
            [this](QObject* sender, int hint, qint64 value) { OnUpdate(sender, hint, value); });
}

CTrunkNumbFilterView::~CTrunkNumbFilterView() = default;

std::unique_ptr<QWidget> CTrunkNumbFilterView::Create(const ScreenViewArgs& args)
{
    return std::make_unique<CTrunkNumbFilterView>(args);
}

void CTrunkNumbFilterView::OnInitialUpdate()
{
    CVelmorantFilterView::OnInitialUpdate();
    // The list must be filled before the selection hint, because SelectCurrentTrunk searches its
    // entries.
    FillTrunkList();
    OnUpdate(this, HINT_SELECTION, 0);
}

// The smallest of the three counts wins: a setting of 40, 32 configured trunks and 64 trunk
// objects give 32, so 31 is the last trunk Step can reach.
int CTrunkNumbFilterView::VisibleTrunkCount() const
{
    return std::min({m_settings.VisibleTrunks, static_cast<int>(theKeyvaroConfig().GetNumTrunks()),
                     m_doc.GetObjectCount(OBJ_TRUNK)});
}

void CTrunkNumbFilterView::FillTrunkList()
{
    const QScopedValueRollback updating(m_bUpdating, true);
    CPopupList* list = Field().GetPopupList();
    if (!list)
        return;
    list->DeleteAllItems();
    for (const FillRow& row : m_doc.FillTrunkList().rows)
        list->AddItem(row.text, row.data);
}

// Finds the entry by its item data, not by its position, so the list need not start at trunk 0 or
// be without gaps. Without a context it looks for trunk 0, and an empty list gives entry -1.
void CTrunkNumbFilterView::SelectCurrentTrunk()
{
    const QScopedValueRollback updating(m_bUpdating, true);
    CContext* context = m_host.GetContext(m_host.GetCurrentScreen());
    int trunk = context ? context->m_state[0] : 0;
    // The entry of that trunk; a word naming no listed trunk shows the first.
    int entry = 0;
    if (const CPopupList* list = Field().GetPopupList()) {
        for (int i = 0; i < list->GetItemCount(); ++i) {
            if (list->GetItemData(i) == trunk) {
                entry = i;
                break;
            }
        }
        if (list->GetItemCount() == 0)
            entry = -1;
    }
    Field().SetCurSel(entry);
    Field().update();
}

void CTrunkNumbFilterView::OnUpdate(QObject* sender, int hint, qint64 value)
{
    Q_UNUSED(sender);
    Q_UNUSED(value);
    switch (hint) {
    case HINT_REFRESH:
    case HINT_REBUILD:
        FillTrunkList();
        break;
    case HINT_SELECTION:
        SelectCurrentTrunk();
        break;
    default:
        break;
    }
}

void CTrunkNumbFilterView::OnFieldCommand(int nId, int nCode)
{
    if (nId != kFieldId || nCode != CBN_SELENDOK || m_bUpdating)
        return;
    CContext* context = m_host.GetContext(m_host.GetCurrentScreen());
    if (!context)
        return;
    // The history call comes before the write, which overwrites the number of the trunk being
    // left.
    m_host.PushHistory(*context);
    context->m_state[0] = Field().GetCurSelData();
    Q_EMIT m_doc.UpdateAllViews(this, HINT_REFRESH, 0);
}

bool CTrunkNumbFilterView::HasCmdHandler(unsigned int nID)
{
    return nID == ID_FILTER_NEXT || nID == ID_FILTER_PREVIOUS || CVelmorantFilterView::HasCmdHandler(nID);
}

bool CTrunkNumbFilterView::OnUpdateCmdUI(CCmdUI& ui)
{
    if (ui.m_nID != ID_FILTER_NEXT && ui.m_nID != ID_FILTER_PREVIOUS)
        return CVelmorantFilterView::OnUpdateCmdUI(ui);
    // The commands stay enabled at the first and last trunk too; there Step simply does nothing.
    ui.Enable(m_host.GetContext(m_host.GetCurrentScreen()) != nullptr);
    return true;
}

bool CTrunkNumbFilterView::OnCmdMsg(unsigned int nID)
{
    if (nID == ID_FILTER_NEXT) {
        Step(1);
        return true;
    }
    if (nID == ID_FILTER_PREVIOUS) {
        Step(-1);
        return true;
    }
    return CVelmorantFilterView::OnCmdMsg(nID);
}

void CTrunkNumbFilterView::Step(int delta)
{
    CContext* context = m_host.GetContext(m_host.GetCurrentScreen());
    if (!context)
        return;
    const int next = context->m_state[0] + delta;
    // The bounds are tested before the history call, so a refused step leaves no history entry.
    // With 32 visible trunks, +1 from 31 gives 32 and is dropped.
    if (next < 0 || next >= VisibleTrunkCount())
        return;
    m_host.PushHistory(*context);
    context->m_state[0] = next;
    Q_EMIT m_doc.UpdateAllViews(this, HINT_SELECTION, 0);
    Q_EMIT m_doc.UpdateAllViews(this, HINT_REFRESH, 0);
}
