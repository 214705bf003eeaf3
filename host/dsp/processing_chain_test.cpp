#include "host/dsp/processing_chain.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace sound {
namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kBlock = 480;    // 10 ms at 48 kHz, the engine's usual block
constexpr float kCeiling = 0.89125097f;  // -1 dBFS

// Settings with the preamp at 0 dB so that gains read directly.
SoundSettings unitySettings() {
    SoundSettings settings;
    settings.preamp = 0.0f;
    return settings;
}

// Interleaved source: sample of channel `k` at frame `n`.
using Source = std::function<float(std::uint64_t n, std::uint32_t k)>;

// Drives a chain the way the engine does: updateChain per block, processFrame per frame. Calls
// `sink` with every processed frame and its input.
void run(ProcessingChain& chain, const SoundSettings& settings, std::uint32_t channels,
         std::uint64_t first, std::uint64_t frames, const Source& source,
         const std::function<void(std::uint64_t, const float*, const float*)>& sink = {}) {
    std::vector<float> in(channels), out(channels);
    for (std::uint64_t n = first; n < first + frames;) {
        const std::uint64_t block = std::min<std::uint64_t>(kBlock, first + frames - n);
        updateChain(chain, settings, static_cast<std::uint32_t>(block));
        for (std::uint64_t end = n + block; n < end; ++n) {
            for (std::uint32_t k = 0; k < channels; ++k)
                in[k] = out[k] = source(n, k);
            processFrame(chain, out.data(), channels);
            if (sink) sink(n, in.data(), out.data());
        }
    }
}

// Deterministic noise in -amplitude..+amplitude (a fixed linear congruential generator).
Source noise(float amplitude, std::uint32_t seed = 12345) {
    return [amplitude, seed](std::uint64_t n, std::uint32_t k) {
        std::uint64_t x = (n * 8 + k) * 6364136223846793005ull + seed * 1442695040888963407ull;
        x ^= x >> 29;
        x *= 0xbf58476d1ce4e5b9ull;
        x ^= x >> 32;
        const double unit = static_cast<double>(x >> 11) * 0x1p-53;  // 0..1
        return static_cast<float>((unit * 2.0 - 1.0) * amplitude);
    };
}

Source sine(double frequency, float amplitude) {
    return [frequency, amplitude](std::uint64_t n, std::uint32_t) {
        return static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency *
                                                       static_cast<double>(n) / kRate));
    };
}

// Full-scale square wave with a period of `period` frames.
Source square(std::uint64_t period) {
    return [period](std::uint64_t n, std::uint32_t) {
        return (n % period) < period / 2 ? 1.0f : -1.0f;
    };
}

// Magnitude in dB of the cookbook peaking filter (Q 1.4) at `frequency`, in double precision.
double peakingResponseDb(double gain, double centre, double frequency) {
    const double a = std::pow(10.0, gain / 40.0);
    const double w0 = 2.0 * std::numbers::pi * centre / kRate;
    const double alpha = std::sin(w0) / 2.8;
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * frequency / kRate);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> h =
        (1.0 + alpha * a - 2.0 * std::cos(w0) * z1 + (1.0 - alpha * a) * z2) /
        (1.0 + alpha / a - 2.0 * std::cos(w0) * z1 + (1.0 - alpha / a) * z2);
    return 20.0 * std::log10(std::abs(h));
}

double toDb(double ratio) {
    return 20.0 * std::log10(ratio);
}

struct BandResponseCase {
    std::size_t band;
    float gain;        // dB
    double frequency;  // Hz, a whole number of periods per measurement
};

class BandResponse : public ::testing::TestWithParam<BandResponseCase> {};

