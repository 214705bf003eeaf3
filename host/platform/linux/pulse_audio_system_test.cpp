// The audio system against a live sound server (scripts/start-sound-server): devices the script
// creates, plus null devices each test loads under a name of its own and unloads again, so that
// tests running at the same time on the same server do not disturb one another.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/base/text.h"
#include "host/platform/audio_system.h"
#include "host/platform/testing/sound_server.h"
#include "host/platform/testing/test_environment.h"

namespace sound::platform {
namespace {

using namespace std::chrono_literals;

// 500,000 units of 100 ns make 50 ms. Every client here asks for this buffer duration, which gives
// the 2400 frames that the render padding test expects at 48 kHz.
constexpr std::int64_t k50Ms = 500'000;  // 100 ns units
// The test tone's frequency: a multiple of 10 Hz between 1 and 3 kHz chosen by the process, so
// that it makes whole cycles in the 200 ms analysis window, where a tone that another test
// process plays into the same device at another such frequency cancels out.
const double kToneHz = 1000.0 + 10.0 * (getpid() % 200);
// Half of full scale. toneAmplitude should get back about 0.5 on each channel that carries the
// tone and about 0 on the others, within the 0.02 the tests allow.
constexpr float kToneAmplitude = 0.5f;
// How long a test waits for the server: far above its slowest answer, short enough to fail.
constexpr auto kPatience = 5s;

// The result is both the server name and the description of each null device a test loads, so idOf
// can find that device by its friendly name.
std::string uniqueName(const char* what) {
    return fixtures::uniqueName("qv_pulse_test", what);
}

using fixtures::LoadedModule;

// A 5.1 null sink at 44.1 kHz with its channels in the usual ALSA order, which is not Windows'.
std::string surroundSink(const std::string& name) {
    // The channel map puts rear-left and rear-right before front-center and lfe. The client has to
    // reorder them into the order the surround test checks, where the centre is index 2.
    return "module-null-sink sink_name=" + name +
           " rate=44100 channels=6"
           " channel_map=front-left,front-right,rear-left,rear-right,front-center,lfe"
           " sink_properties=device.description=" +
           name;
}

// One endpoint as list() saw it. name is the friendly name in UTF-8, and it is empty when the
// property store gave none.
struct Listed {
    std::u16string id;
    std::string name;
    DataFlow flow;
    std::uint32_t state;
    std::optional<std::uint32_t> form;
};

// Checks that a call returns S_OK.
#define ASSERT_OK(call) ASSERT_EQ((call), kOk)
// Records a failure but does not leave the enclosing function, so the loops and lambdas below go
// on after one bad call.
#define EXPECT_OK(call) EXPECT_EQ((call), kOk)

// Runs an action when the scope ends, however it ends.
class ScopeExit {
  public:
    // The action runs in the destructor, so it also runs when a failed ASSERT returns early from
    // the test body.
    explicit ScopeExit(std::function<void()> action) : action_(std::move(action)) {}
    // Copying is deleted so that only one object owns the action and it runs once.
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit() { action_(); }

