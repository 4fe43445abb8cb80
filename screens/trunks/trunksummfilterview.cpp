/*
 * Ties an intercom drop-down to word 0 of the current screen's context. The word is the entry's
 * data plus one, so word 0 stands for the entry with data -1 and word 5 for intercom 4. A choice
 * goes through OnIntercomChange into the word and out as a refresh hint with this pane as sender,
 * which its own OnUpdate ignores. Hints from other senders refill the list or select the entry
 * again, with m_bUpdating set so that field commands are not taken for choices.
 */
#include "screens/trunks/trunksummfilterview.h"

#include "link/msgtypes.h"
#include "model/context.h"
#include "model/hints.h"
#include "model/velmorantdoc.h"
#include "shell/screenhost.h"

CTrunkSummFilterView::CTrunkSummFilterView(const ScreenViewArgs& args)
    : CVelmorantFilterView(args), m_host(args.host), m_doc(args.doc)
{
    setObjectName(QStringLiteral("trunkSummFilterView"));
    CCoolEdit& field = Field();
    field.m_bCanExpand = true;
    field.m_bFlat = true;
    field.m_nPartOrder = {CEP_EXPAND, CEP_VALUE, CEP_PREV, CEP_DROPDOWN};
    field.SetPopupAnchor(CEP_DROPDOWN, CEC_BOTTOMRIGHT, CEC_TOPRIGHT);
    field.m_bExpanded = true;
    field.SetListMode(true);
    field.RecalcLayout();
    connect(&field, &CCoolEdit::Command, this, [this](int nId, int nCode) {
        if (nId == kFieldId && nCode == CBN_SELENDOK)
            OnIntercomChange();
    });
    connect(&m_doc, &CVelmorantDoc::UpdateAllViews, this,
            [this](QObject* sender, int hint, qint64 value) { OnUpdate(sender, hint, value); });
}

CTrunkSummFilterView::~CTrunkSummFilterView() = default;

std::unique_ptr<QWidget> CTrunkSummFilterView::Create(const ScreenViewArgs& args)
{
    return std::make_unique<CTrunkSummFilterView>(args);
}

// The upper bound is inclusive because of the shift by one: with 24 intercoms, word 24 is kept and
// means intercom 23, while 25 falls back to 0.
int CTrunkSummFilterView::FilterWord(int word, int nIntercoms)
{
    return word < 0 || word > nIntercoms ? 0 : word;
}

void CTrunkSummFilterView::OnInitialUpdate()
{
    CVelmorantFilterView::OnInitialUpdate();
    Field().setAttribute(Qt::WA_AlwaysShowToolTips, true);
    m_bUpdating = true;
    FillIntercomList();
    m_bUpdating = false;
    // The sender is null because OnUpdate would drop a call that names this pane.
    OnUpdate(nullptr, HINT_SELECTION, 0);
}

void CTrunkSummFilterView::FillIntercomList()
{
    CPopupList* list = Field().GetPopupList();
    if (!list)
        return;
    // Read before the list is emptied, so that the same intercom can be selected again by its data
    // even if its position has changed.
    const qint32 selected = Field().GetCurSelData();
    list->DeleteAllItems();
    const FillRows rows = m_doc.FillIntercomList(true);
    for (const FillRow& row : rows.rows)
        list->AddItem(row.text, row.data);
    if (list->GetItemCount() > 0)
        Field().SelectItemByData(selected);
}

void CTrunkSummFilterView::SelectCurrent()
{
    const int kind = m_host.GetCurrentScreen();
    const CContext* context = m_host.GetContext(kind);
    // Without a context the result is the same as for word 0.
    int data = -1;
    if (context)
        data = FilterWord(context->m_state[0], m_doc.GetObjectCount(OBJ_INTERCOM)) - 1;
    Field().SelectItemByData(data);
    Field().update();
}

void CTrunkSummFilterView::OnUpdate(QObject* sender, int hint, qint64 value)
{
    // The pane's own change: its list, which may be closing from the click, stays as it is.
    if (sender == this)
        return;
    // Restoring the earlier value, not plain false, keeps the guard up when this runs inside
    // another update.
    const bool wasUpdating = m_bUpdating;
    m_bUpdating = true;
    if (hint == HINT_REFRESH || hint == HINT_REBUILD || (hint == MT_GET_NAMES && value == 7)) {
        FillIntercomList();
    } else if (hint == HINT_SELECTION) {
        SelectCurrent();
    }
    m_bUpdating = wasUpdating;
}

void CTrunkSummFilterView::OnIntercomChange()
{
    if (m_bUpdating)
        return;
    CContext* context = m_host.GetContext(m_host.GetCurrentScreen());
    if (!context)
        return;
    // An empty list has no entry to read, so it counts as word 0.
    const int word = Field().GetPopupList() && Field().GetPopupList()->GetItemCount() > 0
                         ? Field().GetCurSelData() + 1
                         : 0;
    // Choosing the current entry again adds no history and causes no refresh.
    if (word == context->m_state[0])
        return;
    m_host.PushHistory(*context);
    context->m_state[0] = word;
    m_doc.UpdateAllViews(this, HINT_REFRESH, 0);
}
