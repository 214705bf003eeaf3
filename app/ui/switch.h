#pragma once

#include <QString>
#include <QVariantAnimation>

#include "app/ui/painted_button.h"

namespace quorvane {

// An on/off switch with a title and a subtitle under it at the start and the toggle at the end
// (the peak limiter, the device tuning). The knob slides over the animation duration given
// (0: at once). Accessible as a checkable button named by the title, described by the subtitle;
// clicked(bool) reports the user's toggles.
class Switch : public PaintedButton {
    Q_OBJECT
  public:
    Switch(const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    const QString& subtitle() const { return subtitle_; }
    void setSubtitle(const QString& subtitle);
    void setAnimationDuration(int milliseconds);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void checkStateSet() override;

  private:
    void slideKnob();

    QString subtitle_;
    qreal knob_ = 0;  // 0 off, 1 on; between while sliding
    QVariantAnimation slide_;
};

}  // namespace quorvane
