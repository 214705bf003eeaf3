/*
 * Backs the manual clock: each started timer is a shared Entry, held both by the source's list and
 * by the ManualTimer handle that start returns. Destroying the handle marks the entry dead.
 * advance clears dead entries and fires the earliest live one, again and again, until nothing
 * falls due within the step.
 */
#include "app/core/testing/manual_timer_source.h"

#include <algorithm>
#include <utility>

namespace quorvane::testing {

struct ManualTimerSource::Entry {
    std::chrono::milliseconds interval;
    bool periodic;
    std::function<void()> fire;
    std::chrono::milliseconds due;
    std::uint64_t order;  // breaks ties between timers due at the same moment
    bool live = true;     // false once cancelled or, for a one-shot timer, fired
};

namespace {

class ManualTimer final : public Timer {
  public:
    explicit ManualTimer(std::shared_ptr<ManualTimerSource::Entry> entry)
        : entry_(std::move(entry)) {}
    // Cancelling is destroying the handle; the entry stays in the list, marked dead, until the
    // next sweep in advance.
    ~ManualTimer() override { entry_->live = false; }

  private:
    std::shared_ptr<ManualTimerSource::Entry> entry_;
};

}  // namespace

ManualTimerSource::ManualTimerSource() = default;
ManualTimerSource::~ManualTimerSource() = default;

std::unique_ptr<Timer> ManualTimerSource::start(std::chrono::milliseconds interval, Repeat repeat,
                                                std::function<void()> fire) {
    // The first due time is now_ + interval, and the order number taken from nextOrder_ makes
    // start order the tie-break.
    auto entry = std::make_shared<Entry>(Entry{interval, repeat == Repeat::kPeriodic,
                                               std::move(fire), now_ + interval, nextOrder_++});
    entries_.push_back(entry);
    return std::make_unique<ManualTimer>(std::move(entry));
}

void ManualTimerSource::advance(std::chrono::milliseconds step) {
    const std::chrono::milliseconds end = now_ + step;
    for (;;) {
        // The sweep runs again before each firing, because the last callback may have cancelled
        // timers.
        std::erase_if(entries_, [](const auto& entry) { return !entry->live; });
        const auto next = std::min_element(
            entries_.begin(), entries_.end(), [](const auto& left, const auto& right) {
                return std::pair(left->due, left->order) < std::pair(right->due, right->order);
            });
        // A timer due exactly at the end of the step still fires, since only a due time past end
        // stops the loop.
        if (next == entries_.end() || (*next)->due > end) break;
        const std::shared_ptr<Entry> entry = *next;
        // The clock jumps to the timer's own due time, so its callback reads now() as that moment.
        now_ = entry->due;
        if (entry->periodic) {
            // The timer is rescheduled before it fires; with interval 100 started at 0,
            // advance(250) fires it at 100 and 200 and leaves the clock at 250.
            entry->due += entry->interval;
            // A fresh order number puts the rescheduled timer after timers already waiting for
            // that same moment.
            entry->order = nextOrder_++;
        } else {
            entry->live = false;
        }
        // A copy: the callback may destroy the timer's handle, and with it the entry's function.
        const std::function<void()> fire = entry->fire;
        fire();
    }
    // The clock always ends at the end of the step, even when nothing fired.
    now_ = end;
}

int ManualTimerSource::pending() const {
    return static_cast<int>(
        std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->live; }));
}

std::vector<std::chrono::milliseconds> ManualTimerSource::pendingIntervals() const {
    std::vector<std::chrono::milliseconds> intervals;
    for (const auto& entry : entries_)
        if (entry->live) intervals.push_back(entry->interval);
    return intervals;
}

}  // namespace quorvane::testing
