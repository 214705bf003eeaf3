#include "host/program/placeholder_content.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <span>
#include <string_view>

#include "channel/codec.h"
#include "channel/value.h"

namespace sound {
namespace {

// The channel's name on the app's side (the app keeps its own copy of it).
constexpr std::string_view kChannel = "games.quorvane/sound";

}  // namespace

PlaceholderContent::PlaceholderContent(BinaryMessenger& messenger, QStringList, QWidget* parent)
    : QWidget(parent), messenger_(messenger) {
    auto* trayButton = new QToolButton;
    const QString sendToTray = QStringLiteral("فرستادن به سینی ویندوز");
    trayButton->setToolTip(sendToTray);
    trayButton->setAccessibleName(sendToTray);
    trayButton->setText(QStringLiteral("▾"));
    trayButton->setAutoRaise(true);
    trayButton->setStyleSheet(QStringLiteral("color: #A5B7AC; font-size: 18px;"));
    connect(trayButton, &QToolButton::clicked, this, [this] { this->sendToTray(); });
    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 20, 24, 20);
    header->addStretch();
    header->addWidget(trayButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(header);
    layout->addStretch();

    messenger_.setMessageHandler(kChannel, [](std::span<const std::uint8_t>, BinaryReply reply) {
        reply(encodeSuccessEnvelope(Value()));
    });
}

PlaceholderContent::~PlaceholderContent() {
    dispose();
}

void PlaceholderContent::dispose() {
    if (disposed_) return;
    disposed_ = true;
    messenger_.removeMessageHandler(kChannel);
}

void PlaceholderContent::sendToTray() {
    if (disposed_) return;
    // Any failure is ignored, as the header's button does.
    messenger_.send(kChannel, encodeMethodCall("hideWindow", Value()), nullptr);
}

void PlaceholderContent::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x08, 0x0e, 0x0b));                    // page background
    painter.fillRect(QRect(0, 80, width(), 1), QColor(0x25, 0x39, 0x2d));  // divider
    QFont title = font();
    title.setPointSize(18);
    title.setWeight(QFont::Black);
    painter.setFont(title);
    painter.setPen(QColor(0xf2, 0xf7, 0xf4));
    painter.drawText(QRect(24, 0, width() - 48, 80), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("Quorvane Sound"));
}

}  // namespace sound
