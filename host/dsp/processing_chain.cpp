#include "host/dsp/processing_chain.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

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

// Flushes denormal-range states to 0, and resets a state that overflowed so a huge input sample
// cannot leave the channel broken for the rest of the run. Written as one select (a NaN fails
// both comparisons) so the filter loop stays branch-free.
inline float settleState(float z) noexcept {
    const float magnitude = std::fabs(z);
    return (magnitude >= kDenormalFloor && magnitude <= std::numeric_limits<float>::max()) ? z
                                                                                           : 0.0f;
}

// One transposed direct form II step of a band on one channel's states (or four lanes of them);
// returns the output. `settle` receives each new state and returns the value to keep. Every path
// through the chain runs its filters through this one function, so they all round identically.
template <typename T, typename Settle>
inline T biquadStep(T x, T b0, T b1, T b2, T a1, T a2, T& z1, T& z2, Settle&& settle) noexcept {
    const T y = b0 * x + z1;
    z1 = settle(b1 * x - a1 * y + z2);
    z2 = settle(b2 * x - a2 * y);
    return y;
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

// One step of the limiter's gain towards `target`: instant attack, release by the coefficient.
inline float limiterStep(float gain, float target, float release) noexcept {
    return gain > target ? target : gain + (target - gain) * release;
}

// Frame steps 3 to 6 on the filtered samples: width, bypass crossfade, limiter and clip.
inline void finishFrame(ProcessingChain& chain, float* samples, const float* dry,
                        std::uint32_t channels) noexcept {
    if (channels >= 2) {
        const float side = (samples[0] - samples[1]) * 0.5f * chain.width;
        const float mid = (samples[0] + samples[1]) * 0.5f;
        samples[0] = mid + side;
        samples[1] = mid - side;
    }

    float peak = 0.0f;
    for (std::uint32_t k = 0; k < channels; ++k) {
        float s = dry[k] + (samples[k] - dry[k]) * chain.mix;
        // A sample that overflowed inside the chain is dropped rather than passed on as noise.
        if (!std::isfinite(s)) s = 0.0f;
        samples[k] = s;
        peak = std::max(peak, std::fabs(s));
    }

    const float target =
        (chain.limiterOn && peak > kLimiterCeiling) ? kLimiterCeiling / peak : 1.0f;
    chain.limiterGain = limiterStep(chain.limiterGain, target, chain.limiterRelease);

    for (std::uint32_t k = 0; k < channels; ++k) {
        samples[k] = std::clamp(samples[k] * chain.limiterGain, -1.0f, 1.0f);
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
                                    band.z1[k], band.z2[k], [](float z) { return settleState(z); });
        }
    }
    finishFrame(chain, samples, dry.data(), channels);
}

namespace {

// Four floats (or their bits) processed as one: the GCC and Clang vector extension, SSE2 on
// x86-64. Each lane does exactly the float arithmetic of the scalar code.
using Float4 = float __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));
using UInt4 = std::uint32_t __attribute__((vector_size(16)));
using Byte16 = std::uint8_t __attribute__((vector_size(16)));

constexpr std::uint32_t kFloorBits = std::bit_cast<std::uint32_t>(kDenormalFloor);
constexpr std::uint32_t kFiniteBits =
    std::bit_cast<std::uint32_t>(std::numeric_limits<float>::max());
constexpr std::uint32_t kSignBit = 0x80000000u;
constexpr float kLargest = std::numeric_limits<float>::max();

