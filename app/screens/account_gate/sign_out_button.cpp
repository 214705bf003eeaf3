/*
 * Builds the sign-out confirmation dialog and the header button that opens it. The button keeps at
 * most one dialog, parented to its top-level window and deleted when closed; dialog_ is a
 * QPointer, so it turns null once that dialog is gone and ask() can open a new one. The dialog's
 * accept is routed back through a lambda owned by the button, which signs out only while the
 * account still exists and the button is visible.
 */
#include "app/screens/account_gate/sign_out_button.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/account/account_texts.h"
#include "app/account/sound_account.h"
#include "app/ui/plain_text_label.h"
#include "app/ui/theme.h"

namespace quorvane {

SignOutDialog::SignOutDialog(QWidget* parent) : QDialog(parent) {
    const Theme& t = theme();
    setObjectName(QStringLiteral("signOutDialog"));
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(QString::fromUtf8(texts::kSignOutTitle));
    setModal(true);
    // The six arguments fill the style sheet from the theme: %2, the text colour, serves both as
    // back's text and as every button's focus border, and confirm is filled with the error colour.
    setStyleSheet(QStringLiteral("QDialog { background: %1; }"
                                 "QPushButton { border-radius: 12px; padding: 8px 20px; }"
                                 "QPushButton#back { background: transparent; color: %2;"
                                 " border: 1px solid %3; }"
                                 "QPushButton#back:hover { background: %4; }"
                                 "QPushButton#confirm { background: %5; color: %6; border: none; }"
                                 "QPushButton:focus { border: 2px solid %2; }")
                      .arg(t.panelSurface.name(), t.text.name(), t.border.name(),
                           t.hoverFill.name(), t.errorText.name(), t.pageBackground.name()));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 24, 28, 22);
    column->setSpacing(12);
    auto* title = new PlainTextLabel(QString::fromUtf8(texts::kSignOutTitle), this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(themeFont(14, QFont::Bold));
    column->addWidget(title);
    auto* message = new PlainTextLabel(QString::fromUtf8(texts::kSignOutText), this);
    message->setObjectName(QStringLiteral("message"));
    message->setWordWrap(true);
    // Only the message takes the secondary text colour; the title keeps the palette's default.
    QPalette palette = message->palette();
    palette.setColor(QPalette::WindowText, t.secondaryText);
    message->setPalette(palette);
    column->addWidget(message);
    column->addSpacing(8);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* back = new QPushButton(QString::fromUtf8(texts::kBack), this);
    back->setObjectName(QStringLiteral("back"));
    auto* confirm = new QPushButton(QString::fromUtf8(texts::kSignOut), this);
    confirm->setObjectName(QStringLiteral("confirm"));
    // In a right-to-left row the first button sits on the right: the safe choice comes first.
    buttons->addStretch(1);
    buttons->addWidget(back);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    // Being the default button, back is what Enter presses, so Enter cancels rather than signs
    // out.
    back->setDefault(true);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumWidth(380);
}

SignOutButton::SignOutButton(SoundAccount& account, QWidget* parent)
    : IconButton(Glyph::kSignOut, QString::fromUtf8(texts::kSignOutTooltip), parent),
      account_(&account) {
    setObjectName(QStringLiteral("signOut"));
    connect(this, &IconButton::clicked, this, &SignOutButton::ask);
}

SignOutButton::~SignOutButton() {
    // The dialog is parented to the window, not to this button, so without this it would stay open
    // after the button is destroyed; closing it also deletes it through WA_DeleteOnClose.
    if (dialog_) dialog_->close();
}

void SignOutButton::ask() {
    // A click while the dialog is open is ignored.
    if (dialog_) return;
    dialog_ = new SignOutDialog(window());
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog's answer comes back through this button: when the page (and with it the button)
    // has gone meanwhile, the connection is gone too and consent does nothing.
    connect(dialog_, &QDialog::accepted, this, [this] {
        // account_ is a QPointer, so a deleted account leaves it null and nothing is called.
        if (account_ && isVisible()) account_->signOut();
    });
    // open() returns at once, so ask() ends before the user answers; the answer arrives only
    // through the signals connected above.
    dialog_->open();
}

}  // namespace quorvane
