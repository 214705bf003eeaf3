/*
 * Converts the 40-byte little-endian wave-format header to and from a struct, checks it against
 * the formats the engine accepts, and builds the float header used to open the output.
 * readWaveFormat runs describeWaveFormat to pick the sample kind, then the range checks, then
 * checkFrameSize. renderFormatFor always produces a 32-bit float extensible header with the
 * source's rate and channels, and fills a missing speaker mask from defaultChannelMask. The byte
 * helpers read and write fixed offsets without bounds checks, so callers must supply 40 bytes.
 */
#include "host/base/formats.h"

#include <cstring>

#include "host/base/errors.h"

namespace sound {

namespace {

// Bytes are assembled explicitly, with p[0] as the low byte, so the result does not depend on the
// host's byte order.
std::uint16_t readU16(const std::uint8_t* p) noexcept {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t readU32(const std::uint8_t* p) noexcept {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void writeU16(std::uint8_t* p, std::uint16_t v) noexcept {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void writeU32(std::uint8_t* p, std::uint32_t v) noexcept {
    // Byte i takes bits 8i to 8i+7; for example 96000 (0x17700) is written as 00 77 01 00.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

// {00000001-0000-0010-8000-00AA00389B71}
const std::array<std::uint8_t, 16> kSubFormatPcm = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                    0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// {00000003-0000-0010-8000-00AA00389B71}
const std::array<std::uint8_t, 16> kSubFormatFloat = {
    0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The offsets follow the header layout: tag at 0, channels 2, rate 4, byte rate 8, block align 12,
// bits 14, extra size 16, valid bits 18, mask 20, and the sixteen-byte sub-format at 24.
WaveFormatHeader WaveFormatHeader::fromBytes(const std::uint8_t* bytes) noexcept {
    WaveFormatHeader header;
    header.formatTag = readU16(bytes);
    header.channels = readU16(bytes + 2);
    header.samplesPerSec = readU32(bytes + 4);
    header.avgBytesPerSec = readU32(bytes + 8);
    header.blockAlign = readU16(bytes + 12);
    header.bitsPerSample = readU16(bytes + 14);
    header.extraSize = readU16(bytes + 16);
    header.validBits = readU16(bytes + 18);
    header.channelMask = readU32(bytes + 20);
    std::memcpy(header.subFormat.data(), bytes + 24, header.subFormat.size());
    return header;
}

std::array<std::uint8_t, kWaveFormatHeaderBytes> WaveFormatHeader::toBytes() const noexcept {
    std::array<std::uint8_t, kWaveFormatHeaderBytes> bytes{};
    writeU16(bytes.data(), formatTag);
    writeU16(bytes.data() + 2, channels);
    writeU32(bytes.data() + 4, samplesPerSec);
    writeU32(bytes.data() + 8, avgBytesPerSec);
    writeU16(bytes.data() + 12, blockAlign);
    writeU16(bytes.data() + 14, bitsPerSample);
    writeU16(bytes.data() + 16, extraSize);
    writeU16(bytes.data() + 18, validBits);
    writeU32(bytes.data() + 20, channelMask);
    std::memcpy(bytes.data() + 24, subFormat.data(), subFormat.size());
    return bytes;
}

// A count of 0 or more than 8 gives 0, and renderFormatFor then passes that 0 on unchanged as the
// mask.
std::uint32_t defaultChannelMask(std::uint32_t channels) noexcept {
    switch (channels) {
        case 1:
            return 0x4;  // front centre
        case 2:
            return 0x3;  // front left, front right
        case 3:
            return 0x7;  // + front centre
        case 4:
            return 0x33;  // front pair, back pair
        case 5:
            return 0x37;  // front pair, centre, back pair
        case 6:
            return 0x3F;  // 5.1 with back speakers
        case 7:
            return 0x70F;  // front pair, centre, LFE, back centre, side pair
        case 8:
            return 0x63F;  // 7.1: 5.1 plus side pair
        default:
            return 0;
    }
}

SourceFormat describeWaveFormat(const WaveFormatHeader& header) {
    SourceFormat format;
    if (header.formatTag == kWaveFormatPcm) {
        format.isFloat = false;
    } else if (header.formatTag == kWaveFormatFloat) {
        format.isFloat = true;
    } else if (header.formatTag == kWaveFormatExtensible && header.extraSize >= 22 &&
               (header.subFormat == kSubFormatPcm || header.subFormat == kSubFormatFloat)) {
        format.isFloat = header.subFormat == kSubFormatFloat;
        // Only the extensible tag carries a mask; plain tags leave channelMask at 0, whatever the
        // header's later fields hold.
        format.channelMask = header.channelMask;
    } else {
        throw SoundError("This device uses an unsupported audio format");
    }
    format.sampleRate = header.samplesPerSec;
    format.channels = header.channels;
    format.bitsPerSample = header.bitsPerSample;  // the container size, not the valid bits
    return format;
}

void checkFrameSize(const WaveFormatHeader& header, const SourceFormat& format) {
    // For stereo 16-bit this requires block align 16/8*2 = 4; a stored 2 or 0 raises.
    if (header.blockAlign != format.bytesPerFrame()) throw SoundError("Invalid audio frame size");
}

SourceFormat readWaveFormat(const WaveFormatHeader& header) {
    const SourceFormat format = describeWaveFormat(header);
    // The limits are inclusive: 8000 and 192000 pass, 7999 and 192001 fail. Float must be 32-bit,
    // and integers must be 16, 24 or 32, so 8-bit PCM is refused.
    const bool rateOk = format.sampleRate >= 8000 && format.sampleRate <= 192000;
    const bool channelsOk = format.channels >= 1 && format.channels <= 8;
    const bool bitsOk = format.isFloat ? format.bitsPerSample == 32
                                       : (format.bitsPerSample == 16 ||
                                          format.bitsPerSample == 24 || format.bitsPerSample == 32);
    if (!rateOk || !channelsOk || !bitsOk) {
        throw SoundError("Unsupported sample format. Use PCM 16/24/32-bit or 32-bit float.");
    }
    // The frame-size check runs last, so a header with both a bad width and a bad block align
    // reports the width message.
    checkFrameSize(header, format);
    return format;
}

WaveFormatHeader renderFormatFor(const SourceFormat& format) noexcept {
    WaveFormatHeader header;
    header.formatTag = kWaveFormatExtensible;
    header.channels = static_cast<std::uint16_t>(format.channels);
    header.samplesPerSec = format.sampleRate;
    header.bitsPerSample = 32;
    // Every output sample is a 4-byte float. For example, 6 channels at 44100 Hz give block align
    // 24 and 1058400 bytes per second.
    header.blockAlign = static_cast<std::uint16_t>(format.channels * 4);
    header.avgBytesPerSec = format.sampleRate * format.channels * 4;
    // 22 is the size of the extension: validBits 2 + mask 4 + sub-format 16.
    header.extraSize = 22;
    header.validBits = 32;
    header.channelMask =
        format.channelMask != 0 ? format.channelMask : defaultChannelMask(format.channels);
    header.subFormat = kSubFormatFloat;
    return header;
}

}  // namespace sound
