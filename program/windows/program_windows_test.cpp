// clang-format off
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "channel/event_loop_messenger.h"
#include "host/platform/testing/test_environment.h"
#include "host/platform/windows/win32_event_loop.h"
#include "host/platform/windows/win32_main_window.h"
#include "host/shell/host_window.h"
#include "program/windows/command_line.h"
#include "program/windows/show_animations.h"
#include "program/windows/stand_in_view.h"

namespace sound {
namespace {

// Each case gives a whole command line and the arguments expected after the program's path. A
// quoted path with spaces counts as one word and is dropped. "" gives an empty argument.
// Backslashes not followed by a quote stay literal, and each \" gives a literal quote.
TEST(ProgramArguments, AreTheWordsAfterTheProgramAsUtf8) {
    struct Case {
        const wchar_t* commandLine;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {L"quorvane_sound.exe", {}},
        {L"\"C:\\Program Files\\Quorvane Sound\\quorvane_sound.exe\" --a b",  // quoted path
         {"--a", "b"}},
        {L"q.exe \"two words\" \"\" last", {"two words", "", "last"}},
        {L"q.exe \\\\server\\\"quoted\\\"", {"\\\\server\"quoted\""}},  // backslashes before "
        {L"q.exe موسیقی.wav \U0001F3A7", {"موسیقی.wav", "\xF0\x9F\x8E\xA7"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(programArguments(c.commandLine), c.expected);
}

TEST(ProgramArguments, AnArgumentThatIsNotValidTextBecomesEmpty) {
    // A high surrogate with no low half after it makes the whole argument invalid.
    const std::u16string unpaired{u'a', char16_t(0xD800), u'b'};
    EXPECT_EQ(argumentToUtf8(unpaired), "");
    // Only the first 32,767 units count: a pair cut in half there is invalid too.
    std::u16string longest(kMaxArgumentUnits + 10, u'x');
    // The ten extra units are cut off and the rest converts unchanged.
    EXPECT_EQ(argumentToUtf8(longest), std::string(kMaxArgumentUnits, 'x'));
    // The pair takes units kMaxArgumentUnits - 1 and kMaxArgumentUnits. Its high half is the last
    // unit kept and its low half is cut off, so the kept text is invalid.
    longest.replace(kMaxArgumentUnits - 1, 2, u"\U0001F3A7");
    EXPECT_EQ(argumentToUtf8(longest), "");
}

// The program reads the system's "show animations" switch as the system has it now.
TEST(ShowAnimations, FollowsTheSystemsSwitch) {
    // The user's current setting is saved so it can be restored after the loop.
    BOOL before = TRUE;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &before, 0));
    for (const BOOL on : {FALSE, TRUE}) {
        // For the SET call, the BOOL travels in the pointer-sized pvParam itself.
        ASSERT_TRUE(SystemParametersInfoW(SPI_SETCLIENTAREAANIMATION, 0,
                                          reinterpret_cast<void*>(static_cast<INT_PTR>(on)), 0));
        EXPECT_EQ(windowsShowsAnimations(), std::optional<bool>(on != FALSE));
    }
    // Restored without checking the result, so a failure here fails no test.
    SystemParametersInfoW(SPI_SETCLIENTAREAANIMATION, 0,
                          reinterpret_cast<void*>(static_cast<INT_PTR>(before)), 0);
}

// The program's content with the stand-in view and no controller.
class StandInContent final : public WindowContent {
  public:
    explicit StandInContent(BinaryMessenger& appEnd) : appEnd_(appEnd) {}

    platform::NativeContent create(platform::WindowHandle window, const ScreenRect& area) override {
        // The view is a child of the main window and fills its client area.
        view = std::make_unique<StandInView>(
            reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window)), area.width(),
            area.height(), appEnd_);
        return static_cast<platform::Win32View*>(view.get());
    }
    void sendWindowVisible(bool) override {}
    // Expects create() to have made the view.
    void disposeApp() override { view->dispose(); }
    void destroyController() override {}
    void destroyView() override { view.reset(); }

