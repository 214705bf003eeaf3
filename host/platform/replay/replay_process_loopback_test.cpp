/*
 * Tests the replay loopback as the capture thread sees it. The first test runs one full capture of
 * a 12-channel float file: it opens, checks which formats are refused and which is accepted, and
 * reads the packets until every sample is back. It then checks the packet sizes, the real-time
 * pacing and that no stream event follows the end. The second test checks that the constructor
 * refuses files no capture format fits.
 */
#include "host/platform/replay/replay_process_loopback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/base/testing/wav_files.h"
#include "host/platform/testing/loopback_formats.h"

namespace sound::platform {
namespace {

using fixtures::loopbackFormat;
using fixtures::TempFile;

// A replay file of interleaved samples: 32-bit float extensible or, with pcm16, 16-bit PCM.
TempFile replayFile(const std::vector<float>& samples, std::uint16_t channels, bool pcm16,
                    std::uint32_t rate = 44100) {
    // A 2-channel 16-bit file matches the 2-channel loopback format, so this branch serves the
    // stereo and refusal cases.
    if (pcm16) {
        return TempFile(fixtures::WavBuilder()
                            .fmt(fixtures::pcmHeader(kWaveFormatPcm, channels, rate, 16))
                            .chunk("data", fixtures::pcm16Bytes(samples))
                            .bytes());
    }
    // A 40-byte extensible fmt chunk with channel mask 0, holding samples as 32-bit float, the
    // same sample type as the 12-channel capture format.
    return TempFile(fixtures::WavBuilder()
                        .fmt(fixtures::extensibleFloat(channels, 0, rate), 40)
                        .chunk("data", fixtures::floatBytes(samples))
                        .bytes());
}

// A fixed seed gives the same samples on every run, and the range stays well inside full scale.
std::vector<float> noise(std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    std::vector<float> samples(count);
    for (float& s : samples)
        s = sample(random);
    return samples;
}

TEST(ReplayProcessLoopback, AcceptsOnlyTheFilesChannelCountAndDeliversItInTenMsPackets) {
    // A packet is 10 ms at 44100 Hz, that is 441 frames, so 1000 = 441 + 441 + 118.
    constexpr std::uint32_t kFrames = 1000;  // two full packets of 441 and one of 118
    const std::vector<float> samples = noise(kFrames * 12, 1);
    const TempFile wav = replayFile(samples, 12, false);
    ReplayProcessLoopback replay(wav.utf8Path());
    const std::shared_ptr<StopEvent> stop = replay.createStopEvent();

    std::unique_ptr<LoopbackActivation> activation;
    ASSERT_EQ(replay.activate(77, activation), kOk);
    ASSERT_EQ(activation->waitForCompletion(*stop, std::chrono::milliseconds(2500)),
              WaitOutcome::Signalled);
    std::unique_ptr<LoopbackClient> client;
    ASSERT_EQ(activation->result(client), kOk);
    // The refused formats are tried first, so the test also shows that a refusal leaves the client
    // able to accept the right one.
    EXPECT_EQ(client->initialise(loopbackFormat(8)), kUnsupportedFormat);
    EXPECT_EQ(client->initialise(loopbackFormat(2)), kUnsupportedFormat);
    ASSERT_EQ(client->initialise(loopbackFormat(12)), kOk);
    ASSERT_EQ(client->setStreamEvent(), kOk);
    ASSERT_EQ(client->openCaptureService(), kOk);
    // Taken before start(), so the elapsed time covers every packet of the stream.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(client->start(), kOk);

    std::vector<float> delivered;
    std::vector<std::uint32_t> packetSizes;
    // The loop stops on the sample count rather than on an end signal, because no stream event
    // comes after the last frame.
    while (delivered.size() < samples.size()) {
        ASSERT_EQ(client->waitForStream(*stop), WaitOutcome::Signalled);
        std::uint32_t size = 0;
        ASSERT_EQ(client->nextPacketSize(size), kOk);
        const std::uint8_t* data = nullptr;
        std::uint32_t frames = 0;
        bool silent = true;
        ASSERT_EQ(client->getBuffer(data, frames, silent), kOk);
        EXPECT_EQ(frames, size);
        EXPECT_FALSE(silent);
        const std::size_t at = delivered.size();
        // The accepted format is 12 channels of float and so is the file, so each frame is 12
        // floats and the bytes can be compared exactly.
        delivered.resize(at + std::size_t{frames} * 12);
        std::memcpy(delivered.data() + at, data, std::size_t{frames} * 12 * sizeof(float));
        ASSERT_EQ(client->releaseBuffer(frames), kOk);
        ASSERT_EQ(client->nextPacketSize(size), kOk);
        // Once a packet is released, nothing is pending until the next 10 ms, so each stream event
        // yields exactly one packet.
        EXPECT_EQ(size, 0u);
        packetSizes.push_back(frames);
    }
    EXPECT_EQ(delivered, samples);
    EXPECT_EQ(packetSizes, (std::vector<std::uint32_t>{441, 441, 118}));
    // Real time: the third packet is not handed out before 30 ms of stream time.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(30));

    // After the end no stream event comes: only the stop ends the wait.
    std::thread stopper([&] {
        // The delay gives the wait time to begin, so returning Stop shows that nothing but the
        // stop ended it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop->set();
    });
    EXPECT_EQ(client->waitForStream(*stop), WaitOutcome::Stop);
    stopper.join();
}

TEST(ReplayProcessLoopback, RefusesFilesThatNoCaptureFormatFits) {
    const TempFile mono = replayFile(noise(100, 3), 1, true);
    // One channel fits none of the 12, 8 or 2 channel formats.
    EXPECT_THROW(ReplayProcessLoopback{mono.utf8Path()}, SoundError);
    const TempFile otherRate = replayFile(noise(200, 4), 2, true, 48000);
    // A rate of 48000 Hz does not match the 44100 Hz that the capture formats use.
    EXPECT_THROW(ReplayProcessLoopback{otherRate.utf8Path()}, SoundError);
    // A file that cannot be opened raises the same error type as an unfit format.
    EXPECT_THROW(ReplayProcessLoopback{"/nonexistent/replay.wav"}, SoundError);
}

}  // namespace
}  // namespace sound::platform
