// Process-loopback capture against a live sound server (scripts/start-sound-server): each test
// loads an 8-channel null sink of its own, plays a known signal into it with a pacat process it
// starts, and captures that process, so tests running at the same time do not hear one another.

#include "host/platform/linux/pulse_process_loopback.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/platform/audio_system.h"
#include "host/platform/process_loopback.h"
#include "host/platform/testing/loopback_formats.h"
#include "host/platform/testing/sound_server.h"
#include "host/platform/testing/test_environment.h"

namespace sound::platform {
namespace {

using namespace std::chrono_literals;
using Player = fixtures::TonePlayer;

constexpr std::uint32_t kRate = Player::kRate;  // Hz: the sink, the player and the capture agree
constexpr std::uint32_t kCaptureFrames = kRate / 2;  // 500 ms gathered per capture
// How long a test waits for the server or the player: far above their slowest answer.
constexpr auto kPatience = 5s;
constexpr std::uint32_t kNoSuchProcess = 0x7FFFFFF0;  // above any pid_max

// The speakers of the 8-channel sink in the usual ALSA order, which is not Windows'.
constexpr const char* kSinkMap =
    "front-left,front-right,rear-left,rear-right,front-center,lfe,side-left,side-right";
// The 8-channel player's speakers, in Windows order.
constexpr const char* kSurroundMap =
    "front-left,front-right,front-center,lfe,rear-left,rear-right,side-left,side-right";

std::string uniqueName(const char* what) {
    return fixtures::uniqueName("qv_pulseloop", what);
}

using fixtures::LoadedModule;
using fixtures::loopbackFormat;

// A stop event that a watchdog sets once the test's patience runs out, so that no wait hangs.
class Watchdog {
  public:
    explicit Watchdog(std::shared_ptr<StopEvent> stop)
        : stop_(std::move(stop)), thread_([this] {
              std::unique_lock lock(mutex_);
              if (!changed_.wait_for(lock, kPatience, [this] { return done_; })) stop_->set();
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

  private:
    std::shared_ptr<StopEvent> stop_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;  // guarded by mutex_
    std::thread thread_;
};

// Largest magnitude of each channel over interleaved frames.
std::vector<float> peaks(const std::vector<float>& frames, std::uint32_t channels) {
    std::vector<float> peak(channels, 0.0f);
    for (std::size_t i = 0; i < frames.size(); ++i)
        peak[i % channels] = std::max(peak[i % channels], std::abs(frames[i]));
    return peak;
}

class PulseProcessLoopback : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fixtures::soundServerAnswers()) {
            QV_SKIP_UNLESS_REQUIRED(SoundServer,
                                    "no sound server at PULSE_SERVER; run "
                                    "scripts/start-sound-server");
        }
        sinkName_ = uniqueName("surround");
        sink_.emplace("module-null-sink sink_name=" + sinkName_ + " rate=44100 channels=8" +
                      " channel_map=" + kSinkMap +
                      " sink_properties=device.description=" + sinkName_);
        ASSERT_TRUE(sink_->loaded());
        loopback_ = createProcessLoopback();
        stop_ = loopback_->createStopEvent();
        ASSERT_EQ(loopback_->createOutputChannelQuery(query_), kOk);
    }

    // Waits until the server lists the player's stream: the game's output channel count.
    std::uint32_t awaitPlayer(const Player& player) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        std::uint32_t channels = 0;
        while (channels == 0 && std::chrono::steady_clock::now() < deadline) {
            channels = query_->queryGameOutputChannels(player.processId());
            if (channels == 0) std::this_thread::sleep_for(20ms);
        }
        return channels;
    }

    // One activation for the process, waited for; its result and client.
    HResult activate(std::uint32_t processId, std::unique_ptr<LoopbackClient>& client) {
        std::unique_ptr<LoopbackActivation> activation;
        if (const HResult hr = loopback_->activate(processId, activation); failed(hr)) return hr;
        EXPECT_EQ(activation->waitForCompletion(*stop_, 2500ms), WaitOutcome::Signalled);
        return activation->result(client);
    }

