#pragma once

#include <QList>
#include <QWidget>

namespace quorvane {

// A row of widgets in reading order that wraps onto further lines when it is too narrow; its
// height follows from its width. Spread: while everything fits on one line, the first widget
// stays at the start and the others move to the end (a title with its controls).
class FlowRow : public QWidget {
    Q_OBJECT
  public:
    explicit FlowRow(QWidget* parent = nullptr);

    // Appends a widget; the row owns it from now on.
    void addWidget(QWidget* widget);
    void setSpacing(int horizontal, int vertical);
    void setSpread(bool spread);

    // The height the row takes at width.
    int heightFor(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Places the widgets for width; with place false only measures. Returns the height.
    int arrange(int width, bool place) const;
    void relayout();

    QList<QWidget*> widgets_;
    int horizontal_ = 10;
    int vertical_ = 10;
    bool spread_ = false;
};

}  // namespace quorvane
