// The live route end to end on the private PulseAudio server of scripts/start-sound-server: sound
// played into "Virtual Cable" (or the demo, a WAV file, the microphone) comes out of "Headphones"
// processed. quorvane-cli drives the host; pactl, paplay and parec are the outside world.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "channel/messenger.h"
#include "host/base/testing/wav_files.h"
#include "host/controller/sound_controller.h"
#include "host/dsp/demo_signal.h"
#include "host/dsp/processing_chain.h"
#include "host/dsp/spectrum.h"
#include "host/platform/audio_system.h"
#include "host/platform/testing/sound_server.h"
#include "host/platform/testing/test_environment.h"
#include "tests/support/run_program.h"

namespace sound {
namespace {

using fixtures::runProgram;

constexpr std::uint32_t kRate = 48000;  // Hz, the test server's rate
const std::string kCli = QV_CLI_PATH;
const std::string kHeadphones = "sink:headphones";
const std::string kCable = "sink:virtual_cable";

class RouteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fixtures::soundServerAnswers()) {
            QV_SKIP_UNLESS_REQUIRED(SoundServer,
                                    "no sound server at PULSE_SERVER; run "
                                    "scripts/start-sound-server");
        }
    }

    std::string temp(const std::string& name) {
        const auto path = std::filesystem::temp_directory_path() /
                          ("qv-e2e-" + std::to_string(::getpid()) + "-" + name);
        created_.push_back(path);
        return path.string();
    }

    void TearDown() override {
        for (const auto& path : created_)
            std::filesystem::remove(path);
    }

    // Runs `command` (a shell line) while parec records `source` for `seconds`; returns the
    // recorded interleaved stereo floats and the command's result.
    std::vector<float> recordWhile(const std::string& source, double seconds,
                                   const std::string& command,
                                   fixtures::ProgramResult* result = nullptr) {
        const std::string raw = temp("recording.raw");
        const std::string script =
            "timeout -s INT " + std::to_string(seconds) + " parec --device=" + source +
            " --format=float32le --rate=48000 --channels=2 --raw "
            "--latency-msec=10 > " +
            raw + " & sleep 0.2; " + command + "; status=$?; wait; exit $status";
        const auto outcome = runProgram("sh", {"-c", script});
        if (result) *result = outcome;
        std::ifstream in(raw, std::ios::binary);
        std::vector<float> samples;
        float value;
        while (in.read(reinterpret_cast<char*>(&value), sizeof value))
            samples.push_back(value);
        return samples;
    }

    std::string settingsFile(const std::string& json) {
        const std::string path = temp("settings.json");
        std::ofstream(path) << json;
        return path;
    }

    // A stereo float WAV of `seconds` of sines (frequency, amplitude) on both channels.
    std::string toneFile(double seconds, std::vector<std::pair<float, float>> tones) {
        const auto frames = static_cast<std::size_t>(seconds * kRate);
        std::vector<float> samples(frames * 2);
        for (std::size_t n = 0; n < frames; ++n) {
            float v = 0.0f;
            for (const auto& [frequency, amplitude] : tones) {
                v += amplitude * static_cast<float>(std::sin(2.0 * M_PI * frequency * n / kRate));
            }
            samples[2 * n] = samples[2 * n + 1] = v;
        }
        const std::string path = temp("tone-" + std::to_string(created_.size()) + ".wav");
        const auto bytes = fixtures::WavBuilder()
                               .fmt(fixtures::pcmHeader(kWaveFormatFloat, 2, kRate, 32))
                               .chunk("data", fixtures::floatBytes(samples))
                               .bytes();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::vector<std::filesystem::path> created_;
};

// Spectrum of the 2048 frames that end `framesFromEnd` before the end of a stereo recording.
SpectrumResult spectrumNearEnd(const std::vector<float>& stereo, std::size_t framesFromEnd) {
    std::vector<float> left(kSpectrumSize), right(kSpectrumSize);
    const std::size_t frames = stereo.size() / 2;
    const std::size_t first = frames - framesFromEnd - kSpectrumSize;
    for (std::size_t i = 0; i < kSpectrumSize; ++i) {
        left[i] = stereo[2 * (first + i)];
        right[i] = stereo[2 * (first + i) + 1];
    }
    return analyseSpectrum(left.data(), right.data(), 0, kRate);
}

