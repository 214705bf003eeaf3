// quorvane-cli's offline commands as a user meets them: exit status, one JSON object per line on
// stdout, the error's message alone on stderr, and the files it writes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "channel/json.h"
#include "host/base/testing/wav_files.h"
#include "host/base/wav_source.h"
#include "host/dsp/demo_signal.h"
#include "host/dsp/processing_chain.h"
#include "host/dsp/spectrum.h"
#include "host/radar/direction_analyser.h"
#include "tests/support/run_program.h"

namespace sound {
namespace {

using fixtures::FileBytes;
using fixtures::TempFile;
using fixtures::WavBuilder;

fixtures::ProgramResult cli(const std::vector<std::string>& args) {
    return fixtures::runProgram(QV_CLI_PATH, args);
}

// The one JSON object of a single-line reply.
ValueMap jsonLine(const std::string& out) {
    // A single reply is exactly one line: the only newline is the last character, so find('\n')
    // equals size() - 1.
    EXPECT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(out.find('\n'), out.size() - 1) << "more than one line: " << out;
    return sound::parseJson(out).as<ValueMap>();
}

double number(const ValueMap& map, const char* key) {
    // JSON numbers come back as doubles, so callers compare against double or cast down to float.
    return map.at(Value(key)).as<double>();
}

std::vector<double> numbers(const ValueMap& map, const char* key) {
    std::vector<double> out;
    for (const Value& item : map.at(Value(key)).as<ValueList>())
        out.push_back(item.as<double>());
    return out;
}

// Interleaved float samples of a whole WAV file read with the program's own reader.
std::vector<float> readFloats(const std::string& path, SourceFormat* format = nullptr) {
    WavSource source = openWav(path);
    if (format) *format = source.format;
    // The buffer holds every remaining frame, for example 250 stereo float frames at 8 bytes each
    // need 2000 bytes.
    std::vector<std::uint8_t> bytes(source.framesRemaining * source.format.bytesPerFrame());
    // The frame count is taken before readWavFrames, so the loop below does not depend on
    // framesRemaining after the read.
    const std::uint64_t frames = source.framesRemaining;
    readWavFrames(source, frames, bytes.data());
    std::vector<float> out;
    for (std::uint64_t i = 0; i < frames; ++i) {
        for (std::uint32_t k = 0; k < source.format.channels; ++k) {
            // Samples are pushed frame by frame and channel by channel, giving the same
            // interleaved order as the file.
            out.push_back(decodeSample(bytes.data(), source.format, i, k));
        }
    }
    return out;
}

// Each 16-bit sample is written low byte first (little-endian), for example -2 (0xFFFE) becomes FE
// then FF.
FileBytes pcm16Wav(const std::vector<std::int16_t>& samples, std::uint16_t channels,
                   std::uint32_t rate) {
    FileBytes data;
    for (const std::int16_t s : samples) {
        data.push_back(static_cast<std::uint8_t>(s));
        data.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8));
    }
    return WavBuilder()
        .fmt(fixtures::pcmHeader(kWaveFormatPcm, channels, rate, 16))
        .chunk("data", data)
        .bytes();
}

std::vector<std::int16_t> noise16(std::size_t count, unsigned seed) {
    // A fixed seed makes the noise the same on every run, so the in-process expectation matches
    // the CLI's input exactly.
    std::mt19937 random(seed);
    // ±30000 stays inside the int16 range while staying loud enough to drive the limiter.
    std::uniform_int_distribution<int> dist(-30000, 30000);
    std::vector<std::int16_t> out(count);
    for (auto& s : out)
        s = static_cast<std::int16_t>(dist(random));
    return out;
}

std::string outputPath(const char* name) {
    // The process id prefix keeps output files of parallel test runs apart in the shared temp
    // directory.
    return (std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "-" + name))
        .string();
}

