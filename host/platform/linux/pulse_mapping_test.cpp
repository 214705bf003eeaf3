/*
 * Tests for the translations between the sound server's descriptions and the Windows values:
 * endpoint ids, form factors, speaker masks, channel maps, stream formats, the mix format and
 * duration-to-frame rounding. Every test calls the functions directly with hand-built maps and
 * headers. mapOf and pcmHeader build those inputs, and positionsOf turns a map into a vector so
 * that gtest can compare it and print it.
 */
#include "host/platform/linux/pulse_mapping.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

namespace sound::platform::pulse {
namespace {

// Appends each position and counts it in `channels`, starting from an empty map. Callers pass at
// most eight positions, well within PA_CHANNELS_MAX.
pa_channel_map mapOf(std::initializer_list<pa_channel_position_t> positions) {
    pa_channel_map map;
    pa_channel_map_init(&map);
    for (const auto position : positions)
        map.map[map.channels++] = position;
    return map;
}

std::vector<pa_channel_position_t> positionsOf(const pa_channel_map& map) {
    // Only the first `channels` slots count, so stale entries left in a reused map cannot change a
    // comparison.
    return {map.map, map.map + map.channels};
}

// The name holds ':' and '.', which shows that parsing splits only at the leading prefix.
TEST(PulseMapping, EndpointIdsRoundTripAndRefuseForeignText) {
    for (const DataFlow flow : {DataFlow::Render, DataFlow::Capture}) {
        DataFlow parsed{};
        std::string name;
        ASSERT_TRUE(parseEndpointId(endpointId(flow, "alsa_output.pci:1.analog"), parsed, name));
        EXPECT_EQ(parsed, flow);
        EXPECT_EQ(name, "alsa_output.pci:1.analog");
    }
    // The two prefixes differ, so one server name gives distinct ids for a sink and a source.
    EXPECT_NE(endpointId(DataFlow::Render, "x"), endpointId(DataFlow::Capture, "x"));
    // An empty id and a bare prefix fail the length check (the id must be longer than its prefix).
    // The other two ids carry neither prefix.
    for (const char* foreign : {"", "sink:", "source:", "monitor:x", "{0.0.0.00000000}.{1}"}) {
        DataFlow flow{};
        std::string name;
        EXPECT_FALSE(parseEndpointId(foreign, flow, name)) << foreign;
    }
}

TEST(PulseMapping, FormFactorsMapOntoWindowsValues) {
    struct Case {
        const char* value;
        DataFlow flow;
        std::optional<std::uint32_t> form;
    };
    // The numbers are the Windows constants in pulse_mapping.cpp: 1 speakers, 3 headphones, 4
    // microphone, 5 headset, 6 handset, 9 digital display, 10 unknown. "internal" is the one value
    // whose result depends on the flow.
    const Case cases[] = {
        {nullptr, DataFlow::Render, std::nullopt},
        {"", DataFlow::Capture, std::nullopt},
        {"internal", DataFlow::Render, 1},
        {"internal", DataFlow::Capture, 4},
        {"speaker", DataFlow::Render, 1},
        {"headphone", DataFlow::Render, 3},
        {"microphone", DataFlow::Capture, 4},
        {"webcam", DataFlow::Capture, 4},
        {"headset", DataFlow::Capture, 5},
        {"hands-free", DataFlow::Render, 5},
        {"handset", DataFlow::Render, 6},
        {"tv", DataFlow::Render, 9},
        {"car", DataFlow::Render, 1},
        {"hifi", DataFlow::Render, 1},
        {"computer", DataFlow::Render, 10},
        {"portable", DataFlow::Capture, 10},
        {"something-new", DataFlow::Render, 10},
        {"headphones", DataFlow::Render, 3},
        {"speakers", DataFlow::Render, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formFactorFor(c.value, c.flow), c.form) << (c.value ? c.value : "(absent)");
}

TEST(PulseMapping, ChannelMasksFollowSpeakersWhateverTheirOrder) {
    struct Case {
        pa_channel_map map;
        std::uint32_t mask;
    };
    // Bits are ORed in whatever order the map lists them. For example, the ALSA 5.1 order gives
    // 0x1|0x2|0x10|0x20|0x4|0x8 = 0x3F, and adding the side pair 0x200|0x400 gives 0x63F. Mono
    // takes the centre bit 0x4.
    const Case cases[] = {
        {mapOf({PA_CHANNEL_POSITION_FRONT_LEFT, PA_CHANNEL_POSITION_FRONT_RIGHT}), 0x3},
        {mapOf({PA_CHANNEL_POSITION_MONO}), 0x4},
        // The ALSA 5.1 order puts the rear pair before centre and LFE.
        {mapOf({PA_CHANNEL_POSITION_FRONT_LEFT, PA_CHANNEL_POSITION_FRONT_RIGHT,
                PA_CHANNEL_POSITION_REAR_LEFT, PA_CHANNEL_POSITION_REAR_RIGHT,
                PA_CHANNEL_POSITION_FRONT_CENTER, PA_CHANNEL_POSITION_LFE}),
         0x3F},
        {mapOf({PA_CHANNEL_POSITION_FRONT_LEFT, PA_CHANNEL_POSITION_FRONT_RIGHT,
                PA_CHANNEL_POSITION_FRONT_CENTER, PA_CHANNEL_POSITION_LFE,
                PA_CHANNEL_POSITION_REAR_LEFT, PA_CHANNEL_POSITION_REAR_RIGHT,
                PA_CHANNEL_POSITION_SIDE_LEFT, PA_CHANNEL_POSITION_SIDE_RIGHT}),
         0x63F},
        // No Windows speaker for an auxiliary channel, and a speaker cannot appear twice.
        {mapOf({PA_CHANNEL_POSITION_FRONT_LEFT, PA_CHANNEL_POSITION_AUX0}), 0},
        {mapOf({PA_CHANNEL_POSITION_FRONT_LEFT, PA_CHANNEL_POSITION_FRONT_LEFT}), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(channelMaskFor(c.map), c.mask) << c.mask;
}

TEST(PulseMapping, StreamChannelMapsUseWindowsOrder) {
    pa_channel_map map;
    // Positions come out in ascending bit order, so LFE (0x8) lands before the rear pair (0x10,
    // 0x20).
    channelMapFor(0x3F, 6, map);
    EXPECT_EQ(positionsOf(map),
              (std::vector{PA_CHANNEL_POSITION_FRONT_LEFT, PA_CHANNEL_POSITION_FRONT_RIGHT,
                           PA_CHANNEL_POSITION_FRONT_CENTER, PA_CHANNEL_POSITION_LFE,
                           PA_CHANNEL_POSITION_REAR_LEFT, PA_CHANNEL_POSITION_REAR_RIGHT}));
    // A mask that does not name one speaker per channel falls back to the default layout.
    for (const std::uint32_t mask : {0u, 0x3u, 0x7u}) {
        // Mask 0 names no speaker and 0x7 names three for two channels, so both take the WAVEEX
        // default. Mask 0x3 names exactly two speakers and reaches the same front pair through the
        // named path.
        channelMapFor(mask, 2, map);
        EXPECT_EQ(positionsOf(map),
                  (std::vector{PA_CHANNEL_POSITION_FRONT_LEFT, PA_CHANNEL_POSITION_FRONT_RIGHT}))
            << mask;
    }
    for (const std::uint32_t mask : {0x4u, 0x3u, 0x33u, 0x3Fu, 0x63Fu, 0x3F000u}) {
        // The popcount makes the channel count match the mask, so every mask here takes the named
        // path and must survive a round trip. For example, 0x3F000 is the six top speakers, which
        // means six channels.
        const auto channels = static_cast<std::uint32_t>(__builtin_popcount(mask));
        channelMapFor(mask, channels, map);
        EXPECT_EQ(channelMaskFor(map), mask) << mask;
    }
}

// Keeps blockAlign consistent (2 channels at 16 bits give 4 bytes) so that the block-align check
// in streamFormatFor passes unless a test breaks it on purpose.
WaveFormatHeader pcmHeader(std::uint16_t tag, std::uint16_t bits, std::uint16_t channels) {
    WaveFormatHeader header;
    header.formatTag = tag;
    header.channels = channels;
    header.samplesPerSec = 44100;
    header.bitsPerSample = bits;
    header.blockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    header.avgBytesPerSec = 44100u * header.blockAlign;
    return header;
}

WaveFormatHeader extensible(std::uint16_t bits, std::uint16_t validBits,
                            const std::array<std::uint8_t, 16>& subFormat) {
    WaveFormatHeader header = pcmHeader(kWaveFormatExtensible, bits, 2);
    // 22 is exactly the smallest extension size that streamFormatFor accepts.
    header.extraSize = 22;
    header.validBits = validBits;
    header.channelMask = 0x3;
    header.subFormat = subFormat;
    return header;
}

TEST(PulseMapping, StreamFormatsCoverWindowsSampleKinds) {
    struct Case {
        const char* what;
        WaveFormatHeader header;
        HResult result;
        pa_sample_format_t format;
    };
    WaveFormatHeader badAlign = pcmHeader(kWaveFormatPcm, 16, 2);
    // Stereo at 16 bits needs a blockAlign of 4, so 6 is rejected as kInvalidArg.
    badAlign.blockAlign = 6;
    WaveFormatHeader shortExtension = extensible(32, 32, kSubFormatFloat);
    shortExtension.extraSize = 0;
    // Matches neither the PCM nor the float sub-format, so the result is kUnsupportedFormat.
    const std::array<std::uint8_t, 16> unknownSubFormat{1, 2, 3};
    // "float 64" fails because a float format must use a 32-bit container. "pcm 24 in 32" picks
    // S24_32LE because validBits is 24. "adpcm" is rejected by its tag before any size check runs.
    const Case cases[] = {
        {"float extensible", renderFormatFor(SourceFormat{}), kOk, PA_SAMPLE_FLOAT32LE},
        {"float", pcmHeader(kWaveFormatFloat, 32, 2), kOk, PA_SAMPLE_FLOAT32LE},
        {"pcm 8", pcmHeader(kWaveFormatPcm, 8, 1), kOk, PA_SAMPLE_U8},
        {"pcm 16", pcmHeader(kWaveFormatPcm, 16, 2), kOk, PA_SAMPLE_S16LE},
        {"pcm 24", pcmHeader(kWaveFormatPcm, 24, 2), kOk, PA_SAMPLE_S24LE},
        {"pcm 32", extensible(32, 32, kSubFormatPcm), kOk, PA_SAMPLE_S32LE},
        {"pcm 24 in 32", extensible(32, 24, kSubFormatPcm), kOk, PA_SAMPLE_S24_32LE},
        {"float 64", pcmHeader(kWaveFormatFloat, 64, 2), kUnsupportedFormat, {}},
        {"adpcm", pcmHeader(2, 4, 2), kUnsupportedFormat, {}},
        {"unknown sub-format", extensible(16, 16, unknownSubFormat), kUnsupportedFormat, {}},
        {"no channels", pcmHeader(kWaveFormatPcm, 16, 0), kInvalidArg, {}},
        {"block align", badAlign, kInvalidArg, {}},
        {"short extension", shortExtension, kInvalidArg, {}},
    };
    for (const Case& c : cases) {
        pa_sample_spec spec{};
        pa_channel_map map{};
        EXPECT_EQ(streamFormatFor(c.header, spec, map), c.result) << c.what;
        // The spec and map are checked only on success, because a failure leaves them unspecified.
        if (c.result != kOk) continue;
        EXPECT_EQ(spec.format, c.format) << c.what;
        EXPECT_EQ(spec.rate, c.header.samplesPerSec) << c.what;
        EXPECT_EQ(spec.channels, c.header.channels) << c.what;
        // Compatibility requires the map's channel count to equal the spec's.
        EXPECT_TRUE(pa_channel_map_compatible(&map, &spec)) << c.what;
    }
}

TEST(PulseMapping, MixFormatIsFloatExtensibleWithTheDeviceMask) {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 6};
    const pa_channel_map fiveOne =
        mapOf({PA_CHANNEL_POSITION_FRONT_LEFT, PA_CHANNEL_POSITION_FRONT_RIGHT,
               PA_CHANNEL_POSITION_REAR_LEFT, PA_CHANNEL_POSITION_REAR_RIGHT,
               PA_CHANNEL_POSITION_FRONT_CENTER, PA_CHANNEL_POSITION_LFE});
    // The device spec is 16-bit, but the mix format is always 32-bit float, so blockAlign is 6 × 4
    // = 24 and avgBytesPerSec is 44100 × 24.
    const WaveFormatHeader format = mixFormatFor(spec, fiveOne);
    EXPECT_EQ(format.formatTag, kWaveFormatExtensible);
    EXPECT_EQ(format.subFormat, kSubFormatFloat);
    EXPECT_EQ(format.samplesPerSec, 44100u);
    EXPECT_EQ(format.channels, 6);
    EXPECT_EQ(format.bitsPerSample, 32);
    EXPECT_EQ(format.validBits, 32);
    EXPECT_EQ(format.blockAlign, 24);
    EXPECT_EQ(format.avgBytesPerSec, 44100u * 24);
    EXPECT_EQ(format.channelMask, 0x3Fu);

    // Auxiliary channels have no speakers: the default layout for the count stands in.
    const pa_sample_spec stereo{PA_SAMPLE_FLOAT32LE, 48000, 2};
    const pa_channel_map aux = mapOf({PA_CHANNEL_POSITION_AUX0, PA_CHANNEL_POSITION_AUX1});
    // channelMaskFor returns 0 here because AUX0 has no Windows speaker.
    EXPECT_EQ(mixFormatFor(stereo, aux).channelMask, 0x3u);
}

TEST(PulseMapping, DurationsRoundUpToWholeFrames) {
    // 500,000 units is zero whole seconds plus a remainder. The remainder gives 500,000 × 48,000 =
    // 2.4e10, plus 9,999,999, divided by 1e7 = 2400.
    EXPECT_EQ(framesForDuration(500'000, 48000), 2400u);  // 50 ms
    EXPECT_EQ(framesForDuration(500'000, 44100), 2205u);
    // A single unit rounds up to a whole frame.
    EXPECT_EQ(framesForDuration(1, 48000), 1u);
    EXPECT_EQ(framesForDuration(0, 48000), 0u);
    EXPECT_EQ(framesForDuration(-5, 48000), 0u);
    // At 10 MHz a frame lasts one unit, so the longest duration must come back unchanged.
    constexpr std::int64_t kLongest = std::numeric_limits<std::int64_t>::max();
    // At this rate the whole-second part gives units minus the remainder, and the remainder part
    // gives the remainder itself, so the sum is exact. Multiplying units by the rate in one step
    // would overflow 64 bits.
    EXPECT_EQ(framesForDuration(kLongest, 10'000'000), static_cast<std::uint64_t>(kLongest));
}

}  // namespace
}  // namespace sound::platform::pulse
