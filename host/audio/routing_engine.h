#pragma once

// The routing engine: one engine thread per run plays one source (an input device, the demo
// signal or a WAV file) through the processing chain to one output device. The UI thread starts,
// stops and watches runs through the AudioEngine record; a run's own failures are stored there as
// the error text, never raised to the caller.

#include <optional>
#include <string>

#include "host/audio/audio_engine.h"
#include "host/dsp/spectrum.h"
#include "host/platform/audio_system.h"

namespace sound {

// What a run plays and where. Ids are UTF-8 endpoint ids, the file a UTF-8 path.
struct EngineRoute {
    std::string input;        // empty: no input device
    std::string output;       // empty: the default output
    std::string file;         // played when there is no input and demo is off
    bool demo = false;        // the demo signal when there is no input
    bool microphone = false;  // the input is a recording endpoint captured directly
};

// UI thread: stops any earlier run, clears the error, marks the engine active and starts the
// engine thread. `system` must outlive the thread (until stopEngine returns). Raises only when
// the thread cannot be created.
void startEngine(AudioEngine& engine, platform::AudioSystem& system, EngineRoute route);

// UI thread: asks the run to stop and waits for its thread (at most one loop pass), then resets
// the meters. Returns at once when no thread exists. Refused with an error on the engine thread.
void stopEngine(AudioEngine& engine);

// UI thread: switches the analysis tap; switching it off also forgets that a snapshot is ready.
void setAnalysisTap(AudioEngine& engine, bool detail) noexcept;

// What "status" reports of the engine.
struct EngineStatus {
    bool active = false;
    float peak = 0;       // linear
    float reduction = 0;  // dB
    std::string error;    // empty when none
    // With detail, once a snapshot of the running engine is ready.
    std::optional<SpectrumResult> spectrum;

    friend bool operator==(const EngineStatus&, const EngineStatus&) = default;
};

// UI thread: the engine's status, with the spectrum when `detail` asks for it and a snapshot of
// the running engine is ready. Also switches the tap.
EngineStatus buildStatus(AudioEngine& engine, bool detail);

// Engine thread entry: prepares the thread for the platform, runs, stores the error that ended the
// run and clears active. Never raises.
void engineThreadMain(AudioEngine& engine, platform::AudioSystem& system,
                      const EngineRoute& route) noexcept;

// Engine thread: opens the devices, then loops every 6 ms until stopped, until the file has
// played out or until an error, which it raises.
void runEngine(AudioEngine& engine, platform::AudioSystem& system, const EngineRoute& route);

}  // namespace sound
