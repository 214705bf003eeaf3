/*
 * Drives the routing engine against a scripted fake audio system: each test builds a machine of
 * speakers, a loopback cable and a mono microphone, starts a run with startEngine, then observes
 * it through buildStatus and each endpoint's client logs. The engine thread runs on its own, so
 * tests either poll with waitUntil or hold the fake's passes and step the engine loop one pass at
 * a time. The fixture releases any held pass before stopping, so that the final join can return.
 */
#include "host/audio/routing_engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/base/formats.h"
#include "host/base/testing/wav_files.h"
#include "host/base/text.h"
#include "host/platform/fake/fake_audio_system.h"

namespace sound {
namespace {

using platform::DataFlow;
using platform::FakeAudioSystem;
using platform::FakeClientLog;
using platform::FakeEndpointScript;
using platform::FakePacket;
using namespace std::chrono_literals;

// This only bounds a failing wait; a passing wait returns as soon as its condition holds.
constexpr auto kPatience = 20s;  // generous bound for conditions on other threads

const std::u16string kSpeakers = u"speakers";
const std::u16string kCable = u"cable";
const std::u16string kMic = u"mic";

// Polls until the condition holds or the patience runs out.
bool waitUntil(const std::function<bool()>& condition) {
    // The condition is checked before the deadline, so one that already holds returns true without
    // sleeping.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Interleaved stereo frames at a constant level.
FakePacket stereoPacket(std::uint32_t frames, float level) {
    // Holds frames × 2 values, so 480 frames make 960 floats, every one at `level`.
    return FakePacket::floats(std::vector<float>(frames * 2, level), 2);
}

// Speakers (the default output), a virtual cable that plays a steady 10 ms packet per pass in
// loopback, and a mono microphone.
FakeAudioSystem machine() {
    FakeAudioSystem audio;
    FakeEndpointScript speakers;
    speakers.id = kSpeakers;
    audio.addEndpoint(speakers);

    FakeEndpointScript cable;
    cable.id = kCable;
    cable.packets = {stereoPacket(480, 0.25f)};  // 10 ms at 48 kHz
    cable.repeatPackets = true;
    audio.addEndpoint(cable);

    FakeEndpointScript mic;
    mic.id = kMic;
    mic.flow = DataFlow::Capture;
    // A one-channel mix format, so a microphone run opens its output in mono.
    mic.mixFormat = platform::fakeFloatMixFormat(48000, 1);
    mic.packets = {FakePacket::floats(std::vector<float>(480, 0.5f), 1)};
    mic.repeatPackets = true;
    audio.addEndpoint(mic);

    // With these defaults, a route whose output is empty resolves to the speakers, which the
    // "input is the default output" case relies on.
    audio.setDefaultForAllRoles(DataFlow::Render, kSpeakers);
    audio.setDefaultForAllRoles(DataFlow::Capture, kMic);
    return audio;
}

// EngineRoute holds UTF-8 ids, while the fake's endpoint ids are UTF-16.
EngineRoute inputRoute(std::u16string input, std::u16string output, bool microphone = false) {
    EngineRoute route;
    route.input = toUtf8(input);
    route.output = toUtf8(output);
    route.microphone = microphone;
    return route;
}

// No input and demo off, so openRun treats the route as a file.
EngineRoute fileRoute(std::string path) {
    EngineRoute route;
    route.file = std::move(path);
    return route;
}

EngineRoute demoRoute() {
    EngineRoute route;
    route.demo = true;
    return route;
}

bool hasSpectrum(const EngineStatus& status) {
    return status.spectrum.has_value();
}

class RoutingEngineTest : public ::testing::Test {
  protected:
    ~RoutingEngineTest() override {
        // A held engine could not see the stop request.
        audio.releasePasses();
        // stopEngine returns at once when the test has already stopped the run.
        stopEngine(engine);
    }

    // buildStatus also switches the analysis tap, so a plain status() call turns analysis off.
    EngineStatus status(bool detail = false) { return buildStatus(engine, detail); }
    bool active() { return status().active; }
    std::string error() { return status().error; }
    bool waitForEnd() {
        return waitUntil([this] { return !active(); });
    }

    // The latest client activated on an endpoint (an empty log when none was).
    FakeClientLog lastClient(const std::u16string& id) {
        // Each activation adds one log; the last one belongs to the most recent run.
        const std::vector<FakeClientLog> logs = audio.clients(id);
        return logs.empty() ? FakeClientLog{} : logs.back();
    }
    bool waitForRendered(const std::u16string& id, std::uint64_t frames) {
        return waitUntil([&] { return lastClient(id).renderedFrames >= frames; });
    }

    FakeAudioSystem audio = machine();
    AudioEngine engine;
};

// Each case gets a fresh machine, so one case's fault never reaches the next.
TEST_F(RoutingEngineTest, SetUpFailuresEndTheRunWithTheirMessage) {
    struct Case {
        const char* name;
        EngineRoute route;
        std::function<void(FakeAudioSystem&)> fault;
        const char* message;
    };
    const auto none = [](FakeAudioSystem&) {};
    const std::vector<Case> cases = {
        {"same endpoint", inputRoute(kCable, kCable), none,
         "Choose a separate virtual input and physical output"},
        {"input is the default output", inputRoute(kSpeakers, u""), none,
         "Choose a separate virtual input and physical output"},
        {"recording endpoint without microphone", inputRoute(kMic, kSpeakers), none,
         "The selected audio device is not active for this direction"},
        {"playback endpoint as microphone", inputRoute(kCable, kSpeakers, true), none,
         "The selected audio device is not active for this direction"},
        {"thread cannot enter", demoRoute(), [](FakeAudioSystem& a) { a.failEnterThread(kFail); },
         "Windows audio could not start (0x80004005)"},
        {"no enumerator", demoRoute(),
         [](FakeAudioSystem& a) { a.failCreateEnumerator(kClassNotRegistered); },
         "Cannot list Windows audio devices (0x80040154)"},
        {"unknown output",
         [] {
             // "usb" is not a scripted endpoint, so opening the output fails.
             EngineRoute r = demoRoute();
             r.output = "usb";
             return r;
         }(),
         none, "The selected device is unavailable (0x80070490)"},
        {"output refuses the format", demoRoute(),
         [](FakeAudioSystem& a) {
             // The output fails at initialise, after the enumerator and the output endpoint are
             // open but before any pass.
             a.editEndpoint(kSpeakers,
                            [](FakeEndpointScript& s) { s.initialiseResult = kUnsupportedFormat; });
         },
         "Cannot open the selected output (0x88890008)"},
        {"output cannot start", demoRoute(),
         [](FakeAudioSystem& a) {
             // Set-up succeeds here; the failure comes in writeOutput on the first pass, when the
             // output is started after its first write.
             a.editEndpoint(kSpeakers,
                            [](FakeEndpointScript& s) { s.startResult = kServiceNotRunning; });
         },
         "Cannot start the output (0x88890010)"},
        {"input cannot be activated", inputRoute(kCable, kSpeakers),
         [](FakeAudioSystem& a) {
             a.editEndpoint(kCable, [](FakeEndpointScript& s) { s.activateResult = kNoInterface; });
         },
         "Cannot prepare the input (0x80004002)"},
        {"input mix format unusable", inputRoute(kCable, kSpeakers),
         [](FakeAudioSystem& a) {
             // An 8-bit mix format is rejected when it is read, before the input is initialised.
             a.editEndpoint(kCable, [](FakeEndpointScript& s) { s.mixFormat.bitsPerSample = 8; });
         },
         "Unsupported sample format. Use PCM 16/24/32-bit or 32-bit float."},
        {"input refuses the format", inputRoute(kCable, kSpeakers),
         [](FakeAudioSystem& a) {
             a.editEndpoint(kCable,
                            [](FakeEndpointScript& s) { s.initialiseResult = kUnsupportedFormat; });
         },
         "Cannot capture the selected input (0x88890008)"},
        {"input cannot start", inputRoute(kMic, kSpeakers, true),
         [](FakeAudioSystem& a) {
             // Here the failure comes in startInput, after every device is open and before the
             // first pass.
             a.editEndpoint(kMic, [](FakeEndpointScript& s) { s.startResult = kFail; });
         },
         "Cannot start the selected input (0x80004005)"},
        {"missing file", fileRoute("/nonexistent/quorvane.wav"), none, "Cannot read the WAV file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        audio = machine();
        c.fault(audio);
        startEngine(engine, audio, c.route);
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(error(), c.message);
        // Entering and leaving the thread must balance whichever step failed.
        EXPECT_EQ(audio.threadsEntered(), audio.threadsLeft());
        // Nothing is left playing.
        for (const std::u16string& id : {kSpeakers, kCable, kMic}) {
            // The run's destructor stops an input client even if it was never started, and stops
            // the output only once it has started, so stops can exceed starts but must never fall
            // below them.
            for (const FakeClientLog& log : audio.clients(id))
                EXPECT_GE(log.stops, log.starts);
        }
    }
}

TEST_F(RoutingEngineTest, LoopbackInputPlaysThroughTheDefaultOutput) {
    startEngine(engine, audio, inputRoute(kCable, u""));
    // 4800 frames is 100 ms at 48 kHz, several passes of steady playback.
    ASSERT_TRUE(waitForRendered(kSpeakers, 4800));

    const FakeClientLog input = lastClient(kCable);
    EXPECT_EQ(input.streamFlags, platform::kStreamFlagLoopback);
    // kBufferDuration, counted in 100 ns units.
    EXPECT_EQ(input.bufferDuration, 500000);  // 50 ms
    EXPECT_EQ(input.periodicity, 0);
    EXPECT_EQ(input.format, platform::fakeFloatMixFormat());
    const FakeClientLog output = lastClient(kSpeakers);
    EXPECT_EQ(output.streamFlags, 0x88000000u);  // automatic conversion, default quality
    EXPECT_EQ(output.bufferDuration, 500000);
    // The cable's default float mix format reads as the default SourceFormat, so the output opens
    // at the same 48 kHz stereo float.
    EXPECT_EQ(output.format, renderFormatFor(SourceFormat{}));
    EXPECT_TRUE(active());
    EXPECT_EQ(error(), "");
}

TEST_F(RoutingEngineTest, MicrophoneIsCapturedDirectlyInItsOwnFormat) {
    startEngine(engine, audio, inputRoute(kMic, kSpeakers, true));
    ASSERT_TRUE(waitForRendered(kSpeakers, 4800));

    EXPECT_EQ(lastClient(kMic).streamFlags, 0u);
    const FakeClientLog output = lastClient(kSpeakers);
    // The mono source gives a mono output stream; with one channel the chain skips its stereo
    // width step.
    EXPECT_EQ(output.format.channels, 1);
    ASSERT_FALSE(output.rendered.empty());
    // The constant input comes out of the chain as a level well above silence.
    EXPECT_GT(std::fabs(output.rendered.back()), 0.1f);
}

TEST_F(RoutingEngineTest, InputWaitsFor25MsButDemoPlaysOnTheFirstBlock) {
    startEngine(engine, audio, inputRoute(kCable, kSpeakers));
    ASSERT_TRUE(waitForRendered(kSpeakers, 1));
    FakeClientLog output = lastClient(kSpeakers);
    // 480 frames arrive per pass; 1200 frames (25 ms) must be queued, reached in pass 3.
    EXPECT_EQ(output.paddingCallsAtFirstWrite, 3u);
    // Passes 1 and 2 queue 960 frames, below the 1200-frame preroll; pass 3 reaches 1440, and the
    // empty 2400-frame buffer takes all of them.
    EXPECT_EQ(output.firstWriteFrames, 1440u);
    EXPECT_EQ(output.framesWrittenBeforeStart, 1440u);  // started right after its first write

    startEngine(engine, audio, demoRoute());
    ASSERT_TRUE(waitUntil([this] {
        const std::vector<FakeClientLog> outputs = audio.clients(kSpeakers);
        return outputs.size() == 2 && outputs[1].renderedFrames > 0;
    }));
    output = lastClient(kSpeakers);
    // The demo has no preroll and fills the whole free buffer on the first pass.
    EXPECT_EQ(output.paddingCallsAtFirstWrite, 1u);
    EXPECT_EQ(output.firstWriteFrames, 2400u);  // the whole 50 ms buffer
}

TEST_F(RoutingEngineTest, DemoRunsUntilStopped) {
    startEngine(engine, audio, demoRoute());
    // Each pass calls currentPadding once, so this waits for about 20 passes.
    ASSERT_TRUE(waitUntil([this] { return lastClient(kSpeakers).paddingCalls >= 20; }));
    EXPECT_TRUE(active());
    EXPECT_EQ(error(), "");

    stopEngine(engine);
    const EngineStatus after = status();
    EXPECT_FALSE(after.active);
    // stopEngine zeroes the meters after the join, and the run's destructor zeroes them as well.
    EXPECT_EQ(after.peak, 0.0f);
    EXPECT_EQ(after.reduction, 0.0f);
    EXPECT_EQ(after.error, "");
    // Stopped once, by the run's destructor, because the output had started.
    EXPECT_EQ(lastClient(kSpeakers).stops, 1u);
    EXPECT_EQ(audio.threadsEntered(), audio.threadsLeft());
}

TEST_F(RoutingEngineTest, FileRunEndsByItselfOnceTheLastFrameHasPlayed) {
    // The last read delivers fewer frames than the free space, which marks the file as ended.
    constexpr std::uint32_t kFrames = 5000;  // not a whole number of buffers
    std::vector<float> samples(kFrames * 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.25f * std::sin(0.05f * static_cast<float>(i / 2));
    const fixtures::TempFile file(fixtures::WavBuilder()
                                      .fmt(fixtures::pcmHeader(kWaveFormatFloat, 2, 44100, 32))
                                      .chunk("data", fixtures::floatBytes(samples))
                                      .bytes());

    startEngine(engine, audio, fileRoute(file.utf8Path()));
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(error(), "");
    const FakeClientLog output = lastClient(kSpeakers);
    EXPECT_EQ(output.format.samplesPerSec, 44100u);
    EXPECT_EQ(output.renderedFrames, kFrames);
    // The run ends only once the ring is empty and the device reports no padding.
    EXPECT_EQ(output.queuedFrames, 0u);  // nothing left in the device
    EXPECT_EQ(output.stops, 1u);
    // The run's destructor zeroes the peak, so the ended run reads 0.
    EXPECT_EQ(status().peak, 0.0f);
}

TEST_F(RoutingEngineTest, SecondStartReplacesTheRunAndClearsTheError) {
    startEngine(engine, audio, inputRoute(kCable, kCable));
    ASSERT_TRUE(waitForEnd());
    ASSERT_NE(error(), "");

    startEngine(engine, audio, demoRoute());
    // startEngine clears the error and sets active before the thread starts, so both hold at once
    // without waiting.
    EXPECT_EQ(error(), "");
    EXPECT_TRUE(active());
    ASSERT_TRUE(waitForRendered(kSpeakers, 1));

    // startEngine stops and joins the running demo first, so the first output is already stopped
    // when it returns.
    startEngine(engine, audio, demoRoute());
    // The first demo run was joined before the second began.
    const std::vector<FakeClientLog> outputs = audio.clients(kSpeakers);
    ASSERT_GE(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].stops, 1u);
    ASSERT_TRUE(waitUntil([this] { return audio.clients(kSpeakers).size() == 2; }));
    EXPECT_TRUE(active());
}

TEST_F(RoutingEngineTest, StopWhenIdleReturnsAtOnce) {
    stopEngine(engine);
    stopEngine(engine);
    // With no run, status(true) is the default: not active, and no spectrum because the engine is
    // idle.
    EXPECT_EQ(status(true), EngineStatus{});
}

TEST_F(RoutingEngineTest, SpectrumKeysFollowTheSnapshotAndTheDetailFlag) {
    // With passes held, the engine waits in each pass until the test steps it.
    audio.holdPasses();
    startEngine(engine, audio, demoRoute());
    ASSERT_TRUE(audio.waitForHeldPass(kPatience));
    EXPECT_FALSE(hasSpectrum(status(true)));

    // The first snapshot needs 3428 fresh frames at 48 kHz: the 2400-frame first block and
    // four 288-frame blocks after it.
    int passes = 0;
    while (!hasSpectrum(status(true)) && passes < 20) {
        ASSERT_TRUE(audio.stepPasses(1, kPatience));
        ++passes;
    }
    // The loop counts passes stepped; the fifth brings the total to 3552 fresh frames, past the
    // 3428 needed.
    EXPECT_EQ(passes, 5);
    const EngineStatus detailed = status(true);
    ASSERT_TRUE(detailed.spectrum);
    for (const double level : detailed.spectrum->levels) {
        EXPECT_GE(level, -72.0);
        EXPECT_LE(level, 0.0);
    }
    // The lowest band holds the demo's energy well above the floor.
    EXPECT_GT(detailed.spectrum->levels[0], -40.0);
    // The same snapshot serves later calls.
    EXPECT_EQ(status(true), detailed);

    // The plain call turns the tap off, and that also clears the ready flag.
    EXPECT_FALSE(hasSpectrum(status(false)));
    EXPECT_FALSE(engine.analysisEnabled);
    // Switched back on, it waits for a fresh snapshot.
    EXPECT_FALSE(hasSpectrum(status(true)));
    // 20 passes are more than the five that the first snapshot needed.
    ASSERT_TRUE(audio.stepPasses(20, kPatience));
    EXPECT_TRUE(hasSpectrum(status(true)));

    audio.releasePasses();
    stopEngine(engine);
    // stopEngine clears analysisReady, and an inactive engine gets no spectrum in any case.
    EXPECT_FALSE(hasSpectrum(status(true)));
}

TEST_F(RoutingEngineTest, PeakDecaysEachPassOnceTheSignalStopsAndReadsZeroAfterStop) {
    audio.editEndpoint(kCable, [](FakeEndpointScript& s) {
        // One packet that is not repeated, so the input goes quiet after the first pass.
        s.packets = {stereoPacket(480, 0.5f)};
        s.repeatPackets = false;
    });
    audio.holdPasses();
    startEngine(engine, audio, inputRoute(kCable, kSpeakers));
    // Held in pass 1 after its capture: the meters are not yet published.
    ASSERT_TRUE(audio.waitForHeldPass(kPatience));
    EXPECT_EQ(engine.peak, 0.0f);

    ASSERT_TRUE(audio.stepPasses(1, kPatience));
    // The first published peak comes from the 0.5 packet.
    float expected = engine.peak;
    EXPECT_GT(expected, 0.1f);
    for (int pass = 0; pass < 5; ++pass) {
        ASSERT_TRUE(audio.stepPasses(1, kPatience));
        // publishMeters publishes the running peak and then multiplies it by 0.96, so each quiet
        // pass reads the previous value times 0.96.
        expected *= 0.96f;
        EXPECT_EQ(engine.peak, expected) << "pass " << pass;  // exact: one float product a pass
    }
    const EngineStatus running = status();
    EXPECT_EQ(running.peak, expected);
    EXPECT_EQ(running.reduction, 0.0f);  // the limiter never engaged
    // The reduction is computed as 0.0f minus a product, which yields +0 for an idle limiter.
    EXPECT_FALSE(std::signbit(running.reduction));

    audio.releasePasses();
    stopEngine(engine);
    EXPECT_EQ(status().peak, 0.0f);
}

TEST_F(RoutingEngineTest, UnpluggedDevicesEndTheRunWithTheirCode) {
    // The speakers stop answering after five padding calls, so the run fails at its padding check.
    audio.invalidateAfter(kSpeakers, 5);
    startEngine(engine, audio, demoRoute());
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(error(), "Output disconnected or unavailable (0x88890004)");
    EXPECT_EQ(lastClient(kSpeakers).paddingCalls, 5u);

    audio = machine();
    startEngine(engine, audio, inputRoute(kCable, kSpeakers));
    ASSERT_TRUE(waitForRendered(kSpeakers, 1));
    // The next nextPacketSize in drainInput fails, which ends the run.
    audio.invalidate(kCable);  // from this thread, while the engine runs
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(error(), "Input disconnected or unavailable (0x88890004)");
    EXPECT_EQ(status().peak, 0.0f);
    const FakeClientLog output = lastClient(kSpeakers);
    // The output had started, so the destructor stopped it exactly once.
    EXPECT_EQ(output.stops, output.starts);
}

}  // namespace
}  // namespace sound
