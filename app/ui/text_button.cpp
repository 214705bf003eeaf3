/*
 * Paints a rounded button whose fill, outline and ink follow its kind and its enabled, hovered,
 * down and checked states, with an optional glyph beside a centred label. A factory, installed on
 * the first construction, gives each TextButton a TextButtonAccessible: always the push button
 * role, with pressed, checkable and, when opensPanel() is set, expandable states read live from
 * the button. The constructor forwards each toggled signal as a state-change event for those
 * states. setFace changes the label and glyph and refreshes geometry because sizeHint depends on
 * them; setKind only repaints.
 */
#include "app/ui/text_button.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPainter>

#include "app/ui/focus_ring.h"
#include "app/ui/motion.h"
#include "app/ui/paragraph.h"
#include "app/ui/theme.h"

namespace quorvane {

namespace {

constexpr int kPadding = 18;  // each side
constexpr int kGlyph = 18;
constexpr int kGap = 8;  // between the glyph and the label

// What assistive technology sees of a TextButton: a push button, never a check box, even when it
// is checkable (a toggle that opens a panel). Its one action is a press, as a click.
class TextButtonAccessible final : public QAccessibleWidget {
  public:
    explicit TextButtonAccessible(TextButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        // Falls back to the label only while no accessibleName has been set.
        if (t == QAccessible::Name && button()->accessibleName().isEmpty()) return button()->text();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const bool checked = button()->isCheckable() && button()->isChecked();
        // Pressed while held down or while checked, so a checkable button reads as a toggle
        // button.
        state.pressed = button()->isDown() || checked;
        if (button()->isCheckable()) {
            state.checkable = true;
            state.checked = checked;
        }
        // Expanded and collapsed are reported only for a panel opener, mirroring the check.
        if (button()->opensPanel()) {
            state.expandable = true;
            state.expanded = checked;
            state.collapsed = !checked;
        }
        return state;
    }

    QStringList actionNames() const override {
        QStringList names;
        // The press action is listed only while enabled; the base's actions follow it.
        if (button()->isEnabled()) names << pressAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        // Any other action name goes to the base.
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // A disabled button ignores the press. click() emits clicked and toggles a checkable one,
        // as a pointer click would.
        if (button()->isEnabled()) button()->click();
    }

    QStringList keyBindingsForAction(const QString& action) const override {
        if (action == pressAction()) return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

  private:
    TextButton* button() const { return static_cast<TextButton*>(widget()); }
};

QAccessibleInterface* textButtonFactory(const QString&, QObject* object) {
    // Returns null for any other object so Qt tries its other factories.
    if (auto* button = qobject_cast<TextButton*>(object)) return new TextButtonAccessible(button);
    return nullptr;
}

}  // namespace

TextButton::TextButton(Kind kind, std::optional<Glyph> glyph, const QString& text, QWidget* parent)
    : PaintedButton(parent), kind_(kind), glyph_(glyph) {
    // A function-local static installs the factory once per process.
    static const bool kFactoryInstalled = [] {
        QAccessible::installFactory(textButtonFactory);
        return true;
    }();
    Q_UNUSED(kFactoryInstalled);
    // The base tells assistive technology of a change of the check; a toggle button is heard as
    // pressed, and one that opens a panel as expanded, so those change with it.
    connect(this, &QAbstractButton::toggled, this, [this] {
        // The event lists which states may have changed. pressed always does; expanded and
        // collapsed only if opensPanel_ is set at the moment of the toggle, so setOpensPanel after
        // construction still counts.
        QAccessible::State changed;
        changed.pressed = true;
        changed.expanded = opensPanel_;
        changed.collapsed = opensPanel_;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    });
    setText(text);
    setFont(themeFont(theme().bodyPointSize, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TextButton::setFace(std::optional<Glyph> glyph, const QString& text) {
    // Returns early only when nothing changed. Two empty glyphs compare equal.
    if (glyph == glyph_ && text == this->text()) return;
    glyph_ = glyph;
    setText(text);
    // The width in sizeHint depends on the label and the glyph, so layouts must ask again.
    updateGeometry();
    update();
}

void TextButton::setKind(Kind kind) {
    if (kind == kind_) return;
    kind_ = kind;
    update();
}

QSize TextButton::sizeHint() const {
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    // A 60 px label with a glyph gives 36 + 60 + 26 = 122 px wide; without one, 96. The height is
    // always the theme's control height.
    return {2 * kPadding + textWidth + (glyph_ ? kGlyph + kGap : 0), theme().controlHeight};
}

void TextButton::paintEvent(QPaintEvent*) {
    const Theme& t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by one pixel so the 1 px outline stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = t.controlCornerRadius;
    // Plain and quiet treat hover and press alike; primary tells them apart.
    const bool lit = hovered() || isDown();

    QColor fill;
    QColor outline;
    QColor ink;
    if (!isEnabled()) {
        // Disabled: quiet stays transparent, the others take the page background, and every kind
        // gets lightened border ink.
        fill = kind_ == Kind::kQuiet ? QColor(Qt::transparent) : t.pageBackground;
        outline = t.border;
        ink = t.border.lighter(160);
    } else if (kind_ == Kind::kPrimary) {
        // Primary darkens toward the page background while pressed and lightens toward white while
        // hovered.
        fill = isDown()    ? blend(t.accent, t.pageBackground, 0.25)
               : hovered() ? blend(t.accent, Qt::white, 0.15)
                           : t.accent;
        outline = fill;
        ink = t.pageBackground;
    } else if (kind_ == Kind::kQuiet) {
        fill = lit ? t.hoverFill : Qt::transparent;
        outline = fill;
        ink = t.accent;
    } else {
        // Plain shows its check only through the accent outline and ink. Its fill answers to hover
        // and press alone.
        fill = lit ? t.hoverFill : t.pageBackground;
        outline = isChecked() ? t.accent : t.border;
        ink = isChecked() ? t.accent : t.text;
    }
    painter.setPen(QPen(outline, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);
    if (focusRingShown()) {
        // Outset by half a pixel to sit over the outline's outer edge.
        paintFocusRing(painter, box.adjusted(-0.5, -0.5, 0.5, 0.5), radius);
    }

    // The glyph leads the label in reading order; the pair is centred.
    const int textWidth = painter.fontMetrics().horizontalAdvance(text());
    const qreal contentWidth = textWidth + (glyph_ ? kGlyph + kGap : 0);
    // Centres glyph and label as one block. Width 122 with content 86 gives left 18.
    const qreal left = (width() - contentWidth) / 2.0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    qreal textLeft = left;
    if (glyph_) {
        // Right to left, the glyph goes after the label on screen (at left + textWidth + 8) and
        // the label keeps the block's left edge.
        const qreal glyphLeft = rtl ? left + textWidth + kGap : left;
        paintGlyph(painter, *glyph_, QRectF(glyphLeft, (height() - kGlyph) / 2.0, kGlyph, kGlyph),
                   ink);
        if (!rtl) textLeft = left + kGlyph + kGap;
    }
    painter.setFont(font());
    painter.setPen(ink);
    drawParagraph(painter, QRectF(textLeft, 0, textWidth + 1, height()), Qt::AlignCenter, text());
}

}  // namespace quorvane
