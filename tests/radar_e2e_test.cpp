// The game radar end to end on Linux: a private X display with a window manager that keeps
// _NET_ACTIVE_WINDOW, a stand-in game named like Counter-Strike 2's executable that opens a window
// and plays through the private PulseAudio server, and the host's real radar pieces (X11
// foreground query, PulseAudio process loopback, Qt overlay window) behind "gameRadar".
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "channel/messenger.h"
#include "host/controller/sound_controller.h"
#include "host/platform/audio_system.h"
#include "host/platform/foreground.h"
#include "host/platform/overlay_surface.h"
#include "host/platform/process_loopback.h"
#include "host/radar/radar_result.h"
#include "tests/support/sound_server.h"

extern char** environ;

namespace sound {
namespace {

using namespace std::chrono_literals;
using fixtures::runCommand;

constexpr const char* kDisplay = ":98";  // this test's own display, with its window manager

// A child process that is terminated and reaped when the test ends.
class Child {
  public:
    explicit Child(std::vector<std::string> words) {
        std::vector<char*> args;
        for (auto& w : words)
            args.push_back(w.data());
        args.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) pid_ = 0;
    }
    ~Child() { stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool running() const { return pid_ > 0; }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

  private:
    pid_t pid_ = 0;
};

bool displayAnswers() {
    return runCommand(std::string("xdpyinfo -display ") + kDisplay + " >/dev/null 2>&1")
        .has_value();
}

bool windowManagerRuns() {
    const auto root = runCommand(std::string("xprop -display ") + kDisplay +
                                 " -root _NET_SUPPORTING_WM_CHECK 2>/dev/null");
    return root && root->find("window id") != std::string::npos;
}

// xwininfo's answer for the overlay window: whether it is mapped, and its absolute position.
struct OverlayWindow {
    bool viewable = false;
    int x = -1;
    int y = -1;
};

OverlayWindow overlayWindow() {
    OverlayWindow info;
    const auto text = runCommand(std::string("xwininfo -display ") + kDisplay +
                                 " -name 'Quorvane Sound Radar' 2>/dev/null");
    if (!text) return info;
    info.viewable = text->find("IsViewable") != std::string::npos;
    if (const auto at = text->find("Absolute upper-left X:"); at != std::string::npos)
        info.x = std::atoi(text->c_str() + at + 22);
    if (const auto at = text->find("Absolute upper-left Y:"); at != std::string::npos)
        info.y = std::atoi(text->c_str() + at + 22);
    return info;
}

class RadarEndToEnd : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const bool sound = std::getenv("PULSE_SERVER") != nullptr &&
                           runCommand("pactl info >/dev/null").has_value();
        if (!sound || !runCommand("command -v Xvfb >/dev/null && command -v openbox >/dev/null"))
            return;
        if (!displayAnswers()) {
            xvfb_ = new Child(
                {"Xvfb", kDisplay, "-screen", "0", "1920x1080x24", "-noreset", "-nolisten", "tcp"});
            for (int i = 0; i < 100 && !displayAnswers(); ++i)
                std::this_thread::sleep_for(50ms);
        }
        setenv("DISPLAY", kDisplay, 1);
        wm_ = new Child({"openbox", "--sm-disable"});
        for (int i = 0; i < 100 && !windowManagerRuns(); ++i)
            std::this_thread::sleep_for(50ms);
        ready_ = displayAnswers() && windowManagerRuns();
    }

    static void TearDownTestSuite() {
        delete wm_;
        delete xvfb_;
        wm_ = xvfb_ = nullptr;
    }

    void SetUp() override {
        if (ready_) return;
        if (std::getenv("QV_REQUIRE_SOUND_SERVER") && std::getenv("QV_REQUIRE_DISPLAY")) {
            FAIL() << "needs the sound server, Xvfb and openbox";
        }
        GTEST_SKIP() << "needs the sound server, Xvfb and openbox";
    }

    // Calls "gameRadar" every 115 ms (letting the overlay window handle its events) until
    // `done` accepts a reply or `limit` passes; returns the last reply.
    template <typename Done>
    ValueMap pollUntil(MethodChannel& channel, const ValueMap& arguments, Done done,
                       std::chrono::milliseconds limit = 8000ms) {
        ValueMap reply;
        const auto giveUp = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < giveUp) {
            reply = channel.invoke("gameRadar", arguments).as<ValueMap>();
            if (QCoreApplication::instance()) QCoreApplication::processEvents();
            if (done(reply)) break;
            std::this_thread::sleep_for(115ms);
        }
        return reply;
    }

    static ValueMap radarCall(std::int32_t corner) {
        ValueMap arguments;
        arguments[Value("enabled")] = true;
        arguments[Value("overlay")] = true;
        arguments[Value("detail")] = true;
        arguments[Value("spectrum")] = true;
        arguments[Value("corner")] = corner;
        arguments[Value("opacity")] = 0.82;
        return arguments;
    }

    static inline Child* xvfb_ = nullptr;
    static inline Child* wm_ = nullptr;
    static inline bool ready_ = false;
};

