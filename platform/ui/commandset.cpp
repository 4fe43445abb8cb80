/*
 * Creates one QAction per command from the parsed tables and shares it between menu bar, tool bar
 * and window shortcuts, so a state set on the action shows in all of them. The constructor first
 * creates the actions, then decorates them with shortcuts, icons and tips; the Build methods only
 * place existing actions.
 */
#include "platform/ui/commandset.h"

#include "platform/ui/artworkicon.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QWidget>

namespace {
const char* const kCommandProperty = "vmCommandId";
} // namespace

QIcon ToolbarIcon(const QString& name)
{
    // An icon of the desktop theme wins; the program's artwork is the fallback.
    return QIcon::fromTheme(name, ArtworkIcon(name));
}

CCommandSet::CCommandSet(CMenuTables tables, QObject* parent) : QObject(parent), m_tables(std::move(tables))
{
    // Gathered first because a QAction gets its text on creation. If a command appears in several
    // pop-ups, the last text wins; one without a menu item gets an empty text.
    QHash<unsigned int, QString> texts;
    for (const MenuPopupDesc& popup : m_tables.menu) {
        for (const MenuItemDesc& item : popup.items) {
            if (item.nID != 0)
                texts.insert(item.nID, item.text);
        }
    }
    for (const CommandDesc& d : AllCommands())
        CreateAction(d.nID, QString::fromLatin1(d.name), texts.value(d.nID));
    for (const AcceleratorDesc& a : m_tables.accelerators) {
        if (QAction* action = Action(a.nID))
            action->setShortcuts(a.sequences);
    }
    for (const ToolbarButtonDesc& b : m_tables.toolbar) {
        QAction* action = b.nID != 0 ? Action(b.nID) : nullptr;
        if (!action)
            continue;
        action->setIcon(ToolbarIcon(b.icon));
        if (!b.tip.isEmpty())
            action->setToolTip(b.tip);
    }
}

QAction* CCommandSet::Action(unsigned int nID) const
{
    return m_byId.value(nID);
}

QAction* CCommandSet::AddCommand(unsigned int nID, const QString& name, const QString& text)
{
    // For a known id the given name and text are ignored and no signal is sent, so listeners do
    // not connect to the same action twice.
    if (QAction* existing = Action(nID))
        return existing;
    QAction* action = CreateAction(nID, name, text);
    // Sent after CreateAction has stored the id, because the command gate reads it in its slot.
    Q_EMIT ActionAdded(action);
    return action;
}

QAction* CCommandSet::CreateAction(unsigned int nID, const QString& name, const QString& text)
{
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    action->setProperty(kCommandProperty, nID);
    // The menus show the shortcuts; the command gate decides the enabled state on its first pass.
    action->setEnabled(false);
    m_actions.append(action);
    m_byId.insert(nID, action);
    return action;
}

QList<QMenu*> CCommandSet::BuildMenuBar(QMenuBar& bar, const std::function<bool(unsigned int)>& keep) const
{
    bar.clear();
    QList<QMenu*> menus;
    for (const MenuPopupDesc& popup : m_tables.menu) {
        QMenu* menu = bar.addMenu(popup.text);
        // Removed items may leave two separators together; the menu shows them as one.
        menu->setSeparatorsCollapsible(true);
        for (const MenuItemDesc& item : popup.items) {
            if (item.nID == 0) {
                menu->addSeparator();
                continue;
            }
            if (keep && !keep(item.nID))
                continue;
            if (QAction* action = Action(item.nID))
                menu->addAction(action);
        }
        // A pop-up is listed even if keep rejected all its items.
        menus.append(menu);
    }
    return menus;
}

void CCommandSet::BuildToolBar(QToolBar& bar) const
{
    bar.clear();
    for (const ToolbarButtonDesc& b : m_tables.toolbar) {
        if (b.nID == 0) {
            bar.addSeparator();
            continue;
        }
        if (QAction* action = Action(b.nID))
            bar.addAction(action);
    }
}

// Qt shortcuts work only for actions attached to a widget, so keys of commands outside the menus
// depend on this. Actions added later need another call.
void CCommandSet::AddShortcutsTo(QWidget& window) const
{
    for (QAction* action : m_actions) {
        if (!action->shortcuts().isEmpty())
            window.addAction(action);
    }
}

unsigned int CCommandSet::CommandIdOf(const QAction* action)
{
    // Zero also results for an action without the property.
    return action ? action->property(kCommandProperty).toUInt() : 0;
}
