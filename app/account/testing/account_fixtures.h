#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "app/account/sound_account.h"
#include "app/core/timer_source.h"
#include "channel/messenger.h"

namespace quorvane::testing {

// An access token in the service's layout whose "exp" is expirySeconds (the signature is junk:
// the app never checks it).
QString accessTokenExpiringAt(std::int64_t expirySeconds);

// An account whose service address leads nowhere (a closed port on loopback): for screen tests
// that sign in with a token pair of their own.
std::unique_ptr<SoundAccount> offlineAccount(sound::BinaryMessenger& messenger,
                                             const QString& dataFolder, TimerSource& timers);

// Signs account in with a pair whose access token lasts a day, as a Steam sign-in hands it over.
// True when the account took it.
bool signInWithOwnPair(SoundAccount& account);

}  // namespace quorvane::testing
