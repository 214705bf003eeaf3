#pragma once

#include <QAbstractButton>

namespace quorvane {

// The base of the studio's custom-painted buttons: it takes focus, is pressed by Space and Enter
// as by a click, and keeps the hover and focus-ring state its subclass paints. The focus ring
// shows when the focus came from the keyboard or the program, not from a click or the window's
// activation. User presses emit clicked(); setChecked() from code never does.
class PaintedButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit PaintedButton(QWidget* parent = nullptr);

  protected:
    bool hovered() const { return hovered_; }
    bool focusRingShown() const { return focusRing_; }

    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    bool hovered_ = false;
    bool focusRing_ = false;
};

}  // namespace quorvane