TEST(CliProcess, RunsBlocksOfTheChainAndWritesFloatOutput) {
    // 250 stereo frames in blocks of 100: updateChain sees 100, 100 and a last block of 50.
    const std::vector<std::int16_t> input = noise16(500, 3);
    const TempFile in(pcm16Wav(input, 2, 44100));
    const TempFile settings(
        [] {
            const std::string json = R"({"gains":[6.0,0,-4.5,0,0,0,0,0,0,12.0],"preamp":2.0,)"
                                     R"("width":1.5,"limiter":true})";
            return FileBytes(json.begin(), json.end());
        }(),
        "settings.json");
    const std::string out = outputPath("processed.wav");
    const auto result =
        cli({"process", "--settings", settings.utf8Path(), "--block", "100", in.utf8Path(), out});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");

    // The same work in process; only "gains" items that are doubles count ("0" is a double in
    // JSON, so all ten are set).
    SoundSettings expectedSettings;
    expectedSettings.gains = {6.0f, 0, -4.5f, 0, 0, 0, 0, 0, 0, 12.0f};
    expectedSettings.preamp = 2.0f;
    expectedSettings.width = 1.5f;
    auto chain = std::make_unique<ProcessingChain>(44100);
    std::vector<float> expected;
    float peak = 0.0f;
    for (std::size_t frame = 0; frame < 250; ++frame) {
        // The chain is updated at frames 0, 100 and 200, with block sizes 100, 100 and 50, which
        // mirrors what --block 100 makes the CLI do.
        if (frame % 100 == 0) updateChain(*chain, expectedSettings, frame < 200 ? 100 : 50);
        // 16-bit samples are scaled by 1/32768, so -32768 maps to -1.0 and 32767 to just under
        // 1.0.
        float samples[2] = {input[2 * frame] / 32768.0f, input[2 * frame + 1] / 32768.0f};
        processFrame(*chain, samples, 2);
        expected.insert(expected.end(), samples, samples + 2);
        // The peak is taken after processing, so it is the peak of the written output, not of the
        // input.
        peak = std::max({peak, std::fabs(samples[0]), std::fabs(samples[1])});
    }

    SourceFormat format;
    EXPECT_EQ(readFloats(out, &format), expected);  // bit-exact: same code, same order
    EXPECT_EQ(format.sampleRate, 44100u);
    EXPECT_EQ(format.channels, 2u);
    EXPECT_TRUE(format.isFloat);
    EXPECT_EQ(format.channelMask, 0x3u);  // the extensible header's default stereo mask

    const ValueMap reply = jsonLine(result.out);
    EXPECT_EQ(number(reply, "frames"), 250);
    EXPECT_EQ(static_cast<float>(number(reply, "peak")), peak);
    // Reduction is the limiter's final gain in dB, with the gain clamped at 1e-5 (at most 100 dB);
    // for example a gain of 0.5 gives about 6.02 dB.
    EXPECT_NEAR(number(reply, "reduction"), -20.0 * std::log10(std::max(1e-5f, chain->limiterGain)),
                1e-6);
    EXPECT_GT(number(reply, "reduction"), 0.01);  // loud noise with +12 dB was limited
    std::filesystem::remove(out);
}

TEST(CliProcess, AFileWithoutFramesGivesAnEmptyOutput) {
    // A valid 24-bit mono header whose data chunk is empty.
    const TempFile in(WavBuilder()
                          .fmt(fixtures::pcmHeader(kWaveFormatPcm, 1, 8000, 24))
                          .chunk("data", {})
                          .bytes());
    const std::string out = outputPath("empty.wav");
    const auto result = cli({"process", in.utf8Path(), out});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "{\"frames\":0,\"peak\":0,\"reduction\":0}\n");
    SourceFormat format;
    EXPECT_TRUE(readFloats(out, &format).empty());
    EXPECT_EQ(format.sampleRate, 8000u);
    EXPECT_EQ(format.channels, 1u);
    std::filesystem::remove(out);
}

TEST(CliProcess, CanReplaceItsOwnInput) {
    // 960 mono samples at 48000 Hz, 20 ms of audio, which the CLI reads and then writes back over
    // the same path.
    const TempFile file(pcm16Wav(noise16(960, 9), 1, 48000));
    const auto result = cli({"process", file.utf8Path(), file.utf8Path()});
    ASSERT_EQ(result.status, 0) << result.err;
    SourceFormat format;
    EXPECT_EQ(readFloats(file.utf8Path(), &format).size(), 960u);
    EXPECT_TRUE(format.isFloat);
}

