#pragma once

#include <array>
#include <optional>

#include "channel/value.h"

namespace quorvane {

// The spectrum as the host's analyser reports it, every level in dB within -72..0.
struct AudioSpectrum {
    std::array<double, 10> left;   // band levels of the left channel, 31 Hz .. 16 kHz
    std::array<double, 10> right;  // band levels of the right channel
    std::array<double, 4> levels;  // left, right, mid, side

    // Reads "leftSpectrum" (10 items), "rightSpectrum" (10) and "stereoLevels" (4) of a "status"
    // or "gameRadar" reply. Each must be a list of exactly that many finite numbers; items are
    // clamped to -72..0. None when any of the three is missing or malformed.
    static std::optional<AudioSpectrum> fromStatus(const sound::Value& reply);

    friend bool operator==(const AudioSpectrum&, const AudioSpectrum&) = default;
};

// The engine's level meter as the last "status" reply gave it.
struct MeterReading {
    bool active = false;
    double peak = 0.0;       // linear, full scale 1
    double reduction = 0.0;  // dB of limiter gain reduction

    friend bool operator==(const MeterReading&, const MeterReading&) = default;
};

}  // namespace quorvane
