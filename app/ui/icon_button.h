#pragma once

#include <QString>

#include "app/ui/glyph.h"
#include "app/ui/painted_button.h"

namespace quorvane {

// A square button that shows a painted glyph and names itself by its tooltip: the tooltip is its
// accessible name, so screen readers and accessibility tests find it by the same words a pointer
// user reads.
class IconButton : public PaintedButton {
    Q_OBJECT
  public:
    using Glyph = quorvane::Glyph;

    IconButton(Glyph glyph, const QString& toolTip, QWidget* parent = nullptr);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Glyph glyph_;
};

}  // namespace quorvane
