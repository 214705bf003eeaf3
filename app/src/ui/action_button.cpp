#include "app/src/ui/action_button.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

#include "app/src/ui/focus_ring.h"
#include "app/src/ui/theme.h"

namespace quorvane {

namespace {

constexpr int kHeight = 40;
constexpr int kHorizontalPadding = 16;
constexpr int kTextOnlyPadding = 10;
constexpr int kGlyphSide = 18;
constexpr int kGlyphGap = 8;
constexpr qreal kCornerRadius = 12;

}  // namespace

ActionButton::ActionButton(Kind kind, const QString& text, std::optional<Glyph> glyph,
                           QWidget* parent)
    : QAbstractButton(parent), kind_(kind), glyph_(glyph) {
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(themeFont(theme().bodyPointSize, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ActionButton::setGlyph(std::optional<Glyph> glyph) {
    if (glyph == glyph_) return;
    glyph_ = glyph;
    updateGeometry();
    update();
}

QSize ActionButton::sizeHint() const {
    const int padding = kind_ == Kind::kText ? kTextOnlyPadding : kHorizontalPadding;
    int width = QFontMetrics(font()).horizontalAdvance(text()) + 2 * padding;
    if (glyph_) width += kGlyphSide + kGlyphGap;
    return {width, kHeight};
}

void ActionButton::paintEvent(QPaintEvent*) {
    const Theme& t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const bool enabled = isEnabled();
    const bool lit = enabled && (hovered_ || isDown());

    QColor ink = t.text;
    switch (kind_) {
        case Kind::kFilled: {
            QColor fill = enabled ? t.accent : t.border;
            if (isDown())
                fill = fill.darker(115);
            else if (lit)
                fill = fill.lighter(108);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(box, kCornerRadius, kCornerRadius);
            ink = enabled ? t.pageBackground : t.secondaryText;
            break;
        }
        case Kind::kOutlined:
            painter.setPen(QPen(lit ? t.secondaryText : t.border, 1));
            painter.setBrush(isDown() ? t.border : lit ? t.hoverFill : t.pageBackground);
            painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius,
                                    kCornerRadius);
            ink = enabled ? t.text : t.secondaryText;
            if (!enabled) ink.setAlphaF(0.55);
            break;
        case Kind::kText:
            if (lit) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(t.hoverFill);
                painter.drawRoundedRect(box, kCornerRadius, kCornerRadius);
            }
            ink = enabled ? t.accent : t.secondaryText;
            break;
    }
    if (focusRing_) {
        painter.setPen(QPen(kind_ == Kind::kFilled ? t.text : t.accent, t.focusRingWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, kCornerRadius, kCornerRadius);
    }

    const int padding = kind_ == Kind::kText ? kTextOnlyPadding : kHorizontalPadding;
    QRectF textBox = QRectF(rect()).adjusted(padding, 0, -padding, 0);
    if (glyph_) {
        // The icon leads in the reading direction of the layout.
        const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
        const QRectF glyphBox(rightToLeft ? textBox.right() - kGlyphSide : textBox.left(),
                              (height() - kGlyphSide) / 2.0, kGlyphSide, kGlyphSide);
        paintGlyph(painter, *glyph_, glyphBox, kGlyphSide, ink);
        if (rightToLeft)
            textBox.setRight(glyphBox.left() - kGlyphGap);
        else
            textBox.setLeft(glyphBox.right() + kGlyphGap);
    }
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(textBox, Qt::AlignCenter, text());
}

void ActionButton::keyPressEvent(QKeyEvent* event) {
    if (!event->isAutoRepeat() &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ActionButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ActionButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ActionButton::focusInEvent(QFocusEvent* event) {
    focusRing_ = focusRingFor(event->reason());
    QAbstractButton::focusInEvent(event);
}

void ActionButton::focusOutEvent(QFocusEvent* event) {
    focusRing_ = false;
    QAbstractButton::focusOutEvent(event);
}

void ActionButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) updateGeometry();
    QAbstractButton::changeEvent(event);
}

}  // namespace quorvane
