#pragma once

#include <QString>
#include <stdexcept>

namespace quorvane {

// A failure of the Steam sign-in that the dialog shows as it stands.
class SteamFailure : public std::runtime_error {
  public:
    explicit SteamFailure(QString message)
        : std::runtime_error("Steam sign-in failed"), message_(std::move(message)) {}
    const QString& message() const noexcept { return message_; }

  private:
    QString message_;
};

// The message for a service answer outside 2xx; a 409 reads by the chosen segment (hasAccount:
// "حساب دارم", else "ساخت حساب").
QString steamStatusMessage(int status, bool hasAccount);

}  // namespace quorvane
