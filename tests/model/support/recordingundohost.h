// An undo host for tests that keeps undo and redo histories the way the main frame does (groups,
// lists joining an open group, redo emptied by a new edit) and records what the records ask of the
// screen. Installs itself for its lifetime.
#pragma once

#include "model/undo.h"

#include <QList>
#include <memory>
#include <variant>
#include <vector>

class CVelmorantDoc;

namespace vm::test {

class CRecordingUndoHost final : public IUndoHost
{
public:
    using Step = std::variant<std::unique_ptr<CUndoObject>, std::unique_ptr<CUndoObList>>;

    struct Selection
    {
        CObjSpec object;
        CObjSpec column;
        bool bRestoreFocus;
    };

    CRecordingUndoHost();
    ~CRecordingUndoHost() override;
    CRecordingUndoHost(const CRecordingUndoHost&) = delete;
    CRecordingUndoHost& operator=(const CRecordingUndoHost&) = delete;

    void PushUndo(std::unique_ptr<CUndoObject> pRecord) override;
    void PushUndoList(std::unique_ptr<CUndoObList> pList) override;
    void GroupUndo(bool bOpen) override;
    bool IsDropMove() const override { return bDropMove; }
    CContext GetCurrentContext() const override { return current; }
    void RestoreContext(const CContext& context) override;
    void ClearForwardHistory() override { ++forwardClears; }
    void SelectGridCell(const CObjSpec& object, const CObjSpec& column, bool bRestoreFocus) override;
    void InvalidateGridView() override { ++invalidations; }

    // Edit/Undo and Edit/Redo: the inverse of the newest step goes onto the other history, then the
    // step is applied (a list under one focus restore). False when the history is empty.
    bool Undo(CVelmorantDoc& doc);
    bool Redo(CVelmorantDoc& doc);
    // Undoes every step, newest first; returns how many.
    int UndoAll(CVelmorantDoc& doc);
    int RedoAll(CVelmorantDoc& doc);

    // The records of all undo steps.
    int UndoRecordCount() const;
    // The records of one step, in list order.
    static std::vector<const CUndoObject*> RecordsOf(const Step& step);

    std::vector<Step> undo;
    std::vector<Step> redo;
    std::unique_ptr<CUndoObList> openGroup;
    bool bDropMove = false;
    CContext current{VIEW_TRUNK_DEFINITIONS};
    QList<CContext> restored;
    QList<Selection> selections;
    int forwardClears = 0;
    int invalidations = 0;

private:
    static bool Replay(CVelmorantDoc& doc, std::vector<Step>& from, std::vector<Step>& to);
};

} // namespace vm::test
