#pragma once

#include <QDialog>

namespace quorvane {

class SoundStudio;

// How to set Windows and the game up for the eight-direction radar, right to left: six steps and
// two buttons that open Windows' speaker setup or its per-app mixer (the dialog stays open), and
// one that closes it.
class RadarSetupDialog : public QDialog {
    Q_OBJECT
  public:
    // studio must outlive the dialog.
    RadarSetupDialog(SoundStudio& studio, QWidget* parent = nullptr);
};

}  // namespace quorvane
