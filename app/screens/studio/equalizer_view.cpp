/*
 * Builds the equaliser view, a response curve above a three-mark frequency axis, and keeps it in
 * step with the controller. The constructor sets the curve's intensity straight to the current
 * bypass state, with no animation, and then connects stateChanged to refresh. Each refresh pushes
 * the processing profile's gains to the curve. Only when bypass has flipped does it also animate
 * the intensity between 0 (flat) and 1 (full), starting from wherever the curve stands.
 */
#include "app/screens/studio/equalizer_view.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/studio/sound_studio.h"
#include "app/ui/motion.h"
#include "app/ui/plain_text_label.h"
#include "app/ui/theme.h"

namespace quorvane {

EqualizerView::EqualizerView(SoundStudio& studio, int duration, QWidget* parent)
    : QWidget(parent), studio_(studio), curve_(new ResponsePainter(this)) {
    curve_->setObjectName(QStringLiteral("responseCurve"));
    curve_->setAccessibleName(QStringLiteral("EQ"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(curve_);

    // The axis: the lowest band at the start, the middle, the highest at the end.
    auto* axis = new QHBoxLayout;
    axis->setContentsMargins(2, 0, 2, 0);
    const QStringList marks{QStringLiteral("31 Hz"), QStringLiteral("500 Hz"),
                            QStringLiteral("16 kHz")};
    for (int i = 0; i < marks.size(); ++i) {
        auto* mark = new PlainTextLabel(marks[i], this);
        mark->setFont(themeFont(theme().smallPointSize));
        mark->setForegroundRole(QPalette::PlaceholderText);
        // Stretch goes only between marks, so the two stretches push the first and last marks to
        // the ends and leave the middle one between them.
        if (i > 0) axis->addStretch(1);
        axis->addWidget(mark);
    }
    column->addLayout(axis);

    // A negative duration is clamped to 0, which makes the fade instant.
    intensity_.setDuration(std::max(0, duration));
    intensity_.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&intensity_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { curve_->setIntensity(value.toDouble()); });
    // Set before the first refresh, so that call finds no change and nothing animates during
    // construction.
    target_ = studio.bypass() ? 0.0 : 1.0;
    curve_->setIntensity(target_);
    connect(&studio, &SoundStudio::stateChanged, this, &EqualizerView::refresh);
    refresh();
}

void EqualizerView::refresh() {
    curve_->setGains(studio_.processingProfile().gains());
    const double target = studio_.bypass() ? 0.0 : 1.0;
    // The gains are updated on every notification, but the fade only restarts on a bypass change,
    // so an unrelated notification does not restart a running fade.
    if (target == target_) return;
    target_ = target;
    // The fade starts from the curve's present intensity, so toggling raw sound mid-fade reverses
    // from that point instead of jumping.
    animateTo(intensity_, *this, curve_->intensity(), target,
              [this](qreal intensity) { curve_->setIntensity(intensity); });
}

}  // namespace quorvane
