// processFrames: the processing chain over a buffer of frames, giving exactly the samples and
// chain state that processFrame gives frame by frame (see docs/ARCHITECTURE.md, "The processing
// chain").
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "host/dsp/chain_steps.h"
#include "host/dsp/chain_wavefront.h"
#include "host/dsp/processing_chain.h"

namespace sound {

using namespace chain_internal;

namespace {

// Frames per pass of processFrames: bounds its stack buffers.
constexpr std::uint32_t kPassFrames = 512;
// Frames read past the end of a pass by the four-frame groups and the four-lane loads.
constexpr std::uint32_t kSlackFrames = 4;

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
            const Float4 low = shuffle<0, 4, 1, 5>(left, right);
            const Float4 high = shuffle<2, 6, 3, 7>(left, right);
            if (count == 4) {
                store4(frames, low);
                store4(frames + 4, high);
            } else {
                alignas(16) float interleaved[8];
                store4(interleaved, low);
                store4(interleaved + 4, high);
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
        filterFrames(lanes, pass.wet.data(), pass.frames, true);
        if (!finishPass(chain, pass, block) || !statesFinite(lanes)) {
            lanes.z1 = z1Before;
            lanes.z2 = z2Before;
            chain.limiterGain = limiterBefore;
            applyPreamp(pass);
            filterFrames(lanes, pass.wet.data(), pass.frames, false);
            finishPass(chain, pass, block);
        }
    }
    scatterLanes(chain, channels, lanes);
}

}  // namespace sound
