/*
 * Shows and edits the two filter words of the current screen's context through two drop-down
 * fields placed side by side. A user's choice travels from a field's Command signal to
 * OnIntercomChange or OnTypeChange, which write the word into the context and broadcast a refresh
 * with this pane as sender. Changes made elsewhere arrive in OnUpdate, which selects again from
 * the context and, for new names, refills the intercom list first. m_bUpdating is set around
 * selections made by code, so that the change handlers ignore them.
 */
#include "screens/intercoms/icomalphafilterview.h"

#include "link/catalogue/namesel.h"
#include "link/msgtypes.h"
#include "model/context.h"
#include "model/hints.h"
#include "model/velmorantdoc.h"
#include "platform/stringtable.h"
#include "platform/ui/commands.h"
#include "shell/screenhost.h"
#include "shell/velmorantapp.h"

#include <QResizeEvent>
#include <algorithm>

CIcomAlphaFilterView::CIcomAlphaFilterView(const ScreenViewArgs& args)
    : CVelmorantFilterView(args), m_host(args.host), m_doc(args.doc), m_typeField(this)
{
    setObjectName(QStringLiteral("intercomAlphaFilterView"));
    ConfigureField(m_typeField);
    m_typeField.SetCaption(vm::LoadString(IDS_ALPHA_FILTER_SHOWING));
    // The caption and the parts are set before this call because the first rectangle comes from
    // sizeHint().
    m_typeField.Create(QRect(QPoint(0, 0), m_typeField.sizeHint()), this, kTypeFieldId);
    m_typeField.setObjectName(QStringLiteral("alphaTypeField"));
    ConfigureField(Field());
    Field().setObjectName(QStringLiteral("alphaIntercomField"));

    const auto onCommand = [this](int nId, int nCode) {
        if (nCode == CBN_SELENDOK) {
            if (nId == kFieldId)
                OnIntercomChange();
            else if (nId == kTypeFieldId)
                OnTypeChange();
        } else if (nCode == EN_CHANGE) {
            // A new value text changes the fields' natural widths.
            Layout();
        }
    };
    connect(&Field(), &CCoolEdit::Command, this, onCommand);
    connect(&m_typeField, &CCoolEdit::Command, this, onCommand);
    // The pane also receives the updates it sends itself; OnUpdate tells them apart by the sender.
    connect(&m_doc, &CVelmorantDoc::UpdateAllViews, this,
            [this](QObject* sender, int hint, qint64 value) { OnUpdate(sender, hint, value); });
    Layout();
}

CIcomAlphaFilterView::~CIcomAlphaFilterView() = default;

std::unique_ptr<QWidget> CIcomAlphaFilterView::Create(const ScreenViewArgs& args)
{
    return std::make_unique<CIcomAlphaFilterView>(args);
}

void CIcomAlphaFilterView::ConfigureField(CCoolEdit& field)
{
    field.m_bCanExpand = true;
    field.m_bFlat = true;
    field.m_nPartOrder = {CEP_EXPAND, CEP_VALUE, CEP_PREV, CEP_DROPDOWN};
    field.m_nValueWidth = -1;
    field.m_bExpanded = true;
    field.SetListMode(false);
    if (const CVelmorantApp* app = theApp())
        field.setFont(app->GetAppFont());
    field.RecalcLayout();
    field.SetPopupAnchor(CEP_DROPDOWN, CEC_BOTTOMRIGHT, CEC_TOPRIGHT);
}

void CIcomAlphaFilterView::SetCaption(const QString& title)
{
    CVelmorantFilterView::SetCaption(title);
    Layout();
}

CContext* CIcomAlphaFilterView::CurrentContext() const
{
    // The screen number is checked against NUM_VIEWS before it is used to look up a context. With
    // no context the lists select -1, and a user's choice is dropped without a broadcast.
    const int kind = m_host.GetCurrentScreen();
    return kind >= 0 && kind < NUM_VIEWS ? m_host.GetContext(kind) : nullptr;
}

qint32 CIcomAlphaFilterView::ChosenData(const CCoolEdit& field)
{
    // The item count is tested first, so an empty list yields -1, the same value as "all", and the
    // filter stays open.
    const CPopupList* list = field.GetPopupList();
    return list && list->GetItemCount() > 0 ? field.GetCurSelData() : -1;
}

// --- Lists ---

void CIcomAlphaFilterView::FillIntercomList()
{
    CPopupList* list = Field().GetPopupList();
    if (!list)
        return;
    list->DeleteAllItems();
    for (const FillRow& row : m_doc.FillIntercomList(true).rows)
        list->AddItem(row.text, row.data);
}

void CIcomAlphaFilterView::FillTypeList()
{
    CPopupList* list = m_typeField.GetPopupList();
    if (!list)
        return;
    list->DeleteAllItems();
    for (const FillRow& row : m_doc.FillTypeList(true).rows)
        list->AddItem(row.text, row.data);
}

void CIcomAlphaFilterView::SelectFromContext(bool bIntercom, bool bType)
{
    const CContext* context = CurrentContext();
    // The old flag is put back instead of plain false, so a call made inside an already guarded
    // section does not lift that guard early.
    const bool wasUpdating = m_bUpdating;
    m_bUpdating = true;
    if (bIntercom)
        Field().SelectItemByData(context ? context->m_state[0] : -1);
    if (bType)
        m_typeField.SelectItemByData(context ? context->m_state[1] : -1);
    m_bUpdating = wasUpdating;
    Field().update();
    m_typeField.update();
}

