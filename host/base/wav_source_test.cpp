/*
 * Checks that opening a WAV file walks its RIFF chunks to find the format and the audio data,
 * refuses broken or unsupported files with one fixed message per kind of failure, and reads frames
 * in order while counting them down. Each test builds a file in memory with WavBuilder, writes it
 * to a TempWav and opens it by its UTF-8 path. It then compares the resulting format, frame count
 * and delivered bytes. openError turns a thrown SoundError into its text, so each refusal case is
 * a row in a table, and readAll drains a source in one call.
 */
#include "host/base/wav_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/errors.h"
#include "host/base/testing/wav_files.h"

namespace sound {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Compared as exact text with what() of the thrown SoundError, so any change of wording in the
// opener must be made here too.
constexpr const char* kCannotRead = "Cannot read the WAV file";
constexpr const char* kNotRiffWav = "The selected file is not a RIFF WAV";
constexpr const char* kMissingAudio = "The WAV file is missing audio data";
constexpr const char* kUnsupportedFormat = "This device uses an unsupported audio format";
constexpr const char* kUnsupportedSample =
    "Unsupported sample format. Use PCM 16/24/32-bit or 32-bit float.";
constexpr const char* kBadFrameSize = "Invalid audio frame size";
constexpr const char* kEnded = "The WAV file ended unexpectedly";

// Audio bytes 0, 1, 2, ... so that a read at the wrong offset shows.
Bytes ramp(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return bytes;
}

using fixtures::extensibleFloat;
using fixtures::pcmHeader;
using fixtures::WavBuilder;
using TempWav = fixtures::TempFile;

// Two channels of 16 bits; the 40 audio bytes used below are therefore 10 frames.
const WaveFormatHeader kCd = pcmHeader(kWaveFormatPcm, 2, 44100, 16);  // 4-byte frames

// A successful open returns the text "(opened)", so a file that should have been refused fails the
// comparison instead of the test; exceptions other than SoundError escape and fail the test.
std::string openError(const std::string& path) {
    try {
        openWav(path);
    } catch (const SoundError& error) {
        return error.what();
    }
    return "(opened)";
}

std::string openError(const Bytes& bytes) {
    // The temporary file lives only for this call, so it is gone once the message is returned.
    return openError(TempWav(bytes).utf8Path());
}

Bytes readAll(WavSource& source) {
    // Sized as frames times frame size, then filled by one read of every remaining frame, which
    // should leave framesRemaining at 0.
    Bytes out(source.framesRemaining * source.format.bytesPerFrame());
    readWavFrames(source, source.framesRemaining, out.data());
    return out;
}

TEST(OpenWav, FindsTheAudioDataPastOtherChunks) {
    const Bytes audio = ramp(40);
    struct Case {
        const char* name;
        Bytes file;
        SourceFormat format;
        std::uint64_t frames;
        Bytes expected;  // what reading every frame delivers
    };
    // Frame counts follow from data size over frame size: 40/4 = 10, 36 bytes of 24-bit stereo at
    // 6 bytes each = 6, 40 bytes of 32-bit stereo float = 5, and 10/4 = 2 with the last 2 bytes
    // never delivered.
    const Case cases[] = {
        {"LIST before fmt",
         WavBuilder().chunk("LIST", ramp(26)).fmt(kCd).chunk("data", audio).bytes(),
         {44100, 2, 16, false, 0},
         10,
         audio},
        {"odd chunk and its pad byte",
         WavBuilder().fmt(kCd).chunk("junk", ramp(3)).chunk("data", audio).bytes(),
         {44100, 2, 16, false, 0},
         10,
         audio},
        {"50-byte fmt",
         WavBuilder().fmt(kCd, 50).chunk("data", audio).bytes(),
         {44100, 2, 16, false, 0},
         10,
         audio},
        {"fmt under 16 bytes skipped",
         WavBuilder().chunk("fmt ", ramp(14)).fmt(kCd).chunk("data", audio).bytes(),
         {44100, 2, 16, false, 0},
         10,
         audio},
        {"96 kHz 24-bit",
         WavBuilder().fmt(pcmHeader(kWaveFormatPcm, 2, 96000, 24)).chunk("data", ramp(36)).bytes(),
         {96000, 2, 24, false, 0},
         6,
         ramp(36)},
        {"extensible float, 40-byte fmt",
         WavBuilder().fmt(extensibleFloat(2, 0x3), 40).chunk("data", audio).bytes(),
         {48000, 2, 32, true, 0x3},
         5,
         audio},
        {"partial frame ignored",
         WavBuilder().fmt(kCd).chunk("data", ramp(10)).bytes(),
         {44100, 2, 16, false, 0},
         2,
         ramp(8)},
        {"empty data",
         WavBuilder().fmt(kCd).chunk("data", {}).bytes(),
         {44100, 2, 16, false, 0},
         0,
         {}},
        {"trailing chunk after data",
         WavBuilder().fmt(kCd).chunk("data", audio).chunk("LIST", ramp(8)).bytes(),
         {44100, 2, 16, false, 0},
         10,
         audio},
    };
    for (const Case& c : cases) {
        // Failures inside the loop are labelled with the case name.
        SCOPED_TRACE(c.name);
        TempWav file(c.file);
        WavSource source = openWav(file.utf8Path());
        EXPECT_EQ(source.format, c.format);
        EXPECT_EQ(source.framesRemaining, c.frames);
        EXPECT_EQ(readAll(source), c.expected);
        // Proves the read counts the source down rather than leaving the count as opened.
        EXPECT_EQ(source.framesRemaining, 0u);
    }
}

TEST(OpenWav, RefusesBrokenFilesWithTheMatchingMessage) {
    const Bytes audio = ramp(16);
    Bytes cdFileCutInFmt = WavBuilder().fmt(kCd).chunk("data", audio).bytes();
    // 30 bytes: the fmt body is cut after 10 bytes, and the table expects this to read as missing
    // audio rather than a read error.
    cdFileCutInFmt.resize(12 + 8 + 10);  // RIFF header, fmt header, 10 of its 16 bytes
    Bytes cutInChunkHeader = WavBuilder().fmt(kCd).chunk("data", audio).bytes();
    cutInChunkHeader.resize(12 + 24 + 5);  // RIFF header, fmt chunk, 5 bytes of "data" header

    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    };
    const Case cases[] = {
        {"0 bytes", {}, kCannotRead},
        {"RIFF header cut short", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V'},
         kCannotRead},
        {"text file", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n', 'x'},
         kNotRiffWav},
        {"RIFF of another form",
         [] {
             // Bytes 8 to 11 hold the form type after "RIFF" and the 4-byte size; replacing them
             // keeps every size valid so only the form is wrong.
             Bytes b = WavBuilder().fmt(kCd).chunk("data", ramp(16)).bytes();
             const std::string_view form = "AVI ";
             std::copy(form.begin(), form.end(), b.begin() + 8);
             return b;
         }(),
         kNotRiffWav},
        {"RIFF size 3", WavBuilder().fmt(kCd).chunk("data", audio).bytes(3), kNotRiffWav},
        {"RIFF size 4, no chunks", WavBuilder().bytes(), kMissingAudio},
        {"18-byte extensible fmt",
         WavBuilder().fmt(extensibleFloat(2, 3), 18).chunk("data", audio).bytes(), kMissingAudio},
        {"8-bit pcm",
         WavBuilder().fmt(pcmHeader(kWaveFormatPcm, 1, 8000, 8)).chunk("data", audio).bytes(),
         kUnsupportedSample},
        {"64-bit float",
         WavBuilder().fmt(pcmHeader(kWaveFormatFloat, 2, 44100, 64)).chunk("data", audio).bytes(),
         kUnsupportedSample},
        {"384 kHz",
         WavBuilder().fmt(pcmHeader(kWaveFormatPcm, 2, 384000, 24)).chunk("data", audio).bytes(),
         kUnsupportedSample},
        {"mp3 tag", WavBuilder().fmt(pcmHeader(0x55, 2, 44100, 16)).chunk("data", audio).bytes(),
         kUnsupportedFormat},
        {"block align off",
         [&] {
             WaveFormatHeader header = kCd;
             // Two 16-bit channels need a 4-byte block, so a declared 6 contradicts the frame
             // size.
             header.blockAlign = 6;
             return WavBuilder().fmt(header).chunk("data", audio).bytes();
         }(),
         kBadFrameSize},
        {"data before fmt", WavBuilder().chunk("data", audio).fmt(kCd).bytes(), kMissingAudio},
        {"fmt only", WavBuilder().fmt(kCd).bytes(), kMissingAudio},
        {"only a short fmt", WavBuilder().chunk("fmt ", ramp(14)).chunk("data", audio).bytes(),
         kMissingAudio},
        {"data past RIFF size",
         WavBuilder().fmt(kCd).chunkDeclaring("data", 1000, audio).bytes(4 + 24 + 8 + 16),
         kMissingAudio},
        {"data outside RIFF size", WavBuilder().fmt(kCd).chunk("data", audio).bytes(4 + 24),
         kMissingAudio},
        {"fmt cut short in the file", cdFileCutInFmt, kMissingAudio},
        {"chunk header cut short",
         [&] {
             Bytes b = cutInChunkHeader;
             // Rewriting the RIFF size to 52, little-endian at bytes 4 to 7, makes the walk expect
             // a whole data header, so running out of file mid-header is a read failure rather
             // than missing audio.
             const std::uint32_t riff = 4 + 24 + 8 + 16;  // still claims the whole data chunk
             for (int i = 0; i < 4; ++i)
                 b[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
             return b;
         }(),
         kCannotRead},
        // start + size would wrap in 32 bits and look like a small position.
        {"chunk size near 4 GiB",
         WavBuilder().fmt(kCd).chunkDeclaring("junk", 0xFFFFFFF8u, audio).bytes(0xFFFFFFFFu),
         kMissingAudio},
        // Fits the RIFF size; skipping it lands past the end of the file.
        {"chunk skips past the file",
         WavBuilder().fmt(kCd).chunkDeclaring("junk", 0xFFFFFF00u, audio).bytes(0xFFFFFFFFu),
         kCannotRead},
    };
    // The case name is appended to a failing comparison.
    for (const Case& c : cases)
        EXPECT_EQ(openError(c.file), c.message) << c.name;
}

TEST(OpenWav, AMissingOrUnnamableFileFailsAtTheFirstRead) {
    // A path in the temp directory that the test never creates.
    const fs::path missing = fs::temp_directory_path() / "quorvane-no-such-file.wav";
    const std::u8string text = missing.u8string();
    EXPECT_EQ(openError(std::string(text.begin(), text.end())), kCannotRead);
    EXPECT_EQ(openError(std::string()), kCannotRead);
    // 0xC3 must be followed by a continuation byte, and 0x28 is not one.
    EXPECT_EQ(openError(std::string("\xC3\x28.wav")), kCannotRead);  // invalid UTF-8

    // A NUL inside the path must not open the file its first part names.
    const TempWav file(WavBuilder().fmt(kCd).chunk("data", ramp(8)).bytes());
    // The first part of this path names a valid file, so opening it would have returned
    // "(opened)".
    EXPECT_EQ(openError(file.utf8Path() + std::string(1, '\0') + "x"), kCannotRead);
}

TEST(OpenWav, OpensAFileWithAPersianName) {
    const Bytes audio = ramp(8);
    // A name outside ASCII must survive the UTF-8 path round trip to the file system.
    const TempWav file(WavBuilder().fmt(kCd).chunk("data", audio).bytes(), "آهنگ بازی.wav");
    WavSource source = openWav(file.utf8Path());
    // 8 bytes of 4-byte frames.
    EXPECT_EQ(source.framesRemaining, 2u);
    EXPECT_EQ(readAll(source), audio);
}

TEST(OpenWavWith, WalksTheSameChunksWithAnotherFormatCheck) {
    // A lenient check that takes the header at its word, 8-bit PCM included.
    const WaveFormatReader lenient = [](const WaveFormatHeader& header) {
        return SourceFormat{header.samplesPerSec, header.channels, header.bitsPerSample, false, 0};
    };
    const Bytes eightBit = WavBuilder()
                               .chunk("LIST", ramp(4))
                               .fmt(pcmHeader(kWaveFormatPcm, 2, 8000, 8))
                               .chunk("data", ramp(7))
                               .bytes();
    const TempWav file(eightBit);
    WavSource source = openWavWith(file.utf8Path(), lenient);
    // Two 8-bit channels make 2-byte frames, so 7 bytes give 3 frames.
    EXPECT_EQ(source.framesRemaining, 3u);  // 2-byte frames, the odd byte ignored
    // The same bytes through openWav's own check are refused.
    EXPECT_EQ(openError(eightBit), kUnsupportedSample);

    // A check that lets an empty frame through must not make the frame count divide by zero.
    const Bytes fourBit =
        WavBuilder().fmt(pcmHeader(kWaveFormatPcm, 1, 8000, 4)).chunk("data", ramp(8)).bytes();
    try {
        openWavWith(TempWav(fourBit).utf8Path(), lenient);
        // Records a failure without stopping if the open did not throw.
        ADD_FAILURE() << "opened a file of empty frames";
    } catch (const SoundError& error) {
        EXPECT_STREQ(error.what(), kBadFrameSize);
    }
}

TEST(ReadWavFrames, DeliversConsecutiveBlocksAndCountsDown) {
    // 96 bytes of two 24-bit channels are 16 frames of 6 bytes.
    const Bytes audio = ramp(24 * 4);
    const TempWav file(WavBuilder()
                           .fmt(pcmHeader(kWaveFormatPcm, 2, 48000, 24))
                           .chunk("data", audio)
                           .chunk("LIST", ramp(6))
                           .bytes());
    WavSource source = openWav(file.utf8Path());
    ASSERT_EQ(source.framesRemaining, 16u);  // 6-byte frames

    Bytes block(5 * 6);
    // 5 frames are the first 30 bytes.
    readWavFrames(source, 5, block.data());
    EXPECT_EQ(block, Bytes(audio.begin(), audio.begin() + 30));
    EXPECT_EQ(source.framesRemaining, 11u);
    // A zero-frame read touches neither the buffer nor the count, so a null buffer is accepted.
    readWavFrames(source, 0, nullptr);
    EXPECT_EQ(source.framesRemaining, 11u);

    Bytes rest(11 * 6);
    readWavFrames(source, 11, rest.data());
    // The second read starts at byte 30, right where the first ended, and never reaches the
    // trailing LIST chunk.
    EXPECT_EQ(rest, Bytes(audio.begin() + 30, audio.end()));
    EXPECT_EQ(source.framesRemaining, 0u);
}

TEST(ReadWavFrames, AFileCutShortOpensAndFailsAtTheReadThatReachesTheEnd) {
    Bytes bytes = WavBuilder().fmt(kCd).chunk("data", ramp(400)).bytes();
    // 400 bytes are 100 frames; dropping 300 leaves 100 bytes, 25 frames, while the RIFF and data
    // sizes still claim all 400.
    bytes.resize(bytes.size() - 300);  // 25 of 100 frames left; both sizes still claim all
    const TempWav file(bytes);
    WavSource source = openWav(file.utf8Path());
    ASSERT_EQ(source.framesRemaining, 100u);

    Bytes block(20 * 4);
    // Frames 0 to 19 are all present in the file.
    readWavFrames(source, 20, block.data());
    EXPECT_EQ(source.framesRemaining, 80u);
    try {
        // Frames 20 to 39 need bytes the file no longer has; only 5 of those frames remain.
        readWavFrames(source, 20, block.data());
        ADD_FAILURE() << "read past the end of the file";
    } catch (const SoundError& error) {
        EXPECT_STREQ(error.what(), kEnded);
    }
}

TEST(ReadWavFrames, RefusesMoreFramesThanTheDataChunkHolds) {
    const TempWav file(
        WavBuilder().fmt(kCd).chunk("data", ramp(16)).chunk("LIST", ramp(64)).bytes());
    WavSource source = openWav(file.utf8Path());
    Bytes block(8 * 4);
    try {
        // The data chunk holds 4 frames; the LIST chunk after it has enough bytes to fill the
        // buffer, but the request must still fail.
        readWavFrames(source, 5, block.data());
        ADD_FAILURE() << "read beyond the data chunk";
    } catch (const SoundError& error) {
        EXPECT_STREQ(error.what(), kEnded);
    }
    // A refused read leaves the count as it was.
    EXPECT_EQ(source.framesRemaining, 4u);
}

}  // namespace
}  // namespace sound