  private:
    std::function<void()> action_;
};

// Each test gets a fresh audio system and enumerator. SetUp first checks that the server answers,
// so the creation calls run only against a live server.
class PulseAudioSystem : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fixtures::soundServerAnswers()) {
            QV_SKIP_UNLESS_REQUIRED(SoundServer,
                                    "no sound server at PULSE_SERVER; run "
                                    "scripts/start-sound-server");
        }
        // enterThread comes before any object is made, in the order the AudioSystem interface sets
        // for every thread.
        system_ = createAudioSystem();
        ASSERT_OK(system_->enterThread());
        ASSERT_OK(system_->createEnumerator(enumerator_));
    }
    void TearDown() override {
        // system_ is null when SetUp skipped before making it. Otherwise leaveThread pairs with
        // the enterThread call.
        if (system_ != nullptr) system_->leaveThread();
    }

    // Walks the collection through the same calls a caller would use: id, flow, state and property
    // store. EXPECT records a failing call and the walk goes on; a null collection gives an empty
    // list.
    std::vector<Listed> list() {
        std::vector<Listed> listed;
        std::unique_ptr<EndpointCollection> collection;
        EXPECT_EQ(enumerator_->enumerateEndpoints(collection), kOk);
        if (collection == nullptr) return listed;
        std::uint32_t count = 0;
        EXPECT_EQ(collection->count(count), kOk);
        for (std::uint32_t index = 0; index < count; ++index) {
            std::unique_ptr<Endpoint> endpoint;
            EXPECT_EQ(collection->item(index, endpoint), kOk);
            Listed item{};
            std::unique_ptr<PropertyStore> store;
            std::optional<std::u16string> name;
            EXPECT_EQ(endpoint->id(item.id), kOk);
            EXPECT_EQ(endpoint->dataFlow(item.flow), kOk);
            EXPECT_EQ(endpoint->state(item.state), kOk);
            EXPECT_EQ(endpoint->openPropertyStore(store), kOk);
            EXPECT_EQ(store->friendlyName(name), kOk);
            EXPECT_EQ(store->formFactor(item.form), kOk);
            // A missing friendly name becomes "". The property store gives none when the device
            // description is empty.
            item.name = name ? toUtf8(*name) : "";
            listed.push_back(item);
        }
        return listed;
    }

    // The id of the endpoint with this friendly name; empty when none is listed.
    std::u16string idOf(const std::string& name) {
        // Lists again on each call, so it sees devices the test loaded after SetUp. The first
        // endpoint with a matching name wins.
        for (const Listed& item : list())
            if (item.name == name) return item.id;
        return {};
    }

    // Returns an empty id when defaultEndpoint fails, for example kNotFound when the server has no
    // default. A comparison with an expected id then fails instead of touching a null endpoint.
    std::u16string defaultId(DataFlow flow, DeviceRole role) {
        std::unique_ptr<Endpoint> endpoint;
        std::u16string id;
        if (enumerator_->defaultEndpoint(flow, role, endpoint) == kOk) endpoint->id(id);
        return id;
    }

    // An initialised, stopped client on the endpoint in its own mix format, or in float with
    // `channels` channels at the mix rate when that is given.
    std::unique_ptr<AudioClient> openClient(const std::u16string& id, std::uint32_t flags,
                                            WaveFormatHeader* format = nullptr,
                                            std::uint32_t channels = 0) {
        std::unique_ptr<Endpoint> endpoint;
        std::unique_ptr<AudioClient> client;
        WaveFormatHeader mix;
        // Only a failed lookup makes this return null. Later failures are recorded by EXPECT, and
        // the client is still returned.
        EXPECT_EQ(enumerator_->endpoint(id, endpoint), kOk);
        if (endpoint == nullptr) return nullptr;
        EXPECT_EQ(endpoint->activateAudioClient(client), kOk);
        EXPECT_EQ(client->mixFormat(mix), kOk);
        // With channels given, the format becomes float at the device rate. For example, the 44.1
        // kHz six-channel sink opened with channels = 2 gives float stereo at 44100 Hz, and the
        // server then mixes between the layouts.
        if (channels != 0) mix = renderFormatFor(SourceFormat{mix.samplesPerSec, channels});
        // Flags are 0 for a plain stream or kStreamFlagLoopback for capture from the sink's
        // monitor. The buffer is 50 ms and the period is 0.
        EXPECT_EQ(client->initialise(flags, k50Ms, 0, mix), kOk);
        // Hands back the format the stream really uses, so the caller writes samples in that
        // layout and at that rate.
        if (format != nullptr) *format = mix;
        return client;
    }

    std::unique_ptr<AudioSystem> system_;
    std::unique_ptr<DeviceEnumerator> enumerator_;
};

// A capture stream under test and the float frames it delivered.
struct Recording {
    // Not owned. It points at a client that the test holds for the whole of playAndCapture.
    AudioClient* client;
    std::uint32_t channels;
    std::vector<float> frames;
};

