/*
 * Turns F1, Shift+F1 and clicks in What's This mode into calls of the help system. Plain F1 goes
 * straight to OnHelp. The other two find a control and a position and pass them to ContextHelpFor,
 * which asks PopupHelpIdFor for an id and falls back to OnHelp on 0. Both OnHelp and
 * PopupHelpIdFor are virtual, so a derived dialog can change the ids and keep this routing.
 */
#include "platform/ui/velmorantdialog.h"

#include "platform/ui/help.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QWhatsThis>

CVelmorantDialog::CVelmorantDialog(unsigned int nIDTemplate, QWidget* parent)
    : QDialog(parent), m_nIDHelp(nIDTemplate)
{}

void CVelmorantDialog::EnterContextHelpMode()
{
    QWhatsThis::enterWhatsThisMode();
}

quint32 CVelmorantDialog::PopupHelpIdFor(QWidget* control, const QPoint& posInDialog) const
{
    Q_UNUSED(posInDialog);
    const QWidget* w = ControlWithContextId(control);
    return w ? DialogControlHelpId(m_nIDHelp, GetContextHelpId(*w)) : 0;
}

void CVelmorantDialog::OnHelp()
{
    CHelp::WinHelp(DialogHelpId(m_nIDHelp), HelpCommand::Context);
}

void CVelmorantDialog::ContextHelpFor(QWidget* control, const QPoint& posInDialog)
{
    const quint32 helpId = PopupHelpIdFor(control, posInDialog);
    if (helpId != 0)
        CHelp::WinHelp(helpId, HelpCommand::ContextPopup);
    else
        OnHelp();
}

QWidget* CVelmorantDialog::ControlWithContextId(QWidget* control) const
{
    // Stops before the dialog itself, so a context id set on the dialog is not used.
    for (QWidget* w = control; w && w != this; w = w->parentWidget()) {
        if (GetContextHelpId(*w) != 0)
            return w;
    }
    return nullptr;
}

bool CVelmorantDialog::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::QueryWhatsThis:
        // Every place of the dialog has help: a control's own, or the dialog's.
        event->accept();
        return true;
    case QEvent::WhatsThis: {
        // A click in context-help mode; controls without text of their own pass it up to here.
        const QPoint pos = static_cast<QHelpEvent*>(event)->pos();
        // Null over bare dialog area; the dialog then stands for the control, which leads to its
        // own help.
        QWidget* control = childAt(pos);
        ContextHelpFor(control ? control : this, pos);
        event->accept();
        return true;
    }
    default:
        return QDialog::event(event);
    }
}

void CVelmorantDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_F1) {
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
    // Other modifiers are ignored: Ctrl+F1 opens the dialog's help too.
    if (!event->modifiers().testFlag(Qt::ShiftModifier)) {
        OnHelp();
        return;
    }
    // mapTo needs a widget inside this dialog, hence the fallback to the dialog. The control's
    // centre takes the place of a click position.
    QWidget* control = focusWidget();
    if (!control || !isAncestorOf(control))
        control = this;
    ContextHelpFor(control, control->mapTo(this, control->rect().center()));
}
