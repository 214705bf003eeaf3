// processFrames: the processing chain over a buffer of frames, giving exactly the samples and
// chain state that processFrame gives frame by frame (see docs/ARCHITECTURE.md, "The processing
// chain").
#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "host/dsp/chain_steps.h"
#include "host/dsp/processing_chain.h"

namespace sound {

using namespace chain_steps;

namespace {

// Four floats (or their bits) processed as one: the GCC and Clang vector extension, SSE2 on
// x86-64. Each lane does exactly the float arithmetic of the scalar code.
using Float4 = float __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));
using UInt4 = std::uint32_t __attribute__((vector_size(16)));
using Byte16 = std::uint8_t __attribute__((vector_size(16)));

constexpr float kLargest = std::numeric_limits<float>::max();
constexpr std::uint32_t kSignBit = 0x80000000u;
constexpr std::uint32_t kFloorBits = std::bit_cast<std::uint32_t>(kDenormalFloor);
constexpr std::uint32_t kLargestBits = std::bit_cast<std::uint32_t>(kLargest);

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

// State policy that settles both new states, as the frame path does.
struct SettleLanes {
    Float4 first(Float4 z) const noexcept { return settleLanes(z); }
    Float4 second(Float4 z) const noexcept { return settleLanes(z); }
    void endFullSteps(Float4) const noexcept {}
};

// Optimistic state policy: keeps the new states as computed and notes the smallest exponent of
// the first ones. settleState changes a state only when it is below 1e-18 or not finite. A
// second state is only ever added into the next first state, and a summand below 1e-18 leaves no
// trace in a sum of 2^-33 or more; so while every first state stays at or above 2^-32, no flush
// would have changed anything. Non-finite states always reach the last band's output or the
// final states, which the caller checks; the second states left when the full steps end are
// noted too, since the steps after them settle.
struct WatchLanes {
    static constexpr std::uint32_t kLeastExponent = 127 - 32;  // biased exponent of 2^-32

    // Bytewise minimum of the doubled bits: doubling drops the sign and leaves the biased
    // exponent in the top byte of each lane.
    UInt4 least = UInt4{} - 1;

    Float4 first(Float4 z) noexcept {
        note(z);
        return z;
    }
    Float4 second(Float4 z) const noexcept { return z; }
    void endFullSteps(Float4 z) noexcept { note(z); }

    void note(Float4 z) noexcept {
        const UInt4 bits = reinterpret_cast<UInt4>(z);
        const Byte16 doubled = reinterpret_cast<Byte16>(bits + bits);
        const Byte16 bytes = reinterpret_cast<Byte16>(least);
        least = reinterpret_cast<UInt4>(doubled < bytes ? doubled : bytes);
    }

    bool clear() const noexcept {
        const UInt4 exponents = least >> 24;
        return std::min({exponents[0], exponents[1], exponents[2], exponents[3]}) >= kLeastExponent;
    }
};

// State policy that settles both new states and notes the first ones as WatchLanes would.
struct SettleWatchLanes {
    WatchLanes watch;

    Float4 first(Float4 z) noexcept { return settleLanes(watch.first(z)); }
    Float4 second(Float4 z) const noexcept { return settleLanes(z); }
};

// Frames per pass of processFrames: bounds its stack buffers.
constexpr std::uint32_t kPassFrames = 512;
// Frames read past the end of a pass by the four-frame groups and the four-lane loads.
constexpr std::uint32_t kSlackFrames = 4;
// Vectors of the widest lane layout: ten bands of eight channel lanes.
constexpr std::uint32_t kMaxVectors = kBandCount * kMaxChannels / 4;

// Lanes per band: one or two channels run as pairs, three to eight as groups of eight.
constexpr std::uint32_t laneGroup(std::uint32_t channels) {
    return channels <= 2 ? 2 : 8;
}

