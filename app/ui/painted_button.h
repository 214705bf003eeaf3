#pragma once

#include <QAbstractButton>

#include "app/ui/hover_and_focus.h"

namespace quorvane {

// The base of the studio's custom-painted buttons: it takes focus, is pressed by Space and Enter
// as by a click, and keeps the hover and focus-ring state its subclass paints. The focus ring
// shows when the focus came from the keyboard or the program, not from a click or the window's
// activation. User presses emit clicked(); setChecked() from code never does.
class PaintedButton : public HoverAndFocus<QAbstractButton> {
    Q_OBJECT
  public:
    explicit PaintedButton(QWidget* parent = nullptr);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace quorvane
