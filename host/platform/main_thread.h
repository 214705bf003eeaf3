#pragma once

// The program's main thread, where its windows live: joining the system's user-interface
// services, and handling window events for a program that has no event loop of its own.

#include <chrono>

#include "host/base/errors.h"

namespace sound::platform {

// Prepares the main thread for as long as the scope lives: on Windows, COM in the single-threaded
// apartment, which windows, shell dialogs and the COM objects that the device catalogue makes on
// this thread need; nothing elsewhere. Made first in main and left last; main thread only.
class MainThreadScope {
  public:
    MainThreadScope();
    ~MainThreadScope();
    MainThreadScope(const MainThreadScope&) = delete;
    MainThreadScope& operator=(const MainThreadScope&) = delete;

    // How joining went: a failure code when the thread could not join and stays as it was.
    HResult result() const noexcept { return result_; }

  private:
    HResult result_ = kOk;
};

// Handles the calling thread's window events (painting the overlay among them) until `deadline`,
// waiting for new ones in between; returns at once, after handling what is pending, when the
// deadline has passed. For quorvane-cli's poll loop: the desktop program's event loop does this
// itself. Main thread only.
void processWindowEventsUntil(std::chrono::steady_clock::time_point deadline);

}  // namespace sound::platform
