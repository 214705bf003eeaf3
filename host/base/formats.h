#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sound {

// The engine's description of a stream (a capture device's mix format or a WAV file).
struct SourceFormat {
    std::uint32_t sampleRate = 48000;  // Hz, 8000..192000
    std::uint32_t channels = 2;        // 1..8
    std::uint32_t bitsPerSample = 32;  // container size: 16, 24 or 32
    bool isFloat = true;               // 32-bit IEEE float; otherwise signed integer PCM
    std::uint32_t channelMask = 0;     // Windows speaker mask; 0 when none was given

    std::uint32_t bytesPerFrame() const noexcept { return bitsPerSample / 8 * channels; }
    friend bool operator==(const SourceFormat&, const SourceFormat&) = default;
};

inline constexpr std::uint16_t kWaveFormatPcm = 1;
inline constexpr std::uint16_t kWaveFormatFloat = 3;
inline constexpr std::uint16_t kWaveFormatExtensible = 0xFFFE;

// Size in bytes of the extensible header as stored in a file or returned by a device.
inline constexpr std::size_t kWaveFormatHeaderBytes = 40;

// The little-endian Windows wave-format header (WAVEFORMATEXTENSIBLE), as a plain struct. The
// fields after extraSize count only for the extensible tag.
struct WaveFormatHeader {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t extraSize = 0;
    std::uint16_t validBits = 0;
    std::uint32_t channelMask = 0;
    std::array<std::uint8_t, 16> subFormat{};

    // Reads the 40-byte little-endian layout (missing bytes must be zero in the caller's buffer).
    static WaveFormatHeader fromBytes(const std::uint8_t* bytes) noexcept;
    // Writes the 40-byte little-endian layout.
    std::array<std::uint8_t, kWaveFormatHeaderBytes> toBytes() const noexcept;
    friend bool operator==(const WaveFormatHeader&, const WaveFormatHeader&) = default;
};

// KSDATAFORMAT_SUBTYPE_PCM and KSDATAFORMAT_SUBTYPE_IEEE_FLOAT as stored (little-endian GUIDs).
extern const std::array<std::uint8_t, 16> kSubFormatPcm;
extern const std::array<std::uint8_t, 16> kSubFormatFloat;

// The speaker mask used for a channel count when a format carries mask 0 (0 above 8 channels).
std::uint32_t defaultChannelMask(std::uint32_t channels) noexcept;

// The sample kind (PCM or float, from the tag or the extensible sub-format), rate, channels,
// container bits and mask of a header, unchecked; raises "This device uses an unsupported audio
// format" for any other kind.
SourceFormat describeWaveFormat(const WaveFormatHeader& header);

// Raises "Invalid audio frame size" unless the header's block align is one frame of `format`.
void checkFrameSize(const WaveFormatHeader& header, const SourceFormat& format);

// Checks a header and turns it into a SourceFormat; raises SoundError with the format messages.
SourceFormat readWaveFormat(const WaveFormatHeader& header);

// The 32-bit float extensible header with which the output is opened for a source format.
WaveFormatHeader renderFormatFor(const SourceFormat& format) noexcept;

// Sample of `channel` in frame `frame` of an interleaved little-endian buffer, as a float
// (integers scaled by 2^-(bits-1), not clamped); a null buffer decodes to 0. Real-time safe;
// inline because it runs once per sample on the engine thread.
inline float decodeSample(const std::uint8_t* frames, const SourceFormat& format, std::size_t frame,
                          std::uint32_t channel) noexcept {
    // A block without data (a silent capture packet, pure synthesis) is silence.
    if (frames == nullptr) return 0.0f;
    const std::size_t bytes = format.bitsPerSample / 8;
    const std::uint8_t* p = frames + frame * bytes * format.channels + channel * bytes;
    if (format.isFloat) {
        float value;
        std::memcpy(&value, p, sizeof value);
        return value;
    }
    // Little-endian bytes assembled into the top of a 32-bit word, so the sign comes for free
    // and one scale serves every width.
    std::uint32_t word;
    switch (bytes) {
        case 2:
            word = static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 24;
            break;
        case 3:
            word = static_cast<std::uint32_t>(p[0]) << 8 | static_cast<std::uint32_t>(p[1]) << 16 |
                   static_cast<std::uint32_t>(p[2]) << 24;
            break;
        default:
            word = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                   static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
            break;
    }
    return static_cast<float>(static_cast<std::int32_t>(word)) * 0x1p-31f;
}

}  // namespace sound
