#include "host/dsp/processing_chain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace sound {
namespace {

constexpr float kTwoPi = 6.2831855f;            // 2 pi rounded to float
constexpr float kBandQTimesTwo = 2.8f;          // 2 x Q for Q 1.4: alpha = sin(w0) / (2 Q)
constexpr float kBandLimit = 0.47f;             // bands centred at or above 0.47 x rate are skipped
constexpr float kGainSnap = 0.008f;             // dB: a band this close to its target snaps to it
constexpr float kBlockTime = 0.035f;            // s: time constant of the band gain glide
constexpr float kFrameTime = 0.018f;            // s: time constant of preamp, width and mix glides
constexpr float kReleaseTime = 0.11f;           // s: limiter release time constant
constexpr float kLimiterCeiling = 0.89125097f;  // -1 dBFS
constexpr float kDenormalFloor = 1e-18f;        // filter states below this are flushed to 0

// Per-frame coefficient of a one-pole glide with time constant `seconds` at `rate` Hz.
float glideCoefficient(float seconds, std::uint32_t rate) noexcept {
    return 1.0f - std::exp(-1.0f / (seconds * static_cast<float>(rate)));
}

// Peaking filter coefficients for `gain` dB at `centre` Hz; the states are left as they are so
// that a gain change does not click.
void setPeaking(BandFilter& band, float gain, float centre, std::uint32_t rate) noexcept {
    const float a = std::pow(10.0f, gain / 40.0f);
    const float w0 = centre * kTwoPi / static_cast<float>(rate);
    const float alpha = std::sin(w0) / kBandQTimesTwo;
    const float n = 1.0f / (1.0f + alpha / a);
    band.b0 = (1.0f + alpha * a) * n;
    band.b1 = -2.0f * std::cos(w0) * n;
    band.b2 = (1.0f - alpha * a) * n;
    band.a1 = -2.0f * std::cos(w0) * n;
    band.a2 = (1.0f - alpha / a) * n;
}

void setPassThrough(BandFilter& band) noexcept {
    band = BandFilter{};
}

// Four floats processed as one (GCC and Clang vector extension; SSE on x86-64). Each lane does
// exactly the float arithmetic of the scalar code.
using Float4 = float __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));

// Flushes denormal-range states to 0, and resets a state that overflowed so a huge input sample
// cannot leave the channel broken for the rest of the run. Written as one select (a NaN fails
// both comparisons) so the filter loop stays branch-free.
inline float settleState(float z) noexcept {
    const float magnitude = std::fabs(z);
    return (magnitude >= kDenormalFloor && magnitude <= std::numeric_limits<float>::max()) ? z
                                                                                           : 0.0f;
}

// settleState on four lanes: clear the sign bit for the magnitude, keep the lanes in range.
inline Float4 settleState(Float4 z) noexcept {
    const Float4 magnitude = reinterpret_cast<Float4>(reinterpret_cast<Int4>(z) & 0x7FFFFFFF);
    const Int4 keep =
        (magnitude >= kDenormalFloor) & (magnitude <= std::numeric_limits<float>::max());
    return reinterpret_cast<Float4>(reinterpret_cast<Int4>(z) & keep);
}

// One transposed direct form II step of a band on one channel's states (or four lanes of them);
// returns the output. Every path through the chain runs its filters through this one function,
// so they all round identically.
template <typename T>
inline T biquadStep(T x, T b0, T b1, T b2, T a1, T a2, T& z1, T& z2) noexcept {
    const T y = b0 * x + z1;
    z1 = settleState(b1 * x - a1 * y + z2);
    z2 = settleState(b2 * x - a2 * y);
    return y;
}

inline Float4 load4(const float* p) noexcept {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(float* p, Float4 v) noexcept {
    std::memcpy(p, &v, sizeof v);
}

}  // namespace

ProcessingChain::ProcessingChain(std::uint32_t rate) noexcept
    : sampleRate(rate),
      frameSmoothing(glideCoefficient(kFrameTime, rate)),
      limiterRelease(glideCoefficient(kReleaseTime, rate)) {}

void updateChain(ProcessingChain& chain, const SoundSettings& settings,
                 std::uint32_t frames) noexcept {
    const float rate = static_cast<float>(chain.sampleRate);
    const float a = std::exp(-static_cast<float>(frames) / (kBlockTime * rate));
    chain.activeCount = 0;
    for (std::uint32_t i = 0; i < kBandCount; ++i) {
        if (kBandCentres[i] >= kBandLimit * rate) continue;
        const float target = std::clamp(settings.gains[i], -12.0f, 12.0f);
        const float current = chain.currentGains[i];
        const float next = std::fabs(target - current) < kGainSnap
                               ? target
                               : current + (target - current) * (1.0f - a);
        if (next != current) {
            chain.currentGains[i] = next;
            if (next != 0.0f) {
                setPeaking(chain.bands[i], next, kBandCentres[i], chain.sampleRate);
            } else {
                setPassThrough(chain.bands[i]);
            }
        }
        if (next != 0.0f) chain.activeBands[chain.activeCount++] = static_cast<std::uint8_t>(i);
    }
    const float preamp = std::clamp(settings.preamp, -18.0f, 6.0f);
    if (preamp != chain.appliedPreamp) {
        chain.appliedPreamp = preamp;
        chain.preampTarget = std::pow(10.0f, preamp / 20.0f);
    }
    chain.widthTarget = std::clamp(settings.width, 0.0f, 1.7f);
    chain.mixTarget = settings.bypass ? 0.0f : 1.0f;
    chain.limiterOn = settings.limiter;
}

