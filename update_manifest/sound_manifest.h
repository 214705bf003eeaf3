#pragma once

// The signed update manifest: the strict reading of the update feed, the bytes its Ed25519
// signature covers, the signature check and the version comparison. Standard library, the
// channel's JSON reader and libsodium only (no Qt), so the app's updater and quorvane-cli's
// "manifest" command read a feed the same way. Any thread.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "channel/program_version.h"
#include "channel/value.h"

namespace quorvane {

using sound::kProgramVersion;
// The largest installer a manifest may name: 180 MiB.
inline constexpr std::int64_t kMaxInstallerBytes = 180LL * 1024 * 1024;
// The largest feed read.
inline constexpr std::size_t kMaxFeedBytes = 32 * 1024;
// Where the feed lives under the service's origin, and where every installer must.
inline constexpr std::string_view kFeedPath = "/desktop/sound-latest.json";
inline constexpr std::string_view kInstallerPathPrefix = "/desktop/QuorvaneSound-Setup-";

// A format failure of the feed: "Invalid feed", "Invalid update fields", "Untrusted download
// address", "Invalid version", or the address parser's "Malformed address". Internal texts,
// never shown to the user.
class ManifestError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An absolute address split into its parts exactly as written (nothing decoded or normalised), so
// that comparisons see the fully encoded form.
struct ParsedAddress {
    std::string text;    // the whole address as given
    std::string scheme;  // as written
    bool hasAuthority = false;
    std::string userInfo;  // before "@"; empty when none
    bool hasUserInfo = false;
    std::string host;  // as written (a bracketed IP literal keeps its brackets)
    std::string port;  // digits as written; empty when not written
    std::string path;
    std::optional<std::string> query;     // after "?" (present even when empty)
    std::optional<std::string> fragment;  // after "#" (present even when empty)
};

// Splits an RFC 3986 absolute address. Raises ManifestError("Malformed address") on a character
// outside the grammar, a bad percent escape, a bad port or a missing scheme.
ParsedAddress parseAddress(std::string_view text);

// Where the feed is served: an https origin.
struct FeedOrigin {
    std::string host;  // lower case
    int port = 443;

    // "https://host[:port]" (the port only when it is not 443).
    std::string text() const;
    // The installer address of version under this origin.
    std::string installerAddress(std::string_view version) const;
    // The feed address under this origin.
    std::string feedAddress() const;
};

// The origin of an https base address (its path, if any, is not part of the origin). None when
// the address is not https with a host.
std::optional<FeedOrigin> feedOriginOf(std::string_view baseAddress);

// The parsed and validated feed.
struct SoundManifest {
    std::string version;
    std::string sha256;     // 64 lower-case hexadecimal digits
    std::string signature;  // 88 characters of base64
    std::int64_t size = 0;  // bytes, 1 to kMaxInstallerBytes
    ParsedAddress url;

    // The feed's JSON object in the order "version", "url", "sha256", "size", "signature".
    std::string toJson() const;
};

// Reads the decoded feed value; raises ManifestError with the failure's text.
SoundManifest parseManifest(const sound::Value& feed, const FeedOrigin& origin);

// Reads the feed's bytes: at most kMaxFeedBytes of strict UTF-8 (no byte-order mark) holding one
// JSON document, then parseManifest. A feed that is not UTF-8 or not JSON is "Invalid feed".
SoundManifest parseManifestBytes(std::string_view bytes, const FeedOrigin& origin);

// The bytes the signature covers: prefix, version, "|", sha256, "|", size in decimal.
std::string signingBytes(std::string_view prefix, std::string_view version, std::string_view sha256,
                         std::int64_t size);
std::string signingBytes(const SoundManifest& manifest, std::string_view prefix);

// Whether the manifest's signature is a valid Ed25519 signature of its signing bytes under the
// public key (44 characters of base64). Never raises: any decoding fault gives false.
bool verifyManifest(const SoundManifest& manifest, std::string_view publicKeyBase64,
                    std::string_view prefix);

// Negative, zero or positive as version is older than, equal to or newer than own. Raises
// ManifestError("Invalid version") when either does not match the version pattern.
int compareVersions(std::string_view version, std::string_view own = kProgramVersion);

// Three dot-separated components, each 0 or 1-6 digits without a leading zero; nothing else.
bool isVersionText(std::string_view text);

// Standard base64 with padding, refused on any other character, misplaced padding or non-zero
// leftover bits (so each byte string has exactly one accepted text).
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text);
std::string encodeBase64(const std::uint8_t* data, std::size_t size);

// Well-formed UTF-8 without a byte-order mark: no overlong forms, surrogates, values above
// U+10FFFF or truncated sequences.
bool isStrictUtf8Text(std::string_view bytes);

}  // namespace quorvane
