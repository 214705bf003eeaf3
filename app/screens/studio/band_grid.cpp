/*
 * Places ten band tiles by hand rather than through a layout. On construction and on each resize,
 * arrange() picks one row of ten or two rows of five from the width. It fixes the grid's height to
 * match and mirrors the columns in right-to-left. Each tile's moved signal is re-emitted as
 * bandMoved with its band index, while setGains only pushes values down into the tiles.
 */
#include "app/screens/studio/band_grid.h"

#include "app/ui/band_tile.h"
#include "app/ui/theme.h"

namespace quorvane {

BandGrid::BandGrid(QWidget* parent) : QWidget(parent) {
    for (int band = 0; band < 10; ++band) {
        auto* tile = new BandTile(band, this);
        tile->setObjectName(QStringLiteral("band%1").arg(band));
        connect(tile, &BandTile::moved, this,
                [this, band](double gain) { emit bandMoved(band, gain); });
        tiles_.append(tile);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    arrange();
}

void BandGrid::setGains(const std::array<double, 10>& gains) {
    for (int band = 0; band < 10; ++band)
        tiles_[band]->setRealValue(gains[static_cast<std::size_t>(band)]);
}

QSize BandGrid::sizeHint() const {
    // Hinting the one-row width asks for a single row; the height is whatever arrange() last
    // fixed.
    return {kOneRowWidth, height()};
}

void BandGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void BandGrid::arrange() {
    const Theme& t = theme();
    // For example, a width of 649 gives two rows of five and 650 gives one row of ten.
    const int rows = width() >= kOneRowWidth ? 1 : 2;
    const int perRow = 10 / rows;
    const int rowHeight = t.bandTileHeight;
    // rows_ starts at 0, so the first arrange always fixes the height; after that only a change in
    // the row count does.
    if (rows != rows_) {
        rows_ = rows;
        setFixedHeight(rows * rowHeight + (rows - 1) * t.bandRowSpacing);
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal tileWidth =
        (width() - (perRow - 1) * t.bandTileSpacing) / static_cast<qreal>(perRow);
    for (int band = 0; band < 10; ++band) {
        const int row = band / perRow;
        const int column = band % perRow;
        // Both edges are rounded from the same unrounded positions, so tiles never drift. With 5
        // px spacing and width 650, tileWidth is 60.5: column 0 spans 0..61 and column 1 spans
        // 66..126.
        const int left = qRound(column * (tileWidth + t.bandTileSpacing));
        const int right = qRound(column * (tileWidth + t.bandTileSpacing) + tileWidth);
        // In right-to-left the x is mirrored from the right edge, so band 0 sits at the right.
        const int x = rtl ? width() - right : left;
        tiles_[band]->setGeometry(x, row * (rowHeight + t.bandRowSpacing), right - left, rowHeight);
    }
}

}  // namespace quorvane
