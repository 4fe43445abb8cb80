// The command gate's mechanism: the update pass that gives every command action its state, run when
// the UI thread's event loop is about to wait and before a watched menu opens, and the dispatch of
// commands along the routing chain, which asks for the state again and drops a disabled command.
#pragma once

#include "platform/ui/cmdui.h"

#include <QList>
#include <QObject>

class CCommandSet;
class QAction;
class QMenu;

// Answers whether a command may run now; the application installs its own.
class ICommandGate
{
public:
    virtual ~ICommandGate() = default;
    virtual bool IsCommandEnabled(unsigned int nID) = 0;
};

class CCommandGate : public QObject
{
    Q_OBJECT

public:
    // Create on the UI thread after the application object: the pass hooks into its event loop.
    explicit CCommandGate(CCommandSet& commands, QObject* parent = nullptr);
    ~CCommandGate() override;

    CCmdRouter& Router() { return m_router; }
    // The gate decides the enabled state of every command whose targets leave it open and that a
    // target of the chain handles. Not owned; without a gate every such command is disabled.
    void SetGate(ICommandGate* gate) { m_gate = gate; }

    // The update pass also runs before the menu (and its sub-menus) opens.
    void WatchMenu(QMenu& menu);

    // Gives every action the state its targets and the gate decide now, touching only what changed;
    // returns the number of changes. A pass asked for while one runs does nothing.
    int UpdatePass();
    // The state of one command as the pass would decide it.
    CCmdUI Evaluate(unsigned int nID);

    // Runs a command: asks for its state again and drops it when disabled, else offers it along the
    // routing chain. While the UI services pump messages for a synchronous wait, the command is held
    // and run once the event loop is idle again. Returns true when a target ran it.
    bool Dispatch(unsigned int nID);
    // Dispatches the command from the event loop, after the current event.
    void PostCommand(unsigned int nID);

private:
    void OnAboutToBlock();
    void Connect(QAction* action);

    CCommandSet& m_commands;
    CCmdRouter m_router;
    ICommandGate* m_gate = nullptr;
    QList<unsigned int> m_held;
    bool m_inPass = false;
};
