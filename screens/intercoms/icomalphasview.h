// The Intercom Alphas screen: one read-only row per alpha the setup holds for a shown intercom,
// filtered by the intercom and the function type chosen in the filter pane (rows that do not
// match are hidden, not removed). Rows follow the document's alphas one by one as they are set and
// removed. While online it asks the Keyvaro for the filtered alphas every ten seconds; its context
// menu jumps to the other screens for the row's intercom. UI thread only.
#pragma once

#include "platform/ui/wndtimer.h"
#include "screens/grid/velmorantgridview.h"
#include "screens/intercoms/icomselection.h"

#include <cstdint>
#include <memory>
#include <set>

class CContext;
class CKYDataMgr;
class IFrameCommandPoster;

class CIcomAlphasView : public CVelmorantGridView
{
    Q_OBJECT

public:
    static constexpr unsigned int kHelpId = 0x2801D;
    static constexpr unsigned int kRefreshMs = 10000;
    static constexpr int kColumns = 5;

    explicit CIcomAlphasView(const ScreenViewArgs& args);
    ~CIcomAlphasView() override;

    static std::unique_ptr<QWidget> Create(const ScreenViewArgs& args);

    static int GetRememberedSortColumn();
    static void ForgetRememberedSort();

    // Whether an alpha key passes the filter of words 0 (intercom, -1 all) and 1 (type, -1 all).
    static bool MatchesFilter(std::uint32_t key, int nIntercom, int nType);

    void FillGrid() override;
    unsigned int GetHelpId() const override { return kHelpId; }
    void Refresh() override;
    void OnUpdate(QObject* sender, int hint, qint64 value) override;
    void OnColumnClick(int column, bool bAscending) override;
    void OnGridContextMenu(const GridCellId& cell, const QPoint& globalPos) override;
    void OnInitialUpdate() override;

    // The menu for the row's intercom, trimmed as this screen shows it.
    CPopupMenu BuildContextMenu(int nIntercom) const;
    void RunMenuCommand(unsigned int nID, int nIntercom);

    // The keys that have a row.
    const std::set<std::uint32_t>& GetShownAlphas() const { return m_shown; }
    const CWndTimer& GetRefreshTimer() const { return m_refreshTimer; }

protected:
    // Shows the menu and returns the command chosen, 0 for none.
    virtual unsigned int TrackMenu(const CPopupMenu& menu, const QPoint& pos);

private:
    bool IsOnlineAndIdle() const;
    int ShownIntercoms() const;
    CContext* Context() const;
    // Words 0 and 1 of the screen's context; -1, -1 without one.
    int FilterIntercom() const;
    int FilterType() const;
    // The cells of a row for an alpha key.
    void SetUpRow(int row, std::uint32_t key);
    // Whether the document holds the alpha and its intercom is shown.
    bool IsShowable(std::uint32_t key) const;
    // A row for the key, hidden unless it matches the filter; false when the key has one already or
    // is not showable.
    bool AddAlphaRow(std::uint32_t key);
    bool RemoveAlphaRow(std::uint32_t key);
    // Hides the rows that do not match the filter and shows the others.
    void ApplyFilter();
    // Every row goes and every alpha the document holds for a shown intercom gets one again.
    void ReloadRows();

    IScreenHost& m_host;
    IFrameCommandPoster& m_commands;
    CKYDataMgr& m_dataMgr;
    CWndTimer m_refreshTimer;
    // The alphas by key rather than by pointer: the document may drop an alpha before the hint of
    // its removal reaches the screen, and a key never dangles.
    std::set<std::uint32_t> m_shown;
};