void CIcomAlphaFilterView::OnInitialUpdate()
{
    CVelmorantFilterView::OnInitialUpdate();
    Field().setAttribute(Qt::WA_AlwaysShowToolTips, true);
    m_typeField.setAttribute(Qt::WA_AlwaysShowToolTips, true);
    FillIntercomList();
    FillTypeList();
    // The selection is found by item data, so it has to follow both fills.
    SelectFromContext(true, true);
    Layout();
}

void CIcomAlphaFilterView::OnUpdate(QObject* sender, int hint, qint64 value)
{
    // The pane's own change: its list, which may be closing from the click, stays as it is.
    if (sender == this)
        return;
    if (hint == HINT_REFRESH || hint == HINT_REBUILD ||
        (hint == static_cast<int>(MT_GET_NAMES) && value == kNameCategoryIntercoms)) {
        // Refilling deletes the items and with them the selection, so word 0 is selected again.
        // The type list is not refilled here and keeps its selection, hence false for bType.
        FillIntercomList();
        SelectFromContext(true, false);
        Layout();
    } else if (hint == HINT_SELECTION) {
        // A jump chose the filter: the type list shows the type the screen now filters by too.
        SelectFromContext(true, true);
        Layout();
    }
}

// --- Choices ---

void CIcomAlphaFilterView::OnIntercomChange()
{
    if (m_bUpdating)
        return;
    CContext* context = CurrentContext();
    if (!context)
        return;
    // The data is read once, before the broadcast, because the views that react may change the
    // context or the fields. Choosing the item with data 3 stores 3 in word 0.
    const qint32 data = ChosenData(Field());
    context->m_state[0] = data;
    m_doc.UpdateAllViews(this, HINT_REFRESH, 0);
    const bool wasUpdating = m_bUpdating;
    m_bUpdating = true;
    // OnUpdate skips this pane's own broadcast, so the field is set to the saved choice here, with
    // the flag raised to keep this handler from running again.
    Field().SelectItemByData(data);
    m_bUpdating = wasUpdating;
    Layout();
}

void CIcomAlphaFilterView::OnTypeChange()
{
    if (m_bUpdating)
        return;
    CContext* context = CurrentContext();
    if (!context)
        return;
    // Word 0 is left alone, so the type narrows the chosen intercom further instead of replacing
    // that filter.
    context->m_state[1] = ChosenData(m_typeField);
    m_doc.UpdateAllViews(this, HINT_REFRESH, 0);
    Layout();
}

// --- Layout ---

void CIcomAlphaFilterView::Layout()
{
    CCoolEdit& icom = Field();
    int natural = 0;
    for (const int part : {CEP_EXPAND, CEP_VALUE, CEP_DROPDOWN, CEP_NEXT})
        natural += icom.GetPartRect(part).width();
    // The intercom field takes precedence when space is short. In a pane 300 wide, parts adding up
    // to 180 leave 120 for the type field; parts adding up to 350 are cut to 300 and leave it 0.
    natural = std::min(natural, width());
    icom.setGeometry(0, 0, natural, height());
    m_typeField.setGeometry(natural, 0, std::max(width() - natural, 0), height());
    icom.update();
    m_typeField.update();
}

void CIcomAlphaFilterView::resizeEvent(QResizeEvent* event)
{
    CVelmorantFilterView::resizeEvent(event);
    Layout();
}

// --- Commands ---

bool CIcomAlphaFilterView::HasCmdHandler(unsigned int nID)
{
    return nID == ID_ITEM_ACTIVATE || CVelmorantFilterView::HasCmdHandler(nID);
}

bool CIcomAlphaFilterView::OnUpdateCmdUI(CCmdUI& ui)
{
    if (ui.m_nID == ID_ITEM_ACTIVATE) {
        // An empty rectangle means the field shows no drop-down button, so there is nothing for
        // the command to open.
        ui.Enable(!m_typeField.GetPartRect(CEP_DROPDOWN).isEmpty());
        return true;
    }
    if (ui.m_nID == ID_FILTER_GO) {
        ui.Enable(!Field().GetPartRect(CEP_DROPDOWN).isEmpty());
        return true;
    }
    return CVelmorantFilterView::OnUpdateCmdUI(ui);
}

bool CIcomAlphaFilterView::OnCmdMsg(unsigned int nID)
{
    if (nID == ID_ITEM_ACTIVATE) {
        // Ctrl+Shift+Enter opens the type list, as Ctrl+Enter opens the intercom list.
        ClickDropDown(m_typeField);
        return true;
    }
    return CVelmorantFilterView::OnCmdMsg(nID);
}

quint32 CIcomAlphaFilterView::OnHelpHitTest(const QPoint& pos) const
{
    if (m_typeField.isVisible() && m_typeField.geometry().contains(pos))
        return static_cast<quint32>(kTypeFieldId) + (GetScreenHelpId() << 16);
    return CVelmorantFilterView::OnHelpHitTest(pos);
}
