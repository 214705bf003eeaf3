#pragma once

#include <QString>

#include "app/ui/glyph.h"
#include "app/ui/painted_button.h"

namespace quorvane {

// A small square button with a glyph (add a preset, delete one), named by its tooltip so
// that assistive technology and pointer users read the same words.
class PanelIconButton : public PaintedButton {
    Q_OBJECT
  public:
    PanelIconButton(Glyph glyph, const QString& toolTip, int size, const QColor& ink,
                    QWidget* parent = nullptr);

    QSize sizeHint() const override { return {size_, size_}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Glyph glyph_;
    int size_;
    QColor ink_;
};

}  // namespace quorvane
