// The foreground query on X11: the window manager's _NET_ACTIVE_WINDOW and _NET_WM_PID hints for
// the window and its process, /proc for the executable, and the window's geometry translated to
// root coordinates. One display connection per query, opened when the query is made.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

#include "host/platform/foreground.h"
#include "host/platform/linux/process_image.h"

namespace sound::platform {

namespace {

// The DPI at which X11 draws at 100 % scaling; Xft.dpi overrides it.
constexpr std::uint32_t kDefaultDpi = 96;

// Xlib reports protocol errors (such as a window destroyed between two calls) through one
// process-wide handler whose default ends the program. This one records errors on the display a
// trap on the calling thread is watching and hands every other error to the handler it replaced.
XErrorHandler gPreviousHandler = nullptr;
thread_local Display* tTrappedDisplay = nullptr;
thread_local int tTrappedError = Success;

int recordError(Display* display, XErrorEvent* event) {
    if (display == tTrappedDisplay) {
        if (tTrappedError == Success) tTrappedError = event->error_code;
        return 0;
    }
    return gPreviousHandler != nullptr ? gPreviousHandler(display, event) : 0;
}

void installErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] { gPreviousHandler = XSetErrorHandler(recordError); });
}

// Collects the protocol errors of the calls made while it lives; error() waits for the server to
// answer every request sent so far.
class ErrorTrap {
  public:
    explicit ErrorTrap(Display* display) : display_(display) {
        tTrappedDisplay = display;
        tTrappedError = Success;
    }
    ~ErrorTrap() { tTrappedDisplay = nullptr; }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    int error() {
        XSync(display_, False);
        return tTrappedError;
    }

  private:
    Display* display_;
};

HResult resultOfXError(int error) {
    if (error == BadWindow || error == BadDrawable) return kInvalidWindow;
    return kFail;
}

