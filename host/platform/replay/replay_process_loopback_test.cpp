#include "host/platform/replay/replay_process_loopback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/radar/radar_capture.h"

namespace sound::platform {
namespace {

// A WAV file in the test's temporary folder, removed afterwards.
class TempWav {
  public:
    // 32-bit float extensible (any channel count) or, with pcm16, 16-bit PCM.
    TempWav(const std::vector<float>& samples, std::uint16_t channels, bool pcm16,
            std::uint32_t rate = 44100) {
        static int counter = 0;
        path_ = (std::filesystem::temp_directory_path() /
                 ("replay_test_" +
                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
                  "_" + std::to_string(counter++) + ".wav"))
                    .string();
        WaveFormatHeader header;
        header.channels = channels;
        header.samplesPerSec = rate;
        header.bitsPerSample = pcm16 ? 16 : 32;
        header.blockAlign = static_cast<std::uint16_t>(channels * header.bitsPerSample / 8);
        header.avgBytesPerSec = rate * header.blockAlign;
        if (pcm16) {
            header.formatTag = kWaveFormatPcm;
        } else {
            header.formatTag = kWaveFormatExtensible;
            header.extraSize = 22;  // bytes of the extensible part
            header.validBits = 32;
            header.subFormat = kSubFormatFloat;
        }
        std::vector<std::uint8_t> data;
        for (const float s : samples) {
            if (pcm16) {
                const auto v = static_cast<std::int16_t>(s * 32767.0f);
                data.push_back(static_cast<std::uint8_t>(v & 0xFF));
                data.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
            } else {
                std::uint8_t bytes[4];
                std::memcpy(bytes, &s, 4);
                data.insert(data.end(), bytes, bytes + 4);
            }
        }
        const auto fmt = header.toBytes();
        const std::uint32_t fmtSize = pcm16 ? 16 : 40;
        std::vector<std::uint8_t> file;
        const auto put = [&](const void* p, std::size_t n) {
            const auto* b = static_cast<const std::uint8_t*>(p);
            file.insert(file.end(), b, b + n);
        };
        const auto put32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                file.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        put("RIFF", 4);
        put32(4 + 8 + fmtSize + 8 + static_cast<std::uint32_t>(data.size()));
        put("WAVEfmt ", 8);
        put32(fmtSize);
        put(fmt.data(), fmtSize);
        put("data", 4);
        put32(static_cast<std::uint32_t>(data.size()));
        put(data.data(), data.size());
        std::FILE* out = std::fopen(path_.c_str(), "wb");
        std::fwrite(file.data(), 1, file.size(), out);
        std::fclose(out);
    }
    ~TempWav() { std::filesystem::remove(path_); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

std::vector<float> noise(std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    std::vector<float> samples(count);
    for (float& s : samples)
        s = sample(random);
    return samples;
}

TEST(ReplayProcessLoopback, AcceptsOnlyTheFilesChannelCountAndDeliversItInTenMsPackets) {
    constexpr std::uint32_t kFrames = 1000;  // two full packets of 441 and one of 118
    const std::vector<float> samples = noise(kFrames * 12, 1);
    const TempWav wav(samples, 12, false);
    ReplayProcessLoopback replay(wav.path());
    const std::shared_ptr<StopEvent> stop = replay.createStopEvent();

    std::unique_ptr<LoopbackActivation> activation;
    ASSERT_EQ(replay.activate(77, activation), kOk);
    ASSERT_EQ(activation->waitForCompletion(*stop, std::chrono::milliseconds(2500)),
              WaitOutcome::Signalled);
    std::unique_ptr<LoopbackClient> client;
    ASSERT_EQ(activation->result(client), kOk);
    EXPECT_EQ(client->initialise(captureFormat(8)), kUnsupportedFormat);
    EXPECT_EQ(client->initialise(captureFormat(2)), kUnsupportedFormat);
    ASSERT_EQ(client->initialise(captureFormat(12)), kOk);
    ASSERT_EQ(client->setStreamEvent(), kOk);
    ASSERT_EQ(client->openCaptureService(), kOk);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(client->start(), kOk);

    std::vector<float> delivered;
    std::vector<std::uint32_t> packetSizes;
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
        delivered.resize(at + std::size_t{frames} * 12);
        std::memcpy(delivered.data() + at, data, std::size_t{frames} * 12 * sizeof(float));
        ASSERT_EQ(client->releaseBuffer(frames), kOk);
        ASSERT_EQ(client->nextPacketSize(size), kOk);
        EXPECT_EQ(size, 0u);
        packetSizes.push_back(frames);
    }
    EXPECT_EQ(delivered, samples);
    EXPECT_EQ(packetSizes, (std::vector<std::uint32_t>{441, 441, 118}));
    // Real time: the third packet is not handed out before 30 ms of stream time.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(30));

    // After the end no stream event comes: only the stop ends the wait.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop->set();
    });
    EXPECT_EQ(client->waitForStream(*stop), WaitOutcome::Stop);
    stopper.join();
}

TEST(ReplayProcessLoopback, RadarCaptureRunsOnAStereoFileAsSixteenBitPcm) {
    // 0.2 s of stereo noise: the capture refuses 12 and 8 channels' worth and takes 16-bit stereo.
    const TempWav wav(noise(8820 * 2, 2), 2, true);
    auto replay = std::make_shared<ReplayProcessLoopback>(wav.path());
    RadarCapture capture(replay);
    capture.start(1234, 3);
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

TEST(ReplayProcessLoopback, RefusesFilesThatNoCaptureFormatFits) {
    const TempWav mono(noise(100, 3), 1, true);
    EXPECT_THROW(ReplayProcessLoopback{mono.path()}, SoundError);
    const TempWav otherRate(noise(200, 4), 2, true, 48000);
    EXPECT_THROW(ReplayProcessLoopback{otherRate.path()}, SoundError);
    EXPECT_THROW(ReplayProcessLoopback{"/nonexistent/replay.wav"}, SoundError);
}

}  // namespace
}  // namespace sound::platform
