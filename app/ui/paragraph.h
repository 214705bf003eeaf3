#pragma once

#include <QPainter>
#include <QRectF>
#include <QString>

namespace quorvane {

// Painted text in its own paragraph direction. A widget paints in the page's direction, but a
// Persian text in a left-to-right page still reads right to left: its final full stop at its left
// end, a Latin word inside it in its place. Every widget that paints its own text draws it here.

// The direction text reads in by itself: right to left when its first letter with a direction is
// right to left (Persian), else left to right.
Qt::LayoutDirection paragraphDirection(const QString& text);

// Draws text into box in its own paragraph direction. alignment places it as QPainter::drawText
// does in the painter's direction (AlignLeft is the start of the page), so where the text stands is
// the same whatever it reads like.
void drawParagraph(QPainter& painter, const QRectF& box, Qt::Alignment alignment,
                   const QString& text);

}  // namespace quorvane
