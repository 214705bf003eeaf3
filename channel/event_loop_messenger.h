#pragma once

#include <functional>
#include <memory>

#include "channel/messenger.h"

namespace sound {

// Runs a task on a later turn of the UI event loop, never inside the call that posts it.
using PostTask = std::function<void(std::function<void()>)>;

// The desktop program's messenger: two connected ends on the one UI thread. A message sent from
// one end reaches the handler registered for its channel on the other end on a later turn of the
// event loop, never inside send; a reply reaches the sender on a later turn too. While a handler
// runs (a modal file dialog spins a nested event loop inside "pickFile"), every other message is
// held and delivered, in the order sent, after that handler has returned, so no handler ever runs
// inside another. Replies are not held.
//
// Thread: the UI thread only. Handlers must not throw.
class EventLoopMessenger {
  public:
    explicit EventLoopMessenger(PostTask post);
    // Drops whatever is still on its way: turns posted earlier that run later do nothing.
    ~EventLoopMessenger();

    EventLoopMessenger(const EventLoopMessenger&) = delete;
    EventLoopMessenger& operator=(const EventLoopMessenger&) = delete;

    // The host registers "games.quorvane/sound" here and sends "windowVisible" from here.
    BinaryMessenger& hostEnd();
    // The app sends its calls from here and registers its receiver for host calls here.
    BinaryMessenger& appEnd();

    // A handler is running (for example inside the modal file dialog).
    bool dispatching() const;
    // Runs task at once when no handler runs, otherwise as soon as the running handler has
    // returned and before any held message is delivered.
    void whenIdle(std::function<void()> task);

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace sound
