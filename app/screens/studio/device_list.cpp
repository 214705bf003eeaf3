/*
 * Shows a collapsible list of audio devices. A checkable DisclosureButton title toggles the
 * visibility of the rows widget beneath it. setDevices rewrites the title's count on every call,
 * but rebuilds the rows only when the device vector differs from the one last shown. Each row is
 * an icon, the name, and a detail line of kind and state. DisclosureButton paints its own hover
 * fill, focus ring, rotated chevron and text, with the chevron at the end of the reading
 * direction.
 */
#include "app/screens/studio/device_list.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/studio/device_choices.h"
#include "app/studio/studio_texts.h"
#include "app/ui/focus_ring.h"
#include "app/ui/glyph.h"
#include "app/ui/paragraph.h"
#include "app/ui/plain_text_label.h"
#include "app/ui/theme.h"

namespace quorvane {

namespace {

// Height the disclosure button asks for in its size hint.
constexpr int kTitleHeight = 36;
constexpr int kChevronSide = 16;
constexpr int kIconBox = 30;
constexpr int kIconSide = 18;
constexpr int kRowSpacing = 8;
constexpr qreal kDetailPointSize = 9;

// A device's icon: a microphone or a speaker on a round tile.
class DeviceIcon : public QWidget {
  public:
    // capture picks the microphone glyph over the speaker; usable picks the accent colour over
    // grey.
    DeviceIcon(bool capture, bool usable, QWidget* parent)
        : QWidget(parent), capture_(capture), usable_(usable) {
        setFixedSize(kIconBox, kIconBox);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const Theme& t = theme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(t.pageBackground);
        // The half-pixel inset keeps the antialiased circle's edge inside the widget.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        // The 18 px glyph is centred in the 30 px tile, with (30 - 18) / 2 = 6 px on each side.
        const QRectF icon((width() - kIconSide) / 2.0, (height() - kIconSide) / 2.0, kIconSide,
                          kIconSide);
        paintGlyph(painter, capture_ ? Glyph::kMicrophone : Glyph::kSpeaker, icon,
                   usable_ ? t.accent : t.secondaryText);
    }

  private:
    bool capture_;
    bool usable_;
};

QWidget* deviceRow(const AudioDevice& device, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    // AlignTop keeps the icon level with the name's first line when the name wraps.
    line->addWidget(new DeviceIcon(device.capture, device.usable(), row), 0, Qt::AlignTop);

    // Created without a parent; addLayout below puts it under the row's layout.
    auto* texts = new QVBoxLayout();
    texts->setSpacing(1);
    auto* name = new PlainTextLabel(device.name, row);
    name->setObjectName(QStringLiteral("deviceName"));
    name->setFont(themeFont(theme().bodyPointSize, QFont::DemiBold));
    name->setWordWrap(true);
    auto* detail = new PlainTextLabel(
        QString::fromUtf8(label(device)) + QStringLiteral(" · ") + deviceStateText(device), row);
    detail->setObjectName(QStringLiteral("deviceDetail"));
    detail->setFont(themeFont(kDetailPointSize));
    QPalette palette = detail->palette();
    palette.setColor(QPalette::WindowText, theme().secondaryText);
    detail->setPalette(palette);
    // Under the name, at the start of the left-to-right row, whatever the text's direction.
    detail->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    texts->addWidget(name);
    texts->addWidget(detail);
    // Stretch 1 gives the text column all the width left after the icon.
    line->addLayout(texts, 1);
    return row;
}

}  // namespace

DisclosureButton::DisclosureButton(QWidget* parent) : PaintedButton(parent) {
    setCheckable(true);
    setFont(themeFont(theme().bodyPointSize, QFont::Bold));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize DisclosureButton::sizeHint() const {
    // The width fits the text plus the chevron and 16 px of margins; the height is always the
    // title height.
    return {QFontMetrics(font()).horizontalAdvance(text()) + kChevronSide + 16, kTitleHeight};
}

void DisclosureButton::paintEvent(QPaintEvent*) {
    const Theme& t = theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The hover fill is a rounded rectangle inset by 1 px, the same shape the focus ring uses.
    if (hovered()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(t.hoverFill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    }
    if (focusRingShown()) paintFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 8);
    const bool rightToLeft = isRightToLeft();
    // The chevron sits 4 px from the end edge: the left in right-to-left, the right otherwise. At
    // width 200 in left-to-right it spans x 180..196.
    const QRectF chevron(rightToLeft ? 4 : width() - 4 - kChevronSide,
                         (height() - kChevronSide) / 2.0, kChevronSide, kChevronSide);
    // Down while open; pointing back along the line while closed.
    const qreal turn = isChecked() ? 0 : (rightToLeft ? 90 : -90);
    // Translating to the chevron's centre, rotating and translating back turns it in place;
    // save/restore keeps the rotation off the text drawn after it.
    painter.save();
    painter.translate(chevron.center());
    painter.rotate(turn);
    painter.translate(-chevron.center());
    paintGlyph(painter, Glyph::kChevron, chevron, t.secondaryText);
    painter.restore();
    // The text box keeps 6 px margins and stops 8 px short of the chevron on whichever side the
    // chevron sits.
    QRect textBox = rect().adjusted(6, 0, -6, 0);
    if (rightToLeft)
        textBox.setLeft(int(chevron.right()) + 8);
    else
        textBox.setRight(int(chevron.left()) - 8);
    painter.setPen(t.text);
    painter.setFont(font());
    // AlignLeading follows the layout direction, so the text starts at the opposite side from the
    // chevron.
    drawParagraph(painter, textBox, Qt::AlignVCenter | Qt::AlignLeading, text());
}

DeviceList::DeviceList(QWidget* parent)
    : QWidget(parent), title_(new DisclosureButton(this)), rows_(new QWidget(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(title_);
    auto* rows = new QVBoxLayout(rows_);
    rows->setContentsMargins(6, 4, 6, 4);
    rows->setSpacing(kRowSpacing);
    column->addWidget(rows_);
    // The rows start hidden to match the unchecked title; toggled then shows and hides them.
    rows_->hide();
    // Until setDevices runs, the title shows a zero count followed by the closing bracket.
    title_->setText(QString::fromUtf8(texts::kAllDevicesTitle) + QStringLiteral("0)"));
    connect(title_, &QAbstractButton::toggled, rows_, &QWidget::setVisible);
}

bool DeviceList::expanded() const {
    return title_->isChecked();
}

void DeviceList::setDevices(const std::vector<AudioDevice>& devices) {
    // The count is rewritten before the equality check, so it updates even when the rows are kept.
    title_->setText(QString::fromUtf8(texts::kAllDevicesTitle) + QString::number(devices.size()) +
                    QStringLiteral(")"));
    // An equal vector keeps the existing row widgets instead of rebuilding them.
    if (devices == shown_) return;
    shown_ = devices;
    QLayout* rows = rows_->layout();
    // takeAt only detaches an item, so each row widget and its layout item are deleted explicitly
    // until the layout is empty.
    while (QLayoutItem* item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const AudioDevice& device : devices)
        rows->addWidget(deviceRow(device, rows_));
}

}  // namespace quorvane
