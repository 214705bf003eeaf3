#pragma once

// The single-instance guard on Windows.
//
// Thread: the UI thread.

// clang-format off
#include <windows.h>
// clang-format on

#include <functional>
#include <string>
#include <string_view>

#include "host/platform/main_window.h"

namespace sound::platform {

// One copy per user session: the named mutex "Local\QuorvaneSound.Window", created unowned. A
// later copy finds the first one's window by the private class and the title, and posts it the
// restore request.
class Win32SingleInstance final : public SingleInstance {
  public:
    // `windowTitle` is the main window's title (UTF-8).
    explicit Win32SingleInstance(std::string_view windowTitle);
    // Closes the mutex.
    ~Win32SingleInstance() override;

    Win32SingleInstance(const Win32SingleInstance&) = delete;
    Win32SingleInstance& operator=(const Win32SingleInstance&) = delete;

    Claim claim() override;
    // Nothing to do: the request arrives as the main window's kRestoreRequested.
    void listen(std::function<void()> restoreRequested) override;
    bool signalFirstCopy() override;

  private:
    std::wstring windowTitle_;
    HANDLE mutex_ = nullptr;
};

}  // namespace sound::platform
