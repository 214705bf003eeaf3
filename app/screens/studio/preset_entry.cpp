/*
 * Sizes and paints one preset entry. The constructor copies the preset and creates the delete
 * button only for saved presets, forwarding its clicks as removeRequested. sizeHint measures the
 * name, capped at kMaxNameWidth, plus the check, gaps, padding and button. resizeEvent pins the
 * delete button at the end edge. paintEvent draws the frame, check mark and elided name, blending
 * each by the base class's currentAmount() as the entry becomes current. Compact mode changes only
 * the horizontal size policy and the minimum size.
 */
#include "app/screens/studio/preset_entry.h"

#include <QFontMetrics>
#include <QPainter>

#include "app/screens/studio/panel_texts.h"
#include "app/ui/focus_ring.h"
#include "app/ui/motion.h"
#include "app/ui/panel_icon_button.h"
#include "app/ui/theme.h"

namespace quorvane {

namespace {

constexpr qreal kCornerRadius = 10;
constexpr int kPadding = 12;
constexpr int kCheck = 14;
constexpr int kGap = 6;
constexpr int kDeleteSize = 24;
const QColor kCurrentFill = QColor::fromRgba(0xFF123722);
const QColor kCurrentFrame = QColor::fromRgba(0xFF286640);

QFont nameFont() {
    return themeFont(theme().bodyPointSize, QFont::DemiBold);
}

}  // namespace

PresetEntry::PresetEntry(const Profile& preset, bool saved, QWidget* parent)
    : SelectableButton(parent), preset_(preset) {
    setText(preset.name());
    setToolTip(preset.name());
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    // Starts every entry in full-width mode: expanding horizontally, with the small minimum width.
    setCompact(false);
    if (saved) {
        deleteButton_ = new PanelIconButton(Glyph::kClose, QString::fromUtf8(texts::kDeletePreset),
                                            kDeleteSize, theme().secondaryText, this);
        connect(deleteButton_, &QAbstractButton::clicked, this, &PresetEntry::removeRequested);
    }
}

void PresetEntry::setCompact(bool compact) {
    compact_ = compact;
    setSizePolicy(compact ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    updateGeometry();
}

QSize PresetEntry::sizeHint() const {
    const int name =
        std::min(kMaxNameWidth, QFontMetrics(nameFont()).horizontalAdvance(preset_.name()) + 1);
    // Example for a 100 px name (101 after the extra pixel) with a delete button:
    // 12+14+6+101+30+12−6 = 169. Without a button it is 12+14+6+101+12 = 145, so the button adds
    // net 24 px.
    const int width = kPadding + kCheck + kGap + name + (deleteButton_ ? kGap + kDeleteSize : 0) +
                      kPadding - (deleteButton_ ? kGap : 0);
    return {width, kHeight};
}

QSize PresetEntry::minimumSizeHint() const {
    // Compact entries never shrink below their content. Full-width ones may shrink to 24+14+40 =
    // 78 px, and the name is elided to fit.
    return compact_ ? sizeHint() : QSize(kPadding * 2 + kCheck + 40, kHeight);
}

void PresetEntry::resizeEvent(QResizeEvent* event) {
    SelectableButton::resizeEvent(event);
    if (!deleteButton_) return;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Puts the button's outer edge 6 px from the widget's edge. In RTL x is 12−6 = 6. Otherwise x
    // is width−12+6−24 = width−30, so the button ends at width−6.
    const int x = rtl ? kPadding - kGap : width() - kPadding + kGap - kDeleteSize;
    // Centred vertically: (36−24)/2 = 6 px from the top.
    deleteButton_->move(x, (height() - kDeleteSize) / 2);
}

void PresetEntry::paintEvent(QPaintEvent*) {
    const Theme& t = theme();
    const qreal amount = currentAmount();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = kCurrentFill;
    // The green fill's alpha follows the current amount so it fades in. While hovered and less
    // than halfway current, the hover fill replaces it.
    fill.setAlphaF(amount);
    if (hovered() && amount < 0.5) fill = t.hoverFill;
    painter.setBrush(fill);
    painter.setPen(QPen(blend(t.border, kCurrentFrame, amount), 1));
    painter.drawRoundedRect(box, kCornerRadius, kCornerRadius);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int checkX = rtl ? width() - kPadding - kCheck : kPadding;
    // The check is drawn only once the amount is above zero, with its alpha equal to the amount.
    if (amount > 0) {
        QColor ink = t.accent;
        ink.setAlphaF(amount);
        paintGlyph(painter, Glyph::kCheck,
                   QRectF(checkX, (height() - kCheck) / 2.0, kCheck, kCheck), ink);
    }
    const int nameStart = kPadding + kCheck + kGap;
    // The name keeps clear of the end padding plus the whole delete button: 36 px with a button,
    // 12 px without.
    const int nameEnd = deleteButton_ ? kPadding + kDeleteSize : kPadding;
    // Example: at 200 px wide with a button, 200−32−36 = 132 px, under the 155 px cap.
    const int nameWidth = std::min(kMaxNameWidth, width() - nameStart - nameEnd);
    const QRect name = rtl ? QRect(width() - nameStart - nameWidth, 0, nameWidth, height())
                           : QRect(nameStart, 0, nameWidth, height());
    painter.setFont(nameFont());
    painter.setPen(blend(t.text, t.accent, amount));
    painter.drawText(
        name, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
        QFontMetrics(nameFont()).elidedText(preset_.name(), Qt::ElideRight, nameWidth));
    // The focus ring sits one pixel inside the frame, with its radius reduced by one so the curves
    // stay parallel.
    if (focusRingShown()) paintFocusRing(painter, box.adjusted(1, 1, -1, -1), kCornerRadius - 1);
}

}  // namespace quorvane
