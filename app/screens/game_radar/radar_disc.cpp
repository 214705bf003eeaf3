/*
 * Draws the eight-direction radar. setFrame turns a frame into a DiscPicture through discPicture
 * and repaints only when that picture differs. paintEvent paints the rings and spokes from the
 * cached layer, keyed by whether the height ring shows, then draws level lines, dots and labels
 * for each spoke, with the centre dot last. Directions 0..7 run clockwise from straight up, and
 * the radius is a third of the shorter side.
 */
#include "app/screens/game_radar/radar_disc.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

#include "app/ui/theme.h"

namespace quorvane {

namespace {

constexpr qreal kRadiusShare = 0.33;  // of the shorter side
constexpr qreal kAboveRing = 6;       // px outside the radius: the ring of sound from above
constexpr qreal kLabelDistance = 13;  // px outside the radius
constexpr qreal kLevelLineWidth = 3;
constexpr qreal kCentreDot = 5;
// Indexed by direction, so the order must match pointIn's clockwise angles: 0 at the top, 2 on the
// right, 6 on the left.
const char* const kShortLabels[] = {"F", "FR", "R", "BR", "B", "BL", "L", "FL"};

qreal radiusIn(QSize size) {
    // A 200-pixel shorter side gives a radius of 66.
    return kRadiusShare * std::min(size.width(), size.height());
}

QPointF pointIn(QSize size, int direction, qreal distance) {
    // Direction 2 gives π/2: sine 1 puts the point right of the centre. The y coordinate subtracts
    // the cosine because screen y grows downwards.
    const qreal angle = direction * std::numbers::pi / 4;  // clockwise from straight up
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    return {centre.x() + std::sin(angle) * distance, centre.y() - std::cos(angle) * distance};
}

}  // namespace

RadarDisc::RadarDisc(QWidget* parent)
    : QWidget(parent),
      picture_(discPicture(std::nullopt, theme().accent, theme().border)),
      rings_([this](QPainter& painter, QSize size) { paintRings(painter, size); }) {
    setFixedSize(kSize, kSize);
    setAccessibleName(QStringLiteral("Radar"));
}

void RadarDisc::setFrame(const std::optional<GameSoundFrame>& frame) {
    DiscPicture next = discPicture(frame, theme().accent, theme().border);
    // A new frame that yields the same picture causes no repaint.
    if (next == picture_) return;
    picture_ = std::move(next);
    update();
}

qreal RadarDisc::radius() const {
    return radiusIn(size());
}

QPointF RadarDisc::pointAt(int direction, qreal distance) const {
    return pointIn(size(), direction, distance);
}

// The rings (the height ring while the game has height channels) and the eight spokes.
void RadarDisc::paintRings(QPainter& painter, QSize size) const {
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    const qreal r = radiusIn(size);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(theme().border, 1));
    painter.drawEllipse(centre, r, r);
    painter.drawEllipse(centre, r / 2, r / 2);
    // The height ring lives in the cached layer, which is why paintEvent passes heightRing as the
    // layer key.
    if (picture_.heightRing) painter.drawEllipse(centre, r + kAboveRing, r + kAboveRing);
    for (int i = 0; i < 8; ++i)
        painter.drawLine(centre, pointIn(size, i, r));
}

void RadarDisc::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Key 1 or 0 picks the layer with or without the height ring. Antialiasing is turned on only
    // after this layer is painted.
    rings_.paint(painter, size(), picture_.heightRing ? 1 : 0);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    const qreal r = radius();

    QFont labelFont = themeFont(7);
    labelFont.setPixelSize(9);
    labelFont.setWeight(QFont::DemiBold);
    painter.setFont(labelFont);
    for (int i = 0; i < 8; ++i) {
        const DiscSpoke& spoke = picture_.spokes[i];
        // Spokes with no level draw no line but still get their dot and label.
        if (spoke.length > 0) {
            painter.setPen(QPen(spoke.lineColour, kLevelLineWidth, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(centre, pointAt(i, r * spoke.length));
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(spoke.dotColour);
        // dotOutside puts the dot on the height ring's radius for sound from above.
        painter.drawEllipse(pointAt(i, spoke.dotOutside ? r + kAboveRing : r), spoke.dotRadius,
                            spoke.dotRadius);
        const QPointF at = pointAt(i, r + kLabelDistance);
        painter.setPen(spoke.labelColour);
        // A 24 × 14 box centred on the label point keeps the one- and two-letter labels centred on
        // their spoke.
        painter.drawText(QRectF(at.x() - 12, at.y() - 7, 24, 14), Qt::AlignCenter,
                         QString::fromLatin1(kShortLabels[i]));
    }
    // Drawn last so the overhead dot sits on top of the spokes meeting at the centre.
    if (picture_.centreDot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*picture_.centreDot);
        painter.drawEllipse(centre, kCentreDot, kCentreDot);
    }
}

}  // namespace quorvane
