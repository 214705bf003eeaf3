#include "host/platform/linux/pulse_mapping.h"

#include <array>
#include <utility>

namespace sound::platform::pulse {

namespace {

constexpr std::string_view kSinkPrefix = "sink:";
constexpr std::string_view kSourcePrefix = "source:";

// Windows form factors (EndpointFormFactor).
constexpr std::uint32_t kSpeakers = 1;
constexpr std::uint32_t kHeadphones = 3;
constexpr std::uint32_t kMicrophone = 4;
constexpr std::uint32_t kHeadset = 5;
constexpr std::uint32_t kHandset = 6;
constexpr std::uint32_t kDigitalDisplay = 9;
constexpr std::uint32_t kUnknownFormFactor = 10;

// The Windows speaker bits (SPEAKER_*) in ascending order with the server's position for each.
constexpr std::array<std::pair<std::uint32_t, pa_channel_position_t>, 18> kSpeakerPositions{{
    {0x1, PA_CHANNEL_POSITION_FRONT_LEFT},
    {0x2, PA_CHANNEL_POSITION_FRONT_RIGHT},
    {0x4, PA_CHANNEL_POSITION_FRONT_CENTER},
    {0x8, PA_CHANNEL_POSITION_LFE},
    {0x10, PA_CHANNEL_POSITION_REAR_LEFT},  // Windows "back"
    {0x20, PA_CHANNEL_POSITION_REAR_RIGHT},
    {0x40, PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER},
    {0x80, PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER},
    {0x100, PA_CHANNEL_POSITION_REAR_CENTER},
    {0x200, PA_CHANNEL_POSITION_SIDE_LEFT},
    {0x400, PA_CHANNEL_POSITION_SIDE_RIGHT},
    {0x800, PA_CHANNEL_POSITION_TOP_CENTER},
    {0x1000, PA_CHANNEL_POSITION_TOP_FRONT_LEFT},
    {0x2000, PA_CHANNEL_POSITION_TOP_FRONT_CENTER},
    {0x4000, PA_CHANNEL_POSITION_TOP_FRONT_RIGHT},
    {0x8000, PA_CHANNEL_POSITION_TOP_REAR_LEFT},
    {0x10000, PA_CHANNEL_POSITION_TOP_REAR_CENTER},
    {0x20000, PA_CHANNEL_POSITION_TOP_REAR_RIGHT},
}};

std::uint32_t speakerFor(pa_channel_position_t position) noexcept {
    // A mono device plays its one channel in the middle, as Windows' mono layout does.
    if (position == PA_CHANNEL_POSITION_MONO) return 0x4;
    for (const auto& [bit, speaker] : kSpeakerPositions)
        if (speaker == position) return bit;
    return 0;
}

// The server's sample format for a Windows sample kind, container size and valid bits.
bool sampleFormatFor(bool isFloat, std::uint32_t bits, std::uint32_t validBits,
                     pa_sample_format_t& format) noexcept {
    if (isFloat) {
        format = PA_SAMPLE_FLOAT32LE;
        return bits == 32;
    }
    switch (bits) {
        case 8:
            format = PA_SAMPLE_U8;
            return true;
        case 16:
            format = PA_SAMPLE_S16LE;
            return true;
        case 24:
            format = PA_SAMPLE_S24LE;
            return true;
        case 32:
            format = validBits == 24 ? PA_SAMPLE_S24_32LE : PA_SAMPLE_S32LE;
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string endpointId(DataFlow flow, std::string_view name) {
    std::string id(flow == DataFlow::Render ? kSinkPrefix : kSourcePrefix);
    id += name;
    return id;
}

bool parseEndpointId(std::string_view id, DataFlow& flow, std::string& name) {
    for (const auto& [prefix, direction] :
         {std::pair{kSinkPrefix, DataFlow::Render}, std::pair{kSourcePrefix, DataFlow::Capture}}) {
        if (id.size() > prefix.size() && id.starts_with(prefix)) {
            flow = direction;
            name = id.substr(prefix.size());
            return true;
        }
    }
    return false;
}

// The server's form factors onto Windows': "internal" is the built-in speakers of a playback
// device and the built-in microphone of a recording one; "hands-free" is a two-way voice device,
// which Windows calls a headset; a webcam contributes its microphone; "tv" is a display's own
// audio; car and hi-fi systems play through loudspeakers; "computer", "portable" and values we
// do not know say nothing about the transducer and read as the unknown form factor.
std::optional<std::uint32_t> formFactorFor(const char* value, DataFlow flow) {
    if (value == nullptr || *value == '\0') return std::nullopt;
    std::string_view form(value);
    // Hand-written configurations often use the plural ("headphones"); no server value ends in s.
    if (form.size() > 1 && form.back() == 's') form.remove_suffix(1);
    if (form == "internal") return flow == DataFlow::Render ? kSpeakers : kMicrophone;
    if (form == "speaker" || form == "car" || form == "hifi") return kSpeakers;
    if (form == "headphone") return kHeadphones;
    if (form == "microphone" || form == "webcam") return kMicrophone;
    if (form == "headset" || form == "hands-free") return kHeadset;
    if (form == "handset") return kHandset;
    if (form == "tv") return kDigitalDisplay;
    return kUnknownFormFactor;
}

std::uint32_t channelMaskFor(const pa_channel_map& map) noexcept {
    std::uint32_t mask = 0;
    for (unsigned channel = 0; channel < map.channels; ++channel) {
        const std::uint32_t bit = speakerFor(map.map[channel]);
        if (bit == 0 || (mask & bit) != 0) return 0;
        mask |= bit;
    }
    return mask;
}

void channelMapFor(std::uint32_t mask, std::uint32_t channels, pa_channel_map& map) noexcept {
    std::uint32_t named = 0;
    for (const auto& [bit, position] : kSpeakerPositions)
        if ((mask & bit) != 0) ++named;
    if (named == 0 || named != channels) {
        pa_channel_map_init_extend(&map, channels, PA_CHANNEL_MAP_WAVEEX);
        return;
    }
    pa_channel_map_init(&map);
    map.channels = static_cast<std::uint8_t>(channels);
    unsigned channel = 0;
    for (const auto& [bit, position] : kSpeakerPositions)
        if ((mask & bit) != 0) map.map[channel++] = position;
}

HResult streamFormatFor(const WaveFormatHeader& format, pa_sample_spec& spec,
                        pa_channel_map& map) noexcept {
    bool isFloat;
    std::uint32_t validBits = format.bitsPerSample;
    std::uint32_t mask = 0;
    switch (format.formatTag) {
        case kWaveFormatPcm:
            isFloat = false;
            break;
        case kWaveFormatFloat:
            isFloat = true;
            break;
        case kWaveFormatExtensible:
            // 22 bytes of extension: valid bits, channel mask and sub-format.
            if (format.extraSize < 22) return kInvalidArg;
            if (format.subFormat == kSubFormatPcm) {
                isFloat = false;
            } else if (format.subFormat == kSubFormatFloat) {
                isFloat = true;
            } else {
                return kUnsupportedFormat;
            }
            if (format.validBits != 0) validBits = format.validBits;
            mask = format.channelMask;
            break;
        default:
            return kUnsupportedFormat;
    }
    if (format.channels == 0 || format.samplesPerSec == 0 || format.bitsPerSample % 8 != 0 ||
        validBits > format.bitsPerSample ||
        format.blockAlign != format.channels * (format.bitsPerSample / 8))
        return kInvalidArg;
    if (!sampleFormatFor(isFloat, format.bitsPerSample, validBits, spec.format))
        return kUnsupportedFormat;
    if (format.channels > PA_CHANNELS_MAX || format.samplesPerSec > PA_RATE_MAX)
        return kUnsupportedFormat;
    spec.rate = format.samplesPerSec;
    spec.channels = static_cast<std::uint8_t>(format.channels);
    channelMapFor(mask, format.channels, map);
    return kOk;
}

WaveFormatHeader mixFormatFor(const pa_sample_spec& spec, const pa_channel_map& map) noexcept {
    SourceFormat format;
    format.sampleRate = spec.rate;
    format.channels = spec.channels;
    format.bitsPerSample = 32;
    format.isFloat = true;
    // A map without a faithful Windows mask gets the default mask for its channel count.
    format.channelMask = map.channels == spec.channels ? channelMaskFor(map) : 0;
    return renderFormatFor(format);
}

std::uint64_t framesForDuration(std::int64_t duration, std::uint32_t rate) noexcept {
    if (duration <= 0) return 0;
    constexpr std::uint64_t kUnitsPerSecond = 10'000'000;  // 100 ns units
    // Whole seconds and the remainder apart, so that no duration overflows the product.
    const auto units = static_cast<std::uint64_t>(duration);
    return units / kUnitsPerSecond * rate +
           (units % kUnitsPerSecond * rate + kUnitsPerSecond - 1) / kUnitsPerSecond;
}

}  // namespace sound::platform::pulse
