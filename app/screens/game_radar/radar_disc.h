#pragma once

#include <QPointF>
#include <QWidget>
#include <optional>

#include "app/screens/game_radar/radar_reading.h"
#include "app/ui/cached_layer.h"

namespace quorvane {

// The radar disc, 146 × 146: two rings, eight spokes clockwise from the front (up) with a level
// line, a dot and a short label each, a third ring when the game has height channels, and a dot
// in the centre for sound overhead. The strongest direction is drawn in the primary colour, a
// possible step in amber; a dot on the outer ring means the sound comes from above. The rings and
// spokes are a cached layer; each paint draws only the lines, dots and labels over it.
class RadarDisc : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kSize = 146;

    explicit RadarDisc(QWidget* parent = nullptr);

    // Shows frame; repaints only when the picture changes.
    void setFrame(const std::optional<GameSoundFrame>& frame);
    const DiscPicture& picture() const { return picture_; }

    // The disc's radius and the point at distance from the centre towards direction i (0-7), in
    // widget coordinates.
    qreal radius() const;
    QPointF pointAt(int direction, qreal distance) const;

    QSize sizeHint() const override { return {kSize, kSize}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void paintRings(QPainter& painter, QSize size) const;

    DiscPicture picture_;
    CachedLayer rings_;
};

}  // namespace quorvane