// Largest magnitude over the recording after `skipFrames`.
float peakAfter(const std::vector<float>& stereo, std::size_t skipFrames) {
    float peak = 0.0f;
    for (std::size_t i = 2 * skipFrames; i < stereo.size(); ++i)
        peak = std::max(peak, std::fabs(stereo[i]));
    return peak;
}

TEST_F(RouteTest, DemoReachesHeadphonesThroughTheChain) {
    // A full 4 s demo period at the end of the recording: its RMS does not depend on where the
    // period starts. The null sink may take up to 2 s to start moving.
    const auto recorded = recordWhile(
        "headphones.monitor", 9.5,
        kCli + " run --demo --output " + kHeadphones + " --seconds 9 --every 1000 >/dev/null");
    ASSERT_GT(recorded.size(), 2u * kRate * 6);
    const std::size_t frames = recorded.size() / 2;
    const std::size_t end = frames - kRate / 2;  // leave the stop's tail out
    double sum = 0.0;
    for (std::size_t n = end - 4 * kRate; n < end; ++n)
        sum += recorded[2 * n] * recorded[2 * n];
    const double recordedRms = std::sqrt(sum / (4 * kRate));

    // The same period synthesised and processed with the default settings.
    auto chain = std::make_unique<ProcessingChain>(kRate);
    double expectedSum = 0.0;
    for (std::uint64_t n = 0; n < 8 * kRate; n += 480) {
        updateChain(*chain, SoundSettings{}, 480);
        for (std::uint64_t i = n; i < n + 480; ++i) {
            const DemoFrame demo = DemoSignal::at(i, kRate);
            float frame[2] = {demo.left, demo.right};
            processFrame(*chain, frame, 2);
            if (i >= 4 * kRate) expectedSum += frame[0] * frame[0];
        }
    }
    const double expectedRms = std::sqrt(expectedSum / (4 * kRate));
    EXPECT_NEAR(20 * std::log10(recordedRms), 20 * std::log10(expectedRms), 1.0);  // dB

    // Band content: the 65 Hz kick (band 1) and the 220/330 Hz tone (band 3) dominate.
    const SpectrumResult spectrum = spectrumNearEnd(recorded, kRate / 2);
    EXPECT_GT(spectrum.left[3], -40.0);
    EXPECT_LT(spectrum.left[9], -60.0);
}

TEST_F(RouteTest, VirtualCableComesOutOfHeadphonesProcessed) {
    // 1 kHz and 125 Hz at -12 dBFS each into the cable; a +9 dB band at 1 kHz on the route.
    const std::string tone = toneFile(15.0, {{1000.0f, 0.25f}, {125.0f, 0.25f}});
    const std::string play = "paplay --device=virtual_cable " + tone + " & player=$!; ";
    struct Case {
        const char* name;
        const char* settings;
        double differenceDb;  // 1 kHz band minus 125 Hz band
        bool limited;
    };
    for (const Case c :
         {Case{"boost", R"({"gains":[0.0,0.0,0.0,0.0,0.0,9.0],"preamp":0.0})", 9.0, true},
          Case{"bypass", R"({"gains":[0.0,0.0,0.0,0.0,0.0,9.0],"preamp":0.0,"bypass":true})", 0.0,
               false}}) {
        const auto recorded = recordWhile(
            "headphones.monitor", 8.5,
            play + kCli + " run --input " + kCable + " --output " + kHeadphones + " --settings " +
                settingsFile(c.settings) + " --seconds 8 --every 1000 >/dev/null; kill $player");
        ASSERT_GT(recorded.size(), 2u * kRate * 4) << c.name;
        const SpectrumResult spectrum = spectrumNearEnd(recorded, kRate);
        EXPECT_NEAR(spectrum.left[5] - spectrum.left[2], c.differenceDb, 1.0) << c.name;
        const float peak = peakAfter(recorded, recorded.size() / 2 - 2 * kRate);
        if (c.limited) {
            EXPECT_LE(peak, 0.89125097f + 1e-4f) << c.name;  // -1 dBFS, plus the sink's 16-bit step
            EXPECT_GT(peak, 0.85f) << c.name;
        } else {
            EXPECT_NEAR(peak, 0.5f, 0.02f) << c.name;  // the dry tones, untouched
        }
    }
}

