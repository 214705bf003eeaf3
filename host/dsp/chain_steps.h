#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

// The per-sample arithmetic of the processing chain, shared by its frame path
// (processing_chain.cpp) and its block path (processing_chain_block.cpp) so that both round
// identically. Private to host/dsp.
namespace sound::chain_steps {

inline constexpr float kLimiterCeiling = 0.89125097f;  // -1 dBFS
inline constexpr float kDenormalFloor = 1e-18f;        // filter states below this are flushed to 0

// Flushes denormal-range states to 0, and resets a state that overflowed so a huge input sample
// cannot leave the channel broken for the rest of the run. Written as one select (a NaN fails
// both comparisons) so the filter loop stays branch-free.
inline float settleState(float z) noexcept {
    const float magnitude = std::fabs(z);
    return (magnitude >= kDenormalFloor && magnitude <= std::numeric_limits<float>::max()) ? z
                                                                                           : 0.0f;
}

// State policy of the frame path: both new states are settled.
struct SettleBoth {
    float first(float z) const noexcept { return settleState(z); }
    float second(float z) const noexcept { return settleState(z); }
};

// One transposed direct form II step of a band on one channel's states (or four lanes of them);
// returns the output. `states` turns each new state into the one kept (first: z1, second: z2).
template <typename T, typename States>
inline T biquadStep(T x, T b0, T b1, T b2, T a1, T a2, T& z1, T& z2, States&& states) noexcept {
    const T y = b0 * x + z1;
    z1 = states.first(b1 * x - a1 * y + z2);
    z2 = states.second(b2 * x - a2 * y);
    return y;
}

// One frame of a preamp, width or mix glide towards `target` with coefficient `c`.
inline float glideStep(float value, float target, float c) noexcept {
    return value + (target - value) * c;
}

// The limiter's gain target for a frame peak.
inline float limiterTarget(bool on, float peak) noexcept {
    return (on && peak > kLimiterCeiling) ? kLimiterCeiling / peak : 1.0f;
}

// One frame of the limiter's gain towards `target`: instant attack, release by the coefficient.
inline float limiterStep(float gain, float target, float release) noexcept {
    return gain > target ? target : gain + (target - gain) * release;
}

}  // namespace sound::chain_steps