TEST_P(BandResponse, SettledBandMatchesAnalyticPeakingResponse) {
    const BandResponseCase c = GetParam();
    SoundSettings settings = unitySettings();
    settings.gains[c.band] = c.gain;
    settings.limiter = false;
    ProcessingChain chain(kRate);
    const Source input = sine(c.frequency, 0.05f);
    // One second lets the gain glide, the mix fade-in and the filter's transient settle; the
    // next second is measured.
    double inSquares = 0.0, outSquares = 0.0;
    run(chain, settings, 1, 0, 2 * kRate, input,
        [&](std::uint64_t n, const float* in, const float* out) {
            if (n < kRate) return;
            inSquares += static_cast<double>(in[0]) * in[0];
            outSquares += static_cast<double>(out[0]) * out[0];
        });
    ASSERT_EQ(chain.currentGains[c.band], c.gain);
    const double measured = toDb(std::sqrt(outSquares / inSquares));
    const double expected = peakingResponseDb(c.gain, kBandCentres[c.band], c.frequency);
    // 0.01 dB: float coefficients and the preamp's glide stalling 2.6e-5 short of unity.
    EXPECT_NEAR(measured, expected, 0.01) << "band " << c.band << " at " << c.frequency << " Hz";
}

INSTANTIATE_TEST_SUITE_P(
    ProcessingChain, BandResponse,
    ::testing::Values(BandResponseCase{5, 12.0f, 1000.0}, BandResponseCase{5, 12.0f, 2000.0},
                      BandResponseCase{5, -7.5f, 750.0}, BandResponseCase{0, 12.0f, 31.25},
                      BandResponseCase{1, -12.0f, 62.5}, BandResponseCase{1, -12.0f, 125.0},
                      BandResponseCase{9, 9.0f, 16000.0}, BandResponseCase{3, 4.0f, 8000.0}));

struct SkipCase {
    std::uint32_t rate;
    std::uint32_t activeBands;  // bands 0..activeBands-1 run, the rest are skipped
};

class BandSkipping : public ::testing::TestWithParam<SkipCase> {};

