#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "app/account/service_client.h"
#include "app/core/method_channel.h"
#include "app/core/sound_data.h"
#include "app/core/timer_source.h"
#include "channel/messenger.h"
#include "channel/value.h"

namespace quorvane {

// The details of one sign-in: a mobile number with its SMS code, or an e-mail with its password.
// The number wins when both are given.
struct SignInDetails {
    std::optional<QString> phone = std::nullopt;
    std::optional<QString> code = std::nullopt;
    std::optional<QString> email = std::nullopt;
    std::optional<QString> password = std::nullopt;
};

// The user's sign-in with the account service. Keeps the short-lived access token in memory
// only, renews the pair with the refresh token 30 s before the access token expires, and stores
// the refresh token alone, sealed by the host's "protectSession", as account.dpapi in the data
// folder. No token, code, password or sealed byte is ever logged.
//
// UI thread only. Operations are coroutines that interleave only where they await; each checks
// after every await that the object still lives and is not disposed, and a continuation that
// would change the session first checks that the refresh token is still the one it started with,
// so a sign-out or a newer sign-in during a request wins. At most one sign-in step runs at a time.
//
// State the screens read: signedIn() (an access token is held), restoring(), busy(), error();
// changed() tells them to read it again.
class SoundAccount : public QObject {
    Q_OBJECT
  public:
    // messenger is the app's end of the channel (for the session's protection); it must outlive
    // this object unless dispose() has run. Files live in dataFolder; the renewal timer comes from
    // timers, which must outlive this.
    explicit SoundAccount(sound::BinaryMessenger& messenger, QString dataFolder = soundData(),
                          ServiceEndpoint service = defaultServiceEndpoint(),
                          TimerSource& timers = eventLoopTimers(), QObject* parent = nullptr);
    ~SoundAccount() override;

    // Loads the stored session and renews it; clears restoring() at the end in every case.
    QCoro::Task<> restore();
    // Asks the service to send an SMS code to phone. A sign-in step.
    QCoro::Task<bool> sendCode(QString phone);
    // Verifies the code (when a phone is given) or the password and takes the pair answered.
    // A sign-in step.
    QCoro::Task<bool> signIn(SignInDetails details);
    // Takes a token pair that the Steam sign-in obtained ("accessToken", "refreshToken").
    // A sign-in step.
    QCoro::Task<bool> signInWithSteam(sound::ValueMap tokens);
    // Forgets the session here first (and its file), then tells the service, ignoring failures.
    QCoro::Task<> signOut();
    // Records this installation with the service, once per sign-in, when the user shares usage
    // (the studio's setting); failures are silent and leave it to a later call.
    QCoro::Task<> recordInstall(bool shareUsage);
    // Ends everything at once: no timer, open requests aborted, nothing stored or notified later.
    void dispose();

    bool signedIn() const { return accessToken_.has_value(); }
    bool restoring() const { return restoring_; }
    bool busy() const { return busy_; }
    bool disposed() const { return disposed_; }
    // The last message for the sign-in screen.
    const std::optional<QString>& error() const { return error_; }
    // The access token while signed in: for requests of this program to the service only.
    const std::optional<QString>& accessToken() const { return accessToken_; }
    const QString& dataFolder() const { return dataFolder_; }

  signals:
    // The state the screens show changed.
    void changed();

  private:
    enum class Pair { kSignIn, kRenewal };
    // How storing a refresh token ended: in the file, given up for a newer token (or disposal),
    // or failed (the host could not seal it, or the file could not be written).
    enum class Stored { kStored, kSuperseded, kFailed };

    // The frame of every sign-in step: false at once while busy or disposed, else sets busy and
    // clears the error.
    bool beginAction();
    // Ends the step: the failure (if any) becomes the error text by kind and status; clears busy.
    // True when the step succeeded and the object is not disposed.
    bool endAction(std::exception_ptr failure);

    // Takes a token pair: checks it, keeps and stores the refresh token, holds the access token
    // and schedules the renewal. Raises on a malformed pair or an expired access token.
    QCoro::Task<> accept(sound::Value answer, Pair kind);
    // Seals refresh and writes it as account.dpapi; a failure leaves the file as it was.
    QCoro::Task<Stored> store(QString refresh);
    QCoro::Task<> renew();
    void retry();
    void scheduleRenewal(std::chrono::milliseconds delay);
    void clear();
    void notify();

    MethodChannel channel_;
    QString dataFolder_;
    ServiceClient client_;
    TimerSource& timers_;
    std::unique_ptr<Timer> renewalTimer_;

    std::optional<QString> accessToken_;
    std::optional<QString> refreshToken_;
    bool restoring_ = true;
    bool busy_ = false;
    bool disposed_ = false;
    bool installRecorded_ = false;
    std::optional<QString> error_;
};

}  // namespace quorvane
