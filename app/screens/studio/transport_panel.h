#pragma once

#include <QPointer>
#include <QVariantAnimation>

#include "app/ui/panel.h"

namespace quorvane {

class PlainTextLabel;
class Signal;
class SoundStudio;
class TextButton;

// The workspace's transport: the level strip, the buttons (stop or hear the sample, open a WAV
// file, the Windows sound path), the routing panel's place under them and the controller's last
// error. The level strip follows the meter alone; refresh() shows the rest of the controller's
// state again (the workspace calls it on every notification).
//
// Button rules: while audio plays the first button is "توقف" and stops it; otherwise it is
// "شنیدن نمونه" and plays the studio sample, disabled while starting. "باز کردن WAV" is disabled
// while audio plays or starts. "مسیر صدای ویندوز" is always enabled and asks the page to open or
// close the routing panel (routingToggled). studio must outlive the panel.
class TransportPanel : public Panel {
    Q_OBJECT
  public:
    explicit TransportPanel(SoundStudio& studio, QWidget* parent = nullptr);

    void setAnimationDuration(int milliseconds);
    void refresh();

    // The routing panel the page made; it shows under the buttons while open. The transport
    // panel owns it from now on and replaces any earlier one.
    void setRoutingPanel(QWidget* panel);
    // Opens or closes the routing panel's place, growing or shrinking over the animation duration.
    void setRoutingOpen(bool open);
    bool routingOpen() const { return routingOpen_; }

    Signal* levelStrip() const { return signal_; }
    TextButton* playButton() const { return play_; }
    TextButton* wavButton() const { return wav_; }
    TextButton* routeButton() const { return route_; }
    PlainTextLabel* errorLine() const { return error_; }
    QWidget* routingSlot() const { return slot_; }

  signals:
    // The user pressed "مسیر صدای ویندوز".
    void routingToggled();

  private:
    void showMeter();
    void fitSlot(qreal openness);

    SoundStudio& studio_;
    int duration_ = 0;
    bool routingOpen_ = false;
    qreal openness_ = 0;  // 0 closed, 1 open; between while moving
    QVariantAnimation slide_;

    // All owned by the widget.
    Signal* signal_;
    TextButton* play_;
    TextButton* wav_;
    TextButton* route_;
    QWidget* slot_;
    QPointer<QWidget> routingPanel_;
    PlainTextLabel* error_;
};

}  // namespace quorvane
