/*
 * Places three controls by hand in a row of fixed height. The controls sit in three columns at
 * kSideBySideWidth or wider, and stack otherwise. Each resize reruns arrange, which picks the mode
 * from the current width and fixes the height again when the mode or that height changes. It then
 * sets every control's geometry, mirrored for right-to-left.
 */
#include "app/screens/studio/value_row.h"

#include <algorithm>

#include "app/ui/range.h"
#include "app/ui/switch.h"

namespace quorvane {

namespace {

constexpr int kColumnGap = 13;  // between controls side by side: (width − 26) / 3 each
constexpr int kLineGap = 8;     // between controls one under the other

}  // namespace

ValueRow::ValueRow(Range* preamp, Range* width, Switch* limiter, QWidget* parent)
    : QWidget(parent), controls_{preamp, width, limiter} {
    for (QWidget* control : controls_)
        control->setParent(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    sideBySide_ = true;  // so that the first arrange sets the height
    arrange();
}

QSize ValueRow::sizeHint() const {
    // Reports the threshold width so an enclosing layout offers room for the side-by-side mode;
    // the height is whatever arrange last fixed.
    return {kSideBySideWidth, height()};
}

void ValueRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

void ValueRow::arrange() {
    const bool sideBySide = width() >= kSideBySideWidth;
    int tallest = 0;
    for (QWidget* control : controls_)
        tallest = std::max(tallest, control->sizeHint().height());
    // For example, with a tallest hint of 40, the stacked height is 3·40 + 2·8 = 136.
    const int height = sideBySide ? tallest : 3 * tallest + 2 * kLineGap;
    if (sideBySide != sideBySide_ || this->height() != height) {
        sideBySide_ = sideBySide;
        setFixedHeight(height);
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // At a width of 656, each column is (656 − 26) / 3 = 210, starting at x = 0, 223 and 446.
    const int columnWidth = (width() - 2 * kColumnGap) / 3;
    for (int i = 0; i < 3; ++i) {
        if (sideBySide) {
            const int x = i * (columnWidth + kColumnGap);
            // Right to left, the first control takes the right edge: x = 0 becomes 656 − 0 − 210 =
            // 446.
            controls_[i]->setGeometry(rtl ? width() - x - columnWidth : x, 0, columnWidth, tallest);
        } else {
            controls_[i]->setGeometry(0, i * (tallest + kLineGap), width(), tallest);
        }
    }
}

}  // namespace quorvane
