#include "app/screens/account_gate/account_gate.h"

#include <QApplication>
#include <QGridLayout>
#include <QScrollArea>
#include <QStackedLayout>
#include <utility>

#include "app/account/sound_account.h"

namespace quorvane {

AccountGate::AccountGate(sound::BinaryMessenger& messenger, std::unique_ptr<SoundAccount> account,
                         PageBuilder buildPage, std::chrono::milliseconds animation,
                         QWidget* parent)
    : QWidget(parent),
      channel_(messenger),
      account_(std::move(account)),
      buildPage_(std::move(buildPage)),
      stack_(new QStackedLayout(this)) {
    setObjectName(QStringLiteral("accountGate"));

    // The card, centred, scrolling when the window is too small for it.
    cardView_ = new QScrollArea(this);
    cardView_->setObjectName(QStringLiteral("signInView"));
    cardView_->setFrameShape(QFrame::NoFrame);
    cardView_->setFocusPolicy(Qt::NoFocus);
    cardView_->setWidgetResizable(true);
    auto* centre = new QWidget(cardView_);
    auto* grid = new QGridLayout(centre);
    grid->setContentsMargins(24, 24, 24, 24);
    card_ = new SignInCard(
        *account_, [this] { channel_.invokeIgnoringReply("openAccount"); }, animation, centre);
    card_->setObjectName(QStringLiteral("signInCard"));
    grid->addWidget(card_, 0, 0, Qt::AlignCenter);
    cardView_->setWidget(centre);
    stack_->addWidget(cardView_);

    connect(account_.get(), &SoundAccount::changed, this, &AccountGate::refresh);
    account_->restore();
    refresh();
}

AccountGate::~AccountGate() {
    dispose();
}

void AccountGate::dispose() {
    if (disposed_) return;
    disposed_ = true;
    // Quitting: the page ends now, while the channel is still open for its last calls.
    delete page_.data();
    account_->dispose();
    channel_.close();
}

void AccountGate::removePage() {
    if (!page_) return;
    QWidget* page = page_;
    page_.clear();
    stack_->removeWidget(page);
    page->hide();
    // The page may be on the call stack (its sign-out button): it goes once control is back in
    // the event loop, and its end runs then.
    page->deleteLater();
}

void AccountGate::refresh() {
    if (disposed_) return;
    card_->refresh();
    if (account_->signedIn()) {
        if (!page_ && buildPage_) {
            page_ = buildPage_(*account_);
            stack_->addWidget(page_);
        }
        if (page_ && stack_->currentWidget() != page_) {
            stack_->setCurrentWidget(page_);
            // The card's focus does not pass on to whatever control comes first in the page: a
            // page that takes the focus gets it, otherwise nothing has it.
            if (page_->focusPolicy() != Qt::NoFocus) {
                page_->setFocus(Qt::OtherFocusReason);
            } else if (QWidget* focused = QApplication::focusWidget();
                       focused && isAncestorOf(focused)) {
                focused->clearFocus();
            }
        }
        return;
    }
    removePage();
    stack_->setCurrentWidget(cardView_);
}

}  // namespace quorvane
