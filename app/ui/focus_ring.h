#pragma once

#include <QRectF>
#include <Qt>

class QPainter;

namespace quorvane {

// Whether focus that arrived for this reason shows the focus ring: it does when the keyboard or
// the program moved the focus, not when a click or the window's activation did.
bool showsFocusRing(Qt::FocusReason reason);

// Draws the accent focus ring along box with the given corner radius.
void paintFocusRing(QPainter& painter, const QRectF& box, qreal cornerRadius);

}  // namespace quorvane
