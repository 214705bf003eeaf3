#pragma once

#include <QEnterEvent>
#include <QEvent>
#include <QFocusEvent>

#include "app/ui/focus_ring.h"

namespace quorvane {

// The pointer-hover and focus-ring state that a custom-painted widget paints, kept for any Qt
// widget base: hovered() while the pointer is over it; focusRingShown() while it has the focus and
// the focus came from the keyboard or the program (showsFocusRing). Each change repaints.
template <typename Base>
class HoverAndFocus : public Base {
  public:
    using Base::Base;

  protected:
    bool hovered() const { return hovered_; }
    bool focusRingShown() const { return focusRing_; }

    void enterEvent(QEnterEvent* event) override {
        hovered_ = true;
        this->update();
        Base::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        hovered_ = false;
        this->update();
        Base::leaveEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override {
        focusRing_ = showsFocusRing(event->reason());
        Base::focusInEvent(event);
        this->update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        focusRing_ = false;
        Base::focusOutEvent(event);
        this->update();
    }

  private:
    bool hovered_ = false;
    bool focusRing_ = false;
};

}  // namespace quorvane
