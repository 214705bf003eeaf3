#pragma once

#include "app/ui/stepped_slider.h"

namespace quorvane {

// One equaliser band: at the top the gain in dB in the accent colour, in the middle a vertical
// slider from -12 to +12 dB in 0.5-dB steps (up is more gain), at the bottom the band's label.
// While dragged, the gain followed by " dB" stands beside the handle. Assistive technology reads
// "<band label> hertz, <dB> decibels". moved() reports the user's moves (see SteppedSlider).
class BandTile : public SteppedSlider {
    Q_OBJECT
  public:
    // band is 0-9.
    explicit BandTile(int band, QWidget* parent = nullptr);

    int band() const { return band_; }

    QString accessibleValueText() const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    int positionAt(const QPoint& point) const override;
    void paintEvent(QPaintEvent* event) override;

  private:
    qreal trackTop() const;
    qreal trackBottom() const;

    int band_;
};

}  // namespace quorvane
