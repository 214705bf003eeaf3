#include "host/platform/linux/x11_tray_watch.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <string>
#include <utility>

namespace sound::platform::linux_shell {

struct X11TrayWatch::Connection {
    Display* display = nullptr;
    Atom selection = 0;
    int xfixesEventBase = 0;

    ~Connection() {
        if (display != nullptr) XCloseDisplay(display);
    }
};

X11TrayWatch::X11TrayWatch(std::function<void(bool)> changed)
    : connection_(std::make_unique<Connection>()), changed_(std::move(changed)) {
    Connection& c = *connection_;
    c.display = XOpenDisplay(nullptr);
    if (c.display == nullptr) return;
    int errorBase = 0;
    if (!XFixesQueryExtension(c.display, &c.xfixesEventBase, &errorBase)) {
        XCloseDisplay(c.display);
        c.display = nullptr;
        return;
    }
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(c.display));
    c.selection = XInternAtom(c.display, name.c_str(), False);
    XFixesSelectSelectionInput(c.display, DefaultRootWindow(c.display), c.selection,
                               XFixesSetSelectionOwnerNotifyMask |
                                   XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    present_ = XGetSelectionOwner(c.display, c.selection) != None;
    XFlush(c.display);
    notifier_ =
        std::make_unique<QSocketNotifier>(ConnectionNumber(c.display), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
}

X11TrayWatch::~X11TrayWatch() {
    notifier_.reset();
}

void X11TrayWatch::readEvents() {
    Connection& c = *connection_;
    bool changed = false;
    while (XPending(c.display) > 0) {
        XEvent event;
        XNextEvent(c.display, &event);
        if (event.type != c.xfixesEventBase + XFixesSelectionNotify) continue;
        const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
        if (notify.selection != c.selection) continue;
        const bool present = notify.owner != None;
        if (present != present_ || present) changed = true;
        present_ = present;
    }
    if (changed && changed_) changed_(present_);
}

}  // namespace sound::platform::linux_shell
