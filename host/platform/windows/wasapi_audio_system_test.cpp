// The Windows audio system against real endpoints. Under Wine these are the sinks and sources of
// the private test sound server (scripts/start-sound-server): playback "Virtual Cable",
// "Headphones" and "Microphone feed", recording "Microphone" (fed by "Microphone feed").

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/base/formats.h"
#include "host/base/text.h"
#include "host/platform/audio_system.h"
#include "host/platform/testing/test_environment.h"

namespace sound::platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double kPi = 3.141592653589793;
constexpr double kServerRate = 48000.0;            // Hz, every device of the test server
// 50 ms × 10,000 units per millisecond = 500,000.
constexpr std::int64_t kFiftyMs = 500000;          // in units of 100 ns
constexpr std::uint32_t kKnownCaptureFlags = 0x7;  // discontinuity, silent, timestamp error
// The server's monitors start delivering only after a few hundred milliseconds; this bounds the
// wait for a condition, it is not a speed requirement.
constexpr auto kPatience = 5s;

// One endpoint as read once in SetUp; the tests compare against this snapshot instead of querying
// again.
struct Listed {
    std::string id;
    std::string name;  // empty when the endpoint has none
    std::uint32_t state = 0;
    DataFlow flow = DataFlow::Render;
    std::optional<std::uint32_t> form;
};

// EXPECT rather than ASSERT, so a failing property is reported but the rest is still read. A
// missing store leaves name empty and form unset.
Listed describe(Endpoint& endpoint) {
    Listed listed;
    std::u16string id;
    EXPECT_EQ(endpoint.id(id), kOk);
    listed.id = toUtf8(id);
    EXPECT_EQ(endpoint.state(listed.state), kOk);
    EXPECT_EQ(endpoint.dataFlow(listed.flow), kOk);
    std::unique_ptr<PropertyStore> store;
    EXPECT_EQ(endpoint.openPropertyStore(store), kOk);
    if (store) {
        std::optional<std::u16string> name;
        EXPECT_EQ(store->friendlyName(name), kOk);
        if (name) listed.name = toUtf8(*name);
        EXPECT_EQ(store->formFactor(listed.form), kOk);
    }
    return listed;
}

// An endpoint that fails to open is skipped, so `all` may hold fewer entries than `count`.
std::vector<Listed> listAll(DeviceEnumerator& enumerator) {
    std::vector<Listed> all;
    std::unique_ptr<EndpointCollection> endpoints;
    EXPECT_EQ(enumerator.enumerateEndpoints(endpoints), kOk);
    if (!endpoints) return all;
    std::uint32_t count = 0;
    EXPECT_EQ(endpoints->count(count), kOk);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<Endpoint> endpoint;
        EXPECT_EQ(endpoints->item(i, endpoint), kOk);
        if (endpoint) all.push_back(describe(*endpoint));
    }
    return all;
}

// Interleaved stereo 32-bit float, the format of renderFormatFor and of the server's mix format.
struct StereoTone {
    // Frequency in Hz; each sample's phase is taken against kServerRate, whatever rate the stream
    // was opened at.
    double hz;
    float amplitude;
    // Kept across calls, so successive fills continue the wave without a phase jump at each buffer
    // edge.
    std::uint64_t frame = 0;

    // Each frame is 8 bytes: the same 4-byte float written to the left and then the right channel.
    void fill(std::uint8_t* data, std::uint32_t frames) {
        for (std::uint32_t i = 0; i < frames; ++i, ++frame) {
            const double phase = 2.0 * kPi * hz * static_cast<double>(frame) / kServerRate;
            const float sample = amplitude * static_cast<float>(std::sin(phase));
            std::memcpy(data + i * 8, &sample, 4);
            std::memcpy(data + i * 8 + 4, &sample, 4);
        }
    }
};