// Plays a tone on the channels in `toneChannels` (bit per channel) of `output` in its float
// format while every recording collects what it captures, until each holds half a second. The
// test server's null devices may sleep up to their configured 2 s latency before they first
// answer a lower one.
void playAndCapture(AudioClient& output, const WaveFormatHeader& outputFormat,
                    std::uint32_t toneChannels, std::vector<Recording>& recordings) {
    std::unique_ptr<RenderService> render;
    // One capture service per recording, at the same index.
    std::vector<std::unique_ptr<CaptureService>> captures(recordings.size());
    std::uint32_t bufferFrames = 0;
    ASSERT_OK(output.renderService(render));
    ASSERT_OK(output.bufferSize(bufferFrames));
    for (std::size_t i = 0; i < recordings.size(); ++i)
        ASSERT_OK(recordings[i].client->captureService(captures[i]));

    // Radians per frame. For a 2450 Hz tone at 48000 Hz this is 2π·2450/48000, about 0.3207.
    const double step = 2.0 * std::numbers::pi * kToneHz / outputFormat.samplesPerSec;
    // Counts across calls to write, so the phase carries on at each refill. Starting again from
    // zero would put a jump into the tone.
    std::uint64_t toneFrame = 0;
    const auto write = [&] {
        std::uint32_t padding = 0;
        EXPECT_OK(output.currentPadding(padding));
        // Free room in the buffer. For example, 2400 frames with 1000 queued leaves 1400 to write.
        const std::uint32_t frames = bufferFrames - padding;
        std::uint8_t* data = nullptr;
        // When nothing is free or the buffer is refused, this round writes nothing and the loop
        // tries again.
        if (frames == 0 || render->getBuffer(frames, data) != kOk) return;
        auto* samples = reinterpret_cast<float*>(data);
        for (std::uint32_t frame = 0; frame < frames; ++frame, ++toneFrame) {
            const auto value = kToneAmplitude *
                               static_cast<float>(std::sin(step * static_cast<double>(toneFrame)));
            for (std::uint32_t channel = 0; channel < outputFormat.channels; ++channel)
                *samples++ = (toneChannels >> channel & 1u) != 0 ? value : 0.0f;
        }
        EXPECT_OK(render->releaseBuffer(frames, 0));
    };
    const auto drain = [](CaptureService& capture, Recording& recording) {
        std::uint32_t frames = 0;
        // Takes every packet that is ready. A next packet size of 0 ends the loop until the next
        // round.
        while (capture.nextPacketSize(frames) == kOk && frames > 0) {
            const std::uint8_t* data = nullptr;
            std::uint32_t flags = 0;
            EXPECT_OK(capture.getBuffer(data, frames, flags));
            const auto* samples = reinterpret_cast<const float*>(data);
            const std::size_t count = std::size_t{frames} * recording.channels;
            // The data of a silent packet is not read. Zeros of the same length keep the
            // recording's timeline whole, so the last 200 ms still holds the tone.
            if ((flags & kBufferFlagSilent) != 0) {
                recording.frames.insert(recording.frames.end(), count, 0.0f);
            } else {
                recording.frames.insert(recording.frames.end(), samples, samples + count);
            }
            EXPECT_OK(capture.releaseBuffer(frames));
        }
    };
    // Each recording needs half a second of frames at the output rate, for example 24000 frames at
    // 48 kHz. The loopback streams run at that rate.
    const auto complete = [&] {
        for (const Recording& recording : recordings)
            if (recording.frames.size() / recording.channels < outputFormat.samplesPerSec / 2)
                return false;
        return true;
    };

    // Fills the buffer before start, so the stream starts with queued tone rather than an empty
    // buffer.
    write();
    EXPECT_OK(output.start());
    for (Recording& recording : recordings)
        EXPECT_OK(recording.client->start());
    // Bounds the wait. A recording still short at the deadline makes toneAmplitude return -1, so
    // the checks on it fail.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!complete() && std::chrono::steady_clock::now() < deadline) {
        write();
        for (std::size_t i = 0; i < recordings.size(); ++i)
            drain(*captures[i], recordings[i]);
        // The sleep is far below the 50 ms buffer, so each refill comes long before the queue runs
        // dry.
        std::this_thread::sleep_for(4ms);
    }
    for (Recording& recording : recordings)
        EXPECT_OK(recording.client->stop());
    EXPECT_OK(output.stop());
}

// Amplitude of the tone in one channel over the last 200 ms of interleaved frames.
double toneAmplitude(const std::vector<float>& frames, std::uint32_t channels,
                     std::uint32_t channel, std::uint32_t rate) {
    // The window is a fifth of a second: 9600 frames at 48 kHz or 8820 at 44.1 kHz. A tone at a
    // multiple of 10 Hz makes whole cycles in it, for example 2450 Hz × 0.2 s = 490 cycles.
    const std::size_t window = rate / 5;  // 200 ms
    const std::size_t total = frames.size() / channels;
    // No amplitude is negative, so a recording that is too short fails any check against 0.5 or
    // against 0.
    if (total < window) return -1.0;
    double re = 0.0;
    double im = 0.0;
    const double step = 2.0 * std::numbers::pi * kToneHz / rate;
    // Takes one bin of the discrete Fourier transform at kToneHz over the newest frames of the
    // chosen channel, by correlating them with a cosine and a sine.
    for (std::size_t n = 0; n < window; ++n) {
        const double x = frames[(total - window + n) * channels + channel];
        re += x * std::cos(step * static_cast<double>(n));
        im += x * std::sin(step * static_cast<double>(n));
    }
    // For a sine of amplitude A over whole cycles, the magnitude is A·N/2, so 2|X|/N gives back A.
    // A tone at another multiple of 10 Hz sums to zero here.
    return 2.0 * std::hypot(re, im) / static_cast<double>(window);
}

