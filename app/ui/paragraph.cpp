#include "app/ui/paragraph.h"

#include <QStyle>

namespace quorvane {

Qt::LayoutDirection paragraphDirection(const QString& text) {
    return text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

void drawParagraph(QPainter& painter, const QRectF& box, Qt::Alignment alignment,
                   const QString& text) {
    // The place follows the page; the forced direction then changes only the reading order.
    const Qt::Alignment placed = QStyle::visualAlignment(painter.layoutDirection(), alignment);
    const int direction = paragraphDirection(text) == Qt::RightToLeft ? Qt::TextForceRightToLeft
                                                                      : Qt::TextForceLeftToRight;
    painter.drawText(box, static_cast<int>(placed) | direction, text);
}

}  // namespace quorvane
