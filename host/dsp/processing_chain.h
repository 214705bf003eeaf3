#pragma once

#include <array>
#include <cstdint>

#include "host/dsp/sound_settings.h"

namespace sound {

// Most interleaved channels one frame may carry; filter states are kept per channel.
inline constexpr std::uint32_t kMaxChannels = 8;

// One peaking band: coefficients normalised so that a0 is 1, and the transposed direct form II
// states of every channel.
struct BandFilter {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    std::array<float, kMaxChannels> z1{}, z2{};
};

// Preamp, ten-band equaliser, stereo width, bypass crossfade and peak limiter of one engine run.
// Owned by the engine thread; created fresh for every run and never shared.
struct ProcessingChain {
    // The state a run starts from: flat bands, default preamp, mix fading in from dry.
    explicit ProcessingChain(std::uint32_t sampleRate) noexcept;

    std::uint32_t sampleRate;  // Hz
    float frameSmoothing;      // per-frame glide coefficient, 18 ms time constant
    float limiterRelease;      // per-frame release coefficient, 110 ms time constant
    std::array<BandFilter, kBandCount> bands{};
    std::array<float, kBandCount> currentGains{};        // dB, glided once per block
    std::array<std::uint8_t, kBandCount> activeBands{};  // band indices in ascending order
    std::uint32_t activeCount = 0;
    float appliedPreamp = -3.0f;       // dB: the last clamped preamp turned into a target
    float preampGain = 0.70794576f;    // linear, current (-3 dB)
    float width = 1.0f;                // current
    float mix = 0.0f;                  // current: 0 dry, 1 processed
    float preampTarget = 0.70794576f;  // linear (-3 dB)
    float widthTarget = 1.0f;
    float mixTarget = 1.0f;
    float limiterGain = 1.0f;  // linear, at most 1; the engine reports it as the reduction meter
    bool limiterOn = true;
};

// Engine thread, once at the start of every block of `frames` (at least 1) frames: takes the
// settings as the new targets and glides the band gains, recomputing only the bands that moved.
void updateChain(ProcessingChain& chain, const SoundSettings& settings,
                 std::uint32_t frames) noexcept;

// Engine thread, once per frame after updateChain: processes one interleaved frame of `channels`
// (1 to 8) floats in place. Output samples are always finite and within -1..+1.
void processFrame(ProcessingChain& chain, float* samples, std::uint32_t channels) noexcept;

// Processes `frames` interleaved frames in place: exactly the samples and chain state that
// processFrame on each frame in order gives, several times faster, for callers that hold a block
// of frames in one buffer (offline processing). Allocates nothing; uses about 45 KB of stack.
void processFrames(ProcessingChain& chain, float* samples, std::uint32_t frames,
                   std::uint32_t channels) noexcept;

}  // namespace sound
