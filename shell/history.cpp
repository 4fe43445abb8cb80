/*
 * Keeps two pairs of stacks, undo with redo and back with forward, and moves entries across a pair
 * as the user replays edits or navigates. New edit records gather in the open group or reach
 * PushStep, which drops the redo steps; PushHistory treats the forward stack likewise for screen
 * moves. Replay and the two-argument RestoreContext each serve both directions, the caller
 * choosing which stack gives and which receives. They push onto the receiving stack directly,
 * because the entry points for new edits and moves would empty the very stack being walked.
 */
#include "shell/history.h"

#include "model/hints.h"
#include "model/velmorantdoc.h"
#include "platform/ui/commands.h"
#include "platform/uiservices.h"
#include "shell/screenview.h"

namespace {

bool IsValidKind(int kind)
{
    return kind >= 0 && kind < NUM_VIEWS;
}

// Whether an operation empties the screen history as well as undo and redo.
bool ClearsScreenHistory(HistoryClear operation)
{
    switch (operation) {
    case HistoryClear::FileNew:
    case HistoryClear::FileOpen:
    case HistoryClear::OnlineConnect:
        return true;
    case HistoryClear::FileMerge:
    case HistoryClear::OnlineLoadFile:
    case HistoryClear::Save:
    case HistoryClear::OnlineSendChanges:
    case HistoryClear::OnlineSendFile:
    case HistoryClear::OnlineAbortChanges:
    case HistoryClear::EditCancelChanges:
        return false;
    }
    // A value without a case above ends here and keeps the screen history.
    return false;
}

} // namespace

CFrameHistory::CFrameHistory(IScreenHost& screens) : m_screens(screens)
{
    InstallUndoHost(this);
}

CFrameHistory::~CFrameHistory()
{
    // Another host may have been installed since; only this object's own registration is
    // withdrawn.
    if (GetUndoHost() == this)
        InstallUndoHost(nullptr);
}

void CFrameHistory::PushStep(UndoStep step)
{
    m_undo.Push(std::move(step));
    // The redo steps were inverses taken from a document state that the new edit has just changed.
    m_redo.Clear();
}

void CFrameHistory::PushUndo(std::unique_ptr<CUndoObject> pRecord)
{
    if (!pRecord)
        return;
    // Redo stays as it is while a group collects records; it is emptied only if the closing group
    // yields a step.
    if (m_pOpenGroup)
        m_pOpenGroup->Add(std::move(pRecord));
    else
        PushStep(std::move(pRecord));
}

void CFrameHistory::PushUndoList(std::unique_ptr<CUndoObList> pList)
{
    if (!pList)
        return;
    // An empty list must not reach PushStep, which would drop the redo steps for an edit that
    // changed nothing.
    if (m_pOpenGroup)
        m_pOpenGroup->Append(std::move(*pList));
    else if (!pList->IsEmpty())
        PushStep(std::move(pList));
}

void CFrameHistory::GroupUndo(bool bOpen)
{
    // Groups nest: an edit that groups its own records inside a paste's group stays part of the
    // paste's one step, which is pushed when the outermost group closes.
    if (bOpen) {
        // Open, open, close, close takes the depth through 1, 2, 1, 0: the list is made at the
        // first call and pushed at the last.
        if (m_nGroupDepth++ == 0)
            m_pOpenGroup = std::make_unique<CUndoObList>();
        return;
    }
    // A close without a matching open is ignored, so the depth never goes below zero.
    if (m_nGroupDepth == 0 || --m_nGroupDepth > 0)
        return;
    std::unique_ptr<CUndoObList> pGroup = std::move(m_pOpenGroup);
    if (pGroup && !pGroup->IsEmpty())
        PushStep(std::move(pGroup));
}

bool CFrameHistory::IsDropMove() const
{
    const IScreenView* view = m_screens.GetActiveView();
    return view && view->IsDropMove();
}

CContext CFrameHistory::GetCurrentContext() const
{
    const int kind = m_screens.GetCurrentScreen();
    const CContext* pContext = IsValidKind(kind) ? m_screens.GetContext(kind) : nullptr;
    return pContext ? *pContext : CContext();
}

void CFrameHistory::RestoreContext(const CContext& context)
{
    // The copy keeps the values steady should the caller's reference point into a context or stack
    // changed below. The forward stack is left alone here; ClearForwardHistory is a separate call.
    RestoreContext(CContext(context), m_back);
}