namespace {

// Frames per pass of processFrames: bounds its stack buffers (dry samples, width and mix).
constexpr std::uint32_t kPassFrames = 512;
// Filter lanes of the wavefront: one per active band and channel.
constexpr std::uint32_t kMaxLanes = kBandCount * kMaxChannels;

// Frame step 1: glides preamp, width and mix one frame towards their targets.
inline void glideFrame(ProcessingChain& chain) noexcept {
    const float c = chain.frameSmoothing;
    chain.preampGain += (chain.preampTarget - chain.preampGain) * c;
    chain.width += (chain.widthTarget - chain.width) * c;
    chain.mix += (chain.mixTarget - chain.mix) * c;
}

// Frame step 2 before the bands: keeps the dry samples (non-finite input counts as silence) and
// applies the preamp in place.
inline void takeInput(const ProcessingChain& chain, float* samples, float* dry,
                      std::uint32_t channels) noexcept {
    for (std::uint32_t k = 0; k < channels; ++k) {
        dry[k] = std::isfinite(samples[k]) ? samples[k] : 0.0f;
        samples[k] = dry[k] * chain.preampGain;
    }
}

// Frame steps 3 to 6 on the filtered samples: width, bypass crossfade, limiter and clip, with
// the width and mix that the frame's glide reached.
inline void finishFrame(ProcessingChain& chain, float* samples, const float* dry, float width,
                        float mix, std::uint32_t channels) noexcept {
    if (channels >= 2) {
        const float side = (samples[0] - samples[1]) * 0.5f * width;
        const float mid = (samples[0] + samples[1]) * 0.5f;
        samples[0] = mid + side;
        samples[1] = mid - side;
    }

    float peak = 0.0f;
    for (std::uint32_t k = 0; k < channels; ++k) {
        float s = dry[k] + (samples[k] - dry[k]) * mix;
        // A sample that overflowed inside the chain is dropped rather than passed on as noise.
        if (!std::isfinite(s)) s = 0.0f;
        samples[k] = s;
        peak = std::max(peak, std::fabs(s));
    }

    const float target =
        (chain.limiterOn && peak > kLimiterCeiling) ? kLimiterCeiling / peak : 1.0f;
    if (chain.limiterGain > target) {
        chain.limiterGain = target;
    } else {
        chain.limiterGain += (target - chain.limiterGain) * chain.limiterRelease;
    }

    for (std::uint32_t k = 0; k < channels; ++k) {
        samples[k] = std::clamp(samples[k] * chain.limiterGain, -1.0f, 1.0f);
    }
}

// The active bands' coefficients and states laid out as lanes (lane = band position × channels +
// channel), so one loop over lanes runs every filter of a step side by side.
struct FilterLanes {
    std::uint32_t count = 0;   // active bands × channels
    std::uint32_t padded = 0;  // count rounded up to a multiple of 4; extra lanes are inert
    alignas(16) std::array<float, kMaxLanes> b0{}, b1{}, b2{}, a1{}, a2{}, z1{}, z2{};
};

void gatherLanes(const ProcessingChain& chain, std::uint32_t channels,
                 FilterLanes& lanes) noexcept {
    lanes.count = chain.activeCount * channels;
    lanes.padded = (lanes.count + 3) / 4 * 4;
    for (std::uint32_t j = 0; j < chain.activeCount; ++j) {
        const BandFilter& band = chain.bands[chain.activeBands[j]];
        for (std::uint32_t k = 0; k < channels; ++k) {
            const std::uint32_t l = j * channels + k;
            lanes.b0[l] = band.b0;
            lanes.b1[l] = band.b1;
            lanes.b2[l] = band.b2;
            lanes.a1[l] = band.a1;
            lanes.a2[l] = band.a2;
            lanes.z1[l] = band.z1[k];
            lanes.z2[l] = band.z2[k];
        }
    }
}

void scatterLanes(ProcessingChain& chain, std::uint32_t channels,
                  const FilterLanes& lanes) noexcept {
    for (std::uint32_t j = 0; j < chain.activeCount; ++j) {
        BandFilter& band = chain.bands[chain.activeBands[j]];
        for (std::uint32_t k = 0; k < channels; ++k) {
            band.z1[k] = lanes.z1[j * channels + k];
            band.z2[k] = lanes.z2[j * channels + k];
        }
    }
}

// Runs the active bands over `frames` preamped frames in place as a wavefront: at step t, band j
// filters frame t − j, so all bands of all channels work in the same step instead of waiting for
// each other down the cascade. A step reads its inputs from one link buffer (the new frame, then
// each lane's output of the step before, which is the next band's input) and writes its outputs
// to the other. Each lane still sees its own frames in order through biquadStep, so the result
// equals the frame-by-frame cascade.
void runWavefront(FilterLanes& lanes, std::uint32_t bands, float* samples, std::uint32_t frames,
                  std::uint32_t channels) noexcept {
    alignas(16) std::array<std::array<float, kMaxChannels + kMaxLanes>, 2> link{};
    const std::uint32_t steps = frames + bands - 1;
    for (std::uint32_t t = 0; t < steps; ++t) {
        float* __restrict in = link[t & 1].data();
        float* __restrict out = link[(t + 1) & 1].data() + channels;  // lane l writes out[l]
        if (t < frames) {
            for (std::uint32_t k = 0; k < channels; ++k)
                in[k] = samples[t * channels + k];
        }
        // Bands that have a frame at this step: frame t − j must lie in 0..frames−1.
        const std::uint32_t firstBand = t >= frames ? t - frames + 1 : 0;
        const std::uint32_t lastBand = std::min(bands - 1, t);
        if (firstBand == 0 && lastBand == bands - 1) {
            // Every lane busy: four lanes at a time, padding lanes included. Padding lanes have
            // zero coefficients and their outputs are never read.
            for (std::uint32_t l = 0; l < lanes.padded; l += 4) {
                Float4 z1 = load4(&lanes.z1[l]);
                Float4 z2 = load4(&lanes.z2[l]);
                store4(out + l, biquadStep(load4(in + l), load4(&lanes.b0[l]), load4(&lanes.b1[l]),
                                           load4(&lanes.b2[l]), load4(&lanes.a1[l]),
                                           load4(&lanes.a2[l]), z1, z2));
                store4(&lanes.z1[l], z1);
                store4(&lanes.z2[l], z2);
            }
        } else {
            // Filling or draining the wavefront: only the lanes that have a frame move.
            for (std::uint32_t l = firstBand * channels; l < (lastBand + 1) * channels; ++l) {
                out[l] = biquadStep(in[l], lanes.b0[l], lanes.b1[l], lanes.b2[l], lanes.a1[l],
                                    lanes.a2[l], lanes.z1[l], lanes.z2[l]);
            }
        }
        if (t + 1 >= bands) {
            const std::uint32_t frame = t + 1 - bands;
            for (std::uint32_t k = 0; k < channels; ++k) {
                samples[frame * channels + k] = out[lanes.count - channels + k];
            }
        }
    }
}

}  // namespace