// Amplitude of the left channel's component at `hz` over the last `frames` frames (naive DFT).
double toneAmplitude(const std::vector<float>& stereo, double hz, std::size_t frames) {
    // Requires at least `frames` stereo frames in `stereo`, or this unsigned subtraction wraps;
    // the caller checks this before calling.
    const std::size_t first = stereo.size() / 2 - frames;
    double re = 0.0, im = 0.0;
    for (std::size_t n = 0; n < frames; ++n) {
        const double phase = 2.0 * kPi * hz * static_cast<double>(n) / kServerRate;
        re += stereo[2 * (first + n)] * std::cos(phase);
        im += stereo[2 * (first + n)] * std::sin(phase);
    }
    // For a sine of amplitude A that fills whole cycles, the summed magnitude is A·N/2, so 2/N
    // recovers A. With 1730 Hz over 4800 frames at 48 kHz, the window is 0.1 s and holds exactly
    // 173 cycles.
    return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(frames);
}

// One thread in COM, an enumerator, and the test server's endpoints found by name. Skips when
// the server's endpoints are missing, unless the run requires the sound server.
class WasapiAudioSystem : public ::testing::Test {
  protected:
    // ASSERT failures return from SetUp and fail the test. missingServer skips instead when a
    // server endpoint is absent and the run does not require the server.
    void SetUp() override {
        system_ = createAudioSystem();
        ASSERT_EQ(system_->enterThread(), kOk);
        // Set only after a successful enter, so TearDown never leaves COM that this thread did not
        // enter.
        entered_ = true;
        ASSERT_EQ(system_->createEnumerator(enumerator_), kOk);
        listed_ = listAll(*enumerator_);
        // Wine remembers endpoints it once saw and lists them as not present while the server
        // is away, so only active ones show that it answers.
        for (const char* name : {"Virtual Cable", "Headphones", "Microphone feed"})
            if (!isActive(name, DataFlow::Render)) return missingServer(name);
        if (!isActive("Microphone", DataFlow::Capture)) return missingServer("Microphone");
    }

    // Clients and services made in a test body are locals, already destroyed before this runs; the
    // enumerator is the last COM object left.
    void TearDown() override {
        // Every COM object goes before the thread leaves COM.
        enumerator_.reset();
        if (entered_) system_->leaveThread();
    }

    // QV_SKIP_UNLESS_REQUIRED skips the test unless the run demands SoundServer, in which case the
    // missing endpoint becomes a failure.
    void missingServer(const char* name) {
        QV_SKIP_UNLESS_REQUIRED(SoundServer,
                                "no active endpoint \""
                                    << name
                                    << "\": the test sound server is not reachable (eval "
                                       "\"$(scripts/start-sound-server)\")");
    }

    // Returns the first entry matching both name and direction, or null.
    const Listed* find(const std::string& name, DataFlow flow) const {
        for (const Listed& listed : listed_)
            if (listed.name == name && listed.flow == flow) return &listed;
        return nullptr;
    }

    // Only kDeviceStateActive counts, because remembered but absent endpoints still appear in the
    // listing.
    bool isActive(const std::string& name, DataFlow flow) const {
        const Listed* listed = find(name, flow);
        return listed != nullptr && listed->state == kDeviceStateActive;
    }

    // Reopens the endpoint through its id rather than reusing an object from the listing, so this
    // path is exercised too. Returns null if the name is not listed.
    std::unique_ptr<Endpoint> open(const std::string& name, DataFlow flow) {
        std::unique_ptr<Endpoint> endpoint;
        const Listed* listed = find(name, flow);
        if (listed != nullptr) {
            EXPECT_EQ(enumerator_->endpoint(toUtf16(listed->id), endpoint), kOk);
        }
        return endpoint;
    }

    // Null when the endpoint is missing or activation fails; callers assert on it before use.
    std::unique_ptr<AudioClient> client(const std::string& name, DataFlow flow) {
        std::unique_ptr<AudioClient> audioClient;
        if (auto endpoint = open(name, flow)) {
            EXPECT_EQ(endpoint->activateAudioClient(audioClient), kOk);
        }
        return audioClient;
    }

    std::unique_ptr<AudioSystem> system_;
    bool entered_ = false;
    std::unique_ptr<DeviceEnumerator> enumerator_;
    std::vector<Listed> listed_;
};

