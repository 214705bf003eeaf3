/*
 * Paints a checkable button as a title over a subtitle beside a sliding toggle. Any change of the
 * check, by the user or by setChecked, reaches checkStateSet, which calls slideKnob. animateTo
 * drives knob_ through slide_ from where it is toward 0 or 1, and both the animation's
 * valueChanged handler and animateTo's callback store knob_ and repaint. paintEvent reads only
 * knob_, so the track colour, the knob position and its colour follow each frame.
 */
#include "app/ui/switch.h"

#include <QPainter>

#include "app/ui/focus_ring.h"
#include "app/ui/motion.h"
#include "app/ui/paragraph.h"
#include "app/ui/theme.h"

namespace quorvane {

namespace {

// The fixed height both size hints report. The title box (y 8 to 30) and the subtitle box (31 to
// 51) fit inside it.
constexpr int kHeight = 60;
constexpr qreal kTrackWidth = 44;
constexpr qreal kTrackHeight = 24;
constexpr qreal kKnobInset = 3;

}  // namespace

Switch::Switch(const QString& title, const QString& subtitle, QWidget* parent)
    : PaintedButton(parent), subtitle_(subtitle) {
    setText(title);
    setAccessibleDescription(subtitle);
    setCheckable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    slide_.setDuration(0);
    // Each animation frame stores the knob position and repaints.
    connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        knob_ = value.toReal();
        update();
    });
}

void Switch::setSubtitle(const QString& subtitle) {
    // An unchanged subtitle skips the repaint and the accessible description update.
    if (subtitle == subtitle_) return;
    subtitle_ = subtitle;
    setAccessibleDescription(subtitle);
    update();
}

void Switch::setAnimationDuration(int milliseconds) {
    slide_.setDuration(milliseconds);
}

QSize Switch::sizeHint() const {
    return {240, kHeight};
}

QSize Switch::minimumSizeHint() const {
    return {140, kHeight};
}

// QAbstractButton calls this hook whenever the check state is set, by code as well as by a click,
// so the knob follows both.
void Switch::checkStateSet() {
    slideKnob();
}

void Switch::slideKnob() {
    animateTo(slide_, *this, knob_, isChecked() ? 1.0 : 0.0, [this](qreal knob) {
        knob_ = knob;
        update();
    });
}

void Switch::paintEvent(QPaintEvent*) {
    const Theme& t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;

    // The toggle at the end, centred on the two text lines.
    const qreal trackX = rtl ? 2 : width() - kTrackWidth - 2;
    const QRectF track(trackX, (height() - kTrackHeight) / 2.0, kTrackWidth, kTrackHeight);
    const qreal radius = kTrackHeight / 2;
    // Mirrors the knob for right to left. The track sits at the left there (trackX 2), and "on"
    // (knob_ 1) puts the knob at amount 0, its left end.
    const qreal amount = rtl ? 1.0 - knob_ : knob_;
    // The track fades from border to accent as the knob travels. A disabled switch keeps the
    // border colour.
    const QColor trackFill = isEnabled() ? blend(t.border, t.accent, knob_) : t.border;
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackFill);
    painter.drawRoundedRect(track, radius, radius);
    const qreal knobSize = kTrackHeight - 2 * kKnobInset;
    // The knob is 24 - 6 = 18 px and can travel 44 - 6 - 18 = 20 px. Halfway (0.5) puts it at
    // track.left() + 3 + 10.
    const qreal knobX =
        track.left() + kKnobInset + amount * (kTrackWidth - 2 * kKnobInset - knobSize);
    // The knob's colour flips once it is past halfway.
    painter.setBrush(knob_ > 0.5 ? t.pageBackground : t.text);
    painter.drawEllipse(QRectF(knobX, track.top() + kKnobInset, knobSize, knobSize));
    if (focusRingShown()) paintFocusRing(painter, track.adjusted(-3, -3, 3, 3), radius + 3);

    // The title over the subtitle, at the start.
    const QRectF text = rtl ? QRectF(kTrackWidth + 14, 0, width() - kTrackWidth - 16, height())
                            : QRectF(0, 0, width() - kTrackWidth - 16, height());
    const Qt::Alignment start = rtl ? Qt::AlignRight : Qt::AlignLeft;
    painter.setFont(themeFont(t.bodyPointSize, QFont::Medium));
    painter.setPen(isEnabled() ? t.text : t.secondaryText);
    const QRectF titleBox(text.left(), 8, text.width(), 22);
    // The title is cut with an ellipsis at the box width so it never runs under the toggle.
    drawParagraph(painter, titleBox, start | Qt::AlignVCenter,
                  painter.fontMetrics().elidedText(this->text(), Qt::ElideRight,
                                                   static_cast<int>(titleBox.width())));
    painter.setFont(themeFont(t.smallPointSize));
    painter.setPen(t.secondaryText);
    const QRectF subtitleBox(text.left(), 31, text.width(), 20);
    drawParagraph(painter, subtitleBox, start | Qt::AlignVCenter,
                  painter.fontMetrics().elidedText(subtitle_, Qt::ElideRight,
                                                   static_cast<int>(subtitleBox.width())));
}

}  // namespace quorvane