TEST(CliProcess, EveryReaderFailureReachesTheUserAndWritesNothing) {
    auto header = [](std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                     std::uint16_t bits) { return fixtures::pcmHeader(tag, channels, rate, bits); };
    WaveFormatHeader badAlign = header(kWaveFormatPcm, 2, 48000, 16);
    // Two 16-bit channels need 4 bytes per frame, so a blockAlign of 3 cannot match the format.
    badAlign.blockAlign = 3;
    const FileBytes text = {'n', 'o', 't', ' ', 'a', ' ', 'w', 'a',
                            'v', 'e', ' ', 'f', 'i', 'l', 'e'};
    struct Case {
        const char* name;
        FileBytes bytes;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"empty", {}, "Cannot read the WAV file"},
        {"text", text, "The selected file is not a RIFF WAV"},
        {"no data", WavBuilder().fmt(header(kWaveFormatPcm, 2, 48000, 16)).bytes(),
         "The WAV file is missing audio data"},
        {"adpcm", WavBuilder().fmt(header(2, 2, 48000, 16)).chunk("data", {0, 0, 0, 0}).bytes(),
         "This device uses an unsupported audio format"},
        {"8-bit", WavBuilder().fmt(header(kWaveFormatPcm, 1, 48000, 8)).chunk("data", {0}).bytes(),
         "Unsupported sample format. Use PCM 16/24/32-bit or 32-bit float."},
        {"bad align", WavBuilder().fmt(badAlign).chunk("data", {0, 0, 0, 0}).bytes(),
         "Invalid audio frame size"},
        {"cut short",
         WavBuilder()
             .fmt(header(kWaveFormatPcm, 1, 48000, 16))
             .chunkDeclaring("data", 40000, FileBytes(100, 0))
             .bytes(4 + 24 + 8 + 40000),
         "The WAV file ended unexpectedly"},
    };
    const std::string out = outputPath("never.wav");
    for (const Case& c : cases) {
        const TempFile in(c.bytes);
        const auto result = cli({"process", in.utf8Path(), out});
        EXPECT_EQ(result.status, 1) << c.name;
        EXPECT_EQ(result.err, std::string(c.message) + "\n") << c.name;
        EXPECT_EQ(result.out, "") << c.name;
        // A failed read must leave neither the output nor a .tmp file beside it.
        EXPECT_FALSE(std::filesystem::exists(out)) << c.name;
        EXPECT_FALSE(std::filesystem::exists(out + ".tmp")) << c.name;
    }
    // A path that does not exist gives the same message as an empty file.
    const auto missing = cli({"process", outputPath("no-such-file.wav"), out});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Cannot read the WAV file\n");
}

