/*
 * Builds the app's line icons as painter paths on a 20-unit grid and strokes them at any size.
 * paintGlyph moves the origin to the box's centre, rotates, scales the grid to the requested side,
 * then shifts back by half the grid so the grid's centre lands on the box's centre. The stroke
 * width is in grid units, so it scales with the icon.
 */
#include "app/src/ui/glyphs.h"

#include <QPen>

namespace quorvane {

namespace {

constexpr qreal kGlyphGrid = 20;
// For example, at side 40 the scale is 2 and the line is 3.6 pixels wide.
constexpr qreal kStrokeWidth = 1.8;  // grid units

}  // namespace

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
        case Glyph::kSpeaker:
            path.moveTo(2.5, 7.5);  // the box and the cone
            path.lineTo(5.5, 7.5);
            path.lineTo(10, 3.5);
            path.lineTo(10, 16.5);
            path.lineTo(5.5, 12.5);
            path.lineTo(2.5, 12.5);
            // Closing the subpath joins the last point to the first with a round join rather than
            // leaving two loose caps.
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
        case Glyph::kChevronDown:
            path.moveTo(5, 7.5);
            path.lineTo(10, 12.5);
            path.lineTo(15, 7.5);
            break;
        case Glyph::kRefresh:
            // arcMoveTo puts the pen at the 60-degree point without drawing, so the arc does not
            // start with a line from the origin. The 300-degree sweep then leaves a 60-degree gap
            // for the arrow head.
            path.arcMoveTo(QRectF(3.5, 3.5, 13, 13), 60);
            path.arcTo(QRectF(3.5, 3.5, 13, 13), 60, 300);
            path.moveTo(13.5, 1.8);  // the arrow head at the arc's start
            path.lineTo(13.25, 4.87);
            path.lineTo(16.3, 5.5);
            break;
        case Glyph::kRoute:
            // Each addEllipse adds a closed subpath of its own, so the lines after it start with
            // moveTo.
            path.addEllipse(QPointF(4.5, 5), 2.3, 2.3);
            path.addEllipse(QPointF(15.5, 15), 2.3, 2.3);
            path.moveTo(6.8, 5);
            path.lineTo(12, 5);
            path.quadTo(15.5, 5, 15.5, 8.5);
            path.lineTo(15.5, 8.5);
            path.moveTo(13.2, 15);
            path.lineTo(8, 15);
            path.quadTo(4.5, 15, 4.5, 11.5);
            break;
    }
    return path;
}

void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& box, qreal side, const QColor& ink,
                qreal rotationDegrees) {
    // save and restore keep the transform, pen, brush and render hint changes from reaching the
    // caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center());
    // Rotating after the move to the centre and before the centring shift turns the glyph about
    // the box's centre.
    painter.rotate(rotationDegrees);
    // For example, side 24 gives a scale of 1.2.
    const qreal scale = side / kGlyphGrid;
    painter.scale(scale, scale);
    painter.translate(-kGlyphGrid / 2, -kGlyphGrid / 2);
    painter.setPen(QPen(ink, kStrokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(glyphPath(glyph));
    painter.restore();
}

}  // namespace quorvane
