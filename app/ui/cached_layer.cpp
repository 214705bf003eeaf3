/*
 * Keeps a widget's static background in a pixmap and redraws it only when the requested size, the
 * device pixel ratio or the variant changes. Between those changes, paint just copies the stored
 * pixmap to the painter's origin.
 */
#include "app/ui/cached_layer.h"

#include <QPaintDevice>
#include <QPainter>
#include <cmath>

namespace quorvane {

CachedLayer::CachedLayer(Draw draw) : draw_(std::move(draw)) {}

void CachedLayer::paint(QPainter& painter, QSize size, int variant) {
    // An empty size draws nothing and leaves the cached pixmap as it is.
    if (size.isEmpty()) return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    if (pixmap_.isNull() || size != size_ || ratio != ratio_ || variant != variant_) {
        // The physical size rounds up so the layer never loses its last row or column, e.g. 101×40
        // logical at ratio 1.5 gives 152×60 pixels.
        pixmap_ = QPixmap(QSize(static_cast<int>(std::ceil(size.width() * ratio)),
                                static_cast<int>(std::ceil(size.height() * ratio))));
        pixmap_.setDevicePixelRatio(ratio);
        pixmap_.fill(Qt::transparent);
        QPainter layer(&pixmap_);
        layer.setRenderHint(QPainter::Antialiasing);
        draw_(layer, size);
        size_ = size;
        ratio_ = ratio;
        variant_ = variant;
        ++builds_;
    }
    painter.drawPixmap(QPointF(0, 0), pixmap_);
}

}  // namespace quorvane
