#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace quorvane {

// The profile, preset and radar panels' line icons, drawn as strokes on a 20 × 20 grid in the same
// hand as the workspace's glyphs.
enum class PanelGlyph {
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
QPainterPath panelGlyphPath(PanelGlyph glyph);

// Strokes the glyph in ink, scaled to fit box (centred, square).
void paintPanelGlyph(QPainter& painter, PanelGlyph glyph, const QRectF& box, const QColor& ink);

// The glyph as a size × size picture (logical pixels) for a label, sharp at devicePixelRatio.
QPixmap panelGlyphPixmap(PanelGlyph glyph, int size, const QColor& ink, qreal devicePixelRatio);

}  // namespace quorvane
