#pragma once

#include <QAbstractSlider>
#include <QString>

#include "app/ui/hover_and_focus.h"

namespace quorvane {

// A slider over a range of real numbers in equal steps: the base of the studio's painted sliders
// (Range, BandTile). The step index is QAbstractSlider's int value; realValue() is the number the
// user sees. The keyboard (arrows one step, Page Up/Down four, Home/End the ends) and the wheel
// work through QAbstractSlider's own step function; a press or drag on the widget jumps the handle
// to the pointer through positionAt(). The wheel moves the slider only while it has the keyboard
// focus; otherwise it passes on, so a page scrolled with the pointer over a slider scrolls.
//
// setRealValue() is for the controller and never emits moved(); user input (pointer, keyboard,
// wheel, assistive technology) emits moved() once per step change. The value shown may lie between
// steps (a stored 1.12 on a 0.05 grid): it is kept as given until the user moves the slider.
//
// Accessible as a slider: the name is accessibleName(), the value text accessibleValueText(), the
// numeric value realValue().
class SteppedSlider : public HoverAndFocus<QAbstractSlider> {
    Q_OBJECT
  public:
    SteppedSlider(Qt::Orientation orientation, double minimum, double maximum, int steps,
                  QWidget* parent = nullptr);

    double realValue() const { return real_; }
    // Shows value (clamped to the range) without emitting moved().
    void setRealValue(double value);

    double realMinimum() const { return minimum_; }
    double realMaximum() const { return maximum_; }
    double stepSize() const { return (maximum_ - minimum_) / steps(); }
    int steps() const { return maximum(); }

    // Where the shown value lies between the minimum (0) and the maximum (1).
    qreal fraction() const;

    // What assistive technology reads as the value; the number itself unless a subclass says more.
    virtual QString accessibleValueText() const;

    // Moves as the user does: to the step nearest value, emitting moved() when the step changes.
    void moveTo(double value);

  signals:
    // The user moved the slider to value (a step of the range).
    void moved(double value);

  protected:
    // The step index under a pointer position; the subclass knows where its track lies.
    virtual int positionAt(const QPoint& point) const = 0;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void followValue(int position);

    double minimum_;
    double maximum_;
    double real_;
    bool fromCode_ = false;
};

}  // namespace quorvane
