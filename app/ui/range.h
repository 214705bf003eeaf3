#pragma once

#include <QString>

#include "app/ui/stepped_slider.h"

namespace quorvane {

// A labelled horizontal slider: a row with the title at the start and the value text in the accent
// colour at the end, and under it a slider from minimum to maximum in equal steps (48 unless
// given). While the handle is dragged the value text also stands above it. The value text comes
// from the owner (for example "-3 dB"), which sets it again after each move; it is also the
// accessible value. moved() reports the user's moves (see SteppedSlider).
class Range : public SteppedSlider {
    Q_OBJECT
  public:
    static constexpr int kDefaultSteps = 48;

    Range(const QString& title, double minimum, double maximum, int steps = kDefaultSteps,
          QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    const QString& valueText() const { return valueText_; }
    void setValueText(const QString& text);

    QString accessibleValueText() const override { return valueText_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    int positionAt(const QPoint& point) const override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // The track's ends, in widget coordinates, left to right on screen.
    qreal trackLeft() const;
    qreal trackRight() const;
    bool reversed() const { return layoutDirection() == Qt::RightToLeft; }

    QString title_;
    QString valueText_;
};

}  // namespace quorvane
