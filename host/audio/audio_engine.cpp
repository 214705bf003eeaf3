/*
 * Copies the whole settings record into the engine under its settings lock.
 */
#include "host/audio/audio_engine.h"

namespace sound {

void applySettings(AudioEngine& engine, const SoundSettings& settings) {
    std::lock_guard lock(engine.settingsLock);
    engine.settings = settings;
}

}  // namespace sound
