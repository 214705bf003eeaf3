#pragma once

// The desktop shell on one platform: the program's main window with its tray icon, and the guard
// that keeps one copy of the program per user session. The shell's behaviour (the tray icon on the
// first close, hide and restore, the teardown order) is written once over these interfaces; a
// platform only carries the calls out and reports what the user and the desktop did as
// ShellEvents. Windows: a Win32 window, Shell_NotifyIconW and a named mutex with a restore
// message. Linux: a Qt window, QSystemTrayIcon, and a lock file with a local socket in the user's
// runtime folder. Fake: records the calls.
//
// Thread: the UI thread only. Events arrive on it; a platform may report an event inside one of
// its own calls (a Win32 window reports kDestroyed inside destroy()).

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/platform/foreground.h"
#include "host/platform/screen_rect.h"

namespace sound::platform {

// What the user or the desktop did to the main window or its tray icon.
enum class ShellEvent {
    kCloseRequested,     // the window's close button (or Alt+F4, or the window menu)
    kRestoreRequested,   // another copy of the program asked for the window
    kTrayClicked,        // the tray icon was clicked with the left button
    kTrayOpen,           // tray menu command 1
    kTrayQuit,           // tray menu command 2
    kTrayHostRestarted,  // the desktop's tray was re-created ("TaskbarCreated") or went away
    kFirstFramePainted,  // the content has been painted once since requestFirstFrame()
    kThemeChanged,       // the desktop's colours changed; the title-bar theme may differ
    kDestroyed,          // the native window is gone (destroy() included)
};

using ShellEventSink = std::function<void(ShellEvent event)>;

// The monitor a window is made on: its dots per inch (96 is 100 %) and its area without task
// bars, panels and docks, in screen pixels.
struct DisplayArea {
    std::uint32_t dpi = 96;
    ScreenRect available;
    friend bool operator==(const DisplayArea&, const DisplayArea&) = default;
};

// The view that fills the main window: the UI engine's view (a Win32View*) on Windows, a QWidget*
// on Linux. Not owned by the window.
using NativeContent = void*;

// The tray icon's tool tip and its menu's two commands (a separator stands between them).
struct TrayTexts {
    std::string toolTip;
    std::string openCommand;
    std::string quitCommand;
};

// `window` moved, and shrunk where it is larger, so that it lies inside `area`; unchanged when it
// already fits.
inline ScreenRect fitInside(const ScreenRect& window, const ScreenRect& area) {
    const std::int32_t width = std::min(window.width(), area.width());
    const std::int32_t height = std::min(window.height(), area.height());
    const std::int32_t left = std::clamp(window.left, area.left, area.right - width);
    const std::int32_t top = std::clamp(window.top, area.top, area.bottom - height);
    return ScreenRect{left, top, left + width, top + height};
}

// The program's top-level window and its tray icon.
class MainWindow {
  public:
    virtual ~MainWindow() = default;

    // Where events go from now on.
    virtual void setEventSink(ShellEventSink sink) = 0;

    // The monitor nearest to the point (x, y) as the program states it (logical pixels).
    virtual DisplayArea displayNear(std::int32_t x, std::int32_t y) = 0;
    // Makes the native window, hidden, titled `title` (UTF-8), at `bounds` in screen pixels: the
    // outer rectangle on Windows; on Linux the origin of the window manager's frame and the size
    // of the client area inside it (before the first show the window is moved and shrunk as far
    // as its frame needs to stay inside the available area). False when the window cannot be
    // made.
    virtual bool create(std::string_view title, const ScreenRect& bounds) = 0;
    // The native window (HWND, X11 window id); kNoWindow before create() and after destroy().
    virtual WindowHandle handle() const = 0;
    // The client area's size in screen pixels, as (0, 0, width, height).
    virtual ScreenRect clientArea() const = 0;
    // Makes `content` the child that fills the client area and gives it the keyboard focus.
    virtual void attachContent(NativeContent content) = 0;
    // Reports kFirstFramePainted once the content has been painted, while the window is still
    // hidden (Linux: the content is rendered once off screen; Windows: the engine's next frame).
    virtual void requestFirstFrame() = 0;

    // Shows the window in its normal state (neither minimised nor maximised).
    virtual void showNormal() = 0;
    // Brings the window back from hidden or minimised and to the foreground.
    virtual void restore() = 0;
    virtual void hide() = 0;
    virtual void minimise() = 0;
    // The window is shown (minimised counts as shown).
    virtual bool visible() const = 0;
    // Destroys the native window; nothing when there is none. Reports kDestroyed.
    virtual void destroy() = 0;
    // Sets the title bar dark or light from the desktop's setting (Windows; nothing on Linux).
    virtual void applyTitleBarTheme() = 0;

    // Adds the tray icon; false when the desktop has no tray or refuses the icon.
    virtual bool addTrayIcon(const TrayTexts& texts) = 0;
    // Removes the tray icon if it is there.
    virtual void removeTrayIcon() = 0;
};

// The private name by which copies of the program find each other: the mutex
// "Local\QuorvaneSound.Window" on Windows, files of this name in the runtime folder on Linux.
inline constexpr std::string_view kSingleInstanceName = "QuorvaneSound.Window";

// One copy of the program per user session.
class SingleInstance {
  public:
    enum class Claim {
        kFirst,        // this is the one copy
        kAnotherRuns,  // a copy runs already: signal it and leave
        kUnguarded,    // the guard cannot be made: run without it
    };

    virtual ~SingleInstance() = default;

    // Tries to become the one copy.
    virtual Claim claim() = 0;
    // In the first copy: runs `restoreRequested` on the UI thread whenever another copy asks for
    // the window. (On Windows the request arrives as the main window's kRestoreRequested
    // instead.)
    virtual void listen(std::function<void()> restoreRequested) = 0;
    // In another copy: asks the first copy to restore its window; false when it cannot be
    // reached (for example while it is still starting).
    virtual bool signalFirstCopy() = 0;
};

// The platform's main window and single-instance guard (the only place that chooses a platform).
std::unique_ptr<MainWindow> createMainWindow();
std::unique_ptr<SingleInstance> createSingleInstance();

}  // namespace sound::platform
