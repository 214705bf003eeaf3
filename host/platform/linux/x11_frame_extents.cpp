#include "host/platform/linux/x11_frame_extents.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <thread>

namespace sound::platform::linux_shell {
namespace {

using namespace std::chrono_literals;

// How long the window manager gets to answer; it answers within a round trip or not at all.
constexpr auto kAnswerTime = 200ms;

struct CloseDisplay {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

bool supported(Display* display, Atom request) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom supportedAtom = XInternAtom(display, "_NET_SUPPORTED", False);
    if (XGetWindowProperty(display, DefaultRootWindow(display), supportedAtom, 0, 4096, False,
                           XA_ATOM, &type, &format, &count, &after, &data) != Success ||
        data == nullptr) {
        return false;
    }
    bool found = false;
    const auto* atoms = reinterpret_cast<const long*>(data);  // format 32 arrives as longs
    for (unsigned long i = 0; i < count && !found; ++i)
        found = static_cast<Atom>(atoms[i]) == request;
    XFree(data);
    return found;
}

std::optional<FrameExtents> readExtents(Display* display, Window window, Atom extentsAtom) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, extentsAtom, 0, 4, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) != Success ||
        data == nullptr) {
        return std::nullopt;
    }
    std::optional<FrameExtents> extents;
    if (count == 4 && format == 32) {
        const auto* values = reinterpret_cast<const long*>(data);
        extents = FrameExtents{static_cast<int>(values[0]), static_cast<int>(values[1]),
                               static_cast<int>(values[2]), static_cast<int>(values[3])};
    }
    XFree(data);
    return extents;
}

}  // namespace

std::optional<FrameExtents> requestFrameExtents(unsigned long window) {
    const std::unique_ptr<Display, CloseDisplay> display(XOpenDisplay(nullptr));
    if (!display) return std::nullopt;
    Display* d = display.get();
    const Atom request = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
    const Atom extentsAtom = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
    if (!supported(d, request)) return std::nullopt;

    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = window;
    message.xclient.message_type = request;
    message.xclient.format = 32;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &message);
    XSync(d, False);
    const auto giveUp = std::chrono::steady_clock::now() + kAnswerTime;
    while (true) {
        if (auto extents = readExtents(d, window, extentsAtom)) return extents;
        if (std::chrono::steady_clock::now() > giveUp) return std::nullopt;
        std::this_thread::sleep_for(2ms);
    }
}

}  // namespace sound::platform::linux_shell
