// The Intercom Groups screen: the membership matrix of the intercom groups, one row per group with
// its number and name, and one yes/no column per shown intercom headed by the intercom's name.
// Names and memberships are edited in place; the groups are polled every five seconds while
// online. Its context menu makes intercoms members of groups, removes them or toggles their
// membership, for one, all or the selected intercoms and groups, each choice one undo step.
// UI thread only.
#pragma once

#include "platform/ui/wndtimer.h"
#include "screens/grid/velmorantgridview.h"
#include "screens/intercoms/icomselection.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CKYDataMgr;
class IFrameCommandPoster;

class CIcomGroupView : public CVelmorantGridView
{
    Q_OBJECT

public:
    static constexpr unsigned int kHelpId = 0x2801E;
    static constexpr unsigned int kPollMs = 5000;
    // The columns before the membership columns.
    static constexpr int kFirstMemberColumn = 2;

    // The menu's own commands.
    enum MenuCommand : unsigned int
    {
        CMD_MAKE = 1,
        CMD_REMOVE = 2,
        CMD_TOGGLE = 3,
    };

    // What a right click chose: a group and an intercom, each >= 0 for one, -1 for all of them and
    // -2 for the selected ones; with -2 the selected range (grid rows and columns) says which.
    struct GroupSelection
    {
        int nGroup = -1;
        int nIntercom = -1;
        GridCellId first;
        GridCellId last;
    };

    explicit CIcomGroupView(const ScreenViewArgs& args);
    ~CIcomGroupView() override;

    static std::unique_ptr<QWidget> Create(const ScreenViewArgs& args);

    static int GetRememberedSortColumn();
    static void ForgetRememberedSort();

    bool IsReadOnly() const override { return false; }
    void FillGrid() override;
    unsigned int GetHelpId() const override { return kHelpId; }
    void Refresh() override;
    void OnUpdate(QObject* sender, int hint, qint64 value) override;
    void OnColumnClick(int column, bool bAscending) override;
    void OnGridContextMenu(const GridCellId& cell, const QPoint& globalPos) override;
    void ClearAllChanges() override;
    bool CanCancelChanges() const override;
    void OnInitialUpdate() override;

    // The group and intercom a right click on cell chooses with the grid's selection; nothing when
    // no menu opens.
    std::optional<GroupSelection> SelectGroups(const GridCellId& cell) const;
    // The menu for a choice as this screen shows it.
    CPopupMenu BuildContextMenu(const GroupSelection& selection) const;
    // Runs a choice of the menu: Make, Remove and Toggle as one undo step; true when a membership
    // changed.
    bool RunMenuCommand(unsigned int nID, const GroupSelection& selection);

    // The menu's words for an intercom and a group (their names as a menu shows them as they are).
    QString IntercomText(int nIntercom) const;
    QString GroupText(int nGroup) const;

    const CWndTimer& GetTimer() const { return m_timer; }

protected:
    // Shows the menu and returns the command chosen, 0 for none.
    virtual unsigned int TrackMenu(const CPopupMenu& menu, const QPoint& pos);

private:
    bool IsOnlineAndIdle() const;
    int ShownIntercoms() const;
    int ShownGroups() const;
    // The (group, intercom) pairs a command acts on.
    std::vector<std::pair<int, int>> Pairs(const GroupSelection& selection) const;

    IFrameCommandPoster& m_commands;
    CKYDataMgr& m_dataMgr;
    CWndTimer m_timer;
};
