/*
 * Paints a fixed-size rounded badge with an arrow glyph and a text. setState stores the active
 * flag and text and updates the accessible name; only on a real change does it ask for relayout
 * and repaint. sizeHint grows with the text width. paintEvent mirrors the icon and text under
 * right-to-left layout.
 */
#include "app/screens/game_radar/height_badge.h"

#include <QFontMetrics>
#include <QPainter>

#include "app/ui/sound_colours.h"
#include "app/ui/theme.h"

namespace quorvane {

namespace {

constexpr int kIcon = 12;
constexpr int kTextPixels = 11;
constexpr int kCornerRadius = 7;
constexpr int kPadding = 8;
constexpr int kGap = 5;
constexpr int kHeight = 24;
constexpr qreal kActiveGround = 0.13;  // opacity of the lavender behind an active badge

QFont badgeFont() {
    QFont font = themeFont(theme().smallPointSize, QFont::Medium);
    font.setPixelSize(kTextPixels);
    return font;
}

}  // namespace

HeightBadge::HeightBadge(Glyph arrow, QWidget* parent) : QWidget(parent), arrow_(arrow) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void HeightBadge::setState(bool active, const QString& text) {
    // Returning early avoids a relayout and repaint when showFrame passes the same state again.
    if (active == active_ && text == text_) return;
    active_ = active;
    text_ = text;
    setAccessibleName(text);
    // The width depends on the text, so the layout must ask for the new size hint.
    updateGeometry();
    update();
}

QSize HeightBadge::sizeHint() const {
    // 2 × 8 + 12 + 5 = 33 px of padding, icon and gap, plus the text's advance; the height is
    // always 24.
    return {2 * kPadding + kIcon + kGap + QFontMetrics(badgeFont()).horizontalAdvance(text_),
            kHeight};
}

void HeightBadge::paintEvent(QPaintEvent*) {
    const Theme& t = theme();
    const QColor lavender = soundColours().above;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ground = active_ ? lavender : t.hoverFill;
    if (active_) ground.setAlphaF(kActiveGround);
    const QColor ink = active_ ? lavender : t.secondaryText;
    painter.setPen(Qt::NoPen);
    painter.setBrush(ground);
    painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Right to left, the icon sits at the right edge: width − 8 − 12.
    const int iconX = rtl ? width() - kPadding - kIcon : kPadding;
    paintGlyph(painter, arrow_, QRectF(iconX, (height() - kIcon) / 2.0, kIcon, kIcon), ink);
    painter.setFont(badgeFont());
    painter.setPen(ink);
    const int textStart = kPadding + kIcon + kGap;
    // Both boxes are the same width; right to left the text ends before the icon instead of
    // starting after it.
    const QRect textBox = rtl ? QRect(kPadding, 0, width() - textStart - kPadding, height())
                              : QRect(textStart, 0, width() - textStart - kPadding, height());
    painter.drawText(textBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), text_);
}

}  // namespace quorvane
