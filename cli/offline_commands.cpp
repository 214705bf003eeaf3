/*
 * The offline commands stream WAV files in chunks of kReadChunkFrames frames. process decodes each
 * chunk to interleaved floats and runs it through a ProcessingChain in blocks whose length does
 * not depend on the chunk size. It also tracks the output peak and writes a float WAV. spectrum
 * keeps only the last kSpectrumSize frames of the first two channels for analyseSpectrum. radar
 * decodes one frame at a time into a DirectionAnalyser and prints a line for each result it
 * reports. demo writes a 48000 Hz stereo signal and prints nothing.
 */
#include "cli/offline_commands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "channel/json.h"
#include "cli/arguments.h"
#include "cli/settings_file.h"
#include "cli/wav_writer.h"
#include "host/base/errors.h"
#include "host/base/wav_source.h"
#include "host/controller/method_values.h"
#include "host/dsp/demo_signal.h"
#include "host/dsp/processing_chain.h"
#include "host/dsp/spectrum.h"
#include "host/radar/direction_analyser.h"

namespace cli {

namespace {

// Frames read from a file per I/O call; blocks of the chain are independent of it.
constexpr std::uint64_t kReadChunkFrames = 16384;

// Writes without flushing, unlike the live commands. The buffered output is flushed at exit, or by
// main before an error message.
void printLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

// Produces a JSON array with commas only between items; a count of zero gives "[]".
void appendDoubles(std::string& out, const double* values, std::size_t count) {
    out += '[';
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += ',';
        sound::appendJsonDouble(out, values[i]);
    }
    out += ']';
}

// The formats the radar reads: 16-bit PCM or 32-bit float, 1 to 18 channels.
sound::SourceFormat readRadarFormat(const sound::WaveFormatHeader& header) {
    const sound::SourceFormat format = sound::describeWaveFormat(header);
    const bool bitsOk = format.isFloat ? format.bitsPerSample == 32 : format.bitsPerSample == 16;
    // A sample rate of zero is rejected here along with the bit depths and channel counts.
    if (!bitsOk || format.channels < 1 || format.channels > 18 || format.sampleRate < 1) {
        throw sound::SoundError(
            "The radar reads 16-bit PCM or 32-bit float WAV files of 1 to 18 channels");
    }
    sound::checkFrameSize(header, format);
    return format;
}

// Decodes `frames` interleaved frames into `samples`. Each sample is read as frame s of a
// one-channel view, and the common layouts get a loop of their own in which decodeSample's
// per-sample choice of layout folds away.
void decodeFrames(const std::uint8_t* bytes, const sound::SourceFormat& format,
                  std::uint64_t frames, float* samples) {
    // Interleaved data is treated as one long mono stream. Channel c of frame f therefore sits at
    // s = f * channels + c; in stereo, frame 3 channel 1 is s = 7.
    const std::uint64_t count = frames * format.channels;
    const auto decodeAll = [&](std::uint32_t bits, bool isFloat) {
        sound::SourceFormat view = format;
        view.channels = 1;
        view.bitsPerSample = bits;
        view.isFloat = isFloat;
        for (std::uint64_t s = 0; s < count; ++s)
            samples[s] = sound::decodeSample(bytes, view, s, 0);
    };
    // Each branch passes constant bits and float arguments, so each call of the lambda decodes a
    // single fixed layout.
    if (format.isFloat) {
        decodeAll(32, true);
    } else if (format.bitsPerSample == 16) {
        decodeAll(16, false);
    } else if (format.bitsPerSample == 24) {
        decodeAll(24, false);
    } else {
        // Every integer width other than 16 and 24 takes the 32-bit loop.
        decodeAll(32, false);
    }
}

// The largest magnitude among `count` processed samples. They are finite, so the comparisons
// may run in any order; eight running maxima keep them from waiting on each other.
float peakOf(const float* samples, std::uint64_t count) {
    // The maxima start at zero, so a count of zero returns 0.
    std::array<float, 8> peaks{};
    std::uint64_t s = 0;
    // Takes whole groups of eight first, and the leftovers go into peaks[0]. With a count of 19,
    // two groups cover samples 0 to 15 and samples 16 to 18 go to peaks[0].
    for (; s + peaks.size() <= count; s += peaks.size()) {
        for (std::size_t i = 0; i < peaks.size(); ++i)
            peaks[i] = std::max(peaks[i], std::fabs(samples[s + i]));
    }
    for (; s < count; ++s)
        peaks[0] = std::max(peaks[0], std::fabs(samples[s]));
    return *std::max_element(peaks.begin(), peaks.end());
}

}  // namespace