TEST(CliProcess, RefusesBadOptions) {
    const TempFile in(pcm16Wav({0, 0}, 2, 48000));
    const TempFile badJson(FileBytes{'{', '"', 'g'}, "bad.json");
    const std::string out = outputPath("unused.wav");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{"process", "--block", "0", in.utf8Path(), out},
         "--block takes a whole number of frames from 1"},
        {{"process", "--block", "12x", in.utf8Path(), out},
         "--block takes a whole number of frames from 1"},
        {{"process", "--settings", badJson.utf8Path(), in.utf8Path(), out},
         "The settings file is not valid JSON"},
        {{"process", "--settings", outputPath("absent.json"), in.utf8Path(), out},
         "Cannot read the settings file"},
        {{"process", in.utf8Path()},
         "Usage: quorvane-cli process [--settings FILE] [--block N] IN.wav OUT.wav"},
        {{"process", "--loud", in.utf8Path(), out}, "Unknown option --loud"},
        {{"mix"}, nullptr},
    };
    for (const Case& c : cases) {
        const auto result = cli(c.args);
        EXPECT_EQ(result.status, 1) << c.args[1];
        if (c.message) {
            EXPECT_EQ(result.err, std::string(c.message) + "\n");
        }
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST(CliSpectrum, AnalysesTheLastFramesZeroPaddedAndMonoOnBothSides) {
    // 1000 mono frames: the analysis sees 1048 zeros, then the file.
    const std::vector<std::int16_t> input = noise16(1000, 5);
    const TempFile in(pcm16Wav(input, 1, 48000));
    const auto result = cli({"spectrum", in.utf8Path()});
    ASSERT_EQ(result.status, 0) << result.err;

    // The analysis window is kSpectrumSize samples; the file's 1000 samples fill its end and the
    // rest stays zero.
    std::vector<float> left(kSpectrumSize, 0.0f);
    for (std::size_t i = 0; i < input.size(); ++i) {
        left[kSpectrumSize - input.size() + i] = input[i] / 32768.0f;
    }
    // The same buffer is passed for both channels, matching the CLI's use of channel 0 on both
    // sides for a mono file.
    const SpectrumResult expected = analyseSpectrum(left.data(), left.data(), 0, 48000);
    const ValueMap reply = jsonLine(result.out);
    const auto leftBands = numbers(reply, "leftSpectrum");
    const auto rightBands = numbers(reply, "rightSpectrum");
    const auto levels = numbers(reply, "stereoLevels");
    EXPECT_EQ(leftBands, std::vector<double>(expected.left.begin(), expected.left.end()));
    // Channel 0 on both sides; the packed FFT separates them to within about 5e-6 dB.
    EXPECT_EQ(rightBands, std::vector<double>(expected.right.begin(), expected.right.end()));
    for (std::size_t b = 0; b < kBandCount; ++b)
        EXPECT_NEAR(rightBands[b], leftBands[b], 1e-4);
    EXPECT_EQ(levels, std::vector<double>(expected.levels.begin(), expected.levels.end()));
    EXPECT_EQ(levels[3], -72.0);  // mono: no side signal
}

TEST(CliRadar, ReadsTwelveChannelsWithTheHeaderMaskOrTheGivenOne) {
    // 25 ms of a 12-channel float file at 44100 Hz: two whole 441-frame blocks.
    constexpr std::uint32_t kFrames = 1102;
    // 1102 frames are two whole 441-frame blocks (10 ms each at 44100 Hz) plus 220 frames that
    // complete no block and give no result.
    std::vector<float> samples(kFrames * 12, 0.0f);
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        samples[i * 12 + 9] = 0.5f * std::sin(0.2f * static_cast<float>(i));  // top front right
    }
    const TempFile in(WavBuilder()
                          .fmt(fixtures::extensibleFloat(12, 0x2D63F, 44100), 40)
                          .chunk("data", fixtures::floatBytes(samples))
                          .bytes());

    // The expected lines come from the program's own analyser, with the same rate, channel count,
    // mask, game 2 and proof setting; a result counts only when processFrame reports a finished
    // block.
    auto expectedLines = [&](std::uint32_t mask, bool proof) {
        DirectionAnalyser analyser;
        analyser.initialise(44100, 12, mask, 2, proof);
        std::vector<RadarResult> results;
        for (std::uint32_t i = 0; i < kFrames; ++i) {
            if (analyser.processFrame(samples.data() + i * 12))
                results.push_back(analyser.result());
        }
        return results;
    };

    // --no-proof corresponds to initialising the analyser with proof set to false.
    const auto withHeader = cli({"radar", "--game", "2", "--no-proof", in.utf8Path()});
    ASSERT_EQ(withHeader.status, 0) << withHeader.err;
    const auto expected = expectedLines(0x2D63F, false);
    ASSERT_EQ(expected.size(), 2u);
    std::size_t start = 0;
    // Each block's line is parsed on its own, in the order the blocks finished.
    for (std::size_t block = 0; block < expected.size(); ++block) {
        const std::size_t end = withHeader.out.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const ValueMap line =
            sound::parseJson(withHeader.out.substr(start, end - start)).as<ValueMap>();
        start = end + 1;
        EXPECT_EQ(number(line, "block"), static_cast<double>(block));
        EXPECT_EQ(number(line, "strongest"), expected[block].strongest);
        EXPECT_EQ(line.at(Value("strongestAbove")).as<bool>(), expected[block].strongestAbove);
        EXPECT_EQ(line.at(Value("height")).as<bool>(), expected[block].height);
        EXPECT_EQ(static_cast<float>(number(line, "upperLevel")), expected[block].upperLevel);
        const auto directions = numbers(line, "directions");
        for (std::size_t d = 0; d < 8; ++d) {
            EXPECT_EQ(static_cast<float>(directions[d]), expected[block].directions[d]);
        }
    }
    // After the two expected lines the output must be fully consumed, so there are no extra lines.
    EXPECT_EQ(start, withHeader.out.size());
    EXPECT_EQ(expected[1].strongest, 1);  // top front right reads as front right, from above
    EXPECT_TRUE(expected[1].strongestAbove);

    // A given mask replaces the header's: 0x3F is six speakers for twelve channels, so nothing
    // is analysed and nothing stands out.
    for (const char* mask : {"3F", "0x3f"}) {
        const auto result = cli({"radar", "--mask", mask, in.utf8Path()});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.out.find("\"strongest\":-1,"), std::string::npos);
        EXPECT_EQ(result.out.find("\"height\":true"), std::string::npos);
    }
    // Non-hexadecimal digits are refused with this message on stderr.
    EXPECT_EQ(cli({"radar", "--mask", "0xZZ", in.utf8Path()}).err,
              "--mask takes hexadecimal digits\n");
}

