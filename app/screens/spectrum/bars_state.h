#pragma once

#include <vector>

namespace quorvane {

// The spectrum bars' animation: the values the bars move from, the values they move to, and how
// far along they are (1: arrived). The widget drives progress from a 95 ms animation; this
// decides what each new set of values does and what is on screen at any moment.
class BarsState {
  public:
    // What pass() asks of the animation.
    enum class Move {
        kNone,     // the same values: nothing happens
        kJump,     // shown at once (the first values, another view, or animation off)
        kAnimate,  // run progress from 0 to 1
    };

    // Takes new values. animated: the page animates (its duration is not zero).
    Move pass(const std::vector<double>& values, bool animated);
    void setProgress(double progress) { progress_ = progress; }

    // The values on screen now: item-wise between from and to at the current progress.
    std::vector<double> shown() const;
    double progress() const { return progress_; }
    const std::vector<double>& target() const { return to_; }

  private:
    std::vector<double> from_;
    std::vector<double> to_;
    double progress_ = 1.0;
    bool started_ = false;
};

}  // namespace quorvane
