#pragma once

#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace quorvane {

// A result handed once to one waiting coroutine: the first complete() wins and later ones change
// nothing. The waiter resumes on a later turn of the event loop, never inside the call that
// completed it, so whoever completes it may go on safely (a request handler, a destructor). UI
// thread only.
template <typename T>
class OneShot {
  public:
    // What the waiter gets: the value, or none when its time ran out first.
    using Waited = std::optional<T>;

    OneShot() : state_(std::make_shared<State>()) {}

    void complete(T value) {
        if (state_->done) return;
        state_->done = true;
        state_->value = std::move(value);
        state_->timer.reset();
        resumeLater(state_);
    }

    bool completed() const { return state_->done; }

    // Waits until complete() (at once when it already ran), or until limit has passed.
    auto wait(std::optional<std::chrono::milliseconds> limit = std::nullopt) const {
        if (limit && !state_->done) {
            state_->timer = std::make_unique<QTimer>();
            state_->timer->setSingleShot(true);
            State* state = state_.get();  // the timer dies with the state
            QObject::connect(state->timer.get(), &QTimer::timeout, [state] {
                if (state->done) return;
                state->done = true;
                resumeLater(state->shared_from_this());
            });
            state_->timer->start(*limit);
        }
        return Awaiter{state_};
    }

  private:
    struct State : std::enable_shared_from_this<State> {
        bool done = false;
        std::optional<T> value;
        std::unique_ptr<QTimer> timer;
        std::coroutine_handle<> waiting;
    };

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done && !state->waiting; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiting = handle; }
        Waited await_resume() { return std::move(state->value); }
    };

    static void resumeLater(std::shared_ptr<State> state) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [state = std::move(state)] {
                if (auto handle = std::exchange(state->waiting, {})) handle.resume();
            },
            Qt::QueuedConnection);
    }

    std::shared_ptr<State> state_;
};

}  // namespace quorvane
