#include "host/dsp/chain_wavefront.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace sound::chain_internal {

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

namespace {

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
void filterBands(FilterLanes& lanes, std::uint32_t base, float* wet, std::uint32_t n,
                 bool optimistic) noexcept {
    constexpr std::uint32_t kLastBand = Bands - 1;
    static constexpr std::array<float, 8> kSilence{};
    Wavefront<Group, Bands> wavefront(lanes, base);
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

// filterBands for pairs, one instance per band count from 1 to 10.
template <std::size_t... Counts>
constexpr auto pairFilters(std::index_sequence<Counts...>) {
    return std::array{&filterBands<2, static_cast<std::uint32_t>(Counts) + 1>...};
}

void filterPairs(FilterLanes& lanes, float* wet, std::uint32_t n, bool optimistic) noexcept {
    static constexpr auto kFilters = pairFilters(std::make_index_sequence<kBandCount>());
    kFilters[lanes.bands - 1](lanes, 0, wet, n, optimistic);
}

// Groups of eight run two bands at a time: four vectors of lanes stay in registers.
void filterEights(FilterLanes& lanes, float* wet, std::uint32_t n, bool optimistic) noexcept {
    std::uint32_t j = 0;
    for (; j + 2 <= lanes.bands; j += 2)
        filterBands<8, 2>(lanes, j * 2, wet, n, optimistic);
    if (j < lanes.bands) filterBands<8, 1>(lanes, j * 2, wet, n, optimistic);
}

}  // namespace

void filterFrames(FilterLanes& lanes, float* wet, std::uint32_t frames, bool optimistic) noexcept {
    if (lanes.group == 2) {
        filterPairs(lanes, wet, frames, optimistic);
    } else {
        filterEights(lanes, wet, frames, optimistic);
    }
}

}  // namespace sound::chain_internal
