#pragma once

// The program's main window as the user meets it, written once over the platform's window, tray
// icon and single-instance guard: shown once its content has been painted; closing it hides it to
// a tray icon that is added on the first close; the tray icon, its menu and a second copy of the
// program bring it back; "خروج کامل" tears the program down in a fixed order and ends it with 0.
//
// Thread: the UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "channel/event_loop_messenger.h"
#include "host/platform/main_window.h"

namespace sound {

inline constexpr std::string_view kMainWindowTitle = "Quorvane Sound";
inline constexpr std::string_view kTrayToolTip = "Quorvane Sound";
inline constexpr std::string_view kTrayOpenCommand = "باز کردن Quorvane Sound";
inline constexpr std::string_view kTrayQuitCommand = "خروج کامل";

// A point or a size in logical pixels (96 per inch).
struct LogicalPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};
struct LogicalSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

inline constexpr LogicalPoint kMainWindowOrigin{10, 10};
inline constexpr LogicalSize kMainWindowSize{1260, 865};

// The main window's rectangle in screen pixels: origin and size scaled by dpi / 96, each truncated
// toward zero (120 dpi: 12,12 and 1575 × 1081), then moved and shrunk only as far as needed to lie
// inside the display's available area.
ScreenRect mainWindowBounds(LogicalPoint origin, LogicalSize size,
                            const platform::DisplayArea& display);

// What the program puts into the main window: the app's view and the SoundController behind it.
class WindowContent {
  public:
    virtual ~WindowContent() = default;

    // Makes the view and the controller for `window`, whose client area is `clientArea` (screen
    // pixels); the view to attach, or null when it cannot be made.
    virtual platform::NativeContent create(platform::WindowHandle window,
                                           const ScreenRect& clientArea) = 0;
    // Tells the app half that the window was shown (true) or hidden (false) ("windowVisible").
    virtual void sendWindowVisible(bool visible) = 0;
    // The teardown, called in this order: the app disposes its page, which saves the last edit,
    // and sends nothing more; the controller goes (channel handler, overlay, radar, engine); then
    // the view.
    virtual void disposeApp() = 0;
    virtual void destroyController() = 0;
    virtual void destroyView() = 0;
};

// The event loop the shell runs in.
struct ShellLoop {
    // Runs a task on a later turn.
    PostTask post;
    // Runs a task once no channel handler is running (EventLoopMessenger::whenIdle).
    std::function<void(std::function<void()>)> whenIdle;
    // Ends the event loop; the program exits with `code`.
    std::function<void(int code)> exit;
};

class HostWindow {
  public:
    // Takes the window's events from now on. `window` and `content` outlive this object.
    HostWindow(platform::MainWindow& window, WindowContent& content, ShellLoop loop);
    // Tears down whatever is still there, without ending the loop.
    ~HostWindow();

    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // Makes the hidden window at its place on the monitor nearest to the origin, its content and
    // controller, and asks for the first frame (the window is shown when it is painted). False
    // when the window or its view cannot be made; nothing is left behind then.
    bool open();

    // What the platform, the tray or another copy of the program reports.
    void handle(platform::ShellEvent event);

    // "hideWindow": on a later turn, hides the window to the tray as a close would; where no tray
    // icon can be added it minimises the window instead and the app is not told it was hidden.
    void requestHide();

    bool trayIconPresent() const noexcept { return trayIconPresent_; }

  private:
    bool ensureTrayIcon();
    void hideToTray();
    void restore();
    void quit();
    void tearDown();

    platform::MainWindow& window_;
    WindowContent& content_;
    ShellLoop loop_;
    bool windowMade_ = false;
    bool contentMade_ = false;  // view and controller exist
    bool shown_ = false;        // shown once, after the first frame
    bool trayIconPresent_ = false;
    bool quitting_ = false;
    // Posted turns check it, so that none runs after this object is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sound
