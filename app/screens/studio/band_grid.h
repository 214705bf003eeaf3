#pragma once

#include <QList>
#include <QWidget>
#include <array>

namespace quorvane {

class BandTile;

// The ten band tiles: one row of ten when the grid is at least 650 px wide, otherwise two rows of
// five; 5 px between tiles, 12 px between rows. Its height follows from its width.
class BandGrid : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kOneRowWidth = 650;  // px: from here on, one row of ten

    explicit BandGrid(QWidget* parent = nullptr);

    // Shows the gains (dB, band 0-9) without emitting bandMoved().
    void setGains(const std::array<double, 10>& gains);
    BandTile* tile(int band) const { return tiles_.at(band); }
    int rows() const { return rows_; }

    QSize sizeHint() const override;

  signals:
    // The user moved band's slider to gain (dB).
    void bandMoved(int band, double gain);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void arrange();

    QList<BandTile*> tiles_;  // owned by the widget
    int rows_ = 0;
};

}  // namespace quorvane
