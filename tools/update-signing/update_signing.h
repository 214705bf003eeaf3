#pragma once

// The maker's side of update manifests: an Ed25519 signing key read from its PEM file, the
// installer's SHA-256 digest and the signed manifest for an installer, version and origin.
// Standard library and libsodium only. Used by quorvane-sign-update and the development service.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "update_manifest/sound_manifest.h"

namespace quorvane::signing {

struct SigningKey {
    std::array<std::uint8_t, 64> secret{};  // libsodium's seed-and-public-key form
    std::array<std::uint8_t, 32> publicKey{};

    ~SigningKey();  // wipes the secret
};

// The key of a PEM "PRIVATE KEY" file holding an Ed25519 key (as openssl genpkey writes it);
// none, with the reason in error, otherwise.
std::optional<SigningKey> readSigningKey(const std::string& path, std::string* error);

// The public key as base64 (44 characters).
std::string publicKeyText(const SigningKey& key);

// Ed25519 signature of the signing bytes, as base64 (88 characters).
std::string signFields(const SigningKey& key, std::string_view prefix, std::string_view version,
                       std::string_view sha256, std::int64_t size);

// The SHA-256 digest of bytes as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

// The signed manifest of an installer's bytes for version under origin.
SoundManifest signedManifest(const SigningKey& key, std::string_view prefix,
                             const FeedOrigin& origin, std::string_view version,
                             std::string_view installer);

}  // namespace quorvane::signing
