/*
 * Gives painted buttons strong focus, a pointing cursor, and Return or Enter as a click.
 */
#include "app/ui/painted_button.h"

#include <QKeyEvent>

namespace quorvane {

PaintedButton::PaintedButton(QWidget* parent) : HoverAndFocus(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void PaintedButton::keyPressEvent(QKeyEvent* event) {
    // Auto-repeats are left out so that holding the key clicks once. Space and all other keys go
    // to QAbstractButton.
    if (!event->isAutoRepeat() &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

}  // namespace quorvane