// Band position of lane l (of four-float vectors) with `group` lanes per band. Groups of 8 take
// band by band. Pairs of channels hold two bands per vector, the later one in the low half, so
// that a vector's input is its own high half and the previous vector's low half (see Wavefront).
constexpr std::uint32_t laneBand(std::uint32_t group, std::uint32_t l) {
    return group == 2 ? (l / 2) ^ 1 : l / group;
}

// Lane of band position j and channel k.
constexpr std::uint32_t bandLane(std::uint32_t group, std::uint32_t j, std::uint32_t k) {
    return (group == 2 ? j ^ 1 : j) * group + k;
}

// The active bands as lanes of four-float vectors, lane l holding channel l % group of band
// position laneBand(group, l). Lanes without a real band or channel are inert: zero coefficients
// except a2 = -1 and states of 1 keep them at 1 as long as their input is finite.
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
    lanes.group = laneGroup(channels);
    lanes.vectors = (lanes.bands * lanes.group + 3) / 4;
    const BandFilter inert{0.0f, 0.0f, 0.0f, 0.0f, -1.0f, {}, {}};
    for (std::uint32_t l = 0; l < lanes.vectors * 4; ++l) {
        const std::uint32_t j = laneBand(lanes.group, l), k = l % lanes.group;
        const std::uint32_t v = l / 4, i = l % 4;
        const bool real = j < lanes.bands && k < channels;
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
            const std::uint32_t l = bandLane(lanes.group, j, k);
            band.z1[k] = lanes.z1[l / 4][l % 4];
            band.z2[k] = lanes.z2[l / 4][l % 4];
        }
    }
}

// Puts inert lanes back at rest (a pass that went non-finite may have moved them).
void restInertLanes(FilterLanes& lanes) noexcept {
    for (std::uint32_t v = 0; v < lanes.vectors; ++v) {
        lanes.z1[v] = lanes.real[v] ? lanes.z1[v] : broadcast(1.0f);
        lanes.z2[v] = lanes.real[v] ? lanes.z2[v] : broadcast(1.0f);
    }
}

bool statesFinite(const FilterLanes& lanes) noexcept {
    Int4 finite = Int4{} - 1;
    for (std::uint32_t v = 0; v < lanes.vectors; ++v) {
        finite &= (magnitude4(lanes.z1[v]) <= kLargest) & (magnitude4(lanes.z2[v]) <= kLargest);
    }
    return allLanes(finite);
}

// One pass of at most kPassFrames frames. `wet` holds `group` lanes per frame: the preamped
// input, replaced frame by frame with the last band's output.
struct Pass {
    std::uint32_t frames = 0;
    std::uint32_t channels = 0;
    std::uint32_t group = 0;
    alignas(16) std::array<float, (kPassFrames + kSlackFrames) * kMaxChannels> dry;
    alignas(16) std::array<float, (kPassFrames + kSlackFrames) * kMaxChannels> wet;
    alignas(16) std::array<float, kPassFrames + kSlackFrames> preamp, width, mix;
};

// Step 2's sanitizing for a whole pass: non-finite input counts as silence. The slack after the
// last frame reads as silence with zero gains.
void takeInput(Pass& pass, const float* samples, std::uint32_t frames,
               std::uint32_t channels) noexcept {
    pass.frames = frames;
    pass.channels = channels;
    pass.group = laneGroup(channels);
    const std::uint32_t count = frames * channels;
    std::uint32_t s = 0;
    for (; s + 4 <= count; s += 4) {
        const Float4 v = load4(samples + s);
        store4(&pass.dry[s], keepLanes(v, magnitude4(v) <= kLargest));
    }
    for (; s < count; ++s)
        pass.dry[s] = std::isfinite(samples[s]) ? samples[s] : 0.0f;
    std::fill_n(pass.dry.begin() + count, kSlackFrames * kMaxChannels, 0.0f);
    std::fill_n(pass.preamp.begin() + frames, kSlackFrames, 0.0f);
    std::fill_n(pass.width.begin() + frames, kSlackFrames, 0.0f);
    std::fill_n(pass.mix.begin() + frames, kSlackFrames, 0.0f);
}

