/*
 * Ties a slider over real numbers to QAbstractSlider's integer step index and shows it to
 * assistive technology as a numeric slider. The constructor sets the int range 0..steps and sends
 * every valueChanged to followValue, which turns the step back into real_ and emits moved(),
 * unless setRealValue has raised fromCode_ around its own setValue. moveTo and the accessible
 * setCurrentValue call plain setValue, so they emit as user input does. The pointer handlers ask
 * the subclass's positionAt for the step.
 */
#include "app/ui/stepped_slider.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace quorvane {

namespace {

// A page key moves four steps: on a 0.5 grid that is 2.0, so 1.0 becomes 3.0.
constexpr int kPageSteps = 4;  // Page Up/Down

// What assistive technology sees of a SteppedSlider: a slider with a numeric value and the
// widget's own value text.
class SteppedSliderAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
  public:
    explicit SteppedSliderAccessible(SteppedSlider* slider)
        : QAccessibleWidget(slider, QAccessible::Slider) {}

    // Hands out this object for the value interface so currentValue and the others can be reached;
    // every other kind goes to the widget base.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return slider()->accessibleValueText();
        return QAccessibleWidget::text(t);
    }

    // Reports real_, which may lie between steps, not the snapped step.
    QVariant currentValue() const override { return slider()->realValue(); }
    // Goes through moveTo, so the value snaps to a step and moved() is emitted as for a user.
    void setCurrentValue(const QVariant& value) override { slider()->moveTo(value.toDouble()); }
    QVariant maximumValue() const override { return slider()->realMaximum(); }
    QVariant minimumValue() const override { return slider()->realMinimum(); }
    // The real width of one step, (maximum - minimum) / steps, not QAbstractSlider's int step of
    // 1.
    QVariant minimumStepSize() const override { return slider()->stepSize(); }

  private:
    SteppedSlider* slider() const { return static_cast<SteppedSlider*>(widget()); }
};

// Returns null for any other object so Qt tries its other factories.
QAccessibleInterface* steppedSliderFactory(const QString&, QObject* object) {
    if (auto* slider = qobject_cast<SteppedSlider*>(object)) {
        return new SteppedSliderAccessible(slider);
    }
    return nullptr;
}

}  // namespace

SteppedSlider::SteppedSlider(Qt::Orientation orientation, double minimum, double maximum, int steps,
                             QWidget* parent)
    : HoverAndFocus(parent), minimum_(minimum), maximum_(maximum), real_(minimum) {
    // A function-local static runs its initialiser once per process, so the factory is installed
    // on the first slider however many are built.
    static const bool kFactoryInstalled = [] {
        QAccessible::installFactory(steppedSliderFactory);
        return true;
    }();
    Q_UNUSED(kFactoryInstalled);

    setOrientation(orientation);
    // steps() reads this int maximum back and stepSize() divides by it, so steps is expected to be
    // positive.
    setRange(0, steps);
    setSingleStep(1);
    setPageStep(kPageSteps);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Every change of the int step comes here: keys, wheel, pointer, moveTo and setRealValue's own
    // setValue.
    connect(this, &QAbstractSlider::valueChanged, this, &SteppedSlider::followValue);
}

void SteppedSlider::setRealValue(double value) {
    value = std::clamp(value, minimum_, maximum_);
    // Returns early only when the value is unchanged and sits exactly on the current step. A
    // stored 1.12 on a 0.05 grid (step 22 is 1.10) never matches, so it is written again on each
    // call.
    if (value == real_ && value == minimum_ + this->value() * stepSize()) return;
    real_ = value;
    // While fromCode_ is set, followValue ignores the synchronous valueChanged. real_ keeps the
    // unrounded value and moved() stays silent.
    fromCode_ = true;
    setValue(static_cast<int>(std::lround((value - minimum_) / stepSize())));
    fromCode_ = false;
    // Repaints even when the step index did not change, in which case setValue emits nothing.
    update();
}

qreal SteppedSlider::fraction() const {
    // A zero-width range gives 0. Preamp -18..6 at -3 gives 15 / 24 = 0.625.
    return maximum_ > minimum_ ? (real_ - minimum_) / (maximum_ - minimum_) : 0.0;
}

QString SteppedSlider::accessibleValueText() const {
    return QString::number(real_);
}

// Clamps, then rounds to the nearest step. On -12..12 with a 0.5 step, 3.2 gives lround(30.4) =
// 30, that is 3.0. moved() follows only if the index changes.
void SteppedSlider::moveTo(double value) {
    setValue(static_cast<int>(
        std::lround((std::clamp(value, minimum_, maximum_) - minimum_) / stepSize())));
}

void SteppedSlider::followValue(int position) {
    if (fromCode_) return;
    // Puts real_ back on the grid. From the stored 1.12, Left goes to step 21, which is 1.05.
    real_ = minimum_ + position * stepSize();
    update();
    emit moved(real_);
}

void SteppedSlider::mousePressEvent(QMouseEvent* event) {
    // Other buttons are ignored so they reach the parent.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Marked down before the jump so mouseMoveEvent follows the drag that starts here.
    setSliderDown(true);
    setValue(positionAt(event->position().toPoint()));
    update();
}

void SteppedSlider::mouseMoveEvent(QMouseEvent* event) {
    // Only a drag that began with a left press moves the handle; hovering does not.
    if (!isSliderDown()) return;
    setValue(positionAt(event->position().toPoint()));
}

void SteppedSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isSliderDown()) return;
    setSliderDown(false);
    update();
}

void SteppedSlider::wheelEvent(QWheelEvent* event) {
    // Without the focus the wheel event is ignored and goes on to the parent, so a scroll area
    // under the pointer scrolls.
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QAbstractSlider::wheelEvent(event);
}

}  // namespace quorvane
