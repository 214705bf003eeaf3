#include "host/dsp/spectrum.h"

#include <algorithm>
#include <cmath>

namespace sound {
namespace {

constexpr std::size_t kHalf = kSpectrumSize / 2;
constexpr double kTwoPiAsFloat = 6.2831854820251465;  // 2 pi rounded to float, as a double
constexpr double kFloorAmplitude = 1e-9;              // keeps log10 finite for silence
constexpr double kMinDb = -72.0;                      // dBFS shown as silence
constexpr double kMaxDb = 0.0;                        // dBFS

using Window = std::array<double, kSpectrumSize>;

// Hann window reaching 0 at both ends (divisor N - 1), angle and cosine taken in float.
Window makeWindow() noexcept {
    Window window{};
    for (std::size_t i = 0; i < kSpectrumSize; ++i) {
        const float angle = static_cast<float>(i) * 6.2831855f / 2047.0f;
        window[i] = 0.5 - 0.5 * static_cast<double>(std::cos(angle));
    }
    return window;
}

// Built on first use; the static's guarded initialisation lets the engine and radar threads
// both be first.
const Window& hannWindow() noexcept {
    static const Window window = makeWindow();
    return window;
}

// In-place radix-2 decimation-in-time FFT of kSpectrumSize points, split into real and imaginary
// arrays. Twiddles are advanced by repeated multiplication within each block.
void transform(std::array<double, kSpectrumSize>& re,
               std::array<double, kSpectrumSize>& im) noexcept {
    for (std::size_t i = 1, j = 0; i < kSpectrumSize; ++i) {
        std::size_t bit = kSpectrumSize >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    for (std::size_t span = 2; span <= kSpectrumSize; span <<= 1) {
        const double angle = -kTwoPiAsFloat / static_cast<double>(span);
        const double stepRe = std::cos(angle);
        const double stepIm = std::sin(angle);
        const std::size_t half = span / 2;
        for (std::size_t start = 0; start < kSpectrumSize; start += span) {
            double wRe = 1.0;
            double wIm = 0.0;
            for (std::size_t m = 0; m < half; ++m) {
                const std::size_t p = start + m;
                const std::size_t q = p + half;
                const double vRe = re[q] * wRe - im[q] * wIm;
                const double vIm = re[q] * wIm + im[q] * wRe;
                re[q] = re[p] - vRe;
                im[q] = im[p] - vIm;
                re[p] = re[p] + vRe;
                im[p] = im[p] + vIm;
                const double nextRe = wRe * stepRe - wIm * stepIm;
                wIm = wRe * stepIm + wIm * stepRe;
                wRe = nextRe;
            }
        }
    }
}

double toDb(double amplitude) noexcept {
    return std::clamp(20.0 * std::log10(std::max(kFloorAmplitude, amplitude)), kMinDb, kMaxDb);
}

}  // namespace

SpectrumResult analyseSpectrum(const float* left, const float* right, std::uint64_t writePosition,
                               std::uint32_t sampleRate) noexcept {
    const Window& window = hannWindow();
    std::array<double, kSpectrumSize> re;
    std::array<double, kSpectrumSize> im;
    double leftSum = 0.0, rightSum = 0.0, midSum = 0.0, sideSum = 0.0;
    for (std::size_t k = 0; k < kSpectrumSize; ++k) {
        const std::size_t i = static_cast<std::size_t>((writePosition + k) % kSpectrumSize);
        const double l = left[i];
        const double r = right[i];
        const double mid = (l + r) * 0.5;
        const double side = (l - r) * 0.5;
        leftSum += l * l;
        rightSum += r * r;
        midSum += mid * mid;
        sideSum += side * side;
        re[k] = window[k] * l;
        im[k] = window[k] * r;
    }

    transform(re, im);

    // Left sits in the real part and right in the imaginary part, so each bin pairs with its
    // mirror: X[k] + conj(X[N-k]) carries the left spectrum, X[k] - conj(X[N-k]) the right.
    SpectrumResult result;
    std::size_t band = 0;
    for (std::size_t k = 1; k < kHalf; ++k) {
        const double f = static_cast<double>(k) * sampleRate / static_cast<double>(kSpectrumSize);
        while (band + 1 < kBandCount &&
               f >= std::sqrt(kBandCentres[band] * kBandCentres[band + 1])) {
            ++band;
        }
        const std::size_t mirror = kSpectrumSize - k;
        const double leftRe = re[k] + re[mirror];
        const double leftIm = im[k] - im[mirror];
        const double rightRe = re[k] - re[mirror];
        const double rightIm = im[k] + im[mirror];
        const double leftAmp =
            std::sqrt(leftRe * leftRe + leftIm * leftIm) * 2.0 / static_cast<double>(kSpectrumSize);
        const double rightAmp = std::sqrt(rightRe * rightRe + rightIm * rightIm) * 2.0 /
                                static_cast<double>(kSpectrumSize);
        result.left[band] = std::max(result.left[band], leftAmp);
        result.right[band] = std::max(result.right[band], rightAmp);
    }

    for (std::size_t b = 0; b < kBandCount; ++b) {
        result.left[b] = toDb(result.left[b]);
        result.right[b] = toDb(result.right[b]);
    }
    const double count = static_cast<double>(kSpectrumSize);
    result.levels = {toDb(std::sqrt(leftSum / count)), toDb(std::sqrt(rightSum / count)),
                     toDb(std::sqrt(midSum / count)), toDb(std::sqrt(sideSum / count))};
    return result;
}

}  // namespace sound
