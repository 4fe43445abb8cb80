// One QAction per command id, built from the menu, accelerator and toolbar tables, and the main menu
// and toolbar built from the same tables. Every action is named after its command ("ID_FILE_OPEN").
#pragma once

#include "platform/ui/commands.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QObject>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

// The icon of a toolbar button: the desktop theme's icon of that name, else the program's own
// artwork of the name (res/icons/<name>.svg); a null icon when neither has it.
QIcon ToolbarIcon(const QString& name);

class CCommandSet : public QObject
{
    Q_OBJECT

public:
    // Builds an action for every command of AllCommands() from the given tables.
    explicit CCommandSet(CMenuTables tables, QObject* parent = nullptr);

    // The action of a command id; nullptr for an id that has none.
    QAction* Action(unsigned int nID) const;
    QList<QAction*> Actions() const { return m_actions; }
    const CMenuTables& Tables() const { return m_tables; }

    // Adds a command of a screen or dialog (context-menu items and the like); an id that already has
    // an action keeps it. Returns the action.
    QAction* AddCommand(unsigned int nID, const QString& name, const QString& text);

    // Fills the bar with menu 128, leaving out the items whose id keep refuses (without keep, all).
    // Returns the pop-ups created.
    QList<QMenu*> BuildMenuBar(QMenuBar& bar, const std::function<bool(unsigned int)>& keep = {}) const;
    void BuildToolBar(QToolBar& bar) const;
    // Makes every accelerator work in the window, also those of commands without a menu item.
    void AddShortcutsTo(QWidget& window) const;

    // The command id an action stands for; 0 for an action of no command.
    static unsigned int CommandIdOf(const QAction* action);

Q_SIGNALS:
    void ActionAdded(QAction* action);

private:
    QAction* CreateAction(unsigned int nID, const QString& name, const QString& text);

    CMenuTables m_tables;
    QList<QAction*> m_actions;
    QHash<unsigned int, QAction*> m_byId;
};
