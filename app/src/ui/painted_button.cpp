/*
 * Keeps the hover and focus-ring flags that a painted subclass reads, repaints on hover changes,
 * and makes Enter and Return click as Space does.
 */
#include "app/src/ui/painted_button.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "app/src/ui/focus_ring.h"

namespace quorvane {

PaintedButton::PaintedButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void PaintedButton::keyPressEvent(QKeyEvent* event) {
    // Auto-repeat is ignored, so a held key clicks once; other keys, Space among them, go to the
    // base class.
    if (!event->isAutoRepeat() &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void PaintedButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void PaintedButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void PaintedButton::focusInEvent(QFocusEvent* event) {
    focusRing_ = showsFocusRing(event->reason());
    QAbstractButton::focusInEvent(event);
}

void PaintedButton::focusOutEvent(QFocusEvent* event) {
    // Losing focus clears the ring whatever the reason.
    focusRing_ = false;
    QAbstractButton::focusOutEvent(event);
}

}  // namespace quorvane