inline Float4 load4(const float* p) noexcept {
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(float* p, Float4 v) noexcept {
    std::memcpy(p, &v, sizeof v);
}

inline Float4 magnitude4(Float4 v) noexcept {
    return reinterpret_cast<Float4>(reinterpret_cast<UInt4>(v) & ~kSignBit);
}

inline Float4 keepLanes(Float4 v, Int4 keep) noexcept {
    return reinterpret_cast<Float4>(reinterpret_cast<Int4>(v) & keep);
}

// settleState on four lanes. The magnitude's bits are moved down by the floor's bits and into
// the bottom of the signed range, so floor..max become the smallest values and one signed
// comparison tests both ends (a NaN's bits lie above the largest finite float's).
struct Settled {
    Float4 operator()(Float4 z) const noexcept {
        const UInt4 rebased = (reinterpret_cast<UInt4>(z) & ~kSignBit) + (kSignBit - kFloorBits);
        const Int4 keep = reinterpret_cast<Int4>(rebased) <
                          static_cast<std::int32_t>(kSignBit + (kFiniteBits - kFloorBits) + 1);
        return keepLanes(z, keep);
    }
};

// Leaves the states as they are and records the smallest exponent among them. When none lies
// below the floor's binade (and no sample went non-finite, which reaches the output or the
// final states), settleState would have kept every one of them, so the pass is exact.
struct ExponentWatch {
    Byte16 least = Byte16{} + 0xFF;  // per byte; the top byte of each lane is an exponent

    Float4 operator()(Float4 z) noexcept {
        // Doubling the bits drops the sign and leaves the biased exponent in the top byte.
        const UInt4 bits = reinterpret_cast<UInt4>(z);
        const Byte16 doubled = reinterpret_cast<Byte16>(bits + bits);
        least = doubled < least ? doubled : least;
        return z;
    }

    // True when no state fell into or below the binade of the flush floor.
    bool clear() const noexcept {
        constexpr std::uint32_t kFloorExponent = kFloorBits >> 23;
        for (int lane = 3; lane < 16; lane += 4) {
            if (least[lane] <= kFloorExponent) return false;
        }
        return true;
    }
};

// Frames per pass of processFrames: bounds its stack buffers.
constexpr std::uint32_t kPassFrames = 512;
// Frames read past the end of a pass by the four-frame groups and the four-lane loads.
constexpr std::uint32_t kSlackFrames = 4;
// Vectors of the widest lane layout: ten bands of eight channel lanes.
constexpr std::uint32_t kMaxVectors = kBandCount * kMaxChannels / 4;

// The active bands as lanes of four-float vectors: lane l is band position l / group and channel
// l % group, where the group is the channel count rounded up to 2, 4 or 8. Lanes without a real
// band or channel are inert: zero coefficients except a2 = -1 and states of 1 keep them at 1.
struct FilterLanes {
    std::uint32_t bands = 0;
    std::uint32_t group = 0;
    std::uint32_t vectors = 0;  // bands × group / 4, rounded up
    std::array<Float4, kMaxVectors> b0, b1, b2, a1, a2, z1, z2;
    std::array<Int4, kMaxVectors> real;  // all bits set on lanes of a real band and channel
};

void gatherLanes(const ProcessingChain& chain, std::uint32_t channels,
                 FilterLanes& lanes) noexcept {
    lanes.bands = chain.activeCount;
    lanes.group = channels <= 2 ? 2 : channels <= 4 ? 4 : 8;
    lanes.vectors = (lanes.bands * lanes.group + 3) / 4;
    for (std::uint32_t l = 0; l < lanes.vectors * 4; ++l) {
        const std::uint32_t j = l / lanes.group, k = l % lanes.group, v = l / 4, i = l % 4;
        const bool real = j < lanes.bands && k < channels;
        const BandFilter inert{0.0f, 0.0f, 0.0f, 0.0f, -1.0f, {}, {}};
        const BandFilter& band = real ? chain.bands[chain.activeBands[j]] : inert;
        lanes.b0[v][i] = band.b0;
        lanes.b1[v][i] = band.b1;
        lanes.b2[v][i] = band.b2;
        lanes.a1[v][i] = band.a1;
        lanes.a2[v][i] = band.a2;
        lanes.z1[v][i] = real ? band.z1[k] : 1.0f;
        lanes.z2[v][i] = real ? band.z2[k] : 1.0f;
        lanes.real[v][i] = real ? -1 : 0;
    }
}

void scatterLanes(ProcessingChain& chain, std::uint32_t channels,
                  const FilterLanes& lanes) noexcept {
    for (std::uint32_t j = 0; j < lanes.bands; ++j) {
        BandFilter& band = chain.bands[chain.activeBands[j]];
        for (std::uint32_t k = 0; k < channels; ++k) {
            const std::uint32_t l = j * lanes.group + k;
            band.z1[k] = lanes.z1[l / 4][l % 4];
            band.z2[k] = lanes.z2[l / 4][l % 4];
        }
    }
}

// Puts inert lanes back at their resting states (a pass that was redone may have moved them).
void restInertLanes(FilterLanes& lanes) noexcept {
    const Float4 one = Float4{} + 1.0f;
    for (std::uint32_t v = 0; v < lanes.vectors; ++v) {
        lanes.z1[v] = lanes.real[v] ? lanes.z1[v] : one;
        lanes.z2[v] = lanes.real[v] ? lanes.z2[v] : one;
    }
}

bool statesFinite(const FilterLanes& lanes) noexcept {
    Int4 finite = Int4{} - 1;
    for (std::uint32_t v = 0; v < lanes.vectors; ++v) {
        finite &= (magnitude4(lanes.z1[v]) <= kLargest) & (magnitude4(lanes.z2[v]) <= kLargest);
    }
    return (finite[0] & finite[1] & finite[2] & finite[3]) != 0;
}

// One pass of at most kPassFrames frames: the sanitized input, the last band's output and each
// frame's width and mix, and the chain's per-frame values held locally while the pass runs.
struct Pass {
    std::uint32_t frames = 0;
    std::uint32_t channels = 0;
    float* out = nullptr;  // the caller's samples, written in place
    alignas(16) std::array<float, (kPassFrames + kSlackFrames) * kMaxChannels> dry;
    alignas(16) std::array<float, (kPassFrames + kSlackFrames) * kMaxChannels> wet;
    alignas(16) std::array<float, kPassFrames + kSlackFrames> width, mix;

    float preampGain = 0, widthNow = 0, mixNow = 0, limiterGain = 0;
    float preampTarget = 0, widthTarget = 0, mixTarget = 0, smoothing = 0, release = 0;
    bool limiterOn = false;
    Int4 finite = Int4{} - 1;  // cleared on lanes where a finished sample was not finite

    void begin(const ProcessingChain& chain, const float* samples, std::uint32_t count,
               std::uint32_t channelCount, float* output) noexcept {
        frames = count;
        channels = channelCount;
        out = output;
        const std::uint32_t n = count * channelCount;
        for (std::uint32_t s = 0; s < n; ++s)
            dry[s] = std::isfinite(samples[s]) ? samples[s] : 0.0f;
        std::fill_n(dry.begin() + n, kSlackFrames * kMaxChannels, 0.0f);
        std::fill_n(wet.begin() + count * 2, kSlackFrames * 2, 0.0f);  // read by finishPairs
        restart(chain);
    }

    // Takes the chain's per-frame values; a redone pass starts again from the same ones.
    void restart(const ProcessingChain& chain) noexcept {
        preampGain = chain.preampGain;
        widthNow = chain.width;
        mixNow = chain.mix;
        limiterGain = chain.limiterGain;
        preampTarget = chain.preampTarget;
        widthTarget = chain.widthTarget;
        mixTarget = chain.mixTarget;
        smoothing = chain.frameSmoothing;
        release = chain.limiterRelease;
        limiterOn = chain.limiterOn;
        finite = Int4{} - 1;
        std::fill_n(width.begin() + frames, kSlackFrames, 0.0f);
        std::fill_n(mix.begin() + frames, kSlackFrames, 0.0f);
    }

    void end(ProcessingChain& chain) const noexcept {
        chain.preampGain = preampGain;
        chain.width = widthNow;
        chain.mix = mixNow;
        chain.limiterGain = limiterGain;
    }

    // Frame step 1 for frame `t`, keeping its width and mix for its finishing; returns the
    // frame's preamp gain.
    float glide(std::uint32_t t) noexcept {
        preampGain += (preampTarget - preampGain) * smoothing;
        widthNow += (widthTarget - widthNow) * smoothing;
        mixNow += (mixTarget - mixNow) * smoothing;
        width[t] = widthNow;
        mix[t] = mixNow;
        return preampGain;
    }

    float limiterTarget(float peak) const noexcept {
        return (limiterOn && peak > kLimiterCeiling) ? kLimiterCeiling / peak : 1.0f;
    }

    // Steps 4 to 6 on the lanes after the width step: crossfade with `dryLanes`, drop
    // non-finite samples and return the lanes' magnitudes for the peak.
    Float4 crossfade(Float4& lanes, Float4 dryLanes, Float4 mixLanes) noexcept {
        lanes = dryLanes + (lanes - dryLanes) * mixLanes;
        const Float4 magnitude = magnitude4(lanes);
        const Int4 keep = magnitude <= kLargest;
        finite &= keep;
        lanes = keepLanes(lanes, keep);
        return keepLanes(magnitude, keep);
    }
};

inline Float4 clampUnit(Float4 v) noexcept {
    v = v < -1.0f ? Float4{} - 1.0f : v;
    return 1.0f < v ? Float4{} + 1.0f : v;
}

template <int... Lanes>
inline Float4 shuffle(Float4 a, Float4 b) noexcept {
    return __builtin_shufflevector(a, b, Lanes...);
}

// Steps 3 to 6 for `count` (1 to 4) frames of one or two channels from `first`, four frames side
// by side: lanes hold frames, one vector per channel.
void finishPairs(Pass& pass, std::uint32_t first, std::uint32_t count) noexcept {
    const Float4 a = load4(&pass.wet[first * 2]), b = load4(&pass.wet[first * 2 + 4]);
    Float4 left = shuffle<0, 2, 4, 6>(a, b);
    const Float4 mix = load4(&pass.mix[first]);
    Float4 peak;
    Float4 right{};
    if (pass.channels == 2) {
        Float4 right0 = shuffle<1, 3, 5, 7>(a, b);
        const Float4 width = load4(&pass.width[first]);
        const Float4 side = (left - right0) * 0.5f * width;
        const Float4 mid = (left + right0) * 0.5f;
        left = mid + side;
        right = mid - side;
        const Float4 c = load4(&pass.dry[first * 2]), d = load4(&pass.dry[first * 2 + 4]);
        const Float4 leftPeak = pass.crossfade(left, shuffle<0, 2, 4, 6>(c, d), mix);
        const Float4 rightPeak = pass.crossfade(right, shuffle<1, 3, 5, 7>(c, d), mix);
        peak = leftPeak < rightPeak ? rightPeak : leftPeak;
    } else {
        peak = pass.crossfade(left, load4(&pass.dry[first]), mix);
    }

    alignas(16) float gains[4] = {};
    alignas(16) float targets[4];
    const Float4 quotient = kLimiterCeiling / peak;
    store4(targets, pass.limiterOn ? (peak > kLimiterCeiling ? quotient : Float4{} + 1.0f)
                                   : Float4{} + 1.0f);
    for (std::uint32_t i = 0; i < count; ++i) {
        pass.limiterGain = limiterStep(pass.limiterGain, targets[i], pass.release);
        gains[i] = pass.limiterGain;
    }
    const Float4 gain = load4(gains);
    left = clampUnit(left * gain);
    float* out = pass.out + first * pass.channels;
    if (pass.channels == 2) {
        right = clampUnit(right * gain);
        alignas(16) float frames[8];
        store4(frames, shuffle<0, 4, 1, 5>(left, right));
        store4(frames + 4, shuffle<2, 6, 3, 7>(left, right));
        std::memcpy(out, frames, count * 2 * sizeof(float));
    } else {
        std::memcpy(out, &left, count * sizeof(float));
    }
}

// Runs a pass of one or two channels with `Bands` active bands as a wavefront: at step t, band j
// filters frame t − j, so the bands of both channels work side by side instead of waiting for
// each other down the cascade. Vector v holds bands 2v and 2v + 1 of both channels; its input is
// the previous step's output of bands 2v − 1 and 2v, one shuffle away. Each lane still sees its
// own frames in order through biquadStep, so the result equals the frame-by-frame cascade.
template <std::uint32_t Bands, typename Settle>
void runPairBands(Pass& pass, FilterLanes& lanes, Settle& settle) noexcept {
    constexpr std::uint32_t kVectors = (Bands + 1) / 2;
    std::array<Float4, kVectors> z1, z2, out{};
    for (std::uint32_t v = 0; v < kVectors; ++v) {
        z1[v] = lanes.z1[v];
        z2[v] = lanes.z2[v];
    }
    const std::uint32_t n = pass.frames;
    const std::uint32_t channels = pass.channels;
    std::uint32_t produced = 0, finished = 0;

    const auto input = [&](std::uint32_t t) {
        const float gain = pass.glide(t);
        Float4 x{};
        std::memcpy(&x, &pass.dry[t * channels], channels * sizeof(float));
        return x * gain;
    };
    const auto emit = [&](Float4 last) {
        // The last band sits in the low pair for an odd band count, in the high pair otherwise.
        const Float4 pair = Bands % 2 ? last : shuffle<2, 3, 0, 1>(last, last);
        std::memcpy(&pass.wet[produced * 2], &pair, 2 * sizeof(float));
        if (++produced - finished == 4) {
            finishPairs(pass, finished, 4);
            finished = produced;
        }
    };
    // All bands run: the states take whatever `step` is given.
    const auto step = [&](Float4 x, auto&& keep) {
        std::array<Float4, kVectors> in;
        in[0] = shuffle<0, 1, 4, 5>(x, out[0]);
        for (std::uint32_t v = 1; v < kVectors; ++v)
            in[v] = shuffle<2, 3, 4, 5>(out[v - 1], out[v]);
        for (std::uint32_t v = 0; v < kVectors; ++v) {
            out[v] = biquadStep(in[v], lanes.b0[v], lanes.b1[v], lanes.b2[v], lanes.a1[v],
                                lanes.a2[v], z1[v], z2[v], keep);
        }
    };
    // Filling or draining the wavefront: only bands first..last have a frame and move.
    const auto edgeStep = [&](auto x, std::int32_t first, std::int32_t last) {
        const std::array<Float4, kVectors> z1Before = z1, z2Before = z2;
        step(x, Settled{});
        for (std::uint32_t v = 0; v < kVectors; ++v) {
            const std::int32_t low = static_cast<std::int32_t>(2 * v);
            const Int4 band = {low, low, low + 1, low + 1};
            const Int4 moves = (band >= first) & (band <= last);
            z1[v] = moves ? z1[v] : z1Before[v];
            z2[v] = moves ? z2[v] : z2Before[v];
        }
    };

    if constexpr (Bands == 0) {
        for (std::uint32_t t = 0; t < n; ++t)
            emit(input(t));
    } else {
        const std::int32_t lastBand = Bands - 1;
        std::uint32_t t = 0;
        for (; t < Bands - 1 && t < n; ++t)
            edgeStep(input(t), 0, static_cast<std::int32_t>(t));
        for (; t < n; ++t) {
            step(input(t), settle);
            emit(out[kVectors - 1]);
        }
        for (; t < n + Bands - 1; ++t) {
            const auto first = static_cast<std::int32_t>(t - n + 1);
            edgeStep(Float4{}, first, std::min(lastBand, static_cast<std::int32_t>(t)));
            if (t >= Bands - 1) emit(out[kVectors - 1]);
        }
    }
    if (finished < produced) finishPairs(pass, finished, produced - finished);
    for (std::uint32_t v = 0; v < kVectors; ++v) {
        lanes.z1[v] = z1[v];
        lanes.z2[v] = z2[v];
    }
}

template <typename Settle>
void runPairs(Pass& pass, FilterLanes& lanes, Settle& settle) noexcept {
    switch (lanes.bands) {
        case 0:
            return runPairBands<0>(pass, lanes, settle);
        case 1:
            return runPairBands<1>(pass, lanes, settle);
        case 2:
            return runPairBands<2>(pass, lanes, settle);
        case 3:
            return runPairBands<3>(pass, lanes, settle);
        case 4:
            return runPairBands<4>(pass, lanes, settle);
        case 5:
            return runPairBands<5>(pass, lanes, settle);
        case 6:
            return runPairBands<6>(pass, lanes, settle);
        case 7:
            return runPairBands<7>(pass, lanes, settle);
        case 8:
            return runPairBands<8>(pass, lanes, settle);
        case 9:
            return runPairBands<9>(pass, lanes, settle);
        default:
            return runPairBands<10>(pass, lanes, settle);
    }
}

// Steps 3 to 6 for frame `f` of three to eight channels, held as `Vectors` four-lane vectors;
// `present` marks the lanes of real channels.
template <std::uint32_t Vectors>
void finishWide(Pass& pass, std::uint32_t f, const std::array<Int4, Vectors>& present) noexcept {
    std::array<Float4, Vectors> s;
    for (std::uint32_t i = 0; i < Vectors; ++i)
        s[i] = load4(&pass.wet[(f * Vectors + i) * 4]);
    const float side = (s[0][0] - s[0][1]) * 0.5f * pass.width[f];
    const float mid = (s[0][0] + s[0][1]) * 0.5f;
    s[0][0] = mid + side;
    s[0][1] = mid - side;

    const Float4 mix = Float4{} + pass.mix[f];
    Float4 peak{};
    for (std::uint32_t i = 0; i < Vectors; ++i) {
        const Float4 dry = load4(&pass.dry[f * pass.channels + i * 4]);
        const Float4 magnitude = keepLanes(pass.crossfade(s[i], dry, mix), present[i]);
        peak = peak < magnitude ? magnitude : peak;
    }
    peak = peak < shuffle<2, 3, 0, 1>(peak, peak) ? shuffle<2, 3, 0, 1>(peak, peak) : peak;
    const float framePeak = std::max(peak[0], peak[1]);
    pass.limiterGain = limiterStep(pass.limiterGain, pass.limiterTarget(framePeak), pass.release);

    alignas(16) float frame[Vectors * 4];
    for (std::uint32_t i = 0; i < Vectors; ++i)
        store4(frame + i * 4, clampUnit(s[i] * pass.limiterGain));
    std::memcpy(pass.out + f * pass.channels, frame, pass.channels * sizeof(float));
}

// Runs a pass of three to eight channels as a wavefront (see runPairs): `Vectors` (1 or 2)
// vectors per band, vector v's input being the previous step's output of vector v − Vectors.
template <std::uint32_t Vectors, typename Settle>
void runWide(Pass& pass, FilterLanes& lanes, Settle& settle) noexcept {
    std::array<Int4, Vectors> present;
    for (std::uint32_t i = 0; i < Vectors; ++i) {
        for (std::uint32_t lane = 0; lane < 4; ++lane)
            present[i][lane] = i * 4 + lane < pass.channels ? -1 : 0;
    }
    std::array<Float4, kMaxVectors> link{};
    const std::uint32_t bands = lanes.bands;
    const std::uint32_t n = pass.frames;
    // Runs vectors begin..end−1 of one step, last first, so that link[v − Vectors] still holds
    // the previous step's output when vector v reads it.
    const auto step = [&](const std::array<Float4, Vectors>& x, std::uint32_t begin,
                          std::uint32_t end, auto&& keep) {
        for (std::uint32_t v = end; v-- > std::max(begin, Vectors);) {
            link[v] = biquadStep(link[v - Vectors], lanes.b0[v], lanes.b1[v], lanes.b2[v],
                                 lanes.a1[v], lanes.a2[v], lanes.z1[v], lanes.z2[v], keep);
        }
        for (std::uint32_t v = std::min(end, Vectors); v-- > begin;) {
            link[v] = biquadStep(x[v], lanes.b0[v], lanes.b1[v], lanes.b2[v], lanes.a1[v],
                                 lanes.a2[v], lanes.z1[v], lanes.z2[v], keep);
        }
    };
    for (std::uint32_t t = 0; t < n + bands - 1; ++t) {
        std::array<Float4, Vectors> x{};
        if (t < n) {
            const float gain = pass.glide(t);
            for (std::uint32_t i = 0; i < Vectors; ++i) {
                x[i] = keepLanes(load4(&pass.dry[t * pass.channels + i * 4]), present[i]) * gain;
            }
        }
        const std::uint32_t first = t >= n ? t - n + 1 : 0;
        const std::uint32_t last = std::min(bands - 1, t);
        if (first == 0 && last == bands - 1) {
            step(x, 0, bands * Vectors, settle);
        } else {
            step(x, first * Vectors, (last + 1) * Vectors, Settled{});
        }
        if (t + 1 >= bands) {
            const std::uint32_t f = t + 1 - bands;
            for (std::uint32_t i = 0; i < Vectors; ++i)
                store4(&pass.wet[(f * Vectors + i) * 4], link[(bands - 1) * Vectors + i]);
            finishWide<Vectors>(pass, f, present);
        }
    }
}

// Runs one pass with the given state policy; returns false when an optimistic pass cannot vouch
// for its result.
template <typename Settle>
bool runPass(Pass& pass, FilterLanes& lanes, Settle&& settle) noexcept {
    switch (lanes.group) {
        case 2:
            runPairs(pass, lanes, settle);
            break;
        case 4:
            runWide<1>(pass, lanes, settle);
            break;
        default:
            runWide<2>(pass, lanes, settle);
            break;
    }
    if constexpr (std::is_same_v<std::decay_t<Settle>, ExponentWatch>) {
        const Int4 f = pass.finite;
        return settle.clear() && (f[0] & f[1] & f[2] & f[3]) != 0 && statesFinite(lanes);
    }
    return true;
}

}  // namespace

