// The program's twelve screens: their titles, the views that fill the main pane and the filter pane
// above it, and the state every screen context starts with. Also what the main frame asks of those
// views. A screen whose own views are not built yet shows its title and nothing else.
#pragma once

#include "model/context.h"
#include "model/objspec.h"

#include <QString>
#include <QWidget>
#include <QtGlobal>
#include <array>

class CMainFrame;
class CVelmorantDoc;
class QLabel;

// What the main frame asks of the views of a screen (both panes).
class IScreenView
{
public:
    virtual ~IScreenView() = default;
    // Runs once the view is in its pane; the screen's context holds the state to show.
    virtual void OnInitialUpdate() = 0;
    // A notification the frame sends and waits for (UWM_VIEW_LEAVING, UWM_CAN_CANCEL_CHANGES,
    // UWM_CANCEL_CHANGES); 0 when the view does not handle it.
    virtual qintptr SendViewMessage(unsigned int nMsg, quintptr wParam, qintptr lParam)
    {
        Q_UNUSED(nMsg);
        Q_UNUSED(wParam);
        Q_UNUSED(lParam);
        return 0;
    }
};

// A filter pane: its caption shows the screen's title.
class IFilterScreenView : public IScreenView
{
public:
    virtual void SetCaption(const QString& title) = 0;
};

// A grid screen's main view: the frame settles its in-place edit before the screen goes, and the
// undo records reach its cells through the frame.
class IGridScreenView : public IScreenView
{
public:
    // Ends an in-place edit that is open, taking its value.
    virtual void EndInPlaceEdit() = 0;
    virtual void SelectGridCell(const CObjSpec& object, const CObjSpec& column, bool bRestoreFocus) = 0;
    virtual void InvalidateGridView() = 0;
    // Set while the grid pastes the cells of a drag-and-drop move.
    virtual bool IsDropMove() const = 0;
};

// What a view is made with.
struct ScreenViewArgs
{
    CMainFrame& frame;
    CVelmorantDoc& doc;
    int kind;
};

// Makes one view of a screen, without a parent: the frame puts it into its pane.
using ScreenViewFactory = QWidget* (*)(const ScreenViewArgs& args);

struct ScreenDesc
{
    int kind;
    unsigned int titleId;
    ScreenViewFactory createFilterView;
    ScreenViewFactory createMainView;
};

using ScreenTable = std::array<ScreenDesc, NUM_VIEWS>;

// One row per kind, in kind order.
const ScreenTable& TheScreenTable();
// The row of a kind 0-11; null for any other kind.
const ScreenDesc* FindScreen(const ScreenTable& table, int kind);
// The title of a kind 0-11 ("Trunk Definitions for:"); empty for any other kind.
QString ScreenTitle(int kind);
// The state a screen's context holds at program start: its own kind, every word 0 for the two
// trunk lists and the inspection screen, -1 for the others. Kind -1 for a kind outside 0-11.
CContext InitialScreenContext(int kind);

// The view of a screen whose own views are not built yet: it shows the screen's title and nothing
// else, in both panes. It holds and edits no setup data.
class CScreenTitleView final : public QWidget, public IFilterScreenView
{
    Q_OBJECT

public:
    CScreenTitleView(int kind, QWidget* parent = nullptr);

    int GetKind() const { return m_nKind; }
    QString GetCaption() const;

    void OnInitialUpdate() override {}
    void SetCaption(const QString& title) override;

    static QWidget* Create(const ScreenViewArgs& args);

private:
    const int m_nKind;
    QLabel* m_pCaption;
};