TEST(CliDemo, WritesTheDemoSignalBeforeTheChain) {
    const std::string out = outputPath("demo.wav");
    // One second of demo signal is requested and nothing is printed on stdout.
    const auto result = cli({"demo", "--seconds", "1", out});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    SourceFormat format;
    const std::vector<float> samples = readFloats(out, &format);
    EXPECT_EQ(format, (SourceFormat{48000, 2, 32, true, 0x3}));
    ASSERT_EQ(samples.size(), 2u * 48000);
    // The checked frames include the first and the last (47999) of the 48000 written.
    for (std::uint64_t n : {0ull, 1ull, 12345ull, 47999ull}) {
        const DemoFrame frame = DemoSignal::at(n, 48000);
        EXPECT_EQ(samples[2 * n], frame.left);
        EXPECT_EQ(samples[2 * n + 1], frame.right);
    }
    std::filesystem::remove(out);
}

}  // namespace
}  // namespace sound

namespace sound {
namespace {

TEST(CliGameRadar, RepliesForTheReplayedGameInFront) {
    // Half a second of an 8-channel capture with a tone on side left only.
    constexpr std::uint32_t kRate = 44100;
    // Half a second at 44100 Hz is 22050 frames of 8 channels.
    std::vector<float> samples(kRate / 2 * 8, 0.0f);
    for (std::size_t i = 0; i < kRate / 2; ++i) {
        // 0.0855 rad per sample × 44100 samples per second ÷ 2π ≈ 600 cycles per second.
        samples[i * 8 + 6] = 0.4f * std::sin(0.0855f * static_cast<float>(i));  // 600 Hz
    }
    const fixtures::TempFile replay(fixtures::WavBuilder()
                                        .fmt(fixtures::extensibleFloat(8, 0x63F, kRate), 40)
                                        .chunk("data", fixtures::floatBytes(samples))
                                        .bytes());
    const auto result =
        cli({"game-radar", "--replay", replay.utf8Path(), "--game", "Counter-Strike 2"});
    ASSERT_EQ(result.status, 0) << result.err;
    bool sawLeft = false;
    std::size_t lines = 0;
    // Each output line is one reply; lines counts them as they are parsed.
    for (std::size_t start = 0; start < result.out.size(); ++lines) {
        const std::size_t end = result.out.find('\n', start);
        const ValueMap reply =
            sound::parseJson(result.out.substr(start, end - start)).as<ValueMap>();
        start = end + 1;
        EXPECT_EQ(reply.at(Value("game")).as<std::string>(), "Counter-Strike 2");
        // Only a reply that is ready and has surround confirmed counts as seeing the tone at
        // direction 6.
        if (reply.at(Value("ready")).as<bool>() && reply.at(Value("surround")).as<bool>() &&
            number(reply, "strongest") == 6) {
            sawLeft = true;  // side left reads as left once the side channel proves surround
        }
    }
    EXPECT_GE(lines, 6u);  // 0.8 s of polls every 115 ms
    EXPECT_TRUE(sawLeft) << result.out;

    // The game name is checked against the supported list, so an unknown name exits 1 with the
    // name in the message.
    const auto unknown = cli({"game-radar", "--replay", replay.utf8Path(), "--game", "minecraft"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "Not a supported game: minecraft\n");
}

}  // namespace
}  // namespace sound
