#pragma once

// Pure translations between the sound server's descriptions and the Windows values that the
// audio-system interface speaks: endpoint ids, form factors, speaker masks and stream formats.

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/base/errors.h"
#include "host/base/formats.h"
#include "host/platform/audio_system.h"

namespace sound::platform::pulse {

// The endpoint id of a sink (Render) or a source (Capture) with this server name.
std::string endpointId(DataFlow flow, std::string_view name);

// The direction and server name of an endpoint id; false when it is not one of ours.
bool parseEndpointId(std::string_view id, DataFlow& flow, std::string& name);

// The Windows form factor for a `device.form_factor` value; none when the property is absent.
std::optional<std::uint32_t> formFactorFor(const char* value, DataFlow flow);

// The Windows speaker mask of a channel map; 0 when a position has no Windows speaker or repeats.
std::uint32_t channelMaskFor(const pa_channel_map& map) noexcept;

// The channel map of a stream with this Windows mask: speakers in ascending bit order, or the
// Windows default order for the channel count when the mask does not name exactly one speaker per
// channel.
void channelMapFor(std::uint32_t mask, std::uint32_t channels, pa_channel_map& map) noexcept;

// The sample spec and channel map of a stream in a Windows wave format: kUnsupportedFormat for a
// sample kind the server cannot take, kInvalidArg for an inconsistent header.
HResult streamFormatFor(const WaveFormatHeader& format, pa_sample_spec& spec,
                        pa_channel_map& map) noexcept;

// The 32-bit float extensible format of a device with this sample spec and channel map.
WaveFormatHeader mixFormatFor(const pa_sample_spec& spec, const pa_channel_map& map) noexcept;

// Frames in a duration given in units of 100 ns at `rate` Hz, rounded up.
std::uint64_t framesForDuration(std::int64_t duration, std::uint32_t rate) noexcept;

}  // namespace sound::platform::pulse
