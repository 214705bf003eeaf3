#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/core/timer_source.h"

namespace quorvane::testing {

// Timers on a clock that moves only when the test says so. advance() fires every timer that falls
// due, in time order (in start order at the same moment), each at its own due time, so a test
// checks a 105 ms period or a 400 ms delay exactly without sleeping.
class ManualTimerSource final : public TimerSource {
  public:
    ManualTimerSource();
    ~ManualTimerSource() override;

    std::unique_ptr<Timer> start(std::chrono::milliseconds interval, Repeat repeat,
                                 std::function<void()> fire) override;

    // Moves the clock forward by step, firing what falls due on the way. Callbacks may start and
    // cancel timers; a timer started for a moment within the step fires within it too.
    void advance(std::chrono::milliseconds step);

    std::chrono::milliseconds now() const { return now_; }
    // Timers started and not yet cancelled or finished.
    int pending() const;
    // The interval of the pending timers, in start order (for checks like "polls every 3 s").
    std::vector<std::chrono::milliseconds> pendingIntervals() const;

    struct Entry;

  private:
    std::chrono::milliseconds now_{0};
    std::uint64_t nextOrder_ = 0;
    std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace quorvane::testing
