// The program's tree control: walks over items (level by level or depth-first) and kinship tests.
#pragma once

#include <QTreeWidget>
#include <functional>

class CVelmorantTreeCtrl : public QTreeWidget
{
    Q_OBJECT

public:
    // Flags of WalkItems.
    enum WalkFlags : unsigned int
    {
        WALK_SKIP_START = 1,   // do not visit the start item itself
        WALK_DEPTH_FIRST = 2,  // depth-first instead of level by level
        WALK_STOP_AT_FIRST = 4 // end at the first item the callback accepts
    };

    // Returns true to accept an item.
    using WalkCallback = std::function<bool(CVelmorantTreeCtrl& tree, QTreeWidgetItem* item, qintptr value)>;

    explicit CVelmorantTreeCtrl(QWidget* parent = nullptr) : QTreeWidget(parent) {}

    // Visits the start item and everything below it; returns the first accepted item with
    // WALK_STOP_AT_FIRST, else nullptr.
    virtual QTreeWidgetItem* WalkItems(QTreeWidgetItem* start, const WalkCallback& callback, qintptr value,
                                       unsigned int flags);
    // 1 for a root item, 2 for its child and so on; 0 for no item.
    virtual int GetItemLevel(const QTreeWidgetItem* item) const;
    virtual bool IsParentOf(const QTreeWidgetItem* parent, const QTreeWidgetItem* item) const;
    virtual bool IsAncestorOf(const QTreeWidgetItem* ancestor, const QTreeWidgetItem* item) const;
    // Two root items have the same parent.
    virtual bool HaveSameParent(const QTreeWidgetItem* first, const QTreeWidgetItem* second) const;
};
