/*
 * Builds the header row from the start: logo, title, a stretch, then the tray button, and lets
 * callers put further window actions into the same row. A click on the tray button is re-emitted
 * as sendToTrayRequested.
 */
#include "app/screens/studio/app_header.h"

#include "app/ui/plain_text_label.h"
#include "app/ui/rounded_image.h"
#include "app/ui/theme.h"

namespace quorvane {

AppHeader::AppHeader(QWidget* parent)
    : QWidget(parent),
      row_(new QHBoxLayout(this)),
      trayButton_(new IconButton(IconButton::Glyph::kSendToTray,
                                 QStringLiteral("فرستادن به سینی ویندوز"), this)) {
    const Theme& t = theme();
    row_->setContentsMargins(t.headerHorizontalMargin, t.headerVerticalMargin,
                             t.headerHorizontalMargin, t.headerVerticalMargin);
    row_->setSpacing(t.headerSpacing);

    auto* logo = new RoundedImage(QStringLiteral(":/quorvane/brand/sound.png"), t.logoSize,
                                  t.logoCornerRadius, this);
    logo->setObjectName(QStringLiteral("logo"));
    logo->setAccessibleName(QStringLiteral("Quorvane Sound"));
    row_->addWidget(logo);

    auto* title = new PlainTextLabel(QStringLiteral("Quorvane Sound"), this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(themeFont(t.titlePointSize, QFont::Black));
    row_->addWidget(title);
    // The stretch pushes the tray button and every action added later to the far end of the row.
    row_->addStretch(1);

    trayButton_->setObjectName(QStringLiteral("sendToTray"));
    // A signal-to-signal connection: the click is forwarded with no handling here.
    connect(trayButton_, &QAbstractButton::clicked, this, &AppHeader::sendToTrayRequested);
    row_->addWidget(trayButton_);
}

void AppHeader::addWindowAction(QAbstractButton* button) {
    // Reparenting makes the header own the button, so it is deleted with the header.
    button->setParent(this);
    row_->addWidget(button);
}

void AppHeader::insertWindowAction(QAbstractButton* button, QAbstractButton* before) {
    button->setParent(this);
    const int index = row_->indexOf(before);
    // If before is not in the row, indexOf gives -1, so the button is appended at the end as
    // addWindowAction would do.
    row_->insertWidget(index < 0 ? row_->count() : index, button);
}

}  // namespace quorvane