TEST_F(RouteTest, AFileRunEndsByItselfAndTheMicrophoneIsCaptured) {
    const std::string clip = toneFile(1.0, {{440.0f, 0.3f}});
    const auto file = runProgram(
        "timeout", {"20", kCli, "run", "--file", clip, "--output", kHeadphones, "--every", "200"});
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_NE(file.out.rfind(R"({"active":false,"error":"")"), std::string::npos) << file.out;

    // A tone played into the microphone's feed reaches the headphones through the route.
    const std::string tone = toneFile(8.0, {{700.0f, 0.3f}});
    const auto recorded =
        recordWhile("headphones.monitor", 6.5,
                    "paplay --device=microphone_feed " + tone + " & player=$!; " + kCli +
                        " run --microphone --input source:microphone --output " + kHeadphones +
                        " --seconds 6 --every 1000 >/dev/null; kill $player");
    ASSERT_GT(recorded.size(), 2u * kRate * 4);
    EXPECT_GT(spectrumNearEnd(recorded, kRate).left[5], -25.0);  // 700 Hz lies in band 5
}

TEST_F(RouteTest, UserMistakesEndTheRunWithTheirMessage) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"--input", kHeadphones, "--output", kHeadphones},
         "Choose a separate virtual input and physical output"},
        {{"--input", kCable, "--microphone", "--output", kHeadphones},
         "The selected audio device is not active for this direction"},
        {{"--input", "source:microphone", "--output", kHeadphones},
         "The selected audio device is not active for this direction"},
        {{"--output", "sink:no_such_device", "--demo"},
         "The selected device is unavailable (0x80070490)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"10", kCli, "run", "--seconds", "5"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = runProgram("timeout", args);
        EXPECT_EQ(result.status, 1) << c.message;
        EXPECT_EQ(result.err, c.message + "\n");
    }
}

TEST_F(RouteTest, UnpluggedOutputEndsTheRunWithoutAHang) {
    const auto loaded =
        runProgram("pactl", {"load-module", "module-null-sink", "sink_name=qv_e2e_unplugged",
                             "sink_properties=device.description=Unplugged"});
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    const std::string module = loaded.out.substr(0, loaded.out.find('\n'));
    const auto result = runProgram(
        "sh", {"-c", "(sleep 2; pactl unload-module " + module + ") & timeout 20 " + kCli +
                         " run --demo --output sink:qv_e2e_unplugged --every 100 >/dev/null; "
                         "status=$?; wait; exit $status"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Output disconnected or unavailable (0x88890004)\n");
}

TEST_F(RouteTest, TwoHundredStartStopCyclesWithSettingsPushes) {
    InProcessMessenger messenger;
    SoundController controller(messenger, platform::createAudioSystem());
    MethodChannel channel(messenger, std::string(kSoundChannelName));
    ValueMap start;
    start[Value("demo")] = true;
    start[Value("output")] = kHeadphones;
    ValueMap status;
    status[Value("detail")] = true;
    for (int cycle = 0; cycle < 200; ++cycle) {
        ValueMap settings;
        settings[Value("preamp")] = -6.0 + cycle % 7;
        settings[Value("gains")] = ValueList{Value(1.0 * (cycle % 5)), Value(-2.0)};
        channel.invoke("settings", settings);
        channel.invoke("start", start);
        const Value reply = channel.invoke("status", status);
        ASSERT_TRUE(reply.as<ValueMap>().at(Value("active")).as<bool>()) << cycle;
        channel.invoke("settings", settings);
        channel.invoke("stop");
    }
    const Value reply = channel.invoke("status");
    EXPECT_FALSE(reply.as<ValueMap>().at(Value("active")).as<bool>());
    EXPECT_EQ(reply.as<ValueMap>().at(Value("error")).as<std::string>(), "");
}

}  // namespace
}  // namespace sound
