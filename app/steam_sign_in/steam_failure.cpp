/*
 * Turns a service answer's status into the Steam sign-in message to show, with the conflict text
 * picked by the chosen account segment.
 */
#include "app/steam_sign_in/steam_failure.h"

#include "app/steam_sign_in/steam_texts.h"

namespace quorvane {

QString steamStatusMessage(int status, bool hasAccount) {
    switch (status) {
        case 409:
            return QString::fromUtf8(hasAccount ? texts::kAlreadyLinked : texts::kNumberRegistered);
        case 400:
        case 401:
        case 403:
            return QString::fromUtf8(texts::kSteamDetailsRefused);
        case 429:
            return QString::fromUtf8(texts::kTooManyAttempts);
        // Every other status, 5xx included, gets the general service failure message.
        default:
            return QString::fromUtf8(texts::kSteamServiceFailed);
    }
}

}  // namespace quorvane
