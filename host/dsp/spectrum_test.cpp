#include "host/dsp/spectrum.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

namespace sound {
namespace {

constexpr std::size_t kN = kSpectrumSize;
using Samples = std::array<float, kN>;

// Full-scale-relative sine: `cycles` periods over the 2048 samples (so bin `cycles` for whole
// numbers), or a frequency in Hz when a rate is given.
Samples sineAtBin(double cycles, float amplitude = 1.0f) {
    Samples s{};
    for (std::size_t i = 0; i < kN; ++i) {
        s[i] = static_cast<float>(amplitude *
                                  std::sin(2.0 * std::numbers::pi * cycles * double(i) / kN));
    }
    return s;
}

Samples sineAtHz(double frequency, std::uint32_t rate) {
    return sineAtBin(frequency * kN / rate);
}

Samples noise(std::uint32_t seed, float amplitude) {
    std::mt19937 generator(seed);
    Samples s{};
    // Raw 32-bit draws scaled by hand, so the samples do not depend on a library's distribution.
    for (float& v : s)
        v = static_cast<float>((generator() * 0x1p-32 * 2.0 - 1.0) * amplitude);
    return s;
}

double toDb(double v) {
    return std::clamp(20.0 * std::log10(std::max(1e-9, v)), -72.0, 0.0);
}

// Per-bin amplitudes done the slow way: separate direct DFTs of each windowed channel with
// exact twiddles. A full-scale sine centred on a bin reads about 1: 2 / N for the one-sided
// spectrum and 2 for the Hann window's mean of 0.5.
struct NaiveSpectrum {
    std::vector<double> left, right;  // index = bin, 1..N/2-1 used
    std::array<double, 4> rms{};      // left, right, mid, side
};

NaiveSpectrum naiveSpectrum(const Samples& left, const Samples& right, std::uint64_t position) {
    std::vector<double> l(kN), r(kN), w(kN), cosine(kN), sine(kN);
    NaiveSpectrum result;
    for (std::size_t k = 0; k < kN; ++k) {
        const std::size_t i = (position + k) % kN;
        w[k] = 0.5 - 0.5 * std::cos(static_cast<float>(k) * 6.2831855f / 2047.0f);
        l[k] = left[i];
        r[k] = right[i];
        cosine[k] = std::cos(2.0 * std::numbers::pi * double(k) / kN);
        sine[k] = std::sin(2.0 * std::numbers::pi * double(k) / kN);
        result.rms[0] += l[k] * l[k];
        result.rms[1] += r[k] * r[k];
        result.rms[2] += (l[k] + r[k]) * (l[k] + r[k]) / 4;
        result.rms[3] += (l[k] - r[k]) * (l[k] - r[k]) / 4;
    }
    for (double& v : result.rms)
        v = std::sqrt(v / kN);
    result.left.assign(kN / 2, 0.0);
    result.right.assign(kN / 2, 0.0);
    for (std::size_t bin = 1; bin < kN / 2; ++bin) {
        std::complex<double> xl, xr;
        for (std::size_t k = 0; k < kN; ++k) {
            const std::size_t m = bin * k % kN;
            const std::complex<double> twiddle(cosine[m], -sine[m]);
            xl += w[k] * l[k] * twiddle;
            xr += w[k] * r[k] * twiddle;
        }
        result.left[bin] = std::abs(xl) * 4 / kN;
        result.right[bin] = std::abs(xr) * 4 / kN;
    }
    return result;
}

// Bands of the naive amplitudes at `rate`: the loudest bin between the geometric means of
// neighbouring centres.
SpectrumResult naiveBands(const NaiveSpectrum& spectrum, std::uint32_t rate) {
    SpectrumResult result;
    std::array<double, kBandCount> leftPeak{}, rightPeak{};
    std::size_t band = 0;
    for (std::size_t bin = 1; bin < kN / 2; ++bin) {
        const double f = double(bin) * rate / kN;
        while (band + 1 < kBandCount && f >= std::sqrt(kBandCentres[band] * kBandCentres[band + 1]))
            ++band;
        leftPeak[band] = std::max(leftPeak[band], spectrum.left[bin]);
        rightPeak[band] = std::max(rightPeak[band], spectrum.right[bin]);
    }
    for (std::size_t b = 0; b < kBandCount; ++b) {
        result.left[b] = toDb(leftPeak[b]);
        result.right[b] = toDb(rightPeak[b]);
    }
    for (int i = 0; i < 4; ++i)
        result.levels[i] = toDb(spectrum.rms[i]);
    return result;
}

TEST(SpectrumAnalyser, MatchesDirectDftOnNoise) {
    const Samples left = noise(7, 0.9f);
    const Samples right = noise(8, 0.3f);
    const std::uint64_t position = 777;  // the oldest sample sits mid-buffer
    const NaiveSpectrum naive = naiveSpectrum(left, right, position);
    for (const std::uint32_t rate : {8000u, 44100u, 48000u, 192000u}) {
        const SpectrumResult fast = analyseSpectrum(left.data(), right.data(), position, rate);
        const SpectrumResult slow = naiveBands(naive, rate);
        // 1e-4 dB: the FFT's float-rounded 2 pi shifts bins by about 2.5e-7 relative.
        for (std::size_t b = 0; b < kBandCount; ++b) {
            EXPECT_NEAR(fast.left[b], slow.left[b], 1e-4) << rate << " Hz, band " << b;
            EXPECT_NEAR(fast.right[b], slow.right[b], 1e-4) << rate << " Hz, band " << b;
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(fast.levels[i], slow.levels[i], 1e-9);
    }
}

TEST(SpectrumAnalyser, ReadsSamplesInTimeOrderFromWritePosition) {
    const Samples left = noise(3, 0.5f);
    const Samples right = noise(4, 0.5f);
    // Rotating the buffers and the write position together describes the same signal.
    Samples rotatedLeft{}, rotatedRight{};
    const std::size_t shift = 1500;
    for (std::size_t i = 0; i < kN; ++i) {
        rotatedLeft[(i + shift) % kN] = left[i];
        rotatedRight[(i + shift) % kN] = right[i];
    }
    const SpectrumResult a = analyseSpectrum(left.data(), right.data(), 100, 48000);
    const SpectrumResult b =
        analyseSpectrum(rotatedLeft.data(), rotatedRight.data(), 100 + shift + 5 * kN, 48000);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    EXPECT_EQ(a.levels, b.levels);
}

TEST(SpectrumAnalyser, LeftOnlyKiloHertzSine) {
    const Samples left = sineAtHz(1000.0, 48000);
    const Samples silent{};
    const SpectrumResult r = analyseSpectrum(left.data(), silent.data(), 0, 48000);
    // Bin 43 (1007.8 Hz) lies a third of a bin from the tone.
    EXPECT_NEAR(r.left[5], -0.63, 0.01);
    EXPECT_THAT(r.right, ::testing::Each(-72.0));
    EXPECT_NEAR(r.levels[0], -3.01, 0.01);  // RMS of a full-scale sine
    EXPECT_EQ(r.levels[1], -72.0);
    EXPECT_NEAR(r.levels[2], -9.03, 0.01);  // half the sine in mid and side
    EXPECT_NEAR(r.levels[3], -9.03, 0.01);
}

TEST(SpectrumAnalyser, SilenceReadsFloorEverywhere) {
    const Samples silent{};
    const SpectrumResult r = analyseSpectrum(silent.data(), silent.data(), 0, 48000);
    EXPECT_THAT(r.left, ::testing::Each(-72.0));
    EXPECT_THAT(r.right, ::testing::Each(-72.0));
    EXPECT_THAT(r.levels, ::testing::Each(-72.0));
}

TEST(SpectrumAnalyser, DcOffsetLeaksIntoLowestBandThroughWindow) {
    Samples dc{};
    dc.fill(0.25f);
    const SpectrumResult r = analyseSpectrum(dc.data(), dc.data(), 0, 48000);
    // The Hann window spreads DC into bin 1 at a quarter of the offset: 20 log10(0.25).
    EXPECT_NEAR(r.left[0], -12.04, 0.01);
    EXPECT_NEAR(r.right[0], -12.04, 0.01);
    EXPECT_NEAR(r.levels[0], -12.04, 0.01);
    EXPECT_EQ(r.levels[3], -72.0);
}

TEST(SpectrumAnalyser, IdenticalChannelsGiveIdenticalBandsAndNoSide) {
    const Samples both = noise(11, 0.8f);
    const SpectrumResult r = analyseSpectrum(both.data(), both.data(), 42, 44100);
    for (std::size_t b = 0; b < kBandCount; ++b) {
        // dB: the packed transform rounds the two halves differently, about 5e-6 dB.
        EXPECT_NEAR(r.left[b], r.right[b], 1e-5) << "band " << b;
    }
    EXPECT_EQ(r.levels[0], r.levels[1]);
    EXPECT_EQ(r.levels[3], -72.0);
}

TEST(SpectrumAnalyser, BandsAboveNyquistStayEmptyAtLowRate) {
    const Samples left = noise(5, 1.0f);
    const Samples right = noise(6, 1.0f);
    const SpectrumResult r = analyseSpectrum(left.data(), right.data(), 0, 8000);
    // No bin at 8000 Hz reaches 5656.85 Hz.
    EXPECT_EQ(r.left[8], -72.0);
    EXPECT_EQ(r.left[9], -72.0);
    EXPECT_EQ(r.right[8], -72.0);
    EXPECT_EQ(r.right[9], -72.0);
    EXPECT_GT(r.left[7], -72.0);
}

TEST(SpectrumAnalyser, FullScaleSquareClampsAtZeroDb) {
    Samples square{};
    for (std::size_t i = 0; i < kN; ++i)
        square[i] = (i / 32) % 2 == 0 ? 1.0f : -1.0f;
    const SpectrumResult r = analyseSpectrum(square.data(), square.data(), 0, 48000);
    // Fundamental at bin 32 (750 Hz), 4/pi = +2.1 dB before the clamp.
    EXPECT_EQ(r.left[5], 0.0);
}

struct BinCase {
    std::size_t bin;
    std::size_t band;
};

class BandAssignment : public ::testing::TestWithParam<BinCase> {};

// At 48 kHz the edges between bands fall between these bins; a bin-centred full-scale sine reads
// 1023.5 / 1024 (-0.004 dB) in its own band, give or take its mirror image's leakage near DC and
// Nyquist.
TEST_P(BandAssignment, BinCentredSineLandsInItsBandAt48kHz) {
    const BinCase c = GetParam();
    const Samples left = sineAtBin(double(c.bin));
    const Samples silent{};
    const SpectrumResult r = analyseSpectrum(left.data(), silent.data(), 0, 48000);
    EXPECT_NEAR(r.left[c.band], 20.0 * std::log10(1023.5 / 1024.0), 0.002) << "bin " << c.bin;
    // The window's side bins reach neighbouring bands at most at half amplitude (-6 dB).
    for (std::size_t b = 0; b < kBandCount; ++b) {
        if (b != c.band) {
            EXPECT_LT(r.left[b], -6.0) << "bin " << c.bin << " band " << b;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SpectrumAnalyser, BandAssignment,
                         ::testing::Values(BinCase{1, 0}, BinCase{2, 1}, BinCase{3, 1},
                                           BinCase{4, 2}, BinCase{7, 2}, BinCase{8, 3},
                                           BinCase{15, 3}, BinCase{16, 4}, BinCase{30, 4},
                                           BinCase{31, 5}, BinCase{60, 5}, BinCase{61, 6},
                                           BinCase{120, 6}, BinCase{121, 7}, BinCase{241, 7},
                                           BinCase{242, 8}, BinCase{482, 8}, BinCase{483, 9},
                                           BinCase{1023, 9}));

TEST(SpectrumAnalyser, ConcurrentFirstUseAgreesWithLaterUse) {
    const Samples left = noise(21, 0.6f);
    const Samples right = noise(22, 0.6f);
    SpectrumResult a, b;
    std::thread first([&] { a = analyseSpectrum(left.data(), right.data(), 0, 48000); });
    std::thread second([&] { b = analyseSpectrum(left.data(), right.data(), 0, 48000); });
    first.join();
    second.join();
    const SpectrumResult c = analyseSpectrum(left.data(), right.data(), 0, 48000);
    EXPECT_EQ(a.left, c.left);
    EXPECT_EQ(b.left, c.left);
    EXPECT_EQ(b.right, c.right);
}

}  // namespace
}  // namespace sound
