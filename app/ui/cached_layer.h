#pragma once

#include <QPixmap>
#include <QSize>
#include <functional>

class QPainter;

namespace quorvane {

// A part of a widget's picture that changes only with the widget's size and scale (rings, a
// grid, a scale): drawn once into a pixmap at the device's pixel ratio, so it stays sharp at
// 150 % and 200 %, and copied on every paint until the size, the scale or the owner's variant
// changes. UI thread.
class CachedLayer {
  public:
    // Draws the layer in logical pixels on a transparent area of size, as it would be drawn
    // straight onto the widget; the painter comes antialiased.
    using Draw = std::function<void(QPainter& painter, QSize size)>;

    explicit CachedLayer(Draw draw);

    // Copies the layer to the painter's origin for an area of size, redrawing it first when size,
    // the painter device's pixel ratio or variant (anything else the layer shows, e.g. an optional
    // ring) differ from the last paint.
    void paint(QPainter& painter, QSize size, int variant = 0);

    // How many times the layer has been drawn: tests check that paints reuse it.
    int builds() const { return builds_; }

  private:
    Draw draw_;
    QPixmap pixmap_;
    QSize size_;
    qreal ratio_ = 0;
    int variant_ = 0;
    int builds_ = 0;
};

}  // namespace quorvane
