#pragma once

#include <array>
#include <cstdint>

#include "host/dsp/chain_steps.h"
#include "host/dsp/processing_chain.h"

// The block path's filter bands: the active bands of a chain laid out as lanes of four-float
// vectors and run over a buffer of frames as a wavefront. Private to host/dsp.
namespace sound::chain_internal {

// Vectors of the widest lane layout: ten bands of eight channel lanes.
inline constexpr std::uint32_t kMaxVectors = kBandCount * kMaxChannels / 4;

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

// Lays out the chain's active bands (coefficients and states) for frames of `channels` (1 to 8).
void gatherLanes(const ProcessingChain& chain, std::uint32_t channels, FilterLanes& lanes) noexcept;

// Writes the lanes' states back to the chain's bands.
void scatterLanes(ProcessingChain& chain, std::uint32_t channels,
                  const FilterLanes& lanes) noexcept;

// Puts inert lanes back at rest (a pass that went non-finite may have moved them).
void restInertLanes(FilterLanes& lanes) noexcept;

// True when no state is infinite or NaN.
bool statesFinite(const FilterLanes& lanes) noexcept;

// Runs the active bands (at least one) over `frames` frames in place on `wet`, `lanes.group`
// floats a frame: the preamped input, replaced with the last band's output. `wet` must be readable
// for one more frame. The steps where every band has a frame run optimistically (checked) when
// `optimistic` and settled otherwise; the result is the same, and equals the frame path's.
void filterFrames(FilterLanes& lanes, float* wet, std::uint32_t frames, bool optimistic) noexcept;

}  // namespace sound::chain_internal
