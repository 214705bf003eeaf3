/*
 * Draws a checkable pill-shaped button: an outline and fill tinted by state, a leading state dot
 * and the centred label, all mirrored for right-to-left layouts. The width hint comes from the
 * label's text.
 */
#include "app/ui/chip.h"

#include <QFontMetrics>
#include <QPainter>

#include "app/ui/focus_ring.h"
#include "app/ui/paragraph.h"
#include "app/ui/theme.h"

namespace quorvane {

namespace {

constexpr int kPadding = 16;  // each side of the label
constexpr int kDot = 8;       // the state dot before the label

QColor withAlpha(QColor colour, int alpha) {
    colour.setAlpha(alpha);
    return colour;
}

}  // namespace

Chip::Chip(const QString& text, QWidget* parent) : PaintedButton(parent) {
    setText(text);
    setCheckable(true);
    setFont(themeFont(theme().bodyPointSize, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Chip::sizeHint() const {
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    // The width is both paddings, the dot and an 8-px gap before the label, plus the text, e.g.
    // 60-px text gives 32 + 8 + 8 + 60 = 108.
    return {2 * kPadding + kDot + 8 + textWidth, theme().chipHeight};
}

void Chip::paintEvent(QPaintEvent*) {
    const Theme& t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by 1 px so the 1-px outline, and the focus ring drawn half a pixel outside it, stay
    // inside the widget; using half the height as the radius makes the ends fully round.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = box.height() / 2;

    const bool on = isChecked();
    QColor fill = on ? withAlpha(t.accent, 38) : t.pageBackground;
    // Hover and press tint only the off state; while the chip is on, the accent tint stays.
    if (!on && (hovered() || isDown())) fill = t.hoverFill;
    painter.setPen(QPen(on ? t.accent : t.border, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);
    if (focusRingShown()) paintFocusRing(painter, box.adjusted(-0.5, -0.5, 0.5, 0.5), radius);

    // The dot leads the label in reading order.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal dotX = rtl ? box.right() - kPadding - kDot : box.left() + kPadding;
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? t.accent : t.secondaryText);
    painter.drawEllipse(QRectF(dotX, box.center().y() - kDot / 2.0, kDot, kDot));

    // The label takes the room left after the padding, the dot and the 8-px gap, on whichever side
    // the dot is.
    const QRectF label = rtl ? box.adjusted(kPadding, 0, -(kPadding + kDot + 8), 0)
                             : box.adjusted(kPadding + kDot + 8, 0, -kPadding, 0);
    painter.setFont(font());
    painter.setPen(!isEnabled() ? t.border : on ? t.accent : t.text);
    drawParagraph(painter, label, Qt::AlignCenter, text());
}

}  // namespace quorvane
