/*
 * Paints a themed drop-down in place of the style's face: a rounded outline whose colour marks
 * focus or hover, a chevron at the trailing end, and the current text elided to the room left
 * before the chevron. The whole face is mirrored in right-to-left layouts.
 */
#include "app/ui/combo_box.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>

#include "app/ui/glyph.h"
#include "app/ui/paragraph.h"
#include "app/ui/theme.h"

namespace quorvane {

namespace {

constexpr int kHeight = 44;
constexpr int kPadding = 14;
constexpr int kChevronSide = 16;
constexpr int kMinimumWidth = 120;

}  // namespace

ComboBox::ComboBox(QWidget* parent) : HoverAndFocus(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Long device names in the list are cut in the middle, where they differ least.
    view()->setTextElideMode(Qt::ElideRight);
}

// Both hints are fixed at 120×44; the horizontal Expanding policy lets layouts widen the box past
// that.
QSize ComboBox::sizeHint() const {
    return {kMinimumWidth, kHeight};
}

QSize ComboBox::minimumSizeHint() const {
    return {kMinimumWidth, kHeight};
}

void ComboBox::paintEvent(QPaintEvent*) {
    const Theme& t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool enabled = isEnabled();

    QColor outline = t.border;
    if (focusRingShown())
        outline = t.accent;
    else if (enabled && hovered())
        outline = t.secondaryText;
    // With keyboard focus, the outline itself becomes the accent ring at the theme's ring width,
    // rather than a separate ring drawn around it.
    painter.setPen(QPen(outline, focusRingShown() ? t.focusRingWidth : 1));
    painter.setBrush(t.pageBackground);
    painter.drawRoundedRect(box, t.controlCornerRadius, t.controlCornerRadius);

    QColor ink = enabled ? t.text : t.secondaryText;
    if (!enabled) ink.setAlphaF(0.6);
    const bool rightToLeft = isRightToLeft();
    // In left-to-right layouts the chevron sits 14 px from the right edge, e.g. at x = 170 in a
    // 200-px box; in right-to-left layouts it sits 14 px from the left edge.
    const QRectF chevron(rightToLeft ? kPadding : width() - kPadding - kChevronSide,
                         (height() - kChevronSide) / 2.0, kChevronSide, kChevronSide);
    paintGlyph(painter, Glyph::kChevron, chevron, enabled ? t.secondaryText : t.border);

    // The text area keeps the side padding and stops 8 px short of the chevron, e.g. from 14 to
    // 162 in a 200-px box.
    QRect textBox = rect().adjusted(kPadding, 0, -kPadding, 0);
    if (rightToLeft)
        textBox.setLeft(int(chevron.right()) + 8);
    else
        textBox.setRight(int(chevron.left()) - 8);
    painter.setPen(ink);
    painter.setFont(font());
    const QString shown =
        QFontMetrics(font()).elidedText(currentText(), Qt::ElideRight, textBox.width());
    drawParagraph(painter, textBox, Qt::AlignVCenter | Qt::AlignLeading, shown);
}

}  // namespace quorvane
