// The trunk inspection screen: one trunk's live inspection record as a fixed form (the trunk and its
// two ends, the cascade block of a cascaded connection, and the pending requests of both sides),
// polled once a second while online, with the trunk and intercom context menus of its cells. The
// trunk is chosen in the pane above (CTrunkNumbFilterView) and kept in the screen's context.
// UI thread only.
#pragma once

#include "platform/ui/wndtimer.h"
#include "screens/grid/velmorantgridview.h"

#include <QString>
#include <vector>

class CKYDataMgr;
class IFrameCommandPoster;

// What a right click on a cell of the inspection form offers.
struct CInspectMenu
{
    enum class Kind
    {
        None,
        Trunk,
        Intercom,
    };
    enum class Item
    {
        SetMaintenance,
        ClearMaintenance,
        InspectTrunk,
        ClearAllocations,
        ViewTrunkDefinitions,
        ViewTrunkSummary,
        ViewIntercomSetup,
        ViewIntercomStatus,
        ViewAlphas,
    };
    struct Entry
    {
        Item item;
        bool enabled = true;
        // A separator line comes before the entry.
        bool separatorBefore = false;
    };

    Kind kind = Kind::None;
    // The trunk (trunk menu) or intercom (intercom menu) the menu acts on.
    int target = -1;
    // The disabled first line naming the target.
    QString title;
    std::vector<Entry> entries;

    bool Has(Item item) const;
    bool IsEnabled(Item item) const;
    // A menu opens only with something to choose besides its title.
    bool IsShown() const { return kind != Kind::None && !entries.empty(); }
};

class CTrunkInspectView final : public CVelmorantGridView
{
    Q_OBJECT

public:
    static constexpr int kRows = 22;
    static constexpr int kColumns = 11;
    static constexpr unsigned int kHelpId = 0x28018;
    static constexpr unsigned int kRefreshMs = 1000;

    explicit CTrunkInspectView(const ScreenViewArgs& args);
    ~CTrunkInspectView() override;
    static std::unique_ptr<QWidget> Create(const ScreenViewArgs& args);

    // The form's row r (0-21) in the grid, whose first row is the hidden header.
    static int GridRowOf(int formRow) { return formRow + CVelmorantGridCtrl::kFixedRows; }

    unsigned int GetHelpId() const override { return kHelpId; }
    int ResolveObjectIndex(int index) override;
    void FillGrid() override;
    void Refresh() override;
    void LoadColumnWidths() override;
    void OnUpdate(QObject* sender, int hint, qint64 value) override;
    void OnInitialUpdate() override;
    void OnGridContextMenu(const GridCellId& cell, const QPoint& globalPos) override;
    quint32 OnHelpHitTest(const QPoint& pos) const override;
    bool OnCmdMsg(unsigned int nID) override;
    bool HasCmdHandler(unsigned int nID) override;

    // The trunk the context names, when it lies among the visible and configured trunks; -1 else.
    int GetInspectedTrunk() const;
    bool IsCascadeShown() const { return m_bCascadeShown; }
    CWndTimer& RefreshTimer() { return m_refreshTimer; }
    // The help id of form cell (row, col): the screen's, or that of the first help area holding it.
    static quint32 HelpIdOfCell(int formRow, int formCol);

    // The menu a right click on form cell (row, col) offers, as the inspection record stands.
    CInspectMenu BuildContextMenu(int formRow, int formCol) const;
    // Runs what was chosen from menu.
    void RunMenuChoice(const CInspectMenu& menu, CInspectMenu::Item item);

private:
    void ShowCascade(bool bShow);
    void UpdateRowHeights();
    void ComputeColumnWidths();
    int RowOneHeight() const;
    void SetFormRowHeight(int formRow, int height);
    CInspectMenu BuildTrunkMenu(int trunk) const;
    CInspectMenu BuildIntercomMenu(int intercom) const;
    void SetContextWord(int kind, int word, int value);
    bool IsOnline() const;

    CKYDataMgr& m_dataMgr;
    IFrameCommandPoster& m_commands;
    CWndTimer m_refreshTimer;
    bool m_bCascadeShown = false;
};
