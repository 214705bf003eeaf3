#pragma once

#include <array>
#include <cstddef>

namespace sound {

// Number of equaliser bands; the spectrum analyser uses the same band table.
inline constexpr std::size_t kBandCount = 10;

// Centre frequencies of the ten bands in Hz, index 0 to 9.
inline constexpr std::array<float, kBandCount> kBandCentres = {
    31.0f, 63.0f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f};

// The user's sound settings as the host keeps them. Sent whole by "settings"; the processing chain
// clamps every field to its working range when it applies it.
struct SoundSettings {
    std::array<float, kBandCount> gains{};  // dB per band, applied within -12..+12
    float preamp = -3.0f;                   // dB, applied within -18..+6
    float width = 1.0f;                     // factor on the side signal, applied within 0..1.7
    bool bypass = false;
    bool limiter = true;

    friend bool operator==(const SoundSettings&, const SoundSettings&) = default;
};

}  // namespace sound
