#include "host/dsp/demo_signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>

namespace sound {
namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::uint64_t kPattern = 4 * kRate;  // frames in one four-second pattern

// Amplitude of the left channel's component at `frequency` over [from, from + seconds), by a
// direct single-bin DFT; the span holds whole periods of the tones and of the kick pattern.
double leftAmplitudeAt(double frequency, double from, double seconds) {
    const auto first = static_cast<std::uint64_t>(from * kRate);
    const auto count = static_cast<std::uint64_t>(seconds * kRate);
    std::complex<double> sum;
    for (std::uint64_t n = first; n < first + count; ++n) {
        const double phase = 2.0 * std::numbers::pi * frequency * double(n) / kRate;
        sum += double(DemoSignal::at(n, kRate).left) * std::polar(1.0, -phase);
    }
    return 2.0 * std::abs(sum) / double(count);
}

TEST(DemoSignal, StartsSilentOnBothChannels) {
    const DemoFrame frame = DemoSignal::at(0, kRate);
    EXPECT_EQ(frame.left, 0.0f);
    EXPECT_EQ(frame.right, 0.0f);
}

TEST(DemoSignal, ToneMovesFrom220To330HzAtTwoSeconds) {
    // 0.08 is the tone's amplitude; kick and tick leak well under 0.01 into these bins.
    EXPECT_NEAR(leftAmplitudeAt(220.0, 1.0, 0.5), 0.08, 0.01);
    EXPECT_LT(leftAmplitudeAt(330.0, 1.0, 0.5), 0.01);
    EXPECT_LT(leftAmplitudeAt(220.0, 2.5, 0.5), 0.01);
    EXPECT_NEAR(leftAmplitudeAt(330.0, 2.5, 0.5), 0.08, 0.01);
}

TEST(DemoSignal, RepeatsExactlyEveryFourSeconds) {
    for (std::uint64_t n = 0; n < kPattern; n += 997) {
        const DemoFrame frame = DemoSignal::at(n, kRate);
        for (const std::uint64_t later :
             {n + kPattern, n + 1000 * kPattern, n + (std::uint64_t{1} << 40) * kPattern}) {
            const DemoFrame again = DemoSignal::at(later, kRate);
            ASSERT_EQ(frame.left, again.left) << n << " vs " << later;
            ASSERT_EQ(frame.right, again.right) << n << " vs " << later;
        }
    }
}

TEST(DemoSignal, StaysBelowSumOfItsPartsBeforeTheChain) {
    float peak = 0.0f;
    for (std::uint64_t n = 0; n < kPattern; ++n) {
        const DemoFrame frame = DemoSignal::at(n, kRate);
        peak = std::max({peak, std::fabs(frame.left), std::fabs(frame.right)});
    }
    EXPECT_LT(peak, 0.375f);  // 0.26 + 0.08 + 0.045
    EXPECT_GT(peak, 0.2f);    // the kick is actually there
}

TEST(DemoSignal, RightChannelInvertsTickAndLowersTone) {
    // The kick is common to both channels, so they differ only by the tick (inverted on the
    // right) and the tone (lowered to 0.72 on the right): L - R = 0.28 x tone + 2 x tick.
    const std::uint64_t n = kRate / 4 + 12;  // 0.25 s: a tick has just started
    const DemoFrame frame = DemoSignal::at(n, kRate);
    const double t = double(n) / kRate;
    const double tone = std::sin(2.0 * std::numbers::pi * 220.0 * t) * 0.08;
    const double tick =
        std::exp(-19.0 * (t - 0.25)) * 0.045 * std::sin(2.0 * std::numbers::pi * 3200.0 * t);
    // 1e-4: the tick's phase, 20106 x t, is taken in float (an ulp of 5026 rad is 5e-4 rad).
    EXPECT_NEAR(frame.left - frame.right, 0.28 * tone + 2.0 * tick, 1e-4);
}

}  // namespace
}  // namespace sound