void processFrames(ProcessingChain& chain, float* samples, std::uint32_t frames,
                   std::uint32_t channels) noexcept {
    if (channels == 0 || channels > kMaxChannels || (chain.activeCount == 0 && channels > 2)) {
        // Frames wider than the chain handles, or nothing to overlap: the plain path.
        for (std::uint32_t n = 0; n < frames; ++n) {
            processFrame(chain, samples + static_cast<std::size_t>(n) * channels, channels);
        }
        return;
    }
    FilterLanes lanes;
    gatherLanes(chain, channels, lanes);
    Pass pass;
    std::array<Float4, kMaxVectors> z1Before, z2Before;
    for (std::uint32_t first = 0; first < frames; first += kPassFrames) {
        float* block = samples + static_cast<std::size_t>(first) * channels;
        pass.begin(chain, block, std::min(kPassFrames, frames - first), channels, block);
        restInertLanes(lanes);
        // Optimistic first: states are left unsettled and checked afterwards. When one came
        // near the flush floor or went non-finite, the pass runs again with every state settled.
        z1Before = lanes.z1;
        z2Before = lanes.z2;
        if (lanes.bands == 0 || !runPass(pass, lanes, ExponentWatch{})) {
            lanes.z1 = z1Before;
            lanes.z2 = z2Before;
            pass.restart(chain);
            runPass(pass, lanes, Settled{});
        }
        pass.end(chain);
    }
    scatterLanes(chain, channels, lanes);
}

}  // namespace sound
