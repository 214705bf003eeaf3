// The main window on Windows: user32 for the window, its messages and the tray menu, shell32 for
// the notification-area icon, dwmapi for the title bar, the registry for the desktop's theme.

#include "host/platform/windows/win32_main_window.h"

#include <dwmapi.h>
#include <shellapi.h>

#include <algorithm>
#include <utility>

#include "host/platform/windows/wide_text.h"

namespace sound::platform {

namespace {

// The desktop window manager's immersive dark-mode attribute (DWMWA_USE_IMMERSIVE_DARK_MODE).
constexpr DWORD kImmersiveDarkModeAttribute = 20;
constexpr wchar_t kPersonalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kAppsUseLightTheme[] = L"AppsUseLightTheme";
// MDT_EFFECTIVE_DPI of GetDpiForMonitor.
constexpr int kEffectiveDpi = 0;
constexpr std::uint32_t kDefaultDpi = 96;
// IDI_APPLICATION and IDC_ARROW, whose macros name narrow strings in this build.
const wchar_t* const kApplicationIcon = MAKEINTRESOURCEW(32512);
const wchar_t* const kArrowCursor = MAKEINTRESOURCEW(32512);

// The class is registered by the first window object and unregistered with the last one.
int liveWindowObjects = 0;
bool classRegistered = false;

// A function of a system library, looked up by name at run time.
template <typename Function>
Function lookUp(HMODULE library, const char* name) {
    // Through a generic function pointer, as the compiler asks for a cast between function types.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

// Lets Windows scale the title bar and borders with the monitor's DPI, where it can.
void enableNonClientDpiScaling(HWND window) {
    const HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (user32 == nullptr) return;
    using Enable = BOOL(WINAPI*)(HWND);
    if (const auto enable = lookUp<Enable>(user32, "EnableNonClientDpiScaling")) enable(window);
    FreeLibrary(user32);
}

HICON programIcon(int size) {
    const HINSTANCE module = GetModuleHandleW(nullptr);
    auto* icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(kProgramIconResource),
                                               IMAGE_ICON, size, size, LR_SHARED));
    // A program built without the icon (a test) shows the system's application icon.
    if (icon == nullptr) icon = LoadIconW(nullptr, kApplicationIcon);
    return icon;
}

bool registerWindowClass(WNDPROC procedure) {
    if (classRegistered) return true;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = programIcon(GetSystemMetrics(SM_CXICON));
    windowClass.hIconSm = programIcon(GetSystemMetrics(SM_CXSMICON));
    windowClass.hCursor = LoadCursorW(nullptr, kArrowCursor);
    windowClass.lpszClassName = kMainWindowClass;
    classRegistered = RegisterClassExW(&windowClass) != 0;
    return classRegistered;
}

}  // namespace

std::uint32_t effectiveMonitorDpi(HMONITOR monitor) {
    using GetDpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    // Loaded once and kept: the process asks on every window it makes.
    static const GetDpiForMonitor query = [] {
        const HMODULE shcore = LoadLibraryW(L"shcore.dll");
        return shcore != nullptr ? lookUp<GetDpiForMonitor>(shcore, "GetDpiForMonitor") : nullptr;
    }();
    UINT dpiX = 0;
    UINT dpiY = 0;
    if (query == nullptr || monitor == nullptr ||
        FAILED(query(monitor, kEffectiveDpi, &dpiX, &dpiY)) || dpiX == 0) {
        return kDefaultDpi;
    }
    return dpiX;
}

std::optional<bool> appsUseDarkTheme() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kAppsUseLightTheme, RRF_RT_REG_DWORD,
                     nullptr, &value, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value == 0;
}

Win32MainWindow::Win32MainWindow(DpiSource dpi) : dpi_(std::move(dpi)) {
    ++liveWindowObjects;
}

Win32MainWindow::~Win32MainWindow() {
    *alive_ = false;
    destroy();
    if (--liveWindowObjects == 0 && classRegistered) {
        UnregisterClassW(kMainWindowClass, GetModuleHandleW(nullptr));
        classRegistered = false;
    }
}

