#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include "channel/value.h"

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace quorvane {

class BrandMark;
class SoundAccount;

// The sign-in card, laid out right to left: the brand image, the title, then either the checking
// view (while the stored session is verified) or the sign-in form with its mobile-number and
// e-mail modes. Holds the form's own state (mode, code sent, its checks' message, the four
// fields), which survives a sign-in and a sign-out. UI thread only.
class SignInCard : public QWidget {
    Q_OBJECT
  public:
    // The Steam sign-in: resumes with the token pair it obtained, or none when cancelled or failed.
    using SteamSignIn = std::function<QCoro::Task<std::optional<sound::ValueMap>>()>;

    // account must outlive the card or be disposed first. openAccount opens the web account page
    // (its outcome is ignored). animation is the cross-fade and intro time (zero: none).
    SignInCard(SoundAccount& account, std::function<void()> openAccount,
               std::chrono::milliseconds animation, QWidget* parent = nullptr);

    // 450 wide: the card's full width, where the window allows it.
    QSize sizeHint() const override;

    // Offers the Steam button; without it the button is not shown.
    void setSteamSignIn(SteamSignIn steamSignIn);

    // Reads the account's state again.
    void refresh();

    bool phoneMode() const { return phoneMode_; }
    bool codeSent() const { return codeSent_; }
    // The message of this card's own checks, shown in preference to the account's error.
    const std::optional<QString>& localError() const { return localError_; }

    // Submits the form, as the main button and Enter in its last field do.
    QCoro::Task<> submit();

  private:
    QCoro::Task<> signInWithSteam();
    void setPhoneMode(bool phoneMode);
    void changeNumber();
    // Shows view (the checking view or the form), fading it in when animations are on.
    void showView(QWidget* view);

    QPointer<SoundAccount> account_;
    std::function<void()> openAccount_;
    SteamSignIn steamSignIn_;
    std::chrono::milliseconds animation_;

    bool phoneMode_ = true;
    bool codeSent_ = false;
    std::optional<QString> localError_;

    // Owned by the widget.
    BrandMark* brand_;
    QStackedWidget* views_;
    QWidget* checking_;
    QProgressBar* progress_;
    QWidget* form_;
    QButtonGroup* modes_;
    QPushButton* phoneModeButton_;
    QPushButton* emailModeButton_;
    QWidget* phoneRow_;
    QLineEdit* phoneField_;
    QWidget* codeRow_;
    QLineEdit* codeField_;
    QWidget* emailRow_;
    QLineEdit* emailField_;
    QWidget* passwordRow_;
    QLineEdit* passwordField_;
    QLabel* errorLine_;
    QPushButton* mainButton_;
    QPushButton* steamButton_;
    QPushButton* changeNumberLink_;
    QPushButton* webAccountLink_;
};

}  // namespace quorvane
