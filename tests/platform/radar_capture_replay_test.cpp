// The radar's capture thread on a replayed game capture: the format negotiation falls through to
// what the file holds, and the snapshot fills from the file's sound.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "host/base/testing/wav_files.h"
#include "host/platform/replay/replay_process_loopback.h"
#include "host/radar/radar_capture.h"

namespace sound {
namespace {

TEST(RadarCaptureOnReplay, RunsOnAStereoFileAsSixteenBitPcm) {
    // 0.2 s of stereo noise: the capture is refused 12 and 8 channels and takes 16-bit stereo.
    std::mt19937 random(2);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    std::vector<float> noise(8820 * 2);
    for (float& s : noise)
        s = sample(random);
    const fixtures::TempFile wav(fixtures::WavBuilder()
                                     .fmt(fixtures::pcmHeader(kWaveFormatPcm, 2, 44100, 16))
                                     .chunk("data", fixtures::pcm16Bytes(noise))
                                     .bytes());
    RadarCapture capture(std::make_shared<platform::ReplayProcessLoopback>(wav.utf8Path()));
    capture.start(1234, 3);
    // Bounds the wait for the first spectrum; not a speed requirement.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!capture.read().snapshot.spectrumValid && !capture.read().failed &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const RadarReading reading = capture.read();
    EXPECT_FALSE(reading.failed);
    EXPECT_TRUE(reading.snapshot.spectrumValid);
    EXPECT_GT(reading.snapshot.spectrum.levels[0], -72.0);
    EXPECT_EQ(capture.outputChannels(), 2);
    capture.stop();
}

}  // namespace
}  // namespace sound
