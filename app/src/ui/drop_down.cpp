#include "app/src/ui/drop_down.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "app/src/ui/focus_ring.h"
#include "app/src/ui/theme.h"

namespace quorvane {

namespace {

constexpr int kHeight = 38;
constexpr int kPadding = 14;
constexpr int kChevron = 10;

}  // namespace

DropDown::DropDown(QWidget* parent) : QComboBox(parent) {
    const Theme& t = theme();
    setFont(themeFont(t.bodyPointSize, QFont::Medium));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    QPalette list = view()->palette();
    list.setColor(QPalette::Base, t.panelSurface);
    list.setColor(QPalette::Text, t.text);
    list.setColor(QPalette::Highlight, t.hoverFill);
    list.setColor(QPalette::HighlightedText, t.accent);
    view()->setPalette(list);
}

QSize DropDown::sizeHint() const {
    const QFontMetrics metrics(font());
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    return {widest + 3 * kPadding + kChevron, kHeight};
}

QSize DropDown::minimumSizeHint() const {
    return sizeHint();
}

void DropDown::focusInEvent(QFocusEvent* event) {
    focusRing_ = showsFocusRing(event->reason());
    QComboBox::focusInEvent(event);
}

void DropDown::focusOutEvent(QFocusEvent* event) {
    focusRing_ = false;
    QComboBox::focusOutEvent(event);
}

void DropDown::paintEvent(QPaintEvent*) {
    const Theme& t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = t.controlCornerRadius;
    painter.setBrush(underMouse() ? t.hoverFill : t.pageBackground);
    painter.setPen(QPen(hasFocus() ? t.accent : t.border, 1));
    painter.drawRoundedRect(box, radius, radius);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal chevronX = rtl ? kPadding : width() - kPadding - kChevron;
    const qreal midY = height() / 2.0;
    QPainterPath chevron;
    chevron.moveTo(chevronX, midY - kChevron / 4.0);
    chevron.lineTo(chevronX + kChevron / 2.0, midY + kChevron / 4.0);
    chevron.lineTo(chevronX + kChevron, midY - kChevron / 4.0);
    painter.setPen(QPen(t.secondaryText, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(chevron);

    const int textWidth = width() - 3 * kPadding - kChevron;
    const QRect text(rtl ? 2 * kPadding + kChevron : kPadding, 0, textWidth, height());
    painter.setPen(isEnabled() ? t.text : t.secondaryText);
    painter.drawText(text,
                     Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                     QFontMetrics(font()).elidedText(currentText(), Qt::ElideRight, textWidth));
    if (focusRing_) paintFocusRing(painter, box.adjusted(-2, -2, 2, 2), radius + 2);
}

}  // namespace quorvane
