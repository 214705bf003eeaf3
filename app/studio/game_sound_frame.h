#pragma once

#include <QString>
#include <array>
#include <optional>

#include "app/studio/audio_spectrum.h"
#include "channel/value.h"

namespace quorvane {

// One "gameRadar" reply that names a game, as the radar and spectrum panels read it. Direction
// indices: 0 front, clockwise in 45° steps to 7 front left, 8 overhead.
struct GameSoundFrame {
    QString game;
    bool ready = false;  // the radar's latest picture is fresh
    int outputChannels = 0;
    std::optional<AudioSpectrum> spectrum;  // read only when ready
    bool surround = false;
    bool height = false;
    bool strongestAbove = false;
    bool stepAbove = false;
    bool failed = false;  // the game's capture ended with an error
    QString failure;      // the host's English text of that error, when it sends one
    double upperLevel = 0.0;
    double confidence = 0.0;
    std::optional<int> strongest;  // direction index 0..8
    std::optional<int> step;       // direction index 0..8
    std::array<double, 8> directions{};

    // Builds the frame from a reply whose "game" is text; none otherwise.
    static std::optional<GameSoundFrame> fromStatus(const sound::Value& reply);
    // A finite number clamped to 0..1; anything else (also a missing key) is 0.
    static double level(const sound::Value* value);

    friend bool operator==(const GameSoundFrame&, const GameSoundFrame&) = default;
};

}  // namespace quorvane
