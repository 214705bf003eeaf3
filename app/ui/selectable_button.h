#pragma once

#include <QVariantAnimation>

#include "app/ui/painted_button.h"

namespace quorvane {

// A painted button that can be the current one of a set (a game card, a preset). Pressing it
// only emits clicked(): whether it is current is the owner's to say. Assistive technology reads
// it as a selectable button that is selected while current. The change of look runs over the
// animation duration (0: at once); subclasses paint with currentAmount().
class SelectableButton : public PaintedButton {
    Q_OBJECT
  public:
    explicit SelectableButton(QWidget* parent = nullptr);

    bool current() const { return current_; }
    void setCurrent(bool current);
    void setAnimationDuration(int milliseconds) { change_.setDuration(milliseconds); }

  protected:
    // 0 not current, 1 current; between while the look changes.
    qreal currentAmount() const { return amount_; }

  private:
    bool current_ = false;
    qreal amount_ = 0;
    QVariantAnimation change_;
};

}  // namespace quorvane