class X11ForegroundQuery : public ForegroundQuery {
  public:
    X11ForegroundQuery() {
        installErrorHandler();
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) return;
        activeWindowAtom_ = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
        pidAtom_ = XInternAtom(display_, "_NET_WM_PID", False);
    }
    ~X11ForegroundQuery() override {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    X11ForegroundQuery(const X11ForegroundQuery&) = delete;
    X11ForegroundQuery& operator=(const X11ForegroundQuery&) = delete;

    WindowHandle foregroundWindow() override {
        if (display_ == nullptr) return kNoWindow;
        unsigned long value = 0;
        if (failed(
                readCardinal(DefaultRootWindow(display_), activeWindowAtom_, XA_WINDOW, value))) {
            return kNoWindow;
        }
        return value;
    }

    HResult windowProcessId(WindowHandle window, std::uint32_t& processId) override {
        if (display_ == nullptr) return kFail;
        unsigned long value = 0;
        const HResult hr = readCardinal(static_cast<Window>(window), pidAtom_, XA_CARDINAL, value);
        if (failed(hr)) return hr;
        if (value == 0) return kFail;
        processId = static_cast<std::uint32_t>(value);
        return kOk;
    }

    HResult processImagePath(std::uint32_t processId, std::string& path) override {
        return linux_proc::readProcessImagePath(processId, path);
    }

    HResult clientRect(WindowHandle window, ScreenRect& rect) override {
        if (display_ == nullptr) return kFail;
        ErrorTrap trap(display_);
        Window root = 0;
        unsigned width = 0;
        unsigned height = 0;
        if (const HResult hr =
                windowGeometry(trap, static_cast<Window>(window), root, width, height);
            failed(hr)) {
            return hr;
        }
        Window child = 0;
        int screenX = 0;
        int screenY = 0;
        if (!XTranslateCoordinates(display_, static_cast<Window>(window), root, 0, 0, &screenX,
                                   &screenY, &child)) {
            return resultOfXError(trap.error());
        }
        if (const int error = trap.error(); error != Success) return resultOfXError(error);
        rect = ScreenRect{screenX, screenY, screenX + static_cast<std::int32_t>(width),
                          screenY + static_cast<std::int32_t>(height)};
        return kOk;
    }

    // The whole root window stands for the monitor: enough for one screen, and the overlay only
    // clips against it.
    HResult monitorGeometry(WindowHandle window, MonitorGeometry& geometry) override {
        if (display_ == nullptr) return kFail;
        ErrorTrap trap(display_);
        Window root = 0;
        unsigned width = 0;
        unsigned height = 0;
        if (const HResult hr =
                windowGeometry(trap, static_cast<Window>(window), root, width, height);
            failed(hr)) {
            return hr;
        }
        Window rootOfRoot = 0;
        if (const HResult hr = windowGeometry(trap, root, rootOfRoot, width, height); failed(hr)) {
            return hr;
        }
        const ScreenRect whole{0, 0, static_cast<std::int32_t>(width),
                               static_cast<std::int32_t>(height)};
        geometry = MonitorGeometry{whole, whole};
        return kOk;
    }

    // Xft.dpi from the resources the display had when it was opened, else 96.
    HResult windowDpi(WindowHandle window, std::uint32_t& dpi) override {
        if (display_ == nullptr) return kFail;
        Window root = 0;
        if (const HResult hr = windowRoot(window, root); failed(hr)) return hr;
        dpi = kDefaultDpi;
        if (const char* text = XGetDefault(display_, "Xft", "dpi"); text != nullptr) {
            // "96" or "96.5" whatever the locale (strtod would stop at the point where the
            // decimal mark is a comma).
            double value = 0;
            const char* last = text + std::strlen(text);
            const auto [end, error] = std::from_chars(text, last, value);
            if (error == std::errc() && end != text && value >= 1.0 && value < 10000.0) {
                dpi = static_cast<std::uint32_t>(std::lround(value));
            }
        }
        return kOk;
    }

  private:
    // One 32-bit item of a window property (X11 hands 32-bit items over as longs).
    HResult readCardinal(Window window, Atom property, Atom type, unsigned long& value) {
        ErrorTrap trap(display_);
        Atom actualType = None;
        int actualFormat = 0;
        unsigned long items = 0;
        unsigned long bytesAfter = 0;
        unsigned char* data = nullptr;
        const int status =
            XGetWindowProperty(display_, window, property, 0, 1, False, type, &actualType,
                               &actualFormat, &items, &bytesAfter, &data);
        const int error = trap.error();
        HResult hr = kFail;
        if (status == Success && error == Success && data != nullptr && actualType == type &&
            actualFormat == 32 && items == 1) {
            value = *reinterpret_cast<unsigned long*>(data);
            hr = kOk;
        } else if (error != Success) {
            hr = resultOfXError(error);
        }
        if (data != nullptr) XFree(data);
        return hr;
    }

    // The window's root and size; `trap`, the caller's, catches a window that has gone.
    HResult windowGeometry(ErrorTrap& trap, Window window, Window& root, unsigned& width,
                           unsigned& height) {
        int x = 0;
        int y = 0;
        unsigned border = 0;
        unsigned depth = 0;
        if (!XGetGeometry(display_, window, &root, &x, &y, &width, &height, &border, &depth)) {
            return resultOfXError(trap.error());
        }
        return kOk;
    }

    HResult windowRoot(WindowHandle window, Window& root) {
        ErrorTrap trap(display_);
        unsigned width = 0;
        unsigned height = 0;
        return windowGeometry(trap, static_cast<Window>(window), root, width, height);
    }

    Display* display_ = nullptr;
    Atom activeWindowAtom_ = None;
    Atom pidAtom_ = None;
};

}  // namespace

std::unique_ptr<ForegroundQuery> createForegroundQuery() {
    return std::make_unique<X11ForegroundQuery>();
}

}  // namespace sound::platform
