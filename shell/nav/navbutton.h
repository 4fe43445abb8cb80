// The header button of a navigation-bar group, also the type buttons of the assignment chooser: a
// push button with the hand cursor that tells a plain click apart from a vertical drag, so that a
// group header can be dragged to move the border between groups.
#pragma once

#include <QPoint>
#include <QPushButton>

class CNavButton : public QPushButton
{
    Q_OBJECT

public:
    explicit CNavButton(const QString& text, QWidget* parent = nullptr);

    // The pixels the mouse must move up or down, pressed, before the press becomes a drag.
    static constexpr int kDragThreshold = 5;

    // A button that is not enabled for dragging (the default) acts as a plain push button; a group
    // header enables it.
    void SetDragEnabled(bool bEnabled) { m_bEnabled = bEnabled; }
    bool IsDragEnabled() const { return m_bEnabled; }
    bool IsDragging() const { return m_bDragging; }

Q_SIGNALS:
    // While dragging: the mouse point and the press point, both in the button's coordinates.
    void Drag(const QPoint& current, const QPoint& press);
    // Released without a drag.
    void NavClick();
    // The press ended, dragged or not (after NavClick).
    void Released();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_bEnabled = false;
    bool m_bPressed = false;
    bool m_bDragging = false;
    QPoint m_press;
};