// Covers every listed endpoint in any state, not only the test server's.
TEST_F(WasapiAudioSystem, ListsTheServerDevicesWithNamesStatesAndDirections) {
    std::set<std::string> ids;
    for (const Listed& listed : listed_) {
        SCOPED_TRACE(listed.name);
        EXPECT_TRUE(ids.insert(listed.id).second) << "ids are unique";
        EXPECT_FALSE(listed.name.empty());
        EXPECT_THAT(listed.state, ::testing::AnyOf(kDeviceStateActive, kDeviceStateDisabled,
                                                   kDeviceStateNotPresent, kDeviceStateUnplugged));
        ASSERT_TRUE(listed.form.has_value());
        EXPECT_LE(*listed.form, 10u) << "a form factor from 0 to 10";
        // The direction read through the endpoint interface agrees with the one in the id.
        EXPECT_EQ(listed.id.rfind(listed.flow == DataFlow::Render ? "{0.0.0." : "{0.0.1.", 0), 0u)
            << listed.id;
    }
    // find cannot return null here, because SetUp returns early unless "Microphone" is an active
    // capture endpoint.
    EXPECT_EQ(find("Microphone", DataFlow::Capture)->form, 4u) << "microphone";
}

// ASSERT stops at the first id that fails to open, since describe would otherwise dereference a
// null endpoint.
TEST_F(WasapiAudioSystem, EveryListedEndpointOpensByItsId) {
    for (const Listed& listed : listed_) {
        std::unique_ptr<Endpoint> endpoint;
        ASSERT_EQ(enumerator_->endpoint(toUtf16(listed.id), endpoint), kOk) << listed.id;
        const Listed again = describe(*endpoint);
        EXPECT_EQ(again.id, listed.id);
        EXPECT_EQ(again.name, listed.name);
        EXPECT_EQ(again.flow, listed.flow);
    }
}

TEST_F(WasapiAudioSystem, UnknownIdIsRefusedWithTheSystemCode) {
    // Both a well-formed id that matches nothing and an empty id must fail.
    for (const char16_t* id : {u"{0.0.0.00000000}.{00000000-0000-0000-0000-000000000000}", u""}) {
        std::unique_ptr<Endpoint> endpoint;
        // Windows answers ELEMENT_NOT_FOUND, Wine E_INVALIDARG; either passes through unchanged.
        EXPECT_THAT(enumerator_->endpoint(id, endpoint), ::testing::AnyOf(kNotFound, kInvalidArg));
        EXPECT_EQ(endpoint, nullptr);
    }
}

// Any role failing or returning an inactive endpoint fails the test.
TEST_F(WasapiAudioSystem, EachDirectionHasOneActiveDefaultForEveryRole) {
    for (DataFlow flow : {DataFlow::Render, DataFlow::Capture}) {
        std::set<std::string> defaults;
        for (DeviceRole role :
             {DeviceRole::Console, DeviceRole::Multimedia, DeviceRole::Communications}) {
            std::unique_ptr<Endpoint> endpoint;
            ASSERT_EQ(enumerator_->defaultEndpoint(flow, role, endpoint), kOk);
            const Listed listed = describe(*endpoint);
            EXPECT_EQ(listed.flow, flow);
            EXPECT_EQ(listed.state, kDeviceStateActive);
            defaults.insert(listed.id);
        }
        // The server has one default per direction, so every role shares it.
        ASSERT_EQ(defaults.size(), 1u);
        // The shared default must also appear in the full listing.
        bool inListing = false;
        for (const Listed& listed : listed_)
            inListing = inListing || listed.id == *defaults.begin();
        EXPECT_TRUE(inListing);
    }
}