// Expects the devices the start script creates, found by friendly name. Each must be listed with
// its direction and active state, and with the form factor that formFactorFor maps from the device
// properties, or none.
TEST_F(PulseAudioSystem, ListsSinksThenSourcesWithoutMonitors) {
    const std::vector<Listed> listed = list();
    struct Expected {
        const char* name;
        DataFlow flow;
        std::optional<std::uint32_t> form;
    };
    const Expected expected[] = {
        {"Virtual Cable", DataFlow::Render, std::nullopt},
        {"Headphones", DataFlow::Render, 3},
        {"Microphone feed", DataFlow::Render, std::nullopt},
        {"Microphone", DataFlow::Capture, 4},
    };
    for (const Expected& e : expected) {
        const auto found = std::find_if(listed.begin(), listed.end(),
                                        [&](const Listed& item) { return item.name == e.name; });
        ASSERT_NE(found, listed.end()) << e.name;
        EXPECT_EQ(found->flow, e.flow) << e.name;
        EXPECT_EQ(found->state, kDeviceStateActive) << e.name;
        EXPECT_EQ(found->form, e.form) << e.name;

        // The id opens the same endpoint again.
        std::unique_ptr<Endpoint> endpoint;
        std::u16string id;
        DataFlow flow{};
        // Looking the endpoint up again by its listed id must give the same id and direction. This
        // checks that endpointId and parseEndpointId round-trip.
        ASSERT_OK(enumerator_->endpoint(found->id, endpoint));
        ASSERT_OK(endpoint->id(id));
        ASSERT_OK(endpoint->dataFlow(flow));
        EXPECT_EQ(id, found->id);
        EXPECT_EQ(flow, e.flow);
    }
    // Once a capture endpoint has appeared, no render endpoint may follow. This is the order in
    // which listDevices queries sinks and then sources.
    bool sawCapture = false;
    for (const Listed& item : listed) {
        // The check relies on the server's "Monitor of " prefix in monitor descriptions. Any such
        // name means a monitor got past onSource.
        EXPECT_EQ(item.name.rfind("Monitor of ", 0), std::string::npos) << item.name;
        if (item.flow == DataFlow::Capture) sawCapture = true;
        EXPECT_FALSE(sawCapture && item.flow == DataFlow::Render) << item.name << " after sources";
    }
}

// Expects the start script to have made Headphones and Microphone the server defaults. Each of the
// three roles must report those same two ids.
TEST_F(PulseAudioSystem, ServerDefaultsServeEveryRole) {
    const std::u16string headphones = idOf("Headphones");
    const std::u16string microphone = idOf("Microphone");
    for (const DeviceRole role :
         {DeviceRole::Console, DeviceRole::Multimedia, DeviceRole::Communications}) {
        EXPECT_EQ(defaultId(DataFlow::Render, role), headphones);
        EXPECT_EQ(defaultId(DataFlow::Capture, role), microphone);
    }
}

// Uses its own null devices, so the defaults it moves point at devices no other test is using.
TEST_F(PulseAudioSystem, SettingTheDefaultMovesEveryRole) {
    const std::string sinkName = uniqueName("sink");
    const std::string sourceName = uniqueName("source");
    LoadedModule sink("module-null-sink sink_name=" + sinkName +
                      " sink_properties=device.description=" + sinkName);
    LoadedModule source("module-null-source source_name=" + sourceName +
                        " description=" + sourceName);
    ASSERT_TRUE(sink.loaded() && source.loaded());
    std::unique_ptr<PolicyConfig> policy;
    ASSERT_OK(system_->createPolicyConfig(policy));

    struct Case {
        DataFlow flow;
        std::u16string target;
    };
    // idOf runs as the list is built, after both modules have loaded.
    for (const Case& c :
         {Case{DataFlow::Render, idOf(sinkName)}, Case{DataFlow::Capture, idOf(sourceName)}}) {
        ASSERT_FALSE(c.target.empty());
        const std::u16string previous = defaultId(c.flow, DeviceRole::Multimedia);
        ASSERT_FALSE(previous.empty());
        // Put the old default back however the checks below end.
        const ScopeExit restore([&] { policy->setDefaultEndpoint(previous, DeviceRole::Console); });

        // Sets the default through Communications only, then expects all three roles to report the
        // new device.
        ASSERT_OK(policy->setDefaultEndpoint(c.target, DeviceRole::Communications));
        for (const DeviceRole role :
             {DeviceRole::Console, DeviceRole::Multimedia, DeviceRole::Communications})
            EXPECT_EQ(defaultId(c.flow, role), c.target);
        // Restores the default here so it can be checked. The restore in ScopeExit then sets the
        // same default again.
        ASSERT_OK(policy->setDefaultEndpoint(previous, DeviceRole::Console));
        EXPECT_EQ(defaultId(c.flow, DeviceRole::Multimedia), previous);
    }
}

