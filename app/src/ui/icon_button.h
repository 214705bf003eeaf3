#pragma once

#include <QAbstractButton>
#include <QString>

namespace quorvane {

// A square button that shows a painted glyph and names itself by its tooltip: the tooltip is its
// accessible name, so screen readers and accessibility tests find it by the same words a pointer
// user reads. Space and Enter press it as a click does. The focus ring shows when the focus came
// from the keyboard or the program, not from a click or the window's activation.
class IconButton : public QAbstractButton {
    Q_OBJECT
  public:
    enum class Glyph {
        kSendToTray,  // an arrow down into a tray
        kSignOut,     // an arrow leaving an open door
    };

    IconButton(Glyph glyph, const QString& toolTip, QWidget* parent = nullptr);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    Glyph glyph_;
    bool hovered_ = false;
    bool focusRing_ = false;
};

}  // namespace quorvane
