// What the main frame offers the views in its panes and its histories about the screens: the
// screen shown, every screen's context, screen moves with and without history, and the view in the
// main pane. UI thread only.
#pragma once

class CContext;
class IScreenView;

class IScreenHost
{
public:
    virtual ~IScreenHost() = default;

    // The kind of the screen shown now.
    virtual int GetCurrentScreen() const = 0;
    // The context that holds the current state of a screen kind 0-11; null for any other kind.
    // Views write their state into it as the user moves and read it when they are shown.
    virtual CContext* GetContext(int kind) = 0;
    // Shows a screen and records the state of the screen shown now on the back history (a view
    // that jumps to another screen). Choosing the screen shown only refreshes it. Nothing for a
    // kind outside 0-11.
    virtual void SwitchScreen(int kind) = 0;
    // Shows a screen without recording history (the histories' own moves). The screen shown now is
    // only refreshed unless bForce is set.
    virtual void ShowScreen(int kind, bool bForce) = 0;
    // Records a screen's state on the back history before a view changes its selection or filter.
    virtual void PushHistory(const CContext& context) = 0;
    // The view in the main pane; null when there is none. Undo records reach the grid through it.
    virtual IScreenView* GetActiveView() const = 0;
};
