#pragma once

// Process-loopback capture on a PulseAudio server: a game's audio is the sink-input whose
// `application.process.id` is the game's process (or one of its descendants), and its capture is
// a record stream on the monitor of the sink it plays to, restricted to that one sink-input.
//
// Rules the capture keeps that the server would not keep by itself:
// - A layout is accepted only when the sink can carry it: 12 channels when the sink has a top
//   speaker, 8 when it has a rear or side speaker, 16-bit stereo always. A refused layout answers
//   AUDCLNT_E_UNSUPPORTED_FORMAT, so the capture logic tries the next one.
// - Channels arrive in the Windows order of the layout, matched to the sink's speakers by name and
//   never remixed. A channel whose speaker the game's own stream does not have is delivered
//   silent, so a stereo game that the server spreads over a surround sink shows only at the front.
//   The one exception is a sink without a front-left and front-right pair (a mono headset): its
//   stereo capture is spread over both channels.
// - A process without a sink-input cannot be activated: the activation completes with
//   ELEMENT_NOT_FOUND (0x80070490). A sink-input that goes away (the game closed its stream or
//   ended) or moves to another sink ends the capture with AUDCLNT_E_DEVICE_INVALIDATED.

#include <pulse/pulseaudio.h>

#include <cstdint>

namespace sound::platform::pulse {

// Whether a sink with this channel map can carry a capture layout of `channels` (12, 8 or 2).
bool sinkCarriesLayout(const pa_channel_map& sink, std::uint32_t channels) noexcept;

// Whether the game's own stream, with this channel map, plays on `position`; a mono stream plays
// on the front left, front right and centre speakers.
bool gamePlaysOn(const pa_channel_map& game, pa_channel_position_t position) noexcept;

// Whether `candidate` is `root` or one of its descendants, following the parents in /proc.
bool belongsToProcessTree(std::uint32_t candidate, std::uint32_t root);

}  // namespace sound::platform::pulse
