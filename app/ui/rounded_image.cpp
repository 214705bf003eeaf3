/*
 * Paints a fixed square widget's picture clipped to a rounded rectangle. It draws from a cached
 * copy scaled to the widget's size in device pixels, and rebuilds that copy only when the pixel
 * size or the ratio changes.
 */
#include "app/ui/rounded_image.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace quorvane {

RoundedImage::RoundedImage(const QString& file, int size, int cornerRadius, QWidget* parent)
    : QWidget(parent), source_(file), cornerRadius_(cornerRadius) {
    setFixedSize(size, size);
}

const QPixmap& RoundedImage::scaled(qreal devicePixelRatio) const {
    // Rounds up so the cache covers the whole widget: a 33-px widget at ratio 1.5 gives 49.5, so
    // 50×50 pixels.
    const QSize pixels(static_cast<int>(std::ceil(width() * devicePixelRatio)),
                       static_cast<int>(std::ceil(height() * devicePixelRatio)));
    if (scaled_.size() != pixels || scaled_.devicePixelRatio() != devicePixelRatio) {
        // The source is stretched to fill the square whatever its own aspect ratio.
        scaled_ = source_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaled_.setDevicePixelRatio(devicePixelRatio);
    }
    return scaled_;
}

void RoundedImage::paintEvent(QPaintEvent*) {
    // With no loaded picture nothing at all is drawn.
    if (source_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    painter.setClipPath(shape);
    painter.drawPixmap(rect(), scaled(devicePixelRatioF()));
}

}  // namespace quorvane
