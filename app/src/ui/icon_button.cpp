#include "app/src/ui/icon_button.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>

#include "app/src/ui/focus_ring.h"
#include "app/src/ui/theme.h"

namespace quorvane {

IconButton::IconButton(Glyph glyph, const QString& toolTip, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph) {
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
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

    if (isDown() || hovered_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(isDown() ? t.border : t.hoverFill);
        painter.drawRoundedRect(box, radius, radius);
    }
    if (focusRing_) {
        painter.setPen(QPen(t.accent, t.focusRingWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, radius, radius);
    }

    const QColor ink = !isEnabled() ? t.border : (hovered_ || isDown()) ? t.text : t.secondaryText;
    paintGlyph(painter, glyph_, rect(), t.iconSize, ink);
}

void IconButton::keyPressEvent(QKeyEvent* event) {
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
    focusRing_ = focusRingFor(event->reason());
    QAbstractButton::focusInEvent(event);
}

void IconButton::focusOutEvent(QFocusEvent* event) {
    focusRing_ = false;
    QAbstractButton::focusOutEvent(event);
}

}  // namespace quorvane
