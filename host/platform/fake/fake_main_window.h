#pragma once

// A recording main window and single-instance guard for tests of the shell. The window keeps the
// state a real one would (made, shown, minimised, tray icon, title, bounds, content) and appends
// every call to a log the test owns, so the test can check orders across the window and the
// content it puts in it. The test plays the desktop and the user with report(), and scripts the
// monitor, a window that cannot be made and a desktop without a tray.
//
// Thread: the test's thread only.

#include <string>
#include <vector>

#include "host/platform/main_window.h"

namespace sound::platform {

class FakeMainWindow : public MainWindow {
  public:
    // Calls are appended to `log` as short lines: "create", "show", "restore", "hide",
    // "minimise", "destroy", "attach", "first frame?", "theme", "tray+", "tray-" ("tray+ failed"
    // when the add is refused).
    explicit FakeMainWindow(std::vector<std::string>& log);

    // The script.
    DisplayArea display{96, {0, 0, 1920, 1080}};  // what displayNear answers
    bool canCreate = true;                        // false: create() fails
    bool hasTray = true;                          // false: addTrayIcon() fails

    // The state the calls have left.
    bool created = false;
    bool shown = false;
    bool minimised = false;
    bool trayIcon = false;
    std::string title;
    ScreenRect bounds;
    NativeContent content = nullptr;
    TrayTexts trayTexts;
    std::int32_t displayQueryX = -1;  // the point displayNear was asked about
    std::int32_t displayQueryY = -1;

    // Reports `event` to the sink, as the platform would.
    void report(ShellEvent event);

    void setEventSink(ShellEventSink sink) override;
    DisplayArea displayNear(std::int32_t x, std::int32_t y) override;
    bool create(std::string_view title, const ScreenRect& bounds) override;
    WindowHandle handle() const override;
    ScreenRect clientArea() const override;
    void attachContent(NativeContent content) override;
    void requestFirstFrame() override;
    void showNormal() override;
    void restore() override;
    void hide() override;
    void minimise() override;
    bool visible() const override;
    void destroy() override;
    void applyTitleBarTheme() override;
    bool addTrayIcon(const TrayTexts& texts) override;
    void removeTrayIcon() override;

    // The handle of a made window.
    static constexpr WindowHandle kHandle = 0x5150;

  private:
    std::vector<std::string>& log_;
    ShellEventSink sink_;
};

// A guard whose claim the test scripts; it records signals and keeps the listener.
class FakeSingleInstance : public SingleInstance {
  public:
    Claim claimResult = Claim::kFirst;
    bool firstCopyAnswers = true;  // what signalFirstCopy returns
    int signals = 0;               // signalFirstCopy calls
    std::function<void()> listener;

    Claim claim() override { return claimResult; }
    void listen(std::function<void()> restoreRequested) override {
        listener = std::move(restoreRequested);
    }
    bool signalFirstCopy() override {
        ++signals;
        return firstCopyAnswers;
    }
};

}  // namespace sound::platform