    std::unique_ptr<StandInView> view;

  private:
    BinaryMessenger& appEnd_;
};

// HostWindow over the Win32 window, in the message loop, as the program runs it.
class StandInShell : public ::testing::Test {
  protected:
    // The DPI callback reads `dpi` when it is called, so a test can change it before open(). The
    // ShellLoop posts turns to the Win32 loop, waits for idle through the messenger, and exits
    // through the loop.
    StandInShell()
        : window([this](HMONITOR) { return dpi; }),
          host(
              window, content,
              ShellLoop{[this](std::function<void()> task) { loop.post(std::move(task)); },
                        [this](std::function<void()> task) { messenger.whenIdle(std::move(task)); },
                        [this](int code) { loop.exit(code); }}) {}

    // Runs the loop until `done` or until a few seconds have passed.
    bool runUntil(const std::function<bool()>& done) {
        // Each pass posts an exit so run() returns once the queued work is handled. At most 400
        // passes with 10 ms sleeps bound the wait to about four seconds plus the time spent
        // running.
        for (int turn = 0; turn < 400 && !done(); ++turn) {
            loop.post([this] { loop.exit(0); });
            loop.run();
            if (!done()) Sleep(10);
        }
        return done();
    }

    // Members are built in declaration order: the loop before the messenger that posts to it, and
    // the content and window before the HostWindow that uses both.
    std::uint32_t dpi = 96;
    platform::Win32EventLoop loop;
    EventLoopMessenger messenger{
        [this](std::function<void()> task) { loop.post(std::move(task)); }};
    StandInContent content{messenger.appEnd()};
    platform::Win32MainWindow window;
    HostWindow host;
};

TEST_F(StandInShell, TheWindowIsShownOnlyOnceItsFirstFrameHasBeenRendered) {
    // open() fails when no window can be made, and the test is then skipped unless displays are
    // required.
    if (!host.open()) {
        QV_SKIP_UNLESS_REQUIRED(Display, "no window could be made (no X display?)");
        return;
    }
    EXPECT_FALSE(IsWindowVisible(window.window()));
    // The window stays hidden until the first frame, and frames only arrive on a later turn.
    EXPECT_EQ(content.view->framesRendered(), 0) << "frames come on a later turn";
    ASSERT_TRUE(runUntil([&] { return IsWindowVisible(window.window()) != FALSE; }));
    EXPECT_GE(content.view->framesRendered(), 1);
    // The view's native window is a child of the main window.
    EXPECT_EQ(GetParent(content.view->window()), window.window());
}

TEST_F(StandInShell, TheMonitorsDpiScalesTheWindowInsideTheAvailableArea) {
    // 120 dpi is a scale of 1.25 over 96.
    dpi = 120;
    if (!host.open()) {
        QV_SKIP_UNLESS_REQUIRED(Display, "no window could be made (no X display?)");
        return;
    }
    RECT rect{};
    GetWindowRect(window.window(), &rect);
    const platform::DisplayArea display = window.displayNear(10, 10);
    // 10,10 and 1260 × 865 logical pixels at 120 dpi: 12,12 and 1575 × 1081, kept inside the
    // monitor's available area (a screen 1080 pixels high takes one row off and moves it up).
    EXPECT_EQ(rect.left, 12);
    EXPECT_EQ(rect.right - rect.left, 1575);
    // The height is clamped to the available area when the screen is shorter than 1081 rows.
    EXPECT_EQ(rect.bottom - rect.top, std::min(1081, display.available.height()));
    EXPECT_GE(rect.top, display.available.top);
    EXPECT_LE(rect.bottom, display.available.bottom);
    // With at least 1093 rows (12 + 1081) available from the top, nothing moves the window up, so
    // it keeps its top of 12.
    if (display.available.height() >= 1093) {
        EXPECT_EQ(rect.top, 12);
    }
}

}  // namespace
}  // namespace sound
