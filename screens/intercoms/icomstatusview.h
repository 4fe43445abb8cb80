// The Intercom Status screen: one row per intercom with the error counters and bit error rates of
// its link in both directions and its link status, polled while online. Read-only. Its context menu
// and the Intercom menu clear the communication errors of every intercom, which are read back as
// soon as the Keyvaro has cleared them. UI thread only.
#pragma once

#include "platform/ui/wndtimer.h"
#include "screens/grid/velmorantgridview.h"
#include "screens/intercoms/icomselection.h"

#include <memory>

class CKYDataMgr;
class IFrameCommandPoster;

class CIcomStatusView : public CVelmorantGridView
{
    Q_OBJECT

public:
    static constexpr unsigned int kHelpId = 0x2801C;
    static constexpr unsigned int kStatusPollMs = 1000;
    static constexpr unsigned int kErrorPollMs = 2000;

    explicit CIcomStatusView(const ScreenViewArgs& args);
    ~CIcomStatusView() override;

    static std::unique_ptr<QWidget> Create(const ScreenViewArgs& args);

    // Layout 1 without the EnhancedStatus ability, 2 with it.
    static int LayoutFor(std::uint16_t flags);
    static int GetRememberedSortColumn();
    static void ForgetRememberedSort();

    int GetLayout() const { return m_nLayout; }

    void FillGrid() override;
    unsigned int GetHelpId() const override { return kHelpId; }
    void Refresh() override;
    void OnUpdate(QObject* sender, int hint, qint64 value) override;
    void OnColumnClick(int column, bool bAscending) override;
    void OnGridContextMenu(const GridCellId& cell, const QPoint& globalPos) override;
    void OnInitialUpdate() override;

    bool OnCmdMsg(unsigned int nID) override;
    bool HasCmdHandler(unsigned int nID) override;

    CPopupMenu BuildContextMenu(const IcomSelection& selection) const;
    void RunMenuCommand(unsigned int nID, const IcomSelection& selection);
    // Asks the Keyvaro to clear the error counters of every intercom.
    void ClearCommErrors();

    const CWndTimer& GetStatusTimer() const { return m_statusTimer; }
    const CWndTimer& GetErrorTimer() const { return m_errorTimer; }
    void OnTimer(unsigned int nIDEvent);

protected:
    virtual unsigned int TrackMenu(const CPopupMenu& menu, const QPoint& pos);

private:
    bool IsOnlineAndIdle() const;
    int ShownIntercoms() const;
    // Flags every intercom's error counters unless they are asked for already.
    void ReadErrors();
    // Whether the command gate lets the command run now.
    bool IsCommandAllowed(unsigned int nID) const;

    IScreenHost& m_host;
    IFrameCommandPoster& m_commands;
    CKYDataMgr& m_dataMgr;
    CWndTimer m_statusTimer;
    CWndTimer m_errorTimer;
    int m_nLayout = 0;
};
