#pragma once

#include <chrono>

#include "channel/value.h"

// How long the studio waits for the host. The host answers on its UI thread, so a reply that
// takes longer than these means the host is stuck, not busy.
namespace quorvane::calls {

using namespace std::chrono_literals;

// Device lists, engine start and stop, settings, Windows pages: synchronous work on the host.
inline constexpr std::chrono::milliseconds kHostTimeout = 10s;
// A "status" reply. Generous: a slow reply only delays the meter, while a missing one stops the
// playback with "the connection to the sound engine was lost".
inline constexpr std::chrono::milliseconds kStatusTimeout = 15s;
// A "gameRadar" reply; a missing one counts as a failed poll.
inline constexpr std::chrono::milliseconds kRadarTimeout = 5s;

// The argument of a call that takes none.
//
// What a coroutine builds inside a co_await expression: never a lambda (GCC 12 destroys it twice)
// nor a braced list (GCC 12 refuses it); both are made in a statement of their own and passed by
// name. Other temporaries are fine (app_coroutine_test).
inline const sound::Value kNoArguments;

}  // namespace quorvane::calls
