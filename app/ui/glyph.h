#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace quorvane {

// The studio's line icons, drawn as strokes on a 20 × 20 grid.
enum class Glyph {
    kSendToTray,  // an arrow down into a tray
    kSignOut,     // an arrow leaving an open door
    kPlay,        // a triangle pointing ahead
    kStop,        // a rounded square
    kFolder,      // a folder with a tab
    kRoute,       // a signal path between two points
    kRadar,       // rings with a sweep
    kEqualizer,   // three sliders at different heights
    kSpeaker,     // a loudspeaker with two sound waves
    kMicrophone,  // a microphone capsule on its stand
    kChevron,     // an open list's marker, pointing down
    kRefresh,     // a circular arrow
    kUpdate,      // an arrow down onto a line, in a circle
    // The profile, preset and radar panels' icons.
    kGameController,  // a pad with a cross and two buttons
    kLibrary,         // music on a stack of records
    kMove,            // four arrows out from the centre
    kArrowUp,
    kArrowDown,
    kCheck,
    kClose,  // a small cross
    kAdd,    // a plus
};

// The glyph's outline on the 20 × 20 grid.
QPainterPath glyphPath(Glyph glyph);

// Strokes the glyph in ink, scaled to fit box (centred, square).
void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& box, const QColor& ink);

// The glyph as a size × size picture (logical pixels) for a label, sharp at devicePixelRatio.
QPixmap glyphPixmap(Glyph glyph, int size, const QColor& ink, qreal devicePixelRatio);

// Strokes a path drawn on the glyphs' 20 × 20 grid in ink, in the glyphs' hand, scaled to fit box
// (centred, square).
void strokeGlyphPath(QPainter& painter, const QPainterPath& path, const QRectF& box,
                     const QColor& ink);

}  // namespace quorvane
