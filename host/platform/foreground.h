#pragma once

// The operating system's view of the window in front, as game detection, foreground tracking and
// the radar overlay use it: which window is in front, which process owns a window, where that
// process's executable lives, and where the window sits on screen. Every call returns a result
// code with the Windows meaning. Implementations: Windows (user32/kernel32), Linux (X11 with
// /proc) and a scripted fake.
//
// Threads: a ForegroundQuery belongs to the control thread; none of its calls may run elsewhere.

#include <cstdint>
#include <memory>
#include <string>

#include "host/base/errors.h"
#include "host/platform/screen_rect.h"

namespace sound::platform {

// An opaque top-level window (an HWND on Windows, an X11 window id on Linux); 0 is none.
using WindowHandle = std::uint64_t;
inline constexpr WindowHandle kNoWindow = 0;

using sound::ScreenRect;

// The monitor nearest to a window: its whole area and the part not taken by task bars and docks.
struct MonitorGeometry {
    ScreenRect monitor;
    ScreenRect workArea;
    friend bool operator==(const MonitorGeometry&, const MonitorGeometry&) = default;
};

// Questions about the foreground window and the processes behind windows.
class ForegroundQuery {
  public:
    virtual ~ForegroundQuery() = default;
    // The window that has the user's input now, or kNoWindow.
    virtual WindowHandle foregroundWindow() = 0;
    // The id of the process that created `window`; kInvalidWindow when the window is gone.
    virtual HResult windowProcessId(WindowHandle window, std::uint32_t& processId) = 0;
    // The full path of the process's executable as UTF-8 (for a Windows program run through a
    // compatibility layer, its Windows path); a failure when the process cannot be opened or read.
    virtual HResult processImagePath(std::uint32_t processId, std::string& path) = 0;
    // The window's client area in screen pixels.
    virtual HResult clientRect(WindowHandle window, ScreenRect& rect) = 0;
    // The geometry of the monitor nearest to the window.
    virtual HResult monitorGeometry(WindowHandle window, MonitorGeometry& geometry) = 0;
    // The window's dots per inch (96 is 100 % scaling).
    virtual HResult windowDpi(WindowHandle window, std::uint32_t& dpi) = 0;
};

// The platform's foreground query (the only place that chooses a platform).
std::unique_ptr<ForegroundQuery> createForegroundQuery();

}  // namespace sound::platform
