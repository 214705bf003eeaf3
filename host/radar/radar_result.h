#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace sound {

// Direction indices of the radar: the eight horizontal directions clockwise from the front in 45°
// steps, then overhead; kNone when no direction stands out.
namespace direction {
inline constexpr std::int32_t kNone = -1;
inline constexpr std::int32_t kFront = 0;
inline constexpr std::int32_t kFrontRight = 1;
inline constexpr std::int32_t kRight = 2;
inline constexpr std::int32_t kRearRight = 3;
inline constexpr std::int32_t kRear = 4;
inline constexpr std::int32_t kRearLeft = 5;
inline constexpr std::int32_t kLeft = 6;
inline constexpr std::int32_t kFrontLeft = 7;
inline constexpr std::int32_t kOverhead = 8;
// Horizontal directions, kFront .. kFrontLeft.
inline constexpr std::size_t kHorizontalCount = 8;
}  // namespace direction

// The direction analyser's picture of the game's sound: direction levels, the strongest
// direction, the latest footstep-like transient and whether surround and height are present.
struct RadarResult {
    // Linear RMS per horizontal direction, indexed kFront .. kFrontLeft.
    std::array<float, direction::kHorizontalCount> directions{};
    std::int32_t strongest = direction::kNone;  // a direction index, kOverhead included
    std::int32_t step = direction::kNone;       // direction of the step being shown
    float confidence = 0.0f;                    // 0.36..0.88 while a step is shown, else 0
    float upperLevel = 0.0f;                    // loudest upper-layer level, 0 without height
    bool surround = false;                      // directions beyond the stereo pair are meaningful
    bool height = false;                        // the upper layer is meaningful
    bool strongestAbove = false;                // the strongest sound comes from the upper layer
    bool stepAbove = false;                     // the step came from the upper layer

    friend bool operator==(const RadarResult&, const RadarResult&) = default;
};

}  // namespace sound
