#include "host/audio/processing_chain.h"

#include <algorithm>
#include <cmath>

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
// cannot leave the channel broken for the rest of the run.
float settleState(float z) noexcept {
    return (std::fabs(z) < kDenormalFloor || !std::isfinite(z)) ? 0.0f : z;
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

void processFrame(ProcessingChain& chain, float* samples, std::uint32_t channels) noexcept {
    channels = std::min(channels, kMaxChannels);
    const float c = chain.frameSmoothing;
    chain.preampGain += (chain.preampTarget - chain.preampGain) * c;
    chain.width += (chain.widthTarget - chain.width) * c;
    chain.mix += (chain.mixTarget - chain.mix) * c;

    std::array<float, kMaxChannels> dry;
    for (std::uint32_t k = 0; k < channels; ++k) {
        float v = samples[k];
        if (!std::isfinite(v)) v = 0.0f;
        dry[k] = v;
        v *= chain.preampGain;
        for (std::uint32_t j = 0; j < chain.activeCount; ++j) {
            BandFilter& band = chain.bands[chain.activeBands[j]];
            const float y = band.b0 * v + band.z1[k];
            band.z1[k] = band.b1 * v - band.a1 * y + band.z2[k];
            band.z2[k] = band.b2 * v - band.a2 * y;
            band.z1[k] = settleState(band.z1[k]);
            band.z2[k] = settleState(band.z2[k]);
            v = y;
        }
        samples[k] = v;
    }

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
    if (chain.limiterGain > target) {
        chain.limiterGain = target;
    } else {
        chain.limiterGain += (target - chain.limiterGain) * chain.limiterRelease;
    }

    for (std::uint32_t k = 0; k < channels; ++k) {
        samples[k] = std::clamp(samples[k] * chain.limiterGain, -1.0f, 1.0f);
    }
}

}  // namespace sound
