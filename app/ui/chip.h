#pragma once

#include <QString>

#include "app/ui/painted_button.h"

namespace quorvane {

// A pill-shaped on/off button with a short label, tinted in the accent colour while on (the
// raw-sound chip). Accessible as a checkable button named by its label; clicked(bool) reports the
// user's toggles.
class Chip : public PaintedButton {
    Q_OBJECT
  public:
    explicit Chip(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quorvane
