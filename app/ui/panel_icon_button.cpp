/*
 * Paints a small square button of a caller-given size and ink. The background is filled while the
 * button is hovered or pressed. The glyph is drawn at 55 % of the size, and the focus ring goes on
 * top. Unlike IconButton, its colours do not change with hover or with being disabled.
 */
#include "app/ui/panel_icon_button.h"

#include <QPainter>

#include "app/ui/focus_ring.h"
#include "app/ui/theme.h"

namespace quorvane {

PanelIconButton::PanelIconButton(Glyph glyph, const QString& toolTip, int size, const QColor& ink,
                                 QWidget* parent)
    : PaintedButton(parent), glyph_(glyph), size_(size), ink_(ink) {
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
}

void PanelIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the rounded shape inside the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // For example, a 24-px button has a box 23 px high, giving a corner radius of about 7.67.
    const qreal radius = box.height() / 3;
    if (hovered() || isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme().hoverFill);
        painter.drawRoundedRect(box, radius, radius);
    }
    // For a 24-px button, 24 × 0.55 = 13.2, which rounds to a 13-px glyph centred in the box.
    const qreal glyph = std::round(size_ * 0.55);
    paintGlyph(painter, glyph_,
               QRectF(box.center().x() - glyph / 2, box.center().y() - glyph / 2, glyph, glyph),
               ink_);
    // The ring is drawn last, one pixel further in, so it lies over both the glyph and the fill.
    if (focusRingShown()) paintFocusRing(painter, box.adjusted(1, 1, -1, -1), radius);
}

}  // namespace quorvane