void CFrameHistory::RestoreContext(CContext entry, CStack<CContext>& other)
{
    // A context of no screen (kind -1 or out of range) has no state to write into.
    CContext* pTarget = IsValidKind(entry.m_nKind) ? m_screens.GetContext(entry.m_nKind) : nullptr;
    if (!pTarget)
        return;
    // Must come before the assignment: when entry belongs to the screen already shown, the target
    // is the current context, and its old state would be overwritten before it could be saved.
    const CContext previous = GetCurrentContext();
    *pTarget = entry;
    if (IsValidKind(previous.m_nKind) && previous != entry && (other.IsEmpty() || *other.Top() != previous))
        other.Push(previous);
    m_screens.ShowScreen(entry.m_nKind, false);
}

void CFrameHistory::ClearForwardHistory()
{
    m_forward.Clear();
}

void CFrameHistory::SelectGridCell(const CObjSpec& object, const CObjSpec& column, bool bRestoreFocus)
{
    if (IScreenView* view = m_screens.GetActiveView())
        view->SelectGridCell(object, column, bRestoreFocus);
}

void CFrameHistory::InvalidateGridView()
{
    if (IScreenView* view = m_screens.GetActiveView())
        view->InvalidateGridView();
}

void CFrameHistory::PushHistory(const CContext& context)
{
    if (!IsValidKind(context.m_nKind))
        return;
    // A repeated state returns before the clearing below, so the forward entries survive it.
    if (!m_back.IsEmpty() && *m_back.Top() == context)
        return;
    m_back.Push(context);
    m_forward.Clear();
}

void CFrameHistory::ClearUndo()
{
    // A group still open is not touched; records it holds become a step when it closes.
    m_undo.Clear();
    m_redo.Clear();
}

void CFrameHistory::ClearBackHistory()
{
    m_forward.Clear();
    m_back.Clear();
}

void CFrameHistory::ClearHistories(HistoryClear operation)
{
    ClearUndo();
    if (ClearsScreenHistory(operation))
        ClearBackHistory();
}

// After three undos, one redo must leave two redo steps, so the inverse goes straight onto the
// other stack and not through PushStep.
bool CFrameHistory::Replay(CVelmorantDoc& doc, CStack<UndoStep>& from, CStack<UndoStep>& to)
{
    std::optional<UndoStep> step = from.Pop();
    if (!step)
        return false;
    // The inverse is taken before the step changes anything.
    if (const auto* pRecord = std::get_if<std::unique_ptr<CUndoObject>>(&*step)) {
        // An inverse made after Apply would find the restored value instead of the one being
        // replaced, and the opposite command could not bring that back.
        to.Push((*pRecord)->CreateInverse(doc));
        (*pRecord)->Apply(doc, true);
    } else {
        const auto& pList = std::get<std::unique_ptr<CUndoObList>>(*step);
        CWaitCursor wait;
        to.Push(pList->CreateInverse(doc));
        pList->Apply(doc, true);
    }
    Q_EMIT doc.UpdateAllViews(nullptr, HINT_REFRESH, 0);
    return true;
}

bool CFrameHistory::OnEditUndo(CVelmorantDoc& doc)
{
    return Replay(doc, m_undo, m_redo);
}

bool CFrameHistory::OnEditRedo(CVelmorantDoc& doc)
{
    return Replay(doc, m_redo, m_undo);
}

bool CFrameHistory::OnViewGoBack()
{
    std::optional<CContext> entry = m_back.Pop();
    if (!entry)
        return false;
    // With A and B on the back stack and C shown, this shows B, leaves A behind and puts C on the
    // forward stack; Go Forward then returns to C and pushes B back.
    RestoreContext(*entry, m_forward);
    return true;
}

bool CFrameHistory::OnViewGoForward()
{
    std::optional<CContext> entry = m_forward.Pop();
    if (!entry)
        return false;
    RestoreContext(*entry, m_back);
    return true;
}

bool CFrameHistory::OnCmdMsg(unsigned int nID, CVelmorantDoc& doc)
{
    // The results of the handlers are dropped: a history command counts as handled even when its
    // stack was empty.
    switch (nID) {
    case ID_EDIT_UNDO:
        OnEditUndo(doc);
        return true;
    case ID_EDIT_REDO:
        OnEditRedo(doc);
        return true;
    case ID_VIEW_GO_BACK:
        OnViewGoBack();
        return true;
    case ID_VIEW_GO_FORWARD:
        OnViewGoForward();
        return true;
    default:
        return false;
    }
}

std::optional<bool> CFrameHistory::IsCommandEnabled(unsigned int nID) const
{
    switch (nID) {
    case ID_EDIT_UNDO:
        return CanUndo();
    case ID_EDIT_REDO:
        return CanRedo();
    case ID_VIEW_GO_BACK:
        return CanGoBack();
    case ID_VIEW_GO_FORWARD:
        return CanGoForward();
    default:
        // No value means the id is not a history command, which the caller can tell apart from a
        // disabled one.
        return std::nullopt;
    }
}