// The values follow from each other: 2 channels × 4 bytes give blockAlign 8; 48,000 × 8 gives
// 384,000 bytes per second; extraSize 22 is the extensible extension.
TEST_F(WasapiAudioSystem, MixFormatIsTheServersFloatStereoByteForByte) {
    auto headphones = client("Headphones", DataFlow::Render);
    ASSERT_NE(headphones, nullptr);
    WaveFormatHeader mix;
    ASSERT_EQ(headphones->mixFormat(mix), kOk);
    EXPECT_EQ(mix.formatTag, kWaveFormatExtensible);
    EXPECT_EQ(mix.channels, 2);
    EXPECT_EQ(mix.samplesPerSec, 48000u);
    EXPECT_EQ(mix.avgBytesPerSec, 384000u);
    EXPECT_EQ(mix.blockAlign, 8);
    EXPECT_EQ(mix.bitsPerSample, 32);
    EXPECT_EQ(mix.extraSize, 22);
    EXPECT_EQ(mix.validBits, 32);
    EXPECT_EQ(mix.channelMask, 0x3u);  // front left, front right
    EXPECT_EQ(mix.subFormat, kSubFormatFloat);
    EXPECT_EQ(readWaveFormat(mix), (SourceFormat{48000, 2, 32, true, 0x3}));
}

// After the whole buffer is filled and released, padding equals the buffer size. Once started,
// padding drains to 0, because nothing more is written.
TEST_F(WasapiAudioSystem, RendersAToneToHeadphonesAndThePaddingDrains) {
    auto headphones = client("Headphones", DataFlow::Render);
    ASSERT_NE(headphones, nullptr);
    // A 44.1 kHz source on a 48 kHz device: the system converts the rate.
    ASSERT_EQ(headphones->initialise(kStreamFlagAutoConvertPcm | kStreamFlagSrcDefaultQuality,
                                     kFiftyMs, 0, renderFormatFor(SourceFormat{44100, 2, 16})),
              kOk);
    std::uint32_t bufferFrames = 0;
    ASSERT_EQ(headphones->bufferSize(bufferFrames), kOk);
    // 44,100 × 0.05 s = 2,205 frames.
    EXPECT_GE(bufferFrames, 2205u) << "at least 50 ms at 44.1 kHz";
    std::unique_ptr<RenderService> render;
    ASSERT_EQ(headphones->renderService(render), kOk);

    std::uint8_t* data = nullptr;
    ASSERT_EQ(render->getBuffer(bufferFrames, data), kOk);
    ASSERT_NE(data, nullptr);
    StereoTone{440.0, 0.25f}.fill(data, bufferFrames);
    ASSERT_EQ(render->releaseBuffer(bufferFrames, 0), kOk);
    std::uint32_t padding = 0;
    ASSERT_EQ(headphones->currentPadding(padding), kOk);
    EXPECT_EQ(padding, bufferFrames);

    ASSERT_EQ(headphones->start(), kOk);
    // A second start on a running client is refused with kNotStopped, passed through unchanged.
    EXPECT_EQ(headphones->start(), kNotStopped);
    const auto deadline = Clock::now() + kPatience;
    while (padding > 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
        std::uint32_t now = 0;
        ASSERT_EQ(headphones->currentPadding(now), kOk);
        EXPECT_LE(now, padding) << "nothing was written, so the padding only falls";
        padding = now;
    }
    EXPECT_EQ(padding, 0u);
    EXPECT_EQ(headphones->stop(), kOk);
    // Stopping an already-stopped client gives the success code S_FALSE, here kFalse, not an
    // error.
    EXPECT_EQ(headphones->stop(), kFalse) << "already stopped";
}