int runProcess(const std::vector<std::string>& words) {
    const CommandLine line(words, {"settings", "block"}, {});
    line.expectPositional(
        2, "Usage: quorvane-cli process [--settings FILE] [--block N] IN.wav OUT.wav");
    // The block length defaults to 480 frames and may be up to 2^32 - 1.
    const std::uint32_t blockFrames = static_cast<std::uint32_t>(
        parseWholeNumber(line.value("block").value_or("480"), 1, 0xFFFFFFFFu,
                         "--block takes a whole number of frames from 1"));
    const sound::SoundSettings settings =
        line.value("settings")
            ? sound::settingsFromArguments(readSettingsArguments(*line.value("settings")))
            : sound::SoundSettings{};

    sound::WavSource source = sound::openWav(line.positional()[0]);
    const sound::SourceFormat format = source.format;
    FloatWavWriter writer(line.positional()[1], format);

    // The chain runs at the file's own rate. Its limiterGain is read after the loop to report the
    // reduction.
    auto chain = std::make_unique<sound::ProcessingChain>(format.sampleRate);
    const std::uint32_t channels = format.channels;
    std::vector<std::uint8_t> bytes(kReadChunkFrames * format.bytesPerFrame());
    std::vector<float> samples(kReadChunkFrames * channels);
    std::uint64_t framesTotal = source.framesRemaining;
    std::uint64_t leftInBlock = 0;  // frames of the current chain block still to process
    // remaining counts frames of the whole file not yet processed, so the last block is cut to
    // what is left. With 1000 frames and --block 480 the blocks are 480, 480 and 40, and each
    // length is passed to updateChain.
    std::uint64_t remaining = framesTotal;
    float peak = 0.0f;

    while (source.framesRemaining > 0) {
        const std::uint64_t n = std::min(source.framesRemaining, kReadChunkFrames);
        sound::readWavFrames(source, n, bytes.data());
        decodeFrames(bytes.data(), format, n, samples.data());
        // Runs of frames up to the next block boundary, each block opened with updateChain.
        for (std::uint64_t i = 0; i < n;) {
            // A block may span two chunks. Since 16384 = 34 × 480 + 64, the 35th block gets 64
            // frames from the first chunk and 416 from the next, and updateChain is called for it
            // only once.
            if (leftInBlock == 0) {
                leftInBlock = std::min<std::uint64_t>(blockFrames, remaining);
                sound::updateChain(*chain, settings, static_cast<std::uint32_t>(leftInBlock));
            }
            const auto run = static_cast<std::uint32_t>(std::min(leftInBlock, n - i));
            sound::processFrames(*chain, samples.data() + i * channels, run, channels);
            leftInBlock -= run;
            remaining -= run;
            i += run;
        }
        // The peak is taken from the processed samples, the same ones that are written.
        peak = std::max(peak, peakOf(samples.data(), n * channels));
        writer.write(samples.data(), n);
    }
    source.stream.reset();  // the output may replace the input file
    writer.finish();

    // Reports the limiter's gain after the last block in decibels, with the gain floored at 1e-5
    // so the value is at most 100. A gain of 0.5 gives about 6.02, and a gain of 1 gives 0.
    const float reduction = -20.0f * std::log10(std::max(1e-5f, chain->limiterGain));
    std::string out = "{\"frames\":" + std::to_string(framesTotal) + ",\"peak\":";
    sound::appendJsonFloat(out, peak);
    out += ",\"reduction\":";
    sound::appendJsonFloat(out, reduction);
    out += '}';
    printLine(out);
    return 0;
}

int runSpectrum(const std::vector<std::string>& words) {
    const CommandLine line(words, {}, {});
    line.expectPositional(1, "Usage: quorvane-cli spectrum IN.wav");
    sound::WavSource source = sound::openWav(line.positional()[0]);
    const sound::SourceFormat format = source.format;

    // The last 2048 frames, oldest first, zero-padded at the start of a shorter file.
    std::vector<float> left(sound::kSpectrumSize), right(sound::kSpectrumSize);
    std::vector<std::uint8_t> bytes(kReadChunkFrames * format.bytesPerFrame());
    const std::uint64_t total = source.framesRemaining;
    std::uint64_t index = 0;
    while (source.framesRemaining > 0) {
        const std::uint64_t n = std::min(source.framesRemaining, kReadChunkFrames);
        sound::readWavFrames(source, n, bytes.data());
        for (std::uint64_t i = 0; i < n; ++i, ++index) {
            // Skips every frame before the last kSpectrumSize. With 5000 frames and a size of
            // 2048, frame 2952 lands in slot 0 and frame 4999 in slot 2047. In a 1000-frame file,
            // frame 0 lands in slot 1048 and slots 0 to 1047 stay zero.
            if (index + sound::kSpectrumSize < total) continue;
            const std::size_t slot = static_cast<std::size_t>(index + sound::kSpectrumSize - total);
            left[slot] = sound::decodeSample(bytes.data(), format, i, 0);
            // A mono file fills both sides from channel 0.
            right[slot] = sound::decodeSample(bytes.data(), format, i, format.channels > 1 ? 1 : 0);
        }
    }
    const sound::SpectrumResult result =
        sound::analyseSpectrum(left.data(), right.data(), 0, format.sampleRate);
    std::string out = "{\"leftSpectrum\":";
    appendDoubles(out, result.left.data(), result.left.size());
    out += ",\"rightSpectrum\":";
    appendDoubles(out, result.right.data(), result.right.size());
    out += ",\"stereoLevels\":";
    appendDoubles(out, result.levels.data(), result.levels.size());
    out += '}';
    printLine(out);
    return 0;
}

