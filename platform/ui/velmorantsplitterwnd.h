// The main window's splitter: its bars move only when it is trackable (and then not closer than the
// navigation bar's width floor to the left edge), a double-click on its bars may ask for the
// navigation bar to be toggled, and it offers commands to every pane in order.
#pragma once

#include "platform/ui/cmdui.h"

#include <QSplitter>

class CVelmorantSplitterWnd : public QSplitter, public ICmdTarget
{
    Q_OBJECT

public:
    // How close to the left edge a trackable splitter's bar may be dragged.
    static constexpr int kMinTrackLeft = 163;

    explicit CVelmorantSplitterWnd(Qt::Orientation orientation, QWidget* parent = nullptr);

    void SetTrackable(bool bTrackable);
    bool IsTrackable() const { return m_bTrackable; }
    void SetDblClickToggles(bool bToggles) { m_bDblClickToggles = bToggles; }
    bool DblClickToggles() const { return m_bDblClickToggles; }

    // Puts view in the place of the pane at index, keeping the panes' sizes; the old pane is
    // destroyed once control returns to the event loop. Returns view.
    QWidget* ReplaceView(int index, QWidget* view);

    // Offers the command to each pane that is a command target, in order; the splitter itself
    // handles nothing.
    bool OnCmdMsg(unsigned int nID) override;
    bool HasCmdHandler(unsigned int nID) override;
    bool OnUpdateCmdUI(CCmdUI& ui) override;

Q_SIGNALS:
    // A double-click on a bar of a splitter that toggles the navigation bar: the frame posts the
    // command (ID_VIEW_NAVIGATION_BAR).
    void CommandRequested(unsigned int nID);

protected:
    QSplitterHandle* createHandle() override;

private:
    bool m_bTrackable = false;
    bool m_bDblClickToggles = false;
};
