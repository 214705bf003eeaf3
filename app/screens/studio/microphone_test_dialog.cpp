/*
 * Asks for confirmation before the microphone test in a modal, right-to-left dialog 420 px wide.
 * It shows a bold title, a wrapped message in the secondary colour, and cancel and start buttons.
 * Cancel rejects and start accepts, so the caller reads the outcome from the dialog's accepted or
 * rejected result. The dialog paints its own panel surface and a one-pixel border instead of
 * relying on the style's background.
 */
#include "app/screens/studio/microphone_test_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/studio/studio_texts.h"
#include "app/ui/plain_text_label.h"
#include "app/ui/text_button.h"
#include "app/ui/theme.h"

namespace quorvane {

namespace {

constexpr int kWidth = 420;
constexpr int kPadding = 24;
constexpr qreal kTitlePointSize = 14;

}  // namespace

MicrophoneTestDialog::MicrophoneTestDialog(QWidget* parent)
    : QDialog(parent),
      cancel_(new TextButton(TextButton::Kind::kQuiet, std::nullopt,
                             QString::fromUtf8(texts::kCancel))),
      start_(new TextButton(TextButton::Kind::kPrimary, std::nullopt,
                            QString::fromUtf8(texts::kStart))) {
    const QString title = QString::fromUtf8(texts::kMicrophoneTest);
    setWindowTitle(title);
    setAccessibleName(title);
    // Mirrors the layouts: the button row runs from the right, so the stretch fills the right side
    // and the buttons gather at the left, with start outermost.
    setLayoutDirection(Qt::RightToLeft);
    setModal(true);
    setFixedWidth(kWidth);

    auto* column = new QVBoxLayout(this);
    // The bottom padding is 6 px less than the other sides: 18 against 24.
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding - 6);
    column->setSpacing(14);
    auto* heading = new PlainTextLabel(title, this);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setFont(themeFont(kTitlePointSize, QFont::Bold));
    column->addWidget(heading);
    auto* message = new PlainTextLabel(QString::fromUtf8(texts::kMicrophoneTestText), this);
    message->setObjectName(QStringLiteral("dialogText"));
    message->setWordWrap(true);
    QPalette palette = message->palette();
    palette.setColor(QPalette::WindowText, theme().secondaryText);
    message->setPalette(palette);
    column->addWidget(message);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch(1);
    // Both buttons are made without a parent in the initialiser list, so the dialog takes
    // ownership of them here.
    cancel_->setParent(this);
    start_->setParent(this);
    buttons->addWidget(cancel_);
    buttons->addWidget(start_);
    // Adds 4 px on top of the 14 px spacing, so the buttons stand a little further from the
    // message.
    column->addSpacing(4);
    column->addLayout(buttons);

    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(start_, &QAbstractButton::clicked, this, &QDialog::accept);
}

void MicrophoneTestDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Fills the whole widget, then draws the border on a rectangle inset by half a pixel, so the
    // one-pixel line falls on the widget's outermost pixels.
    painter.fillRect(rect(), theme().panelSurface);
    painter.setPen(theme().border);
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace quorvane