    // Runs the stream as the capture thread does until `frames` frames arrived or a call failed;
    // the first failure code, or S_OK.
    HResult capture(LoopbackClient& client, std::uint32_t channels, std::uint32_t frames,
                    std::vector<float>& captured) {
        Watchdog watchdog(stop_);
        HResult result = client.setStreamEvent();
        if (failed(result)) return result;
        if (failed(result = client.openCaptureService())) return result;
        if (failed(result = client.start())) return result;
        while (captured.size() < std::size_t{frames} * channels) {
            if (client.waitForStream(*stop_) != WaitOutcome::Signalled) {
                ADD_FAILURE() << "no stream event within the test's patience";
                break;
            }
            std::uint32_t size = 0;
            while ((result = client.nextPacketSize(size)) == kOk && size != 0) {
                const std::uint8_t* data = nullptr;
                bool silent = false;
                if ((result = client.getBuffer(data, size, silent)) != kOk) break;
                const std::size_t count = std::size_t{size} * channels;
                if (silent) {
                    captured.insert(captured.end(), count, 0.0f);
                } else if (channels == 2) {
                    for (std::size_t i = 0; i < count; ++i) {
                        std::int16_t sample;
                        std::memcpy(&sample, data + 2 * i, sizeof sample);
                        captured.push_back(static_cast<float>(sample) / 32768.0f);
                    }
                } else {
                    const auto* samples = reinterpret_cast<const float*>(data);
                    captured.insert(captured.end(), samples, samples + count);
                }
                if ((result = client.releaseBuffer(size)) != kOk) break;
            }
            if (failed(result)) break;
        }
        client.stop();
        return result;
    }

    std::string sinkName_;
    std::optional<LoadedModule> sink_;
    std::unique_ptr<ProcessLoopback> loopback_;
    std::shared_ptr<StopEvent> stop_;
    std::unique_ptr<OutputChannelQuery> query_;
};

// Amplitudes within the sink's 16-bit samples and the tone's peak between samples: 1 %.
constexpr float kAmplitudeTolerance = 0.01f;
// A channel that carries nothing of the game is exactly silent; allow for 16-bit rounding.
constexpr float kSilence = 1e-4f;

TEST_F(PulseProcessLoopback, SurroundGameArrivesInWindowsOrderWithoutTopChannels) {
    // FL FR FC LFE BL BR SL SR: a rear-left, side-left and side-right signal of three sizes.
    const std::vector<float> amplitudes = {0, 0, 0, 0, 0.125f, 0, 0.5f, 0.25f};
    Player player(sinkName_, kSurroundMap, amplitudes);
    ASSERT_NE(player.processId(), 0u);
    EXPECT_EQ(awaitPlayer(player), 8u);

    // The sink has no top speakers: 12 channels are refused, so 8 are tried next.
    std::unique_ptr<LoopbackClient> client;
    ASSERT_EQ(activate(player.processId(), client), kOk);
    EXPECT_EQ(client->initialise(loopbackFormat(12)), kUnsupportedFormat);
    client.reset();
    ASSERT_EQ(activate(player.processId(), client), kOk);
    ASSERT_EQ(client->initialise(loopbackFormat(8)), kOk);

    std::vector<float> captured;
    ASSERT_EQ(capture(*client, 8, kCaptureFrames, captured), kOk);
    const std::vector<float> peak = peaks(captured, 8);
    for (std::uint32_t channel = 0; channel < 8; ++channel) {
        const float expected = amplitudes[channel];
        EXPECT_NEAR(peak[channel], expected, expected == 0 ? kSilence : kAmplitudeTolerance)
            << "channel " << channel;
    }
}

