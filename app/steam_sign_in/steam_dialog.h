#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/account/service_client.h"
#include "app/steam_sign_in/one_shot.h"
#include "channel/value.h"

class QButtonGroup;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace quorvane {

class PlainTextLabel;
class SteamListener;
class TextButton;

// Where the Steam sign-in goes and how long it waits.
struct SteamAuthOptions {
    ServiceEndpoint endpoint = defaultServiceEndpoint();
    ServiceTimeouts timeouts{std::chrono::seconds(12), std::chrono::seconds(12),
                             std::chrono::seconds(12)};
    // Opens the service's Steam login page outside the program; none: the default browser.
    std::function<bool(const QUrl&)> openBrowser;
    // How long the browser has to come back.
    std::chrono::milliseconds wait = std::chrono::seconds(300);
};

// The Steam sign-in dialog, right to left, 400 px of content. On creation it starts the browser
// step: a loopback listener, the service's Steam login page in the browser with the listener's
// port and a challenge, and the wait for the browser's return. A linked Steam account is exchanged
// for the service's tokens with the verifier behind the challenge; one not yet linked leads to the
// account step, which makes a new account for a mobile number or links an existing one, confirmed
// by SMS code. The dialog closes with the token answer (accepted) or without one (rejected).
// Closing it for any reason ends its wait, its listener and its requests at once. UI thread only.
class SteamDialog : public QDialog {
    Q_OBJECT
  public:
    explicit SteamDialog(SteamAuthOptions options, QWidget* parent = nullptr);
    ~SteamDialog() override;

    // Resumes with the token answer when the dialog closes, or none when it closes without one or
    // is deleted.
    OneShot<std::optional<sound::ValueMap>>& closing() { return closing_; }

    // The account step's main button and Enter in its fields: asks for an SMS code, then links
    // or registers with it. Only while not busy and the Steam sign-in still needs an account.
    QCoro::Task<> submit();

    bool busy() const { return busy_; }
    bool accountStep() const { return linkCode_.has_value(); }
    bool hasAccount() const { return hasAccount_; }
    const std::optional<QString>& codeSentTo() const { return codeSentTo_; }
    const std::optional<QString>& error() const { return error_; }
    // The listener's port while the browser step waits, else 0.
    quint16 listenerPort() const;

    QLineEdit* phoneField() const { return phoneField_; }
    QLineEdit* codeField() const { return codeField_; }
    QPushButton* createAccountSegment() const { return createSegment_; }
    QPushButton* haveAccountSegment() const { return haveSegment_; }
    QPushButton* changeNumberLink() const { return changeNumber_; }
    TextButton* mainButton() const { return main_; }
    TextButton* closeButton() const { return close_; }

  protected:
    void done(int result) override;

  private:
    QCoro::Task<> browserLogin();
    // The dialog's requests: the service's answer, or SteamFailure with the status's message.
    QCoro::Task<sound::ValueMap> post(QString path, sound::ValueMap body,
                                      std::optional<QString> access = std::nullopt);
    void finish(sound::ValueMap tokens);
    // Ends the dialog's work and hands result to whoever waits for it to close; once only.
    void dispose(std::optional<sound::ValueMap> result);
    void chooseAccount(bool hasAccount);
    void changeNumber();
    void closeListener();
    void refresh();

    SteamAuthOptions options_;
    std::unique_ptr<ServiceClient> client_;
    std::unique_ptr<SteamListener> listener_;
    OneShot<std::optional<sound::ValueMap>> callback_;  // the browser's return
    OneShot<std::optional<sound::ValueMap>> closing_;
    std::optional<sound::ValueMap> result_;

    std::optional<QString> linkCode_;
    std::optional<QString> codeSentTo_;
    std::optional<QString> error_;
    bool busy_ = true;
    bool hasAccount_ = false;
    bool disposed_ = false;  // set first on the way out: no continuation touches the dialog then

    // Owned by the widget.
    PlainTextLabel* browserText_;
    QWidget* accountForm_;
    QButtonGroup* segments_;
    QPushButton* createSegment_;
    QPushButton* haveSegment_;
    QWidget* codeRow_;
    QLineEdit* phoneField_;
    QLineEdit* codeField_;
    QPushButton* changeNumber_;
    QProgressBar* progress_;
    PlainTextLabel* errorLine_;
    TextButton* close_;
    TextButton* main_;
};

}  // namespace quorvane
