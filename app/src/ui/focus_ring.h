#pragma once

#include <Qt>

namespace quorvane {

// A control draws its focus ring when the focus came from the keyboard or the program, not from a
// click, a pop-up closing or the window's activation.
inline bool focusRingFor(Qt::FocusReason reason) {
    return reason != Qt::MouseFocusReason && reason != Qt::ActiveWindowFocusReason &&
           reason != Qt::PopupFocusReason;
}

}  // namespace quorvane