TEST_F(PulseProcessLoopback, StereoGameLeavesSurroundChannelsSilentAndFillsStereoCapture) {
    Player player(sinkName_, "front-left,front-right", {0.5f, 0.25f});
    ASSERT_NE(player.processId(), 0u);
    EXPECT_EQ(awaitPlayer(player), 8u);  // the sink's channels, not the game's

    for (const std::uint32_t channels : {8u, 2u}) {
        std::unique_ptr<LoopbackClient> client;
        ASSERT_EQ(activate(player.processId(), client), kOk);
        ASSERT_EQ(client->initialise(loopbackFormat(channels)), kOk);
        std::vector<float> captured;
        ASSERT_EQ(capture(*client, channels, kCaptureFrames, captured), kOk);
        const std::vector<float> peak = peaks(captured, channels);
        EXPECT_NEAR(peak[0], 0.5f, kAmplitudeTolerance) << channels << " channels";
        EXPECT_NEAR(peak[1], 0.25f, kAmplitudeTolerance) << channels << " channels";
        // The server spreads a stereo stream over a surround sink; none of that may show.
        for (std::uint32_t channel = 2; channel < channels; ++channel)
            EXPECT_LE(peak[channel], kSilence) << "channel " << channel;
    }
}

TEST_F(PulseProcessLoopback, MonoSinkIsCapturedOnBothStereoChannels) {
    const std::string monoSink = uniqueName("mono");
    LoadedModule module(
        "module-null-sink sink_name=" + monoSink +
        " rate=44100 channels=1 channel_map=mono sink_properties=device.description=" + monoSink);
    ASSERT_TRUE(module.loaded());
    // Both channels in phase: the server folds them into their mean, 0.375.
    Player player(monoSink, "front-left,front-right", {0.5f, 0.25f});
    ASSERT_NE(player.processId(), 0u);
    EXPECT_EQ(awaitPlayer(player), 1u);

    std::unique_ptr<LoopbackClient> client;
    for (const std::uint32_t refused : {12u, 8u}) {
        ASSERT_EQ(activate(player.processId(), client), kOk);
        EXPECT_EQ(client->initialise(loopbackFormat(refused)), kUnsupportedFormat);
    }
    ASSERT_EQ(activate(player.processId(), client), kOk);
    ASSERT_EQ(client->initialise(loopbackFormat(2)), kOk);
    std::vector<float> captured;
    ASSERT_EQ(capture(*client, 2, kCaptureFrames, captured), kOk);
    const std::vector<float> peak = peaks(captured, 2);
    EXPECT_NEAR(peak[0], 0.375f, kAmplitudeTolerance);
    EXPECT_NEAR(peak[1], 0.375f, kAmplitudeTolerance);
}

TEST_F(PulseProcessLoopback, ProcessWithoutStreamHasNoOutputAndCannotBeActivated) {
    EXPECT_EQ(query_->queryGameOutputChannels(kNoSuchProcess), 0u);
    std::unique_ptr<LoopbackClient> client;
    EXPECT_EQ(activate(kNoSuchProcess, client), kNotFound);
    EXPECT_EQ(client, nullptr);
}

TEST_F(PulseProcessLoopback, StopWinsOverCompletedActivation) {
    std::unique_ptr<LoopbackActivation> activation;
    ASSERT_EQ(loopback_->activate(kNoSuchProcess, activation), kOk);
    ASSERT_EQ(activation->waitForCompletion(*stop_, 2500ms), WaitOutcome::Signalled);
    stop_->set();
    EXPECT_EQ(activation->waitForCompletion(*stop_, 2500ms), WaitOutcome::Stop);
}

