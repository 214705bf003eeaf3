/*
 * Gives SelectableButton an accessibility interface that reports it as selectable, and selected
 * while current, and animates its look between not current and current. A factory installed on
 * first construction builds that interface for each SelectableButton. setCurrent() first notifies
 * assistive technology of the selected-state change, then drives amount_ towards 0 or 1.
 */
#include "app/ui/selectable_button.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "app/ui/motion.h"

namespace quorvane {

namespace {

class SelectableAccessible : public QAccessibleWidget {
  public:
    explicit SelectableAccessible(SelectableButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override {
        // Falls back to the button's text when no accessible name is set.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<const SelectableButton*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = static_cast<const SelectableButton*>(widget())->current();
        return state;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            // The press action goes through click(), so it emits clicked() like a mouse press and
            // leaves current to the owner.
            static_cast<SelectableButton*>(widget())->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* selectableAccessible(const QString&, QObject* object) {
    if (auto* button = qobject_cast<SelectableButton*>(object))
        return new SelectableAccessible(button);
    // Null hands every other object on to Qt's remaining factories.
    return nullptr;
}

}  // namespace

SelectableButton::SelectableButton(QWidget* parent) : PaintedButton(parent) {
    // A function-local static runs its initialiser once, so the factory is installed only by the
    // first button.
    static const bool installed = [] {
        QAccessible::installFactory(selectableAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    change_.setDuration(0);
    connect(&change_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        amount_ = value.toReal();
        update();
    });
}

void SelectableButton::setCurrent(bool current) {
    if (current == current_) return;
    current_ = current;
    QAccessible::State changed;
    // Only the selected flag is marked changed. current_ is already updated, so state() reports
    // the new value.
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    animateTo(change_, *this, amount_, current ? 1.0 : 0.0, [this](qreal amount) {
        amount_ = amount;
        update();
    });
}

}  // namespace quorvane
