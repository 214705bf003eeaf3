/*
 * Decides how each new set of bar values enters the animation and works out what is on screen; the
 * widget supplies progress between calls through setProgress.
 */
#include "app/screens/spectrum/bars_state.h"

namespace quorvane {

BarsState::Move BarsState::pass(const std::vector<double>& values, bool animated) {
    // Values equal to the target, even mid-glide, change nothing, and the running glide keeps
    // going.
    if (started_ && values == to_) return Move::kNone;
    if (!started_ || values.size() != to_.size() || !animated) {
        started_ = true;
        from_ = values;
        to_ = values;
        progress_ = 1.0;
        return Move::kJump;
    }
    // The glide starts from the values on screen, not the old target. Since the sizes match here,
    // from_ and to_ stay the same size.
    from_ = shown();
    to_ = values;
    progress_ = 0.0;
    return Move::kAnimate;
}

std::vector<double> BarsState::shown() const {
    std::vector<double> values(to_.size());
    for (std::size_t i = 0; i < to_.size(); ++i)
        values[i] = from_[i] + (to_[i] - from_[i]) * progress_;
    return values;
}

}  // namespace quorvane
