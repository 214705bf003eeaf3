/*
 * Decides from the focus reason whether a ring is shown, and draws that ring in the accent colour
 * at the theme's ring width.
 */
#include "app/ui/focus_ring.h"

#include <QPainter>
#include <QPen>

#include "app/ui/theme.h"

namespace quorvane {

bool showsFocusRing(Qt::FocusReason reason) {
    // Keyboard, shortcut and other programmatic reasons all show the ring; only these three do
    // not.
    return reason != Qt::MouseFocusReason && reason != Qt::ActiveWindowFocusReason &&
           reason != Qt::PopupFocusReason;
}

void paintFocusRing(QPainter& painter, const QRectF& box, qreal cornerRadius) {
    const Theme& t = theme();
    // Saving and restoring keeps the caller's pen, brush and hints for whatever is drawn after the
    // ring.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(t.accent, t.focusRingWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, cornerRadius, cornerRadius);
    painter.restore();
}

}  // namespace quorvane