// Waits until the stand-in game's stream plays on `sinkName` (the capture looks for it once).
bool waitForStream(const std::string& sinkName) {
    const std::string check =
        "pactl list short sink-inputs | cut -f2 | grep -qx \"$(pactl list short sinks | grep -w " +
        sinkName + " | cut -f1)\"";
    for (int i = 0; i < 100; ++i) {
        if (runCommand(check)) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

bool boolean(const ValueMap& reply, const char* key) {
    const auto it = reply.find(Value(key));
    return it != reply.end() && it->second.is<bool>() && it->second.as<bool>();
}

std::int32_t integer(const ValueMap& reply, const char* key) {
    const auto it = reply.find(Value(key));
    return it != reply.end() && it->second.is<std::int32_t>() ? it->second.as<std::int32_t>() : -99;
}

TEST_F(RadarEndToEnd, SurroundGameInFrontIsHeardAndTheOverlaySitsOnItsWindow) {
    const std::string sinkName = fixtures::uniqueName("qv_radar_e2e", "surround");
    const fixtures::LoadedModule sink("module-null-sink sink_name=" + sinkName +
                                      " rate=44100 channels=8 channel_map=front-left,front-right,"
                                      "front-center,lfe,rear-left,rear-right,side-left,side-right");
    ASSERT_TRUE(sink.loaded());

    InProcessMessenger messenger;
    SoundController controller(
        messenger, platform::createAudioSystem(),
        GameRadarPlatform{platform::createProcessLoopback(), platform::createForegroundQuery(),
                          platform::createOverlaySurface()});
    MethodChannel channel(messenger, std::string(kSoundChannelName));

    Child game({QV_GAME_PLAYER_PATH, "--sink", sinkName, "--layout", "surround"});
    ASSERT_TRUE(game.running());
    ASSERT_TRUE(waitForStream(sinkName));
    const ValueMap heard = pollUntil(channel, radarCall(1), [](const ValueMap& reply) {
        return boolean(reply, "ready") && boolean(reply, "surround") &&
               integer(reply, "strongest") == direction::kLeft;
    });
    ASSERT_FALSE(heard.empty()) << "the game was not detected";
    EXPECT_EQ(heard.at(Value("game")).as<std::string>(), "Counter-Strike 2");
    EXPECT_TRUE(boolean(heard, "surround"));
    EXPECT_EQ(integer(heard, "strongest"), direction::kLeft);  // side left reads as left
    EXPECT_EQ(integer(heard, "outputChannels"), 8);

    // Corner 1 is the top left of the game's client area, 18 px in at 96 DPI.
    pollUntil(
        channel, radarCall(1), [](const ValueMap&) { return overlayWindow().viewable; }, 3000ms);
    const OverlayWindow shown = overlayWindow();
    EXPECT_TRUE(shown.viewable);
    const auto client =
        runCommand(std::string("xwininfo -display ") + kDisplay + " -name 'game player surround'");
    ASSERT_TRUE(client.has_value());
    const int clientX = std::atoi(client->c_str() + client->find("Absolute upper-left X:") + 22);
    const int clientY = std::atoi(client->c_str() + client->find("Absolute upper-left Y:") + 22);
    EXPECT_EQ(shown.x, clientX + 18);
    EXPECT_EQ(shown.y, clientY + 18);

    // Another program's window comes to the front: the game is dropped and the overlay hides.
    Child other({"xmessage", "-geometry", "400x200+600+400", "another program"});
    const ValueMap dropped =
        pollUntil(channel, radarCall(1), [](const ValueMap& reply) { return reply.empty(); });
    EXPECT_TRUE(dropped.empty());
    EXPECT_FALSE(overlayWindow().viewable);
}

TEST_F(RadarEndToEnd, StereoGameStaysInTheStereoView) {
    const std::string sinkName = fixtures::uniqueName("qv_radar_e2e", "stereo");
    const fixtures::LoadedModule sink("module-null-sink sink_name=" + sinkName +
                                      " rate=44100 channels=8 channel_map=front-left,front-right,"
                                      "front-center,lfe,rear-left,rear-right,side-left,side-right");
    ASSERT_TRUE(sink.loaded());

    InProcessMessenger messenger;
    SoundController controller(messenger, platform::createAudioSystem(),
                               GameRadarPlatform{platform::createProcessLoopback(),
                                                 platform::createForegroundQuery(), nullptr});
    MethodChannel channel(messenger, std::string(kSoundChannelName));
    Child game({QV_GAME_PLAYER_PATH, "--sink", sinkName, "--layout", "stereo"});
    ASSERT_TRUE(waitForStream(sinkName));
    const ValueMap heard = pollUntil(channel, radarCall(0), [](const ValueMap& reply) {
        return boolean(reply, "ready") && integer(reply, "strongest") == direction::kLeft;
    });
    ASSERT_FALSE(heard.empty()) << "the game was not detected";
    // Front left only: the left of the stereo view.
    EXPECT_EQ(integer(heard, "strongest"), direction::kLeft);
    EXPECT_FALSE(boolean(heard, "surround"));
    const ValueList& directions = heard.at(Value("directions")).as<ValueList>();
    for (std::int32_t d = direction::kFront; d <= direction::kFrontLeft; ++d) {
        if (d != direction::kRight && d != direction::kLeft) {
            EXPECT_EQ(directions[d].as<double>(), 0.0) << d;
        }
    }
}

}  // namespace
}  // namespace sound
