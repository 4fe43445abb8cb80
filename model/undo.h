// Undo records of setup edits: one record puts one field back, a record list is one compound step.
// The document makes them when it applies an edit; the main frame keeps them on its undo and redo
// histories (through the undo host) and applies them. UI thread only.
#pragma once

#include "model/context.h"
#include "model/objspec.h"

#include <QString>
#include <memory>
#include <vector>

class CVelmorantDoc;
class CUndoObject;
class CUndoObList;

// What the records need of the main frame. The frame installs itself at start-up; tests install
// fakes. Without a host, edits record nothing and applying a record only writes its value back.
class IUndoHost
{
public:
    virtual ~IUndoHost() = default;

    // One record: appended to the open group, or else pushed as one step (the redo history is
    // emptied).
    virtual void PushUndo(std::unique_ptr<CUndoObject> pRecord) = 0;
    // A compound step: its records are moved to the end of the open group, or else it is pushed as
    // one step (the redo history is emptied).
    virtual void PushUndoList(std::unique_ptr<CUndoObList> pList) = 0;
    // true closes any open group and opens a new one; false closes it, pushing it as one step when
    // it holds records.
    virtual void GroupUndo(bool bOpen) = 0;

    // Set while the grid pastes the cells of a drag-and-drop move: the checks that would refuse a
    // value only because it is still in use at its old place are skipped.
    virtual bool IsDropMove() const = 0;

    // A copy of the context of the screen shown now.
    virtual CContext GetCurrentContext() const = 0;
    // Makes a copy of context the current screen state as a history step (the state of the moment
    // goes onto the back history) and shows that screen.
    virtual void RestoreContext(const CContext& context) = 0;
    virtual void ClearForwardHistory() = 0;

    // In the current grid view, finds the cell bound to the two addresses and marks it selected;
    // with bRestoreFocus the grid's selection is reset first (in selection mode) and the cell
    // becomes the focus cell, scrolled into view. Nothing without a grid or such a cell.
    virtual void SelectGridCell(const CObjSpec& object, const CObjSpec& column, bool bRestoreFocus) = 0;
    // Redraws the whole current grid view.
    virtual void InvalidateGridView() = 0;
};

// The installed host; null when none is. The installer keeps it alive until it installs null.
void InstallUndoHost(IUndoHost* pHost);
IUndoHost* GetUndoHost();

// One field to put back: the object and field, the grid column that showed it, the cell text to
// write and the modified state to restore, and the screen where the edit was made.
class CUndoObject
{
public:
    // Without a context the record takes a copy of the host's current one (none without a host).
    CUndoObject(const CObjSpec& object, const CObjSpec& column, const QString& value, bool bModified,
                std::unique_ptr<CContext> pContext = nullptr);
    CUndoObject(const CUndoObject&) = delete;
    CUndoObject& operator=(const CUndoObject&) = delete;

    const CObjSpec& GetObject() const { return m_object; }
    const CObjSpec& GetColumn() const { return m_column; }
    const QString& GetValue() const { return m_value; }
    bool IsModified() const { return m_bModified; }
    // Null when the record has no context.
    const CContext* GetContext() const { return m_pContext.get(); }
    // The value is a resource key in decimal rather than a cell text.
    bool IsNumeric() const { return m_column.m_nField == FLD_ANY_COLUMN; }

    // Writes the value back through the document as an edit that records nothing (it passes the
    // same checks) and restores the modified state. With bRestoreFocus the record's screen is
    // shown first and its cell gets the focus; the cell is marked selected either way.
    void Apply(CVelmorantDoc& doc, bool bRestoreFocus) const;

    // The record that undoes applying this one: the field's current text (its key for a numeric
    // record), its current modified state and a copy of the context.
    std::unique_ptr<CUndoObject> CreateInverse(const CVelmorantDoc& doc) const;

private:
    CObjSpec m_object;
    CObjSpec m_column;
    QString m_value;
    bool m_bModified;
    std::unique_ptr<CContext> m_pContext;
};

// A compound step: records applied together, in list order. Owns its records.
class CUndoObList
{
public:
    using Records = std::vector<std::unique_ptr<CUndoObject>>;

    CUndoObList() = default;
    CUndoObList(const CUndoObList&) = delete;
    CUndoObList& operator=(const CUndoObList&) = delete;

    void Add(std::unique_ptr<CUndoObject> pRecord);
    // Moves every record of other to the end of this list.
    void Append(CUndoObList&& other);
    // Deletes the records for which pred holds; returns how many.
    template <typename Pred> int RemoveIf(Pred pred)
    {
        const auto n =
            std::erase_if(m_records, [&](const std::unique_ptr<CUndoObject>& p) { return pred(*p); });
        return static_cast<int>(n);
    }

    bool IsEmpty() const { return m_records.empty(); }
    int GetCount() const { return static_cast<int>(m_records.size()); }
    const Records& GetRecords() const { return m_records; }

    // Applies the records in list order; only the first may restore the focus.
    void Apply(CVelmorantDoc& doc, bool bRestoreFocus) const;
    // The inverse of every record, in list order.
    std::unique_ptr<CUndoObList> CreateInverse(const CVelmorantDoc& doc) const;

private:
    Records m_records;
};
