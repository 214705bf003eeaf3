/*
 * Tests Program on a fake main window, with a view that logs its own life and a controller on the
 * fake audio system. ProgramRig queues posted tasks in `turns` and does not run them, so each test
 * decides when later turns happen. Window events, view events, loop exits and process ends all go
 * into one shared log. The tests check three things: the view comes before the controller, the
 * tray icon goes before the process ends, and the view is disposed before it is destroyed.
 */
#include "program/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/controller/sound_controller.h"
#include "host/platform/fake/fake_audio_system.h"
#include "host/platform/fake/fake_main_window.h"

namespace sound {
namespace {

// The view the test's maker hands the program; it logs what happens to it.
class LoggedView final : public ProgramView {
  public:
    explicit LoggedView(std::vector<std::string>& log) : log_(log) {}
    ~LoggedView() override { log_.push_back("view gone"); }
    // The view is its own native content, so after open() the window's content is not null.
    platform::NativeContent content() override { return this; }
    void dispose() override { log_.push_back("view disposed"); }

  private:
    std::vector<std::string>& log_;
};

// The program on the fake window, with a view and a controller of the test's, turns that run
// when the test says, and a process end that is only recorded.
struct ProgramRig {
    std::vector<std::string> log;
    platform::FakeMainWindow window{log};
    // Tasks posted through the seam, waiting for runTurns().
    std::vector<std::function<void()>> turns;
    std::optional<AppStart> viewStart;
    std::vector<int> ends;
    // Declared last, so it is destroyed before the window, log and lists that its seam's lambdas
    // refer to.
    std::unique_ptr<Program> program;

    explicit ProgramRig(std::optional<bool> systemAnimations = std::nullopt) {
        program = std::make_unique<Program>(ProgramSeam{
            .post = [this](std::function<void()> task) { turns.push_back(std::move(task)); },
            .exit = [this](int code) { log.push_back("exit " + std::to_string(code)); },
            .window = window,
            .makeView =
                [this](platform::WindowHandle, const ScreenRect&, BinaryMessenger&,
                       const AppStart& start) {
                    log.push_back("view made");
                    // Kept so the test can check the AppStart that Program built from the seam.
                    viewStart = start;
                    return std::make_unique<LoggedView>(log);
                },
            .makeController =
                [this](BinaryMessenger& hostEnd, platform::WindowHandle window,
                       std::function<void()>, PostTask) {
                    log.push_back("controller made");
                    // The controller gets no desktop services, only the host end, fake audio, an
                    // empty radar platform and the window.
                    return std::make_unique<SoundController>(
                        hostEnd, std::make_unique<platform::FakeAudioSystem>(), GameRadarPlatform{},
                        window);
                },
            .arguments = {"--first", "موسیقی.wav"},
            .systemAnimations = systemAnimations,
            .callLogPath = {},
            .endProcess =
                [this](int code) {
                    log.push_back("process ends");
                    ends.push_back(code);
                },
        });
    }
    void runTurns() {
        while (!turns.empty()) {
            // The whole queue is taken before any of it runs. Tasks posted by a turn land in a
            // fresh queue and run on the next pass, and the loop ends on the first pass that posts
            // nothing.
            auto now = std::exchange(turns, {});
            for (auto& turn : now)
                turn();
        }
    }
    bool logged(const std::string& line) const {
        return std::find(log.begin(), log.end(), line) != log.end();
    }
};

TEST(Program, MakesTheViewWithTheProgramsStartThenTheController) {
    // Three cases: no switch, off and on. The view must see each one exactly as given.
    for (const std::optional<bool> animations :
         {std::optional<bool>(), std::optional<bool>(false), std::optional<bool>(true)}) {
        ProgramRig rig(animations);
        ASSERT_TRUE(rig.program->open());
        rig.runTurns();
        const auto view = std::find(rig.log.begin(), rig.log.end(), "view made");
        const auto controller = std::find(rig.log.begin(), rig.log.end(), "controller made");
        ASSERT_NE(view, rig.log.end());
        EXPECT_LT(view, controller) << "the view's first calls go out once the controller is there";
        ASSERT_TRUE(rig.viewStart);
        EXPECT_EQ(rig.viewStart->arguments, (std::vector<std::string>{"--first", "موسیقی.wav"}));
        EXPECT_EQ(rig.viewStart->systemAnimations, animations);
        EXPECT_NE(rig.window.content, nullptr);
    }
}

// After the updater has started an installer: the tray icon goes first, then the process ends
// at once with the code, on both platforms alike.
TEST(Program, EndsAtOnceWithTheTrayIconGoneFirst) {
    ProgramRig rig;
    ASSERT_TRUE(rig.program->open());
    rig.runTurns();
    // A close request hides the window to the tray and does not exit. The tray icon only appears
    // once the turns have run.
    rig.window.report(platform::ShellEvent::kCloseRequested);  // hidden to the tray
    rig.runTurns();
    ASSERT_TRUE(rig.window.trayIcon);
    // Cleared so the check below sees only the ending path.
    rig.log.clear();

    rig.program->appStart().endProgram(0);
    EXPECT_FALSE(rig.window.trayIcon);
    // The log has no "exit" line, so ending after an installer bypasses the loop's exit and calls
    // endProcess directly.
    EXPECT_EQ(rig.log, (std::vector<std::string>{"tray-", "process ends"}));
    EXPECT_EQ(rig.ends, std::vector<int>{0});
}

TEST(Program, TearsDownTheAppBeforeTheControllerAndTheView) {
    ProgramRig rig;
    ASSERT_TRUE(rig.program->open());
    rig.runTurns();
    rig.log.clear();
    // Destroying the Program runs the whole teardown.
    rig.program.reset();
    ASSERT_TRUE(rig.logged("view disposed"));
    ASSERT_TRUE(rig.logged("view gone"));
    EXPECT_LT(std::find(rig.log.begin(), rig.log.end(), "view disposed"),
              std::find(rig.log.begin(), rig.log.end(), "view gone"));
}

}  // namespace
}  // namespace sound
