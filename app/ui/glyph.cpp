/*
 * Builds line icons as painter paths on a 20-unit grid and strokes them, scaled to fit a box, with
 * rounded caps and joins and no fill. glyphPixmap renders one into a transparent pixmap at a
 * device pixel ratio, and strokeGlyphPath serves any path drawn on the same grid. Open subpaths
 * started with moveTo let one path hold separate strokes, such as a shaft and its arrow head.
 */
#include "app/ui/glyph.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

constexpr qreal kGrid = 20;          // the glyphs' drawing grid
// The stroke width is in grid units and scales with the box, e.g. 1.8 × 16 / 20 = 1.44 px in a
// 16-px box.
constexpr qreal kStrokeWidth = 1.8;  // on the grid

// A shaft from one point to the tip, with the head's two wings set back from the tip by the given
// distance.
void arrow(QPainterPath& path, QPointF from, QPointF tip, qreal head) {
    // along is the unit vector from the start to the tip and across is its perpendicular; each
    // wing lies head units back along the shaft and head units to one side. For example, from (10,
    // 17) to the tip (10, 3) with head 5 gives along (0, −1), across (1, 0) and wings at (15, 8)
    // and (5, 8).
    const QPointF along = (tip - from) / std::hypot(tip.x() - from.x(), tip.y() - from.y());
    const QPointF across(-along.y(), along.x());
    path.moveTo(from);
    path.lineTo(tip);
    path.moveTo(tip - head * along + head * across);
    path.lineTo(tip);
    path.lineTo(tip - head * along - head * across);
}

}  // namespace

