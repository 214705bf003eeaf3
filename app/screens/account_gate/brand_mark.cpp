/*
 * Paints the card's brand image clipped to a rounded 88-pixel square, and fades and grows it in
 * the first time the widget is shown. The animation drives progress_, and each step repaints. A
 * zero duration sets progress to 1 and marks the intro done in the constructor, so showEvent never
 * starts the animation.
 */
#include "app/screens/account_gate/brand_mark.h"

#include <QPainter>
#include <QPainterPath>

namespace quorvane {

namespace {

constexpr int kSide = 88;
constexpr int kCornerRadius = 22;
constexpr qreal kStartScale = 0.94;

}  // namespace

BrandMark::BrandMark(std::chrono::milliseconds intro, QWidget* parent)
    : QWidget(parent), image_(QStringLiteral(":/quorvane/brand/sound.png")) {
    setFixedSize(kSide, kSide);
    intro_.setStartValue(0.0);
    intro_.setEndValue(1.0);
    intro_.setDuration(static_cast<int>(intro.count()));
    intro_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&intro_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toReal();
        update();
    });
    if (intro.count() == 0) {
        progress_ = 1;
        introduced_ = true;
    }
}

void BrandMark::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (introduced_) return;
    introduced_ = true;
    intro_.start();
}

void BrandMark::paintEvent(QPaintEvent*) {
    // Nothing is drawn before the intro's first step, or when the image failed to load.
    if (image_.isNull() || progress_ <= 0) return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setOpacity(progress_);
    // At progress 0.5 the scale is 0.94 + 0.06 × 0.5 = 0.97, and the opacity is 0.5.
    const qreal scale = kStartScale + (1 - kStartScale) * progress_;
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(scale, scale);
    const QRectF box(-kSide / 2.0, -kSide / 2.0, kSide, kSide);
    QPainterPath clip;
    clip.addRoundedRect(box, kCornerRadius, kCornerRadius);
    painter.setClipPath(clip);
    painter.drawPixmap(box, image_, QRectF(image_.rect()));
}

}  // namespace quorvane
