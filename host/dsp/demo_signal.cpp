#include "host/dsp/demo_signal.h"

#include <cmath>

namespace sound {
namespace {

constexpr std::uint64_t kPatternSeconds = 4;
constexpr float kKickPeriod = 0.5f;       // s between kicks
constexpr float kKickOmega = 408.40704f;  // rad/s: 2 pi x 65 Hz
constexpr float kKickDecay = 10.0f;       // 1/s
constexpr float kKickLevel = 0.26f;       // peak amplitude, of full scale
constexpr float kTwoPi = 6.2831855f;      // 2 pi rounded to float
constexpr float kToneSwitch = 2.0f;       // s: the tone changes pitch here
constexpr float kLowTone = 220.0f;        // Hz
constexpr float kHighTone = 330.0f;       // Hz
constexpr float kToneLevel = 0.08f;       // amplitude, of full scale
constexpr float kTickPeriod = 0.25f;      // s between ticks
constexpr float kTickOmega = 20106.193f;  // rad/s: 2 pi x 3200 Hz
constexpr float kTickDecay = 19.0f;       // 1/s
constexpr float kTickLevel = 0.045f;      // peak amplitude, of full scale
constexpr float kRightToneLevel = 0.72f;  // the tone sits a little left of centre

}  // namespace

DemoFrame DemoSignal::at(std::uint64_t frame, std::uint32_t rate) noexcept {
    if (rate == 0) return {0.0f, 0.0f};
    // The frame index is reduced in integers so that the pattern repeats exactly however long
    // the run lasts.
    const std::uint64_t position = frame % (kPatternSeconds * rate);
    const float t = static_cast<float>(position) / static_cast<float>(rate);

    const float u = std::fmod(t, kKickPeriod);
    const float kick = std::exp(-kKickDecay * u) * kKickLevel * std::sin(kKickOmega * u);
    const float f = t < kToneSwitch ? kLowTone : kHighTone;
    const float tone = std::sin(kTwoPi * f * t) * kToneLevel;
    const float tick =
        std::exp(-kTickDecay * std::fmod(t, kTickPeriod)) * kTickLevel * std::sin(kTickOmega * t);
    return {tone + kick + tick, kRightToneLevel * tone + kick - tick};
}

}  // namespace sound
