/*
 * A wrapped paragraph that keeps its previous text and paints both at complementary opacities
 * while a 0-to-1 animation runs. Its height is measured for a given width through the shared
 * text-line helpers, with no line limit.
 */
#include "app/ui/fading_paragraph.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/ui/text_lines.h"

namespace quorvane {

namespace {

constexpr int kAllLines = 1000;  // a paragraph is never cut

}  // namespace

FadingParagraph::FadingParagraph(const QFont& font, const QColor& colour, qreal lineHeight,
                                 QWidget* parent)
    : QWidget(parent), colour_(colour), lineHeight_(lineHeight) {
    setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    fade_.setDuration(0);
    fade_.setStartValue(0.0);
    fade_.setEndValue(1.0);
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toReal();
        update();
    });
}

void FadingParagraph::setText(const QString& text) {
    if (text == text_) return;
    previous_ = text_;
    text_ = text;
    setAccessibleName(text);
    // Any running fade is dropped and the new text is shown fully. A fade from 0 starts only when
    // a duration is set, the widget is visible and there was earlier text, so the first text
    // appears at once.
    fade_.stop();
    progress_ = 1.0;
    if (fade_.duration() > 0 && isVisible() && !previous_.isEmpty()) {
        progress_ = 0.0;
        fade_.start();
    }
    updateGeometry();
    update();
}

int FadingParagraph::heightForWidth(int width) const {
    return static_cast<int>(
        std::ceil(textLinesHeight(text_, font(), width, kAllLines, lineHeight_)));
}

QSize FadingParagraph::sizeHint() const {
    // The hint uses the current width but at least 200, so a widget not yet sized still reports a
    // usable height.
    const int width = std::max(200, this->width());
    return {width, heightForWidth(width)};
}

QSize FadingParagraph::minimumSizeHint() const {
    return {100, heightForWidth(std::max(100, width()))};
}

void FadingParagraph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const Qt::LayoutDirection direction = layoutDirection();
    const Qt::Alignment start = direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
    auto draw = [&](const QString& text, qreal opacity) {
        if (text.isEmpty() || opacity <= 0) return;
        // The opacity applies to the whole paragraph, so both texts blend over each other while
        // the fade runs.
        painter.setOpacity(opacity);
        painter.setPen(colour_);
        drawTextLines(painter, QRectF(rect()), text, font(), kAllLines, direction, start,
                      lineHeight_);
    };
    draw(previous_, 1.0 - progress_);
    draw(text_, progress_);
}

}  // namespace quorvane