// The feed endpoint's output reaches the microphone through the server. The loop keeps the feed's
// buffer full and drains every capture packet until the measured tone reaches 0.45 or kPatience
// runs out.
TEST_F(WasapiAudioSystem, CapturesTheMicrophoneDirectlyWhileAToneIsFedToIt) {
    // Off the usual test frequencies, so another program's tone on the shared server cannot pass
    // for this one; 4800 frames hold a whole number of its cycles at 48 kHz.
    constexpr double kToneHz = 1730.0;
    constexpr std::size_t kWindowFrames = 4800;
    auto feed = client("Microphone feed", DataFlow::Render);
    auto microphone = client("Microphone", DataFlow::Capture);
    ASSERT_NE(feed, nullptr);
    ASSERT_NE(microphone, nullptr);

    WaveFormatHeader mix;
    ASSERT_EQ(microphone->mixFormat(mix), kOk);
    ASSERT_EQ(readWaveFormat(mix), (SourceFormat{48000, 2, 32, true, 0x3}));
    ASSERT_EQ(microphone->initialise(0, kFiftyMs, 0, mix), kOk);
    std::unique_ptr<CaptureService> capture;
    ASSERT_EQ(microphone->captureService(capture), kOk);
    ASSERT_EQ(feed->initialise(kStreamFlagAutoConvertPcm | kStreamFlagSrcDefaultQuality, kFiftyMs,
                               0, renderFormatFor(SourceFormat{})),
              kOk);
    std::unique_ptr<RenderService> render;
    ASSERT_EQ(feed->renderService(render), kOk);
    std::uint32_t feedFrames = 0;
    ASSERT_EQ(feed->bufferSize(feedFrames), kOk);

    StereoTone tone{kToneHz, 0.5f};
    std::vector<float> captured;
    std::uint32_t packets = 0;
    double amplitude = 0.0;
    ASSERT_EQ(microphone->start(), kOk);
    ASSERT_EQ(feed->start(), kOk);
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline && amplitude < 0.45) {
        std::uint32_t padding = 0;
        ASSERT_EQ(feed->currentPadding(padding), kOk);
        // Free space is the buffer size minus the frames still queued.
        if (const std::uint32_t space = feedFrames - padding; space > 0) {
            std::uint8_t* data = nullptr;
            ASSERT_EQ(render->getBuffer(space, data), kOk);
            tone.fill(data, space);
            ASSERT_EQ(render->releaseBuffer(space, 0), kOk);
        }
        std::uint32_t next = 0;
        ASSERT_EQ(capture->nextPacketSize(next), kOk);
        while (next > 0) {
            const std::uint8_t* data = nullptr;
            std::uint32_t frames = 0, flags = 0;
            ASSERT_EQ(capture->getBuffer(data, frames, flags), kOk);
            EXPECT_EQ(frames, next);
            EXPECT_EQ(flags & ~kKnownCaptureFlags, 0u);
            const std::size_t at = captured.size();
            captured.resize(at + 2 * std::size_t{frames});
            // resize fills new floats with zero, so a packet marked silent is stored as zeros
            // without reading its data.
            if ((flags & kBufferFlagSilent) == 0) std::memcpy(&captured[at], data, frames * 8u);
            ASSERT_EQ(capture->releaseBuffer(frames), kOk);
            ++packets;
            ASSERT_EQ(capture->nextPacketSize(next), kOk);
        }
        // The estimate needs 4,800 frames, which is 9,600 floats.
        if (captured.size() / 2 >= kWindowFrames)
            amplitude = toneAmplitude(captured, kToneHz, kWindowFrames);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(feed->stop(), kOk);
    EXPECT_EQ(microphone->stop(), kOk);
    EXPECT_GT(packets, 1u);
    // 0.5 played; the server's 16-bit path costs far less than 0.05.
    EXPECT_NEAR(amplitude, 0.5, 0.05);
}

// Before initialise, calls that need a stream return kNotInitialised. After it, a second
// initialise, the wrong service type and buffer misuse each return their own code.
TEST_F(WasapiAudioSystem, RenderClientMisuseReturnsTheSystemCodes) {
    auto headphones = client("Headphones", DataFlow::Render);
    ASSERT_NE(headphones, nullptr);
    std::uint32_t frames = 0;
    std::unique_ptr<RenderService> render;
    EXPECT_EQ(headphones->currentPadding(frames), kNotInitialised);
    EXPECT_EQ(headphones->renderService(render), kNotInitialised);
    EXPECT_EQ(render, nullptr);
    EXPECT_EQ(headphones->start(), kNotInitialised);

    const WaveFormatHeader format = renderFormatFor(SourceFormat{});
    ASSERT_EQ(headphones->initialise(0, kFiftyMs, 0, format), kOk);
    EXPECT_EQ(headphones->initialise(0, kFiftyMs, 0, format), kAlreadyInitialised);
    std::unique_ptr<CaptureService> capture;
    EXPECT_EQ(headphones->captureService(capture), kWrongEndpointType);
    EXPECT_EQ(capture, nullptr);

    ASSERT_EQ(headphones->renderService(render), kOk);
    ASSERT_EQ(headphones->bufferSize(frames), kOk);
    std::uint8_t* data = nullptr;
    // Even an empty client cannot hand out more frames than the whole buffer.
    EXPECT_EQ(render->getBuffer(frames + 1, data), kBufferTooLarge);
    EXPECT_EQ(render->releaseBuffer(16, 0), kOutOfOrder) << "nothing was taken";
}

