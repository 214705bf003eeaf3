#pragma once

#include <QComboBox>

namespace quorvane {

// A drop-down in the theme: a filled input field with a 12-px rounded outline, the current
// choice cut with an ellipsis when too long, and a chevron at the end. Its pop-up list is the
// style's, in the theme's palette.
class ComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit ComboBox(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    bool hovered_ = false;
    bool focusRing_ = false;
};

}  // namespace quorvane
