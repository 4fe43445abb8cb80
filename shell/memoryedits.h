// What the memory examiner asks of the main frame's undo and redo histories: the memory byte edits
// go from them once the edits are written or discarded, since a record holds only an absolute
// address and, replayed later, would edit whatever unit and page the screen shows then. The frame
// implements it beside its screen host; a host without it keeps its histories as they are.
#pragma once

#include "model/fieldids.h"
#include "model/objspec.h"
#include "model/undo.h"

class IMemoryEditHistory
{
public:
    virtual ~IMemoryEditHistory() = default;
    // Deletes every memory byte record from the undo and redo steps (a compound step left empty
    // goes too); the number of records deleted.
    virtual int RemoveMemoryEdits() = 0;
};

// A record of a memory byte edit.
inline bool IsMemoryEditRecord(const CUndoObject& record)
{
    return record.GetObject().m_nKind == OBJ_CONTROLLER && record.GetObject().m_nField == FLD_MEMORY_BYTE;
}
