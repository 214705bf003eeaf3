#include "app/core/timer_source.h"

#include <QObject>
#include <QTimer>
#include <utility>

namespace quorvane {

namespace {

// Owns a QTimer. The timer is deleted once control is back in the event loop, so that a callback
// may destroy its own handle from inside the timeout signal.
class QtTimer final : public Timer {
  public:
    QtTimer(std::chrono::milliseconds interval, TimerSource::Repeat repeat,
            std::function<void()> fire)
        : timer_(new QTimer) {
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setSingleShot(repeat == TimerSource::Repeat::kOnce);
        QObject::connect(timer_, &QTimer::timeout, timer_, std::move(fire));
        timer_->start(interval);
    }

    ~QtTimer() override {
        timer_->stop();
        timer_->disconnect();
        timer_->deleteLater();
    }

  private:
    QTimer* timer_;
};

}  // namespace

std::unique_ptr<Timer> QtTimerSource::start(std::chrono::milliseconds interval, Repeat repeat,
                                            std::function<void()> fire) {
    return std::make_unique<QtTimer>(interval, repeat, std::move(fire));
}

TimerSource& eventLoopTimers() {
    static QtTimerSource timers;
    return timers;
}

}  // namespace quorvane
