#pragma once

#include <array>
#include <cstdint>

namespace sound {

// The direction analyser's picture of the game's sound: direction levels, the strongest
// direction, the latest footstep-like transient and whether surround and height are present.
// Directions run clockwise from the front in 45° steps (0 front .. 7 front left), 8 is overhead
// and -1 means none.
struct RadarResult {
    std::array<float, 8> directions{};  // linear RMS per horizontal direction 0..7
    std::int32_t strongest = -1;        // 0..7, 8 overhead, -1 none
    std::int32_t step = -1;             // direction of the step being shown, -1 none
    float confidence = 0.0f;            // 0.36..0.88 while a step is shown, else 0
    float upperLevel = 0.0f;            // loudest upper-layer level, 0 without height
    bool surround = false;              // directions beyond the stereo pair are meaningful
    bool height = false;                // the upper layer is meaningful
    bool strongestAbove = false;        // the strongest sound comes from the upper layer
    bool stepAbove = false;             // the step came from the upper layer

    friend bool operator==(const RadarResult&, const RadarResult&) = default;
};

}  // namespace sound
