#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

namespace quorvane {

// The app's line icons, drawn on a 20 × 20 grid with round caps and joins.
enum class Glyph {
    kSendToTray,   // an arrow down into a tray
    kSpeaker,      // a loudspeaker with two sound waves
    kMicrophone,   // a microphone capsule on its stand
    kChevronDown,  // an open list's marker, turned for a closed one
    kRefresh,      // a circular arrow
    kRoute,        // two devices joined by a path
};

// The glyph's outline on the 20 × 20 grid.
QPainterPath glyphPath(Glyph glyph);

// Strokes glyph centred in box, scaled to side × side, in ink, turned by rotationDegrees.
void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& box, qreal side, const QColor& ink,
                qreal rotationDegrees = 0);

}  // namespace quorvane
