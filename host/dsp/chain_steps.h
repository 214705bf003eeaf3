#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// The per-sample arithmetic of the processing chain, on one float and on four lanes, shared by
// its frame path (processing_chain.cpp) and its block path (processing_chain_block.cpp,
// chain_wavefront.cpp) so that all of them round identically. Private to host/dsp.
namespace sound::chain_internal {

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

// Four floats (or their bits) processed as one: the GCC and Clang vector extension, SSE2 on
// x86-64. Each lane does exactly the float arithmetic of the scalar code.
using Float4 = float __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));
using UInt4 = std::uint32_t __attribute__((vector_size(16)));
using Byte16 = std::uint8_t __attribute__((vector_size(16)));

inline constexpr float kLargest = std::numeric_limits<float>::max();
inline constexpr std::uint32_t kSignBit = 0x80000000u;
inline constexpr std::uint32_t kFloorBits = std::bit_cast<std::uint32_t>(kDenormalFloor);
inline constexpr std::uint32_t kLargestBits = std::bit_cast<std::uint32_t>(kLargest);

inline Float4 load4(const float* p) noexcept {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(float* p, Float4 v) noexcept {
    std::memcpy(p, &v, sizeof v);
}

inline Float4 broadcast(float value) noexcept {
    return Float4{} + value;
}

template <int... Lanes>
inline Float4 shuffle(Float4 a, Float4 b) noexcept {
    return __builtin_shufflevector(a, b, Lanes...);
}

inline Float4 magnitude4(Float4 v) noexcept {
    return reinterpret_cast<Float4>(reinterpret_cast<UInt4>(v) & ~kSignBit);
}

inline Float4 keepLanes(Float4 v, Int4 keep) noexcept {
    return reinterpret_cast<Float4>(reinterpret_cast<Int4>(v) & keep);
}

// a > b ? a : b per lane, b where unordered; the scalar code's std::max(b, a) for numbers.
inline Float4 maxLanes(Float4 a, Float4 b) noexcept {
    return _mm_max_ps(a, b);
}

// a < b ? a : b per lane, b where unordered.
inline Float4 minLanes(Float4 a, Float4 b) noexcept {
    return _mm_min_ps(a, b);
}

// std::clamp(v, -1, 1) per lane.
inline Float4 clampUnit(Float4 v) noexcept {
    return minLanes(broadcast(1.0f), maxLanes(broadcast(-1.0f), v));
}

inline bool anyLane(Int4 mask) noexcept {
    return _mm_movemask_ps(reinterpret_cast<__m128>(mask)) != 0;
}

inline bool allLanes(Int4 mask) noexcept {
    return _mm_movemask_ps(reinterpret_cast<__m128>(mask)) == 0xF;
}

inline bool sameBits(float a, float b) noexcept {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// settleState on four lanes. The magnitude's bits are moved down by the floor's bits and into
// the bottom of the signed range, so floor..largest become the smallest values and one signed
// comparison tests both ends (infinities and NaNs have bits above the largest finite float's).
inline Float4 settleLanes(Float4 z) noexcept {
    const UInt4 rebased = (reinterpret_cast<UInt4>(z) & ~kSignBit) + (kSignBit - kFloorBits);
    const Int4 keep = reinterpret_cast<Int4>(rebased) <
                      static_cast<std::int32_t>(kSignBit + (kLargestBits - kFloorBits) + 1);
    return keepLanes(z, keep);
}

}  // namespace sound::chain_internal
