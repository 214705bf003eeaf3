#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "app/studio/audio_spectrum.h"
#include "app/studio/game_sound_frame.h"

namespace quorvane {

// Which picture the spectrum panel draws.
enum class SpectrumView {
    kSpectrum,  // ten bands per channel
    kStereo,    // left, right, mid and side
};

// The quietest level the bars show, dB: every level the analyser sends lies in -72..0.
inline constexpr double kSpectrumFloor = -72.0;

// What the spectrum panel shows, worked out from its sources apart from the painting.
struct SpectrumReading {
    // Stereo: the four levels; spectrum: the ten left bands, then the ten right ones. The floor
    // throughout when there is no data.
    std::vector<double> values;
    bool hasData = false;
    // The game's name when a game frame feeds the panel (in the primary colour), the selected
    // route when the live spectrum does (muted); none without data from either.
    std::optional<QString> source;
    bool sourceIsGame = false;
    QStringList labels;  // under the bars, one per slot
    // Why there is nothing to show; none while there is data.
    std::optional<QString> message;
};

// The game's spectrum when a game frame exists, else the live spectrum from "status". playing:
// the routing engine plays.
SpectrumReading spectrumReading(SpectrumView view, const std::optional<GameSoundFrame>& frame,
                                const std::optional<AudioSpectrum>& live, bool playing);

// A bar's height for a level (dB) in an area h high: the floor is the shortest bar (2 px) and
// 0 dB reaches h - 9.
double spectrumBarHeight(double value, double h);

}  // namespace quorvane