TEST_F(PulseAudioSystem, UnknownIdsAreNotFound) {
    std::unique_ptr<PolicyConfig> policy;
    ASSERT_OK(system_->createPolicyConfig(policy));
    // An unknown sink name, a monitor source (onSource skips monitors), an id outside the
    // sink/source form, and an empty id. Each must be kNotFound both for lookup and for setting
    // the default, since setDefaultEndpoint looks the id up first.
    for (const char16_t* id : {u"sink:no_such_sink_here", u"source:headphones.monitor",
                               u"{0.0.0.00000000}.{00000000-0000}", u""}) {
        std::unique_ptr<Endpoint> endpoint;
        EXPECT_EQ(enumerator_->endpoint(id, endpoint), kNotFound);
        EXPECT_EQ(endpoint, nullptr);
        EXPECT_EQ(policy->setDefaultEndpoint(id, DeviceRole::Multimedia), kNotFound);
    }
}

TEST_F(PulseAudioSystem, MixFormatIsFloatAtTheDeviceRateWithItsSpeakers) {
    const std::string name = uniqueName("surround");
    const LoadedModule sink(surroundSink(name));
    ASSERT_TRUE(sink.loaded());
    struct Case {
        std::u16string id;
        std::uint32_t rate;
        std::uint16_t channels;
        std::uint32_t mask;
    };
    for (const Case& c :
         {Case{idOf("Headphones"), 48000, 2, 0x3}, Case{idOf(name), 44100, 6, 0x3F}}) {
        std::unique_ptr<Endpoint> endpoint;
        std::unique_ptr<AudioClient> client;
        WaveFormatHeader format;
        ASSERT_OK(enumerator_->endpoint(c.id, endpoint));
        ASSERT_OK(endpoint->activateAudioClient(client));
        ASSERT_OK(client->mixFormat(format));
        EXPECT_EQ(format.formatTag, kWaveFormatExtensible);
        EXPECT_EQ(format.subFormat, kSubFormatFloat);
        EXPECT_EQ(format.bitsPerSample, 32);
        EXPECT_EQ(format.samplesPerSec, c.rate);
        EXPECT_EQ(format.channels, c.channels);
        EXPECT_EQ(format.channelMask, c.mask);
        // Four bytes per float sample, so the six-channel sink's block is 6 × 4 = 24 bytes.
        EXPECT_EQ(format.blockAlign, c.channels * 4);
    }
}

TEST_F(PulseAudioSystem, LoopbackCaptureHearsWhatIsPlayedIntoTheSink) {
    const std::u16string headphones = idOf("Headphones");
    WaveFormatHeader format;
    auto output = openClient(headphones, 0, &format);
    auto loopback = openClient(headphones, kStreamFlagLoopback);
    ASSERT_TRUE(output && loopback);
    // Two channels match the Headphones mix format that the mix format test expects.
    std::vector<Recording> recordings{{loopback.get(), 2, {}}};
    playAndCapture(*output, format, 0x3, recordings);
    for (std::uint32_t channel = 0; channel < 2; ++channel)
        EXPECT_NEAR(toneAmplitude(recordings[0].frames, 2, channel, format.samplesPerSec),
                    kToneAmplitude,
                    0.02)  // 16-bit sink and other players' sound
            << channel;
}

TEST_F(PulseAudioSystem, DirectCaptureHearsTheMicrophone) {
    WaveFormatHeader format;
    // Plays into Microphone feed and captures from Microphone. This expects the start script to
    // route the one into the other.
    auto feed = openClient(idOf("Microphone feed"), 0, &format);
    auto microphone = openClient(idOf("Microphone"), 0);
    ASSERT_TRUE(feed && microphone);
    std::vector<Recording> recordings{{microphone.get(), 2, {}}};
    playAndCapture(*feed, format, 0x3, recordings);
    for (std::uint32_t channel = 0; channel < 2; ++channel)
        EXPECT_NEAR(toneAmplitude(recordings[0].frames, 2, channel, format.samplesPerSec),
                    kToneAmplitude,
                    0.02)  // 16-bit devices and other players' sound
            << channel;
}

