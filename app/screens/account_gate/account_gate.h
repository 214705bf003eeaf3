#pragma once

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>

#include "app/core/method_channel.h"
#include "app/screens/account_gate/sign_in_card.h"
#include "channel/messenger.h"

class QScrollArea;
class QStackedLayout;

namespace quorvane {

class SoundAccount;

// The app's first screen, which stays its root: the sign-in card while nobody is signed in (the
// checking view while the stored session is verified), and the page built for the signed-in
// account for as long as the account holds an access token. Rebuilds on every change of the
// account; when the account signs out the page is removed (its end stops the sound) and the card
// comes back with its fields as they were. UI thread only.
class AccountGate : public QWidget {
    Q_OBJECT
  public:
    // Makes the page shown after sign-in, for that account; the gate takes ownership.
    using PageBuilder = std::function<QWidget*(SoundAccount& account)>;

    // Owns account and starts its restore at once. messenger is the app's end of the channel
    // (for "openAccount"); it must outlive the gate unless dispose() has run. animation is the
    // card's animation time (zero when the system asks for reduced motion).
    AccountGate(sound::BinaryMessenger& messenger, std::unique_ptr<SoundAccount> account,
                PageBuilder buildPage, std::chrono::milliseconds animation,
                QWidget* parent = nullptr);
    // Removes the page, then disposes the account.
    ~AccountGate() override;

    // Removes the page (its end saves the settings and stops the sound), then disposes the
    // account and closes the channel; afterwards nothing is sent.
    void dispose();

    SoundAccount& account() const { return *account_; }
    SignInCard& card() const { return *card_; }
    // The page while one is shown.
    QWidget* page() const { return page_; }

  private:
    // Shows what the account's state asks for.
    void refresh();
    void removePage();

    MethodChannel channel_;
    std::unique_ptr<SoundAccount> account_;
    PageBuilder buildPage_;
    QStackedLayout* stack_;  // owned by the widget
    QScrollArea* cardView_;  // owned by the widget
    SignInCard* card_;       // owned by the widget
    QPointer<QWidget> page_;
    bool disposed_ = false;
};

}  // namespace quorvane
