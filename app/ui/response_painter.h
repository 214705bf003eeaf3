#pragma once

#include <QPointF>
#include <QSizeF>
#include <QWidget>
#include <array>

#include "app/ui/cached_layer.h"

namespace quorvane {

// The equaliser's response curve: a display model in which each band is a bell over octaves
// around its centre (not the exact response of the host's filters). Drawn on the page background
// with 13-px rounded corners, a grid of 10 × 4 cells in the border colour, the area under the
// curve in an accent gradient and the curve in the accent colour, 2.6 px wide.
//
// The background with its grid is a cached layer under the curve, so a repaint draws only the
// curve and the frame. Repaints only when the gains or the intensity change. intensity (0-1)
// scales the whole curve: the owner animates it to 0 for raw sound, which lays the curve flat on
// the middle line.
class ResponsePainter : public QWidget {
    Q_OBJECT
  public:
    using Gains = std::array<double, 10>;  // dB per band, 31 Hz to 16 kHz
    static constexpr int kPointCount = 121;

    explicit ResponsePainter(QWidget* parent = nullptr);

    const Gains& gains() const { return gains_; }
    void setGains(const Gains& gains);
    double intensity() const { return intensity_; }
    void setIntensity(double intensity);

    // The curve's points on an area of size: 121 points from 31 Hz at x = 0 to 16 kHz at x = W,
    // logarithmic in frequency. At each point the bells (weight e^(-2.6·d²) at d octaves from a
    // band's centre) are summed, scaled by intensity / 34 and clamped to ±0.44, so the curve stays
    // within the middle 88 % of the height; y = (0.5 - v)·H.
    static std::array<QPointF, kPointCount> curve(const Gains& gains, double intensity,
                                                  QSizeF size);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Gains gains_{};
    double intensity_ = 1.0;
    CachedLayer grid_;  // the rounded background and the grid
};

}  // namespace quorvane
