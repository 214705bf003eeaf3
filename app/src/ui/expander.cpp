/*
 * Animates this widget's height between zero and the content's full height. A QVariantAnimation
 * drives reveal_, and each of its steps calls setReveal. The size hints and heightForWidth scale
 * the content's height by reveal_, and updateGeometry after each change makes the parent layout
 * ask again. Meanwhile resizeEvent and LayoutRequest keep the content at full height, so the
 * shorter widget clips it. The content is shown before opening starts and hidden only once reveal_
 * reaches 0 while closed.
 */
#include "app/src/ui/expander.h"

#include <QEasingCurve>
#include <QResizeEvent>
#include <cmath>

namespace quorvane {

Expander::Expander(QWidget* content, QWidget* parent) : QWidget(parent), content_(content) {
    content_->setParent(this);
    content_->hide();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    animation_.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setReveal(value.toReal()); });
}

void Expander::setOpen(bool open, std::chrono::milliseconds duration) {
    // A repeated call with the current state is ignored, so a running animation is not restarted.
    if (open == open_) return;
    open_ = open;
    animation_.stop();
    const qreal target = open ? 1 : 0;
    if (open) content_->show();
    // A zero or negative duration jumps straight to the target without starting the animation.
    if (duration.count() <= 0) {
        setReveal(target);
        return;
    }
    animation_.setDuration(static_cast<int>(duration.count()));
    // Starting from the current reveal_ lets a reversal carry on from where the content stands.
    // For example, closing at 0.4 runs from 0.4 to 0.
    animation_.setStartValue(reveal_);
    animation_.setEndValue(target);
    animation_.start();
}

void Expander::setReveal(qreal reveal) {
    reveal_ = reveal;
    // The open_ check keeps the content shown at 0 when opening begins from 0.
    if (reveal_ <= 0 && !open_) content_->hide();
    updateGeometry();
}

int Expander::contentHeight(int width) const {
    return content_->hasHeightForWidth() ? content_->heightForWidth(width)
                                         : content_->sizeHint().height();
}

QSize Expander::sizeHint() const {
    const QSize content = content_->sizeHint();
    // For example, content 200 high at reveal 0.5 reports 100.
    return {content.width(), static_cast<int>(std::lround(content.height() * reveal_))};
}

QSize Expander::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

int Expander::heightForWidth(int width) const {
    return static_cast<int>(std::lround(contentHeight(width) * reveal_));
}

bool Expander::event(QEvent* event) {
    // The content's layout changed (a list opened inside it): follow its new height.
    if (event->type() == QEvent::LayoutRequest) {
        content_->setGeometry(0, 0, width(), contentHeight(width()));
        updateGeometry();
    }
    return QWidget::event(event);
}

void Expander::resizeEvent(QResizeEvent* event) {
    // The content keeps its full height and is clipped by this widget while it grows.
    content_->setGeometry(0, 0, event->size().width(), contentHeight(event->size().width()));
    QWidget::resizeEvent(event);
}

}  // namespace quorvane
