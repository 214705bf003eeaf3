/*
 * Draws one equaliser band as a vertical gain slider. SteppedSlider holds the value as one of 48
 * steps between -12 and +12 dB, and this class maps pointer heights to those steps. It paints the
 * gain at the top, the band's frequency at the bottom, a track filled from 0 dB to the handle, the
 * handle, and a gain bubble while dragging. Accessibility reads the band and gain through
 * accessibleValueText.
 */
#include "app/ui/band_tile.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/ui/focus_ring.h"
#include "app/ui/sound_text.h"
#include "app/ui/theme.h"

namespace quorvane {

namespace {

constexpr double kMinGain = -12.0;  // dB
constexpr double kMaxGain = 12.0;   // dB
constexpr int kSteps = 48;          // 0.5 dB each
constexpr qreal kValueRow = 28;     // the gain at the top
constexpr qreal kLabelRow = 24;     // the band label at the bottom

}  // namespace

BandTile::BandTile(int band, QWidget* parent)
    : SteppedSlider(Qt::Vertical, kMinGain, kMaxGain, kSteps, parent), band_(band) {
    setAccessibleName(bandLabel(band) + QStringLiteral(" Hz"));
    // The tile starts flat, at 0 dB.
    setRealValue(0.0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(theme().bandTileHeight);
}

QString BandTile::accessibleValueText() const {
    return bandLabel(band_) + QStringLiteral(" hertz, ") + db(realValue()) +
           QStringLiteral(" decibels");
}

QSize BandTile::sizeHint() const {
    return {64, theme().bandTileHeight};
}

QSize BandTile::minimumSizeHint() const {
    return {40, theme().bandTileHeight};
}

qreal BandTile::trackTop() const {
    // The track ends sit one handle radius minus 4 px inside the value row and the label row. With
    // the handle at the top, its circle reaches 4 px into the 28 px value row, up to y = 24.
    return kValueRow + theme().sliderHandleRadius - 4;
}

qreal BandTile::trackBottom() const {
    return height() - kLabelRow - theme().sliderHandleRadius + 4;
}

int BandTile::positionAt(const QPoint& point) const {
    // The span is kept at 1 or more, so a very short tile cannot divide by zero or by a negative
    // height.
    const qreal span = std::max<qreal>(1, trackBottom() - trackTop());
    const qreal fraction = std::clamp((trackBottom() - point.y()) / span, 0.0, 1.0);
    // Measured from the bottom: a point at the track's middle gives 0.5 × 48 = step 24. Points
    // above the top clamp to step 48, and points below the bottom clamp to step 0.
    return static_cast<int>(std::lround(fraction * steps()));
}

void BandTile::paintEvent(QPaintEvent*) {
    const Theme& t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // A half-pixel inset puts the 1 px border on whole pixels.
    const QRectF tile = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal corner = t.controlCornerRadius;
    painter.setPen(QPen(isSliderDown() ? t.accent : t.border, 1));
    painter.setBrush(t.pageBackground);
    painter.drawRoundedRect(tile, corner, corner);
    if (focusRingShown()) paintFocusRing(painter, tile.adjusted(1, 1, -1, -1), corner - 1);

    const QString gain = db(realValue());
    const QFont valueFont = themeFont(t.bodyPointSize, QFont::Bold);
    painter.setFont(valueFont);
    painter.setPen(isEnabled() ? t.accent : t.secondaryText);
    painter.drawText(QRectF(0, 4, width(), kValueRow - 4), Qt::AlignCenter, gain);
    painter.setFont(themeFont(t.smallPointSize, QFont::Medium));
    painter.setPen(t.secondaryText);
    painter.drawText(QRectF(0, height() - kLabelRow, width(), kLabelRow - 4), Qt::AlignCenter,
                     bandLabel(band_));

    // The track, with the part between 0 dB and the handle in the accent colour.
    const qreal x = width() / 2.0;
    const qreal top = trackTop();
    const qreal bottom = trackBottom();
    // A fraction of 0 puts the handle at the bottom, and a fraction of 1 puts it at the top.
    const qreal handleY = bottom - fraction() * (bottom - top);
    // 0 dB sits midway because the gain range is symmetric around it.
    const qreal zeroY = (top + bottom) / 2.0;
    const qreal half = t.sliderTrackWidth / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(t.border);
    painter.drawRoundedRect(QRectF(x - half, top, 2 * half, bottom - top), half, half);
    painter.drawRect(QRectF(x - 7, zeroY - 0.5, 14, 1));  // the 0-dB mark
    painter.setBrush(isEnabled() ? t.accent : t.secondaryText);
    painter.drawRoundedRect(
        QRectF(x - half, std::min(handleY, zeroY), 2 * half, std::abs(handleY - zeroY)), half,
        half);

    const qreal radius = t.sliderHandleRadius;
    painter.setBrush(t.pageBackground);
    // A disc in the page colour, slightly larger than the handle, clears the track around it. The
    // smaller disc drawn next leaves a ring of background between them.
    painter.drawEllipse(QPointF(x, handleY), radius + 1, radius + 1);
    painter.setBrush(isSliderDown() ? t.accent : t.text);
    painter.drawEllipse(QPointF(x, handleY), radius - 1.5, radius - 1.5);

    // While dragged, the gain in dB stands over the track beside the handle.
    if (isSliderDown()) {
        const QString label = gain + QStringLiteral(" dB");
        painter.setFont(valueFont);
        const qreal bubbleWidth = QFontMetricsF(valueFont).horizontalAdvance(label) + 14;
        const qreal bubbleHeight = 22;
        const qreal bubbleX = std::clamp(x - bubbleWidth / 2, 1.0, width() - bubbleWidth - 1);
        // Above the handle, or below it where the gain at the top would be covered.
        qreal bubbleY = handleY - radius - 4 - bubbleHeight;
        // Example: with the handle at the top, handleY = 24 + radius. That gives bubbleY = 24 − 4
        // − 22 = −2, which is less than 28, so the bubble moves below the handle.
        if (bubbleY < kValueRow) bubbleY = handleY + radius + 4;
        const QRectF bubble(bubbleX, bubbleY, bubbleWidth, bubbleHeight);
        painter.setBrush(t.accent);
        painter.drawRoundedRect(bubble, 7, 7);
        painter.setPen(t.pageBackground);
        painter.drawText(bubble, Qt::AlignCenter, label);
    }
}

}  // namespace quorvane
