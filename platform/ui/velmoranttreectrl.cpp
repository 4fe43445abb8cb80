/*
 * Walks the items of a tree widget and answers questions of kinship from the items' parent
 * pointers. WalkItems calls itself for each child when depth-first, and otherwise goes along
 * siblings with NextSibling and takes the next group from a queue.
 */
#include "platform/ui/velmoranttreectrl.h"

#include <QQueue>

namespace {

QTreeWidgetItem* NextSibling(QTreeWidgetItem* item)
{
    QTreeWidgetItem* parent = item->parent();
    QTreeWidget* tree = item->treeWidget();
    const int index = parent ? parent->indexOfChild(item) : (tree ? tree->indexOfTopLevelItem(item) : -1);
    // An item that is in no tree has no siblings to go to.
    if (index < 0)
        return nullptr;
    if (parent)
        return index + 1 < parent->childCount() ? parent->child(index + 1) : nullptr;
    return index + 1 < tree->topLevelItemCount() ? tree->topLevelItem(index + 1) : nullptr;
}

} // namespace

QTreeWidgetItem* CVelmorantTreeCtrl::WalkItems(QTreeWidgetItem* start, const WalkCallback& callback,
                                               qintptr value, unsigned int flags)
{
    if (!start || !callback)
        return nullptr;
    const bool stopAtFirst = flags & WALK_STOP_AT_FIRST;
    // The callback runs whatever the flags say about stopping; its answer counts only with
    // WALK_STOP_AT_FIRST.
    if (!(flags & WALK_SKIP_START) && callback(*this, start, value) && stopAtFirst)
        return start;
    if (start->childCount() == 0)
        return nullptr;
    if (flags & WALK_DEPTH_FIRST) {
        // The skip is meant for the outermost item: passed on, it would leave out every item below
        // as well.
        const unsigned int childFlags = flags & ~static_cast<unsigned int>(WALK_SKIP_START);
        for (int i = 0; i < start->childCount(); ++i) {
            QTreeWidgetItem* found = WalkItems(start->child(i), callback, value, childFlags);
            if (found && stopAtFirst)
                return found;
        }
        return nullptr;
    }
    // Level by level: the first child of every visited item waits in the queue for its level.
    QQueue<QTreeWidgetItem*> pending;
    QTreeWidgetItem* item = start->child(0);
    // With A over B and C, and D under B, the order is A, B, C, D.
    while (item) {
        if (item->childCount() > 0)
            pending.enqueue(item->child(0));
        if (callback(*this, item, value) && stopAtFirst)
            return item;
        // Looked up after the callback, which must therefore leave the item in its place.
        item = NextSibling(item);
        if (!item && !pending.isEmpty())
            item = pending.dequeue();
    }
    return nullptr;
}

int CVelmorantTreeCtrl::GetItemLevel(const QTreeWidgetItem* item) const
{
    int level = 0;
    for (; item; item = item->parent())
        ++level;
    return level;
}

bool CVelmorantTreeCtrl::IsParentOf(const QTreeWidgetItem* parent, const QTreeWidgetItem* item) const
{
    return parent && item && item->parent() == parent;
}

bool CVelmorantTreeCtrl::IsAncestorOf(const QTreeWidgetItem* ancestor, const QTreeWidgetItem* item) const
{
    if (!ancestor || !item)
        return false;
    // Begins at the parent, so an item is not its own ancestor.
    for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent()) {
        if (p == ancestor)
            return true;
    }
    return false;
}

bool CVelmorantTreeCtrl::HaveSameParent(const QTreeWidgetItem* first, const QTreeWidgetItem* second) const
{
    return first && second && first->parent() == second->parent();
}