TEST_F(WasapiAudioSystem, CaptureClientMisuseReturnsTheSystemCodes) {
    auto microphone = client("Microphone", DataFlow::Capture);
    ASSERT_NE(microphone, nullptr);
    std::unique_ptr<CaptureService> capture;
    EXPECT_EQ(microphone->captureService(capture), kNotInitialised);

    // A header that claims more extra bytes than the extensible layout holds is never handed on.
    WaveFormatHeader oversized = renderFormatFor(SourceFormat{});
    // 30 exceeds the 22 extra bytes of the extensible layout, so toWaveFormat refuses it and
    // Windows is never called.
    oversized.extraSize = 30;
    EXPECT_EQ(microphone->initialise(0, kFiftyMs, 0, oversized), kInvalidArg);

    // The render format works here because it is the same float stereo 48 kHz layout as the
    // microphone's mix format.
    ASSERT_EQ(microphone->initialise(0, kFiftyMs, 0, renderFormatFor(SourceFormat{})), kOk);
    std::unique_ptr<RenderService> render;
    EXPECT_EQ(microphone->renderService(render), kWrongEndpointType);
    ASSERT_EQ(microphone->captureService(capture), kOk);

    // Not started: no packet, which is a success code with nothing in it.
    const std::uint8_t* data = nullptr;
    std::uint32_t frames = 99, flags = 0;
    // `frames` was preset to 99 to show that the call overwrites it with 0.
    EXPECT_EQ(capture->getBuffer(data, frames, flags), kBufferEmpty);
    EXPECT_EQ(frames, 0u);
    EXPECT_EQ(capture->releaseBuffer(1), kOutOfOrder) << "nothing was taken";
}

// The test passes either way: with no object it only checks the code, otherwise it sets the
// current console default, which changes nothing.
TEST_F(WasapiAudioSystem, PolicyObjectSetsTheCurrentDefaultOrIsNotRegistered) {
    std::unique_ptr<PolicyConfig> policy;
    const HResult created = system_->createPolicyConfig(policy);
    if (failed(created)) {
        // Wine has no such object.
        EXPECT_EQ(created, kClassNotRegistered);
        EXPECT_EQ(policy, nullptr);
        return;
    }
    // Setting the endpoint that already is the default changes nothing for the user.
    std::unique_ptr<Endpoint> current;
    ASSERT_EQ(enumerator_->defaultEndpoint(DataFlow::Render, DeviceRole::Console, current), kOk);
    std::u16string id;
    ASSERT_EQ(current->id(id), kOk);
    EXPECT_EQ(policy->setDefaultEndpoint(id, DeviceRole::Console), kOk);
}

// The second enterThread answers S_FALSE but still counts, so two leaveThread calls balance it;
// the enumerator is released before either.
TEST(WasapiThreads, AThreadEntersTheMultithreadedApartmentOnceAndLeaves) {
    auto system = createAudioSystem();
    std::thread([&] {
        ASSERT_EQ(system->enterThread(), kOk);
        EXPECT_EQ(system->enterThread(), kFalse) << "already entered, counted";
        std::unique_ptr<DeviceEnumerator> enumerator;
        EXPECT_EQ(system->createEnumerator(enumerator), kOk);
        enumerator.reset();
        system->leaveThread();
        system->leaveThread();
    }).join();
}

}  // namespace
}  // namespace sound::platform
