#pragma once

#include <QWidget>
#include <functional>

namespace quorvane {

// An area whose children are placed by a function of its width, and whose height follows from
// that width (the game cards' grid, the presets' list or flow). Layouts above it ask for the
// height at a width, so a panel that holds one grows and shrinks with it.
class ArrangedArea : public QWidget {
    Q_OBJECT
  public:
    // arrange(width, place) returns the height the children take at width and, when place is
    // true, also moves them there.
    using Arrange = std::function<int(int width, bool place)>;

    explicit ArrangedArea(Arrange arrange, QWidget* parent = nullptr);

    // The children changed: measure and place them again.
    void rearrange();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange_(width, false); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    Arrange arrange_;
};

}  // namespace quorvane