TEST_F(PulseAudioSystem, UiAndEngineThreadsShareOneSystem) {
    // The UI thread keeps listing devices on its own objects while this thread streams.
    std::atomic<bool> streaming{true};
    // The thread makes its own enumerator each round on the shared system_. A failed ASSERT in
    // this lambda only ends the lambda, and its loop with it.
    std::thread ui([&] {
        while (streaming) {
            std::unique_ptr<DeviceEnumerator> enumerator;
            std::unique_ptr<EndpointCollection> endpoints;
            std::uint32_t count = 0;
            ASSERT_OK(system_->createEnumerator(enumerator));
            ASSERT_OK(enumerator->enumerateEndpoints(endpoints));
            ASSERT_OK(endpoints->count(count));
            EXPECT_GE(count, 4u);
            // Back to back, but not a spin that takes a core from the streaming thread on a busy
            // machine: gaps in the tone would be a scheduling fault, not the one tested here.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const std::u16string cable = idOf("Virtual Cable");
    WaveFormatHeader format;
    auto output = openClient(cable, 0, &format);
    auto loopback = openClient(cable, kStreamFlagLoopback);
    std::vector<Recording> recordings{{loopback.get(), 2, {}}};
    // Plays on channel 0 only. A quiet channel 1 shows that the channels were not swapped or mixed
    // together. When a client failed to open, the recording stays empty and the checks below fail.
    if (output && loopback) playAndCapture(*output, format, 0x1, recordings);
    // Stops the listing loop before the join, so ui.join() does not wait forever.
    streaming = false;
    ui.join();
    EXPECT_NEAR(toneAmplitude(recordings[0].frames, 2, 0, format.samplesPerSec), kToneAmplitude,
                0.02);  // 16-bit sink and other players' sound
    EXPECT_NEAR(toneAmplitude(recordings[0].frames, 2, 1, format.samplesPerSec), 0.0, 0.02);
}

TEST_F(PulseAudioSystem, SurroundChannelsKeepTheirSpeakers) {
    // The sink orders its channels unlike Windows. A tone on the centre must come back on the
    // centre alone, and a stereo capture must hear it in the middle (a misplaced rear channel
    // would land on one side only).
    const std::string name = uniqueName("surround");
    const LoadedModule sink(surroundSink(name));
    ASSERT_TRUE(sink.loaded());
    const std::u16string id = idOf(name);
    WaveFormatHeader format;
    auto output = openClient(id, 0, &format);
    auto loopback = openClient(id, kStreamFlagLoopback);
    auto stereoLoopback = openClient(id, kStreamFlagLoopback, nullptr, 2);
    ASSERT_TRUE(output && loopback && stereoLoopback);
    // The centre is index 2 in the order the client presents, but index 4 in the sink's own
    // channel map.
    constexpr std::uint32_t kCentre = 2;  // FL FR FC LFE BL BR in Windows order
    std::vector<Recording> recordings{{loopback.get(), 6, {}}, {stereoLoopback.get(), 2, {}}};
    // 1u << 2 = 0x4, so only the centre carries the tone.
    playAndCapture(*output, format, 1u << kCentre, recordings);
    for (std::uint32_t channel = 0; channel < 6; ++channel)
        EXPECT_NEAR(toneAmplitude(recordings[0].frames, 6, channel, 44100),
                    channel == kCentre ? kToneAmplitude : 0.0f, 0.02)
            << channel;
    // The stereo loopback must hear the centre equally on both sides.
    const double left = toneAmplitude(recordings[1].frames, 2, 0, 44100);
    const double right = toneAmplitude(recordings[1].frames, 2, 1, 44100);
    EXPECT_GT(left, 0.1);  // the server's downmix gain for the centre is its own choice
    EXPECT_NEAR(left, right, 0.02);
}

TEST_F(PulseAudioSystem, RenderPaddingCountsQueuedFramesWithinTheBuffer) {
    WaveFormatHeader format;
    auto output = openClient(idOf("Virtual Cable"), 0, &format);
    ASSERT_TRUE(output);
    std::uint32_t bufferFrames = 0;
    std::uint32_t padding = 99;
    ASSERT_OK(output->bufferSize(bufferFrames));
    // 0.05 s × 48000 Hz = 2400 frames.
    EXPECT_EQ(bufferFrames, 2400u);  // 50 ms at 48 kHz
    // The server keeps part of the buffer in the device, which counts as queued.
    std::uint32_t resting = 0;
    ASSERT_OK(output->currentPadding(resting));
    EXPECT_LE(resting, bufferFrames / 2);

    std::unique_ptr<RenderService> render;
    std::uint8_t* data = nullptr;
    ASSERT_OK(output->renderService(render));
    ASSERT_OK(render->getBuffer(1000, data));
    // A second getBuffer before the first is released is refused. The same holds for a second
    // release after a release.
    EXPECT_EQ(render->getBuffer(1000, data), kOutOfOrder);
    ASSERT_OK(render->releaseBuffer(1000, kBufferFlagSilent));
    EXPECT_EQ(render->releaseBuffer(1000, 0), kOutOfOrder);
    ASSERT_OK(output->currentPadding(padding));
    // The stream is stopped, so the queue grows by exactly the 1000 frames just released.
    EXPECT_EQ(padding, resting + 1000);  // stopped: nothing is played
    // One frame more than the free room is too large. For example, with 1200 resting frames the
    // queue holds 2200, which leaves 200 free, so asking for 201 fails.
    EXPECT_EQ(render->getBuffer(bufferFrames - padding + 1, data), kBufferTooLarge);
    ASSERT_OK(render->getBuffer(bufferFrames - padding, data));
    EXPECT_EQ(render->releaseBuffer(bufferFrames, 0), kInvalidSize)
        << "more than was asked for (AUDCLNT_E_INVALID_SIZE)";
    // Releasing 0 frames ends the pending getBuffer and queues nothing.
    ASSERT_OK(render->releaseBuffer(0, 0));

    // Playing drains the queue, and nothing stays queued once it ran dry.
    ASSERT_OK(output->start());
    // A second start is refused, and a second stop returns kFalse, as the Windows audio client
    // does.
    EXPECT_EQ(output->start(), kNotStopped);
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // Polls until the queue has been played out or the wait runs out.
    while (padding > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
        ASSERT_OK(output->currentPadding(padding));
    }
    EXPECT_EQ(padding, 0u);
    ASSERT_OK(output->stop());
    EXPECT_EQ(output->stop(), kFalse);
}

TEST_F(PulseAudioSystem, CapturePaddingAndPacketsFollowWhatArrives) {
    auto input = openClient(idOf("Microphone"), 0);
    ASSERT_TRUE(input);
    std::uint32_t bufferFrames = 0;
    // The sentinel value 99 shows whether each call really wrote its output.
    std::uint32_t padding = 99;
    std::uint32_t frames = 99;
    std::uint32_t flags = 99;
    const std::uint8_t* data = nullptr;
    std::unique_ptr<CaptureService> capture;
    ASSERT_OK(input->bufferSize(bufferFrames));
    ASSERT_OK(input->captureService(capture));

    // Stopped: nothing arrives.
    ASSERT_OK(input->currentPadding(padding));
    ASSERT_OK(capture->nextPacketSize(frames));
    EXPECT_EQ(padding, 0u);
    EXPECT_EQ(frames, 0u);
    // An empty capture gives kBufferEmpty and sets frames to 0. A release with no packet taken is
    // out of order.
    EXPECT_EQ(capture->getBuffer(data, frames, flags), kBufferEmpty);
    EXPECT_EQ(frames, 0u);
    EXPECT_EQ(capture->releaseBuffer(0), kOutOfOrder);

    ASSERT_OK(input->start());
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // Polls until the first packet arrives after start.
    while (frames == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
        ASSERT_OK(capture->nextPacketSize(frames));
    }
    ASSERT_GT(frames, 0u);
    ASSERT_OK(input->currentPadding(padding));
    // The whole queue holds at least the next packet and never more than the buffer.
    EXPECT_GE(padding, frames);
    EXPECT_LE(padding, bufferFrames);
    const std::uint32_t next = frames;
    ASSERT_OK(capture->getBuffer(data, frames, flags));
    EXPECT_EQ(frames, next);
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(capture->releaseBuffer(frames - 1), kInvalidSize)
        << "a packet is released whole or not at all (AUDCLNT_E_INVALID_SIZE)";
    // Releasing 0 keeps the packet, so the next getBuffer hands out the same frames again.
    ASSERT_OK(capture->releaseBuffer(0));  // kept for the next call
    std::uint32_t again = 0;
    ASSERT_OK(capture->getBuffer(data, again, flags));
    EXPECT_EQ(again, frames);
    ASSERT_OK(capture->releaseBuffer(again));
    ASSERT_OK(input->stop());
}

TEST_F(PulseAudioSystem, ClientMisuseGetsWindowsCodes) {
    std::unique_ptr<Endpoint> microphone;
    std::unique_ptr<AudioClient> client;
    std::unique_ptr<RenderService> render;
    std::unique_ptr<CaptureService> capture;
    WaveFormatHeader format;
    std::uint32_t frames = 0;
    ASSERT_OK(enumerator_->endpoint(idOf("Microphone"), microphone));
    ASSERT_OK(microphone->activateAudioClient(client));
    ASSERT_OK(client->mixFormat(format));
    EXPECT_EQ(client->bufferSize(frames), kNotInitialised);
    EXPECT_EQ(client->currentPadding(frames), kNotInitialised);
    EXPECT_EQ(client->start(), kNotInitialised);
    EXPECT_EQ(client->captureService(capture), kNotInitialised);
    // Loopback needs a render endpoint, and Microphone is a capture endpoint.
    EXPECT_EQ(client->initialise(kStreamFlagLoopback, k50Ms, 0, format), kWrongEndpointType);
    WaveFormatHeader adpcm = format;
    // A format tag other than the mix format's is refused before the stream is made.
    adpcm.formatTag = 2;
    EXPECT_EQ(client->initialise(0, k50Ms, 0, adpcm), kUnsupportedFormat);
    ASSERT_OK(client->initialise(0, k50Ms, 0, format));
    EXPECT_EQ(client->initialise(0, k50Ms, 0, format), kAlreadyInitialised);
    // A capture client has no render service.
    EXPECT_EQ(client->renderService(render), kWrongEndpointType);

    // A loopback stream is a capture stream.
    auto loopback = openClient(idOf("Virtual Cable"), kStreamFlagLoopback);
    ASSERT_TRUE(loopback);
    EXPECT_EQ(loopback->renderService(render), kWrongEndpointType);
    EXPECT_OK(loopback->captureService(capture));
}

TEST_F(PulseAudioSystem, RemovedDevicesInvalidateRunningStreams) {
    const std::string sinkName = uniqueName("unplugged_sink");
    const std::string sourceName = uniqueName("unplugged_source");
    LoadedModule sink("module-null-sink sink_name=" + sinkName +
                      " sink_properties=device.description=" + sinkName);
    LoadedModule source("module-null-source source_name=" + sourceName +
                        " description=" + sourceName);
    ASSERT_TRUE(sink.loaded() && source.loaded());
    auto output = openClient(idOf(sinkName), 0);
    auto loopback = openClient(idOf(sinkName), kStreamFlagLoopback);
    auto input = openClient(idOf(sourceName), 0);
    ASSERT_TRUE(output && loopback && input);
    std::unique_ptr<RenderService> render;
    std::unique_ptr<CaptureService> loopbackPackets;
    std::unique_ptr<CaptureService> inputPackets;
    ASSERT_OK(output->renderService(render));
    ASSERT_OK(loopback->captureService(loopbackPackets));
    ASSERT_OK(input->captureService(inputPackets));
    for (AudioClient* client : {output.get(), loopback.get(), input.get()})
        ASSERT_OK(client->start());
    // Lets all three streams run for 50 ms before their devices go away.
    std::this_thread::sleep_for(50ms);

    sink.unload();
    source.unload();
    // The server tells the streams a moment later; each client then fails every call.
    for (AudioClient* client : {output.get(), loopback.get(), input.get()}) {
        std::uint32_t padding = 0;
        HResult hr = kOk;
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        // Polls each client until it stops returning kOk, then expects the invalidated code and
        // not some other failure.
        while ((hr = client->currentPadding(padding)) == kOk &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        EXPECT_EQ(hr, kDeviceInvalidated);
    }
    std::uint32_t frames = 0;
    std::uint32_t flags = 0;
    std::uint8_t* out = nullptr;
    const std::uint8_t* in = nullptr;
    EXPECT_EQ(render->getBuffer(1, out), kDeviceInvalidated);
    for (CaptureService* packets : {loopbackPackets.get(), inputPackets.get()}) {
        EXPECT_EQ(packets->nextPacketSize(frames), kDeviceInvalidated);
        EXPECT_EQ(packets->getBuffer(in, frames, flags), kDeviceInvalidated);
    }
    // Stop also reports the loss of the device rather than succeeding.
    EXPECT_EQ(output->stop(), kDeviceInvalidated);
}

// No server at the configured address: every way in says the service is not running, and no
// server is spawned instead.
TEST(PulseAudioSystemWithoutServer, ReportsTheServiceNotRunning) {
    // Keeps the old address, or its absence, so that ScopeExit can put the environment back for
    // later tests in the process.
    const char* configured = std::getenv("PULSE_SERVER");
    const std::optional<std::string> previous =
        configured != nullptr ? std::optional<std::string>(configured) : std::nullopt;
    const ScopeExit restore([&] {
        if (previous) {
            setenv("PULSE_SERVER", previous->c_str(), 1);
        } else {
            unsetenv("PULSE_SERVER");
        }
    });
    // The client library reads PULSE_SERVER. No server listens at this path.
    setenv("PULSE_SERVER", "unix:/nonexistent/quorvane-test/native", 1);

    // A new system whose shared connection is made for the first time here, against the address
    // just set.
    const auto system = createAudioSystem();
    std::unique_ptr<DeviceEnumerator> enumerator;
    std::unique_ptr<PolicyConfig> policy;
    EXPECT_EQ(system->createEnumerator(enumerator), kServiceNotRunning);
    EXPECT_EQ(system->createPolicyConfig(policy), kServiceNotRunning);
    // On failure the out-parameters are left null.
    EXPECT_EQ(enumerator, nullptr);
    EXPECT_EQ(policy, nullptr);
}

}  // namespace
}  // namespace sound::platform
