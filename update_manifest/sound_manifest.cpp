#include "update_manifest/sound_manifest.h"

#include <sodium.h>

#include <array>
#include <charconv>

#include "channel/json.h"

namespace quorvane {
namespace {

constexpr std::size_t kSignatureTextLength = 88;  // base64 of 64 bytes
constexpr std::size_t kPublicKeyBytes = 32;
constexpr std::size_t kSignatureBytes = 64;

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) {
    return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}

[[noreturn]] void malformed() {
    throw ManifestError("Malformed address");
}

// Every character is unreserved, a sub-delimiter, one of `extra` or a complete percent escape.
void checkComponent(std::string_view text, std::string_view extra) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) malformed();
            i += 2;
            continue;
        }
        if (!isUnreserved(c) && !isSubDelim(c) && extra.find(c) == std::string_view::npos)
            malformed();
    }
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// One version component: 0, or 1-6 digits without a leading zero.
bool isComponent(std::string_view part) {
    if (part.empty() || part.size() > 6) return false;
    for (char c : part) {
        if (!isDigit(c)) return false;
    }
    return part.size() == 1 || part[0] != '0';
}

std::array<int, 3> components(std::string_view version) {
    std::array<int, 3> out{};
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t dot = i < 2 ? version.find('.', start) : version.size();
        std::from_chars(version.data() + start, version.data() + dot, out[i]);
        start = dot + 1;
    }
    return out;
}

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (isDigit(c)) return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Number of Unicode characters of strict UTF-8 text.
std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

bool isLowerHexDigest(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text) {
        if (!isDigit(c) && !(c >= 'a' && c <= 'f')) return false;
    }
    return true;
}

const std::string* stringMember(const sound::ValueMap& map, const char* key) {
    const auto it = map.find(sound::Value(std::string(key)));
    if (it == map.end() || !it->second.is<std::string>()) return nullptr;
    return &it->second.as<std::string>();
}

}  // namespace

ParsedAddress parseAddress(std::string_view text) {
    ParsedAddress out;
    out.text = std::string(text);
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) malformed();
    for (char c : text.substr(0, colon)) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') malformed();
    }
    out.scheme = std::string(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);

    const std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        out.fragment = std::string(rest.substr(hash + 1));
        checkComponent(*out.fragment, ":@/?");
        rest = rest.substr(0, hash);
    }
    const std::size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        out.query = std::string(rest.substr(question + 1));
        checkComponent(*out.query, ":@/?");
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        out.hasAuthority = true;
        rest = rest.substr(2);
        const std::size_t slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        const std::size_t at = authority.find('@');
        if (at != std::string_view::npos) {
            out.hasUserInfo = true;
            out.userInfo = std::string(authority.substr(0, at));
            checkComponent(out.userInfo, ":");
            authority = authority.substr(at + 1);
        }
        std::string_view host = authority;
        if (authority.starts_with('[')) {
            const std::size_t close = authority.find(']');
            if (close == std::string_view::npos) malformed();
            host = authority.substr(0, close + 1);
            for (char c : host.substr(1, host.size() - 2)) {
                if (!isHex(c) && c != ':' && c != '.') malformed();
            }
            authority = authority.substr(close + 1);
            if (!authority.empty() && authority[0] != ':') malformed();
            if (!authority.empty()) out.port = std::string(authority.substr(1));
        } else {
            const std::size_t portColon = authority.find(':');
            if (portColon != std::string_view::npos) {
                host = authority.substr(0, portColon);
                out.port = std::string(authority.substr(portColon + 1));
                if (out.port.empty()) malformed();
            }
            checkComponent(host, "");
        }
        for (char c : out.port) {
            if (!isDigit(c)) malformed();
        }
        if (out.port.size() > 5 || (!out.port.empty() && std::stoi(out.port) > 65535)) malformed();
        out.host = std::string(host);
    }
    checkComponent(rest, ":@/");
    out.path = std::string(rest);
    return out;
}

