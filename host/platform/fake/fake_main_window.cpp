#include "host/platform/fake/fake_main_window.h"

#include <utility>

namespace sound::platform {

FakeMainWindow::FakeMainWindow(std::vector<std::string>& log) : log_(log) {}

void FakeMainWindow::report(ShellEvent event) {
    if (sink_) sink_(event);
}

void FakeMainWindow::setEventSink(ShellEventSink sink) {
    sink_ = std::move(sink);
}

DisplayArea FakeMainWindow::displayNear(std::int32_t x, std::int32_t y) {
    displayQueryX = x;
    displayQueryY = y;
    return display;
}

bool FakeMainWindow::create(std::string_view newTitle, const ScreenRect& newBounds) {
    if (!canCreate) {
        log_.push_back("create failed");
        return false;
    }
    log_.push_back("create");
    created = true;
    shown = false;
    minimised = false;
    title = std::string(newTitle);
    bounds = newBounds;
    return true;
}

WindowHandle FakeMainWindow::handle() const {
    return created ? kHandle : kNoWindow;
}

ScreenRect FakeMainWindow::clientArea() const {
    return created ? ScreenRect{0, 0, bounds.width(), bounds.height()} : ScreenRect{};
}

void FakeMainWindow::attachContent(NativeContent newContent) {
    log_.push_back("attach");
    content = newContent;
}

void FakeMainWindow::requestFirstFrame() {
    log_.push_back("first frame?");
}

void FakeMainWindow::showNormal() {
    log_.push_back("show");
    shown = true;
    minimised = false;
}

void FakeMainWindow::restore() {
    log_.push_back("restore");
    shown = true;
    minimised = false;
}

void FakeMainWindow::hide() {
    log_.push_back("hide");
    shown = false;
}

void FakeMainWindow::minimise() {
    log_.push_back("minimise");
    minimised = true;
}

bool FakeMainWindow::visible() const {
    return created && shown;
}

void FakeMainWindow::destroy() {
    if (!created) return;
    log_.push_back("destroy");
    created = false;
    shown = false;
    content = nullptr;
    report(ShellEvent::kDestroyed);
}

void FakeMainWindow::applyTitleBarTheme() {
    log_.push_back("theme");
}

bool FakeMainWindow::addTrayIcon(const TrayTexts& texts) {
    if (!hasTray) {
        log_.push_back("tray+ failed");
        return false;
    }
    log_.push_back("tray+");
    trayIcon = true;
    trayTexts = texts;
    return true;
}

void FakeMainWindow::removeTrayIcon() {
    if (!trayIcon) return;
    log_.push_back("tray-");
    trayIcon = false;
}

}  // namespace sound::platform
