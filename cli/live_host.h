#pragma once

#include <string>

#include "channel/messenger.h"
#include "host/controller/sound_controller.h"
#include "host/platform/audio_system.h"

namespace cli {

// A host as the desktop program has one: the platform's audio system (and, when given, the
// radar's services) behind a SoundController, reached only through the method channel.
struct LiveHost {
    explicit LiveHost(sound::GameRadarPlatform radar = {})
        : controller(messenger, sound::platform::createAudioSystem(), std::move(radar)) {}

    sound::InProcessMessenger messenger;
    sound::SoundController controller;
    sound::MethodChannel channel{messenger, std::string(sound::kSoundChannelName)};
};

}  // namespace cli
