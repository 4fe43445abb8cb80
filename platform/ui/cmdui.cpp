/*
 * Copies a decided command state onto a QAction and walks the routing slots. Each router query
 * takes its targets from Chain and stops at the first one that answers true, so an earlier slot
 * hides the later ones.
 */
#include "platform/ui/cmdui.h"

#include <QAction>
#include <algorithm>

int CCmdUI::Apply(QAction& action) const
{
    int changes = 0;
    if (m_enabled && action.isEnabled() != *m_enabled) {
        action.setEnabled(*m_enabled);
        ++changes;
    }
    if (m_check) {
        const bool checked = *m_check != 0;
        // QAction ignores setChecked while it is not checkable, so this has to come first.
        if (!action.isCheckable()) {
            action.setCheckable(true);
            ++changes;
        }
        if (action.isChecked() != checked) {
            action.setChecked(checked);
            ++changes;
        }
    }
    if (m_text && action.text() != *m_text) {
        action.setText(*m_text);
        ++changes;
    }
    return changes;
}

QList<ICmdTarget*> CCmdRouter::Chain() const
{
    QList<ICmdTarget*> chain;
    for (const Slot& slot : m_slots) {
        // The QPointer turns null when its object is destroyed, which keeps the raw pointer beside
        // it from being used afterwards.
        if (slot.guard && slot.target)
            chain.append(slot.target);
    }
    return chain;
}

bool CCmdRouter::RouteCommand(unsigned int nID) const
{
    for (ICmdTarget* target : Chain()) {
        if (target->OnCmdMsg(nID))
            return true;
    }
    return false;
}

bool CCmdRouter::RouteUpdate(CCmdUI& ui) const
{
    for (ICmdTarget* target : Chain()) {
        if (target->OnUpdateCmdUI(ui))
            return true;
    }
    return false;
}

bool CCmdRouter::HasHandler(unsigned int nID) const
{
    const QList<ICmdTarget*> chain = Chain();
    return std::any_of(chain.begin(), chain.end(),
                       [nID](ICmdTarget* target) { return target->HasCmdHandler(nID); });
}
