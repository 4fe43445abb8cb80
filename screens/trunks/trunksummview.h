// The trunk summary screen: one row per intercom with the Keyvaro's four trunk usage counters
// towards it (trunks, allocated, in use, in maintenance) for the intercom chosen in the filter pane
// or for all intercoms, polled every second while online; read-only. A double click or the context
// menu chooses a row's intercom. UI thread only.
#pragma once

#include "screens/trunks/trunkdefsview.h"

class CTrunkSummView final : public CVelmorantGridView
{
    Q_OBJECT

public:
    static constexpr int kColumns = 6;
    static constexpr int kInterval = 1000;

    explicit CTrunkSummView(const ScreenViewArgs& args);
    ~CTrunkSummView() override;

    static std::unique_ptr<QWidget> Create(const ScreenViewArgs& args);

    void FillGrid() override;
    unsigned int GetHelpId() const override { return 0x28016; }
    // The counter cells' placeholder becomes the chosen intercom's own summary: intercom k for
    // word k + 1, the Keyvaro-wide summary (-1) for all intercoms.
    int ResolveObjectIndex(int index) override;
    void Refresh() override;
    void OnUpdate(QObject* sender, int hint, qint64 value) override;
    void OnColumnClick(int column, bool bAscending) override;
    void OnGridContextMenu(const GridCellId& cell, const QPoint& globalPos) override;
    void OnInitialUpdate() override;

    bool OnCmdMsg(unsigned int nID) override;
    bool HasCmdHandler(unsigned int nID) override;

    // The timer's tick (tests tick it by hand).
    void OnTick() { Refresh(); }
    const CWndTimer& Timer() const { return *m_pTimer; }

    // The chosen intercom, 0-based; -1 for all intercoms.
    int GetChosenIntercom() const;
    // The summary entry the Keyvaro is asked for: the chosen intercom, or the entry past the
    // intercoms (asked for as the last one) for all of them.
    int SummaryRequestIndex() const { return GetChosenIntercom(); }
    // A double click on a grid cell: its row's intercom becomes the chosen one.
    void OnGridDblClk(int row, int col);
    // The intercom of a cell: the row's for the counters, the object index for the others; -1 for
    // a cell of another kind.
    static int IntercomOfCell(const CVelmorantGridCell& cell);

    // The menu for a right click, as it would be shown (empty when none opens); *pIntercom receives
    // the intercom it acts on (-1 all, -2 a set).
    trunkmenu::Menu BuildContextMenu(const GridCellId& cell, int* pIntercom) const;
    void RunMenuCommand(unsigned int nID, int nIntercom);
    void SetMenuTracker(CTrunkDefsView::MenuTracker tracker) { m_menuTracker = std::move(tracker); }

    static void ForgetSort()
    {
        s_nSortColumn = -1;
        s_bSortAscending = true;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool IsOnlineAndIdle() const;
    CContext* Context(int kind) const;
    void Choose(int nIntercom);

    IFrameCommandPoster& m_commands;
    CKYDataMgr& m_dataMgr;
    CWndTimer* m_pTimer;
    bool m_bFilling = false;
    CTrunkDefsView::MenuTracker m_menuTracker;

    static int s_nSortColumn;
    static bool s_bSortAscending;
};