void Win32MainWindow::setEventSink(ShellEventSink sink) {
    sink_ = std::move(sink);
}

DisplayArea Win32MainWindow::displayNear(std::int32_t x, std::int32_t y) {
    const HMONITOR monitor = MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST);
    DisplayArea area;
    area.dpi = dpi_ ? dpi_(monitor) : kDefaultDpi;
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (monitor != nullptr && GetMonitorInfoW(monitor, &info)) {
        area.available =
            ScreenRect{info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
    }
    return area;
}

bool Win32MainWindow::create(std::string_view title, const ScreenRect& bounds) {
    destroy();
    if (!registerWindowClass(&Win32MainWindow::windowProcedure)) return false;
    const std::wstring wideTitle = toWide(title);
    // WM_NCCREATE records the handle; a window that fails later in its creation clears it again.
    CreateWindowExW(0, kMainWindowClass, wideTitle.c_str(), WS_OVERLAPPEDWINDOW, bounds.left,
                    bounds.top, bounds.width(), bounds.height(), nullptr, nullptr,
                    GetModuleHandleW(nullptr), this);
    if (window_ == nullptr) return false;
    taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
    return true;
}

WindowHandle Win32MainWindow::handle() const {
    return window_ != nullptr ? static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(window_))
                              : kNoWindow;
}

ScreenRect Win32MainWindow::clientArea() const {
    RECT client{};
    if (window_ == nullptr || !GetClientRect(window_, &client)) return ScreenRect{};
    return ScreenRect{0, 0, client.right, client.bottom};
}

void Win32MainWindow::attachContent(NativeContent content) {
    auto* view = static_cast<Win32View*>(content);
    if (window_ == nullptr || view == nullptr || view->window() == nullptr) return;
    view_ = view;
    content_ = view->window();
    SetParent(content_, window_);
    RECT client{};
    GetClientRect(window_, &client);
    MoveWindow(content_, 0, 0, client.right, client.bottom, TRUE);
    SetFocus(content_);
}

void Win32MainWindow::requestFirstFrame() {
    if (view_ == nullptr) return;
    view_->requestNextFrame([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired()) report(ShellEvent::kFirstFramePainted);
    });
    view_->redraw();
}

void Win32MainWindow::showNormal() {
    if (window_ != nullptr) ShowWindow(window_, SW_SHOWNORMAL);
}

void Win32MainWindow::restore() {
    if (window_ == nullptr) return;
    // SW_RESTORE would also take a maximised window out of its maximised state.
    ShowWindow(window_, IsIconic(window_) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(window_);
}

void Win32MainWindow::hide() {
    if (window_ != nullptr) ShowWindow(window_, SW_HIDE);
}

void Win32MainWindow::minimise() {
    if (window_ != nullptr) ShowWindow(window_, SW_MINIMIZE);
}

bool Win32MainWindow::visible() const {
    return window_ != nullptr && IsWindowVisible(window_);
}

void Win32MainWindow::destroy() {
    if (window_ != nullptr) DestroyWindow(window_);
}

void Win32MainWindow::applyTitleBarTheme() {
    if (window_ == nullptr) return;
    const std::optional<bool> dark = appsUseDarkTheme();
    if (!dark) return;  // the title bar keeps the system's default
    const BOOL value = *dark ? TRUE : FALSE;
    if (SUCCEEDED(
            DwmSetWindowAttribute(window_, kImmersiveDarkModeAttribute, &value, sizeof(value)))) {
        titleBarDark_ = *dark;
    }
}

bool Win32MainWindow::addTrayIcon(const TrayTexts& texts) {
    if (window_ == nullptr) return false;
    removeTrayIcon();
    trayToolTip_ = toWide(texts.toolTip);
    trayOpenText_ = toWide(texts.openCommand);
    trayQuitText_ = toWide(texts.quitCommand);
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = window_;
    data.uID = kTrayIconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kTrayCallbackMessage;
    data.hIcon = programIcon(GetSystemMetrics(SM_CXSMICON));
    // The tip holds 128 units with its terminator; a longer one is cut.
    const std::size_t length = std::min(trayToolTip_.size(), std::size(data.szTip) - 1);
    std::copy_n(trayToolTip_.begin(), length, data.szTip);
    // An icon still there would refuse the add: a "TaskbarCreated" also comes while the old
    // icons live on (after a DPI change, for one).
    Shell_NotifyIconW(NIM_DELETE, &data);
    trayIconAdded_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
    if (trayIconAdded_) trayIconWindow_ = window_;
    return trayIconAdded_;
}

void Win32MainWindow::removeTrayIcon() {
    if (!trayIconAdded_) return;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = trayIconWindow_;
    data.uID = kTrayIconId;
    Shell_NotifyIconW(NIM_DELETE, &data);
    trayIconAdded_ = false;
    trayIconWindow_ = nullptr;
}

void Win32MainWindow::report(ShellEvent event) {
    if (sink_) sink_(event);
}

// The tray icon's menu at the cursor: "open", a separator, "quit". The menu reports the chosen
// command instead of sending it; the empty message posted after it makes it close properly.
void Win32MainWindow::showTrayMenu() {
    POINT cursor{};
    GetCursorPos(&cursor);
    const HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return;
    AppendMenuW(menu, MF_STRING, kTrayOpenCommandId, trayOpenText_.c_str());
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kTrayQuitCommandId, trayQuitText_.c_str());
    SetForegroundWindow(window_);
    const UINT command =
        static_cast<UINT>(TrackPopupMenu(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
                                         cursor.x, cursor.y, 0, window_, nullptr));
    DestroyMenu(menu);
    PostMessageW(window_, WM_NULL, 0, 0);
    if (command == kTrayOpenCommandId) {
        report(ShellEvent::kTrayOpen);
    } else if (command == kTrayQuitCommandId) {
        report(ShellEvent::kTrayQuit);
    }
}

