// The main frame's four histories: undo and redo hold the undo records of setup edits, back and
// forward hold copies of screen contexts. Edits record their entries here (the histories are the
// installed undo host), views record screen moves, and Edit/Undo, Edit/Redo, View/Go Back and
// View/Go Forward replay them. What needs the frame itself (the screens, their contexts, the grid
// of the screen shown) goes through IScreenHost. UI thread only.
#pragma once

#include "model/context.h"
#include "model/undo.h"
#include "shell/screenhost.h"
#include "shell/stack.h"

#include <memory>
#include <optional>
#include <variant>

class CVelmorantDoc;

// Operations after which the frame empties histories. Each says when the frame calls
// ClearHistories with it.
enum class HistoryClear
{
    FileNew,            // File/New
    FileOpen,           // a file was opened
    FileMerge,          // a file was merged
    OnlineLoadFile,     // a file was loaded while online
    Save,               // any save that reached the writer
    OnlineConnect,      // Online/Connect
    OnlineSendChanges,  // sending the changes was confirmed
    OnlineSendFile,     // Send File discarded pending changes or the send was cancelled
    OnlineAbortChanges, // aborting the changes was confirmed
    EditCancelChanges,  // the view cancelled changes
};

// One undo or redo step: a single record or a compound step applied together.
using UndoStep = std::variant<std::unique_ptr<CUndoObject>, std::unique_ptr<CUndoObList>>;

class CFrameHistory final : public IUndoHost
{
public:
    // Installs itself as the undo host for its lifetime. The screen host must outlive it.
    explicit CFrameHistory(IScreenHost& screens);
    ~CFrameHistory() override;
    CFrameHistory(const CFrameHistory&) = delete;
    CFrameHistory& operator=(const CFrameHistory&) = delete;

    // --- Undo host ---

    // A record joins the open group; without one it is pushed as one step and redo is emptied.
    void PushUndo(std::unique_ptr<CUndoObject> pRecord) override;
    // The list's records join the open group; without one the list is pushed as one step and redo
    // is emptied. An empty list is no step.
    void PushUndoList(std::unique_ptr<CUndoObList> pList) override;
    // true closes any open group, then opens an empty one; false closes it: a group holding
    // records becomes one step, an empty one is dropped. Wrap the edits of one paste, drop or
    // command on several cells in a group so that one Undo reverts them all.
    void GroupUndo(bool bOpen) override;
    bool IsDropMove() const override;
    // A copy of the current screen's context; kind -1 when no screen is shown.
    CContext GetCurrentContext() const override;
    // Makes a copy of context the current state of its screen (the state of the moment goes onto
    // the back history) and shows that screen.
    void RestoreContext(const CContext& context) override;
    void ClearForwardHistory() override;
    void SelectGridCell(const CObjSpec& object, const CObjSpec& column, bool bRestoreFocus) override;
    void InvalidateGridView() override;

    // --- Screen history ---

    // Records a screen state before a view changes its selection or filter, or before a screen
    // switch: a copy goes onto the back history (not when it equals the newest entry there), and
    // the forward history is emptied. Nothing for a kind outside 0-11.
    void PushHistory(const CContext& context);

    // --- Clearing ---

    // Empties undo and redo.
    void ClearUndo();
    // Empties back and forward.
    void ClearBackHistory();
    // Empties what the operation invalidates: undo and redo after each of them, back and forward
    // too after File/New, File/Open and Online/Connect.
    void ClearHistories(HistoryClear operation);
    // Deletes the records for which pred holds from the undo and redo steps; a compound step left
    // empty is deleted. Returns the number of records deleted.
    template <typename Pred> int RemoveUndoRecordsIf(Pred pred);

    // --- Commands ---

    // Edit/Undo: the newest undo step is replaced on the redo history by its inverse and applied,
    // the focus going to the cell of its first record; then every view is refreshed. Edit/Redo the
    // same with the two exchanged. False when there was nothing to replay.
    bool OnEditUndo(CVelmorantDoc& doc);
    bool OnEditRedo(CVelmorantDoc& doc);
    // View/Go Back: the newest back entry becomes the current state of its screen, which is
    // shown; the state it replaced goes onto the forward history. Go Forward the other way round.
    // False when there was nothing to go to.
    bool OnViewGoBack();
    bool OnViewGoForward();
    bool CanUndo() const { return !m_undo.IsEmpty(); }
    bool CanRedo() const { return !m_redo.IsEmpty(); }
    bool CanGoBack() const { return !m_back.IsEmpty(); }
    bool CanGoForward() const { return !m_forward.IsEmpty(); }

    // For the frame's routing: runs ID_EDIT_UNDO, ID_EDIT_REDO, ID_VIEW_GO_BACK or
    // ID_VIEW_GO_FORWARD and answers true; false for any other id. The command gate has already
    // let the command through.
    bool OnCmdMsg(unsigned int nID, CVelmorantDoc& doc);
    // For the command gate: whether one of the four history commands may run; nothing for any
    // other id.
    std::optional<bool> IsCommandEnabled(unsigned int nID) const;

    const CStack<UndoStep>& GetUndoStack() const { return m_undo; }
    const CStack<UndoStep>& GetRedoStack() const { return m_redo; }
    const CStack<CContext>& GetBackStack() const { return m_back; }
    const CStack<CContext>& GetForwardStack() const { return m_forward; }

private:
    void PushStep(UndoStep step);
    bool Replay(CVelmorantDoc& doc, CStack<UndoStep>& from, CStack<UndoStep>& to);
    // Makes entry the current state of its screen and shows it; the state it replaced goes onto
    // other unless it equals the restored state or other's newest entry.
    void RestoreContext(CContext entry, CStack<CContext>& other);

    IScreenHost& m_screens;
    CStack<UndoStep> m_undo;
    CStack<UndoStep> m_redo;
    CStack<CContext> m_back;
    CStack<CContext> m_forward;
    std::unique_ptr<CUndoObList> m_pOpenGroup;
    int m_nGroupDepth = 0;
};

template <typename Pred> int CFrameHistory::RemoveUndoRecordsIf(Pred pred)
{
    int nRemoved = 0;
    const auto removeFrom = [&](UndoStep& step) {
        if (auto* pRecord = std::get_if<std::unique_ptr<CUndoObject>>(&step)) {
            if (!pred(static_cast<const CUndoObject&>(**pRecord)))
                return false;
            ++nRemoved;
            return true;
        }
        auto& pList = std::get<std::unique_ptr<CUndoObList>>(step);
        nRemoved += pList->RemoveIf(pred);
        return pList->IsEmpty();
    };
    m_undo.RemoveIf(removeFrom);
    m_redo.RemoveIf(removeFrom);
    return nRemoved;
}
