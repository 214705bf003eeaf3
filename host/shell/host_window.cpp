#include "host/shell/host_window.h"

#include <string>
#include <utility>

namespace sound {

using platform::ShellEvent;

namespace {

std::int32_t scaled(std::int32_t logical, double scale) {
    return static_cast<std::int32_t>(logical * scale);  // truncated toward zero
}

}  // namespace

ScreenRect mainWindowBounds(LogicalPoint origin, LogicalSize size,
                            const platform::DisplayArea& display) {
    const double scale = display.dpi / 96.0;
    const std::int32_t left = scaled(origin.x, scale);
    const std::int32_t top = scaled(origin.y, scale);
    const ScreenRect wanted{left, top, left + scaled(size.width, scale),
                            top + scaled(size.height, scale)};
    // A monitor that reports no area leaves the window where it was asked for.
    if (display.available.empty()) return wanted;
    return platform::fitInside(wanted, display.available);
}

HostWindow::HostWindow(platform::MainWindow& window, WindowContent& content, ShellLoop loop)
    : window_(window), content_(content), loop_(std::move(loop)) {
    window_.setEventSink([this](ShellEvent event) { handle(event); });
}

HostWindow::~HostWindow() {
    *alive_ = false;
    quitting_ = true;
    tearDown();
    window_.setEventSink(nullptr);
}

bool HostWindow::open() {
    const platform::DisplayArea display =
        window_.displayNear(kMainWindowOrigin.x, kMainWindowOrigin.y);
    if (!window_.create(kMainWindowTitle,
                        mainWindowBounds(kMainWindowOrigin, kMainWindowSize, display))) {
        return false;
    }
    windowMade_ = true;
    window_.applyTitleBarTheme();
    const platform::NativeContent view = content_.create(window_.handle(), window_.clientArea());
    if (view == nullptr) {
        windowMade_ = false;
        window_.destroy();
        return false;
    }
    contentMade_ = true;
    window_.attachContent(view);
    window_.requestFirstFrame();
    return true;
}

void HostWindow::handle(ShellEvent event) {
    if (quitting_) return;
    switch (event) {
        case ShellEvent::kCloseRequested:
            if (!windowMade_) return;
            if (ensureTrayIcon()) {
                hideToTray();
            } else {
                quit();  // no tray to live in: the close ends the program
            }
            return;
        case ShellEvent::kRestoreRequested:
        case ShellEvent::kTrayClicked:
        case ShellEvent::kTrayOpen:
            restore();
            return;
        case ShellEvent::kTrayQuit:
            quit();
            return;
        case ShellEvent::kTrayHostRestarted:
            // The icon went with the old tray. Put it back; if it cannot come back while the
            // window is hidden, show the window so that the user can still reach the program.
            if (!trayIconPresent_) return;
            trayIconPresent_ = false;
            if (ensureTrayIcon() || window_.visible()) return;
            restore();
            return;
        case ShellEvent::kFirstFramePainted:
            if (!windowMade_ || shown_) return;
            shown_ = true;
            window_.showNormal();
            return;
        case ShellEvent::kThemeChanged:
            if (windowMade_) window_.applyTitleBarTheme();
            return;
        case ShellEvent::kDestroyed:
            // Gone without a quit: nothing is left to show, so the program ends as after one.
            if (!windowMade_) return;
            windowMade_ = false;
            quit();
            return;
    }
}

void HostWindow::requestHide() {
    loop_.post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired() || quitting_ || !windowMade_) return;
        if (ensureTrayIcon()) {
            hideToTray();
        } else {
            // Without a tray a hidden window could not be found again.
            window_.minimise();
        }
    });
}

bool HostWindow::ensureTrayIcon() {
    if (trayIconPresent_) return true;
    trayIconPresent_ = window_.addTrayIcon(platform::TrayTexts{
        std::string(kTrayToolTip), std::string(kTrayOpenCommand), std::string(kTrayQuitCommand)});
    return trayIconPresent_;
}

void HostWindow::hideToTray() {
    if (contentMade_) content_.sendWindowVisible(false);
    window_.hide();
}

void HostWindow::restore() {
    // Before its first frame the window shows itself once painted.
    if (!windowMade_ || !shown_) return;
    window_.restore();
    if (contentMade_) content_.sendWindowVisible(true);
}

void HostWindow::quit() {
    if (quitting_) return;
    quitting_ = true;
    // A channel handler may still be on the stack (the modal file dialog runs its own loop):
    // the controller and the view go only once it has returned.
    loop_.whenIdle([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired()) return;
        tearDown();
        loop_.exit(0);
    });
}

void HostWindow::tearDown() {
    if (trayIconPresent_) {
        window_.removeTrayIcon();
        trayIconPresent_ = false;
    }
    if (contentMade_) {
        contentMade_ = false;
        content_.disposeApp();
        content_.destroyController();
        content_.destroyView();
    }
    windowMade_ = false;
    window_.destroy();
}

}  // namespace sound
