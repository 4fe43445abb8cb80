// What the main frame asks of the views of a screen (both panes), and what a view is built with.
// The frame talks to its views through these calls only, and a view reaches the frame only through
// the host and the services it is built with, never through the frame itself. UI thread only.
#pragma once

#include <memory>

class CKYDataMgr;
class CObjSpec;
class CSettings;
class CVelmorantDoc;
class IFrameCommandPoster;
class IScreenHost;
class QString;
class QWidget;

// What the main frame asks of the views of a screen. Every view has its initial update; the other
// calls answer as a view without a grid does (nothing to settle, nothing to cancel), and the grid
// screens override them.
class IScreenView
{
public:
    virtual ~IScreenView() = default;

    // Runs once the view is in its pane; the screen's context holds the state to show.
    virtual void OnInitialUpdate() = 0;
    // The view is about to be replaced by another screen's views: it settles its pending work.
    virtual void OnViewLeaving() {}
    // Whether Edit/Cancel Changes may run now: the view shows changes it can discard.
    virtual bool CanCancelChanges() const { return false; }
    // Edit/Cancel Changes: the view lets the user choose the changes to discard and discards them.
    // True when changes were discarded; the frame then empties undo and redo.
    virtual bool CancelChanges() { return false; }

    // The one object chosen on the screen (a trunk), -1 when none or several are.
    virtual int GetSelectedObjectIndex() const { return -1; }

    // --- The grid of a grid screen ---

    // Ends an in-place edit that is open, taking its value.
    virtual void EndInPlaceEdit() {}
    // Selects the cell of an undo record; bRestoreFocus gives the cell the focus as well.
    virtual void SelectGridCell(const CObjSpec& /*object*/, const CObjSpec& /*column*/,
                                bool /*bRestoreFocus*/)
    {}
    // Redraws every cell from the document.
    virtual void InvalidateGridView() {}
    // Set while the grid pastes the cells of a drag-and-drop move.
    virtual bool IsDropMove() const { return false; }
};

// A filter pane: its caption shows the screen's title.
class IFilterScreenView : public IScreenView
{
public:
    virtual void SetCaption(const QString& title) = 0;
};

// What a view is made with: the frame's screens, the document and the few services the views use.
// Each outlives the view.
struct ScreenViewArgs
{
    // The screens, their contexts and the screen history.
    IScreenHost& host;
    CVelmorantDoc& doc;
    // A view's context menu asks the frame for its commands (a jump to another screen and the like).
    IFrameCommandPoster& commands;
    // The screens' requests to the Keyvaro.
    CKYDataMgr& dataMgr;
    CSettings& settings;
    // The screen the view belongs to.
    int kind;
};

// Makes one view of a screen, without a parent: the frame puts it into its pane. Null when the view
// cannot be made; the screen shown then stays.
using ScreenViewFactory = std::unique_ptr<QWidget> (*)(const ScreenViewArgs& args);
