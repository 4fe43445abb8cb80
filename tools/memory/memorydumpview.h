// The memory examiner's grid: one 256-byte page of the selected Keyvaro unit's memory as 16 rows of
// 16 bytes with the row address on the left and the row as text on the right, read again every
// second while online. Bytes are edited in place when memory poking is allowed; the edits are
// settled (written or, on the user's word, dropped) before the page or the unit changes and when
// the screen goes. The stepping keys move the page; a goto history of eleven addresses lives in the
// screen's context. UI thread only.
#pragma once

#include "platform/ui/wndtimer.h"
#include "screens/grid/velmorantgridview.h"
#include "screens/intercoms/icomselection.h"

#include <cstdint>
#include <optional>

class CContext;
class CKYDataMgr;

class CMemoryDumpView final : public CVelmorantGridView
{
    Q_OBJECT

public:
    static constexpr unsigned int kHelpId = 0x28022;
    static constexpr unsigned int kRefreshIntervalMs = 1000;
    static constexpr int kRows = 16;
    static constexpr int kColumns = 18;
    static constexpr int kRowBytes = 16;
    static constexpr int kTextColumn = 17;

    // The items of the context menu (menu135.txt), which the view runs itself.
    enum MenuCommand : unsigned int
    {
        ID_MEMORY_GOTO = 32856,
        ID_MEMORY_HISTORY_TITLE = 32858,
        // History entry k (1..11) is ID_MEMORY_HISTORY_0 + k; item 0 is never shown.
        ID_MEMORY_HISTORY_0 = 32859,
        ID_MEMORY_WRITE_CHANGES = 32872,
    };

    explicit CMemoryDumpView(const ScreenViewArgs& args);
    ~CMemoryDumpView() override;

    static std::unique_ptr<QWidget> Create(const ScreenViewArgs& args);

    // Read-only unless the AllowMemoryPoke setting is on.
    bool IsReadOnly() const override;
    void FillGrid() override;
    unsigned int GetHelpId() const override { return kHelpId; }
    // Asks for the current page of the selected unit: only ONLINE and while no upload runs.
    void Refresh() override;
    void OnUpdate(QObject* sender, int hint, qint64 value) override;
    void OnInitialUpdate() override;
    void OnViewLeaving() override;
    bool CanCancelChanges() const override;
    // Drops the selected unit's edits and their undo records.
    void ClearAllChanges() override;
    void OnGridContextMenu(const GridCellId& cell, const QPoint& globalPos) override;
    bool OnGridKeyDown(int key, Qt::KeyboardModifiers modifiers) override;
    bool OnGridActivate() override;

    bool OnCmdMsg(unsigned int nID) override;
    bool HasCmdHandler(unsigned int nID) override;

    // Settles the selected unit's edits: nothing without any; with bAsk the user chooses between
    // writing them and dropping them, without it they are written.
    void ConfirmLeavePage(bool bAsk);
    // The first address of the page shown.
    std::uint32_t GetCurrentAddress() const { return m_nAddress; }
    // The address the selected cells form: four byte cells side by side in one row.
    std::optional<std::uint32_t> GetSelectionAddress() const;
    // The context menu as it would show now, and what choosing an item of it does.
    CPopupMenu BuildContextMenu() const;
    void RunMenuCommand(unsigned int nID);

    // The refresh timer; tests tick it by hand.
    CWndTimer& GetTimer() { return m_timer; }

private:
    // Only in the main frame can the edits be written: elsewhere nothing settles them.
    bool IsInPlace() const;
    // Sends the selected unit's edits of the page the data manager holds; false when they could not
    // be handed to the link (they stay marked).
    bool WriteChanges();
    void RemoveMemoryUndo();
    // Settles the edits, takes address, records it in the history and refreshes every view.
    void GotoAddress(std::uint32_t address);
    // Takes address as the page shown (the history stays as it is), binds the cells and asks.
    void ShowPage(std::uint32_t address);
    void BindCells();
    CContext* Context() const;

    CKYDataMgr& m_dataMgr;
    int m_nKind;
    CWndTimer m_timer;
    std::uint32_t m_nAddress = 0;
};