std::string FeedOrigin::text() const {
    // Appended piece by piece: GCC 12 at -O3 warns of an overlap (-Wrestrict) in
    // `":" + std::to_string(port)`, and warnings fail the build.
    std::string address = "https://" + host;
    if (port != 443) {
        address += ':';
        address += std::to_string(port);
    }
    return address;
}

std::string FeedOrigin::installerAddress(std::string_view version) const {
    return text() + std::string(kInstallerPathPrefix) + std::string(version) + ".exe";
}

std::string FeedOrigin::feedAddress() const {
    return text() + std::string(kFeedPath);
}

std::optional<FeedOrigin> feedOriginOf(std::string_view baseAddress) {
    try {
        const ParsedAddress address = parseAddress(baseAddress);
        if (address.scheme != "https" || address.host.empty() || address.hasUserInfo)
            return std::nullopt;
        FeedOrigin origin;
        origin.host = lowerAscii(address.host);
        if (!address.port.empty()) origin.port = std::stoi(address.port);
        return origin;
    } catch (const ManifestError&) {
        return std::nullopt;
    }
}

std::string SoundManifest::toJson() const {
    std::string out = "{\"version\":";
    sound::appendJsonString(out, version);
    out += ",\"url\":";
    sound::appendJsonString(out, url.text);
    out += ",\"sha256\":";
    sound::appendJsonString(out, sha256);
    out += ",\"size\":" + std::to_string(size) + ",\"signature\":";
    sound::appendJsonString(out, signature);
    out += "}";
    return out;
}

SoundManifest parseManifest(const sound::Value& feed, const FeedOrigin& origin) {
    if (!feed.is<sound::ValueMap>()) throw ManifestError("Invalid feed");
    const sound::ValueMap& map = feed.as<sound::ValueMap>();
    const std::string* version = stringMember(map, "version");
    const std::string* url = stringMember(map, "url");
    const std::string* sha256 = stringMember(map, "sha256");
    const std::string* signature = stringMember(map, "signature");
    // "size" only as a JSON integer: a number written with a fraction or an exponent is a double.
    const auto sizeIt = map.find(sound::Value(std::string("size")));
    const bool sizeOk = sizeIt != map.end() && sizeIt->second.is<std::int64_t>() &&
                        sizeIt->second.as<std::int64_t>() >= 1 &&
                        sizeIt->second.as<std::int64_t>() <= kMaxInstallerBytes;
    if (version == nullptr || !isVersionText(*version) || url == nullptr || sha256 == nullptr ||
        !isLowerHexDigest(*sha256) || !sizeOk || signature == nullptr ||
        characterCount(*signature) != kSignatureTextLength) {
        throw ManifestError("Invalid update fields");
    }

    SoundManifest manifest;
    manifest.version = *version;
    manifest.sha256 = *sha256;
    manifest.signature = *signature;
    manifest.size = sizeIt->second.as<std::int64_t>();
    manifest.url = parseAddress(*url);

    const ParsedAddress& address = manifest.url;
    // The port must be written as the plain number; "https://h:0443/" names 443 in another form.
    const bool portMatches =
        address.port.empty() ? origin.port == 443 : address.port == std::to_string(origin.port);
    const std::string expectedPath =
        std::string(kInstallerPathPrefix) + manifest.version + std::string(".exe");
    if (address.scheme != "https" || !address.hasAuthority ||
        lowerAscii(address.host) != origin.host || !portMatches || address.hasUserInfo ||
        address.query || address.fragment || address.path != expectedPath) {
        throw ManifestError("Untrusted download address");
    }
    return manifest;
}

SoundManifest parseManifestBytes(std::string_view bytes, const FeedOrigin& origin) {
    if (bytes.size() > kMaxFeedBytes || !isStrictUtf8Text(bytes))
        throw ManifestError("Invalid feed");
    sound::Value feed;
    try {
        feed =
            sound::parseJson(bytes, sound::JsonNumbers::kIntegersKept, sound::JsonNames::kUnique);
    } catch (const sound::JsonError&) {
        throw ManifestError("Invalid feed");
    }
    return parseManifest(feed, origin);
}

