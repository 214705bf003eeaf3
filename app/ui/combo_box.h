#pragma once

#include <QComboBox>

#include "app/ui/hover_and_focus.h"

namespace quorvane {

// A drop-down in the theme: a filled input field with a 12-px rounded outline, the current
// choice cut with an ellipsis when too long, and a chevron at the end. Its pop-up list is the
// style's, in the theme's palette.
class ComboBox : public HoverAndFocus<QComboBox> {
    Q_OBJECT
  public:
    explicit ComboBox(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quorvane
