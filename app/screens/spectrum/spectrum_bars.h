#pragma once

#include <QVariantAnimation>
#include <QWidget>
#include <vector>

#include "app/screens/spectrum/bars_state.h"
#include "app/screens/spectrum/spectrum_reading.h"

namespace quorvane {

// The spectrum panel's bars, 122 px high and as wide as the panel, on a dark rounded well with
// four level lines: in the spectrum view ten slots of two bars (left green, right blue), in the
// stereo view four bars (left and mid green, right and side blue). New values glide from the
// bars on screen over 95 ms; another view, or animation switched off, jumps.
class SpectrumBars : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kHeight = 122;
    static constexpr int kGlideMs = 95;

    explicit SpectrumBars(QWidget* parent = nullptr);

    // Shows values (4 for the stereo view, 20 for the spectrum view: ten left, then ten right).
    void setValues(SpectrumView view, const std::vector<double>& values);
    // The page's animation duration: zero switches the glide off; any other value keeps 95 ms.
    void setAnimated(bool animated) { animated_ = animated; }

    const BarsState& state() const { return state_; }
    bool gliding() const { return glide_.state() == QAbstractAnimation::Running; }

    // Where bar i lies in an area w × h: stereo slots hold one bar, spectrum slots the left band
    // i (i < 10) and the right band (i ≥ 10) side by side.
    static QRectF barRect(SpectrumView view, int i, double value, double w, double h);

    QSize sizeHint() const override { return {480, kHeight}; }
    QSize minimumSizeHint() const override { return {120, kHeight}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    SpectrumView view_ = SpectrumView::kSpectrum;
    BarsState state_;
    bool animated_ = true;
    QVariantAnimation glide_;
};

}  // namespace quorvane
