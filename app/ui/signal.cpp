/*
 * Turns a linear peak and a gain reduction into a Face, which holds the texts, the dBFS level and
 * the bar fraction. It paints that face as a row of icon, source label, level and reduction above
 * a rounded bar. setReading() always stores the new face and the accessible description, but
 * restarts the bar animation only when something shown changed. The bar is painted from barFill_,
 * which animates towards face_.fill. The row's parts are laid out from both ends inward, mirrored
 * right to left, and the label takes what space is left.
 */
#include "app/ui/signal.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/ui/glyph.h"
#include "app/ui/motion.h"
#include "app/ui/paragraph.h"
#include "app/ui/theme.h"

namespace quorvane {

namespace {

constexpr double kFloor = -60.0;         // dBFS: silence and anything quieter
constexpr double kNearFull = -2.0;       // dBFS: the bar turns amber above this
constexpr double kShownReduction = 0.2;  // dB: less reduction than this is not shown
constexpr int kRowHeight = 26;
constexpr int kBarGap = 10;  // between the row and the bar
constexpr int kIcon = 18;
constexpr int kGap = 10;  // between the row's parts

}  // namespace

Signal::Face Signal::face(double peak, double reduction) {
    Face face{};
    // A peak of 0.5 gives 20·log10(0.5) ≈ -6.02 dBFS. A peak above 1 clamps to 0, and a peak of 0
    // or below is -60.
    face.level = peak > 0 ? std::clamp(20.0 * std::log10(peak), kFloor, 0.0) : kFloor;
    const long rounded = std::lround(face.level);
    // -6.02 rounds to -6, giving "-6 dBFS".
    face.levelText = QString::number(rounded == 0 ? 0 : rounded) + QStringLiteral(" dBFS");
    // The test is strict: 0.2 dB shows nothing, while 3.14 shows "GR −3.1 dB".
    if (reduction > kShownReduction) {
        face.reductionText = QStringLiteral("GR \u2212") + QString::number(reduction, 'f', 1) +
                             QStringLiteral(" dB");
    }
    face.nearFull = face.level > kNearFull;
    // -6.02 dBFS fills (−6.02 + 60) / 60 ≈ 0.90; -60 fills 0 and 0 fills 1.
    face.fill = (face.level - kFloor) / -kFloor;
    return face;
}

// Starts as silence: -60 dBFS, an empty bar and no reduction text.
Signal::Signal(QWidget* parent) : QWidget(parent), face_(face(0, 0)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kRowHeight + kBarGap + theme().levelBarHeight);
    bar_.setDuration(0);
    bar_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&bar_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        barFill_ = value.toDouble();
        update();
    });
}

void Signal::setReading(bool active, double peak, double reduction) {
    const Face next = face(peak, reduction);
    // Readings that give the same face, such as repeated silence, leave a running animation
    // undisturbed.
    const bool changed = active != active_ || next.levelText != face_.levelText ||
                         next.reductionText != face_.reductionText ||
                         next.nearFull != face_.nearFull || next.fill != face_.fill;
    active_ = active;
    face_ = next;
    setAccessibleDescription(face_.reductionText.isEmpty()
                                 ? face_.levelText
                                 : face_.levelText + QStringLiteral(", ") + face_.reductionText);
    if (!changed) return;
    animateTo(bar_, *this, barFill_, face_.fill, [this](qreal fill) {
        barFill_ = fill;
        update();
    });
}

void Signal::setSourceLabel(const QString& label) {
    if (label == sourceLabel_) return;
    sourceLabel_ = label;
    setAccessibleName(label);
    update();
}

void Signal::setAnimationDuration(int milliseconds) {
    // Negative durations count as 0, so the bar jumps at once.
    bar_.setDuration(std::max(0, milliseconds));
}

QSize Signal::sizeHint() const {
    return {480, height()};
}

QSize Signal::minimumSizeHint() const {
    return {200, height()};
}

void Signal::paintEvent(QPaintEvent*) {
    const Theme& t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Lays a part of the given width out along the row from the start.
    qreal start = 0;
    qreal end = width();
    // Each call returns the next box and moves the free span's edge past it plus the gap. At width
    // 480, left to right, fromStart(18) gives x 0–18 and start becomes 28.
    auto fromStart = [&](qreal partWidth) {
        const QRectF box(rtl ? end - partWidth : start, 0, partWidth, kRowHeight);
        (rtl ? end : start) += (rtl ? -1 : 1) * (partWidth + kGap);
        return box;
    };
    auto fromEnd = [&](qreal partWidth) {
        // Works from the far edge: fromEnd(w) at end 480 gives x 480−w and sets end to 470−w.
        const QRectF box(rtl ? start : end - partWidth, 0, partWidth, kRowHeight);
        (rtl ? start : end) += (rtl ? 1 : -1) * (partWidth + kGap);
        return box;
    };

    // Trimming 4 px at top and bottom leaves an 18-px square for the icon in the 26-px row.
    paintGlyph(painter, Glyph::kEqualizer, fromStart(kIcon).adjusted(0, 4, 0, -4),
               active_ ? t.accent : t.secondaryText);

    const QFont numbers = themeFont(t.bodyPointSize, QFont::DemiBold);
    const QFontMetrics numberMetrics(numbers);
    painter.setFont(numbers);
    // The reduction is placed first from the end, so it sits outermost and the level sits inside
    // it.
    if (!face_.reductionText.isEmpty()) {
        painter.setPen(t.accent);
        drawParagraph(painter, fromEnd(numberMetrics.horizontalAdvance(face_.reductionText)),
                      Qt::AlignCenter, face_.reductionText);
    }
    // The level keeps the width of its longest text, so the label does not jump as it changes.
    const qreal levelWidth = numberMetrics.horizontalAdvance(QStringLiteral("-60 dBFS"));
    painter.setPen(t.secondaryText);
    drawParagraph(painter, fromEnd(levelWidth),
                  (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, face_.levelText);

    const QFont labelFont = themeFont(t.bodyPointSize, QFont::Medium);
    painter.setFont(labelFont);
    painter.setPen(t.text);
    // The label gets the span between the two ends, at zero width when the other parts fill the
    // row, and is elided to fit it.
    const QRectF labelBox(start, 0, std::max<qreal>(0, end - start), kRowHeight);
    drawParagraph(painter, labelBox, (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                  QFontMetrics(labelFont).elidedText(sourceLabel_, Qt::ElideRight,
                                                     static_cast<int>(labelBox.width())));

    // The bar.
    const qreal barHeight = t.levelBarHeight;
    const QRectF bar(0, kRowHeight + kBarGap, width(), barHeight);
    const qreal radius = barHeight / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(t.border);
    painter.drawRoundedRect(bar, radius, radius);
    const qreal filled = std::clamp(barFill_, 0.0, 1.0) * bar.width();
    // Fills under half a pixel are not drawn.
    if (filled > 0.5) {
        painter.setBrush(face_.nearFull ? t.levelNearFull : t.accent);
        // Right to left, the fill grows from the bar's right edge.
        const QRectF level(rtl ? bar.right() - filled : bar.left(), bar.top(), filled, barHeight);
        // The horizontal radius shrinks to half the fill, so a short fill stays within its width.
        // A 4-px fill with a 3.5-px radius uses 2.
        painter.drawRoundedRect(level, std::min(radius, filled / 2), radius);
    }
}

}  // namespace quorvane