// Coordinates are in the 20-unit grid with y growing downward; a glyph value with no matching case
// returns an empty path.
QPainterPath glyphPath(Glyph glyph) {
    QPainterPath path;
    switch (glyph) {
        case Glyph::kSendToTray:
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
        case Glyph::kSignOut:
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
        case Glyph::kPlay:
            path.moveTo(6, 3.8);
            path.lineTo(16, 10);
            path.lineTo(6, 16.2);
            // The subpath is closed so the triangle's outline joins at its first corner; it is
            // still only stroked, never filled.
            path.closeSubpath();
            break;
        case Glyph::kStop:
            path.addRoundedRect(QRectF(4.5, 4.5, 11, 11), 2, 2);
            break;
        case Glyph::kFolder:
            path.moveTo(2.5, 15.5);
            path.lineTo(2.5, 5);
            path.quadTo(2.5, 4, 3.5, 4);
            path.lineTo(7.5, 4);
            path.lineTo(9.5, 6);
            path.lineTo(16.5, 6);
            path.quadTo(17.5, 6, 17.5, 7);
            path.lineTo(17.5, 15.5);
            path.quadTo(17.5, 16.5, 16.5, 16.5);
            path.lineTo(3.5, 16.5);
            path.quadTo(2.5, 16.5, 2.5, 15.5);
            path.moveTo(2.5, 9);
            path.lineTo(17.5, 9);
            break;
        case Glyph::kRoute:
            // Each addEllipse starts a closed subpath of its own, so the two end circles do not
            // connect to the route line between them.
            path.addEllipse(QPointF(4.5, 15.5), 2, 2);
            path.addEllipse(QPointF(15.5, 4.5), 2, 2);
            path.moveTo(6.5, 15.5);
            path.lineTo(12, 15.5);
            path.quadTo(15.5, 15.5, 15.5, 12);
            path.quadTo(15.5, 10, 12.5, 10);
            path.lineTo(7.5, 10);
            path.quadTo(4.5, 10, 4.5, 8);
            path.quadTo(4.5, 4.5, 8, 4.5);
            path.lineTo(13.5, 4.5);
            break;
        case Glyph::kRadar:
            path.addEllipse(QPointF(10, 10), 7.5, 7.5);
            path.addEllipse(QPointF(10, 10), 4, 4);
            path.moveTo(10, 10);
            path.lineTo(15.3, 4.7);
            break;
        case Glyph::kEqualizer:
            // Each slider's line breaks 1.8 units above and below its knob, the knob's radius, so
            // the stroke never crosses the circle.
            for (const auto& [x, knob] : {std::pair{5.0, 12.5}, {10.0, 6.5}, {15.0, 10.0}}) {
                path.moveTo(x, 3);
                path.lineTo(x, knob - 1.8);
                path.moveTo(x, knob + 1.8);
                path.lineTo(x, 17);
                path.addEllipse(QPointF(x, knob), 1.8, 1.8);
            }
            break;
        case Glyph::kSpeaker:
            path.moveTo(2.5, 7.5);  // the box and the cone
            path.lineTo(5.5, 7.5);
            path.lineTo(10, 3.5);
            path.lineTo(10, 16.5);
            path.lineTo(5.5, 12.5);
            path.lineTo(2.5, 12.5);
            path.closeSubpath();
            path.moveTo(13, 7.5);  // the waves
            path.quadTo(14.5, 10, 13, 12.5);
            path.moveTo(15.5, 5);
            path.quadTo(18.5, 10, 15.5, 15);
            break;
        case Glyph::kMicrophone:
            path.addRoundedRect(QRectF(7, 2, 6, 10), 3, 3);  // the capsule
            path.moveTo(4, 9.5);                             // the holder
            path.quadTo(4, 15, 10, 15);
            path.quadTo(16, 15, 16, 9.5);
            path.moveTo(10, 15);  // the stand
            path.lineTo(10, 18);
            path.moveTo(7, 18);
            path.lineTo(13, 18);
            break;
        case Glyph::kChevron:
            path.moveTo(5, 7.5);
            path.lineTo(10, 12.5);
            path.lineTo(15, 7.5);
            break;
        case Glyph::kRefresh:
            // Qt angles count counter-clockwise from three o'clock, so the arc starts at 60° and
            // sweeps 300° around, leaving the gap between 0° and 60° where the arrow head sits.
            path.arcMoveTo(QRectF(3.5, 3.5, 13, 13), 60);
            path.arcTo(QRectF(3.5, 3.5, 13, 13), 60, 300);
            path.moveTo(13.5, 1.8);  // the arrow head at the arc's start
            path.lineTo(13.25, 4.87);
            path.lineTo(16.3, 5.5);
            break;
        case Glyph::kUpdate:
            path.addEllipse(QRectF(2.5, 2.5, 15, 15));
            path.moveTo(10, 6);  // the arrow's shaft and head
            path.lineTo(10, 12.5);
            path.moveTo(7, 9.8);
            path.lineTo(10, 12.8);
            path.lineTo(13, 9.8);
            path.moveTo(7, 14.5);  // the line it lands on
            path.lineTo(13, 14.5);
            break;
        case Glyph::kGameController:
            path.moveTo(6, 5.5);
            path.lineTo(14, 5.5);
            // Cubic curves shape the rounded grips; the outline is closed before the cross and the
            // two buttons are added as separate subpaths.
            path.cubicTo(17.5, 5.5, 19, 12, 18.2, 14.5);
            path.cubicTo(17.4, 16.8, 15, 16.4, 13.6, 13.5);
            path.lineTo(6.4, 13.5);
            path.cubicTo(5, 16.4, 2.6, 16.8, 1.8, 14.5);
            path.cubicTo(1, 12, 2.5, 5.5, 6, 5.5);
            path.closeSubpath();
            path.moveTo(6, 8);
            path.lineTo(6, 11);
            path.moveTo(4.5, 9.5);
            path.lineTo(7.5, 9.5);
            path.addEllipse(QPointF(13, 8.6), 0.6, 0.6);
            path.addEllipse(QPointF(15, 10.4), 0.6, 0.6);
            break;
        case Glyph::kLibrary:
            path.moveTo(3, 3);
            path.lineTo(3, 17);
            path.moveTo(6.5, 3);
            path.lineTo(6.5, 17);
            path.addEllipse(QPointF(12, 14.5), 2.5, 2.5);
            path.moveTo(14.5, 14.5);
            path.lineTo(14.5, 3.5);
            path.lineTo(18, 5);
            break;
        case Glyph::kMove:
            // The four arrows share their start at the centre, so their shafts form a cross.
            arrow(path, {10, 10}, {10, 2.5}, 2.5);
            arrow(path, {10, 10}, {10, 17.5}, 2.5);
            arrow(path, {10, 10}, {2.5, 10}, 2.5);
            arrow(path, {10, 10}, {17.5, 10}, 2.5);
            break;
        case Glyph::kArrowUp:
            arrow(path, {10, 17}, {10, 3}, 5);
            break;
        case Glyph::kArrowDown:
            arrow(path, {10, 3}, {10, 17}, 5);
            break;
        case Glyph::kCheck:
            path.moveTo(4, 10.5);
            path.lineTo(8, 14.5);
            path.lineTo(16, 5.5);
            break;
        case Glyph::kClose:
            path.moveTo(5, 5);
            path.lineTo(15, 15);
            path.moveTo(15, 5);
            path.lineTo(5, 15);
            break;
        case Glyph::kAdd:
            path.moveTo(10, 3.5);
            path.lineTo(10, 16.5);
            path.moveTo(3.5, 10);
            path.lineTo(16.5, 10);
            break;
    }
    return path;
}

void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& ink) {
    strokeGlyphPath(painter, glyphPath(glyph), box, ink);
}

QPixmap glyphPixmap(Glyph glyph, int size, const QColor& ink, qreal devicePixelRatio) {
    // The pixel size is the logical size times the ratio, e.g. 16 at 1.5 gives 24×24, while
    // painting still uses logical coordinates.
    QPixmap picture(QSize(size, size) * devicePixelRatio);
    picture.setDevicePixelRatio(devicePixelRatio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    paintGlyph(painter, glyph, QRectF(0, 0, size, size), ink);
    return picture;
}

void strokeGlyphPath(QPainter& painter, const QPainterPath& path, const QRectF& box,
                     const QColor& ink) {
    // The glyph stays square: the shorter side sets the scale and the grid is centred in the box,
    // e.g. a 30×20 box draws a 20-px square offset 5 px from the left.
    const qreal side = std::min(box.width(), box.height());
    // Saving and restoring keeps the caller's transform, pen and brush intact after the glyph.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / kGrid, side / kGrid);
    painter.setPen(QPen(ink, kStrokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

}  // namespace quorvane
