/*
 * Paints a square, theme-sized button with a glyph at its centre. The tooltip also serves as the
 * accessible name. Hover and focus state come from PaintedButton, and the fill and ink colours
 * follow that state.
 */
#include "app/ui/icon_button.h"

#include <QPainter>

#include "app/ui/focus_ring.h"
#include "app/ui/theme.h"

namespace quorvane {

IconButton::IconButton(Glyph glyph, const QString& toolTip, QWidget* parent)
    : PaintedButton(parent), glyph_(glyph) {
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    // sizeHint() is a square of the theme's iconButtonSize, so the button is fixed at that square.
    setFixedSize(sizeHint());
}

QSize IconButton::sizeHint() const {
    const int side = theme().iconButtonSize;
    return {side, side};
}

void IconButton::paintEvent(QPaintEvent*) {
    const Theme& t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = t.iconButtonCornerRadius;

    if (isDown() || hovered()) {
        painter.setPen(Qt::NoPen);
        // A pressed button takes the border colour even while hovered, so the press shows over the
        // hover fill.
        painter.setBrush(isDown() ? t.border : t.hoverFill);
        painter.drawRoundedRect(box, radius, radius);
    }
    if (focusRingShown()) paintFocusRing(painter, box, radius);

    // A disabled button takes the border colour even when hovered, because the isEnabled() test
    // comes first.
    const QColor ink = !isEnabled() ? t.border : (hovered() || isDown()) ? t.text : t.secondaryText;
    // For example, a 32-px button with a 20-px icon puts the icon's box at (6, 6).
    const QRectF iconBox((width() - t.iconSize) / 2.0, (height() - t.iconSize) / 2.0, t.iconSize,
                         t.iconSize);
    paintGlyph(painter, glyph_, iconBox, ink);
}

}  // namespace quorvane
