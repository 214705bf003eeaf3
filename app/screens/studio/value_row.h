#pragma once

#include <QWidget>

namespace quorvane {

class Range;
class Switch;

// The preamp and stereo-width sliders and the limiter switch: side by side, each (width − 26) / 3
// wide, when the row is at least 630 px wide; otherwise each full width, one under the other.
class ValueRow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kSideBySideWidth = 630;  // px

    ValueRow(Range* preamp, Range* width, Switch* limiter, QWidget* parent = nullptr);

    bool sideBySide() const { return sideBySide_; }
    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void arrange();

    QWidget* controls_[3];  // owned by the widget
    bool sideBySide_ = false;
};

}  // namespace quorvane
