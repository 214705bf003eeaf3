#pragma once

// Session protection on Linux: authenticated encryption (libsodium's crypto_secretbox,
// XSalsa20-Poly1305) under a per-user random key that the Secret Service keeps in the default
// collection (libsecret). The first protect makes and stores the key; unprotect only looks it up.
// Without a Secret Service (no D-Bus session, no keyring, a locked keyring that cannot be opened)
// both calls fail: nothing is ever stored in the clear. A stop cancels the call's Secret Service
// requests (one GCancellable per call), so a Secret Service that does not answer holds the calling
// thread only until its caller gives up.
//
// Blob layout: version (1 byte, kSealedVersion) | nonce (24 bytes) | MAC (16 bytes) | ciphertext.
//
// Thread: the shell's session worker thread (any one thread at a time); every call talks to the
// Secret Service over D-Bus and waits for it, up to D-Bus's own time-out (25 s a request) unless
// stopped.

#include <cstddef>
#include <string>
#include <string_view>

#include "host/platform/session_protection.h"

namespace sound::platform {

// The Secret Service schema of the program's session key.
inline constexpr std::string_view kSessionKeySchema = "games.quorvane.Sound.SessionKey";
// The first byte of every blob: the layout and the key's "version" attribute.
inline constexpr std::uint8_t kSealedVersion = 1;
// What a blob adds to the protected bytes: version, nonce and MAC.
inline constexpr std::size_t kSealedOverhead = 1 + 24 + 16;

// E_FAIL-class results of this layer, for callers that want to tell them apart.
inline constexpr HResult kNoKeyStore = static_cast<HResult>(0x80090016u);     // NTE_BAD_KEYSET
inline constexpr HResult kBadSealedData = static_cast<HResult>(0x80090005u);  // NTE_BAD_DATA

class SecretServiceProtection : public SessionProtection {
  public:
    // `schemaName` names the key's item in the Secret Service (tests use a name of their own).
    explicit SecretServiceProtection(std::string schemaName = std::string(kSessionKeySchema));

    HResult protect(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& blob,
                    std::stop_token stop) override;
    HResult unprotect(std::span<const std::uint8_t> blob, std::vector<std::uint8_t>& bytes,
                      std::stop_token stop) override;

    // Removes the key from the Secret Service; blobs made with it can no longer be opened.
    HResult forgetKey();

  private:
    std::string schemaName_;
};

}  // namespace sound::platform
