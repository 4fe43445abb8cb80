/*
 * Gives the splitter bars that obey its trackable flag, and passes commands on to its panes.
 * createHandle supplies the bars; each asks its splitter for the flag at every mouse event, turns
 * a left-button drag into moveSplitter and a double-click into CommandRequested. The command
 * methods ask the panes in index order and end at the first that answers true.
 */
#include "platform/ui/velmorantsplitterwnd.h"

#include "platform/ui/commands.h"

#include <QMouseEvent>
#include <QSplitterHandle>
#include <algorithm>

namespace {

class CVelmorantSplitterHandle final : public QSplitterHandle
{
public:
    CVelmorantSplitterHandle(Qt::Orientation orientation, CVelmorantSplitterWnd* parent)
        : QSplitterHandle(orientation, parent), m_splitter(parent)
    {
        UpdateCursor();
    }

    void UpdateCursor()
    {
        if (!m_splitter->IsTrackable())
            setCursor(Qt::ArrowCursor);
        else
            setCursor(orientation() == Qt::Horizontal ? Qt::SplitHCursor : Qt::SplitVCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (!m_splitter->IsTrackable() || e->button() != Qt::LeftButton)
            return;
        // How far into the bar it was grabbed: grabbed 3 pixels in, with the pointer later at 203
        // in the splitter, the bar goes to 200 instead of jumping.
        m_offset = Pick(e->position().toPoint());
        m_pressed = true;
    }

    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!m_splitter->IsTrackable() || !m_pressed || !(e->buttons() & Qt::LeftButton))
            return;
        int pos = Pick(m_splitter->mapFromGlobal(e->globalPosition().toPoint())) - m_offset;
        if (orientation() == Qt::Horizontal)
            pos = std::max(pos, CVelmorantSplitterWnd::kMinTrackLeft);
        moveSplitter(pos);
    }

    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            m_pressed = false;
    }

    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        // Qt sends the second press of a double-click here and not to mousePressEvent, so
        // m_pressed stays false and no drag begins from it.
        if (!m_splitter->IsTrackable() || e->button() != Qt::LeftButton)
            return;
        if (m_splitter->DblClickToggles())
            Q_EMIT m_splitter->CommandRequested(ID_VIEW_NAVIGATION_BAR);
    }

private:
    int Pick(const QPoint& p) const { return orientation() == Qt::Horizontal ? p.x() : p.y(); }

    CVelmorantSplitterWnd* m_splitter;
    int m_offset = 0;
    bool m_pressed = false;
};

} // namespace

CVelmorantSplitterWnd::CVelmorantSplitterWnd(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent)
{
    setChildrenCollapsible(false);
}

void CVelmorantSplitterWnd::SetTrackable(bool bTrackable)
{
    m_bTrackable = bTrackable;
    // Bars made earlier still show the cursor of the old setting.
    for (int i = 0; i < count(); ++i) {
        if (auto* h = dynamic_cast<CVelmorantSplitterHandle*>(handle(i)))
            h->UpdateCursor();
    }
}

QWidget* CVelmorantSplitterWnd::ReplaceView(int index, QWidget* view)
{
    if (!view || index < 0 || index >= count())
        return nullptr;
    const QList<int> paneSizes = sizes();
    QWidget* old = replaceWidget(index, view);
    // QSplitter refuses a view that is already its child; nothing has changed then.
    if (!old)
        return nullptr;
    // Gives the panes the sizes they had before the swap.
    setSizes(paneSizes);
    // The old view may be the one whose command asked for the switch: it goes once that returned.
    old->hide();
    old->deleteLater();
    return view;
}

bool CVelmorantSplitterWnd::OnCmdMsg(unsigned int nID)
{
    for (int i = 0; i < count(); ++i) {
        // Panes that are not command targets give a null cast and are passed over.
        if (auto* pane = dynamic_cast<ICmdTarget*>(widget(i)); pane && pane->OnCmdMsg(nID))
            return true;
    }
    return false;
}

bool CVelmorantSplitterWnd::HasCmdHandler(unsigned int nID)
{
    for (int i = 0; i < count(); ++i) {
        if (auto* pane = dynamic_cast<ICmdTarget*>(widget(i)); pane && pane->HasCmdHandler(nID))
            return true;
    }
    return false;
}

bool CVelmorantSplitterWnd::OnUpdateCmdUI(CCmdUI& ui)
{
    for (int i = 0; i < count(); ++i) {
        if (auto* pane = dynamic_cast<ICmdTarget*>(widget(i)); pane && pane->OnUpdateCmdUI(ui))
            return true;
    }
    return false;
}

QSplitterHandle* CVelmorantSplitterWnd::createHandle()
{
    return new CVelmorantSplitterHandle(orientation(), this);
}
