/*
 * Holds one line of text plus the text it replaced and paints both, the old one at 1 − progress
 * opacity and the new one at progress opacity. An animation drives progress from 0 to 1; a zero
 * duration, the default, swaps the text at once.
 */
#include "app/ui/fading_label.h"

#include <QFontMetrics>
#include <QPainter>

#include "app/ui/motion.h"
#include "app/ui/paragraph.h"

namespace quorvane {

FadingLabel::FadingLabel(const QFont& font, const QColor& colour, QWidget* parent)
    : QWidget(parent), colour_(colour) {
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The height is fixed at one line plus 4 px, so only the width adapts in layouts.
    setFixedHeight(QFontMetrics(font).height() + 4);
    fade_.setDuration(0);
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toReal();
        update();
    });
}

void FadingLabel::setText(const QString& text) {
    // Setting the same text again neither changes the accessible name nor restarts the fade.
    if (text == text_) return;
    previous_ = text_;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    animateTo(fade_, *this, 0.0, 1.0, [this](qreal progress) {
        progress_ = progress;
        update();
    });
}

void FadingLabel::setAnimationDuration(int milliseconds) {
    // Negative durations are clamped to 0.
    fade_.setDuration(std::max(0, milliseconds));
}

QSize FadingLabel::sizeHint() const {
    return {QFontMetrics(font()).horizontalAdvance(text_) + 2, height()};
}

QSize FadingLabel::minimumSizeHint() const {
    // The small minimum lets layouts shrink the label, after which painting cuts the text with an
    // ellipsis.
    return {40, height()};
}

void FadingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    const Qt::Alignment start =
        (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    auto draw = [&](const QString& text, qreal opacity) {
        if (text.isEmpty() || opacity <= 0) return;
        QColor ink = colour_;
        // The fade multiplies the colour's own alpha, e.g. with alpha 0.8 at progress 0.25, the
        // new text is drawn at 0.2 and the old at 0.6.
        ink.setAlphaF(static_cast<float>(colour_.alphaF() * opacity));
        painter.setPen(ink);
        drawParagraph(painter, rect(), start,
                      painter.fontMetrics().elidedText(text, Qt::ElideRight, width()));
    };
    draw(previous_, 1.0 - progress_);
    draw(text_, progress_);
}

}  // namespace quorvane
