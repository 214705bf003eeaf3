#pragma once

// The UI thread's Windows message loop as the shell's event loop: tasks posted to it run on later
// turns, in the order posted, through a hidden message-only window, so they also run inside the
// modal loops of menus and dialogs; exit() ends run() with an exit code.
//
// Thread: the UI thread (the one that made the object), except post(), which any thread may call
// while the object lives: the task queue and the count of run messages are guarded by `mutex_`,
// and PostMessageW may be called from any thread.

// clang-format off
#include <windows.h>
// clang-format on

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace sound::platform {

class Win32EventLoop {
  public:
    // Makes the message-only window; valid() tells whether that worked.
    Win32EventLoop();
    // Destroys the window; tasks not yet run are dropped.
    ~Win32EventLoop();

    Win32EventLoop(const Win32EventLoop&) = delete;
    Win32EventLoop& operator=(const Win32EventLoop&) = delete;

    bool valid() const noexcept { return window_ != nullptr; }

    // Runs `task` on a later turn of the message loop, never inside this call. Any thread.
    void post(std::function<void()> task);
    // Gets, translates and dispatches messages until exit(); returns the code given to it.
    int run();
    // Ends run() once the messages already queued have been handled.
    void exit(int code);

  private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    // Runs the oldest task; one message is posted per task.
    void runOldest();
    // Posts a run message for every task that has none on its way (a full queue refuses one).
    // With `mutex_` held.
    void postRunMessages();

    HWND window_ = nullptr;
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;  // mutex_
    std::size_t messagesOnTheirWay_ = 0;       // mutex_
};

}  // namespace sound::platform
