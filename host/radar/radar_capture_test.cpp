#include "host/radar/radar_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "host/platform/fake/fake_process_loopback.h"

namespace sound {
namespace {

using platform::FakeActivationScript;
using platform::FakeLoopbackPacket;
using platform::FakeLoopbackScript;
using platform::FakeProcessLoopback;
using platform::FakeWakeup;
using Answer = FakeActivationScript::Answer;

constexpr std::uint32_t kGamePid = 4242;
constexpr std::int32_t kGameId = 2;
constexpr std::int64_t kMs = 1'000'000;       // ns per millisecond
constexpr std::uint32_t kPacketFrames = 441;  // 10 ms at 44.1 kHz

// Polls until `done` holds; the capture thread runs on its own, so a test waits for the state it
// expects (at most 10 s, far beyond any real run).
bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Interleaved noise in -0.5..0.5, fixed seed.
std::vector<float> noise(std::uint32_t channels, std::uint32_t frames, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    std::vector<float> samples(std::size_t{channels} * frames);
    for (float& s : samples)
        s = sample(random);
    return samples;
}

FakeActivationScript refused() {
    FakeActivationScript attempt;
    attempt.initialiseResult = kUnsupportedFormat;
    return attempt;
}

// Wake-ups of one 441-frame noise packet each (10 ms apart on the fake clock).
std::vector<FakeWakeup> noiseWakeups(std::size_t count, std::uint32_t channels) {
    std::vector<FakeWakeup> wakeups(count);
    for (std::size_t i = 0; i < count; ++i) {
        wakeups[i].packets.push_back(FakeLoopbackPacket::floats(
            noise(channels, kPacketFrames, static_cast<std::uint32_t>(i + 1)), channels));
    }
    return wakeups;
}

// A capture over a scripted fake, started for the game.
struct CaptureRun {
    explicit CaptureRun(FakeLoopbackScript script, bool wanted = true)
        : fake(std::make_shared<FakeProcessLoopback>(std::move(script))), capture(fake) {
        capture.setWanted(wanted);
        capture.start(kGamePid, kGameId);
    }
    // Lets the capture thread take wake-ups up to `count` and waits until it has dealt with them.
    void step(std::size_t count) {
        fake->allowWakeups(count);
        ASSERT_TRUE(eventually([&] { return fake->waitingAt() == std::int64_t(count); }));
    }
    bool ended() const { return fake->log().leaves == 1; }

