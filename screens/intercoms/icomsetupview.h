// The Intercom Setup screen: one row per intercom with its names, baud rate and COM port, edited in
// place, and while online its live link status. The columns follow the Keyvaro's abilities (six
// layouts, each with its own stored widths and help ids). Its context menu sets the baud rate or
// COM port of the selected intercoms in one undo step and jumps to the other screens. UI thread only.
#pragma once

#include "platform/ui/wndtimer.h"
#include "screens/grid/velmorantgridview.h"
#include "screens/intercoms/icomselection.h"

#include <memory>

class CKYDataMgr;
class IFrameCommandPoster;

class CIcomSetupView : public CVelmorantGridView
{
    Q_OBJECT

public:
    static constexpr unsigned int kHelpId = 0x2801B;
    static constexpr unsigned int kSetupPollMs = 5000;
    static constexpr unsigned int kStatusPollMs = 1000;
    static constexpr int kLayoutCount = 6;

    explicit CIcomSetupView(const ScreenViewArgs& args);
    ~CIcomSetupView() override;

    static std::unique_ptr<QWidget> Create(const ScreenViewArgs& args);

    // The layout 1-6 the Keyvaro's ability flags choose.
    static int LayoutFor(std::uint16_t flags);
    // The number of name columns after the first one, before Baud Rate: 0, 2 or 3.
    static int NameExtraCount(std::uint16_t flags);
    // The sort the screens of this kind share for the life of the process; a process starts with
    // none (column -1), which gives the default column at the next fill.
    static int GetRememberedSortColumn();
    static void ForgetRememberedSort();

    int GetLayout() const { return m_nLayout; }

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

    // The menu for a selection, trimmed and marked as this screen shows it.
    CPopupMenu BuildContextMenu(const IcomSelection& selection) const;
    // Runs a choice of the menu for the selection.
    void RunMenuCommand(unsigned int nID, const IcomSelection& selection);

    const CWndTimer& GetSetupTimer() const { return m_setupTimer; }
    const CWndTimer& GetStatusTimer() const { return m_statusTimer; }
    // The ticks of the two timers.
    void OnTimer(unsigned int nIDEvent);

protected:
    // Shows the menu and returns the command chosen, 0 for none.
    virtual unsigned int TrackMenu(const CPopupMenu& menu, const QPoint& pos);

private:
    bool IsOnlineAndIdle() const;
    int ShownIntercoms() const;
    // Writes text into field of every selected intercom, one undo step; true when one changed.
    bool SetSelectedField(const IcomSelection& selection, int field, const QString& text);

    IScreenHost& m_host;
    IFrameCommandPoster& m_commands;
    CKYDataMgr& m_dataMgr;
    CWndTimer m_setupTimer;
    CWndTimer m_statusTimer;
    int m_nLayout = 0;
};