// Step 1 for every frame of the pass, keeping each frame's preamp gain, width and mix. A glide
// step that changes none of them has reached where the floats stall, so they stay there.
void glideFrames(ProcessingChain& chain, Pass& pass) noexcept {
    const float c = chain.frameSmoothing;
    float preamp = chain.preampGain, width = chain.width, mix = chain.mix;
    std::uint32_t t = 0;
    while (t < pass.frames) {
        const float nextPreamp = glideStep(preamp, chain.preampTarget, c);
        const float nextWidth = glideStep(width, chain.widthTarget, c);
        const float nextMix = glideStep(mix, chain.mixTarget, c);
        const bool stalled =
            sameBits(nextPreamp, preamp) && sameBits(nextWidth, width) && sameBits(nextMix, mix);
        preamp = nextPreamp;
        width = nextWidth;
        mix = nextMix;
        pass.preamp[t] = preamp;
        pass.width[t] = width;
        pass.mix[t] = mix;
        ++t;
        if (stalled) break;
    }
    std::fill(pass.preamp.begin() + t, pass.preamp.begin() + pass.frames, preamp);
    std::fill(pass.width.begin() + t, pass.width.begin() + pass.frames, width);
    std::fill(pass.mix.begin() + t, pass.mix.begin() + pass.frames, mix);
    chain.preampGain = preamp;
    chain.width = width;
    chain.mix = mix;
}

// Lanes 0..channels−1 of a frame of two vectors.
std::array<Int4, 2> presentLanes(std::uint32_t channels) noexcept {
    std::array<Int4, 2> present;
    for (std::uint32_t lane = 0; lane < 8; ++lane)
        present[lane / 4][lane % 4] = lane < channels ? -1 : 0;
    return present;
}

// Step 2's preamp: fills `wet` with the dry samples times each frame's preamp gain, and zeros in
// the lanes of channels the frame does not have.
void applyPreamp(Pass& pass) noexcept {
    const std::uint32_t n = pass.frames;
    float* wet = pass.wet.data();
    const float* dry = pass.dry.data();
    if (pass.channels == 2) {
        for (std::uint32_t t = 0; t < n; t += 2) {
            const Float4 gains = load4(&pass.preamp[t]);
            store4(wet + t * 2, load4(dry + t * 2) * shuffle<0, 0, 1, 1>(gains, gains));
        }
    } else if (pass.channels == 1) {
        for (std::uint32_t t = 0; t < n; t += 4) {
            const Float4 frames = load4(dry + t) * load4(&pass.preamp[t]);
            store4(wet + t * 2, shuffle<0, 4, 1, 5>(frames, Float4{}));
            store4(wet + t * 2 + 4, shuffle<2, 6, 3, 7>(frames, Float4{}));
        }
    } else {
        const auto present = presentLanes(pass.channels);
        for (std::uint32_t t = 0; t < n; ++t) {
            for (std::uint32_t i = 0; i < 2; ++i) {
                const Float4 lanes = keepLanes(load4(dry + t * pass.channels + i * 4), present[i]);
                store4(wet + t * 8 + i * 4, lanes * pass.preamp[t]);
            }
        }
    }
    std::fill_n(wet + n * pass.group, kSlackFrames * pass.group, 0.0f);
}

// `Bands` consecutive active bands, from lane vector `base` on, run as a wavefront: at step t,
// band j filters frame t − j, so all of them work side by side instead of waiting for each other
// down the cascade. With a group of 2, vector v holds bands 2v + 1 and 2v of both channels and
// takes the previous step's output of bands 2v and 2v − 1, one shuffle away; with a group of 8,
// band j fills vectors 2j and 2j + 1 and takes those of band j − 1. Each lane still sees its
// own frames in order through biquadStep, so the result equals the frame-by-frame cascade. The
// states live here, in registers, while the wavefront runs.
template <std::uint32_t Group, std::uint32_t Bands>
struct Wavefront {
    static constexpr std::uint32_t kVectors = (Bands * Group + 3) / 4;

