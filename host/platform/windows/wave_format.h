#pragma once

// Private to the Windows audio layer: the portable wave-format header as Windows' own struct.

#include <mmreg.h>
#include <windows.h>

#include <cstddef>
#include <cstring>

#include "host/base/formats.h"

namespace sound::platform::windows {

static_assert(sizeof(WAVEFORMATEXTENSIBLE) == kWaveFormatHeaderBytes,
              "the header mirrors WAVEFORMATEXTENSIBLE byte for byte");

// Size of WAVEFORMATEX without its trailing extra bytes.
inline constexpr std::size_t kWaveFormatBaseBytes = 18;

// Copies `format` into `header` for IAudioClient::Initialize. False when the header claims more
// extra bytes than the extensible header holds: Windows reads 18 + cbSize bytes and would read
// past it.
inline bool toWaveFormat(const WaveFormatHeader& format, WAVEFORMATEXTENSIBLE& header) noexcept {
    if (kWaveFormatBaseBytes + format.extraSize > kWaveFormatHeaderBytes) return false;
    const auto bytes = format.toBytes();
    std::memcpy(&header, bytes.data(), bytes.size());
    return true;
}

}  // namespace sound::platform::windows
