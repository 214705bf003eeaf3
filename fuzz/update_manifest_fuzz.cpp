// Feeds arbitrary bytes to the update feed's reader and signature check, and to the pieces they
// are built from (the address parser, base64, version texts). Malformed input must end in
// ManifestError (or the piece's own "none"); a feed that reads must read again from its own JSON,
// must never verify under the build's key or a test key, and verifies once signed with the test
// key, for exactly its own fields.
#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "update_manifest/sound_manifest.h"
#include "update_manifest/update_settings.h"

namespace {

using quorvane::FeedOrigin;
using quorvane::ManifestError;
using quorvane::ParsedAddress;
using quorvane::SoundManifest;

constexpr std::string_view kTestPrefix = "Fuzz-prefix|";

void require(bool condition) {
    if (!condition) std::abort();
}

// A fixed key pair, made once, so that a failure repeats.
struct TestKey {
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secretKey{};
    std::string publicText;

    TestKey() {
        require(sodium_init() >= 0);
        std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
        seed.fill(0x5A);
        crypto_sign_seed_keypair(publicKey.data(), secretKey.data(), seed.data());
        publicText = quorvane::encodeBase64(publicKey.data(), publicKey.size());
    }

    std::string sign(const SoundManifest& manifest) const {
        const std::string message = quorvane::signingBytes(manifest, kTestPrefix);
        std::array<unsigned char, crypto_sign_BYTES> signature{};
        crypto_sign_detached(signature.data(), nullptr,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                             secretKey.data());
        return quorvane::encodeBase64(signature.data(), signature.size());
    }
};

const TestKey& testKey() {
    static const TestKey key;
    return key;
}

std::optional<SoundManifest> read(std::string_view bytes, const FeedOrigin& origin) {
    try {
        return quorvane::parseManifestBytes(bytes, origin);
    } catch (const ManifestError&) {
        return std::nullopt;
    }
}

bool sameFields(const SoundManifest& left, const SoundManifest& right) {
    return left.version == right.version && left.sha256 == right.sha256 &&
           left.signature == right.signature && left.size == right.size &&
           left.url.text == right.url.text;
}

void checkFeed(std::string_view bytes, const FeedOrigin& origin) {
    const std::optional<SoundManifest> manifest = read(bytes, origin);
    if (!manifest) return;
    require(quorvane::isVersionText(manifest->version));
    require(manifest->size >= 1 && manifest->size <= quorvane::kMaxInstallerBytes);

    const std::string json = manifest->toJson();
    const std::optional<SoundManifest> again = read(json, origin);
    require(again && sameFields(*again, *manifest) && again->toJson() == json);

    // No key the fuzzer does not hold takes its signature.
    require(!quorvane::verifyWithBuildKey(*manifest));
    require(!quorvane::verifyManifest(*manifest, testKey().publicText, kTestPrefix));

    SoundManifest signedCopy = *manifest;
    signedCopy.signature = testKey().sign(*manifest);
    const std::optional<SoundManifest> signedRead = read(signedCopy.toJson(), origin);
    require(signedRead && sameFields(*signedRead, signedCopy));
    require(quorvane::verifyManifest(*signedRead, testKey().publicText, kTestPrefix));
    require(!quorvane::verifyManifest(*signedRead, testKey().publicText, "Other-prefix|"));
    require(!quorvane::verifyWithBuildKey(*signedRead));
    // The signature covers the size: one byte more is another installer.
    SoundManifest resized = *signedRead;
    resized.size = manifest->size == quorvane::kMaxInstallerBytes ? 1 : manifest->size + 1;
    require(!quorvane::verifyManifest(resized, testKey().publicText, kTestPrefix));
}

// An address is kept exactly as written: its parts put together give the text back.
void checkAddress(std::string_view text) {
    ParsedAddress address;
    try {
        address = quorvane::parseAddress(text);
    } catch (const ManifestError&) {
        return;
    }
    std::string joined = address.scheme + ":";
    if (address.hasAuthority) {
        joined += "//";
        if (address.hasUserInfo) joined += address.userInfo + "@";
        joined += address.host;
        // A bracketed host may be followed by a colon with no port after it.
        if (!address.port.empty() || (joined.size() < text.size() && text[joined.size()] == ':'))
            joined += ":" + address.port;
    }
    joined += address.path;
    if (address.query) joined += "?" + *address.query;
    if (address.fragment) joined += "#" + *address.fragment;
    require(address.text == text && joined == text);

    // An origin made from it names itself.
    if (const std::optional<FeedOrigin> origin = quorvane::feedOriginOf(text)) {
        const std::optional<FeedOrigin> same = quorvane::feedOriginOf(origin->text());
        require(same && same->host == origin->host && same->port == origin->port);
    }
}

// Each byte string has exactly one accepted base64 text.
void checkBase64(std::string_view text) {
    const auto decoded = quorvane::decodeBase64(text);
    if (!decoded) return;
    require(quorvane::encodeBase64(decoded->data(), decoded->size()) == text);
}

// Version order is a total order on version texts: antisymmetric, and equal only to itself.
void checkVersion(std::string_view text) {
    if (!quorvane::isVersionText(text)) {
        try {
            quorvane::compareVersions(text);
            require(false);
        } catch (const ManifestError&) {
        }
        return;
    }
    const int order = quorvane::compareVersions(text);
    require(order == -quorvane::compareVersions(quorvane::kProgramVersion, text));
    require(quorvane::compareVersions(text, text) == 0);
    require((order == 0) == (text == quorvane::kProgramVersion));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The build's own origin (a port of its own) and one on the default port.
    static const FeedOrigin kDefaultPort{"downloads.example.org", 443};
    checkFeed(bytes, quorvane::buildFeedOrigin());
    checkFeed(bytes, kDefaultPort);
    checkAddress(bytes);
    checkBase64(bytes);
    checkVersion(bytes);
    return 0;
}
