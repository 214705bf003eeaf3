#include "host/shell/host_window.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "channel/event_loop_messenger.h"
#include "host/platform/fake/fake_main_window.h"

namespace sound {
namespace {

using platform::DisplayArea;
using platform::FakeMainWindow;
using platform::ShellEvent;
using Log = std::vector<std::string>;

// The program's side of the window, logging into the same log as the window.
class RecordingContent : public WindowContent {
  public:
    explicit RecordingContent(Log& log) : log_(log) {}

    bool canCreate = true;
    platform::WindowHandle createdFor = platform::kNoWindow;
    ScreenRect createdWith;

    platform::NativeContent create(platform::WindowHandle window,
                                   const ScreenRect& clientArea) override {
        createdFor = window;
        createdWith = clientArea;
        log_.push_back(canCreate ? "content" : "content failed");
        return canCreate ? &view_ : nullptr;
    }
    void sendWindowVisible(bool visible) override {
        log_.push_back(visible ? "visible true" : "visible false");
    }
    void disposeApp() override { log_.push_back("dispose app"); }
    void destroyController() override { log_.push_back("controller gone"); }
    void destroyView() override { log_.push_back("view gone"); }

    void* view() { return &view_; }

  private:
    Log& log_;
    int view_ = 0;
};

class HostWindowTest : public ::testing::Test {
  protected:
    HostWindowTest() {
        ShellLoop loop;
        loop.post = [this](std::function<void()> task) { turns.push_back(std::move(task)); };
        loop.whenIdle = [this](std::function<void()> task) {
            if (dispatching)
                heldUntilIdle.push_back(std::move(task));
            else
                task();
        };
        loop.exit = [this](int code) { exitCode = code; };
        host.emplace(window, content, std::move(loop));
    }

    // Opens the window and shows it as the platform would after its first frame.
    void openAndShow() {
        ASSERT_TRUE(host->open());
        window.report(ShellEvent::kFirstFramePainted);
        ASSERT_TRUE(window.shown);
        log.clear();
    }

    void runTurns() {
        while (!turns.empty()) {
            auto task = std::move(turns.front());
            turns.pop_front();
            task();
        }
    }

    // The channel handler that was running has returned.
    void becomeIdle() {
        dispatching = false;
        for (auto& task : heldUntilIdle)
            task();
        heldUntilIdle.clear();
    }