// The capture thread waits inside its connection's poll; a stop set on another thread must end
// that wait even though the stream never delivers (it was never started).
TEST_F(PulseProcessLoopback, StopFromAnotherThreadEndsAWaitForAQuietStream) {
    Player player(sinkName_, kSurroundMap, {0.5f, 0.5f, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(awaitPlayer(player), 8u);
    std::unique_ptr<LoopbackClient> client;
    ASSERT_EQ(activate(player.processId(), client), kOk);
    ASSERT_EQ(client->initialise(loopbackFormat(8)), kOk);
    ASSERT_EQ(client->setStreamEvent(), kOk);
    std::thread stopper([this] {
        std::this_thread::sleep_for(100ms);
        stop_->set();
    });
    WaitOutcome outcome = WaitOutcome::Signalled;
    // Setting the stream up raised the stream event once.
    while ((outcome = client->waitForStream(*stop_)) == WaitOutcome::Signalled) {
    }
    EXPECT_EQ(outcome, WaitOutcome::Stop);
    stopper.join();
}

TEST_F(PulseProcessLoopback, GameEndingMidCaptureInvalidatesTheStream) {
    Player player(sinkName_, kSurroundMap, {0.5f, 0.5f, 0, 0, 0, 0, 0, 0});
    ASSERT_NE(player.processId(), 0u);
    ASSERT_EQ(awaitPlayer(player), 8u);
    std::unique_ptr<LoopbackClient> client;
    ASSERT_EQ(activate(player.processId(), client), kOk);
    ASSERT_EQ(client->initialise(loopbackFormat(8)), kOk);
    std::vector<float> captured;
    ASSERT_EQ(capture(*client, 8, kRate / 10, captured), kOk);

    player.stop();
    captured.clear();
    // Far more than the player could still deliver: the capture runs until the stream fails.
    EXPECT_EQ(capture(*client, 8, kRate * 60, captured), kDeviceInvalidated);
    EXPECT_EQ(query_->queryGameOutputChannels(player.processId()), 0u);
}

TEST(PulseLoopbackRules, LayoutsFollowTheSinksSpeakers) {
    struct Case {
        const char* sink;
        bool twelve;
        bool eight;
    };
    for (const Case& c :
         {Case{"front-left,front-right", false, false}, Case{"mono", false, false},
          Case{"front-left,front-right,rear-left,rear-right,front-center,lfe", false, true},
          Case{kSinkMap, false, true},
          Case{"front-left,front-right,top-front-left,top-front-right", true, false}}) {
        pa_channel_map map;
        ASSERT_NE(pa_channel_map_parse(&map, c.sink), nullptr) << c.sink;
        EXPECT_EQ(pulse::sinkCarriesLayout(map, 12), c.twelve) << c.sink;
        EXPECT_EQ(pulse::sinkCarriesLayout(map, 8), c.eight) << c.sink;
        EXPECT_TRUE(pulse::sinkCarriesLayout(map, 2)) << c.sink;
    }
}

TEST(PulseLoopbackRules, MonoGamePlaysOnTheFrontOnly) {
    pa_channel_map mono;
    pa_channel_map_init_mono(&mono);
    EXPECT_TRUE(pulse::gamePlaysOn(mono, PA_CHANNEL_POSITION_FRONT_LEFT));
    EXPECT_TRUE(pulse::gamePlaysOn(mono, PA_CHANNEL_POSITION_FRONT_CENTER));
    EXPECT_FALSE(pulse::gamePlaysOn(mono, PA_CHANNEL_POSITION_LFE));
    EXPECT_FALSE(pulse::gamePlaysOn(mono, PA_CHANNEL_POSITION_SIDE_LEFT));
}

TEST(PulseLoopbackRules, ProcessTreeFollowsParents) {
    const auto self = static_cast<std::uint32_t>(getpid());
    const auto parent = static_cast<std::uint32_t>(getppid());
    EXPECT_TRUE(pulse::belongsToProcessTree(self, self));
    EXPECT_TRUE(pulse::belongsToProcessTree(self, parent));
    EXPECT_FALSE(pulse::belongsToProcessTree(parent, self));
    EXPECT_FALSE(pulse::belongsToProcessTree(self, kNoSuchProcess));
    EXPECT_FALSE(pulse::belongsToProcessTree(kNoSuchProcess, self));
}

}  // namespace
}  // namespace sound::platform
