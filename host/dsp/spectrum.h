#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "host/dsp/sound_settings.h"

namespace sound {

// Number of samples per channel that one analysis looks at (the FFT length).
inline constexpr std::size_t kSpectrumSize = 2048;

// The analyser's input: the latest 2048 stereo samples in circular buffers.
struct AnalysisSnapshot {
    std::array<float, kSpectrumSize> left{};
    std::array<float, kSpectrumSize> right{};  // a copy of left for mono sources
    std::uint64_t writePosition = 0;           // taken modulo 2048: the oldest sample's index
    std::uint32_t sampleRate = 48000;          // Hz
};

// Ten band levels per channel and four RMS levels (left, right, mid, side), all dB in -72..0.
struct SpectrumResult {
    std::array<double, kBandCount> left{};
    std::array<double, kBandCount> right{};
    std::array<double, 4> levels{};

    friend bool operator==(const SpectrumResult&, const SpectrumResult&) = default;
};

// Band and stereo levels of 2048 samples per channel in time order from writePosition.
// Pure apart from the window table built once per process; safe on any thread, allocates nothing.
SpectrumResult analyseSpectrum(const float* left, const float* right, std::uint64_t writePosition,
                               std::uint32_t sampleRate) noexcept;

inline SpectrumResult analyseSpectrum(const AnalysisSnapshot& snapshot) noexcept {
    return analyseSpectrum(snapshot.left.data(), snapshot.right.data(), snapshot.writePosition,
                           snapshot.sampleRate);
}

}  // namespace sound
