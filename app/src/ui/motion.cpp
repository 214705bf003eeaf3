/*
 * Helpers for animating a value toward a target and for stepping between two colours.
 */
#include "app/src/ui/motion.h"

namespace quorvane {

void animateTo(QVariantAnimation& animation, const QWidget& owner, qreal from, qreal to,
               const std::function<void(qreal)>& set) {
    animation.stop();
    if (animation.duration() <= 0 || !owner.isVisible()) {
        set(to);
        return;
    }
    animation.setStartValue(from);
    animation.setEndValue(to);
    animation.start();
}

QColor blend(const QColor& from, const QColor& to, qreal amount) {
    // Each channel is interpolated linearly and alpha is dropped. For example, black to white at
    // 0.25 gives 0.25 on every channel.
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * amount,
                            from.greenF() + (to.greenF() - from.greenF()) * amount,
                            from.blueF() + (to.blueF() - from.blueF()) * amount);
}

}  // namespace quorvane
