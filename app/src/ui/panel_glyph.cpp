/*
 * Builds the panels' line icons as paths on a 20-unit grid and strokes them through a shared
 * routine, onto a caller's painter or into a transparent pixmap. Arrows come from one helper that
 * draws a shaft and two wings from a unit direction. The four-way move glyph and the single arrows
 * therefore share the same head geometry.
 */
#include "app/src/ui/panel_glyph.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

#include "app/src/ui/glyph.h"

namespace quorvane {

namespace {

// A shaft from one point to the tip, with the head's two wings set back from the tip by the given
// distance.
void arrow(QPainterPath& path, QPointF from, QPointF tip, qreal head) {
    // This is the unit vector along the shaft; from and tip must differ, or the length is zero.
    // For example, from (10,17) to (10,3) it is (0,-1).
    const QPointF along = (tip - from) / std::hypot(tip.x() - from.x(), tip.y() - from.y());
    // A quarter turn of along, so the wings sit on either side of the shaft: (0,-1) gives (1,0).
    const QPointF across(-along.y(), along.x());
    path.moveTo(from);
    path.lineTo(tip);
    // Each wing ends head units back along the shaft and head units to the side. For kArrowUp,
    // with tip (10,3) and head 5, the wings end at (15,8) and (5,8).
    path.moveTo(tip - head * along + head * across);
    path.lineTo(tip);
    path.lineTo(tip - head * along - head * across);
}

}  // namespace

QPainterPath panelGlyphPath(PanelGlyph glyph) {
    QPainterPath path;
    switch (glyph) {
        case PanelGlyph::kGameController:
            path.moveTo(6, 5.5);
            path.lineTo(14, 5.5);
            path.cubicTo(17.5, 5.5, 19, 12, 18.2, 14.5);
            path.cubicTo(17.4, 16.8, 15, 16.4, 13.6, 13.5);
            path.lineTo(6.4, 13.5);
            path.cubicTo(5, 16.4, 2.6, 16.8, 1.8, 14.5);
            // The controller's outline closes back at its start. The cross and the two button dots
            // follow as separate subpaths.
            path.cubicTo(1, 12, 2.5, 5.5, 6, 5.5);
            path.closeSubpath();
            path.moveTo(6, 8);
            path.lineTo(6, 11);
            path.moveTo(4.5, 9.5);
            path.lineTo(7.5, 9.5);
            path.addEllipse(QPointF(13, 8.6), 0.6, 0.6);
            path.addEllipse(QPointF(15, 10.4), 0.6, 0.6);
            break;
        case PanelGlyph::kLibrary:
            path.moveTo(3, 3);
            path.lineTo(3, 17);
            path.moveTo(6.5, 3);
            path.lineTo(6.5, 17);
            // The circle is a closed subpath of its own. The stem starts with moveTo at its right
            // edge, 12 + 2.5 = 14.5.
            path.addEllipse(QPointF(12, 14.5), 2.5, 2.5);
            path.moveTo(14.5, 14.5);
            path.lineTo(14.5, 3.5);
            path.lineTo(18, 5);
            break;
        case PanelGlyph::kMove:
            arrow(path, {10, 10}, {10, 2.5}, 2.5);
            arrow(path, {10, 10}, {10, 17.5}, 2.5);
            arrow(path, {10, 10}, {2.5, 10}, 2.5);
            arrow(path, {10, 10}, {17.5, 10}, 2.5);
            break;
        case PanelGlyph::kArrowUp:
            arrow(path, {10, 17}, {10, 3}, 5);
            break;
        case PanelGlyph::kArrowDown:
            arrow(path, {10, 3}, {10, 17}, 5);
            break;
        case PanelGlyph::kCheck:
            path.moveTo(4, 10.5);
            path.lineTo(8, 14.5);
            path.lineTo(16, 5.5);
            break;
        case PanelGlyph::kClose:
            path.moveTo(5, 5);
            path.lineTo(15, 15);
            path.moveTo(15, 5);
            path.lineTo(5, 15);
            break;
        case PanelGlyph::kAdd:
            path.moveTo(10, 3.5);
            path.lineTo(10, 16.5);
            path.moveTo(3.5, 10);
            path.lineTo(16.5, 10);
            break;
    }
    return path;
}

void paintPanelGlyph(QPainter& painter, PanelGlyph glyph, const QRectF& box, const QColor& ink) {
    strokeGlyphPath(painter, panelGlyphPath(glyph), box, ink);
}

QPixmap panelGlyphPixmap(PanelGlyph glyph, int size, const QColor& ink, qreal devicePixelRatio) {
    // The pixmap holds size times the ratio in device pixels while painting stays in logical
    // units. For example, size 16 at ratio 2 gives 32 × 32 pixels.
    QPixmap picture(QSize(size, size) * devicePixelRatio);
    picture.setDevicePixelRatio(devicePixelRatio);
    // Filled transparent first, because a new pixmap's content is undefined.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    paintPanelGlyph(painter, glyph, QRectF(0, 0, size, size), ink);
    return picture;
}

}  // namespace quorvane