LRESULT Win32MainWindow::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (taskbarCreated_ != 0 && message == taskbarCreated_) {
        trayIconAdded_ = false;  // gone with the old taskbar
        trayIconWindow_ = nullptr;
        report(ShellEvent::kTrayHostRestarted);
        return 0;
    }
    switch (message) {
        case kRestoreRequestMessage:
            report(ShellEvent::kRestoreRequested);
            return 0;
        case kTrayCallbackMessage:
            if (lParam == WM_LBUTTONUP) {
                report(ShellEvent::kTrayClicked);
            } else if (lParam == WM_RBUTTONUP) {
                showTrayMenu();
            }
            return 0;
        case WM_CLOSE:
            // The shell hides the window to the tray, or ends the program where there is none.
            report(ShellEvent::kCloseRequested);
            return 0;
        case WM_PARENTNOTIFY:
            // The content's window is being destroyed: the view goes with it.
            if (LOWORD(wParam) == WM_DESTROY && reinterpret_cast<HWND>(lParam) == content_) {
                view_ = nullptr;
                content_ = nullptr;
            }
            break;
        default:
            break;
    }
    if (view_ != nullptr) {
        LRESULT result = 0;
        if (view_->firstLook(window, message, wParam, lParam, result)) return result;
    }
    switch (message) {
        case WM_FONTCHANGE:
            if (view_ != nullptr) view_->reloadFonts();
            break;
        case WM_DESTROY:
            removeTrayIcon();
            window_ = nullptr;
            report(ShellEvent::kDestroyed);
            return 0;
        case WM_SIZE:
            if (content_ != nullptr)
                MoveWindow(content_, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
            return 0;
        case WM_ACTIVATE:
            // Only on activation: taking the focus while losing it would activate the window again.
            if (LOWORD(wParam) != WA_INACTIVE && content_ != nullptr) SetFocus(content_);
            return 0;
        case WM_DPICHANGED: {
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_DWMCOLORIZATIONCOLORCHANGED:
            report(ShellEvent::kThemeChanged);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK Win32MainWindow::windowProcedure(HWND window, UINT message, WPARAM wParam,
                                                  LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* self = static_cast<Win32MainWindow*>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        self->window_ = window;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    auto* self = reinterpret_cast<Win32MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->window_ = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->handleMessage(window, message, wParam, lParam);
}

}  // namespace sound::platform
