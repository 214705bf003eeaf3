#pragma once

// The pieces of an end-to-end test with a game in front (Linux): a private X display with a
// window manager, a stand-in game that opens a window and plays through a sink of its own on the
// private sound server, the screen's pixels, and a GoogleTest fixture that holds the desktop for a
// whole suite. The radar's end-to-end test uses them; so can any test of the program with a game.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/platform/testing/sound_server.h"

namespace sound::fixtures {

// A child process found on the PATH (or by its path), its output discarded; terminated and reaped
// when it goes.
class ChildProcess {
  public:
    explicit ChildProcess(std::vector<std::string> words);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool running() const { return pid_ > 0; }
    std::uint32_t processId() const { return pid_ > 0 ? static_cast<std::uint32_t>(pid_) : 0; }
    // Terminates the process and waits for it; nothing when it is not running.
    void stop();
    // Waits for the process to end by itself; its exit status, or -1 when it did not exit.
    int wait();

  private:
    pid_t pid_ = 0;
};

// Where a top-level window is, as the X server sees it.
struct WindowPlace {
    bool viewable = false;
    int x = 0;  // absolute, in screen pixels
    int y = 0;
    int width = 0;
    int height = 0;
};

// A private Xvfb display (1920 × 1080 unless asked, on a display number it picks itself) with the
// openbox window manager, which keeps _NET_ACTIVE_WINDOW as a desktop does. DISPLAY names it while
// it lives, so every window of the test and of its child processes opens there.
class TestDesktop {
  public:
    explicit TestDesktop(int width = 1920, int height = 1080);
    ~TestDesktop();
    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;

    // Whether the display answers and the window manager runs.
    bool ready() const { return ready_; }
    const std::string& display() const { return display_; }

    // The first top-level window with this title; none when there is no such window.
    std::optional<WindowPlace> window(const std::string& title) const;

    // The screen's pixels of a rectangle as 0xRRGGBB, row by row; empty when it cannot be read.
    // Without a compositor, what the windows drew there.
    std::vector<std::uint32_t> screenPixels(int x, int y, int width, int height) const;

  private:
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> windowManager_;
    const int width_;  // pixels
    const int height_;
    std::string display_;
    std::optional<std::string> previousDisplay_;
    bool ready_ = false;
};

// The stand-in game (tests/support/game_player.cpp, built as "cs2") on the current display,
// playing into an 8-channel 44100 Hz null sink of its own so that tests running at the same time
// do not hear one another.
class StandInGame {
  public:
    enum class Layout { Surround, Stereo, Silent };

    StandInGame(const std::string& playerPath, Layout layout);

    // Whether the sink is loaded, the game runs and (unless silent) its stream plays on the sink.
    bool playing() const { return playing_; }
    // The title of the game's window.
    std::string windowTitle() const;
    std::uint32_t processId() const { return process_ ? process_->processId() : 0; }

  private:
    Layout layout_;
    std::string sinkName_;
    std::unique_ptr<LoadedModule> sink_;
    std::unique_ptr<ChildProcess> process_;
    bool playing_ = false;
};

// A suite that needs the private sound server and a desktop of its own: the desktop starts once
// for the suite; each test fails (when the run requires the services) or is skipped without them.
class DesktopTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static TestDesktop& desktop() { return *desktop_; }

  private:
    static inline TestDesktop* desktop_ = nullptr;
    static inline bool soundServer_ = false;
};

}  // namespace sound::fixtures
