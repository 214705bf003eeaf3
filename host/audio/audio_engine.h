#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "host/dsp/packet_processor.h"
#include "host/dsp/sound_settings.h"

namespace sound {

// The engine state shared by the UI thread and the engine thread: the packet processor's exchange
// (settings and analysis, each behind its lock) and the run's own fields. No code holds both
// locks at once.
struct AudioEngine : PacketExchange {
    std::string error;         // guarded by settingsLock; message of the error that ended a run
    std::thread engineThread;  // UI thread only
    std::atomic<bool> stop{false};
    std::atomic<bool> active{false};
    std::atomic<float> peak{0.0f};       // linear
    std::atomic<float> reduction{0.0f};  // dB
};

// UI thread: replaces the whole settings record; the engine thread picks it up at its next block.
void applySettings(AudioEngine& engine, const SoundSettings& settings);

}  // namespace sound
