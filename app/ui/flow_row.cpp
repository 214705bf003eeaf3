/*
 * Lays out its own child widgets without a QLayout. arrange packs the visible widgets into lines
 * for a given width and, when asked, sets their geometry; relayout runs it at the current width
 * and fixes the row's height to the result. Adding widgets, changing the spacing or spread,
 * resizing, layout requests and direction changes all trigger relayout.
 */
#include "app/ui/flow_row.h"

#include <QEvent>
#include <algorithm>

namespace quorvane {

FlowRow::FlowRow(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void FlowRow::addWidget(QWidget* widget) {
    widget->setParent(this);
    widgets_.append(widget);
    widget->show();
    relayout();
}

void FlowRow::setSpacing(int horizontal, int vertical) {
    horizontal_ = horizontal;
    vertical_ = vertical;
    relayout();
}

void FlowRow::setSpread(bool spread) {
    spread_ = spread;
    relayout();
}

int FlowRow::heightFor(int width) const {
    return arrange(width, false);
}

QSize FlowRow::sizeHint() const {
    int width = 0;
    for (const QWidget* widget : widgets_) {
        if (widget->isHidden()) continue;
        // Hidden widgets take no room, and spacing goes only between widgets.
        width += widget->sizeHint().width() + (width > 0 ? horizontal_ : 0);
    }
    // The height is measured at this one-line width, with at least 1 so that an empty row is
    // measured at a positive width.
    return {width, arrange(std::max(width, 1), false)};
}

QSize FlowRow::minimumSizeHint() const {
    int width = 0;
    for (const QWidget* widget : widgets_) {
        if (!widget->isHidden()) width = std::max(width, widget->minimumSizeHint().width());
    }
    return {width, 0};
}

int FlowRow::arrange(int width, bool place) const {
    struct Line {
        QList<QWidget*> widgets;
        int width = 0;
        int height = 0;
    };
    QList<Line> lines(1);
    for (QWidget* widget : widgets_) {
        if (widget->isHidden()) continue;
        const QSize size = widget->sizeHint().expandedTo(widget->minimumSize());
        Line* line = &lines.last();
        const int needed =
            line->widgets.isEmpty() ? size.width() : line->width + horizontal_ + size.width();
        // A widget starts a new line only when the current line already holds one, so a widget
        // wider than the row still gets a line of its own.
        if (!line->widgets.isEmpty() && needed > width) {
            lines.append(Line{});
            line = &lines.last();
        }
        line->width += (line->widgets.isEmpty() ? 0 : horizontal_) + size.width();
        line->height = std::max(line->height, size.height());
        line->widgets.append(widget);
    }

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const bool spread = spread_ && lines.size() == 1;
    int y = 0;
    for (const Line& line : lines) {
        int x = 0;
        for (int i = 0; i < line.widgets.size(); ++i) {
            QWidget* widget = line.widgets[i];
            const QSize size = widget->sizeHint().expandedTo(widget->minimumSize());
            // A widget wider than the row is narrowed to the row's width.
            const int itemWidth = std::min(size.width(), width);
            // Spread puts the remaining widgets flush with the end. At width 400, spacing 10 and
            // widths 100, 50 and 60, line.width is 230 and x is 110 after the first widget, so the
            // second starts at 400 − 120 = 280 and the last ends at 400.
            if (spread && i == 1) x = width - (line.width - x);  // the rest to the end
            if (place) {
                const int left = rtl ? width - x - itemWidth : x;
                // Each widget is centred vertically in its line; in right-to-left layouts, x is
                // mirrored from the right edge.
                widget->setGeometry(left, y + (line.height - size.height()) / 2, itemWidth,
                                    size.height());
            }
            x += itemWidth + horizontal_;
        }
        y += line.height + vertical_;
    }
    // Drops the spacing after the last line; with no visible widgets, the single empty line gives
    // 0.
    return std::max(0, y - vertical_);
}

void FlowRow::relayout() {
    const int height = arrange(width(), true);
    // Pinning the height makes the parent layout give the row exactly what its current width
    // needs.
    if (height != this->height() || minimumHeight() != height) setFixedHeight(height);
}

bool FlowRow::event(QEvent* event) {
    // A layout request arrives when a child's size hint may have changed, so the lines are
    // rebuilt.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::LayoutDirectionChange) {
        relayout();
    }
    return QWidget::event(event);
}

void FlowRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

}  // namespace quorvane
