#pragma once

#include <optional>
#include <string>

#include "app/updater/sound_updater.h"

namespace quorvane::testing {

// Puts an updater into a state for the views' tests, as a check or download would have left it.
struct UpdaterProbe {
    static void show(SoundUpdater& updater, UpdateState state, double progress = 0.0,
                     std::optional<std::string> version = std::nullopt) {
        updater.progress_ = progress;
        if (version) {
            SoundManifest manifest;
            manifest.version = *version;
            updater.manifest_ = manifest;
        } else {
            updater.manifest_.reset();
        }
        updater.setState(state);
    }
};

}  // namespace quorvane::testing
