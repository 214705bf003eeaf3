#pragma once

#include <QWidget>

namespace quorvane {

class SoundStudio;

// The views the workspace offers above the band sliders, in the selector's order.
enum class StudioView {
    kEqualizer,  // the response curve
    kSpectrum,   // the live spectrum
    kStereo,     // the stereo field
    kRadar,      // the game radar
};

// The selector's label of a view.
QString studioViewName(StudioView view);

// Makes the widget that shows view, drawn from studio (which must outlive it) and animated over
// duration (ms). The one place that knows which widget serves which view.
QWidget* makeStudioView(StudioView view, SoundStudio& studio, int duration, QWidget* parent);

}  // namespace quorvane
