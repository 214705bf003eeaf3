/*
 * Paints a titled horizontal slider and maps pointer positions onto its steps. SteppedSlider keeps
 * the value and its steps, and exposes them through fraction() and steps(). Range adds the
 * geometry: a title row 24 px high, and a track centred 44 px from the top. That geometry is
 * shared by positionAt() and paintEvent(), so a click lands where the handle is drawn. In
 * right-to-left layouts reversed() mirrors both methods, so the minimum sits on the right.
 */
#include "app/ui/range.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/ui/focus_ring.h"
#include "app/ui/paragraph.h"
#include "app/ui/theme.h"

namespace quorvane {

namespace {

constexpr int kHeight = 60;         // the title row and the slider under it
constexpr qreal kTitleRow = 24;     // the title row's height
constexpr qreal kTrackCentre = 44;  // from the top
// This is the height of the value bubble shown above the handle while it is dragged.
constexpr qreal kBubbleHeight = 22;

}  // namespace

// The title becomes the accessible name. The width may grow, but the height stays at the 60 px of
// the size hints.
Range::Range(const QString& title, double minimum, double maximum, int steps, QWidget* parent)
    : SteppedSlider(Qt::Horizontal, minimum, maximum, steps, parent), title_(title) {
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Range::setValueText(const QString& text) {
    // Setting the same text again does not repaint, so an owner may set it after every move.
    if (text == valueText_) return;
    valueText_ = text;
    update();
}

QSize Range::sizeHint() const {
    return {240, kHeight};
}

QSize Range::minimumSizeHint() const {
    return {140, kHeight};
}

qreal Range::trackLeft() const {
    // Two pixels beyond the handle's radius leaves the outer disc (radius + 1) one pixel inside
    // the widget at either end.
    return theme().sliderHandleRadius + 2;
}

qreal Range::trackRight() const {
    return width() - theme().sliderHandleRadius - 2;
}

int Range::positionAt(const QPoint& point) const {
    // The span is at least 1, so a widget narrower than the handles does not divide by zero.
    const qreal span = std::max<qreal>(1, trackRight() - trackLeft());
    // Points past either end clamp to the first or last step. For example, with 48 steps, a point
    // halfway along the track gives fraction 0.5 and position 24; lround picks the nearest step.
    qreal fraction = std::clamp((point.x() - trackLeft()) / span, 0.0, 1.0);
    if (reversed()) fraction = 1.0 - fraction;
    return static_cast<int>(std::lround(fraction * steps()));
}

void Range::paintEvent(QPaintEvent*) {
    const Theme& t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The title at the start, the value text at the end.
    const QRectF titleRow(0, 0, width(), kTitleRow);
    const Qt::Alignment start = reversed() ? Qt::AlignRight : Qt::AlignLeft;
    const Qt::Alignment end = reversed() ? Qt::AlignLeft : Qt::AlignRight;
    QFont valueFont = themeFont(t.bodyPointSize, QFont::Bold);
    // The bold value's width plus 8 px is reserved for the value.
    const qreal valueWidth = QFontMetricsF(valueFont).horizontalAdvance(valueText_) + 8;
    painter.setFont(themeFont(t.bodyPointSize, QFont::Medium));
    painter.setPen(isEnabled() ? t.text : t.secondaryText);
    // The title's box gives up valueWidth on the value's side, so an elided title never runs under
    // the value.
    QRectF titleBox =
        titleRow.adjusted(reversed() ? valueWidth : 0, 0, reversed() ? 0 : -valueWidth, 0);
    const QString shownTitle = painter.fontMetrics().elidedText(title_, Qt::ElideRight,
                                                                static_cast<int>(titleBox.width()));
    drawParagraph(painter, titleBox, start | Qt::AlignVCenter, shownTitle);
    painter.setFont(valueFont);
    painter.setPen(isEnabled() ? t.accent : t.secondaryText);
    // The value is placed in the whole row, against the end opposite the title.
    drawParagraph(painter, titleRow, end | Qt::AlignVCenter, valueText_);

    // The track, filled in the accent colour up to the handle.
    const qreal left = trackLeft();
    const qreal right = trackRight();
    // fraction() runs from minimum to maximum. Mirroring it in right-to-left puts the minimum at
    // the right end.
    const qreal shown = reversed() ? 1.0 - fraction() : fraction();
    const qreal handleX = left + shown * (right - left);
    const qreal half = t.sliderTrackWidth / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(t.border);
    painter.drawRoundedRect(QRectF(left, kTrackCentre - half, right - left, 2 * half), half, half);
    painter.setBrush(isEnabled() ? t.accent : t.secondaryText);
    // The accent fill always covers the track between the handle and the minimum's end.
    const qreal fillFrom = reversed() ? handleX : left;
    const qreal fillTo = reversed() ? right : handleX;
    painter.drawRoundedRect(QRectF(fillFrom, kTrackCentre - half, fillTo - fillFrom, 2 * half),
                            half, half);

    // The handle: a light disc on a dark rim.
    const qreal radius = t.sliderHandleRadius;
    const QPointF centre(handleX, kTrackCentre);
    painter.setBrush(t.pageBackground);
    // The outer disc in the page colour separates the handle from the track. The inner disc is 2.5
    // px smaller than the radius and turns accent while dragged.
    painter.drawEllipse(centre, radius + 1, radius + 1);
    painter.setBrush(isSliderDown() ? t.accent : t.text);
    painter.drawEllipse(centre, radius - 1.5, radius - 1.5);
    if (focusRingShown()) {
        // A square of side 2r + 6 with corner radius r + 3 makes the ring a circle 3 px outside
        // the handle.
        paintFocusRing(painter,
                       QRectF(centre.x() - radius - 3, centre.y() - radius - 3, 2 * radius + 6,
                              2 * radius + 6),
                       radius + 3);
    }

    // While dragged, the value text stands above the handle, over the title row.
    if (isSliderDown() && !valueText_.isEmpty()) {
        painter.setFont(valueFont);
        const qreal bubbleWidth = QFontMetricsF(valueFont).horizontalAdvance(valueText_) + 16;
        // The bubble is centred on the handle but shifted to stay inside the widget near either
        // end.
        const qreal x = std::clamp(handleX - bubbleWidth / 2, 0.0, width() - bubbleWidth);
        // The bubble sits 6 px above the handle's top. For a radius of 8 it spans y 8 to 30, over
        // the title row.
        const QRectF bubble(x, kTrackCentre - radius - 6 - kBubbleHeight, bubbleWidth,
                            kBubbleHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(t.accent);
        painter.drawRoundedRect(bubble, 7, 7);
        painter.setPen(t.pageBackground);
        drawParagraph(painter, bubble, Qt::AlignCenter, valueText_);
    }
}

}  // namespace quorvane
