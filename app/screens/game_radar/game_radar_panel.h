#pragma once

#include <QWidget>

class QLabel;

namespace quorvane {

class ComboBox;
class HeightBadge;
class Range;
class RadarDisc;
class SoundStudio;
class Switch;
class TextButton;

// The workspace's game radar view, right to left: the radar disc beside the game's name, a status
// line, the dominant direction, a possible footstep and the height badges; then the switch that
// puts the radar over the game with, while it is on, the screen corner and the opacity; and the
// set-up button that opens the eight-direction help. It shows whatever game frame the controller
// holds and reads the overlay preferences from it; every choice goes to configureGameRadar.
class GameRadarPanel : public QWidget {
    Q_OBJECT
  public:
    // studio must outlive the panel.
    explicit GameRadarPanel(SoundStudio& studio, QWidget* parent = nullptr);

    // The opacity as the panel writes it: a whole percentage followed by "٪" (0.82 → "82٪").
    static QString percentText(double opacity);

  private:
    // Shows the controller's game frame.
    void showFrame();
    // Shows the overlay preferences.
    void showOverlay();
    void openSetUp();

    SoundStudio& studio_;
    RadarDisc* disc_;  // the widgets are owned by the panel
    QLabel* title_;
    QLabel* status_;
    TextButton* setUp_;
    QLabel* dominant_;
    QLabel* footstep_;
    HeightBadge* above_;
    Switch* overlay_;
    QWidget* overlayControls_;
    ComboBox* corner_;
    Range* opacity_;
};

}  // namespace quorvane