    const Float4* b0;
    const Float4* b1;
    const Float4* b2;
    const Float4* a1;
    const Float4* a2;
    std::array<Float4, kVectors> z1, z2, out{};

    Wavefront(const FilterLanes& lanes, std::uint32_t base) noexcept
        : b0(&lanes.b0[base]),
          b1(&lanes.b1[base]),
          b2(&lanes.b2[base]),
          a1(&lanes.a1[base]),
          a2(&lanes.a2[base]) {
        for (std::uint32_t v = 0; v < kVectors; ++v) {
            z1[v] = lanes.z1[base + v];
            z2[v] = lanes.z2[base + v];
        }
    }

    void store(FilterLanes& lanes, std::uint32_t base) const noexcept {
        for (std::uint32_t v = 0; v < kVectors; ++v) {
            lanes.z1[base + v] = z1[v];
            lanes.z2[base + v] = z2[v];
        }
    }

    template <typename States>
    void run(std::uint32_t v, Float4 x, States& states) noexcept {
        out[v] = biquadStep(x, b0[v], b1[v], b2[v], a1[v], a2[v], z1[v], z2[v], states);
    }

    // One step with `input`, the frame's `Group` lanes entering the first band (four floats are
    // read). Last vector first, so that the vectors before still hold the previous step's
    // output.
    template <typename States>
    void step(const float* input, States& states) noexcept {
        if constexpr (Group == 2) {
#pragma GCC unroll 8
            for (std::uint32_t v = kVectors - 1; v > 0; --v)
                run(v, shuffle<2, 3, 4, 5>(out[v], out[v - 1]), states);
            run(0, shuffle<2, 3, 4, 5>(out[0], load4(input)), states);
        } else {
            if constexpr (Bands == 2) {
                run(3, out[1], states);
                run(2, out[0], states);
            }
            run(1, load4(input + 4), states);
            run(0, load4(input), states);
        }
    }

    // A step while the wavefront fills or drains: only bands first..last have a frame and move,
    // and their states are settled.
    void edgeStep(const float* input, std::uint32_t first, std::uint32_t last) noexcept {
        const std::array<Float4, kVectors> z1Before = z1, z2Before = z2;
        SettleLanes settle;
        step(input, settle);
        for (std::uint32_t v = 0; v < kVectors; ++v) {
            Int4 band;
            for (std::uint32_t i = 0; i < 4; ++i)
                band[i] = static_cast<std::int32_t>(laneBand(Group, v * 4 + i));
            const Int4 moves = (band >= static_cast<std::int32_t>(first)) &
                               (band <= static_cast<std::int32_t>(last));
            z1[v] = moves ? z1[v] : z1Before[v];
            z2[v] = moves ? z2[v] : z2Before[v];
        }
    }

    // The last band's output of the step, written as a frame's `Group` lanes.
    void emit(float* output) const noexcept {
        if constexpr (Group == 2) {
            // The last band sits in the high half for an odd band count, in the low half else.
            const Float4 last = out[kVectors - 1];
            std::memcpy(output, reinterpret_cast<const float*>(&last) + (Bands % 2 ? 2 : 0),
                        2 * sizeof(float));
        } else {
            store4(output, out[kVectors - 2]);
            store4(output + 4, out[kVectors - 1]);
        }
    }
};

// Steps of the optimistic policy between checks: a stretch the watch cannot vouch for runs again
// settled from a snapshot, so a rare near-zero state costs one stretch, not the pass.
constexpr std::uint32_t kCheckedSteps = 64;

