/*
 * Fills a pane with a single field and answers one command, ID_FILTER_GO, by sending the field the
 * mouse events of a click on its drop-down button. The three command methods test for the same id,
 * so they must be changed together. Help requests combine the id of the child under the point with
 * the help id of the host's active grid view. Document updates are ignored here and left to
 * overrides.
 */
#include "screens/filter/velmorantfilterview.h"

#include "platform/ui/commands.h"
#include "shell/screenhost.h"
#include "shell/velmorantapp.h"

#include <QApplication>
#include <QMouseEvent>

CVelmorantFilterView::CVelmorantFilterView(IScreenHost* host, QWidget* parent)
    : QWidget(parent), m_pHost(host), m_field(this)
{
    // A flat field with no expanding by a caption click: caption, value, spin buttons, drop-down.
    m_field.m_bCanExpand = false;
    m_field.RecalcLayout();
    m_field.m_bFlat = true;
    m_field.RecalcLayout();
    m_field.m_nPartOrder = {CEP_EXPAND, CEP_VALUE, CEP_PREV, CEP_DROPDOWN};
    m_field.RecalcLayout();
    m_field.Create(rect(), this, kFieldId);
    if (const CVelmorantApp* app = theApp())
        m_field.setFont(app->GetAppFont());
}

// m_pHost keeps the bare address of args.host, so the host must outlive the view.
CVelmorantFilterView::CVelmorantFilterView(const ScreenViewArgs& args) : CVelmorantFilterView(&args.host) {}

// The field is both a member and a child widget. Members are destroyed before the QWidget base, so
// the field has left the child list by the time the base deletes its children.
CVelmorantFilterView::~CVelmorantFilterView() = default;

std::unique_ptr<QWidget> CVelmorantFilterView::Create(const ScreenViewArgs& args)
{
    return std::make_unique<CVelmorantFilterView>(args);
}

void CVelmorantFilterView::OnUpdate(QObject* sender, int hint, qint64 value)
{
    Q_UNUSED(sender);
    Q_UNUSED(hint);
    Q_UNUSED(value);
}

void CVelmorantFilterView::SetCaption(const QString& title)
{
    m_field.SetCaption(title);
    m_field.update();
}

QString CVelmorantFilterView::GetDescription() const
{
    QString text = m_field.m_bExpanded ? m_field.m_strExpandedCaption : m_field.m_strCollapsedCaption;
    if (m_field.m_bExpanded && !m_field.GetValueText().isEmpty()) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += m_field.GetValueText();
    }
    return text;
}

bool CVelmorantFilterView::HasCmdHandler(unsigned int nID)
{
    return nID == ID_FILTER_GO;
}

bool CVelmorantFilterView::OnUpdateCmdUI(CCmdUI& ui)
{
    if (ui.m_nID != ID_FILTER_GO)
        return false;
    ui.Enable(true);
    return true;
}

bool CVelmorantFilterView::OnCmdMsg(unsigned int nID)
{
    if (nID != ID_FILTER_GO)
        return false;
    OnFilterGo();
    return true;
}

void CVelmorantFilterView::OnFilterGo()
{
    ClickDropDown(m_field);
}

void CVelmorantFilterView::ClickDropDown(CCoolEdit& field)
{
    const QRect button = field.GetPartRect(CEP_DROPDOWN);
    if (button.isEmpty())
        return;
    // One pixel inside the corner, so that the field's own hit test lands on the button.
    const QPointF at = button.topLeft() + QPoint(1, 1);
    const QPointF global = field.mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent returns only after the field has handled the event, which keeps press, release and
    // leave in order and lets the events live on the stack.
    QApplication::sendEvent(&field, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&field, &release);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&field, &leave);
}

quint32 CVelmorantFilterView::GetScreenHelpId() const
{
    if (!m_pHost)
        return 0;
    // A missing active view and one that is not a grid both end as a null pointer here, and so as
    // 0.
    const auto* grid = dynamic_cast<const CVelmorantGridView*>(m_pHost->GetActiveView());
    return grid ? grid->GetHelpId() : 0;
}

quint32 CVelmorantFilterView::OnHelpHitTest(const QPoint& pos) const
{
    for (const QObject* child : children()) {
        const auto* widget = qobject_cast<const QWidget*>(child);
        if (!widget || !widget->isVisible() || !widget->geometry().contains(pos))
            continue;
        const quint32 id = widget == &m_field ? static_cast<quint32>(kFieldId) : 0u;
        // The screen's id goes into the high 16 bits and the child's into the low ones: screen id
        // 5 over the field gives 5 * 65536 + 1004 = 328684.
        return id + (GetScreenHelpId() << 16);
    }
    return 0;
}

void CVelmorantFilterView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_field.setGeometry(rect());
    m_field.update();
}
