// The game radar end to end on Linux: a private X display with a window manager that keeps
// _NET_ACTIVE_WINDOW, a stand-in game named like Counter-Strike 2's executable that opens a window
// and plays through the private PulseAudio server, and the host's real radar pieces (X11
// foreground query, PulseAudio process loopback, Qt overlay window) behind "gameRadar"; and
// quorvane-cli's overlay on that display, read back from the screen.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "channel/messenger.h"
#include "host/base/testing/wav_files.h"
#include "host/controller/sound_controller.h"
#include "host/platform/audio_system.h"
#include "host/platform/foreground.h"
#include "host/platform/overlay_surface.h"
#include "host/platform/process_loopback.h"
#include "host/radar/radar_result.h"
#include "tests/support/test_desktop.h"

namespace sound {
namespace {

using namespace std::chrono_literals;
using fixtures::ChildProcess;
using fixtures::StandInGame;

constexpr const char* kOverlayTitle = "Quorvane Sound Radar";
constexpr std::uint32_t kPanelBackground = 0x0F1815;
constexpr std::uint32_t kPanelAccent = 0x5E935E;

class RadarEndToEnd : public fixtures::DesktopTest {
  protected:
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

    bool overlayViewable() {
        const auto overlay = desktop().window(kOverlayTitle);
        return overlay && overlay->viewable;
    }
};

bool boolean(const ValueMap& reply, const char* key) {
    const auto it = reply.find(Value(key));
    return it != reply.end() && it->second.is<bool>() && it->second.as<bool>();
}

std::int32_t integer(const ValueMap& reply, const char* key) {
    const auto it = reply.find(Value(key));
    return it != reply.end() && it->second.is<std::int32_t>() ? it->second.as<std::int32_t>() : -99;
}

TEST_F(RadarEndToEnd, SurroundGameInFrontIsHeardAndTheOverlaySitsOnItsWindow) {
    InProcessMessenger messenger;
    SoundController controller(
        messenger, platform::createAudioSystem(),
        GameRadarPlatform{platform::createProcessLoopback(), platform::createForegroundQuery(),
                          platform::createOverlaySurface()});
    MethodChannel channel(messenger, std::string(kSoundChannelName));

    const StandInGame game(QV_GAME_PLAYER_PATH, StandInGame::Layout::Surround);
    ASSERT_TRUE(game.playing());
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
        channel, radarCall(1), [&](const ValueMap&) { return overlayViewable(); }, 3000ms);
    const auto shown = desktop().window(kOverlayTitle);
    const auto client = desktop().window(game.windowTitle());
    ASSERT_TRUE(shown && client);
    EXPECT_TRUE(shown->viewable);
    EXPECT_EQ(shown->x, client->x + 18);
    EXPECT_EQ(shown->y, client->y + 18);

    // Another program's window comes to the front: the game is dropped and the overlay hides.
    ChildProcess other({"xmessage", "-geometry", "400x200+600+400", "another program"});
    const ValueMap dropped =
        pollUntil(channel, radarCall(1), [](const ValueMap& reply) { return reply.empty(); });
    EXPECT_TRUE(dropped.empty());
    EXPECT_FALSE(overlayViewable());
}

TEST_F(RadarEndToEnd, StereoGameStaysInTheStereoView) {
    InProcessMessenger messenger;
    SoundController controller(messenger, platform::createAudioSystem(),
                               GameRadarPlatform{platform::createProcessLoopback(),
                                                 platform::createForegroundQuery(), nullptr});
    MethodChannel channel(messenger, std::string(kSoundChannelName));
    const StandInGame game(QV_GAME_PLAYER_PATH, StandInGame::Layout::Stereo);
    ASSERT_TRUE(game.playing());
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

// Quiet stereo noise, played back as the game's capture by quorvane-cli game-radar --replay.
fixtures::TempFile replayedGame(int seconds) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> sample(-0.1f, 0.1f);
    std::vector<float> noise(static_cast<std::size_t>(44100 * seconds * 2));
    for (float& s : noise)
        s = sample(random);
    return fixtures::TempFile(fixtures::WavBuilder()
                                  .fmt(fixtures::pcmHeader(kWaveFormatPcm, 2, 44100, 16))
                                  .chunk("data", fixtures::pcm16Bytes(noise))
                                  .bytes());
}

// quorvane-cli game-radar --overlay keeps its window painted while it polls: the panel's colours
// are on the screen where the overlay is.
TEST_F(RadarEndToEnd, CliOverlayIsPaintedOnTheScreen) {
    const fixtures::TempFile replay = replayedGame(6);
    ChildProcess cli({QV_CLI_PATH, "game-radar", "--replay", replay.utf8Path(), "--game", "cs2.exe",
                      "--overlay", "--seconds", "6"});
    ASSERT_TRUE(cli.running());

    // The panel: most of it background, an accent bar along its top. An unpainted window shows
    // neither.
    std::size_t background = 0;
    std::size_t accent = 0;
    std::size_t area = 0;
    const auto giveUp = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(200ms);
        const auto overlay = desktop().window(kOverlayTitle);
        if (!overlay || !overlay->viewable) continue;
        const std::vector<std::uint32_t> pixels =
            desktop().screenPixels(overlay->x, overlay->y, overlay->width, overlay->height);
        area = pixels.size();
        background =
            static_cast<std::size_t>(std::count(pixels.begin(), pixels.end(), kPanelBackground));
        accent = static_cast<std::size_t>(std::count(pixels.begin(), pixels.end(), kPanelAccent));
        if (area > 0 && background > area / 2 && accent > 0) break;
    }
    ASSERT_GT(area, 0u) << "the overlay was never shown";
    EXPECT_GT(background, area / 2) << "of " << area << " pixels";
    EXPECT_GT(accent, 0u);
    EXPECT_EQ(cli.wait(), 0);
}

// The replayed game pretends to fill a 1920-px monitor; on a 1600 × 900 screen the overlay still
// sits in the screen's top-right corner (1600 − 18 − 252 = 1330), wholly on the screen.
TEST_F(RadarEndToEnd, CliOverlayStaysOnANarrowerScreen) {
    const fixtures::TestDesktop narrow(1600, 900);
    ASSERT_TRUE(narrow.ready());
    const fixtures::TempFile replay = replayedGame(4);
    ChildProcess cli({QV_CLI_PATH, "game-radar", "--replay", replay.utf8Path(), "--game", "cs2.exe",
                      "--overlay", "--seconds", "4"});
    ASSERT_TRUE(cli.running());
    std::optional<fixtures::WindowPlace> overlay;
    const auto giveUp = std::chrono::steady_clock::now() + 4s;
    while (std::chrono::steady_clock::now() < giveUp && !(overlay && overlay->viewable)) {
        std::this_thread::sleep_for(100ms);
        overlay = narrow.window(kOverlayTitle);
    }
    ASSERT_TRUE(overlay && overlay->viewable) << "the overlay was never shown";
    EXPECT_EQ(overlay->x, 1330);
    EXPECT_EQ(overlay->y, 18);
    EXPECT_LE(overlay->x + overlay->width, 1600);
    EXPECT_EQ(cli.wait(), 0);
}

}  // namespace
}  // namespace sound
