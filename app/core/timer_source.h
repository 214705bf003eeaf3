#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace quorvane {

// A started timer. Destroying the handle cancels it; a callback may destroy its own handle.
class Timer {
  public:
    virtual ~Timer() = default;
};

// Where the controllers get their timers, so tests can drive time by hand. UI thread only:
// callbacks run on the thread's event loop (or inside the test's advance call).
class TimerSource {
  public:
    enum class Repeat { kOnce, kPeriodic };

    virtual ~TimerSource() = default;

    // Calls fire after interval (and every interval after that when periodic) until the handle
    // is destroyed. A one-shot timer's handle stays valid after it fired.
    virtual std::unique_ptr<Timer> start(std::chrono::milliseconds interval, Repeat repeat,
                                         std::function<void()> fire) = 0;
};

// Timers of the Qt event loop (QTimer, precise type).
class QtTimerSource final : public TimerSource {
  public:
    std::unique_ptr<Timer> start(std::chrono::milliseconds interval, Repeat repeat,
                                 std::function<void()> fire) override;
};

// The event loop's timers, shared by every controller.
TimerSource& eventLoopTimers();

}  // namespace quorvane
