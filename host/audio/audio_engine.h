#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "host/audio/sound_settings.h"
#include "host/audio/spectrum.h"

namespace sound {

// The engine state shared by the UI thread and the engine thread. No code holds both locks at once.
struct AudioEngine {
    std::mutex settingsLock;
    std::mutex analysisLock;
    AnalysisSnapshot snapshot;  // guarded by analysisLock; the latest published analysis tap
    std::atomic<bool> analysisEnabled{false};
    std::atomic<bool> analysisReady{false};
    SoundSettings settings;     // guarded by settingsLock
    std::string error;          // guarded by settingsLock; message of the error that ended a run
    std::thread engineThread;   // UI thread only
    std::atomic<bool> stop{false};
    std::atomic<bool> active{false};
    std::atomic<float> peak{0.0f};       // linear
    std::atomic<float> reduction{0.0f};  // dB
};

}  // namespace sound

namespace sound {

// UI thread: replaces the whole settings record; the engine thread picks it up at its next block.
void applySettings(AudioEngine& engine, const SoundSettings& settings);

}  // namespace sound
