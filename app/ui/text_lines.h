#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <Qt>

class QPainter;

namespace quorvane {

// Draws text wrapped into box in at most maxLines lines, the last cut with an ellipsis when the
// text does not fit, in the pen's colour. direction sets the reading order (a Latin game name
// stays left to right inside a right-to-left card); alignment places the lines on the screen
// (left stays left whatever the direction). lineHeight is a factor of the font's line spacing.
// Returns the height the lines take.
qreal drawTextLines(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
                    int maxLines, Qt::LayoutDirection direction, Qt::Alignment alignment,
                    qreal lineHeight = 1.0);

// The height drawTextLines takes for text at width.
qreal textLinesHeight(const QString& text, const QFont& font, qreal width, int maxLines,
                      qreal lineHeight = 1.0);

}  // namespace quorvane