void processFrame(ProcessingChain& chain, float* samples, std::uint32_t channels) noexcept {
    channels = std::min(channels, kMaxChannels);
    glideFrame(chain);
    std::array<float, kMaxChannels> dry;
    takeInput(chain, samples, dry.data(), channels);
    // Bands outside, channels inside: each channel sees the same operations in the same order,
    // while the independent channels overlap in the processor.
    for (std::uint32_t j = 0; j < chain.activeCount; ++j) {
        BandFilter& band = chain.bands[chain.activeBands[j]];
        for (std::uint32_t k = 0; k < channels; ++k) {
            samples[k] = biquadStep(samples[k], band.b0, band.b1, band.b2, band.a1, band.a2,
                                    band.z1[k], band.z2[k]);
        }
    }
    finishFrame(chain, samples, dry.data(), chain.width, chain.mix, channels);
}

void processFrames(ProcessingChain& chain, float* samples, std::uint32_t frames,
                   std::uint32_t channels) noexcept {
    if (chain.activeCount == 0 || channels == 0 || channels > kMaxChannels) {
        // Nothing to overlap (or frames wider than the chain handles): the plain path.
        for (std::uint32_t n = 0; n < frames; ++n) {
            processFrame(chain, samples + static_cast<std::size_t>(n) * channels, channels);
        }
        return;
    }
    FilterLanes lanes;
    gatherLanes(chain, channels, lanes);
    std::array<float, kPassFrames * kMaxChannels> dry;
    std::array<float, kPassFrames> width;
    std::array<float, kPassFrames> mix;
    for (std::uint32_t first = 0; first < frames; first += kPassFrames) {
        const std::uint32_t count = std::min(kPassFrames, frames - first);
        float* pass = samples + static_cast<std::size_t>(first) * channels;
        for (std::uint32_t n = 0; n < count; ++n) {
            glideFrame(chain);
            width[n] = chain.width;
            mix[n] = chain.mix;
            takeInput(chain, pass + n * channels, dry.data() + n * channels, channels);
        }
        runWavefront(lanes, chain.activeCount, pass, count, channels);
        for (std::uint32_t n = 0; n < count; ++n) {
            finishFrame(chain, pass + n * channels, dry.data() + n * channels, width[n], mix[n],
                        channels);
        }
    }
    scatterLanes(chain, channels, lanes);
}

}  // namespace sound
