/*
 * A fixed-size square button that paints one of its own glyphs over a hover or pressed fill and a
 * focus ring, with all sizes and colours taken from the theme. The hover flag follows enter and
 * leave events, and the ring flag follows how the focus arrived; each change schedules a repaint.
 * Enter and Return call click(), and the base class handles Space.
 */
#include "app/src/ui/icon_button.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/src/ui/theme.h"

namespace quorvane {

namespace {

// Glyphs are drawn on a 20 × 20 grid and scaled to the theme's icon size.
constexpr qreal kGlyphGrid = 20;

// Uses the same 20-unit grid as the shared glyph set, and the switch covers both enum values.
QPainterPath glyphPath(IconButton::Glyph glyph) {
    QPainterPath path;
    switch (glyph) {
        case IconButton::Glyph::kSendToTray:
            path.moveTo(10, 2.5);  // the arrow's shaft and head
            path.lineTo(10, 11.5);
            path.moveTo(6, 7.5);
            path.lineTo(10, 11.5);
            path.lineTo(14, 7.5);
            path.moveTo(3, 11);  // the tray
            path.lineTo(3, 15.5);
            path.quadTo(3, 17, 4.5, 17);
            path.lineTo(15.5, 17);
            path.quadTo(17, 17, 17, 15.5);
            path.lineTo(17, 11);
            break;
        case IconButton::Glyph::kSignOut:
            path.moveTo(8.5, 3);  // the door frame, open to the right
            path.lineTo(4.5, 3);
            path.quadTo(3, 3, 3, 4.5);
            path.lineTo(3, 15.5);
            path.quadTo(3, 17, 4.5, 17);
            path.lineTo(8.5, 17);
            path.moveTo(8, 10);  // the arrow leaving it
            path.lineTo(17, 10);
            path.moveTo(13.5, 6.5);
            path.lineTo(17, 10);
            path.lineTo(13.5, 13.5);
            break;
    }
    return path;
}

}  // namespace

IconButton::IconButton(Glyph glyph, const QString& toolTip, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph) {
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The size is read from the theme once, here, and fixed.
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
    // Inset by a pixel so the fill and the ring, whose pen straddles the outline, stay off the
    // widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = t.iconButtonCornerRadius;

    if (isDown() || hovered_) {
        painter.setPen(Qt::NoPen);
        // When pressed and hovered at once, the pressed fill wins.
        painter.setBrush(isDown() ? t.border : t.hoverFill);
        painter.drawRoundedRect(box, radius, radius);
    }
    if (focusRing_) {
        painter.setPen(QPen(t.accent, t.focusRingWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, radius, radius);
    }

    // A disabled button draws in the border colour. Hover or press raises the ink from secondary
    // to main text.
    const QColor ink = !isEnabled() ? t.border : (hovered_ || isDown()) ? t.text : t.secondaryText;
    const qreal scale = t.iconSize / kGlyphGrid;
    // Centres the icon. For example, a 32-wide button with a 20-pixel icon offsets it by 6.
    painter.translate((width() - t.iconSize) / 2.0, (height() - t.iconSize) / 2.0);
    painter.scale(scale, scale);
    // The 1.8 width is in grid units, so the scale applies to it as well.
    painter.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(glyphPath(glyph_));
}

void IconButton::keyPressEvent(QKeyEvent* event) {
    // Auto-repeat is ignored, so holding Enter clicks once; other keys, Space among them, go to
    // the base class.
    if (!event->isAutoRepeat() &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void IconButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void IconButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void IconButton::focusInEvent(QFocusEvent* event) {
    const Qt::FocusReason reason = event->reason();
    // A click, window activation or a pop-up closing gives no ring; keyboard and program focus do.
    focusRing_ = reason != Qt::MouseFocusReason && reason != Qt::ActiveWindowFocusReason &&
                 reason != Qt::PopupFocusReason;
    QAbstractButton::focusInEvent(event);
}

void IconButton::focusOutEvent(QFocusEvent* event) {
    focusRing_ = false;
    QAbstractButton::focusOutEvent(event);
}

}  // namespace quorvane
