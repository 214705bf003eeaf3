/*
 * Tests the header parsing, checking, serialising and sample decoding of formats.h, plus the
 * result-code messages of errors.h. extensibleHeader layers the extension fields on a plain
 * fixture header. errorOf turns readWaveFormat's outcome into text, so refusal cases compare whole
 * messages. Table rows carry names, so a failing row is identified.
 */
#include "host/base/formats.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/base/errors.h"
#include "host/base/testing/wav_files.h"

namespace sound {
namespace {

// These must match the texts raised in formats.cpp character for character, since the cases
// compare whole strings.
constexpr const char* kUnsupportedFormat = "This device uses an unsupported audio format";
constexpr const char* kUnsupportedSample =
    "Unsupported sample format. Use PCM 16/24/32-bit or 32-bit float.";
constexpr const char* kBadFrameSize = "Invalid audio frame size";

// A consistent plain header (block align and byte rate follow from the other fields).
constexpr auto plainHeader = fixtures::pcmHeader;

// Starts from a consistent plain header and sets only the extension, so block align and byte rate
// stay derived from channels and bits. validBits may differ from bits, to show that only the
// container size counts.
WaveFormatHeader extensibleHeader(const std::array<std::uint8_t, 16>& subFormat,
                                  std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                                  std::uint16_t validBits, std::uint32_t mask) {
    WaveFormatHeader header = plainHeader(kWaveFormatExtensible, channels, rate, bits);
    header.extraSize = 22;
    header.validBits = validBits;
    header.channelMask = mask;
    header.subFormat = subFormat;
    return header;
}

// Returns the SoundError message, or "(no error)" when the header is accepted. An accepted header
// then fails the comparison with a readable value; exceptions of other types are not caught.
std::string errorOf(const WaveFormatHeader& header) {
    try {
        readWaveFormat(header);
    } catch (const SoundError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(ReadWaveFormat, AcceptsPcmFloatAndExtensibleHeaders) {
    struct Case {
        const char* name;
        WaveFormatHeader header;
        SourceFormat expected;
    };
    // Rows cover each accepted tag, both rate limits, 1 and 8 channels, and extensible headers
    // with and without a mask. Expected fields are in SourceFormat order: rate, channels, bits,
    // float, mask.
    const Case cases[] = {
        {"pcm16", plainHeader(kWaveFormatPcm, 2, 44100, 16), {44100, 2, 16, false, 0}},
        {"pcm24 96k", plainHeader(kWaveFormatPcm, 2, 96000, 24), {96000, 2, 24, false, 0}},
        {"pcm32 mono", plainHeader(kWaveFormatPcm, 1, 48000, 32), {48000, 1, 32, false, 0}},
        {"float", plainHeader(kWaveFormatFloat, 2, 48000, 32), {48000, 2, 32, true, 0}},
        {"lowest rate", plainHeader(kWaveFormatPcm, 1, 8000, 16), {8000, 1, 16, false, 0}},
        {"highest rate, 8 ch",
         plainHeader(kWaveFormatFloat, 8, 192000, 32),
         {192000, 8, 32, true, 0}},
        // The container size counts, not the valid bits.
        {"ext pcm 20-in-24",
         extensibleHeader(kSubFormatPcm, 6, 48000, 24, 20, 0x3F),
         {48000, 6, 24, false, 0x3F}},
        {"ext float",
         extensibleHeader(kSubFormatFloat, 2, 48000, 32, 32, 0x3),
         {48000, 2, 32, true, 0x3}},
        {"ext float mask 0",
         extensibleHeader(kSubFormatFloat, 2, 44100, 32, 32, 0),
         {44100, 2, 32, true, 0}},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE attaches the row name to any failure inside this iteration.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readWaveFormat(c.header), c.expected);
    }
}

TEST(ReadWaveFormat, PlainTagsIgnoreTheExtensibleFields) {
    // A plain PCM tag with a float sub-format and a mask set still reads as integer PCM with mask
    // 0, because describeWaveFormat looks at those fields only under the extensible tag.
    WaveFormatHeader header = plainHeader(kWaveFormatPcm, 2, 48000, 16);
    header.extraSize = 22;
    header.channelMask = 0x3F;
    header.subFormat = kSubFormatFloat;
    EXPECT_EQ(readWaveFormat(header), (SourceFormat{48000, 2, 16, false, 0}));
}

TEST(ReadWaveFormat, RefusesWithTheMatchingMessage) {
    WaveFormatHeader shortExtra = extensibleHeader(kSubFormatPcm, 2, 48000, 16, 16, 3);
    // 21 is one byte short of the 22-byte extension, so the extensible tag is refused as an
    // unknown kind even though the sub-format is valid.
    shortExtra.extraSize = 21;
    std::array<std::uint8_t, 16> adpcmGuid = kSubFormatPcm;
    // Changing the first byte makes the sub-format equal neither constant.
    adpcmGuid[0] = 0x02;
    WaveFormatHeader badAlign = plainHeader(kWaveFormatPcm, 2, 48000, 16);
    // Stereo 16-bit needs block align 4. Both 2 and 0 pass the rate, channel and width checks and
    // fail only the frame-size check.
    badAlign.blockAlign = 2;
    WaveFormatHeader zeroAlign = plainHeader(kWaveFormatFloat, 2, 48000, 32);
    zeroAlign.blockAlign = 0;

    struct Case {
        const char* name;
        WaveFormatHeader header;
        const char* message;
    };
    // Rows are grouped by the check that raises: unknown kind first, then the rate, channel and
    // width limits, then frame size.
    const Case cases[] = {
        {"tag 0", plainHeader(0, 2, 48000, 16), kUnsupportedFormat},
        {"adpcm tag", plainHeader(2, 2, 48000, 16), kUnsupportedFormat},
        {"extensible, extra 21", shortExtra, kUnsupportedFormat},
        {"extensible, other guid", extensibleHeader(adpcmGuid, 2, 48000, 16, 16, 3),
         kUnsupportedFormat},
        {"8-bit pcm", plainHeader(kWaveFormatPcm, 2, 44100, 8), kUnsupportedSample},
        {"12-bit pcm", plainHeader(kWaveFormatPcm, 1, 44100, 12), kUnsupportedSample},
        {"64-bit float", plainHeader(kWaveFormatFloat, 2, 44100, 64), kUnsupportedSample},
        {"16-bit float", plainHeader(kWaveFormatFloat, 2, 44100, 16), kUnsupportedSample},
        {"ext 24-bit float", extensibleHeader(kSubFormatFloat, 2, 48000, 24, 24, 3),
         kUnsupportedSample},
        {"7999 Hz", plainHeader(kWaveFormatPcm, 2, 7999, 16), kUnsupportedSample},
        {"192001 Hz", plainHeader(kWaveFormatPcm, 2, 192001, 16), kUnsupportedSample},
        {"384 kHz", plainHeader(kWaveFormatPcm, 2, 384000, 24), kUnsupportedSample},
        {"0 channels", plainHeader(kWaveFormatPcm, 0, 48000, 16), kUnsupportedSample},
        {"9 channels", plainHeader(kWaveFormatPcm, 9, 48000, 16), kUnsupportedSample},
        {"block align 2 for stereo 16", badAlign, kBadFrameSize},
        {"block align 0", zeroAlign, kBadFrameSize},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.header), c.message) << c.name;
}

TEST(WaveFormatHeader, BytesRoundTripInTheLittleEndianLayout) {
    // Six 24-bit channels at 96000 Hz give block align 6*3 = 18 and byte rate 96000*18 = 1728000 =
    // 0x1A5E00, which appears as 00 5E 1A 00.
    const WaveFormatHeader header = extensibleHeader(kSubFormatPcm, 6, 96000, 24, 20, 0x3F);
    const auto bytes = header.toBytes();
    const std::vector<std::uint8_t> expected = {
        0xFE, 0xFF, 0x06, 0x00,                          // tag, channels
        0x00, 0x77, 0x01, 0x00,                          // 96000 Hz
        0x00, 0x5E, 0x1A, 0x00,                          // 1728000 bytes/s
        0x12, 0x00, 0x18, 0x00,                          // block align 18, 24 bits
        0x16, 0x00, 0x14, 0x00,                          // extra 22, valid bits 20
        0x3F, 0x00, 0x00, 0x00,                          // mask
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,  // PCM sub-format GUID
        0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71,
    };
    EXPECT_THAT(bytes, testing::ElementsAreArray(expected));
    // Reading the bytes back gives an equal header, which shows fromBytes and toBytes use the same
    // offsets.
    EXPECT_EQ(WaveFormatHeader::fromBytes(bytes.data()), header);
}

TEST(RenderFormat, IsExtensibleFloatWithTheSourceRateChannelsAndMask) {
    // A 16-bit source still yields a 32-bit float header. Six channels times 4 bytes give block
    // align 24, and mask 0 takes the 6-channel default 0x3F.
    const WaveFormatHeader header = renderFormatFor({44100, 6, 16, false, 0});
    EXPECT_EQ(header.formatTag, 0xFFFE);
    EXPECT_EQ(header.channels, 6);
    EXPECT_EQ(header.samplesPerSec, 44100u);
    EXPECT_EQ(header.bitsPerSample, 32);
    EXPECT_EQ(header.blockAlign, 24);
    EXPECT_EQ(header.avgBytesPerSec, 44100u * 6 * 4);
    EXPECT_EQ(header.extraSize, 22);
    EXPECT_EQ(header.validBits, 32);
    EXPECT_EQ(header.channelMask, 0x3Fu);  // default for 6 channels
    EXPECT_EQ(header.subFormat, kSubFormatFloat);

    // A nonzero mask is passed through even when it does not fit the channel count.
    EXPECT_EQ(renderFormatFor({48000, 2, 24, false, 0x600}).channelMask, 0x600u);  // kept as given

    const std::vector<std::uint8_t> expected = {
        0xFE, 0xFF, 0x02, 0x00, 0x80, 0xBB, 0x00, 0x00,  // tag, 2 channels, 48000 Hz
        0x00, 0xDC, 0x05, 0x00, 0x08, 0x00, 0x20, 0x00,  // 384000 bytes/s, align 8, 32 bits
        0x16, 0x00, 0x20, 0x00, 0x03, 0x00, 0x00, 0x00,  // extra 22, valid 32, mask 0x3
        0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,  // IEEE float sub-format GUID
        0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71,
    };
    // The default SourceFormat is 48000 Hz stereo: 48000 = 0xBB80 and byte rate 48000*8 = 384000 =
    // 0x5DC00, both written little-endian.
    EXPECT_THAT(renderFormatFor(SourceFormat{}).toBytes(), testing::ElementsAreArray(expected));
}

TEST(RenderFormat, ReadsBackAsTheSourceInFloat) {
    const SourceFormat source{96000, 8, 24, false, 0};
    // The round trip turns 24-bit PCM into 32-bit float and replaces mask 0 with the 8-channel
    // default 0x63F. The read-back format differs from the source in exactly those fields.
    EXPECT_EQ(readWaveFormat(renderFormatFor(source)), (SourceFormat{96000, 8, 32, true, 0x63F}));
}

TEST(DefaultChannelMask, FollowsTheSpeakerTable) {
    // The index is the channel count; 0 and 9 fall to the default branch and give 0.
    const std::uint32_t expected[] = {0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x70F, 0x63F, 0};
    for (std::uint32_t channels = 0; channels <= 9; ++channels) {
        EXPECT_EQ(defaultChannelMask(channels), expected[channels]) << channels;
    }
}

TEST(DecodeSample, ScalesIntegersByTheirFullRange) {
    struct Case {
        const char* name;
        std::uint32_t bits;
        std::vector<std::uint8_t> bytes;
        float expected;
    };
    // Each row compares exactly. For example, 16-bit 0x7FFF becomes 32767/32768, and 24-bit
    // 0x400000 becomes 0.5: shifted into the top of the word it is 2^30, and 2^30 * 2^-31 = 0.5.
    const Case cases[] = {
        {"16 max", 16, {0xFF, 0x7F}, 32767.0f / 32768.0f},  // 0.999969
        {"16 min", 16, {0x00, 0x80}, -1.0f},
        {"16 -1 lsb", 16, {0xFF, 0xFF}, -1.0f / 32768.0f},
        {"24 min", 24, {0x00, 0x00, 0x80}, -1.0f},
        {"24 max", 24, {0xFF, 0xFF, 0x7F}, 8388607.0f / 8388608.0f},
        {"24 half", 24, {0x00, 0x00, 0x40}, 0.5f},
        {"24 -1 lsb", 24, {0xFF, 0xFF, 0xFF}, -1.0f / 8388608.0f},
        {"32 min", 32, {0x00, 0x00, 0x00, 0x80}, -1.0f},
        {"32 quarter", 32, {0x00, 0x00, 0x00, 0x20}, 0.25f},
        {"32 max", 32, {0xFF, 0xFF, 0xFF, 0x7F}, 1.0f},  // 2^31 − 1 rounds to 2^31 in float
    };
    for (const Case& c : cases) {
        const SourceFormat format{48000, 1, c.bits, false, 0};
        EXPECT_EQ(decodeSample(c.bytes.data(), format, 0, 0), c.expected) << c.name;  // exact
    }
    const std::uint8_t max16[] = {0xFF, 0x7F};
    // The same 16-bit maximum also agrees with the rounded decimal to within 1e-6, beside the
    // exact fraction above.
    EXPECT_NEAR(decodeSample(max16, {48000, 1, 16, false, 0}, 0, 0), 0.999969f, 1e-6f);
}

TEST(DecodeSample, ReturnsStoredFloatsUnclamped) {
    // Values outside -1..1 and tiny ones come back bit for bit, since float data is copied, not
    // scaled or clamped.
    const float values[] = {0.25f, -2.5f, 1e-30f};
    for (float value : values) {
        std::uint8_t bytes[4];
        std::memcpy(bytes, &value, sizeof bytes);
        EXPECT_EQ(decodeSample(bytes, SourceFormat{48000, 1, 32, true, 0}, 0, 0), value);
    }
}

TEST(DecodeSample, FindsChannelKOfFrameIInAnInterleavedBuffer) {
    // Three frames of 3-channel 24-bit PCM; sample value = frame * 16 + channel + 1 (in LSBs).
    const SourceFormat format{48000, 3, 24, false, 0};
    std::vector<std::uint8_t> bytes;
    for (int frame = 0; frame < 3; ++frame) {
        for (int channel = 0; channel < 3; ++channel) {
            // Each sample is a little-endian 24-bit value with only its low byte set; for example
            // frame 2, channel 1 stores 34.
            bytes.insert(bytes.end(), {static_cast<std::uint8_t>(frame * 16 + channel + 1), 0, 0});
        }
    }
    for (std::size_t frame = 0; frame < 3; ++frame) {
        for (std::uint32_t channel = 0; channel < 3; ++channel) {
            // Dividing by 2^23, the 24-bit full scale, equals the 2^-31 scale applied after the
            // 8-bit shift.
            EXPECT_EQ(decodeSample(bytes.data(), format, frame, channel),
                      static_cast<float>(frame * 16 + channel + 1) / 8388608.0f);
        }
    }
}

TEST(DecodeSample, ABlockWithoutDataIsSilence) {
    // A null buffer returns 0 before any offset is computed, whatever frame and channel are asked
    // for.
    EXPECT_EQ(decodeSample(nullptr, SourceFormat{}, 5, 1), 0.0f);
    EXPECT_EQ(decodeSample(nullptr, SourceFormat{44100, 2, 16, false, 0}, 0, 0), 0.0f);
}

TEST(CheckHr, FailuresNameTheStepAndTheCodeInLowerCaseHex) {
    struct Case {
        HResult hr;
        const char* message;
    };
    // Codes with the top bit set print all eight digits in lower case, e.g. kOutOfMemory as
    // 8007000e. 0x80000000 is the most negative code and is still a failure.
    const Case cases[] = {
        {kDeviceInvalidated, "Output disconnected or unavailable (0x88890004)"},
        {kOutOfMemory, "Output disconnected or unavailable (0x8007000e)"},
        {kFail, "Output disconnected or unavailable (0x80004005)"},
        {static_cast<HResult>(0x80000000u), "Output disconnected or unavailable (0x80000000)"},
    };
    for (const Case& c : cases) {
        try {
            checkHr(c.hr, "Output disconnected or unavailable");
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const SoundError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    // Small codes print without padding under plain %x: 0x1A gives 1a and kOk gives 0.
    EXPECT_EQ(resultMessage("Cannot x", 0x1A), "Cannot x (0x1a)");  // no leading zeros
    EXPECT_EQ(resultMessage("Cannot x", kOk), "Cannot x (0x0)");
}

TEST(CheckHr, SuccessCodesRaiseNothing) {
    // Only negative codes fail, so kFalse and the largest positive value 0x7FFFFFFF pass like kOk.
    for (HResult hr : {kOk, kFalse, HResult{0x7FFFFFFF}}) {
        EXPECT_NO_THROW(checkHr(hr, "Cannot start the output")) << hr;
    }
}

}  // namespace
}  // namespace sound
