/*
 * Turns one left press into either a click or a vertical drag. The press arms it, a move past the
 * threshold makes it a drag for good, and the release reports NavClick or just the end.
 */
#include "shell/nav/navbutton.h"

#include <QMouseEvent>
#include <cstdlib>

CNavButton::CNavButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setCursor(Qt::PointingHandCursor);
}

void CNavButton::mousePressEvent(QMouseEvent* event)
{
    // While m_bEnabled is false the press stays unarmed, so neither Drag, NavClick nor Released
    // follows it.
    if (m_bEnabled && event->button() == Qt::LeftButton) {
        m_bPressed = true;
        m_bDragging = false;
        m_press = event->position().toPoint();
    }
    QPushButton::mousePressEvent(event);
}

void CNavButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bPressed) {
        QPushButton::mouseMoveEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    if (!m_bDragging) {
        const int dy = pos.y() - m_press.y();
        if (std::abs(dy) <= kDragThreshold) {
            QPushButton::mouseMoveEvent(event);
            return;
        }
        // The drag starts here: the button stops looking pressed and never clicks for this press.
        m_bDragging = true;
        setCursor(Qt::SizeVerCursor);
        setDown(false);
        // Shifts the origin by the threshold so the drag starts without a jump: at one pixel past
        // it, Drag reports a distance of 1.
        m_press.ry() += dy < 0 ? -kDragThreshold : kDragThreshold;
    }
    Q_EMIT Drag(pos, m_press);
    event->accept();
}

void CNavButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared before any signal goes out, so slots find the button idle.
    const bool bWasDragging = m_bDragging;
    const bool bWasPressed = m_bPressed;
    m_bPressed = false;
    m_bDragging = false;
    if (bWasDragging) {
        setCursor(Qt::PointingHandCursor);
        setDown(false);
        event->accept();
        Q_EMIT Released();
        return;
    }
    QPushButton::mouseReleaseEvent(event);
    if (bWasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT NavClick();
    if (bWasPressed)
        Q_EMIT Released();
}
