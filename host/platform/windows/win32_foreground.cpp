// The foreground query on Windows: user32 for windows, monitors and DPI, kernel32 for the process
// image. Window handles travel as their numeric value.

// clang-format off
#include <windows.h>
// clang-format on

#include <cstdint>
#include <string>

#include "host/base/text.h"
#include "host/platform/foreground.h"

namespace sound::platform {

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");

// Wide characters read of an image path; longer paths count as unreadable.
constexpr DWORD kImagePathCapacity = 1024;

// Window handles travel as integers; this turns one back into the HWND it was made from.
HWND toHwnd(WindowHandle window) noexcept {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
}

// The calling thread's last error as a result code; E_FAIL when the call set none.
HResult lastError() noexcept {
    const DWORD error = GetLastError();
    // Some calls fail without setting an error. HRESULT_FROM_WIN32(0) is S_OK and would read as
    // success, so kFail keeps the result a failure.
    return error == ERROR_SUCCESS ? kFail : static_cast<HResult>(HRESULT_FROM_WIN32(error));
}

ScreenRect toScreenRect(const RECT& rect) noexcept {
    return ScreenRect{rect.left, rect.top, rect.right, rect.bottom};
}

// Closes a process handle on every path.
class ProcessHandle {
  public:
    explicit ProcessHandle(HANDLE handle) noexcept : handle_(handle) {}
    ~ProcessHandle() {
        if (handle_ != nullptr) CloseHandle(handle_);
    }
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;
    HANDLE get() const noexcept { return handle_; }

  private:
    HANDLE handle_;
};

// Every method except foregroundWindow writes its output argument only when it returns kOk.
class Win32ForegroundQuery : public ForegroundQuery {
  public:
    WindowHandle foregroundWindow() override {
        // When no window has the foreground, GetForegroundWindow gives null, which comes back as
        // 0.
        return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(GetForegroundWindow()));
    }

    HResult windowProcessId(WindowHandle window, std::uint32_t& processId) override {
        // GetWindowThreadProcessId returns 0 on failure. Clearing the last error first separates a
        // real error from none, and no error is reported as an invalid window.
        SetLastError(ERROR_SUCCESS);
        DWORD id = 0;
        if (GetWindowThreadProcessId(toHwnd(window), &id) == 0) {
            const DWORD error = GetLastError();
            return error == ERROR_SUCCESS ? kInvalidWindow
                                          : static_cast<HResult>(HRESULT_FROM_WIN32(error));
        }
        processId = id;
        return kOk;
    }

    HResult processImagePath(std::uint32_t processId, std::string& path) override {
        const ProcessHandle process(
            OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
        if (process.get() == nullptr) return lastError();
        // The capacity goes in through `length` in characters. On success `length` holds the
        // characters written, without the terminator; a path that does not fit makes the call
        // fail.
        std::wstring buffer(kImagePathCapacity, L'\0');
        DWORD length = kImagePathCapacity;
        if (!QueryFullProcessImageNameW(process.get(), 0, buffer.data(), &length)) {
            return lastError();
        }
        // Only the `length` characters written are converted, so the buffer's trailing zeros never
        // reach `path`.
        path =
            toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(buffer.data()), length));
        return kOk;
    }

    HResult clientRect(WindowHandle window, ScreenRect& rect) override {
        RECT client{};
        if (!GetClientRect(toHwnd(window), &client)) return lastError();
        POINT origin{0, 0};
        if (!ClientToScreen(toHwnd(window), &origin)) return lastError();
        // The client rectangle starts at 0,0, so its right and bottom are its width and height.
        // Adding them to the client origin's screen position gives screen coordinates: origin
        // 50,60 with size 300x200 gives 50,60,350,260.
        rect = ScreenRect{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
        return kOk;
    }

    HResult monitorGeometry(WindowHandle window, MonitorGeometry& geometry) override {
        // Checked first so that a handle naming no window gives kInvalidWindow rather than the
        // geometry of the nearest monitor.
        if (!IsWindow(toHwnd(window))) return kInvalidWindow;
        const HMONITOR monitor = MonitorFromWindow(toHwnd(window), MONITOR_DEFAULTTONEAREST);
        if (monitor == nullptr) return kFail;
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        if (!GetMonitorInfoW(monitor, &info)) return lastError();
        // rcMonitor is the whole monitor and rcWork the part left after taskbars, both in screen
        // coordinates.
        geometry = MonitorGeometry{toScreenRect(info.rcMonitor), toScreenRect(info.rcWork)};
        return kOk;
    }

    // GetDpiForWindow answers 0 for a window that is gone.
    HResult windowDpi(WindowHandle window, std::uint32_t& dpi) override {
        const UINT value = GetDpiForWindow(toHwnd(window));
        if (value == 0) return kInvalidWindow;
        dpi = value;
        return kOk;
    }
};

}  // namespace

// The caller owns the query. It keeps no state between calls.
std::unique_ptr<ForegroundQuery> createForegroundQuery() {
    return std::make_unique<Win32ForegroundQuery>();
}

}  // namespace sound::platform
