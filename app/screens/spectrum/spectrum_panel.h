#pragma once

#include <QList>
#include <QWidget>

#include "app/screens/spectrum/spectrum_reading.h"

class QHBoxLayout;
class QLabel;

namespace quorvane {

class SoundStudio;
class SpectrumBars;

// The workspace's live spectrum and stereo field views: where the sound comes from (the game in
// front, or the selected route), the legend and the unit, the bars, a label under each slot, and
// why nothing shows while there is no data. Fed by the game frame's spectrum while a game frame
// exists, otherwise by the engine's live spectrum.
class SpectrumPanel : public QWidget {
    Q_OBJECT
  public:
    // studio must outlive the panel. duration is the page's animation duration (ms); zero shows
    // every new set of values at once.
    SpectrumPanel(SpectrumView view, SoundStudio& studio, int duration, QWidget* parent = nullptr);

    SpectrumView view() const { return view_; }
    const SpectrumReading& reading() const { return reading_; }
    SpectrumBars* bars() const { return bars_; }

  private:
    // Reads the controller's sources and shows them.
    void refresh();

    SpectrumView view_;
    SoundStudio& studio_;
    SpectrumReading reading_;
    QLabel* source_;  // the widgets are owned by the panel
    SpectrumBars* bars_;
    QList<QLabel*> labels_;
    QLabel* message_;
};

}  // namespace quorvane
