#pragma once

#include <QTemporaryDir>
#include <memory>
#include <string_view>
#include <vector>

#include "app/core/testing/manual_timer_source.h"
#include "app/core/testing/scripted_host.h"
#include "app/studio/sound_studio.h"
#include "channel/value.h"

namespace quorvane::testing {

// A started studio controller for the panels' tests: a scripted host that answers at once (no
// devices, every command accepted, no game in front), settings in a folder of its own, timers on
// a hand-driven clock.
struct StudioRig {
    QTemporaryDir folder;
    ScriptedHost host{ScriptedHost::Delivery::kAtOnce};
    ManualTimerSource timers;
    std::unique_ptr<SoundStudio> studio;

    StudioRig();

    // The arguments of every call of method, oldest first.
    std::vector<sound::Value> arguments(std::string_view method) const;
    // One entry of the last call of method.
    const sound::Value* lastArgument(std::string_view method, std::string_view key) const;

    // Makes the host report a game in front with reply's keys ("game" is added when missing), and
    // lets the controller poll it once for the radar view (spectrum: the game's spectrum too).
    void showGame(sound::ValueMap reply, bool spectrum = false);
};

// A "gameRadar" reply's or a "status" reply's spectrum keys, every band at band dB and the four
// stereo levels as given.
void addSpectrum(sound::ValueMap& reply, double band, std::vector<double> levels);

}  // namespace quorvane::testing