std::string signingBytes(std::string_view prefix, std::string_view version, std::string_view sha256,
                         std::int64_t size) {
    std::string out(prefix);
    out += version;
    out += '|';
    out += sha256;
    out += '|';
    out += std::to_string(size);
    return out;
}

std::string signingBytes(const SoundManifest& manifest, std::string_view prefix) {
    return signingBytes(prefix, manifest.version, manifest.sha256, manifest.size);
}

bool verifyManifest(const SoundManifest& manifest, std::string_view publicKeyBase64,
                    std::string_view prefix) {
    if (sodium_init() < 0) return false;
    const auto key = decodeBase64(publicKeyBase64);
    const auto signature = decodeBase64(manifest.signature);
    if (!key || !signature || key->size() != kPublicKeyBytes ||
        signature->size() != kSignatureBytes) {
        return false;
    }
    const std::string message = signingBytes(manifest, prefix);
    return crypto_sign_verify_detached(signature->data(),
                                       reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), key->data()) == 0;
}

bool isVersionText(std::string_view text) {
    const std::size_t first = text.find('.');
    if (first == std::string_view::npos) return false;
    const std::size_t second = text.find('.', first + 1);
    if (second == std::string_view::npos) return false;
    return isComponent(text.substr(0, first)) &&
           isComponent(text.substr(first + 1, second - first - 1)) &&
           isComponent(text.substr(second + 1));
}

int compareVersions(std::string_view version, std::string_view own) {
    if (!isVersionText(version) || !isVersionText(own)) throw ManifestError("Invalid version");
    const std::array<int, 3> given = components(version);
    const std::array<int, 3> mine = components(own);
    for (int i = 0; i < 3; ++i) {
        if (given[i] != mine[i]) return given[i] < mine[i] ? -1 : 1;
    }
    return 0;
}

std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') ++padding;
    if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    int count = 0;
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        const int value = base64Value(text[i]);
        if (value < 0) return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        if (++count == 4) {
            out.push_back(static_cast<std::uint8_t>(bits >> 16));
            out.push_back(static_cast<std::uint8_t>(bits >> 8));
            out.push_back(static_cast<std::uint8_t>(bits));
            bits = 0;
            count = 0;
        }
    }
    if (padding == 1) {  // three characters: two bytes and two leftover bits
        if ((bits & 0x3) != 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(bits >> 10));
        out.push_back(static_cast<std::uint8_t>(bits >> 2));
    } else if (padding == 2) {  // two characters: one byte and four leftover bits
        if ((bits & 0xF) != 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(bits >> 4));
    }
    return out;
}

std::string encodeBase64(const std::uint8_t* data, std::size_t size) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (std::size_t i = 0; i < size; i += 3) {
        const std::uint32_t chunk = (std::uint32_t{data[i]} << 16) |
                                    (i + 1 < size ? std::uint32_t{data[i + 1]} << 8 : 0) |
                                    (i + 2 < size ? std::uint32_t{data[i + 2]} : 0);
        out += kAlphabet[(chunk >> 18) & 63];
        out += kAlphabet[(chunk >> 12) & 63];
        out += i + 1 < size ? kAlphabet[(chunk >> 6) & 63] : '=';
        out += i + 2 < size ? kAlphabet[chunk & 63] : '=';
    }
    return out;
}

bool isStrictUtf8Text(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) return false;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char lead = data[i];
        const std::size_t length = lead < 0x80                    ? 1
                                   : lead >= 0xC2 && lead <= 0xDF ? 2
                                   : lead >= 0xE0 && lead <= 0xEF ? 3
                                   : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                  : 0;
        if (length == 0 || size - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((data[i + k] & 0xC0) != 0x80) return false;
        }
        // The second byte's range rules out overlong forms, surrogates and values above U+10FFFF.
        const unsigned char second = length > 1 ? data[i + 1] : 0;
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
            (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace quorvane
