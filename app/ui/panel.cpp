#include "app/ui/panel.h"

#include <QPainter>
#include <QPainterPath>

#include "app/ui/theme.h"

namespace quorvane {

Panel::Panel(QWidget* parent) : QWidget(parent), content_(new QVBoxLayout(this)) {
    const int padding = theme().panelPadding;
    content_->setContentsMargins(padding, padding, padding, padding);
}

void Panel::paintEvent(QPaintEvent*) {
    const Theme& t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1-px border is centred on a line half a pixel inside the edge, so it stays sharp.
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(t.border, 1));
    painter.setBrush(t.panelSurface);
    painter.drawRoundedRect(outline, t.panelCornerRadius, t.panelCornerRadius);
}

}  // namespace quorvane
