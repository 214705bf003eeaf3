#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include "app/ui/response_painter.h"

namespace quorvane {

class SoundStudio;

// The equaliser view: the response curve of the profile the host processes (device tuning
// included), full width, with "31 Hz", "500 Hz" and "16 kHz" under it. Raw sound lays the curve
// flat over the animation duration; turning it off raises it again. Follows every controller
// notification; studio must outlive the view.
class EqualizerView : public QWidget {
    Q_OBJECT
  public:
    EqualizerView(SoundStudio& studio, int duration, QWidget* parent = nullptr);

    ResponsePainter* curve() const { return curve_; }

  private:
    void refresh();

    SoundStudio& studio_;
    ResponsePainter* curve_;  // owned by the widget
    QVariantAnimation intensity_;
    double target_ = 1.0;  // where the intensity is heading
};

}  // namespace quorvane
