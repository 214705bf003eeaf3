#include "host/dsp/processing_chain.h"

#include <algorithm>
#include <cmath>

#include "host/dsp/chain_steps.h"

namespace sound {

using namespace chain_internal;

namespace {

constexpr float kTwoPi = 6.2831855f;    // 2 pi rounded to float
constexpr float kBandQTimesTwo = 2.8f;  // 2 x Q for Q 1.4: alpha = sin(w0) / (2 Q)
constexpr float kBandLimit = 0.47f;     // bands centred at or above 0.47 x rate are skipped
constexpr float kGainSnap = 0.008f;     // dB: a band this close to its target snaps to it
constexpr float kBlockTime = 0.035f;    // s: time constant of the band gain glide
constexpr float kFrameTime = 0.018f;    // s: time constant of preamp, width and mix glides
constexpr float kReleaseTime = 0.11f;   // s: limiter release time constant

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
    chain.preampGain = glideStep(chain.preampGain, chain.preampTarget, c);
    chain.width = glideStep(chain.width, chain.widthTarget, c);
    chain.mix = glideStep(chain.mix, chain.mixTarget, c);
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

    chain.limiterGain =
        limiterStep(chain.limiterGain, limiterTarget(chain.limiterOn, peak), chain.limiterRelease);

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
                                    band.z1[k], band.z2[k], SettleBoth{});
        }
    }
    finishFrame(chain, samples, dry.data(), channels);
}

}  // namespace sound