TEST_P(BandSkipping, BandsAtOrAboveLimitStayPassThrough) {
    const SkipCase c = GetParam();
    ProcessingChain chain(c.rate);
    SoundSettings settings;
    settings.gains.fill(6.0f);
    updateChain(chain, settings, 256);
    ASSERT_EQ(chain.activeCount, c.activeBands);
    for (std::uint32_t i = 0; i < kBandCount; ++i) {
        if (i < c.activeBands) {
            EXPECT_EQ(chain.activeBands[i], i);
            EXPECT_GT(chain.currentGains[i], 0.0f);
        } else {
            EXPECT_EQ(chain.currentGains[i], 0.0f) << "band " << i;
            EXPECT_EQ(chain.bands[i].b0, 1.0f);
            EXPECT_EQ(chain.bands[i].a1, 0.0f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ProcessingChain, BandSkipping,
                         ::testing::Values(SkipCase{44100, 10}, SkipCase{32000, 9},
                                           SkipCase{8000, 7}));

TEST(ProcessingChain, SettingsAreClampedToWorkingRanges) {
    struct Case {
        float gain, preamp, width;
        float gainActs, preampActs, widthActs;
    };
    const Case cases[] = {
        {20.0f, -40.0f, 2.5f, 12.0f, -18.0f, 1.7f},
        {-30.0f, 10.0f, -0.5f, -12.0f, 6.0f, 0.0f},
        {5.0f, -7.0f, 0.3f, 5.0f, -7.0f, 0.3f},
    };
    for (const Case& c : cases) {
        ProcessingChain chain(kRate);
        SoundSettings settings;
        settings.gains[4] = c.gain;
        settings.preamp = c.preamp;
        settings.width = c.width;
        // Enough blocks for the gain glide to snap onto its target.
        for (int block = 0; block < 200; ++block)
            updateChain(chain, settings, kBlock);
        EXPECT_EQ(chain.currentGains[4], c.gainActs);
        EXPECT_EQ(chain.appliedPreamp, c.preampActs);
        EXPECT_EQ(chain.preampTarget, std::pow(10.0f, c.preampActs / 20.0f));
        EXPECT_EQ(chain.widthTarget, c.widthActs);
    }
}

TEST(ProcessingChain, FirstBlockGlidesBandGainByBlockFactor) {
    ProcessingChain chain(kRate);
    SoundSettings settings;
    settings.gains[6] = 12.0f;
    updateChain(chain, settings, kBlock);
    // 12 x (1 - e^(-480 / 1680)) = 2.9804 dB; 1e-4 dB covers float rounding.
    EXPECT_NEAR(chain.currentGains[6], 12.0 * (1.0 - std::exp(-480.0 / 1680.0)), 1e-4);
    EXPECT_NEAR(chain.currentGains[6], 2.98, 0.005);
    ASSERT_EQ(chain.activeCount, 1u);
    EXPECT_EQ(chain.activeBands[0], 6);
}

TEST(ProcessingChain, BandReturningToZeroSnapsAndLeavesActiveList) {
    ProcessingChain chain(kRate);
    SoundSettings settings;
    settings.gains[2] = 9.0f;
    settings.gains[7] = -4.0f;
    run(chain, settings, 2, 0, kRate, noise(0.3f));
    ASSERT_EQ(chain.currentGains[2], 9.0f);

    settings.gains[2] = 0.0f;
    float previous = chain.currentGains[2];
    std::vector<float> frame(2);
    int blocks = 0;
    while (chain.currentGains[2] != 0.0f) {
        ASSERT_LT(++blocks, 1000);
        updateChain(chain, settings, kBlock);
        if (chain.currentGains[2] == 0.0f) {
            // The snap happens on the first block that starts within 0.008 dB of the target.
            EXPECT_LT(previous, 0.008f);
            EXPECT_GT(previous, 0.0f);
            break;
        }
        EXPECT_GE(previous, 0.008f);
        ASSERT_EQ(chain.activeCount, 2u);
        for (std::uint32_t n = 0; n < kBlock; ++n) {
            frame = {0.25f, -0.25f};
            processFrame(chain, frame.data(), 2);
        }
        EXPECT_NE(chain.bands[2].z1[0], 0.0f);  // the band is still running
        previous = chain.currentGains[2];
    }
    const BandFilter& band = chain.bands[2];
    EXPECT_EQ(band.b0, 1.0f);
    EXPECT_EQ(band.b1, 0.0f);
    EXPECT_EQ(band.b2, 0.0f);
    EXPECT_EQ(band.a1, 0.0f);
    EXPECT_EQ(band.a2, 0.0f);
    EXPECT_THAT(band.z1, ::testing::Each(0.0f));
    EXPECT_THAT(band.z2, ::testing::Each(0.0f));
    ASSERT_EQ(chain.activeCount, 1u);
    EXPECT_EQ(chain.activeBands[0], 7);
}

TEST(ProcessingChain, LimiterHoldsSquareWaveAtMinusOneDb) {
    ProcessingChain chain(kRate);
    float peak = 0.0f;
    run(chain, unitySettings(), 2, 0, kRate, square(480),
        [&](std::uint64_t n, const float*, const float* out) {
            if (n >= kRate / 2) peak = std::max({peak, std::fabs(out[0]), std::fabs(out[1])});
        });
    EXPECT_NEAR(peak, kCeiling, 1e-7);  // one float step
    const double reduction = -20.0 * std::log10(std::max(1e-5f, chain.limiterGain));
    // The preamp stalls 2.6e-5 below unity, so the limiter takes 0.0002 dB less than 1 dB.
    EXPECT_NEAR(reduction, 0.99978, 1e-4);
}

TEST(ProcessingChain, SquareWaveWithoutLimiterSettlesJustBelowFullScale) {
    SoundSettings settings = unitySettings();
    settings.limiter = false;
    ProcessingChain chain(kRate);
    float peak = 0.0f;
    run(chain, settings, 2, 0, kRate, square(480),
        [&](std::uint64_t n, const float*, const float* out) {
            if (n >= kRate / 2) peak = std::max(peak, std::fabs(out[0]));
        });
    // The float glide of the preamp gain stalls where a step is under half an ulp.
    EXPECT_NEAR(peak, 0.99997425f, 1e-7);
    EXPECT_EQ(chain.limiterGain, 1.0f);
}

TEST(ProcessingChain, IdleLimiterRestsJustBelowUnityAfterLimiting) {
    ProcessingChain chain(kRate);
    run(chain, unitySettings(), 2, 0, kRate / 2, square(480));
    ASSERT_LT(chain.limiterGain, 0.9f);
    run(chain, unitySettings(), 2, kRate / 2, 4 * kRate, sine(440.0, 0.1f));
    // The release stalls where (1 - gain) x coefficient drops under half an ulp of the gain.
    EXPECT_NEAR(chain.limiterGain, 0.99984f, 2e-5);
    EXPECT_NEAR(-20.0 * std::log10(chain.limiterGain), 0.0014, 2e-4);  // dB
}

TEST(ProcessingChain, BypassCrossfadesToDryButKeepsLimiter) {
    SoundSettings settings = unitySettings();
    settings.gains[5] = 6.0f;
    settings.width = 0.5f;
    ProcessingChain chain(kRate);
    const Source input = noise(0.3f);
    const std::uint64_t start = kRate / 2;
    double processedDifference = 0.0;
    run(chain, settings, 2, 0, start, input, [&](std::uint64_t, const float* in, const float* out) {
        for (int k = 0; k < 2; ++k)
            processedDifference = std::max(processedDifference, std::fabs(double(out[k]) - in[k]));
    });
    ASSERT_EQ(chain.limiterGain, 1.0f);  // the processed signal stays under -1 dBFS

    settings.bypass = true;
    std::uint64_t lastDifferent = start;
    double at55Ms = 0.0, at130Ms = 0.0;
    run(chain, settings, 2, start, kRate, input,
        [&](std::uint64_t n, const float* in, const float* out) {
            for (int k = 0; k < 2; ++k) {
                const double difference = std::fabs(double(out[k]) - in[k]);
                if (difference != 0.0) lastDifferent = n;
                if (n >= start + kRate * 55 / 1000) at55Ms = std::max(at55Ms, difference);
                if (n >= start + kRate * 130 / 1000) at130Ms = std::max(at130Ms, difference);
            }
        });
    // The mix falls with the 18 ms time constant: e^(-55/18) = 4.7 %, e^(-130/18) = 0.07 %.
    EXPECT_LT(at55Ms, 0.05 * processedDifference);
    EXPECT_LT(at130Ms, 0.001 * processedDifference);
    // Sample-for-sample equality once the mix has decayed below the dry signal's rounding,
    // about 400 ms after the switch with this 6 dB band.
    const double equalAfterMs = double(lastDifferent - start) * 1000.0 / kRate;
    EXPECT_GT(equalAfterMs, 350.0);
    EXPECT_LT(equalAfterMs, 480.0);

    // Samples above -1 dBFS are still limited while bypassed.
    float peak = 0.0f;
    run(chain, settings, 2, 0, kRate / 10, square(96),
        [&](std::uint64_t, const float*, const float* out) {
            peak = std::max(peak, std::fabs(out[0]));
        });
    EXPECT_NEAR(peak, kCeiling, 1e-7);
}

TEST(ProcessingChain, WidthNeverTouchesMonoStream) {
    SoundSettings narrow = unitySettings();
    narrow.width = 0.0f;
    SoundSettings wide = unitySettings();
    wide.width = 1.7f;
    ProcessingChain a(kRate), b(kRate);
    std::vector<float> outA, outB;
    run(a, narrow, 1, 0, kRate / 4, noise(0.5f),
        [&](std::uint64_t, const float*, const float* out) { outA.push_back(out[0]); });
    run(b, wide, 1, 0, kRate / 4, noise(0.5f),
        [&](std::uint64_t, const float*, const float* out) { outB.push_back(out[0]); });
    EXPECT_EQ(outA, outB);
}

TEST(ProcessingChain, ZeroWidthLeavesOnlyMixShortfallOfSideSignal) {
    SoundSettings settings = unitySettings();
    settings.width = 0.0f;
    ProcessingChain chain(kRate);
    std::vector<float> frame(2);
    run(chain, settings, 2, 0, kRate, noise(0.5f));
    frame = {0.5f, -0.25f};
    updateChain(chain, settings, 1);
    processFrame(chain, frame.data(), 2);
    // The mix stalls 2.6e-5 short of 1, which lets that fraction of the dry difference through.
    const double ratio = (frame[0] - frame[1]) / 0.75;
    EXPECT_NEAR(ratio, 2.6e-5, 0.3e-5);
}

TEST(ProcessingChain, WidthScalesSideSignalOfFirstPairOnly) {
    SoundSettings settings = unitySettings();
    settings.width = 1.7f;
    ProcessingChain chain(kRate);
    run(chain, settings, 4, 0, kRate, noise(0.2f));
    std::vector<float> frame = {0.3f, 0.1f, 0.3f, 0.1f};
    updateChain(chain, settings, 1);
    processFrame(chain, frame.data(), 4);
    // Mid 0.2 and side 0.1 x 1.7 on channels 0 and 1; channels 2 and 3 pass. 1e-4 for the
    // glides stalling short of their targets.
    EXPECT_NEAR(frame[0], 0.37f, 1e-4);
    EXPECT_NEAR(frame[1], 0.03f, 1e-4);
    EXPECT_NEAR(frame[2], 0.3f, 1e-4);
    EXPECT_NEAR(frame[3], 0.1f, 1e-4);
}

TEST(ProcessingChain, NonFiniteInputIsSilenceAndLeavesStatesClean) {
    SoundSettings settings;
    settings.gains = {3, 6, -4, 12, 0, 5, -12, 2, 0, 7};
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (float value : bad) {
        // A chain fed the bad sample must behave exactly like one fed silence at that frame.
        ProcessingChain withBad(kRate), withSilence(kRate);
        const Source input = noise(0.3f);
        const std::uint64_t badFrame = 7000;
        const auto source = [&](float replacement) {
            return [&, replacement](std::uint64_t n, std::uint32_t k) {
                return n == badFrame && k == 0 ? replacement : input(n, k);
            };
        };
        std::vector<float> outBad, outSilence;
        run(withBad, settings, 2, 0, kRate / 2, source(value),
            [&](std::uint64_t, const float*, const float* out) {
                outBad.insert(outBad.end(), out, out + 2);
            });
        run(withSilence, settings, 2, 0, kRate / 2, source(0.0f),
            [&](std::uint64_t, const float*, const float* out) {
                outSilence.insert(outSilence.end(), out, out + 2);
            });
        EXPECT_EQ(outBad, outSilence) << value;
    }

    // Mono with flat bands: the bad sample comes out as exact silence.
    ProcessingChain mono(kRate);
    float frame = std::numeric_limits<float>::quiet_NaN();
    updateChain(mono, SoundSettings{}, 1);
    processFrame(mono, &frame, 1);
    EXPECT_EQ(frame, 0.0f);
}

TEST(ProcessingChain, HugeSampleNeitherReachesOutputNorBreaksChannel) {
    SoundSettings settings;
    settings.preamp = 6.0f;
    settings.gains = {12, 12, 12, 12, 12, 12, 12, 12, 12, 12};
    ProcessingChain hit(kRate), clean(kRate);
    const Source input = sine(1000.0, 0.02f);
    const std::uint64_t hugeFrame = kRate / 2;
    const auto withHuge = [&](std::uint64_t n, std::uint32_t k) {
        return n == hugeFrame ? 3e38f : input(n, k);
    };
    bool allFinite = true;
    bool allInRange = true;
    double hitSquares = 0.0, cleanSquares = 0.0;
    const std::uint64_t measureFrom = 4 * kRate;  // after the limiter has recovered
    run(hit, settings, 2, 0, 5 * kRate, withHuge,
        [&](std::uint64_t n, const float*, const float* out) {
            for (int k = 0; k < 2; ++k) {
                allFinite = allFinite && std::isfinite(out[k]);
                allInRange = allInRange && std::fabs(out[k]) <= 1.0f;
            }
            if (n >= measureFrom) hitSquares += static_cast<double>(out[0]) * out[0];
        });
    run(clean, settings, 2, 0, 5 * kRate, input,
        [&](std::uint64_t n, const float*, const float* out) {
            if (n >= measureFrom) cleanSquares += static_cast<double>(out[0]) * out[0];
        });
    EXPECT_TRUE(allFinite);
    EXPECT_TRUE(allInRange);
    for (const BandFilter& band : hit.bands) {
        for (std::uint32_t k = 0; k < 2; ++k) {
            EXPECT_TRUE(std::isfinite(band.z1[k]) && std::isfinite(band.z2[k]));
        }
    }
    // The channel carries the tone at its normal level again (0.05 dB).
    ASSERT_GT(cleanSquares, 0.0);
    EXPECT_NEAR(toDb(std::sqrt(hitSquares / cleanSquares)), 0.0, 0.05);
}

TEST(ProcessingChain, RunStartsNearDryAndFadesToProcessed) {
    ProcessingChain chain(kRate);  // default preamp -3 dB, bypass off
    std::vector<float> ratio;
    run(
        chain, SoundSettings{}, 1, 0, kRate / 2, [](std::uint64_t, std::uint32_t) { return 0.5f; },
        [&](std::uint64_t, const float* in, const float* out) { ratio.push_back(out[0] / in[0]); });
    // Frame 0 has glided the mix by one step of the 18 ms smoothing: within 0.035 % of dry.
    EXPECT_NEAR(ratio.front(), 1.0f, 3.5e-4);
    EXPECT_LT(ratio.front(), 1.0f);
    // Half a second later the -3 dB preamp is fully in (1e-4 for the mix's stall).
    EXPECT_NEAR(ratio.back(), 0.70794576f, 1e-4);
}

}  // namespace
}  // namespace sound

namespace sound {
namespace {

// processFrames must give exactly what processFrame gives frame by frame: same samples bit for
// bit and same chain state, whatever the block length, channel count or input.
TEST(ProcessingChain, BlockProcessingEqualsFrameByFrameBitForBit) {
    std::mt19937 random(21);
    std::uniform_real_distribution<float> noise(-1.2f, 1.2f);
    std::uniform_real_distribution<float> gain(-14.0f, 14.0f);
    struct Case {
        std::uint32_t channels;
        std::uint32_t block;
    };
    for (const Case c : {Case{1, 480}, Case{2, 1}, Case{2, 7}, Case{2, 480}, Case{3, 129},
                         Case{8, 256}, Case{2, 1000}, Case{10, 64}}) {
        ProcessingChain byFrame(44100);
        ProcessingChain byBlock(44100);
        for (int blockIndex = 0; blockIndex < 12; ++blockIndex) {
            // New targets every block, some bands flat, bypass and limiter switching.
            SoundSettings settings;
            for (float& g : settings.gains)
                g = (random() % 3 == 0) ? 0.0f : gain(random);
            settings.preamp = gain(random);
            settings.width = 1.7f * static_cast<float>(random() % 4) / 3.0f;
            settings.bypass = blockIndex % 5 == 4;
            settings.limiter = blockIndex % 3 != 2;
            std::vector<float> samples(static_cast<std::size_t>(c.block) * c.channels);
            for (float& s : samples)
                s = noise(random);
            if (blockIndex == 3) {
                samples[0] = std::numeric_limits<float>::quiet_NaN();
                samples[samples.size() / 2] = std::numeric_limits<float>::infinity();
                samples.back() = 3e38f;
            }
            std::vector<float> expected = samples;
            updateChain(byFrame, settings, c.block);
            for (std::uint32_t n = 0; n < c.block; ++n) {
                processFrame(byFrame, expected.data() + n * c.channels, c.channels);
            }
            updateChain(byBlock, settings, c.block);
            processFrames(byBlock, samples.data(), c.block, c.channels);

            ASSERT_EQ(std::memcmp(samples.data(), expected.data(), samples.size() * 4), 0)
                << c.channels << " channels, block " << c.block << ", block index " << blockIndex;
            ASSERT_EQ(byBlock.limiterGain, byFrame.limiterGain);
            ASSERT_EQ(byBlock.mix, byFrame.mix);
            for (std::size_t b = 0; b < kBandCount; ++b) {
                ASSERT_EQ(byBlock.bands[b].z1, byFrame.bands[b].z1);
                ASSERT_EQ(byBlock.bands[b].z2, byFrame.bands[b].z2);
            }
        }
    }
}

// A run of samples large enough to overflow the boosted bands, ending on each of the last frames
// of a block: the bands go non-finite at different points of the block, and the block path must
// still give exactly what the frame path gives.
TEST(ProcessingChain, BlockProcessingEqualsFrameByFrameWhenBandsOverflowAtBlockEnd) {
    SoundSettings settings;
    settings.preamp = 0.0f;
    settings.gains = {-12, 12, 12, 12, 12, 12, 12, 12, 12, 12};
    for (const std::uint32_t channels : {2u, 8u}) {
        for (std::uint32_t fromEnd = 1; fromEnd <= 12; ++fromEnd) {
            ProcessingChain byFrame(kRate), byBlock(kRate);
            const Source input = noise(0.3f);
            std::vector<float> expected(static_cast<std::size_t>(kBlock) * channels);
            for (int block = 0; block < 3; ++block) {
                for (std::uint32_t f = 0; f < kBlock; ++f) {
                    for (std::uint32_t k = 0; k < channels; ++k)
                        expected[f * channels + k] = input(block * kBlock + f, k);
                }
                if (block == 1) {
                    for (std::uint32_t f = kBlock - fromEnd - 40; f <= kBlock - fromEnd; ++f)
                        expected[f * channels] = 1e38f;
                }
                std::vector<float> samples = expected;
                updateChain(byFrame, settings, kBlock);
                for (std::uint32_t f = 0; f < kBlock; ++f)
                    processFrame(byFrame, expected.data() + f * channels, channels);
                updateChain(byBlock, settings, kBlock);
                processFrames(byBlock, samples.data(), kBlock, channels);
                ASSERT_EQ(std::memcmp(samples.data(), expected.data(), samples.size() * 4), 0)
                    << channels << " channels, " << fromEnd << " frames from the end";
                for (std::size_t b = 0; b < kBandCount; ++b) {
                    ASSERT_EQ(std::memcmp(&byBlock.bands[b], &byFrame.bands[b], sizeof(BandFilter)),
                              0)
                        << "band " << b;
                }
            }
        }
    }
}

// Input of the pinned-output test: noise with a quiet stretch (states sink into the flush range),
// digital silence of both signs, a loud stretch, and non-finite and huge samples.
float pinnedInput(std::uint64_t n, std::uint32_t k) {
    static const Source loud = noise(1.5f, 3), normal = noise(0.6f, 5), tiny = noise(1e-20f, 9);
    switch ((n / 4800) % 8) {
        case 2:
            return tiny(n, k);
        case 3:
            return (n + k) % 2 ? -0.0f : 0.0f;
        case 5:
            return loud(n, k);
        case 6:
            if (n % 997 == 0) return std::numeric_limits<float>::quiet_NaN();
            if (n % 1499 == 0) return -std::numeric_limits<float>::infinity();
            if (n % 2003 == 0) return 3e38f;
            return normal(n, k) * 0.5f;
        default:
            return normal(n, k);
    }
}

// Settings for block `index`: gliding gains, preamp and width steps, bypass and limiter switching,
// every band returning to flat, and heavy limiting.
SoundSettings pinnedSettings(int index) {
    SoundSettings settings;
    settings.gains = {3, -2, -3, -2, 1, 2, 4, 4, 1, 2};
    settings.width = 1.12f;
    if (index >= 20) {
        settings.gains = {-12, 0, 7, 0, -5, 9, 0, -1, 6, 12};
        settings.preamp = 4.0f;
        settings.width = 1.7f;
    }
    if (index >= 40 && index < 55) settings.bypass = true;
    if (index >= 55) settings.limiter = false;
    if (index >= 70) {
        settings.gains = {};
        settings.width = 0.0f;
    }
    if (index >= 90) {
        settings.gains = {12, 12, 12, -12, 12, 12, 12, 12, 12, 12};
        settings.preamp = 6.0f;
        settings.limiter = true;
    }
    return settings;
}

// FNV-1a over the bytes of `values`.
void hashBytes(std::uint64_t& hash, const void* values, std::size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(values);
    for (std::size_t i = 0; i < bytes; ++i)
        hash = (hash ^ p[i]) * 0x100000001b3ull;
}

// Hash of every output sample and of the final chain state of the pinned run, by frame or by block.
std::uint64_t pinnedRunHash(std::uint32_t channels, bool byBlock) {
    constexpr std::uint32_t kLengths[] = {480, 129, 1, 512, 1000, 37};
    ProcessingChain chain(kRate);
    std::uint64_t hash = 0xcbf29ce484222325ull;
    std::uint64_t n = 0;
    std::vector<float> samples;
    for (int index = 0; index < 120; ++index) {
        const std::uint32_t frames = kLengths[index % std::size(kLengths)];
        samples.resize(static_cast<std::size_t>(frames) * channels);
        for (std::uint32_t f = 0; f < frames; ++f) {
            for (std::uint32_t k = 0; k < channels; ++k)
                samples[f * channels + k] = pinnedInput(n + f, k);
        }
        updateChain(chain, pinnedSettings(index), frames);
        if (byBlock) {
            processFrames(chain, samples.data(), frames, channels);
        } else {
            for (std::uint32_t f = 0; f < frames; ++f)
                processFrame(chain, samples.data() + f * channels, channels);
        }
        hashBytes(hash, samples.data(), samples.size() * sizeof(float));
        n += frames;
    }
    for (const BandFilter& band : chain.bands) {
        hashBytes(hash, band.z1.data(), sizeof band.z1);
        hashBytes(hash, band.z2.data(), sizeof band.z2);
    }
    const float state[] = {chain.preampGain, chain.width, chain.mix, chain.limiterGain};
    hashBytes(hash, state, sizeof state);
    return hash;
}

// Pins the exact output of a fixed run on both paths, so a faster implementation cannot change a
// single sample. A change of the chain's sound must update these values on purpose.
TEST(ProcessingChain, OutputOfFixedRunIsPinned) {
    struct Case {
        std::uint32_t channels;
        std::uint64_t hash;
    };
    const Case cases[] = {{1, 0x3a3a705dccf800b5ull},
                          {2, 0xcc70b5139959d582ull},
                          {3, 0x437fa0616e721409ull},
                          {6, 0x9cf9ea83bc51e501ull},
                          {8, 0x567af981671677f3ull}};
    for (const Case& c : cases) {
        EXPECT_EQ(pinnedRunHash(c.channels, false), c.hash)
            << std::hex << "by frame, " << c.channels << " channels";
        EXPECT_EQ(pinnedRunHash(c.channels, true), c.hash)
            << std::hex << "by block, " << c.channels << " channels";
    }
}

}  // namespace
}  // namespace sound
