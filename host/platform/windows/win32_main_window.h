#pragma once

// The main window on Windows: a plain Win32 top-level window of a private class, with the UI
// engine's view as its only child, a notification-area icon with its two-command pop-up menu,
// the restore request of a second copy (message 32821), the desktop's dark title bar, and the
// monitor's DPI. The shell's behaviour lives in HostWindow; this class reports what the user and
// the desktop did and carries the shell's calls out.
//
// Thread: the UI thread, whose message loop dispatches the window's messages. Events are reported
// from inside the window procedure; the sink may destroy the window in answer to one.

// clang-format off
#include <windows.h>
// clang-format on

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/platform/main_window.h"

namespace sound::platform {

// The private window class by which a second copy finds the first (together with the title).
inline constexpr wchar_t kMainWindowClass[] = L"QuorvaneSound.MainWindow";
// Messages of the main window: a second copy's restore request, and the tray icon's callback
// (its second parameter is the mouse message: 514 left button up, 517 right button up).
inline constexpr UINT kRestoreRequestMessage = WM_APP + 53;  // 32821
inline constexpr UINT kTrayCallbackMessage = WM_APP + 54;    // 32822
inline constexpr UINT kTrayIconId = 1;
// The program's icon in its resources, for the window class and the tray icon.
inline constexpr WORD kProgramIconResource = 101;
// The tray menu's commands, as TrackPopupMenu returns them.
inline constexpr UINT kTrayOpenCommandId = 1;
inline constexpr UINT kTrayQuitCommandId = 2;

// The UI engine's view as the main window hosts it: a child window and the few engine services
// the window's messages reach. On Windows a MainWindow's NativeContent is a Win32View*.
class Win32View {
  public:
    virtual ~Win32View() = default;

    // The view's own window. The view destroys it before anything else when it goes, which tells
    // the hosting window that its content is gone.
    virtual HWND window() const = 0;
    // Calls `painted` once, on a later turn, after the engine has rendered its next frame (also
    // while the main window is still hidden).
    virtual void requestNextFrame(std::function<void()> painted) = 0;
    // Renders a frame now rather than when the engine would.
    virtual void redraw() = 0;
    // Sees every message of the main window first; true when it handled `message`, with its
    // result in `result`.
    virtual bool firstLook(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                           LRESULT& result) = 0;
    // The desktop's fonts changed.
    virtual void reloadFonts() = 0;
};

// The dots per inch of a monitor (96 is 100 %).
using DpiSource = std::function<std::uint32_t(HMONITOR monitor)>;

// The monitor's effective DPI from shcore's GetDpiForMonitor, looked up at run time; 96 where it
// is missing or fails.
std::uint32_t effectiveMonitorDpi(HMONITOR monitor);

// The user's "AppsUseLightTheme" setting as a dark title bar: true for 0, false for any other
// value, nothing when the value is missing or unreadable.
std::optional<bool> appsUseDarkTheme();

class Win32MainWindow final : public MainWindow {
  public:
    // `dpi` answers the DPI of the monitor the window is made on (the UI engine's query).
    explicit Win32MainWindow(DpiSource dpi = effectiveMonitorDpi);
    // Destroys the window; the class is unregistered with the last object.
    ~Win32MainWindow() override;

    Win32MainWindow(const Win32MainWindow&) = delete;
    Win32MainWindow& operator=(const Win32MainWindow&) = delete;

    void setEventSink(ShellEventSink sink) override;
    DisplayArea displayNear(std::int32_t x, std::int32_t y) override;
    bool create(std::string_view title, const ScreenRect& bounds) override;
    WindowHandle handle() const override;
    ScreenRect clientArea() const override;
    // `content` is a Win32View*.
    void attachContent(NativeContent content) override;
    // Asks the view for its next frame and renders one at once.
    void requestFirstFrame() override;
    void showNormal() override;
    void restore() override;
    void hide() override;
    void minimise() override;
    bool visible() const override;
    // Destroys the window and removes its tray icon; kDestroyed is reported from WM_DESTROY.
    void destroy() override;
    void applyTitleBarTheme() override;
    bool addTrayIcon(const TrayTexts& texts) override;
    void removeTrayIcon() override;

    // The window, nullptr before create() and after destroy().
    HWND window() const noexcept { return window_; }
    // Whether the title bar was last made dark (true) or light (false); nothing before the first
    // time the setting could be read and applied.
    std::optional<bool> titleBarDark() const noexcept { return titleBarDark_; }

  private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void showTrayMenu();
    void report(ShellEvent event);

    DpiSource dpi_;
    ShellEventSink sink_;
    HWND window_ = nullptr;
    Win32View* view_ = nullptr;  // the content, until its window is destroyed
    HWND content_ = nullptr;     // its window
    UINT taskbarCreated_ = 0;    // the registered "TaskbarCreated" message
    bool trayIconAdded_ = false;
    HWND trayIconWindow_ = nullptr;  // the window the icon was added under
    std::wstring trayToolTip_;
    std::wstring trayOpenText_;
    std::wstring trayQuitText_;
    std::optional<bool> titleBarDark_;
    // Frame callbacks check it, so that none reaches a window object that is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sound::platform
