// A small grid screen over a default setup for the grid kit's tests: intercoms with their number,
// 8-character name, COM port and baud rate, or groups with their name and three memberships. An
// undo host that keeps the steps, so a test can undo one.
#pragma once

#include "model/undo.h"
#include "model/velmorantdoc.h"
#include "platform/settings.h"
#include "screens/grid/velmorantgridview.h"

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace gridtest {

// Each entry gives the header's string id, the borders, the object kind and field the cells show,
// the cell class and the sort function. The order of the entries is the column order, so the
// column constants of the tests depend on it.
inline constexpr std::array<GridColumnDesc, 4> kIntercomTable{{
    {2134, 0, OBJ_INTERCOM, FLD_OBJECT, 0, 0, GridCellClass::Default, &CVelmorantGridCtrl::CompareNumber},
    {2136, GCB_LEFT, OBJ_INTERCOM, FLD_ICOM_NAME8, 0, 0, GridCellClass::Default,
     &CVelmorantGridCtrl::CompareText},
    {2442, 0, OBJ_INTERCOM, FLD_ICOM_COM_PORT, 0, 0, GridCellClass::Default,
     &CVelmorantGridCtrl::CompareNumber},
    {2198, GCB_LEFT | GCB_RIGHT, OBJ_INTERCOM, FLD_ICOM_BAUD_RATE, 0, 0, GridCellClass::BaudRate,
     &CVelmorantGridCtrl::CompareText},
}};

// A membership column addresses its member by adding the index to FLD_GROUP_MEMBER; column 2 is
// therefore member 0.
inline constexpr std::array<GridColumnDesc, 5> kGroupTable{{
    {2209, 0, OBJ_GROUP, FLD_OBJECT, 0, 0, GridCellClass::Default, &CVelmorantGridCtrl::CompareNumber},
    {2136, 0, OBJ_GROUP, FLD_GROUP_NAME, 0, 0, GridCellClass::Default, &CVelmorantGridCtrl::CompareText},
    {2209, GCB_LEFT, OBJ_GROUP, FLD_GROUP_MEMBER + 0, 0, 0, GridCellClass::Bool,
     &CVelmorantGridCtrl::CompareText},
    {2209, 0, OBJ_GROUP, FLD_GROUP_MEMBER + 1, 0, 0, GridCellClass::Bool, &CVelmorantGridCtrl::CompareText},
    {2209, 0, OBJ_GROUP, FLD_GROUP_MEMBER + 2, 0, 0, GridCellClass::Bool, &CVelmorantGridCtrl::CompareText},
}};

inline constexpr std::array<GridColumnDesc, 5> kTrunkTable{{
    {2133, 0, OBJ_TRUNK, FLD_OBJECT, 0, 0, GridCellClass::Default, &CVelmorantGridCtrl::CompareNumber},
    {2209, GCB_LEFT, OBJ_TRUNK, FLD_TRUNK_STATE, 0, 0, GridCellClass::Default,
     &CVelmorantGridCtrl::CompareText},
    {2209, 0, OBJ_TRUNK, FLD_TRUNK_END1, 0, 0, GridCellClass::Default, &CVelmorantGridCtrl::CompareText},
    {2209, 0, OBJ_TRUNK, FLD_TRUNK_END2, 0, 0, GridCellClass::Default, &CVelmorantGridCtrl::CompareText},
    {2209, 0, OBJ_TRUNK, FLD_TRUNK_CASCADABLE, 0, 0, GridCellClass::Bool, &CVelmorantGridCtrl::CompareText},
}};

// The overrides record each call in a public member or answer it from one, so a test sets the
// answer beforehand and reads the record afterwards.
class CTestGridScreen final : public CVelmorantGridView
{
public:
    enum class Layout
    {
        Intercoms,
        Groups,
        Trunks,
    };

    CTestGridScreen(CVelmorantDoc& doc, CSettings& settings, Layout layout = Layout::Intercoms)
        : CVelmorantGridView(doc, settings), m_layout(layout)
    {
        // Named here, before the first fill, so the widths go under a key of the tests' own.
        SetColumnWidthValueName(QStringLiteral("TestGridColumnWidths"));
    }

    bool IsReadOnly() const override { return m_bReadOnly; }
    // The order matters: the table fill makes the rows in object order, then the cells get their
    // flags, and the sort comes last because it moves rows that must already exist.
    void FillGrid() override
    {
        ++fills;
        if (m_layout == Layout::Intercoms) {
            FillFromColumnTable(kIntercomTable, GetDocument().GetObjectCount(OBJ_INTERCOM));
            // Starts at 1 because row 0 is the header. The flag sits on the cells, so it has to be
            // set again after every fill.
            for (int r = 1; r < GetGridCtrl()->GetRowCount(); ++r)
                GetGridCtrl()->Cell(r, 2).numeric = true;
        } else if (m_layout == Layout::Groups) {
            FillFromColumnTable(kGroupTable, GetDocument().GetObjectCount(OBJ_GROUP));
        } else {
            FillFromColumnTable(kTrunkTable, GetDocument().GetObjectCount(OBJ_TRUNK));
        }
        if (rememberedSort)
            RestoreSort(rememberedSort->first, rememberedSort->second);
    }
    // The column help ids are built from this: its low word 0x8015 moves to the high word and the
    // column number plus one is added, so column 2 has 0x80150003.
    unsigned int GetHelpId() const override { return 0x28015; }
    void Refresh() override { ++refreshes; }
    // True tells the grid that the activation is dealt with, so no in-place editor opens.
    bool OnGridActivate() override
    {
        ++activations;
        return bActivationOpensPicker;
    }
    void OnGridContextMenu(const GridCellId& cell, const QPoint& globalPos) override
    {
        Q_UNUSED(globalPos);
        menuCells.push_back(cell);
    }
    // An empty choice stands for a cancelled question and makes CancelChanges return false.
    std::optional<ClearChoice> ChooseClearChanges(bool bSelectedPreset) override
    {
        presetSelected = bSelectedPreset;
        return clearChoice;
    }
    // Remembers the user's click so that the next FillGrid can sort the same way. A sort made by
    // calling SortItems is not remembered and ends with the next rebuild.
    void OnColumnClick(int column, bool bAscending) override { rememberedSort = {column, bAscending}; }
    bool OnGridKeyDown(int key, Qt::KeyboardModifiers modifiers) override
    {
        Q_UNUSED(modifiers);
        offeredKeys.push_back(key);
        return key == takenKey;
    }
    void SetReadOnly(bool bReadOnly) { m_bReadOnly = bReadOnly; }
    using CVelmorantGridView::SetColumnWidthValueName;

    int fills = 0;
    int refreshes = 0;
    int activations = 0;
    bool bActivationOpensPicker = false;
    std::vector<GridCellId> menuCells;
    std::optional<ClearChoice> clearChoice;
    bool presetSelected = false;
    std::optional<std::pair<int, bool>> rememberedSort;
    std::vector<int> offeredKeys;
    // No key has the code -1, so by default the screen takes none.
    int takenKey = -1;

private:
    Layout m_layout;
    bool m_bReadOnly = false;
};

// Keeps the undo steps; Undo applies the last one.
class CFakeUndoHost final : public IUndoHost
{
public:
    // Neither the document nor the view is owned. The host registers itself here and takes itself
    // out in the destructor, so no pointer to a dead host stays installed.
    explicit CFakeUndoHost(CVelmorantDoc& doc, const IScreenView* view = nullptr) : m_doc(doc), m_pView(view)
    {
        InstallUndoHost(this);
    }
    ~CFakeUndoHost() override { InstallUndoHost(nullptr); }

    // Wraps the single record in a list so that it follows the same grouping rule as a whole list.
    void PushUndo(std::unique_ptr<CUndoObject> pRecord) override
    {
        auto list = std::make_unique<CUndoObList>();
        list->Add(std::move(pRecord));
        PushUndoList(std::move(list));
    }
    // Inside a group the records join the open list. Outside, an empty list is dropped, so the
    // number of steps counts real changes.
    void PushUndoList(std::unique_ptr<CUndoObList> pList) override
    {
        if (m_depth > 0)
            m_open->Append(std::move(*pList));
        else if (!pList->IsEmpty())
            steps.push_back(std::move(pList));
    }
    // Only the outermost pair opens and closes a step: open, open, close, close takes the depth
    // through 1, 2, 1, 0 and stores one step at the end.
    void GroupUndo(bool bOpen) override
    {
        if (bOpen) {
            if (m_depth++ == 0)
                m_open = std::make_unique<CUndoObList>();
            return;
        }
        // A close without an open stops at the first test, which keeps the depth from going below
        // 0.
        if (m_depth == 0 || --m_depth > 0)
            return;
        if (!m_open->IsEmpty())
            steps.push_back(std::move(m_open));
        m_open.reset();
    }
    bool IsDropMove() const override { return m_pView && m_pView->IsDropMove(); }
    CContext GetCurrentContext() const override { return {}; }
    void RestoreContext(const CContext&) override {}
    void ClearForwardHistory() override {}
    void SelectGridCell(const CObjSpec&, const CObjSpec&, bool) override {}
    void InvalidateGridView() override {}

    void Undo()
    {
        if (steps.empty())
            return;
        // The step is taken off the list before it is applied, so a record pushed during Apply
        // cannot disturb it.
        std::unique_ptr<CUndoObList> step = std::move(steps.back());
        steps.pop_back();
        step->Apply(m_doc, false);
    }
    void SetView(const IScreenView* view) { m_pView = view; }

    std::vector<std::unique_ptr<CUndoObList>> steps;

private:
    CVelmorantDoc& m_doc;
    const IScreenView* m_pView;
    // While this is above 0, m_open holds a list; PushUndoList relies on that.
    int m_depth = 0;
    std::unique_ptr<CUndoObList> m_open;
};

} // namespace gridtest
