#pragma once

// The UI engine as the Windows program uses it: it makes the app's view as a child window of the
// main window, with the app speaking on the app's end of the program's event-loop messenger, and
// it answers the monitors' DPI. The view (a Win32View) reports its next frame, redraws on request,
// sees the main window's messages first and reloads fonts. createUiEngine() is the one place that
// chooses the engine: the stand-in view (a plain child window that paints one colour) unless the
// program is built with Qt for Windows (QV_WINDOWS_QT).
//
// Thread: the UI thread only.

// clang-format off
#include <windows.h>
// clang-format on

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "channel/messenger.h"
#include "host/platform/windows/win32_event_loop.h"
#include "host/platform/windows/win32_main_window.h"
#include "program/program.h"

namespace sound {

// The engine's view: a Win32 child window that is the program's view of the app.
class UiView : public platform::Win32View, public ProgramView {
  public:
    platform::NativeContent content() override { return static_cast<platform::Win32View*>(this); }
};

class UiEngine {
  public:
    virtual ~UiEngine() = default;

    // The DPI the engine draws a monitor at (96 is 100 %).
    virtual std::uint32_t monitorDpi(HMONITOR monitor) = 0;
    // Makes the app's view, `width` × `height` pixels, as a child of `parent`; the app sends and
    // receives on `appEnd` and starts with `start`. Null when the view cannot be made.
    virtual std::unique_ptr<UiView> createView(HWND parent, int width, int height,
                                               BinaryMessenger& appEnd, const AppStart& start) = 0;
    // Runs the UI thread's message loop until `loop`'s exit(); returns the exit code.
    virtual int run(platform::Win32EventLoop& loop) = 0;
};

std::unique_ptr<UiEngine> createUiEngine();

}  // namespace sound
