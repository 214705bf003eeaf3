#pragma once

// A scripted foreground query for tests of game detection, foreground tracking and the overlay's
// placement. A test describes windows (owner process, position, monitor, DPI), processes (image
// path or a failure) and which window is in front, hands a copy to the code under test and changes
// the script between calls: a window closes, a game restarts under a new process id, another
// window comes to the front. Copies share one state, so the test keeps its own copy while the code
// under test owns another.
//
// Threads: control thread only, like the real query.

#include <cstdint>
#include <memory>
#include <string>

#include "host/platform/foreground.h"

namespace sound::platform {

// How the test describes a window.
struct FakeWindowScript {
    std::uint32_t processId = 0;
    HResult processIdResult = kOk;  // a failure makes windowProcessId fail for this window
    ScreenRect client{0, 0, 1920, 1080};
    MonitorGeometry monitor{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}};
    std::uint32_t dpi = 96;
    HResult placementResult = kOk;  // returned by clientRect, monitorGeometry and windowDpi
};

// Calls the code under test made, so that tests can see when detection ran.
struct FakeForegroundCalls {
    std::uint64_t foregroundWindow = 0;
    std::uint64_t windowProcessId = 0;
    std::uint64_t processImagePath = 0;
};

struct FakeForegroundState;

// The scripted query; every copy acts on the same windows and processes.
class FakeForegroundQuery : public ForegroundQuery {
  public:
    FakeForegroundQuery();

    // Adds or replaces a window.
    void setWindow(WindowHandle window, FakeWindowScript script);
    // The window is destroyed: it answers kInvalidWindow from now on (it stays in front if it was).
    void closeWindow(WindowHandle window);
    // Adds or replaces a running process with its image path.
    void setProcess(std::uint32_t processId, std::string imagePath);
    // The process can no longer be read (kInvalidArg when it has exited, kAccessDenied when it is
    // protected, ...).
    void failProcess(std::uint32_t processId, HResult result);
    void setForeground(WindowHandle window);

    FakeForegroundCalls calls() const;

    WindowHandle foregroundWindow() override;
    HResult windowProcessId(WindowHandle window, std::uint32_t& processId) override;
    HResult processImagePath(std::uint32_t processId, std::string& path) override;
    HResult clientRect(WindowHandle window, ScreenRect& rect) override;
    HResult monitorGeometry(WindowHandle window, MonitorGeometry& geometry) override;
    HResult windowDpi(WindowHandle window, std::uint32_t& dpi) override;

  private:
    const FakeWindowScript* findWindow(WindowHandle window) const;

    std::shared_ptr<FakeForegroundState> state_;
};

}  // namespace sound::platform
