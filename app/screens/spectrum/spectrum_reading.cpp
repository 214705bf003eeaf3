/*
 * Turns the panel's sources into what the spectrum panel draws, apart from the painting.
 * spectrumReading uses the game frame's spectrum when a frame exists, else the live one, and fills
 * the values and labels for the stereo or the band view. When neither source has data, it picks a
 * message instead. spectrumBarHeight maps each level to a bar height for the painter.
 */
#include "app/screens/spectrum/spectrum_reading.h"

#include <algorithm>
#include <cmath>

#include "app/core/text.h"
#include "app/screens/studio/panel_texts.h"
#include "app/ui/sound_text.h"

namespace quorvane {

namespace {

constexpr double kShortestBar = 2;  // px: a silent band still shows
constexpr double kHeadroom = 9;     // px above the loudest bar
constexpr int kBands = 10;

using quorvane::text;

// A level rounded to a whole dB, never "-0".
QString wholeDb(double value) {
    // Rounding to an integer before formatting means a level such as -0.4 prints as "0".
    const long rounded = std::lround(value);
    return QString::number(rounded == 0 ? 0 : rounded);
}

}  // namespace

SpectrumReading spectrumReading(SpectrumView view, const std::optional<GameSoundFrame>& frame,
                                const std::optional<AudioSpectrum>& live, bool playing) {
    SpectrumReading reading;
    // A game frame wins even when its spectrum is empty; data is then empty and the live spectrum
    // is ignored.
    const std::optional<AudioSpectrum>& data = frame ? frame->spectrum : live;
    reading.hasData = data.has_value();
    if (frame) {
        reading.source = frame->game;
        reading.sourceIsGame = true;
    } else if (data) {
        reading.source = text(texts::kSelectedRouteSource);
    }

    if (view == SpectrumView::kStereo) {
        reading.values.assign(4, kSpectrumFloor);
        // With data, assign replaces the four floor values with the analyser's levels as sent.
        if (data) reading.values.assign(data->levels.begin(), data->levels.end());
        const char* names[] = {texts::kLeft, texts::kRight, texts::kCentre, texts::kSides};
        for (int i = 0; i < 4; ++i) {
            QString label = text(names[i]);
            // Without data the label is just the name; with data a middle dot and the whole-dB
            // level follow it.
            if (data) label += QStringLiteral(" · ") + wholeDb(reading.values[i]);
            reading.labels.append(label);
        }
    } else {
        reading.values.assign(2 * kBands, kSpectrumFloor);
        if (data) {
            // Left bands fill slots 0-9 and right bands fill slots 10-19; a side with fewer than
            // ten levels leaves the floor in its remaining slots.
            std::copy(data->left.begin(), data->left.end(), reading.values.begin());
            std::copy(data->right.begin(), data->right.end(), reading.values.begin() + kBands);
        }
        // Only ten labels for twenty values: one per band index, shared by both channels.
        for (int i = 0; i < kBands; ++i)
            reading.labels.append(bandLabel(i));
    }

    if (!data) {
        // A failed game capture comes first. Next is waiting, when the engine plays or a frame
        // exists. Otherwise the message asks the user to play.
        if (frame && frame->failed) {
            reading.message = text(texts::kGameCaptureUnavailable);
        } else if (playing || frame) {
            reading.message = text(texts::kWaitingForSample);
        } else {
            reading.message = text(texts::kPlayForAnalysis);
        }
    }
    return reading;
}

double spectrumBarHeight(double value, double h) {
    // The level is scaled over the floor's span to h minus the headroom, then clamped to 2..h. For
    // h = 109: -72 dB gives 0, raised to 2; -36 dB gives 50; 0 dB gives 100.
    return std::clamp((value - kSpectrumFloor) / -kSpectrumFloor * (h - kHeadroom), kShortestBar,
                      h);
}

}  // namespace quorvane
