/*
 * Implements a widget whose children are placed by a caller's arrange function. Layouts learn its
 * height through heightForWidth, and each resize places the children at the new width.
 */
#include "app/ui/arranged_area.h"

#include <QResizeEvent>
#include <utility>

namespace quorvane {

namespace {

constexpr int kHintWidth = 300;  // the width the size hint is measured at before the first resize

}  // namespace

ArrangedArea::ArrangedArea(Arrange arrange, QWidget* parent)
    : QWidget(parent), arrange_(std::move(arrange)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ArrangedArea::rearrange() {
    // updateGeometry makes the layouts above ask for the height again. Placing is skipped while
    // the width is still 0.
    updateGeometry();
    if (width() > 0) arrange_(width(), true);
}

QSize ArrangedArea::sizeHint() const {
    const int width = this->width() > 0 ? this->width() : kHintWidth;
    return {width, arrange_(width, false)};
}

QSize ArrangedArea::minimumSizeHint() const {
    // A zero minimum lets layouts shrink the width freely. The height then comes from
    // heightForWidth.
    return {0, 0};
}

void ArrangedArea::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange_(event->size().width(), true);
}

}  // namespace quorvane
