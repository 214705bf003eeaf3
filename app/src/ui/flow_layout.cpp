/*
 * Wraps items into rows in the reading direction. A single arrange pass measures for
 * heightForWidth and places for setGeometry, so the height reported matches the placement. The
 * layout owns its items and deletes them in the destructor, and items that report themselves empty
 * take no space.
 */
#include "app/src/ui/flow_layout.h"

#include <QWidget>
#include <algorithm>

namespace quorvane {

FlowLayout::FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : QLayout(parent), horizontalSpacing_(horizontalSpacing), verticalSpacing_(verticalSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    // takeAt returns null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::sizeHint() const {
    return minimumSize();
}

QSize FlowLayout::minimumSize() const {
    QSize size;
    // The minimum is the widest and tallest single minimum, since any item may end up on a row of
    // its own.
    for (const QLayoutItem* item : items_)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const bool rightToLeft = parentWidget() != nullptr && parentWidget()->isRightToLeft();
    int x = 0;
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        // An item wider than the area is narrowed to the area's width, so it fits on one row.
        const QSize size =
            item->sizeHint().boundedTo(QSize(area.width(), item->sizeHint().height()));
        // The x > 0 check keeps a too-wide first item on the current row instead of leaving an
        // empty row above it.
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            y += rowHeight + verticalSpacing_;
            rowHeight = 0;
        }
        if (place) {
            // In right to left, x counts from the right edge. With an area at x 0 and 300 wide,
            // right() is 299, so an 80-wide item at x 0 starts at 220.
            const int left = rightToLeft ? area.right() + 1 - x - size.width() : area.x() + x;
            item->setGeometry(QRect(QPoint(left, y), size));
        }
        // Spacing follows every item, including a row's last, but it only matters when another
        // item comes after it on that row.
        x += size.width() + horizontalSpacing_;
        rowHeight = std::max(rowHeight, size.height());
    }
    const QMargins margins = contentsMargins();
    // The height is measured from rect's top: y already includes the top margin, to which the last
    // row and the bottom margin are added.
    return y + rowHeight - rect.y() + margins.bottom();
}

}  // namespace quorvane