// Runs a wavefront over a pass in place on `wet`. The steps where every band has a frame run
// optimistically in checked stretches when `optimistic`, settled otherwise; the steps that fill
// and drain the wavefront settle.
template <std::uint32_t Group, std::uint32_t Bands>
void filterBands(Pass& pass, FilterLanes& lanes, std::uint32_t base, bool optimistic) noexcept {
    constexpr std::uint32_t kLastBand = Bands - 1;
    static constexpr std::array<float, 8> kSilence{};
    Wavefront<Group, Bands> wavefront(lanes, base);
    float* wet = pass.wet.data();
    const std::uint32_t n = pass.frames;
    const auto input = [&](std::uint32_t t) { return t < n ? wet + t * Group : kSilence.data(); };

    std::uint32_t t = 0;
    for (; t < kLastBand && t < n; ++t)
        wavefront.edgeStep(input(t), 0, t);
    // Full steps from t to end, the outputs going to `held` from frame t − kLastBand on.
    const auto fullSteps = [&](std::uint32_t end, float* held, auto& states) {
        for (std::uint32_t s = t; s < end; ++s) {
            wavefront.step(wet + s * Group, states);
            wavefront.emit(held + (s - t) * Group);
        }
    };
    bool hopeful = optimistic;  // the last stretch would have passed the watch
    while (t < n) {
        const std::uint32_t end = std::min(n, t + kCheckedSteps);
        // The stretch's outputs replace inputs it reads, so they are held until it is vouched for.
        alignas(16) std::array<float, kCheckedSteps * Group> held;
        bool vouched = false;
        if (hopeful) {
            const Wavefront<Group, Bands> snapshot = wavefront;
            WatchLanes watch;
            fullSteps(end, held.data(), watch);
            for (std::uint32_t v = 0; v < wavefront.kVectors; ++v)
                watch.endFullSteps(wavefront.z2[v]);
            vouched = watch.clear();
            if (!vouched) wavefront = snapshot;
        }
        if (!vouched && optimistic) {
            // Settled, but watched as well: quiet input keeps failing the watch, and then the
            // next stretch need not try.
            SettleWatchLanes settle;
            fullSteps(end, held.data(), settle);
            hopeful = settle.watch.clear();
        } else if (!vouched) {
            SettleLanes settle;
            fullSteps(end, held.data(), settle);
        }
        std::memcpy(wet + (t - kLastBand) * Group, held.data(), (end - t) * Group * sizeof(float));
        t = end;
    }
    for (; t < n + kLastBand; ++t) {
        wavefront.edgeStep(input(t), t - n + 1, std::min(kLastBand, t));
        if (t >= kLastBand) wavefront.emit(wet + (t - kLastBand) * Group);
    }
    wavefront.store(lanes, base);
}

void filterPairs(Pass& pass, FilterLanes& lanes, bool optimistic) noexcept {
    switch (lanes.bands) {
        case 1:
            return filterBands<2, 1>(pass, lanes, 0, optimistic);
        case 2:
            return filterBands<2, 2>(pass, lanes, 0, optimistic);
        case 3:
            return filterBands<2, 3>(pass, lanes, 0, optimistic);
        case 4:
            return filterBands<2, 4>(pass, lanes, 0, optimistic);
        case 5:
            return filterBands<2, 5>(pass, lanes, 0, optimistic);
        case 6:
            return filterBands<2, 6>(pass, lanes, 0, optimistic);
        case 7:
            return filterBands<2, 7>(pass, lanes, 0, optimistic);
        case 8:
            return filterBands<2, 8>(pass, lanes, 0, optimistic);
        case 9:
            return filterBands<2, 9>(pass, lanes, 0, optimistic);
        default:
            return filterBands<2, 10>(pass, lanes, 0, optimistic);
    }
}

// Groups of eight run two bands at a time: four vectors of lanes stay in registers.
void filterEights(Pass& pass, FilterLanes& lanes, bool optimistic) noexcept {
    std::uint32_t j = 0;
    for (; j + 2 <= lanes.bands; j += 2)
        filterBands<8, 2>(pass, lanes, j * 2, optimistic);
    if (j < lanes.bands) filterBands<8, 1>(pass, lanes, j * 2, optimistic);
}

// Runs the active bands of one pass (there is at least one).
void filterPass(Pass& pass, FilterLanes& lanes, bool optimistic) noexcept {
    if (lanes.group == 2) {
        filterPairs(pass, lanes, optimistic);
    } else {
        filterEights(pass, lanes, optimistic);
    }
}

