#include "platform/ui/commandgate.h"

#include "platform/ui/commandset.h"
#include "platform/ui/uiservicesqt.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QScopedValueRollback>

CCommandGate::CCommandGate(CCommandSet& commands, QObject* parent) : QObject(parent), m_commands(commands)
{
    for (QAction* action : m_commands.Actions())
        Connect(action);
    connect(&m_commands, &CCommandSet::ActionAdded, this, &CCommandGate::Connect);
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread()))
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &CCommandGate::OnAboutToBlock);
}

CCommandGate::~CCommandGate() = default;

void CCommandGate::Connect(QAction* action)
{
    const unsigned int nID = CCommandSet::CommandIdOf(action);
    connect(action, &QAction::triggered, this, [this, nID] { Dispatch(nID); });
}

void CCommandGate::WatchMenu(QMenu& menu)
{
    connect(&menu, &QMenu::aboutToShow, this, &CCommandGate::UpdatePass, Qt::UniqueConnection);
    for (QMenu* sub : menu.findChildren<QMenu*>())
        connect(sub, &QMenu::aboutToShow, this, &CCommandGate::UpdatePass, Qt::UniqueConnection);
}

CCmdUI CCommandGate::Evaluate(unsigned int nID)
{
    CCmdUI ui(nID);
    m_router.RouteUpdate(ui);
    // Left open by the targets: a command that nothing would run stays disabled rather than doing
    // nothing when chosen.
    if (!ui.Enabled())
        ui.Enable(m_router.HasHandler(nID) && m_gate && m_gate->IsCommandEnabled(nID));
    return ui;
}

int CCommandGate::UpdatePass()
{
    // A handler that opens a message box or pumps events brings the loop back here; the outer pass
    // finishes the work.
    if (m_inPass)
        return 0;
    QScopedValueRollback inPass(m_inPass, true);
    int changes = 0;
    for (const QPointer<QAction> action : m_commands.Actions()) {
        const CCmdUI ui = Evaluate(CCommandSet::CommandIdOf(action));
        if (action)
            changes += ui.Apply(*action);
    }
    return changes;
}

bool CCommandGate::Dispatch(unsigned int nID)
{
    // No command runs inside a synchronous wait: it would act on a state the wait is about to change.
    if (IsPumpingMessages()) {
        m_held.append(nID);
        return false;
    }
    const CCmdUI ui = Evaluate(nID);
    if (QAction* action = m_commands.Action(nID))
        ui.Apply(*action);
    if (!ui.Enabled().value_or(false))
        return false;
    return m_router.RouteCommand(nID);
}

void CCommandGate::PostCommand(unsigned int nID)
{
    QMetaObject::invokeMethod(
        this, [this, nID] { Dispatch(nID); }, Qt::QueuedConnection);
}

void CCommandGate::OnAboutToBlock()
{
    if (IsPumpingMessages())
        return;
    const QList<unsigned int> held = std::exchange(m_held, {});
    for (unsigned int nID : held)
        PostCommand(nID);
    UpdatePass();
}