int runRadar(const std::vector<std::string>& words) {
    const CommandLine line(words, {"game", "mask"}, {"no-proof"});
    line.expectPositional(1,
                          "Usage: quorvane-cli radar [--game ID] [--mask HEX] [--no-proof] IN.wav");
    const std::int32_t game =
        line.value("game") ? parseInt32(*line.value("game"), "--game takes a whole number") : 0;
    sound::WavSource source = sound::openWavWith(line.positional()[0], readRadarFormat);
    const sound::SourceFormat format = source.format;
    const std::uint32_t mask =
        line.value("mask") ? parseHexMask(*line.value("mask"), "--mask takes hexadecimal digits")
                           : format.channelMask;

    auto analyser = std::make_unique<sound::DirectionAnalyser>();
    analyser->initialise(format.sampleRate, format.channels, mask, game, !line.flag("no-proof"));

    std::vector<std::uint8_t> bytes(kReadChunkFrames * format.bytesPerFrame());
    std::vector<float> frame(format.channels);
    std::uint64_t block = 0;
    std::string out;
    while (source.framesRemaining > 0) {
        const std::uint64_t n = std::min(source.framesRemaining, kReadChunkFrames);
        sound::readWavFrames(source, n, bytes.data());
        for (std::uint64_t i = 0; i < n; ++i) {
            for (std::uint32_t k = 0; k < format.channels; ++k) {
                frame[k] = sound::decodeSample(bytes.data(), format, i, k);
            }
            // A frame for which processFrame returns false prints nothing. block therefore counts
            // printed results, not frames read.
            if (!analyser->processFrame(frame.data())) continue;
            const sound::RadarResult& r = analyser->result();
            // Assigning a new text reuses the string's buffer for each line.
            out = "{\"block\":" + std::to_string(block++) + ",\"directions\":[";
            for (std::size_t d = 0; d < r.directions.size(); ++d) {
                if (d > 0) out += ',';
                sound::appendJsonFloat(out, r.directions[d]);
            }
            out += "],\"strongest\":" + std::to_string(r.strongest);
            out += ",\"strongestAbove\":";
            out += r.strongestAbove ? "true" : "false";
            out += ",\"step\":" + std::to_string(r.step);
            out += ",\"stepAbove\":";
            out += r.stepAbove ? "true" : "false";
            out += ",\"confidence\":";
            sound::appendJsonFloat(out, r.confidence);
            out += ",\"upperLevel\":";
            sound::appendJsonFloat(out, r.upperLevel);
            out += ",\"surround\":";
            out += r.surround ? "true" : "false";
            out += ",\"height\":";
            out += r.height ? "true" : "false";
            out += '}';
            printLine(out);
        }
    }
    return 0;
}

int runDemo(const std::vector<std::string>& words) {
    const CommandLine line(words, {"seconds"}, {});
    line.expectPositional(1, "Usage: quorvane-cli demo [--seconds S] OUT.wav");
    constexpr std::uint32_t kDemoRate = 48000;  // Hz, the demo's fixed rate
    // Defaults to 4 seconds; --seconds 0 writes a file with no frames.
    const std::uint64_t seconds =
        parseWholeNumber(line.value("seconds").value_or("4"), 0, 86400,
                         "--seconds takes a whole number from 0 to 86400");
    const sound::SourceFormat format;  // 48000 Hz, 2 channels, 32-bit float
    FloatWavWriter writer(line.positional()[0], format);
    std::vector<float> samples(kReadChunkFrames * 2);
    // Four seconds give 192000 frames. That is eleven full chunks of 16384 frames (180224 in all)
    // and a last chunk of 11776.
    const std::uint64_t total = seconds * kDemoRate;
    for (std::uint64_t start = 0; start < total; start += kReadChunkFrames) {
        const std::uint64_t n = std::min(kReadChunkFrames, total - start);
        for (std::uint64_t i = 0; i < n; ++i) {
            // The signal is computed from the absolute frame index, so chunk boundaries leave no
            // trace in it.
            const sound::DemoFrame frame = sound::DemoSignal::at(start + i, kDemoRate);
            samples[2 * i] = frame.left;
            samples[2 * i + 1] = frame.right;
        }
        writer.write(samples.data(), n);
    }
    writer.finish();
    return 0;
}

}  // namespace cli
