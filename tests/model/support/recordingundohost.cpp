/*
 * Keeps undo and redo as two stacks of steps whose newest entry is at the back. A push goes into
 * the open group if there is one; otherwise it becomes a step of its own and empties redo. Replay
 * serves both directions by swapping the roles of the stacks.
 */
#include "model/support/recordingundohost.h"

#include "model/velmorantdoc.h"

namespace vm::test {

CRecordingUndoHost::CRecordingUndoHost()
{
    InstallUndoHost(this);
}

CRecordingUndoHost::~CRecordingUndoHost()
{
    InstallUndoHost(nullptr);
}

void CRecordingUndoHost::PushUndo(std::unique_ptr<CUndoObject> pRecord)
{
    if (openGroup) {
        openGroup->Add(std::move(pRecord));
        return;
    }
    undo.emplace_back(std::move(pRecord));
    redo.clear();
}

void CRecordingUndoHost::PushUndoList(std::unique_ptr<CUndoObList> pList)
{
    if (openGroup) {
        openGroup->Append(std::move(*pList));
        return;
    }
    undo.emplace_back(std::move(pList));
    redo.clear();
}

void CRecordingUndoHost::GroupUndo(bool bOpen)
{
    // Moving the group out first leaves openGroup null, so PushUndoList makes it a step instead of
    // appending it to itself. An empty group is dropped and redo survives. Opening while a group
    // is open closes the earlier one, so groups don't nest.
    std::unique_ptr<CUndoObList> pGroup = std::move(openGroup);
    if (pGroup && !pGroup->IsEmpty())
        PushUndoList(std::move(pGroup));
    if (bOpen)
        openGroup = std::make_unique<CUndoObList>();
}

void CRecordingUndoHost::RestoreContext(const CContext& context)
{
    restored.append(context);
    current = context;
}

void CRecordingUndoHost::SelectGridCell(const CObjSpec& object, const CObjSpec& column, bool bRestoreFocus)
{
    selections.append({object, column, bRestoreFocus});
}

bool CRecordingUndoHost::Replay(CVelmorantDoc& doc, std::vector<Step>& from, std::vector<Step>& to)
{
    if (from.empty())
        return false;
    Step step = std::move(from.back());
    from.pop_back();
    if (auto* pRecord = std::get_if<std::unique_ptr<CUndoObject>>(&step)) {
        // The inverse is taken while doc still holds the values that Apply is about to replace. It
        // goes straight onto the other stack, since PushUndo would clear redo.
        to.emplace_back((*pRecord)->CreateInverse(doc));
        (*pRecord)->Apply(doc, true);
    } else {
        const auto& pList = std::get<std::unique_ptr<CUndoObList>>(step);
        to.emplace_back(pList->CreateInverse(doc));
        pList->Apply(doc, true);
    }
    return true;
}

bool CRecordingUndoHost::Undo(CVelmorantDoc& doc)
{
    return Replay(doc, undo, redo);
}

bool CRecordingUndoHost::Redo(CVelmorantDoc& doc)
{
    return Replay(doc, redo, undo);
}

int CRecordingUndoHost::UndoAll(CVelmorantDoc& doc)
{
    int n = 0;
    while (Undo(doc))
        ++n;
    return n;
}

int CRecordingUndoHost::RedoAll(CVelmorantDoc& doc)
{
    int n = 0;
    while (Redo(doc))
        ++n;
    return n;
}

int CRecordingUndoHost::UndoRecordCount() const
{
    int n = 0;
    for (const Step& step : undo)
        n += static_cast<int>(RecordsOf(step).size());
    return n;
}

// The pointers are borrowed and last only as long as the records in step.
std::vector<const CUndoObject*> CRecordingUndoHost::RecordsOf(const Step& step)
{
    std::vector<const CUndoObject*> records;
    if (const auto* pRecord = std::get_if<std::unique_ptr<CUndoObject>>(&step)) {
        records.push_back(pRecord->get());
    } else {
        for (const auto& p : std::get<std::unique_ptr<CUndoObList>>(step)->GetRecords())
            records.push_back(p.get());
    }
    return records;
}

} // namespace vm::test
