#pragma once

// The formats a process-loopback client is offered, as the platform tests state them: 12 and 8
// channels of 32-bit float with the surround speakers (and for 12 the four height speakers), and
// 2 channels of 16-bit PCM, all at 44100 Hz.

#include <cstdint>

#include "host/base/formats.h"
#include "host/base/testing/wav_files.h"

namespace sound::fixtures {

inline constexpr std::uint32_t kLoopbackRate = 44100;         // Hz
inline constexpr std::uint32_t kEightChannelMask = 0x63F;     // FL FR FC LFE BL BR SL SR
inline constexpr std::uint32_t kTwelveChannelMask = 0x2D63F;  // and TFL TFR TBL TBR

inline WaveFormatHeader loopbackFormat(std::uint32_t channels) {
    if (channels == 2) return pcmHeader(kWaveFormatPcm, 2, kLoopbackRate, 16);
    return extensibleFloat(static_cast<std::uint16_t>(channels),
                           channels == 12 ? kTwelveChannelMask : kEightChannelMask, kLoopbackRate);
}

}  // namespace sound::fixtures
