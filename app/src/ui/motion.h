#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

namespace quorvane {

// Moves a value from `from` to `to` with animation, whose valueChanged listeners apply each
// step. With a duration of 0 (reduced motion) or while owner is hidden, stops the animation and
// applies `to` at once through set, so screenshots and tests see the end state without waiting.
void animateTo(QVariantAnimation& animation, const QWidget& owner, qreal from, qreal to,
               const std::function<void(qreal)>& set);

// The colour amount of the way from `from` to `to` (0 gives from, 1 gives to), opaque.
QColor blend(const QColor& from, const QColor& to, qreal amount);

}  // namespace quorvane
