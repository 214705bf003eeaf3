// The radar's capture thread on the PulseAudio process loopback (scripts/start-sound-server): a
// player on an 8-channel null sink of the test's own is heard from its side, and a process without
// a stream ends the capture as failed.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "host/platform/process_loopback.h"
#include "host/platform/testing/sound_server.h"
#include "host/platform/testing/test_environment.h"
#include "host/radar/radar_capture.h"

namespace sound {
namespace {

using namespace std::chrono_literals;

// How long the test waits for the server or the capture: far above their slowest answer.
constexpr auto kPatience = 5s;
constexpr std::uint32_t kNoSuchProcess = 0x7FFFFFF0;  // above any pid_max
// The sink's speakers in the usual ALSA order, and the player's in Windows order.
constexpr const char* kSinkMap =
    "front-left,front-right,rear-left,rear-right,front-center,lfe,side-left,side-right";
constexpr const char* kSurroundMap =
    "front-left,front-right,front-center,lfe,rear-left,rear-right,side-left,side-right";

template <typename Done>
bool waitFor(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST(RadarCaptureOnPulse, HearsTheGameFromItsSideAndFailsWithoutOne) {
    if (!fixtures::soundServerAnswers()) {
        QV_SKIP_UNLESS_REQUIRED(SoundServer,
                                "no sound server at PULSE_SERVER; run "
                                "scripts/start-sound-server");
    }
    const std::string sink = fixtures::uniqueName("qv_radar_pulse", "surround");
    const fixtures::LoadedModule module("module-null-sink sink_name=" + sink +
                                        " rate=44100 channels=8 channel_map=" + kSinkMap);
    ASSERT_TRUE(module.loaded());
    const fixtures::TonePlayer player(sink, kSurroundMap, {0, 0, 0, 0, 0, 0, 0.5f, 0});
    ASSERT_NE(player.processId(), 0u);
    // The capture looks for the game's stream once, when it starts.
    std::shared_ptr<platform::ProcessLoopback> loopback = platform::createProcessLoopback();
    std::unique_ptr<platform::OutputChannelQuery> query;
    ASSERT_EQ(loopback->createOutputChannelQuery(query), kOk);
    ASSERT_TRUE(waitFor([&] { return query->queryGameOutputChannels(player.processId()) == 8; }));

    RadarCapture radar(loopback);
    radar.start(player.processId(), 2);
    // Published every 90 ms once the stream runs; 2048 frames make the spectrum valid, and the
    // side-left signal proves the surround layout and comes from the left.
    RadarReading reading;
    waitFor([&] {
        reading = radar.read();
        return reading.failed ||
               (reading.snapshot.spectrumValid && radar.outputChannels() == 8 &&
                reading.snapshot.result.surround && reading.snapshot.result.strongest == 6);
    });
    EXPECT_FALSE(reading.failed);
    EXPECT_TRUE(reading.snapshot.spectrumValid);
    EXPECT_EQ(radar.outputChannels(), 8);
    EXPECT_TRUE(reading.snapshot.result.surround);
    EXPECT_EQ(reading.snapshot.result.strongest, 6);  // left
    radar.stop();

    radar.start(kNoSuchProcess, 2);
    EXPECT_TRUE(waitFor([&] { return radar.read().failed; }));
    radar.stop();
}

}  // namespace
}  // namespace sound