// The limiter and the record of non-finite samples, held locally while a pass finishes.
struct Finisher {
    float gain;
    float release;
    Int4 on;                   // all bits set while the limiter is on
    Int4 finite = Int4{} - 1;  // cleared on lanes where a finished sample was not finite
    bool resting = false;      // a step towards 1 leaves the gain as it is

    explicit Finisher(const ProcessingChain& chain) noexcept
        : gain(chain.limiterGain),
          release(chain.limiterRelease),
          on(Int4{} - (chain.limiterOn ? 1 : 0)) {
        settle();
    }

    void settle() noexcept { resting = sameBits(limiterStep(gain, 1.0f, release), gain); }

    // Steps 4 and 5's per-sample part on four lanes after the width step: crossfade with the
    // dry lanes, drop non-finite samples and return the magnitudes for the peak.
    Float4 crossfade(Float4& lanes, Float4 dry, Float4 mix) noexcept {
        lanes = dry + (lanes - dry) * mix;
        const Float4 magnitude = magnitude4(lanes);
        const Int4 keep = magnitude <= kLargest;
        finite &= keep;
        lanes = keepLanes(lanes, keep);
        return keepLanes(magnitude, keep);
    }

    // Step 5's gain for four consecutive frames with these peaks, of which the first `count`
    // are real.
    Float4 gains(Float4 peaks, std::uint32_t count) noexcept {
        const Int4 limited = (peaks > kLimiterCeiling) & on;
        if (resting && !anyLane(limited)) return broadcast(gain);
        const Float4 targets = limited ? kLimiterCeiling / peaks : broadcast(1.0f);
        Float4 result = broadcast(gain);
        for (std::uint32_t i = 0; i < count; ++i) {
            gain = limiterStep(gain, targets[i], release);
            result[i] = gain;
        }
        settle();
        return result;
    }

    // Step 5's gain for one frame.
    float gainFor(float peak) noexcept {
        gain = limiterStep(gain, limiterTarget(on[0] != 0, peak), release);
        return gain;
    }
};

// Steps 3 to 6 for the frames of one or two channels, four frames side by side: lanes hold
// frames, one vector per channel.
template <std::uint32_t Channels>
void finishPairs(Finisher& finisher, const Pass& pass, float* out) noexcept {
    for (std::uint32_t first = 0; first < pass.frames; first += 4) {
        const Float4 a = load4(&pass.wet[first * 2]), b = load4(&pass.wet[first * 2 + 4]);
        Float4 left = shuffle<0, 2, 4, 6>(a, b);
        Float4 right = shuffle<1, 3, 5, 7>(a, b);
        const Float4 mix = load4(&pass.mix[first]);
        Float4 peaks;
        if constexpr (Channels == 2) {
            const Float4 side = (left - right) * 0.5f * load4(&pass.width[first]);
            const Float4 mid = (left + right) * 0.5f;
            left = mid + side;
            right = mid - side;
            const Float4 c = load4(&pass.dry[first * 2]), d = load4(&pass.dry[first * 2 + 4]);
            peaks = maxLanes(finisher.crossfade(left, shuffle<0, 2, 4, 6>(c, d), mix),
                             finisher.crossfade(right, shuffle<1, 3, 5, 7>(c, d), mix));
        } else {
            peaks = finisher.crossfade(left, load4(&pass.dry[first]), mix);
        }

        const std::uint32_t count = std::min(4u, pass.frames - first);
        const Float4 gains = finisher.gains(peaks, count);
        left = clampUnit(left * gains);
        float* frames = out + first * Channels;
        if constexpr (Channels == 2) {
            right = clampUnit(right * gains);
            alignas(16) float interleaved[8];
            store4(interleaved, shuffle<0, 4, 1, 5>(left, right));
            store4(interleaved + 4, shuffle<2, 6, 3, 7>(left, right));
            if (count == 4) {
                std::memcpy(frames, interleaved, sizeof interleaved);
            } else {
                std::memcpy(frames, interleaved, count * 2 * sizeof(float));
            }
        } else if (count == 4) {
            store4(frames, left);
        } else {
            std::memcpy(frames, &left, count * sizeof(float));
        }
    }
}

