/*
 * Paints the spectrum bars and runs their glide. setValues hands each new set to BarsState, which
 * answers none, jump or animate. The QVariantAnimation then writes its 0-to-1 value into the state
 * as progress and repaints on every step. paintEvent draws the well and grid, asks the state for
 * the values on screen, and places each bar with barRect.
 */
#include "app/screens/spectrum/spectrum_bars.h"

#include <QPainter>
#include <algorithm>

#include "app/ui/sound_colours.h"

namespace quorvane {

namespace {

constexpr qreal kWellRadius = 10;
constexpr qreal kGridInset = 8;  // px from each side
constexpr qreal kBaseline = 3;   // px between the bars' foot and the bottom
constexpr qreal kBarRadius = 3;
constexpr qreal kMinBarWidth = 2;
constexpr qreal kMaxBarWidth = 38;
constexpr qreal kStereoBarShare = 0.58;    // of the slot
constexpr qreal kSpectrumBarShare = 0.29;  // of the slot, per channel
constexpr int kBands = 10;

}  // namespace

SpectrumBars::SpectrumBars(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    glide_.setDuration(kGlideMs);
    glide_.setStartValue(0.0);
    glide_.setEndValue(1.0);
    // Progress lives in the state, so each animation step only sets it and schedules a repaint.
    connect(&glide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        state_.setProgress(value.toDouble());
        update();
    });
}

void SpectrumBars::setValues(SpectrumView view, const std::vector<double>& values) {
    view_ = view;
    // view_ is set before pass, so even kNone or a jump paints with the new view's layout and
    // colours.
    switch (state_.pass(values, animated_)) {
        case BarsState::Move::kNone:
            return;
        case BarsState::Move::kJump:
            // Stopping the glide keeps a running animation from writing an old progress over the
            // jump's progress of 1.
            glide_.stop();
            break;
        case BarsState::Move::kAnimate:
            // Stopping before starting restarts from 0 even when a glide is still running.
            glide_.stop();
            glide_.start();
            break;
    }
    update();
}

// Worked example for the spectrum view with w = 500: there are 10 slots of 50 px and each bar is
// 0.29 × 50 = 14.5 px. Band 3 has its centre at 175, so its right edge is at 174, and band 13
// starts at 177. In the stereo view, a slot is 125 px and 72.5 px is clamped to 38.
QRectF SpectrumBars::barRect(SpectrumView view, int i, double value, double w, double h) {
    const bool stereo = view == SpectrumView::kStereo;
    const int slotCount = stereo ? 4 : kBands;
    const double slotWidth = w / slotCount;
    const double bar = std::clamp((stereo ? kStereoBarShare : kSpectrumBarShare) * slotWidth,
                                  kMinBarWidth, kMaxBarWidth);
    const int index = stereo ? i : i % kBands;
    const double centre = (index + 0.5) * slotWidth;
    double left = centre - bar / 2;
    // In the spectrum view, the left bar ends 1 px before the slot centre and the right bar starts
    // 2 px after it, leaving a 3 px gap between the pair.
    if (!stereo) left = i < kBands ? centre - bar - 1 : centre + 2;
    const double height = spectrumBarHeight(value, h);
    // The bar's foot sits kBaseline above the bottom, so with h = 122 it is at 119.
    return {left, h - kBaseline - height, bar, height};
}

void SpectrumBars::paintEvent(QPaintEvent*) {
    const SoundColours& colours = soundColours();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.barWell);
    painter.drawRoundedRect(QRectF(0, 0, w, h), kWellRadius, kWellRadius);
    painter.setPen(QPen(colours.barGrid, 1));
    for (int k = 1; k <= 4; ++k) {
        // Rounding and adding 0.5 puts each 1 px line on a pixel centre. With h = 122, the first
        // line is at round(24.4) + 0.5 = 24.5.
        const double y = std::round(h * k / 5) + 0.5;
        painter.drawLine(QPointF(kGridInset, y), QPointF(w - kGridInset, y));
    }

    const std::vector<double> values = state_.shown();
    const bool stereo = view_ == SpectrumView::kStereo;
    painter.setPen(Qt::NoPen);
    // The loop runs over however many values the state holds, so the bar count follows the values,
    // not the view.
    for (int i = 0; i < static_cast<int>(values.size()); ++i) {
        // Stereo: left, right, mid, side; spectrum: ten left bands, then ten right ones.
        const bool left = stereo ? (i == 0 || i == 2) : i < kBands;
        painter.setBrush(left ? colours.leftChannel : colours.rightChannel);
        painter.drawRoundedRect(barRect(view_, i, values[i], w, h), kBarRadius, kBarRadius);
    }
}

}  // namespace quorvane
