/*
 * A fixed 1-px-high, horizontally expanding widget filled entirely with the theme's border colour.
 */
#include "app/ui/divider.h"

#include <QPainter>

#include "app/ui/theme.h"

namespace quorvane {

Divider::Divider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), theme().border);
}

}  // namespace quorvane