    Log log;
    FakeMainWindow window{log};
    RecordingContent content{log};
    std::deque<std::function<void()>> turns;
    bool dispatching = false;
    std::vector<std::function<void()>> heldUntilIdle;
    std::optional<int> exitCode;
    std::optional<HostWindow> host;
};

TEST(MainWindowBounds, ScalesByTheMonitorsDpiAndKeepsInsideItsAvailableArea) {
    const struct {
        DisplayArea display;
        ScreenRect expected;
    } cases[] = {
        {{96, {0, 0, 1920, 1040}}, {10, 10, 1270, 875}},
        {{120, {0, 0, 2560, 1400}}, {12, 12, 1587, 1093}},  // 1575 × 1081, truncated
        {{144, {0, 0, 3840, 2100}}, {15, 15, 1905, 1312}},  // 1890 × 1297
        // A laptop screen with a 28-pixel panel: too short, so it starts at the top and is cut.
        {{96, {0, 0, 1366, 740}}, {10, 0, 1270, 740}},
        // A panel on the left takes the place of the origin.
        {{96, {48, 0, 1920, 1080}}, {48, 10, 1308, 875}},
        // Smaller than the window both ways.
        {{96, {0, 0, 800, 600}}, {0, 0, 800, 600}},
        // A monitor that reports no area: the asked-for place.
        {{96, {}}, {10, 10, 1270, 875}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mainWindowBounds(kMainWindowOrigin, kMainWindowSize, c.display), c.expected)
            << "dpi " << c.display.dpi << ", area " << c.display.available.right << " × "
            << c.display.available.bottom;
    }
}

TEST_F(HostWindowTest, OpensHiddenWithItsContentAndShowsOnceTheFirstFrameIsPainted) {
    window.display = {120, {0, 0, 2560, 1400}};
    ASSERT_TRUE(host->open());
    EXPECT_EQ(log, (Log{"create", "theme", "content", "attach", "first frame?"}));
    EXPECT_EQ(window.displayQueryX, 10);
    EXPECT_EQ(window.displayQueryY, 10);
    EXPECT_EQ(window.title, "Quorvane Sound");
    EXPECT_EQ(window.bounds, (ScreenRect{12, 12, 1587, 1093}));
    EXPECT_EQ(content.createdFor, FakeMainWindow::kHandle);
    EXPECT_EQ(content.createdWith, (ScreenRect{0, 0, 1575, 1081}));
    EXPECT_EQ(window.content, content.view());
    EXPECT_FALSE(window.shown);
    EXPECT_FALSE(window.trayIcon) << "no tray icon before the first close";

    // A second copy asking before the first frame does not show an unpainted window.
    host->handle(ShellEvent::kRestoreRequested);
    EXPECT_FALSE(window.shown);

    log.clear();
    window.report(ShellEvent::kFirstFramePainted);
    window.report(ShellEvent::kFirstFramePainted);
    EXPECT_EQ(log, (Log{"show"})) << "shown once, and the app is not told: it starts visible";
}

TEST_F(HostWindowTest, FailsAndLeavesNothingWhenTheWindowOrItsViewCannotBeMade) {
    window.canCreate = false;
    EXPECT_FALSE(host->open());
    EXPECT_EQ(log, (Log{"create failed"}));

    window.canCreate = true;
    content.canCreate = false;
    log.clear();
    EXPECT_FALSE(host->open());
    EXPECT_EQ(log, (Log{"create", "theme", "content failed", "destroy"}));
    EXPECT_FALSE(exitCode) << "the program, not the window, answers 1";
}

TEST_F(HostWindowTest, TheFirstCloseAddsTheTrayIconAndLaterClosesOnlyHide) {
    openAndShow();
    window.report(ShellEvent::kCloseRequested);
    EXPECT_EQ(log, (Log{"tray+", "visible false", "hide"}));
    EXPECT_TRUE(host->trayIconPresent());
    EXPECT_EQ(window.trayTexts.toolTip, "Quorvane Sound");
    EXPECT_EQ(window.trayTexts.openCommand, "باز کردن Quorvane Sound");
    EXPECT_EQ(window.trayTexts.quitCommand, "خروج کامل");

    host->handle(ShellEvent::kRestoreRequested);
    log.clear();
    window.report(ShellEvent::kCloseRequested);
    EXPECT_EQ(log, (Log{"visible false", "hide"}));
    EXPECT_FALSE(exitCode);
}

TEST_F(HostWindowTest, EveryRestoreShowsTheWindowAndTellsTheApp) {
    openAndShow();
    for (const ShellEvent event :
         {ShellEvent::kRestoreRequested, ShellEvent::kTrayClicked, ShellEvent::kTrayOpen}) {
        window.report(ShellEvent::kCloseRequested);
        log.clear();
        window.report(event);
        EXPECT_EQ(log, (Log{"restore", "visible true"})) << static_cast<int>(event);
        EXPECT_TRUE(window.shown);
    }
}

TEST_F(HostWindowTest, QuitRemovesTheIconDisposesTheAppBeforeTheControllerAndExitsWithZero) {
    openAndShow();
    window.report(ShellEvent::kCloseRequested);
    log.clear();
    window.report(ShellEvent::kTrayQuit);
    EXPECT_EQ(log, (Log{"tray-", "dispose app", "controller gone", "view gone", "destroy"}));
    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(window.trayIcon);

    log.clear();
    window.report(ShellEvent::kTrayOpen);
    window.report(ShellEvent::kTrayQuit);
    host.reset();
    EXPECT_TRUE(log.empty()) << "nothing after the teardown";
}

TEST_F(HostWindowTest, AQuitDuringAChannelHandlerWaitsUntilTheHandlerHasReturned) {
    openAndShow();
    window.report(ShellEvent::kCloseRequested);
    dispatching = true;  // "pickFile" is showing its dialog
    log.clear();
    window.report(ShellEvent::kTrayQuit);
    window.report(ShellEvent::kTrayOpen);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(exitCode);

    becomeIdle();
    EXPECT_EQ(log, (Log{"tray-", "dispose app", "controller gone", "view gone", "destroy"}));
    EXPECT_EQ(exitCode, 0);
}

TEST_F(HostWindowTest, WithoutATrayTheCloseButtonEndsTheProgram) {
    window.hasTray = false;
    openAndShow();
    window.report(ShellEvent::kCloseRequested);
    EXPECT_EQ(log, (Log{"tray+ failed", "dispose app", "controller gone", "view gone", "destroy"}));
    EXPECT_EQ(exitCode, 0);
}

TEST_F(HostWindowTest, HideRequestsHideToTheTrayOnALaterTurnOrMinimiseWithoutATray) {
    openAndShow();
    host->requestHide();
    EXPECT_TRUE(log.empty()) << "the method answers before the window is hidden";
    runTurns();
    EXPECT_EQ(log, (Log{"tray+", "visible false", "hide"}));

    window.report(ShellEvent::kTrayClicked);
    window.trayIcon = false;
    window.hasTray = false;
    window.report(ShellEvent::kTrayHostRestarted);  // the tray went away
    log.clear();
    host->requestHide();
    runTurns();
    EXPECT_EQ(log, (Log{"tray+ failed", "minimise"}));
    EXPECT_FALSE(exitCode);
    EXPECT_TRUE(window.visible()) << "a minimised window still counts as shown";
}

TEST_F(HostWindowTest, ARecreatedTrayGetsTheIconBackOrTheHiddenWindowComesBack) {
    openAndShow();
    window.report(ShellEvent::kTrayHostRestarted);
    EXPECT_TRUE(log.empty()) << "no icon yet, nothing to put back";

    window.report(ShellEvent::kCloseRequested);  // hidden in the tray
    log.clear();
    window.trayIcon = false;
    window.report(ShellEvent::kTrayHostRestarted);
    EXPECT_EQ(log, (Log{"tray+"})) << "the icon is back and the window stays hidden";

    window.trayIcon = false;
    window.hasTray = false;
    log.clear();
    window.report(ShellEvent::kTrayHostRestarted);
    EXPECT_EQ(log, (Log{"tray+ failed", "restore", "visible true"}))
        << "hidden without an icon the user could not reach the program";

    window.hasTray = true;
    window.report(ShellEvent::kCloseRequested);
    window.report(ShellEvent::kTrayClicked);
    window.trayIcon = false;
    window.hasTray = false;
    log.clear();
    window.report(ShellEvent::kTrayHostRestarted);
    EXPECT_EQ(log, (Log{"tray+ failed"})) << "a shown window needs nothing more";
    EXPECT_FALSE(host->trayIconPresent());
}

TEST_F(HostWindowTest, AWindowDestroyedFromOutsideEndsTheProgramAndThemeChangesReapply) {
    openAndShow();
    window.report(ShellEvent::kThemeChanged);
    EXPECT_EQ(log, (Log{"theme"}));

    log.clear();
    window.destroy();
    EXPECT_EQ(log, (Log{"destroy", "dispose app", "controller gone", "view gone"}));
    EXPECT_EQ(exitCode, 0);
}

// The same with the real messenger: the modal file dialog of "pickFile" spins the event loop, the
// user quits from the tray meanwhile, and the controller must outlive the handler on the stack.
TEST(HostWindowWithTheMessenger, AQuitFromTheTrayDuringAModalDialogWaitsForTheDialog) {
    std::deque<std::function<void()>> turns;
    auto runTurns = [&turns] {
        while (!turns.empty()) {
            auto turn = std::move(turns.front());
            turns.pop_front();
            turn();
        }
    };
    EventLoopMessenger messenger(
        [&turns](std::function<void()> task) { turns.push_back(std::move(task)); });
    Log log;
    FakeMainWindow window(log);
    RecordingContent content(log);
    std::optional<int> exitCode;
    HostWindow host(
        window, content,
        ShellLoop{[&turns](std::function<void()> task) { turns.push_back(std::move(task)); },
                  [&messenger](std::function<void()> task) { messenger.whenIdle(std::move(task)); },
                  [&exitCode](int code) { exitCode = code; }});
    ASSERT_TRUE(host.open());
    window.report(ShellEvent::kFirstFramePainted);
    messenger.hostEnd().setMessageHandler(
        "ch", [&](std::span<const std::uint8_t>, BinaryReply reply) {
            log.push_back("dialog open");
            window.report(ShellEvent::kTrayQuit);  // chosen while the dialog runs
            runTurns();
            log.push_back("dialog closed");
            reply({});
        });
    messenger.appEnd().send("ch", Bytes{1}, nullptr);
    log.clear();
    runTurns();
    EXPECT_EQ(log, (Log{"dialog open", "dialog closed", "dispose app", "controller gone",
                        "view gone", "destroy"}));
    EXPECT_EQ(exitCode, 0);
}

}  // namespace
}  // namespace sound
