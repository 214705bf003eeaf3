#pragma once

// Protection of the stored account session with a key that only the current user can use.
// Windows: the data-protection API in the user's scope. Linux: a per-user random key kept in the
// Secret Service and authenticated encryption; without a Secret Service both calls fail (there is
// no plain-text fallback). Fake: a reversible transform for tests.
//
// Thread: one call at a time, on a thread that may wait: a call lasts as long as the key store
// takes to answer (a keyring waiting on its unlock prompt takes as long as the user), so the shell
// makes these calls on its own worker thread, never on the UI thread. `stop` may be requested from
// any other thread while a call runs: where the platform can, the call then gives up and fails
// with kCancelled (Linux cancels its Secret Service requests; the Windows calls cannot be
// cancelled and run to their end).

#include <cstdint>
#include <memory>
#include <span>
#include <stop_token>
#include <vector>

#include "host/base/errors.h"

namespace sound::platform {

class SessionProtection {
  public:
    virtual ~SessionProtection() = default;
    // Seals `bytes` into `blob`, a result only this user can open. A failure leaves `blob` empty.
    virtual HResult protect(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& blob,
                            std::stop_token stop) = 0;
    // Opens a blob made by protect() for this user into `bytes`. A blob of another user or key, or
    // any other bytes, fail and leave `bytes` empty.
    virtual HResult unprotect(std::span<const std::uint8_t> blob, std::vector<std::uint8_t>& bytes,
                              std::stop_token stop) = 0;
};

// The platform's session protection (the only place that chooses a platform).
std::unique_ptr<SessionProtection> createSessionProtection();

}  // namespace sound::platform