    std::shared_ptr<FakeProcessLoopback> fake;
    RadarCapture capture;
};

void expectEmpty(const RadarSnapshot& snapshot) {
    EXPECT_EQ(snapshot.timestamp, 0);
    EXPECT_FALSE(snapshot.spectrumValid);
    EXPECT_EQ(snapshot.result, RadarResult{});
    EXPECT_THAT(snapshot.spectrum.left, testing::Each(0.0));
    EXPECT_THAT(snapshot.spectrum.levels, testing::Each(0.0));
}

void expectSilentSpectrum(const SpectrumResult& spectrum) {
    EXPECT_THAT(spectrum.left, testing::Each(-72.0));
    EXPECT_THAT(spectrum.right, testing::Each(-72.0));
    EXPECT_THAT(spectrum.levels, testing::Each(-72.0));
}

TEST(RadarCapture, CaptureFormatsFollowTheTable) {
    const WaveFormatHeader twelve = captureFormat(12);
    EXPECT_EQ(twelve.formatTag, kWaveFormatExtensible);
    EXPECT_EQ(twelve.samplesPerSec, 44100u);
    EXPECT_EQ(twelve.bitsPerSample, 32);
    EXPECT_EQ(twelve.validBits, 32);
    EXPECT_EQ(twelve.extraSize, 22);
    EXPECT_EQ(twelve.blockAlign, 48);
    EXPECT_EQ(twelve.avgBytesPerSec, 12u * 4u * 44100u);
    EXPECT_EQ(twelve.channelMask, 0x2D63Fu);
    EXPECT_EQ(twelve.subFormat, kSubFormatFloat);

    const WaveFormatHeader eight = captureFormat(8);
    EXPECT_EQ(eight.channels, 8);
    EXPECT_EQ(eight.blockAlign, 32);
    EXPECT_EQ(eight.avgBytesPerSec, 8u * 4u * 44100u);
    EXPECT_EQ(eight.channelMask, 0x63Fu);

    const WaveFormatHeader stereo = captureFormat(2);
    EXPECT_EQ(stereo.formatTag, kWaveFormatPcm);
    EXPECT_EQ(stereo.bitsPerSample, 16);
    EXPECT_EQ(stereo.blockAlign, 4);
    EXPECT_EQ(stereo.avgBytesPerSec, 176400u);
    EXPECT_EQ(stereo.extraSize, 0);
    EXPECT_EQ(stereo.channelMask, 0u);

    EXPECT_EQ(captureAnalyserMask(12), 0x2D63Fu);
    EXPECT_EQ(captureAnalyserMask(8), 0x63Fu);
    EXPECT_EQ(captureAnalyserMask(2), 3u);
}

TEST(RadarCapture, FallsBackFromTwelveToEightToTwoChannels) {
    struct Case {
        int refusals;
        std::vector<std::uint32_t> offered;
        bool failed;
    };
    const Case cases[] = {
        {0, {12}, false}, {1, {12, 8}, false}, {2, {12, 8, 2}, false}, {3, {12, 8, 2}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusals);
        FakeLoopbackScript script;
        script.activations.assign(static_cast<std::size_t>(c.refusals), refused());
        CaptureRun run(script);
        if (c.failed) {
            ASSERT_TRUE(eventually([&] { return run.ended(); }));
            const RadarReading reading = run.capture.read();
            EXPECT_TRUE(reading.failed);
            EXPECT_EQ(reading.error, "The game capture refused every format (0x88890008)");
            expectEmpty(reading.snapshot);
            EXPECT_EQ(run.fake->log().starts, 0u);
        } else {
            // Waiting for the first stream event: the stream runs.
            ASSERT_TRUE(eventually([&] { return run.fake->waitingAt() == 0; }));
            EXPECT_EQ(run.fake->log().starts, 1u);
            EXPECT_FALSE(run.capture.read().failed);
        }
        const platform::FakeLoopbackLog log = run.fake->log();
        ASSERT_EQ(log.offeredFormats.size(), c.offered.size());
        for (std::size_t i = 0; i < c.offered.size(); ++i) {
            EXPECT_EQ(log.offeredFormats[i], captureFormat(c.offered[i]));
        }
        // A fresh activation for every format, each for the game's process.
        EXPECT_THAT(log.activatedProcesses, testing::ElementsAreArray(std::vector<std::uint32_t>(
                                                c.offered.size(), kGamePid)));
        EXPECT_EQ(log.clientsReleased, c.failed ? 3u : static_cast<std::uint32_t>(c.refusals));
    }
}

TEST(RadarCapture, StopAndAbortEndTheActivationWithoutFailure) {
    struct Case {
        const char* name;
        FakeActivationScript attempt;
    };
    FakeActivationScript race;
    race.answer = Answer::StopRace;
    FakeActivationScript abort;
    abort.result = kAbort;
    abort.client = false;
    for (const Case& c : {Case{"stop and completion both set", race}, Case{"E_ABORT", abort}}) {
        SCOPED_TRACE(c.name);
        FakeLoopbackScript script;
        script.activations = {c.attempt};
        CaptureRun run(script);
        ASSERT_TRUE(eventually([&] { return run.ended(); }));
        EXPECT_FALSE(run.capture.read().failed);
        EXPECT_TRUE(run.fake->log().offeredFormats.empty());
        EXPECT_EQ(run.fake->log().activatedProcesses.size(), 1u);  // no further format tried
    }
}

TEST(RadarCapture, EveryFailingStepEndsTheCaptureAsFailedNamingTheStep) {
    struct Case {
        const char* name;
        std::function<void(FakeLoopbackScript&)> script;
        const char* error;
    };
    const auto attempt = [](std::function<void(FakeActivationScript&)> edit) {
        return [edit](FakeLoopbackScript& s) {
            FakeActivationScript a;
            edit(a);
            s.activations = {a};
        };
    };
    const Case cases[] = {
        {"thread setup", [](FakeLoopbackScript& s) { s.enterThreadResult = kFail; },
         "Windows audio could not start (0x80004005)"},
        {"activation call", attempt([](auto& a) { a.activateResult = kOutOfMemory; }),
         "Cannot activate the game capture (0x8007000e)"},
        {"activation time-out", attempt([](auto& a) { a.answer = Answer::Never; }),
         "The game capture did not activate in time (0x80004005)"},
        {"failed wait", attempt([](auto& a) { a.answer = Answer::WaitFails; }),
         "Cannot wait for the game capture (0x80004005)"},
        {"activation result", attempt([](auto& a) {
             a.result = kDeviceInvalidated;
             a.client = false;
         }),
         "Cannot open the game capture (0x88890004)"},
        {"no client", attempt([](auto& a) { a.client = false; }),
         "Cannot open the game capture (0x80004005)"},
        {"stream event", [](FakeLoopbackScript& s) { s.setStreamEventResult = kFail; },
         "Cannot prepare the game capture (0x80004005)"},
        {"capture service", [](FakeLoopbackScript& s) { s.openCaptureServiceResult = kFail; },
         "Cannot read the game capture (0x80004005)"},
        {"stream start", [](FakeLoopbackScript& s) { s.startResult = kDeviceInvalidated; },
         "Cannot start the game capture (0x88890004)"},
        {"packet size", [](FakeLoopbackScript& s) { s.nextPacketSizeResult = kDeviceInvalidated; },
         "Game capture disconnected or unavailable (0x88890004)"},
        {"get buffer", [](FakeLoopbackScript& s) { s.getBufferResult = kDeviceInvalidated; },
         "Cannot read the next game packet (0x88890004)"},
        {"release buffer",
         [](FakeLoopbackScript& s) { s.releaseBufferResult = kDeviceInvalidated; },
         "Cannot release the game packet (0x88890004)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLoopbackScript script;
        script.wakeups = noiseWakeups(3, 12);
        c.script(script);
        CaptureRun run(script);
        ASSERT_TRUE(eventually([&] { return run.capture.read().failed; }));
        EXPECT_EQ(run.capture.read().error, c.error);
        expectEmpty(run.capture.read().snapshot);
        // No retry for the same process, and the stream is stopped only when it was started.
        const platform::FakeLoopbackLog log = run.fake->log();
        EXPECT_LE(log.activatedProcesses.size(), 1u);
        EXPECT_EQ(log.stops, log.starts);
    }
}

TEST(RadarCapture, WaitsAtMostTwoAndAHalfSecondsForTheActivation) {
    FakeLoopbackScript script;
    FakeActivationScript never;
    never.answer = Answer::Never;
    script.activations = {never};
    CaptureRun run(script);
    ASSERT_TRUE(eventually([&] { return run.capture.read().failed; }));
    EXPECT_THAT(run.fake->log().activationTimeouts,
                testing::ElementsAre(std::chrono::milliseconds(2500)));
}

TEST(RadarCapture, PublishesAboutEveryNinetyMilliseconds) {
    FakeLoopbackScript script;
    script.stepped = true;
    script.wakeups = noiseWakeups(30, 12);
    CaptureRun run(script);
    std::vector<std::int64_t> published;
    for (std::size_t wakeup = 1; wakeup <= 30; ++wakeup) {
        run.step(wakeup);
        const std::int64_t stamp = run.capture.read().snapshot.timestamp;
        if (published.empty() || published.back() != stamp) published.push_back(stamp);
    }
    // The first wake-up publishes at once; then each publication waits until 90 ms have passed,
    // seen at the next 10 ms wake-up.
    const std::int64_t start = script.startTime;
    EXPECT_THAT(published, testing::ElementsAre(start + 10 * kMs, start + 100 * kMs,
                                                start + 190 * kMs, start + 280 * kMs));
}

TEST(RadarCapture, SpectrumIsInvalidWhileNotWanted) {
    FakeLoopbackScript script;
    script.wakeups = noiseWakeups(30, 12);
    CaptureRun run(script, /*wanted=*/false);
    ASSERT_TRUE(eventually([&] { return run.fake->waitingAt() == 30; }));
    const RadarSnapshot snapshot = run.capture.read().snapshot;
    EXPECT_GT(snapshot.timestamp, 0);
    EXPECT_FALSE(snapshot.spectrumValid);
    expectSilentSpectrum(snapshot.spectrum);
    // The direction analyser runs all the same.
    EXPECT_NE(snapshot.result.strongest, direction::kNone);
}

TEST(RadarCapture, SpectrumBecomesValidOnceTheHistoryIsFull) {
    FakeLoopbackScript script;
    script.stepped = true;
    script.wakeups = noiseWakeups(10, 12);
    CaptureRun run(script);
    run.step(1);  // 441 frames gathered
    EXPECT_FALSE(run.capture.read().snapshot.spectrumValid);
    expectSilentSpectrum(run.capture.read().snapshot.spectrum);
    run.step(10);  // 4410 frames: the next publication has a full history
    const RadarSnapshot snapshot = run.capture.read().snapshot;
    EXPECT_TRUE(snapshot.spectrumValid);
    EXPECT_GT(snapshot.spectrum.levels[0], -72.0);
}

TEST(RadarCapture, NotWantedClearsTheHistory) {
    FakeLoopbackScript script;
    script.stepped = true;
    script.wakeups = noiseWakeups(10, 12);
    CaptureRun run(script);
    run.step(5);  // 2205 frames: full
    run.capture.setWanted(false);
    run.step(6);  // this packet clears the history
    run.capture.setWanted(true);
    run.step(10);  // only four packets (1764 frames) since then
    EXPECT_FALSE(run.capture.read().snapshot.spectrumValid);
}

// The stereo history the capture must have built: the downmix written out from the text.
struct ReferenceHistory {
    std::vector<float> left, right;
    void add(const float* f, std::uint32_t channels) {
        float l = f[0];
        float r = f[1];
        if (channels >= 8) {
            l += 0.5f * f[2];
            r += 0.5f * f[2];
            l += 0.6f * (f[4] + f[6]);
            r += 0.6f * (f[5] + f[7]);
        }
        if (channels == 12) {
            l += 0.55f * (f[8] + f[10]);
            r += 0.55f * (f[9] + f[11]);
        }
        left.push_back(l);
        right.push_back(r);
    }
    SpectrumResult spectrum() const {
        // The last 2048 samples in a ring whose write position is the total count.
        std::vector<float> ringLeft(kSpectrumSize), ringRight(kSpectrumSize);
        for (std::size_t i = 0; i < left.size(); ++i) {
            ringLeft[i % kSpectrumSize] = left[i];
            ringRight[i % kSpectrumSize] = right[i];
        }
        return analyseSpectrum(ringLeft.data(), ringRight.data(), left.size() % kSpectrumSize,
                               44100);
    }
};

TEST(RadarCapture, DownmixFoldsCentreRearSideAndHeightWithoutTheBassChannel) {
    struct Case {
        std::uint32_t channels;
        std::uint32_t channel;
        float left, right;
    };
    const Case cases[] = {
        {2, 0, 1.0f, 0.0f},   {2, 1, 0.0f, 1.0f},   {8, 2, 0.5f, 0.5f},    {8, 3, 0.0f, 0.0f},
        {8, 4, 0.6f, 0.0f},   {8, 5, 0.0f, 0.6f},   {8, 6, 0.6f, 0.0f},    {8, 7, 0.0f, 0.6f},
        {12, 8, 0.55f, 0.0f}, {12, 9, 0.0f, 0.55f}, {12, 10, 0.55f, 0.0f}, {12, 11, 0.0f, 0.55f},
        {12, 3, 0.0f, 0.0f},  {12, 4, 0.6f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, channel " << c.channel);
        float frame[12] = {};
        frame[c.channel] = 1.0f;
        float left = -1.0f, right = -1.0f;
        downmixToStereo(frame, c.channels, left, right);
        EXPECT_EQ(left, c.left);  // exact: one product of a float literal
        EXPECT_EQ(right, c.right);
    }
}

TEST(RadarCapture, HistoryHoldsTheDownmixOfEveryFormatAndSilence) {
    for (const std::uint32_t channels : {12u, 8u, 2u}) {
        SCOPED_TRACE(channels);
        FakeLoopbackScript script;
        if (channels <= 8) script.activations.push_back(refused());
        if (channels == 2) script.activations.push_back(refused());
        ReferenceHistory reference;
        const std::vector<float> zero(12, 0.0f);
        for (std::uint32_t i = 0; i < 6; ++i) {
            FakeWakeup wakeup;
            const std::vector<float> samples = noise(channels, kPacketFrames, 100 + i);
            if (i == 2) {
                // A packet the system marks silent, and one without data.
                FakeLoopbackPacket silent = FakeLoopbackPacket::floats(samples, channels);
                silent.silent = true;
                FakeLoopbackPacket empty;
                empty.frames = 100;
                wakeup.packets = {silent, empty};
                for (std::uint32_t f = 0; f < kPacketFrames + 100; ++f) {
                    reference.add(zero.data(), channels);
                }
            } else if (channels == 2) {
                std::vector<std::int16_t> pcm(samples.size());
                std::vector<float> decoded(samples.size());
                for (std::size_t s = 0; s < samples.size(); ++s) {
                    pcm[s] = static_cast<std::int16_t>(samples[s] * 32767.0f);
                    decoded[s] = static_cast<float>(pcm[s]) / 32768.0f;
                }
                wakeup.packets = {FakeLoopbackPacket::pcm16(pcm)};
                for (std::uint32_t f = 0; f < kPacketFrames; ++f) {
                    reference.add(&decoded[std::size_t{f} * 2], 2);
                }
            } else {
                wakeup.packets = {FakeLoopbackPacket::floats(samples, channels)};
                for (std::uint32_t f = 0; f < kPacketFrames; ++f) {
                    reference.add(&samples[std::size_t{f} * channels], channels);
                }
            }
            // Only the last wake-up reaches the next publication.
            wakeup.advance = i == 5 ? 90 * kMs : kMs;
            script.wakeups.push_back(wakeup);
        }
        CaptureRun run(script);
        ASSERT_TRUE(eventually([&] { return run.fake->waitingAt() == 6; }));
        const RadarSnapshot snapshot = run.capture.read().snapshot;
        ASSERT_TRUE(snapshot.spectrumValid);
        const SpectrumResult expected = reference.spectrum();
        for (std::size_t b = 0; b < kBandCount; ++b) {
            EXPECT_NEAR(snapshot.spectrum.left[b], expected.left[b], 1e-9);  // same arithmetic
            EXPECT_NEAR(snapshot.spectrum.right[b], expected.right[b], 1e-9);
        }
        for (std::size_t l = 0; l < 4; ++l) {
            EXPECT_NEAR(snapshot.spectrum.levels[l], expected.levels[l], 1e-9);
        }
    }
}

TEST(RadarCapture, ChangedOutputChannelCountResetsTheAnalyser) {
    struct Case {
        std::uint32_t first;
        bool reset;
    };
    for (const Case& c : {Case{2, true}, Case{0, false}, Case{8, false}}) {
        SCOPED_TRACE(c.first);
        FakeLoopbackScript script;
        script.stepped = true;
        script.outputChannelAnswers = {c.first, 8};
        // Rear-left sound for half a second, then nothing; the second query falls 4 s later.
        FakeWakeup sound;
        std::vector<float> samples = noise(8, 22050, 7);
        for (std::size_t f = 0; f < 22050; ++f) {
            for (std::size_t ch = 0; ch < 8; ++ch) {
                if (ch != 4) samples[f * 8 + ch] *= 0.05f;
            }
        }
        sound.packets = {FakeLoopbackPacket::floats(samples, 8)};
        FakeWakeup quiet;
        quiet.advance = 4000 * kMs;
        script.wakeups = {sound, quiet};
        script.activations = {refused()};  // 8 channels
        CaptureRun run(script);
        run.step(1);
        const RadarResult before = run.capture.read().snapshot.result;
        ASSERT_TRUE(before.surround);
        EXPECT_EQ(run.capture.outputChannels(), std::int32_t(c.first));
        run.step(2);
        EXPECT_EQ(run.capture.outputChannels(), 8);
        const RadarResult after = run.capture.read().snapshot.result;
        if (c.reset) {
            EXPECT_EQ(after, RadarResult{});
        } else {
            EXPECT_EQ(after, before);
        }
        EXPECT_THAT(run.fake->log().queriedProcesses, testing::ElementsAre(kGamePid, kGamePid));
    }
}

TEST(RadarCapture, StopJoinsAndClearsTheSharedState) {
    FakeLoopbackScript script;
    script.wakeups = noiseWakeups(3, 12);
    script.outputChannelAnswers = {8};
    CaptureRun run(script);
    ASSERT_TRUE(eventually([&] { return run.fake->waitingAt() == 3; }));
    EXPECT_GT(run.capture.read().snapshot.timestamp, 0);
    EXPECT_EQ(run.capture.runningProcessId(), kGamePid);
    run.capture.stop();
    EXPECT_EQ(run.fake->log().leaves, 1u);  // joined
    EXPECT_EQ(run.fake->log().stops, 1u);
    EXPECT_EQ(run.capture.runningProcessId(), 0u);
    EXPECT_EQ(run.capture.outputChannels(), 0);
    expectEmpty(run.capture.read().snapshot);

    // After a failure, too; and stop is harmless when nothing runs.
    FakeLoopbackScript failing;
    failing.startResult = kFail;
    CaptureRun failed(failing);
    ASSERT_TRUE(eventually([&] { return failed.capture.read().failed; }));
    EXPECT_EQ(failed.capture.runningProcessId(), kGamePid);  // kept: no retry for this process
    failed.capture.stop();
    EXPECT_FALSE(failed.capture.read().failed);
    EXPECT_EQ(failed.capture.read().error, "");
    failed.capture.stop();
}

TEST(RadarCapture, RestartAfterStopCapturesTheNewProcess) {
    FakeLoopbackScript script;
    script.wakeups = noiseWakeups(2, 12);
    auto fake = std::make_shared<FakeProcessLoopback>(script);
    RadarCapture capture(fake);
    capture.start(1, 1);
    ASSERT_TRUE(eventually([&] { return fake->waitingAt() == 2; }));
    capture.start(2, 1);  // stops the first, resets the stop event, starts again
    ASSERT_TRUE(eventually([&] { return fake->log().starts == 2; }));
    EXPECT_THAT(fake->log().activatedProcesses, testing::ElementsAre(1u, 2u));
    EXPECT_EQ(capture.runningProcessId(), 2u);
}

}  // namespace
}  // namespace sound