// Steps 3 to 6 for the frames of three to eight channels, each held as two four-lane vectors.
void finishEights(Finisher& finisher, const Pass& pass, float* out) noexcept {
    const auto present = presentLanes(pass.channels);
    const std::uint32_t channels = pass.channels;
    const Float4 negateSecond = reinterpret_cast<Float4>(UInt4{0, kSignBit, 0, 0});
    for (std::uint32_t f = 0; f < pass.frames; ++f) {
        Float4 low = load4(&pass.wet[f * 8]), high = load4(&pass.wet[f * 8 + 4]);
        // Width on channels 0 and 1: lane 0 takes mid + side, lane 1 mid − side.
        const Float4 s0 = shuffle<0, 0, 0, 0>(low, low), s1 = shuffle<1, 1, 1, 1>(low, low);
        const Float4 side = (s0 - s1) * 0.5f * pass.width[f];
        const Float4 mid = (s0 + s1) * 0.5f;
        const Float4 pair = mid + reinterpret_cast<Float4>(reinterpret_cast<UInt4>(side) ^
                                                           reinterpret_cast<UInt4>(negateSecond));
        low = shuffle<0, 1, 6, 7>(pair, low);

        const Float4 mix = broadcast(pass.mix[f]);
        const float* dry = &pass.dry[f * channels];
        Float4 peak =
            maxLanes(keepLanes(finisher.crossfade(low, load4(dry), mix), present[0]),
                     keepLanes(finisher.crossfade(high, load4(dry + 4), mix), present[1]));
        peak = maxLanes(peak, shuffle<2, 3, 0, 1>(peak, peak));
        peak = maxLanes(peak, shuffle<1, 0, 3, 2>(peak, peak));
        const Float4 gain = broadcast(finisher.gainFor(peak[0]));

        alignas(16) float frame[8];
        store4(frame, clampUnit(low * gain));
        store4(frame + 4, clampUnit(high * gain));
        if (channels == 8) {
            std::memcpy(out + f * 8, frame, sizeof frame);
        } else {
            std::memcpy(out + f * channels, frame, channels * sizeof(float));
        }
    }
}

// Steps 3 to 6 of a pass whose bands have run, written to `out`; returns false when a finished
// sample was not finite.
bool finishPass(ProcessingChain& chain, const Pass& pass, float* out) noexcept {
    Finisher finisher(chain);
    if (pass.channels == 2) {
        finishPairs<2>(finisher, pass, out);
    } else if (pass.channels == 1) {
        finishPairs<1>(finisher, pass, out);
    } else {
        finishEights(finisher, pass, out);
    }
    chain.limiterGain = finisher.gain;
    return allLanes(finisher.finite);
}

}  // namespace

void processFrames(ProcessingChain& chain, float* samples, std::uint32_t frames,
                   std::uint32_t channels) noexcept {
    if (channels == 0 || channels > kMaxChannels) {
        // Frames wider than the chain handles: the frame path on their first eight channels.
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
        takeInput(pass, block, std::min(kPassFrames, frames - first), channels);
        glideFrames(chain, pass);
        applyPreamp(pass);
        if (lanes.bands == 0) {
            finishPass(chain, pass, block);
            continue;
        }
        // Optimistic first: states are left unsettled where a check can vouch for them. A state
        // that went non-finite shows in the output or the final states; then the pass runs
        // again with every state settled.
        restInertLanes(lanes);
        z1Before = lanes.z1;
        z2Before = lanes.z2;
        const float limiterBefore = chain.limiterGain;
        filterPass(pass, lanes, true);
        if (!finishPass(chain, pass, block) || !statesFinite(lanes)) {
            lanes.z1 = z1Before;
            lanes.z2 = z2Before;
            chain.limiterGain = limiterBefore;
            applyPreamp(pass);
            filterPass(pass, lanes, false);
            finishPass(chain, pass, block);
        }
    }
    scatterLanes(chain, channels, lanes);
}

}  // namespace sound
