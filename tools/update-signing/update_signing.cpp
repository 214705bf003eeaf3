#include "tools/update-signing/update_signing.h"

#include <sodium.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace quorvane::signing {
namespace {

// PKCS #8 of an Ed25519 key: this fixed header, then the 32-byte seed.
constexpr std::array<std::uint8_t, 16> kPkcs8Header = {
    0x30, 0x2e, 0x02, 0x01, 0x00, 0x30, 0x05, 0x06, 0x03, 0x2b, 0x65, 0x70, 0x04, 0x22, 0x04, 0x20};

}  // namespace

SigningKey::~SigningKey() {
    sodium_memzero(secret.data(), secret.size());
}

std::optional<SigningKey> readSigningKey(const std::string& path, std::string* error) {
    if (sodium_init() < 0) {
        *error = "libsodium did not start";
        return std::nullopt;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = "cannot read " + path;
        return std::nullopt;
    }
    std::string body;
    std::string line;
    bool inside = false;
    while (std::getline(file, line)) {
        if (line == "-----BEGIN PRIVATE KEY-----") {
            inside = true;
        } else if (line == "-----END PRIVATE KEY-----") {
            break;
        } else if (inside) {
            body += line;
        }
    }
    auto der = decodeBase64(body);
    if (!der || der->size() != kPkcs8Header.size() + 32 ||
        !std::equal(kPkcs8Header.begin(), kPkcs8Header.end(), der->begin())) {
        *error = path + " does not hold an Ed25519 private key in PEM";
        return std::nullopt;
    }
    SigningKey key;
    crypto_sign_seed_keypair(key.publicKey.data(), key.secret.data(),
                             der->data() + kPkcs8Header.size());
    sodium_memzero(der->data(), der->size());
    return key;
}

std::string publicKeyText(const SigningKey& key) {
    return encodeBase64(key.publicKey.data(), key.publicKey.size());
}

std::string signFields(const SigningKey& key, std::string_view prefix, std::string_view version,
                       std::string_view sha256, std::int64_t size) {
    const std::string message = signingBytes(prefix, version, sha256, size);
    std::array<std::uint8_t, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         key.secret.data());
    return encodeBase64(signature.data(), signature.size());
}

std::string sha256Hex(std::string_view bytes) {
    std::array<std::uint8_t, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t byte : digest) {
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    }
    return out;
}

SoundManifest signedManifest(const SigningKey& key, std::string_view prefix,
                             const FeedOrigin& origin, std::string_view version,
                             std::string_view installer) {
    SoundManifest manifest;
    manifest.version = std::string(version);
    manifest.sha256 = sha256Hex(installer);
    manifest.size = static_cast<std::int64_t>(installer.size());
    manifest.signature = signFields(key, prefix, manifest.version, manifest.sha256, manifest.size);
    manifest.url = parseAddress(origin.installerAddress(version));
    return manifest;
}

}  // namespace quorvane::signing
