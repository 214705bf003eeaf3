#include "update_manifest/sound_manifest.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <string>

namespace quorvane {
namespace {

constexpr std::string_view kPrefix = "Test-prefix|";
const std::string kDigest(64, 'a');

struct KeyPair {
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secretKey{};
    std::string publicText;
};

// A fixed key pair, so failures repeat.
const KeyPair& keys() {
    static const KeyPair pair = [] {
        KeyPair out;
        if (sodium_init() < 0) std::abort();
        std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
        seed.fill(7);
        crypto_sign_seed_keypair(out.publicKey.data(), out.secretKey.data(), seed.data());
        out.publicText = encodeBase64(out.publicKey.data(), out.publicKey.size());
        return out;
    }();
    return pair;
}

std::string sign(std::string_view version, std::string_view digest, std::int64_t size) {
    const std::string message = signingBytes(kPrefix, version, digest, size);
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         keys().secretKey.data());
    return encodeBase64(signature.data(), signature.size());
}

const FeedOrigin kOrigin{"127.0.0.1", 47100};
const std::string kUrl = "https://127.0.0.1:47100/desktop/QuorvaneSound-Setup-1.2.5.exe";

// A feed with one member's JSON text replaced.
std::string feed(const std::string& version = "\"1.2.5\"", const std::string& url = "",
                 const std::string& size = "4096", const std::string& digest = "",
                 const std::string& signature = "") {
    return "{\"version\":" + version + ",\"url\":" + (url.empty() ? "\"" + kUrl + "\"" : url) +
           ",\"sha256\":" + (digest.empty() ? "\"" + kDigest + "\"" : digest) +
           ",\"size\":" + size + ",\"signature\":" +
           (signature.empty() ? "\"" + sign("1.2.5", kDigest, 4096) + "\"" : signature) + "}";
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The failure text of reading bytes, or "" when they read.
std::string failureOf(std::string_view bytes, const FeedOrigin& origin = kOrigin) {
    try {
        parseManifestBytes(bytes, origin);
        return "";
    } catch (const ManifestError& error) {
        return error.what();
    }
}

TEST(SoundManifest, ParseTable) {
    const std::string fields = "Invalid update fields";
    const std::string address = "Untrusted download address";
    const std::string base = "https://127.0.0.1:47100/desktop/QuorvaneSound-Setup-";
    const std::string padded32k = [&] {
        std::string text = feed();
        text.insert(1, "\"pad\":\"" + std::string(kMaxFeedBytes - text.size() - 9, 'x') + "\",");
        return text;
    }();
    struct Case {
        const char* name;
        std::string bytes;
        std::string failure;
    };
    const Case cases[] = {
        {"valid", feed(), ""},
        {"other members ignored", "{\"note\":1," + feed().substr(1), ""},
        {"a member given twice", "{\"version\":\"9.9.9\"," + feed().substr(1), "Invalid feed"},
        {"feed of exactly 32 KiB", padded32k, ""},
        {"one byte over 32 KiB", padded32k + " ", "Invalid feed"},
        {"array", "[" + feed() + "]", "Invalid feed"},
        {"not JSON", "version=1.2.5", "Invalid feed"},
        {"byte-order mark", "\xEF\xBB\xBF" + feed(), "Invalid feed"},
        {"bad UTF-8", "{\"x\":\"\xC3\x28\"," + feed().substr(1), "Invalid feed"},
        {"version with a line break", feed("\"1.2.5\\n\""), fields},
        {"version with a leading zero", feed("\"01.2.5\""), fields},
        {"version of two parts", feed("\"1.2\""), fields},
        {"version with a suffix", feed("\"1.2.5-beta\""), fields},
        {"version of seven digits", feed("\"1234567.0.0\""), fields},
        {"version as a number", feed("1.25"), fields},
        {"size 0", feed("\"1.2.5\"", "", "0"), fields},
        {"size 180 MiB", feed("\"1.2.5\"", "", "188743680"), ""},
        {"size one over 180 MiB", feed("\"1.2.5\"", "", "188743681"), fields},
        {"size with a fraction", feed("\"1.2.5\"", "", "4096.0"), fields},
        {"size with an exponent", feed("\"1.2.5\"", "", "4.096e3"), fields},
        {"size as text", feed("\"1.2.5\"", "", "\"4096\""), fields},
        {"upper-case digest", feed("\"1.2.5\"", "", "4096", quoted(std::string(64, 'A'))), fields},
        {"short digest", feed("\"1.2.5\"", "", "4096", quoted(std::string(63, 'a'))), fields},
        {"signature of 87 characters",
         feed("\"1.2.5\"", "", "4096", "", quoted(std::string(87, 'A'))), fields},
        {"url not text", feed("\"1.2.5\"", "17"), fields},
        {"url with a space", feed("\"1.2.5\"", quoted(base + "1.2.5 .exe")), "Malformed address"},
        {"url with a bad escape", feed("\"1.2.5\"", quoted(base + "1.2.5%2.exe")),
         "Malformed address"},
        {"path naming another version", feed("\"1.2.5\"", quoted(base + "1.2.6.exe")), address},
        {"path escaped", feed("\"1.2.5\"", quoted(base + "1.2.5%2Eexe")), address},
        {"empty query", feed("\"1.2.5\"", quoted(kUrl + "?")), address},
        {"query", feed("\"1.2.5\"", quoted(kUrl + "?a=1")), address},
        {"fragment", feed("\"1.2.5\"", quoted(kUrl + "#top")), address},
        {"user information",
         feed("\"1.2.5\"",
              quoted("https://u@127.0.0.1:47100/desktop/QuorvaneSound-Setup-1.2.5.exe")),
         address},
        {"plain scheme",
         feed("\"1.2.5\"", quoted("http://127.0.0.1:47100/desktop/QuorvaneSound-Setup-1.2.5.exe")),
         address},
        {"upper-case scheme",
         feed("\"1.2.5\"", quoted("HTTPS://127.0.0.1:47100/desktop/QuorvaneSound-Setup-1.2.5.exe")),
         address},
        {"other host",
         feed("\"1.2.5\"", quoted("https://127.0.0.2:47100/desktop/QuorvaneSound-Setup-1.2.5.exe")),
         address},
        {"other port",
         feed("\"1.2.5\"", quoted("https://127.0.0.1:47101/desktop/QuorvaneSound-Setup-1.2.5.exe")),
         address},
        {"default port for a feed on another",
         feed("\"1.2.5\"", quoted("https://127.0.0.1/desktop/QuorvaneSound-Setup-1.2.5.exe")),
         address},
        {"no authority", feed("\"1.2.5\"", quoted("https:/desktop/QuorvaneSound-Setup-1.2.5.exe")),
         address},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failureOf(c.bytes), c.failure) << c.name;
    }

    // On the default port the port may be left out or written as 443.
    const FeedOrigin standard{"updates.example", 443};
    for (const char* url : {"https://updates.example/desktop/QuorvaneSound-Setup-1.2.5.exe",
                            "https://UPDATES.example:443/desktop/QuorvaneSound-Setup-1.2.5.exe"}) {
        EXPECT_EQ(failureOf(feed("\"1.2.5\"", quoted(url)), standard), "") << url;
    }
    // 0443 names 443 in another form.
    EXPECT_EQ(failureOf(feed("\"1.2.5\"", quoted("https://updates.example:0443/desktop/"
                                                 "QuorvaneSound-Setup-1.2.5.exe")),
                        standard),
              address);
}

TEST(SoundManifest, VerifyTable) {
    const std::string valid = sign("1.2.5", kDigest, 4096);
    std::string badCharacter = valid;
    badCharacter[10] = '!';
    std::string nonCanonical = valid;  // the leftover bits of the last character set
    nonCanonical[85] = 'B';
    const std::string sixtySixBytes = encodeBase64(
        reinterpret_cast<const std::uint8_t*>(std::string(66, 'x').data()), 66);  // 88 characters
    ASSERT_EQ(sixtySixBytes.size(), 88u);
    const std::string otherDigest(64, 'b');
    struct Case {
        const char* name;
        std::string version;
        std::string digest;
        std::int64_t size;
        std::string signature;
        std::string key;
        bool verified;
    };
    const Case cases[] = {
        {"signed", "1.2.5", kDigest, 4096, valid, keys().publicText, true},
        {"one invalid base64 character", "1.2.5", kDigest, 4096, badCharacter, keys().publicText,
         false},
        {"other bits in the last character", "1.2.5", kDigest, 4096, nonCanonical,
         keys().publicText, false},
        {"decodes to 66 bytes", "1.2.5", kDigest, 4096, sixtySixBytes, keys().publicText, false},
        {"size changed", "1.2.5", kDigest, 4097, valid, keys().publicText, false},
        {"digest changed", "1.2.5", otherDigest, 4096, valid, keys().publicText, false},
        {"version changed", "1.2.6", kDigest, 4096, valid, keys().publicText, false},
        {"other key", "1.2.5", kDigest, 4096, valid, std::string(43, 'A') + "=", false},
        {"key not base64", "1.2.5", kDigest, 4096, valid, std::string(44, '*'), false},
    };
    for (const Case& c : cases) {
        SoundManifest manifest;
        manifest.version = c.version;
        manifest.sha256 = c.digest;
        manifest.size = c.size;
        manifest.signature = c.signature;
        EXPECT_EQ(verifyManifest(manifest, c.key, kPrefix), c.verified) << c.name;
    }
    // The signed text names the fields in order, the size in plain decimal.
    EXPECT_EQ(signingBytes(kPrefix, "1.2.5", "d", 4096), "Test-prefix|1.2.5|d|4096");
}

TEST(SoundManifest, AddressIsNotSignedButBoundByItsPath) {
    // A signed manifest moved to another host still verifies; the address rule refuses it.
    const std::string moved =
        feed("\"1.2.5\"", quoted("https://127.0.0.9:47100/desktop/QuorvaneSound-Setup-1.2.5.exe"));
    EXPECT_EQ(failureOf(moved), "Untrusted download address");
    const SoundManifest manifest = parseManifestBytes(moved, FeedOrigin{"127.0.0.9", 47100});
    EXPECT_TRUE(verifyManifest(manifest, keys().publicText, kPrefix));
    EXPECT_EQ(manifest.toJson(), moved);
}

TEST(SoundManifest, CompareVersions) {
    EXPECT_GT(compareVersions("1.2.10"), 0);  // numbers, not text
    EXPECT_EQ(compareVersions("1.2.4"), 0);
    EXPECT_LT(compareVersions("1.2.3"), 0);
    EXPECT_GT(compareVersions("2.0.0"), 0);
    EXPECT_LT(compareVersions("0.999999.999999"), 0);
    for (const char* bad : {"01.2.5", "1.2", "1.2.5-beta", "1.2.5\n", "", "1..2"}) {
        EXPECT_THROW(compareVersions(bad), ManifestError) << bad;
    }
}

TEST(SoundManifest, Base64RoundTripAndStrictness) {
    const std::string text = "Ma";
    const std::string encoded =
        encodeBase64(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    EXPECT_EQ(encoded, "TWE=");
    EXPECT_TRUE(decodeBase64("TWE="));
    for (const char* bad : {"TWE", "TW=E", "TWF=", "TWE==", "T\nWE=", "===="}) {
        EXPECT_FALSE(decodeBase64(bad)) << bad;
    }
}

}  // namespace
}  // namespace quorvane
