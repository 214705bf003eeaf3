#pragma once

// The host's two vocabularies meet here: method arguments become the logic's plain structs, and
// its results become the reply values the app reads.

#include <vector>

#include "channel/value.h"
#include "host/audio/device_catalogue.h"
#include "host/audio/routing_engine.h"
#include "host/dsp/sound_settings.h"
#include "host/radar/game_radar.h"

namespace sound {

// Builds the whole settings record from a "settings" argument map (also the settings file's
// object): every field left out or unusable takes its default, nothing merges with earlier
// settings, and clamping to working ranges is left to the processing chain.
SoundSettings settingsFromArguments(const ValueMap& arguments);

// The "devices" reply: one map per device ("id", "name", "capture", "state", "form", "default").
ValueList deviceListValue(const std::vector<DeviceEntry>& devices);

// The "status" reply: "active", "peak", "reduction", "error" and, when present, the spectrum
// lists "leftSpectrum", "rightSpectrum" and "stereoLevels".
ValueMap statusValue(const EngineStatus& status);

// A "gameRadar" request: "enabled", "overlay", "detail", "spectrum", "opacity", "corner".
RadarRequest radarRequestFromArguments(const ValueMap& arguments);

// The "gameRadar" reply: empty without a game; "game" and "ready"; with detail "failed" and its
// "error" and the direction fields; the spectrum lists when present.
ValueMap radarReplyValue(const RadarReply& reply);

}  // namespace sound
